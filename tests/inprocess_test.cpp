// The filter run in-process over scripted system calls: input cut into reads of every
// size must give the same output as input read whole, and every forced failure must end
// the run the one way: what was written stays, one message, exit status 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "bytes.h"
#include "fake_sys.h"
#include "linereader.h"
#include "model.h"

namespace {

using Params = std::vector<std::string>;

FakeSys::Result RunWhole(const Params& params, const std::string& input) {
  FakeSys::Script script;
  script.Input = input;
  return FakeSys::Run(params, script);
}

// Inputs whose line ends, CRs, 0x1A marks and matches fall at every offset of small reads.
const std::vector<std::string> EdgeInputs = {
    "",
    "error\n",
    "an error\r\nand a warning\r\nfatal\r\n",
    "ab\rc\r\n\r\rx\r",
    "\r\n\r\n\n\r",
    std::string("tail without end \0 err", 22),
    "err\ror warn\x1a" "fatal\n",
    std::string(70, 'e') + "rror" + std::string(30, 'w') + "arning\n" + "WARNING\n",
    "xfatalx\nerror warning fatal\nnothing\n",
};

const std::vector<Params> SwitchSets = {
    {"error", "warning", "fatal"},
    {"error", "warning", "fatal", "/U", "/R"},
    {"error", "warning", "fatal", "/V", "/U"},
    {"/Q", "/R", "err", "bc", "WARN"},
    {"e", "rr", "\xf9"},
};

TEST(Reader, ReadsOfEverySizeGiveTheSameRun) {
  for (const Params& params : SwitchSets) {
    for (const std::string& input : EdgeInputs) {
      const FakeSys::Result whole = RunWhole(params, input);
      for (std::size_t chunk = 1; chunk <= 24; ++chunk) {
        SCOPED_TRACE(::testing::PrintToString(params) + " " + ::testing::PrintToString(input) +
                     " chunk " + std::to_string(chunk));
        FakeSys::Script script;
        script.Input = input;
        script.ReadChunk = chunk;
        const FakeSys::Result cut = FakeSys::Run(params, script);
        ASSERT_TRUE(SameBytes(cut.Out, whole.Out));
        ASSERT_EQ(cut.Status, whole.Status);
      }
    }
  }
}

// The reader's own contract, with block sizes down to one byte: the blocks put together
// are the lines, and the kept bytes are the unfinished line's last bytes.
TEST(Reader, BlocksCarryTheEndOfAnUnfinishedLine) {
  const std::string input = "abc\r\nde\rf\r\r\nlonger line here\r\n\nlast";
  const std::vector<std::string> lines = {"abc", "def", "longer line here", "", "last"};
  for (std::size_t blockSize = 1; blockSize <= 12; ++blockSize) {
    for (std::size_t keep = 0; keep <= 4; ++keep) {
      SCOPED_TRACE("block " + std::to_string(blockSize) + " keep " + std::to_string(keep));
      FakeSys::Script script;
      script.Input = input;
      std::vector<std::string> got;
      std::string line;
      FakeSys::Prepare(script);
      LineReader::Start(blockSize, keep);
      LineReader::Block b;
      while (LineReader::Next(b) == LineReader::GotBlock) {
        LineReader::Clean(b);
        const std::string kept(reinterpret_cast<const char*>(b.Begin), b.Data - b.Begin);
        ASSERT_EQ(kept, line.substr(line.size() - std::min(line.size(), keep)));
        for (const unsigned char* p = b.Data; p < b.End; ++p) {
          ASSERT_NE(*p, 0x1A);
          if (*p == '\r') {
            ASSERT_TRUE(p + 1 < b.End && p[1] == '\n');
          }
          if (*p == '\n') {
            got.push_back(line);
            line.clear();
          } else if (*p != '\r') {
            line.push_back(static_cast<char>(*p));
          }
        }
        ASSERT_EQ(b.OpenAfter, b.Tail != b.End);
      }
      if (LineReader::LineOpen()) got.push_back(line);
      ASSERT_EQ(got, lines);
    }
  }
}

// Nothing after a 0x1A counts, but a producer behind a pipe is read to its end, so that
// the pipe does not break under it and kill it before its own end; a file or a terminal
// ends at once. Either way the output and the status are those of the input before the
// mark, and nothing after it is traced or reported.
TEST(Reader, AProducerIsReadToItsEndAfterTheMark) {
  std::string after;
  for (int i = 0; i < 3000; ++i) after += "later warning\n";
  const std::string input = std::string("one error\ntwo\x1a") + "three warning\n" + after;
  const std::vector<std::string> texts = {"error", "warning"};
  struct Row {
    Params Switches;
    Model::Switches On;
  };
  const Row rows[] = {
      {{"/R"}, {false, true, false, false, false}},
      {{"/V", "/U"}, {false, false, true, false, true}},
      {{"/Q", "/N", "/R"}, {true, true, false, true, false}},
  };
  for (const Row& row : rows) {
    int status = 0;
    const std::string want = Model::Run(texts, row.On, input, status);
    for (const bool pipe : {true, false}) {
      SCOPED_TRACE(::testing::PrintToString(row.Switches) + (pipe ? " from a pipe" : " from a file"));
      Params params = texts;
      params.insert(params.end(), row.Switches.begin(), row.Switches.end());
      FakeSys::Script script;
      script.Input = input;
      script.InputIsPipe = pipe;
      script.ReadChunk = 1000;
      script.BlockSize = 4096;
      const FakeSys::Result r = FakeSys::Run(params, script);
      EXPECT_TRUE(SameBytes(r.Out, want));
      EXPECT_EQ(r.Status, status);
      EXPECT_EQ(r.Err, "");
      if (pipe) {
        EXPECT_EQ(r.BytesRead, input.size());
      } else {
        EXPECT_EQ(r.BytesRead, std::size_t{1000});
      }
    }
  }
}

// While the producer goes on after the mark, what came before it is out already; an
// interrupt then ends the run as anywhere else, with no report; and a read that fails
// there loses nothing of the input, so the run ends as it would have.
TEST(Reader, WhileTheRestAfterTheMarkIsRead) {
  const std::string before = "one error\ntwo\x1a three";
  const std::string echo = "\xF9one error\r\n\xF9two\r\n";
  {
    SCOPED_TRACE("the producer goes on");
    FakeSys::Script script;
    script.Input = before;
    script.InputEnds = false;
    script.Events = {FakeSys::Arrives("more error\n"), FakeSys::InputEnds()};
    const FakeSys::Result r = FakeSys::Run({"warning", "/R"}, script);
    EXPECT_EQ(r.Out, echo + "Search string(s) not found\r\n");
    EXPECT_EQ(r.Status, 0);
    ASSERT_FALSE(r.OutAtWait.empty());
    EXPECT_EQ(r.OutAtWait.front(), echo.size());
  }
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE("an interrupt while it waits: " + std::to_string(signal));
    FakeSys::Script script;
    script.Input = before;
    script.InputEnds = false;
    script.Events = {FakeSys::SignalWhenWaiting(signal)};
    const FakeSys::Result r = FakeSys::Run({"error", "/R"}, script);
    EXPECT_EQ(r.Out, echo);
    EXPECT_EQ(r.Signal, signal);
    EXPECT_FALSE(r.Hung);
  }
  {
    SCOPED_TRACE("a read that fails");
    FakeSys::Script script;
    script.Input = before + std::string(5000, 'x');
    script.ReadChunk = 100;
    script.FailReadAt = 3;
    const FakeSys::Result r = FakeSys::Run({"error", "/R"}, script);
    EXPECT_EQ(r.Out, echo + "\"error\" was (highest) found: (returning 1)\r\n");
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, "");
    EXPECT_EQ(r.Reads, 3);
  }
}

const std::string Message(const char* what) { return std::string("tarnquell: ") + what + "\n"; }

TEST(Failure, ForcedFailuresEndTheRunAtOnce) {
  std::string input;
  for (int i = 0; i < 20000; ++i) input += "line " + std::to_string(i) + " error\n";
  const Params params = {"error", "/R", "/V"};
  const FakeSys::Result whole = RunWhole(params, input);
  ASSERT_EQ(whole.Status, 1);
  for (int at : {1, 2, 5}) {
    SCOPED_TRACE(at);
    FakeSys::Script script;
    script.Input = input;
    script.FailWriteAt = at;
    script.WriteChunk = 100000;
    const FakeSys::Result r = FakeSys::Run(params, script);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, Message("cannot write standard output: No space left on device"));
    EXPECT_TRUE(SameBytes(r.Out, whole.Out.substr(0, r.Out.size())));  // what was written stays
    EXPECT_LT(r.Out.size(), whole.Out.size());
    EXPECT_EQ(r.Writes, at);  // nothing after the failure
  }
}

// A read that fails keeps the lines read before it; one that fails with EPIPE, as a
// broken pipe does on some systems, is the end of the input and no failure.
TEST(Failure, ReadFailureKeepsTheLinesReadBefore) {
  FakeSys::Script script;
  script.Input = "one error\ntwo er";
  script.ReadChunk = 3;
  script.FailReadAt = 5;  // after "one error\ntw": in the middle of a line
  const FakeSys::Result r = FakeSys::Run({"zz", "error", "/R"}, script);
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err, Message("cannot read standard input: Input/output error"));
  EXPECT_EQ(r.Out, "\xF9one error\r\n\xF9tw");
  EXPECT_EQ(r.Reads, 5);
  script.ReadErrno = EPIPE;
  const FakeSys::Result ended = FakeSys::Run({"zz", "error", "/R"}, script);
  EXPECT_EQ(ended.Status, 2);
  EXPECT_EQ(ended.Err, "");
  EXPECT_EQ(ended.Out, "\xF9one error\r\n\xF9tw\r\n\"error\" was (highest) found: (returning 2)\r\n");
  EXPECT_EQ(ended.Reads, 5);
}

// Memory that runs out is a failure like any other: the lines finished before it stay,
// one message, status 1; for the line that /V must hold whole, and for the buffers.
TEST(Failure, MemoryThatRunsOut) {
  FakeSys::Script script;
  script.Input = "an error\n" + std::string(3 << 20, 'x') + "\nlast error\n";
  script.ReadChunk = 65536;
  script.AllocationLimit = 1 << 20;
  const FakeSys::Result r = FakeSys::Run({"error", "/V", "/R"}, script);
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err, Message("out of memory"));
  // The long line is echoed as far as it was held.
  const std::string before = "Tarnquell 1.0 starting: searching for...\r\n--> \"error\"\r\n\xF9"
                             "an error\r\nerror found in string \"an error\"\r\n\xF9";
  const std::size_t held = r.Out.size() - std::min(r.Out.size(), before.size());
  EXPECT_TRUE(SameBytes(r.Out, before + std::string(held, 'x')));
  EXPECT_LT(held, std::size_t{3} << 20);
  // Without /V no line is held, so the same input passes in the same memory.
  const FakeSys::Result streamed = FakeSys::Run({"error", "/R"}, script);
  EXPECT_EQ(streamed.Status, 1);
  EXPECT_EQ(streamed.Err, "");
  script.AllocationLimit = 4096;  // not even the buffers fit
  const FakeSys::Result none = FakeSys::Run({"error", "/R"}, script);
  EXPECT_EQ(none.Status, 1);
  EXPECT_EQ(none.Err, Message("out of memory"));
  EXPECT_EQ(none.Out, "");
}

// A write that takes nothing would be retried for ever, or taken for success.
TEST(Failure, AWriteThatTakesNothingIsAFailure) {
  FakeSys::Script script;
  script.Input = "a\nb\n";
  script.Terminal = true;  // a write per line, since each read brings one
  script.ReadChunk = 2;
  script.ZeroWriteAt = 2;
  const FakeSys::Result r = FakeSys::Run({"b", "/R"}, script);
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err, Message("cannot write standard output: Input/output error"));
  EXPECT_EQ(r.Out, "\xF9" "a\r\n");
  EXPECT_EQ(r.Writes, 2);
}

// Some processors copy to and from the page cache five times more slowly when a buffer
// starts a few bytes past a page, so every read lands on a page, and so does every
// write that the output buffer makes, whatever the texts, switches and line lengths.
TEST(Output, ReadsAndWritesStartOnAPage) {
  std::string input;
  for (int i = 0; i < 40000; ++i) input += "line " + std::to_string(i) + (i % 9 ? "\n" : " error\r\n");
  input += std::string(600000, 'y') + "\rz\n";
  for (const Params& params : {Params{"error"}, Params{"a much longer search text", "e", "/U"},
                               Params{"error", "/Q", "/R"}, Params{"error", "/V"}}) {
    for (bool terminal : {false, true}) {
      SCOPED_TRACE(::testing::PrintToString(params) + (terminal ? " to a console" : ""));
      FakeSys::Script script;
      script.Input = input;
      script.ReadChunk = 100000;
      script.Terminal = terminal;
      const FakeSys::Result r = FakeSys::Run(params, script);
      EXPECT_GT(r.Reads, 3);
      EXPECT_EQ(r.MisalignedReads, 0);
      EXPECT_EQ(r.MisalignedWrites, 0);
    }
  }
}

// Short writes, and calls refused once as under signals or on a non-blocking descriptor.
TEST(Failure, ShortWritesAndRefusedCallsLoseNothing) {
  std::string input;
  for (int i = 0; i < 3000; ++i) input += "line " + std::to_string(i) + (i % 7 ? "\n" : " error\r\n");
  const Params params = {"error", "/R"};
  const FakeSys::Result whole = RunWhole(params, input);
  for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
    for (int refusal : {0, EINTR, EAGAIN}) {
      SCOPED_TRACE(std::to_string(chunk) + " refused with " + std::to_string(refusal));
      FakeSys::Script script;
      script.Input = input;
      script.WriteChunk = chunk;
      script.ReadChunk = chunk * 3;
      script.RefuseEveryCall = refusal;
      const FakeSys::Result r = FakeSys::Run(params, script);
      EXPECT_TRUE(SameBytes(r.Out, whole.Out));
      EXPECT_EQ(r.Status, whole.Status);
      EXPECT_EQ(r.Err, "");
    }
  }
}

// To a console no finished line waits: the lines that one read brought go out in one
// write before the next read, and the unfinished one at the end.
TEST(Output, ToAConsoleFinishedLinesGoOutAtOnce) {
  FakeSys::Script script;
  script.Input = "a\nb\r\nc";
  script.Terminal = true;
  const FakeSys::Result r = FakeSys::Run({"b", "/R"}, script);
  EXPECT_EQ(r.Out, "\xF9" "a\r\n\xF9" "b\r\n\xF9" "c\r\n\"b\" was (highest) found: (returning 1)\r\n");
  EXPECT_EQ(r.Writes, 3);
  script.Terminal = false;  // the echo in one write, then the report
  EXPECT_EQ(FakeSys::Run({"b", "/R"}, script).Writes, 2);
  EXPECT_EQ(FakeSys::Run({"b"}, script).Writes, 1);
}

// Reads that end anywhere in a line, in a CR LF, or right after a line end: before each
// read, every line finished by the reads before it is out.
TEST(Output, ToAConsoleNoFinishedLineWaitsForTheNextRead) {
  const std::string input = "one\ntwo\r\nthree\rx\n\n\nfour line\r\nfive";
  for (std::size_t chunk = 1; chunk <= 12; ++chunk) {
    SCOPED_TRACE("chunk " + std::to_string(chunk));
    FakeSys::Script script;
    script.Input = input;
    script.ReadChunk = chunk;
    script.Terminal = true;
    const FakeSys::Result r = FakeSys::Run({"five"}, script);
    ASSERT_EQ(r.Status, 1);
    const std::string whole = RunWhole({"five"}, input).Out;
    ASSERT_TRUE(SameBytes(r.Out, whole));
    for (std::size_t read = 1; read < r.OutAtRead.size(); ++read) {
      const std::size_t consumed = std::min(input.size(), read * chunk);
      const std::size_t lines = static_cast<std::size_t>(
          std::count(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(consumed), '\n'));
      // The echo of the first `lines` lines ends with their last CR LF.
      std::size_t finished = 0;
      for (std::size_t i = 0; i < lines; ++i) finished = whole.find("\r\n", finished) + 2;
      ASSERT_GE(r.OutAtRead[read], finished) << "before read " << read + 1;
    }
  }
}

// A prompt without a line end, and the producer waits for its answer: whatever the
// switches, what is echoed of it has gone out before the run waits for more.
TEST(Output, APromptGoesOutBeforeTheRunWaits) {
  const std::string banner = "Tarnquell 1.0 starting: searching for...\r\n--> \"DENIED\"\r\n";
  struct Row {
    Params Words;
    std::string Prompt;
    std::string Shown;  // before the answer comes
    std::string After;
  };
  const Row rows[] = {
      {{"denied"}, "Password: ", "\xF9Password: ", "secret\r\n"},
      {{"denied", "/V", "/U"}, "Password: ", banner + "\xF9Password: ", "secret\r\nTarnquell ending\r\n"},
      {{"denied", "/Q", "/V", "/U"}, "Password: ", banner, "Tarnquell ending\r\n"},
      {{"denied", "/Q", "/R"}, "Password: ", "", "Search string(s) not found\r\n"},
      // The shortest: one byte, and a line of nothing but a lone CR so far.
      {{"denied"}, "?", "\xF9?", "secret\r\n"},
      {{"denied", "/V"}, "?", "Tarnquell 1.0 starting: searching for...\r\n--> \"denied\"\r\n\xF9?",
       "secret\r\nTarnquell ending\r\n"},
      {{"denied"}, "\r", "\xF9", "secret\r\n"},
  };
  for (const Row& row : rows) {
    for (bool terminal : {false, true}) {
      SCOPED_TRACE(::testing::PrintToString(row.Words) + " " + ::testing::PrintToString(row.Prompt) +
                   (terminal ? " to a console" : ""));
      FakeSys::Script script;
      script.Input = row.Prompt;
      script.InputEnds = false;
      script.Terminal = terminal;
      script.Events = {FakeSys::Arrives("secret\n"), FakeSys::InputEnds()};
      const FakeSys::Result r = FakeSys::Run(row.Words, script);
      ASSERT_FALSE(r.OutAtWait.empty());
      EXPECT_EQ(r.Out.substr(0, r.OutAtWait[0]), row.Shown);
      EXPECT_EQ(r.Out, row.Shown + row.After);
      EXPECT_EQ(r.Status, 0);
    }
  }
}

}  // namespace


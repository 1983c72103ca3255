// Interrupts in every order that matters, run in-process over the scripted kernel, so
// that each signal comes at a point the test names: while the input idles, between two
// reads, in the gap before a wait, while a write waits for its reader, with the output
// blocking or not, and a second one after the first. The program's own handler runs as
// the kernel would run it.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "bytes.h"
#include "fake_sys.h"

namespace {

using FakeSys::Call;
using FakeSys::Event;
using Params = std::vector<std::string>;

const std::string Banner = "Tarnquell 1.0 starting: searching for...\r\n--> \"error\"\r\n";

std::string NumberedLines(int count) {
  std::string input;
  for (int i = 0; i < count; ++i) input += "line " + std::to_string(i) + (i % 7 ? " fine\n" : " error\n");
  return input;
}

std::string Describe(const std::vector<Event>& events) {
  std::string text;
  for (const Event& e : events) {
    static const char* const kinds[] = {"input", "end", "drain", "signal", "eintr"};
    text += std::string(kinds[e.What]) + (e.Number != 0 ? " " + std::to_string(e.Number) : "");
    if (e.Nth != 0) text += (e.After ? " after call " : " before call ") + std::to_string(e.Nth);
    text += "; ";
  }
  return text;
}

// The producer is quiet and the signal comes while the run waits for it, or in the gap
// before that wait, or while it handles the lines it has: whatever was read goes out as
// echoed and traced, a line whose end was not read left open, no report, and the run
// ends by the signal.
TEST(Interrupt, WhatGoesOutWhenTheInputStops) {
  const std::string open = "one error\ntwo";
  const std::string done = "one error\n";
  const std::string traced = "error found in string \"one error\"\r\n";
  struct Row {
    const char* Name;
    Params Words;
    std::string Input;
    Event Comes;
    std::string Out;
  };
  const Row rows[] = {
      {"a line open", {"error", "/R"}, open, FakeSys::SignalWhenWaiting(SIGINT),
       "\xF9one error\r\n\xF9two"},
      {"right after a line", {"error", "/R"}, done, FakeSys::SignalWhenWaiting(SIGTERM),
       "\xF9one error\r\n"},
      {"a last line of a lone CR", {"error", "/R"}, "one error\n\r",
       FakeSys::SignalWhenWaiting(SIGHUP), "\xF9one error\r\n\xF9"},
      {"/V, a line open", {"error", "/V", "/R"}, open, FakeSys::SignalWhenWaiting(SIGINT),
       Banner + "\xF9one error\r\n" + traced + "\xF9two"},
      {"/V, right after a line", {"error", "/V", "/R"}, done, FakeSys::SignalWhenWaiting(SIGINT),
       Banner + "\xF9one error\r\n" + traced},
      {"/V, an open line of a lone CR", {"error", "/V"}, "one error\n\r",
       FakeSys::SignalWhenWaiting(SIGINT), Banner + "\xF9one error\r\n" + traced + "\xF9"},
      {"/Q /V, a line open", {"error", "/Q", "/V", "/R"}, open, FakeSys::SignalWhenWaiting(SIGINT),
       Banner + traced},
      {"/Q, a line open", {"error", "/Q", "/R"}, open, FakeSys::SignalWhenWaiting(SIGINT), ""},
      // In the gap between the look at the note and the wait: it must still end the wait.
      {"before the wait", {"error", "/R"}, "", FakeSys::SignalBefore(Call::Poll, 1, SIGINT), ""},
      {"before the second wait", {"error", "/R"}, open,
       FakeSys::SignalBefore(Call::Poll, 3, SIGTERM), "\xF9one error\r\n\xF9two"},
      {"before the second wait, /V", {"error", "/V"}, open,
       FakeSys::SignalBefore(Call::Poll, 4, SIGTERM), Banner + "\xF9one error\r\n" + traced + "\xF9two"},
      // While the run handles what one read brought.
      {"after a read", {"error", "/R"}, open, FakeSys::SignalAfter(Call::Read, 1, SIGINT),
       "\xF9one error\r\n\xF9two"},
      {"after a read, /V", {"error", "/V"}, open, FakeSys::SignalAfter(Call::Read, 1, SIGINT),
       Banner + "\xF9one error\r\n" + traced + "\xF9two"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    FakeSys::Script script;
    script.Input = row.Input;
    script.InputEnds = false;
    script.Events = {row.Comes};
    const FakeSys::Result r = FakeSys::Run(row.Words, script);
    EXPECT_FALSE(r.Hung);
    EXPECT_EQ(r.Signal, row.Comes.Number);
    EXPECT_TRUE(SameBytes(r.Out, row.Out));
    EXPECT_EQ(r.Err, "");
    EXPECT_EQ(r.Reads, row.Input.empty() ? 0 : 1);
  }
}

// Once the input has ended, an interrupt still stops the run short of its end: right
// after the last read or while the echo waits for its reader, no report and no search
// status; while the report itself goes out, the run ends by the signal once it is out.
TEST(Interrupt, AfterTheInputHasEnded) {
  const std::string echo = "\xF9one error\r\n\xF9two\r\n";
  const std::string report = "\"error\" was (highest) found: (returning 1)\r\n";
  struct Row {
    const char* Name;
    Params Words;
    std::size_t Room;
    Event Comes;
    std::string Out;
  };
  const Row rows[] = {
      {"after the last read", {"error", "/R"}, 1000, FakeSys::SignalAfter(Call::Read, 2, SIGINT), echo},
      {"after the last read, /V", {"error", "/V"}, 1000, FakeSys::SignalAfter(Call::Read, 2, SIGTERM),
       Banner + "\xF9one error\r\nerror found in string \"one error\"\r\n\xF9two\r\n"},
      {"while the echo waits", {"error", "/R"}, 10, FakeSys::SignalWhenWaiting(SIGINT), echo},
      {"while the echo waits, /V", {"error", "/V"}, 10, FakeSys::SignalWhenWaiting(SIGTERM),
       Banner + "\xF9one error\r\nerror found in string \"one error\"\r\n\xF9two\r\n"},
      {"while the report waits", {"error", "/R"}, echo.size() + 10, FakeSys::SignalWhenWaiting(SIGINT),
       echo + report},
      {"while the report waits, /Q", {"error", "/Q", "/R"}, 10, FakeSys::SignalWhenWaiting(SIGHUP), report},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    FakeSys::Script script;
    script.Input = "one error\ntwo";
    script.OutputRoom = row.Room;
    script.Events = {row.Comes};
    for (int i = 0; i < 20; ++i) script.Events.push_back(FakeSys::Drained());
    const FakeSys::Result r = FakeSys::Run(row.Words, script);
    EXPECT_FALSE(r.Hung);
    EXPECT_EQ(r.Signal, row.Comes.Number);
    EXPECT_TRUE(SameBytes(r.Out, row.Out));
  }
}

// An interrupt between two reads, at every kind of place a read can end: no read after
// it, and everything read goes out as it was echoed; from a pipe, whose reads wait first,
// and from a regular file, whose reads do not.
TEST(Interrupt, BetweenTwoReads) {
  const std::string input = NumberedLines(3000);
  struct Row {
    Params Words;
    std::size_t Chunk;
    int Signal;
  };
  const Row rows[] = {
      {{"error", "/R"}, 1000, SIGINT},  // the third read ends in the middle of a line
      {{"error", "/R"}, 4096, SIGTERM},
      {{"error", "/Q", "/R"}, 1000, SIGHUP},
      {{"zz", "/V", "/R"}, 1000, SIGINT},
      {{"zz", "/V", "/R"}, 120, SIGINT},  // three reads end with a line
  };
  for (const bool file : {false, true}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(::testing::PrintToString(row.Words) + " chunk " + std::to_string(row.Chunk) +
                   (file ? " from a file" : ""));
      FakeSys::Script script;
      script.Input = input;
      script.InputIsFile = file;
      script.ReadChunk = row.Chunk;
      script.Events = {FakeSys::SignalAfter(Call::Read, 3, row.Signal)};
      const FakeSys::Result r = FakeSys::Run(row.Words, script);
      std::string want = EchoOf(input.substr(0, 3 * row.Chunk));
      if (row.Words[1] == "/Q") want = "";
      if (row.Words[1] == "/V") want = "Tarnquell 1.0 starting: searching for...\r\n--> \"zz\"\r\n" + want;
      EXPECT_TRUE(SameBytes(r.Out, want));
      EXPECT_EQ(r.Reads, 3);
      EXPECT_EQ(r.Signal, row.Signal);
      EXPECT_EQ(r.Err, "");
    }
  }
}

// A regular file is read with no wait and no change of the signal mask before a read,
// nor a look whether input waits before the output goes out: each read finds data or
// the end at once. A pipe waits before every read.
TEST(Interrupt, AFileIsReadWithoutWaits) {
  const std::string input = NumberedLines(3000);
  for (const bool file : {false, true}) {
    for (const Params& words : {Params{"error", "/R"}, Params{"error", "/Q"}, Params{"zz", "/V"}}) {
      SCOPED_TRACE(::testing::PrintToString(words) + (file ? " from a file" : ""));
      FakeSys::Script script;
      script.Input = input;
      script.InputIsFile = file;
      script.ReadChunk = 1000;
      script.OutputSize = 4096;  // output pending before most reads
      const FakeSys::Result r = FakeSys::Run(words, script);
      EXPECT_EQ(r.Status, words[0] == "error" ? 1 : 0);
      EXPECT_EQ(r.Reads, static_cast<int>(input.size() / 1000) + 2);  // the last finds the end
      if (file) {
        EXPECT_EQ(r.Polls, 0);
        EXPECT_EQ(r.Masks, 0);
      } else {
        EXPECT_GE(r.Polls, r.Reads);
        EXPECT_GE(r.Masks, 2 * r.Reads);
      }
    }
  }
}

// Nobody reads the output for a while, so a write waits. The first interrupt only stops
// the reading: what was read still goes out once the reader drains the pipe. One after
// it ends the run at once, by that signal, whether the write waits in write itself or,
// on a descriptor left non-blocking, in poll; a signal ignored at the start (nohup)
// stays ignored all along.
TEST(Interrupt, WhileAWriteWaits) {
  const std::string input = NumberedLines(40000);
  const Event first = FakeSys::SignalWhenWaiting(SIGINT);
  const Event term = FakeSys::SignalWhenWaiting(SIGTERM);
  const Event hup = FakeSys::SignalWhenWaiting(SIGHUP);
  const Event drained = FakeSys::Drained();
  struct Row {
    const char* Name;
    std::vector<Event> Events;
    std::vector<int> Ignored;
    int EndedBy;
    bool WholeEcho;  // else what the pipe took before the run ended
  };
  const Row rows[] = {
      {"one interrupt", {first}, {}, SIGINT, true},
      {"a wait cut short first", {FakeSys::WaitCutShort(), term}, {}, SIGTERM, true},
      {"the same again", {first, first}, {}, SIGINT, false},
      {"another after it", {first, term}, {}, SIGTERM, false},
      {"another once the reader has taken some", {first, drained, hup}, {}, SIGHUP, false},
      {"an ignored one, then one caught", {hup, term}, {SIGHUP}, SIGTERM, true},
      {"one caught, then the ignored one", {first, hup, drained, hup, drained, hup}, {SIGHUP},
       SIGINT, true},
  };
  for (bool nonBlocking : {false, true}) {
    for (bool terminal : {false, true}) {
      for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.Name) + (nonBlocking ? ", non-blocking" : "") +
                     (terminal ? ", a console" : ""));
        FakeSys::Script script;
        script.Input = input;
        script.ReadChunk = 100000;
        script.Terminal = terminal;
        script.OutputRoom = 30000;
        script.OutputNonBlocking = nonBlocking;
        script.IgnoredAtStart = row.Ignored;
        script.Events = row.Events;
        // The reader comes back as often as it takes.
        for (int i = 0; i < 40; ++i) {
          script.Events.push_back(drained);
          if (row.Ignored.empty()) continue;
          script.Events.push_back(hup);
        }
        const FakeSys::Result r = FakeSys::Run({"error", "/R"}, script);
        EXPECT_FALSE(r.Hung) << Describe(script.Events);
        EXPECT_EQ(r.Signal, row.EndedBy);
        EXPECT_EQ(r.Err, "");
        EXPECT_LT(r.BytesRead, input.size());
        const std::string echoed = EchoOf(input.substr(0, r.BytesRead));
        if (row.WholeEcho) {
          EXPECT_TRUE(SameBytes(r.Out, echoed));
        } else {
          EXPECT_LT(r.Out.size(), echoed.size());
          EXPECT_TRUE(SameBytes(r.Out, echoed.substr(0, r.Out.size())));
        }
      }
    }
  }
}

// Two interrupts close together, before the run has looked: the first is noted, the
// second ends the run at once, by that signal.
TEST(Interrupt, TwoCloseTogether) {
  struct Row {
    std::vector<Event> Events;
    int EndedBy;
  };
  const Row rows[] = {
      {{FakeSys::SignalAfter(Call::Read, 1, SIGINT), FakeSys::SignalAfter(Call::Read, 1, SIGTERM)}, SIGTERM},
      {{FakeSys::SignalAfter(Call::Read, 1, SIGTERM), FakeSys::SignalAfter(Call::Read, 1, SIGHUP)}, SIGHUP},
      // Both held while the run looks at the note: delivered together, the lower first.
      {{FakeSys::SignalBefore(Call::Poll, 1, SIGINT), FakeSys::SignalBefore(Call::Poll, 1, SIGHUP)}, SIGINT},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(Describe(row.Events));
    FakeSys::Script script;
    script.Input = "one error\ntwo";
    script.InputEnds = false;
    script.Events = row.Events;
    const FakeSys::Result r = FakeSys::Run({"error", "/R"}, script);
    EXPECT_FALSE(r.Hung);
    EXPECT_EQ(r.Signal, row.EndedBy);
    EXPECT_EQ(r.Out, "");  // ended before the echo went out
  }
}

// As the first process of a container, where the default action of a signal does
// nothing: the run still ends after the interrupt, with the status that a shell gives a
// process ended by that signal.
TEST(Interrupt, AsAContainersFirstProcess) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    FakeSys::Script script;
    script.Input = "one error\ntwo";
    script.InputEnds = false;
    script.Init = true;
    script.Events = {FakeSys::SignalWhenWaiting(signal)};
    const FakeSys::Result r = FakeSys::Run({"error", "/R"}, script);
    EXPECT_FALSE(r.Hung);
    EXPECT_EQ(r.Signal, 0);
    EXPECT_EQ(r.Status, 128 + signal);
    EXPECT_EQ(r.Out, "\xF9one error\r\n\xF9two");
  }
}

// Waits that end early without an interrupt, and reads of a producer that pauses: no
// line is lost or doubled, and the run ends as usual with its report.
TEST(Interrupt, WaitsCutShortAreNoInterrupt) {
  FakeSys::Script script;
  script.Input = "one ";
  script.InputEnds = false;
  script.ReadChunk = 3;
  script.RefuseEveryCall = EAGAIN;
  script.Events = {FakeSys::WaitCutShort(), FakeSys::Arrives("error\n"), FakeSys::WaitCutShort(),
                   FakeSys::SignalWhenWaiting(SIGCHLD), FakeSys::Arrives("two"),
                   FakeSys::InputEnds()};
  const FakeSys::Result r = FakeSys::Run({"error", "/R"}, script);
  EXPECT_FALSE(r.Hung);
  EXPECT_EQ(r.Signal, 0);
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Out, "\xF9one error\r\n\xF9two\r\n\"error\" was (highest) found: (returning 1)\r\n");
}

}  // namespace

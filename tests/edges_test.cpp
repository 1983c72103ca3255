// The edges of every buffer that the program sizes: the output buffer, the block, and the
// bytes kept from an unfinished line. Runs in-process at tiny sizes put each edge where a
// few bytes of input reach it, and are held against the plain model of the program's
// output; runs of the real program at its real sizes stand at the same edges once more.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "bytes.h"
#include "fake_sys.h"
#include "heldline.h"
#include "model.h"
#include "model_run.h"
#include "process.h"
#include "ranks.h"
#include "scan/textset.h"
#include "tarnquell.h"

namespace {

using Params = std::vector<std::string>;

std::string Describe(const std::string& input) {
  return input.size() <= 80 ? ::testing::PrintToString(input)
                            : std::to_string(input.size()) + " bytes";
}

// A line of `size` bytes that holds the text "zab" wherever it is long enough.
std::string Line(std::size_t size) {
  std::string line;
  while (line.size() < size) line += "-zab";
  line.resize(size);
  return line;
}

const Model::Switches Plain{false, true, false, false, false};
const Model::Switches Verbose{false, false, false, false, true};
const Model::Switches QuietVerbose{true, false, false, false, true};
const Model::Switches QuietUpper{true, true, true, false, false};
const Model::Switches QuietVerboseUpper{true, true, true, false, true};

// The sizes reach the buffers: every read asks for one block, every write of a full
// output buffer takes the whole of it.
TEST(Edges, TheSizesAreTheBuffers) {
  FakeSys::Script script;
  script.Input = std::string(70, 'x') + "\n";
  script.BlockSize = 7;
  script.OutputSize = 500;
  EXPECT_EQ(FakeSys::Run({"zz"}, script).Reads, 12);  // ten full, one short, the end
  script.Input = std::string(2000, '\n');
  const FakeSys::Result r = FakeSys::Run({"zz", "/V"}, script);
  EXPECT_EQ(r.Writes, 14);  // the banner and 6000 bytes, 500 at a time, then the last line
  EXPECT_EQ(r.Out.size(), 6000 + std::string("Tarnquell 1.0 starting: searching for...\r\n"
                                             "--> \"zz\"\r\nTarnquell ending\r\n").size());
}

// The input `head + fill + end + rest` with `fill` sized so that a line end of the run's
// output, other than the first line's own, falls exactly at `target`; empty if none can.
std::string LineEndAt(const Way& way, const std::string& head, const char* end,
                      const std::string& rest, std::size_t target) {
  int status = 0;
  const std::string base = ModelOut(way, head + end + rest, status);
  // A longer first line moves every later line end on by the bytes it gains.
  for (std::size_t at = base.rfind("\r\n"); at != std::string::npos && at > 0;
       at = base.rfind("\r\n", at - 1)) {
    if (at + 2 > target) continue;
    const std::string input = head + std::string(target - at - 2, '.') + end + rest;
    const std::string out = ModelOut(way, input, status);
    if (out.size() >= target && out.compare(target - 2, 2, "\r\n") == 0 &&
        out.compare(0, head.size() + 1, base, 0, head.size() + 1) == 0) {
      return input;
    }
  }
  return "";
}

// The output buffer filled exactly, one byte short and one over, by the end of each kind
// of line: a first line is sized so that a later line's end lands on the edge, with a
// line longer than the buffer after it. The streaming echo reckons its room before each
// piece; the trace loop and the report fill the buffer to its last byte.
TEST(Edges, OutputBufferFullShortAndOver) {
  const std::vector<Way> ways = {{"plain", Plain, {"zab"}},
                                 {"/V", Verbose, {"zab", "q"}},
                                 {"/Q /V", QuietVerbose, {"zab"}}};
  for (const std::size_t size : {Tarnquell::MinOutput(), std::size_t{500}, std::size_t{5000}}) {
    for (const std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{63},
                                     std::size_t{64}, std::size_t{65}, size + 1}) {
      for (const char* end : {"\n", "\r\n"}) {
        // Enough lines to fill the buffer twice over with them alone.
        std::string rest;
        for (std::size_t i = 0; i < std::max<std::size_t>(6, 2 * size / (length + 3)); ++i) {
          rest += Line(length) + end;
        }
        rest += Line(size + 7) + end + "z\n";
        for (const Way& way : ways) {
          // Under /Q only a line that holds a text writes anything.
          const std::string head = way.On.Quiet ? "zab" : "";
          for (const std::size_t target : {size - 1, size, size + 1, 2 * size}) {
            const std::string input = LineEndAt(way, head, end, rest, target);
            if (input.empty()) continue;
            for (const bool terminal : {false, true}) {
              SCOPED_TRACE(std::string(way.Name) + " buffer " + std::to_string(size) + " lines of " +
                           std::to_string(length) + (end[1] == '\n' ? " CR LF" : " LF") +
                           " edge at " + std::to_string(target) +
                           (terminal ? " to a console" : " to a file"));
              FakeSys::Script script;
              script.Input = input;
              script.OutputSize = size;
              script.Terminal = terminal;
              ASSERT_TRUE(AgreesWithModel(way, script));
            }
          }
        }
      }
    }
  }
}

// The block exactly full, one short and one over, with an LF, a CR LF pair (whole or
// parted by the edge), a lone CR or 0x1A right at the edge. An LF as a block's first
// byte leaves the block's first line the last complete one.
TEST(Edges, BlockFullShortAndOver) {
  const std::vector<Way> ways = {{"plain", Plain, {"zab", "b-z"}},
                                 {"/V", Verbose, {"zab"}},
                                 {"/Q /U", QuietUpper, {"ZAB", "B-Z"}}};
  const std::vector<std::string> marks = {"\n", "\r\n", "\r", "\x1a"};
  for (const std::size_t block : {1, 2, 7, 64, 65, 130, 200}) {
    for (const std::size_t size : {block - 1, block, block + 1, 2 * block, 2 * block + 1}) {
      for (const std::string& mark : marks) {
        for (const std::size_t at : {block - 1, block, block + 1}) {
          std::string input = Line(size + 3);
          if (at + mark.size() > input.size()) continue;
          input.replace(at, mark.size(), mark);
          input.resize(size);
          for (const Way& way : ways) {
            SCOPED_TRACE(std::string(way.Name) + " block " + std::to_string(block) + " input " +
                         Describe(input));
            FakeSys::Script script;
            script.Input = input;
            script.BlockSize = block;
            ASSERT_TRUE(AgreesWithModel(way, script));
            script.Input.append("\n").append(Line(block)).append("\n");
            ASSERT_TRUE(AgreesWithModel(way, script));
          }
        }
      }
    }
  }
}

// A text of 63, 64 or 65 bytes (the last length compared within a budget) found across
// one block edge or several, at every offset: the kept bytes are all that hold its start.
TEST(Edges, KeptBytesHoldALongTextAcrossBlocks) {
  for (const std::size_t length : {63, 64, 65}) {
    std::string text;
    for (std::size_t i = 0; text.size() < length; ++i) text += static_cast<char>('A' + i % 26);
    text.resize(length);
    std::string nearMiss = text;
    nearMiss[0] = '#';
    for (const std::size_t block : {16, 64, 100}) {
      for (std::size_t before = 0; before <= block + 1; ++before) {
        for (const std::string& found : {text, nearMiss}) {
          const std::string input = "last\n" + std::string(before, '-') + found + "-\n";
          for (const Way& way : {Way{"plain", Plain, {"last", text}},
                                 Way{"/Q /U", QuietUpper, {"LAST", text}},
                                 Way{"/V", Verbose, {"last", text}},
                                 Way{"/Q /V /U", QuietVerboseUpper, {"LAST", text}}}) {
            SCOPED_TRACE(std::string(way.Name) + " text " + std::to_string(length) + " block " +
                         std::to_string(block) + " after " + std::to_string(before));
            FakeSys::Script script;
            script.Input = input;
            script.BlockSize = block;
            ASSERT_TRUE(AgreesWithModel(way, script));
          }
        }
      }
    }
  }
}

// Under /V a line is held whole in pieces of a fixed size: a line a byte short of a
// piece, exactly one, one over, and several, with texts across the pieces' edges, as
// the trace writes it out again (upper-cased under /U).
TEST(Edges, TracedLinesAcrossTheHeldPieces) {
  const std::size_t piece = HeldLine::PieceSize;
  const std::vector<Way> ways = {{"/V", Verbose, {"zab", "b-z"}},
                                 {"/Q /V /U", QuietVerboseUpper, {"ZAB", "B-Z"}}};
  for (const std::size_t size : {piece - 1, piece, piece + 1, 2 * piece + 3}) {
    for (const Way& way : ways) {
      SCOPED_TRACE(std::string(way.Name) + " line " + std::to_string(size));
      FakeSys::Script script;
      script.Input = "one\n" + Line(size) + "\nzab\n" + Line(size) + "\r\n" + Line(3);
      script.ReadChunk = 100000;
      ASSERT_TRUE(AgreesWithModel(way, script));
    }
  }
}

// Under /Q a block that holds lone CRs is searched as it stands, and only the lines that
// the prefilter picks are copied without their CRs; the unfinished line is cleaned in
// place. So a text split by CRs, in a block's first line, a later one or the unfinished
// one, at every block size; and lines that the prefilter picks in vain, more of them than
// the search takes one by one, after a match or before one.
TEST(Edges, LoneCrsUnderQuiet) {
  const Model::Switches quietReport{true, true, false, false, false};
  const std::vector<Way> ways = {{"/Q /R", quietReport, {"zab", "b-z"}},
                                 {"/Q /U", QuietUpper, {"ZAB", "B-Z"}},
                                 {"/Q /R, two bytes", quietReport, {"zab", "ab"}}};
  std::string decoys;  // each passes the prefilter that sees past CRs, and holds no text
  for (int i = 0; i < 40; ++i) decoys += "z\ra-\r\n";
  const std::vector<std::string> inputs = {
      "z\rab\n", "za\rb\n", "z\r\rab\n", "zab\r\n", "z\ra\rb", "-\rb\r-z\n",
      "[ 1%] z\r[ 2%] za\rb done\nnext\r line\n" + std::string(90, '.') + "\rb-\rz",
      "z\rab\n" + decoys, decoys + "x\rz\rab\n", decoys + "z\rab" + decoys,
      "b\r-z\n" + decoys + "zab\n" + decoys + "tail z\ra", "x\nz\ra\rb", "x\nz\ra\rb\r",
      "head\n" + std::string(60, '.') + "zab\nb-\rz\n" + std::string(80, '.') + "\nend",
      // The copy of the first line picked ("--za-") must not lend its bytes to the next.
      "head\nb\r-\n--z\ra-\nend", "head\nz\rab\nend",
      std::string(70, '-') + "\r" + std::string(70, '-') + "z\rab\r\n" + std::string(70, '\r'),
  };
  std::vector<std::string> all = inputs;
  // One text split by a CR at every place of a long range, so that the search for
  // candidates meets it at every offset of its 64-byte step.
  for (std::size_t at = 0; at <= 130; ++at) {
    all.push_back("head\n" + std::string(at, '.') + "z\rab" + std::string(140 - at, '.') +
                  "\nend\rz");
  }
  for (const std::string& input : all) {
    for (const std::size_t block : {3, 4, 7, 16, 64, 100, 1000}) {
      for (const Way& way : ways) {
        SCOPED_TRACE(std::string(way.Name) + " block " + std::to_string(block) + " input " +
                     Describe(input));
        FakeSys::Script script;
        script.Input = input;
        script.BlockSize = block;
        ASSERT_TRUE(AgreesWithModel(way, script));
      }
    }
  }
}

// A text that holds an LF, a CR or 0x1A can never stand in a line, so it is never found.
// Nor may it be looked for as bytes: standing across a line end, it would stand later
// than the last line that holds another text, and hide that one. In a first, a middle
// and a last line, unfinished or not, with the other texts before and after it.
TEST(Edges, TextsThatHoldALineEndHideNoMatch) {
  const Model::Switches quietReport{true, true, false, false, false};
  const Model::Switches upperVerbose{false, true, true, false, true};
  const std::vector<std::vector<std::string>> textSets = {
      {"a", "x\ny"}, {"x\ny", "a"}, {"a", "y\r"}, {"\ry", "b", "a"}, {"a", "x\x1ay"},
      {"a", "\n"}, {"\r", "a"}, {"b", "a\r\nx", "a"},
  };
  std::string longLine(152, '-');  // a line end, 150 bytes, a line end
  longLine.front() = longLine.back() = '\n';
  const std::vector<std::string> inputs = {
      "a\nx\ny\n", "a\r\nx\r\ny\r\n", "a\nx\ny", "x\na\nx\ny" + longLine,
      "b" + longLine + "a" + longLine + "x\ny\r\n", "a\ny\rx\ny\n", "a\ny\r\n\r\n",
      longLine + "a" + longLine + "x\n" + std::string(70, 'y') + "\n",
  };
  for (const auto& texts : textSets) {
    for (const std::string& input : inputs) {
      for (const std::size_t block : {1, 2, 3, 5, 8, 64, 4096}) {
        for (const Way& way : {Way{"/R", Plain, texts}, Way{"/Q /R", quietReport, texts},
                               Way{"/U /V /R", upperVerbose, texts}}) {
          SCOPED_TRACE(std::string(way.Name) + " " + ::testing::PrintToString(texts) + " block " +
                       std::to_string(block) + " input " + Describe(input));
          FakeSys::Script script;
          script.Input = input;
          script.BlockSize = block;
          ASSERT_TRUE(AgreesWithModel(way, script));
        }
      }
    }
  }
}

// A long text found, or just missed, at every distance around the place where its
// comparisons use up their budget, in the block's first line (searched forwards), a
// later one (backwards from the block's last line end) and the unfinished last one; with
// a short text in another line, which decides only where it stands later. The text is a
// run of the letter that the ranks hold rarer, where its fingerprint lies, and so is the
// input around it; the other letter at its end or in its middle, so that the linear search
// of either direction has a border table of more than zeros to follow (in its first eight
// bytes, the check of a text's head would pass over the run without a comparison).
TEST(Edges, LongTextsAcrossTheBudgetInEveryLine) {
  const Model::Switches quietReport{true, true, false, false, false};
  const Model::Switches verboseReport{false, true, false, false, true};
  const char rare = RarerLetter('a', 'b');
  const char common = rare == 'a' ? 'b' : 'a';
  for (const std::size_t length : {std::size_t{65}, std::size_t{101}}) {
    for (const std::size_t other : {length - 1, length / 2}) {
      std::string text(length, rare);
      text[other] = common;
      std::string missed = text;
      missed[length / 2 + 1] = common;
      const std::size_t edge = Scan::Budget::Allowance / (length - 1);
      std::vector<std::size_t> distances = {0, edge + 40};
      // Positions whose first bytes rule the text out cost nothing: the budget runs out a
      // little further on than the bare arithmetic says.
      for (std::size_t d = edge - 8; d <= edge + 24; ++d) distances.push_back(d);
      for (const std::size_t d : distances) {
        for (const std::string& found : {text, missed}) {
          const std::string pad(d, rare), tail(200, rare);
          const std::vector<std::string> inputs = {
              pad + found + tail + "\nx\nend\n",                   // the first line
              "x\n" + tail + found + pad + "\nend",                   // a later one, the last complete
              "x\n" + tail + found + pad + "\nx\n" + tail + "\n",     // and before the short text
              "x\n" + pad + found + tail,                             // the unfinished last line
          };
          for (const std::string& input : inputs) {
            for (const std::size_t block : {std::size_t{0}, std::size_t{64}}) {
              for (const Way& way : {Way{"/Q /R", quietReport, {"x", text}}, Way{"/Q /R", quietReport, {text, "x"}},
                                     Way{"/V /R", verboseReport, {"x", text}}}) {
                SCOPED_TRACE(std::string(way.Name) + " " + std::to_string(length) + " bytes at " +
                             std::to_string(d) + " block " + std::to_string(block) + " input " +
                             Describe(input));
                FakeSys::Script script;
                script.Input = input;
                script.BlockSize = block;
                ASSERT_TRUE(AgreesWithModel(way, script));
              }
            }
          }
        }
      }
    }
  }
}

// The prefilter looks at three bytes in a row of each text where the byte ranks hold them
// rarest, which may be at its end, its middle or its start: such texts at the start and
// the end of a line, in a block's first line, a later one and the unfinished one, across
// block edges, under /U, and under /Q with lone CRs between the bytes of a fingerprint;
// with texts of one and two bytes, and a text that starts after another in the same line
// while its fingerprint lies before the other's.
TEST(Edges, TextsWhoseFingerprintLiesAnywhere) {
  const char rare = RarerLetter('a', 'z');
  const char common = rare == 'a' ? 'z' : 'a';
  const std::string c4(4, common);
  const std::string atEnd = c4 + rare, atStart = rare + c4, inMiddle = c4 + rare + c4;
  for (const auto& [text, offset] : {std::pair{atEnd, 2u}, std::pair{atStart, 0u}, std::pair{inMiddle, 2u}}) {
    std::array<std::string_view, Scan::MaxTexts + 1> texts{};
    texts[1] = text;
    ASSERT_EQ(Scan::MakeTextSet(texts, false).Offset[1], offset) << text;
  }
  const auto upper = [](std::string s) {
    Scan::UpperCase(s);
    return s;
  };
  const Model::Switches quietReport{true, true, false, false, false};
  const Model::Switches upperReport{false, true, true, false, false};
  const std::string one(1, rare), two{common, rare};
  const std::vector<Way> ways = {
      {"/R", Plain, {atEnd, atStart, inMiddle}},
      {"/Q /R", quietReport, {inMiddle, atEnd, two, one}},
      {"/U /R", upperReport, {upper(atEnd), upper(inMiddle), upper(atStart)}},
      {"/Q /U", QuietUpper, {upper(two), upper(atStart)}},
  };
  // Each text with lone CRs between the bytes of its fingerprint, and after them.
  const auto split = [](const std::string& text) {
    std::string split;
    for (const char c : text) split.append({c, '\r'});
    return split;
  };
  std::vector<std::string> inputs;
  for (const std::string& text : {atEnd, atStart, inMiddle, two, one}) {
    const std::string fill(70, common);
    for (const std::string& t : {text, split(text)}) {
      inputs.insert(inputs.end(),
                    {t + "\n", "x\n" + t + "\nend\n", "x\n" + fill + t + "\n" + fill + "\n", "x\n" + t,
                     "x\n" + fill + t, t + fill + "\nx\n" + fill + t + fill});
    }
  }
  // One text starting inside another, later than it, with its fingerprint earlier.
  inputs.push_back("x\n" + c4 + common + rare + c4 + "\n");
  inputs.push_back(c4 + atEnd + "\n" + atStart + c4 + "\n" + std::string(90, common) + "\n");
  for (const std::string& input : inputs) {
    for (const std::size_t block : {1, 3, 5, 8, 64, 100}) {
      for (const Way& way : ways) {
        SCOPED_TRACE(std::string(way.Name) + " block " + std::to_string(block) + " input " +
                     Describe(input));
        FakeSys::Script script;
        script.Input = input;
        script.BlockSize = block;
        ASSERT_TRUE(AgreesWithModel(way, script));
      }
    }
  }
}

// ---- The real program at its real sizes ----

constexpr std::size_t RealSize = 256 * 1024;

::testing::AssertionResult ProgramAgreesWithModel(const Way& way, const std::string& input) {
  int status = 0;
  const std::string want = ModelOut(way, input, status);
  const RunResult got = RunProgram(ParamsOf(way), input);
  if (!got.Err.empty()) return ::testing::AssertionFailure() << "message: " << got.Err;
  if (got.Status != status) {
    return ::testing::AssertionFailure() << "status " << got.Status << ", want " << status;
  }
  return SameBytes(got.Out, want);
}

// A block of nothing but empty lines is the echo's largest output for its input.
TEST(Edges, RealSizesEmptyLinesFillTheOutputBuffer) {
  const RunResult r = RunProgram({"x"}, std::string(300000, '\n'));
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Err, "");
  std::string want;
  for (int i = 0; i < 300000; ++i) want += "\xF9\r\n";
  EXPECT_TRUE(SameBytes(r.Out, want));
}

// Lines whose echo ends at 256 KiB of output, a byte before and after, and lines whose
// end meets the edge of the first 256 KiB block; under /V a line whose trace leaves the
// buffer exactly full, followed by a line longer than the buffer.
TEST(Edges, RealSizesAtTheEdgeOfTheBuffers) {
  const Way plain{"plain", Plain, {"zab"}};
  const Way verbose{"/V", Verbose, {"zab"}};
  int status = 0;
  const std::size_t header = ModelOut(verbose, "", status).size() - std::string("Tarnquell ending\r\n").size();
  for (const std::size_t off : {RealSize - 1, RealSize, RealSize + 1}) {
    SCOPED_TRACE(off);
    // The echo of a line of n bytes and its LF is n + 3 bytes.
    EXPECT_TRUE(ProgramAgreesWithModel(plain, std::string(off - 3, '.') + "\nzab\n"));
    EXPECT_TRUE(ProgramAgreesWithModel(plain, std::string(off - 4, '.') + "\r\n" + Line(70) + "\n"));
    // The block's last byte an LF, a CR parted from its LF, or 0x1A.
    EXPECT_TRUE(ProgramAgreesWithModel(plain, std::string(off - 1, '.') + "\n" + Line(99)));
    EXPECT_TRUE(ProgramAgreesWithModel(plain, std::string(off - 1, '.') + "\r\nzab\n"));
    EXPECT_TRUE(ProgramAgreesWithModel(plain, Line(off - 1) + "\x1a" "zab\n"));
    EXPECT_TRUE(ProgramAgreesWithModel(verbose, std::string(off - header - 3, '.') + "\n" +
                                                    Line(RealSize + 100) + "\n"));
  }
}

// A text of 64 bytes is the longest compared in full at every candidate; on repetitive
// input the texts around that length must still be found, or not, by the whole program.
TEST(Edges, TextsAroundSixtyFourBytesOnRepetitiveInput) {
  // Of the letter that the ranks hold rarer, so that the fingerprints lie in the runs.
  const char rare = RarerLetter('a', 'b');
  const std::string other(1, rare == 'a' ? 'b' : 'a');
  const std::string input = std::string(100000, rare) + "\n";
  const struct {
    std::string Text;
    int Status;
  } cases[] = {
      {std::string(63, rare) + other, 0}, {std::string(64, rare), 1},
      {std::string(62, rare) + other, 0}, {std::string(63, rare), 1},
      {std::string(64, rare) + other, 0}, {std::string(65, rare), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text.size());
    for (const Params& params : {Params{"zz", c.Text}, Params{c.Text, "/U", "/Q"}}) {
      const RunResult r = RunProgram(params, input);
      EXPECT_EQ(r.Status, c.Status == 0 ? 0 : params[0] == "zz" ? 2 : 1);
      EXPECT_EQ(r.Err, "");
    }
  }
}

// No line holds a CR once its end is taken off, so a text with a CR is never found: not
// in the CR of a CR LF end, and not where a lone CR stood.
TEST(Edges, ATextHoldingCrIsNeverFound) {
  const struct {
    Params Args;
    std::string Input;
    int Status;
  } cases[] = {
      {{"x\r"}, "x\r\n", 0},
      {{"x\r"}, "x\r\r\n", 0},
      {{"x\r", "/V"}, "x\r\n", 0},
      {{"X\r", "/U", "/Q"}, "ax\r\nx\rb\n", 0},
      {{"\r"}, "a\rb\r\n\r\n", 0},
      {{"x\r", "x"}, "x\r\n", 2},
      {{"\r\n", "/N"}, "x\r\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.Args) + " " + ::testing::PrintToString(c.Input));
    EXPECT_EQ(RunProgram(c.Args, c.Input).Status, c.Status);
  }
}

}  // namespace

// Which texts the lines of a block hold. The exit status is the highest text of the last
// line that holds any, so the streaming loop searches a block backwards for its last
// such line and then asks which texts that whole line holds; the block's first line,
// which may have begun in the block before, and its unfinished last line it asks
// itself; under /Q a block with lone CRs is searched as it stands, and only the lines
// that the search picks are cleaned of them. A fault in any of these shows only where a
// line holds several texts, so a line with two or three of them in every order (the
// lower one last among them, where a search from the last match would miss the higher)
// stands in each of those places of a block, with lines before and after it, at block
// sizes that move it from one place to the next, under each way of running.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "model_run.h"

namespace {

const std::vector<std::string> Texts = {"error", "warning", "fatal"};

// `text` with a lone CR in its middle, which no line holds once it is cleaned.
std::string WithCr(const std::string& text) { return text.substr(0, 2) + "\r" + text.substr(2); }

// Lines of two and three texts in every order, each joined with what may stand between.
std::vector<std::string> OrderedLines(bool crs) {
  const std::vector<std::vector<int>> orders = {{0, 1}, {1, 0}, {0, 2}, {2, 0}, {1, 2}, {2, 1},
                                                {0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0},
                                                {2, 0, 1}, {2, 1, 0}};
  std::vector<std::string> lines;
  for (const std::vector<int>& order : orders) {
    for (const std::string between : {" ", ": see ", ""}) {
      std::string line = "at ";
      for (std::size_t k = 0; k < order.size(); ++k) {
        if (k != 0) line += between;
        line += crs ? WithCr(Texts[static_cast<std::size_t>(order[k])]) : Texts[static_cast<std::size_t>(order[k])];
      }
      lines.push_back(line + " end");
    }
  }
  return lines;
}

// What stands before and after the line: nothing, lines without a text, lines with
// other texts, and no line end after it, so that it is the unfinished last line.
struct Around {
  std::string Before, After;
};
const Around Arounds[] = {
    {"", "\n"},
    {"", ""},
    {"a fine line\n", "\nand one more\n"},
    {"fatal first\nthen nothing\n", "\n"},
    {"x\nwarning before\n", "\nerror after, in the last line\n"},
    {"x\n", ""},
    {"one\ntwo\nthree\n", "\nfour"},
};

TEST(BlockLines, EveryOrderOfTextsInEveryPlaceOfABlock) {
  const Model::Switches plain{false, true, false, false, false};
  const Model::Switches quiet{true, true, false, false, false};
  const Model::Switches upper{true, false, true, true, false};
  const Model::Switches trace{false, false, false, false, true};
  const std::vector<Way> ways = {{"/R", plain, Texts},
                                 {"/Q /R", quiet, Texts},
                                 {"/Q /U /N", upper, {"ERROR", "Warning", "FATAL"}},
                                 {"/V", trace, Texts}};
  for (const bool crs : {false, true}) {
    for (const std::string& line : OrderedLines(crs)) {
      for (const Around& around : Arounds) {
        const std::string input = around.Before + line + around.After;
        for (const std::size_t block : {7, 16, 29, 64, 4096}) {
          for (const Way& way : ways) {
            FakeSys::Script script;
            script.Input = input;
            script.BlockSize = block;
            ASSERT_TRUE(AgreesWithModel(way, script))
                << way.Name << " block " << block << " input " << ::testing::PrintToString(input);
          }
        }
      }
    }
  }
}

// Blocks of many lines, where the last line with a text stands anywhere among them and
// the lines after it hold none: the backward search must stop at the last match, and the
// line it belongs to must be taken whole, from its start, whatever came before it.
TEST(BlockLines, TheLastMatchingLineAmongMany) {
  const Way ways[] = {{"/R", {false, true, false, false, false}, Texts},
                      {"/Q /R", {true, true, false, false, false}, Texts}};
  const std::string filler = "a line of no interest at all\n";
  for (const std::string& line : OrderedLines(false)) {
    for (std::size_t after = 0; after <= 6; ++after) {
      for (const bool crs : {false, true}) {
        std::string input = "fatal in the first line\n" + filler + filler + line + "\n";
        for (std::size_t i = 0; i < after; ++i) input += crs ? "no\rtext here\n" : filler;
        for (const Way& way : ways) {
          FakeSys::Script script;
          script.Input = input;
          ASSERT_TRUE(AgreesWithModel(way, script)) << way.Name << " " << ::testing::PrintToString(input);
        }
      }
    }
  }
}

// Logs put together at random from pieces of texts, whole texts, line ends and lone CRs,
// with random texts, switches, block sizes and reads: each run against the model, so that
// what the tables above do not foresee is met too. The seed is fixed, so a failure can be
// run again.
TEST(BlockLines, RandomLogsAgreeWithTheModel) {
  const std::vector<std::string> pieces = {"error", "warning", "fatal", "err", "warn", "ERROR",
                                           "Fatal", "e", "r", "\n", "\n", "\n", "\r\n", "\r", " ",
                                           "x", "a longer run of plain words ", "\n\n"};
  const std::vector<std::vector<std::string>> textSets = {
      {"error", "warning"}, {"warning", "error"}, {"error", "warning", "fatal"},
      {"err", "error"},     {"e", "rr", "warn"}, {"fatal", "ERROR", "warning", "err"}};
  std::mt19937 random(2027);
  for (int round = 0; round < 3000; ++round) {
    std::string input;
    const int count = static_cast<int>(random() % 40);
    for (int i = 0; i < count; ++i) input += pieces[random() % pieces.size()];
    Way way{"random", {}, textSets[random() % textSets.size()]};
    way.On = {random() % 3 == 0, random() % 2 == 0, random() % 3 == 0, random() % 4 == 0,
              random() % 4 == 0};
    FakeSys::Script script;
    script.Input = input;
    script.BlockSize = 1 + random() % 70;
    script.ReadChunk = 1 + random() % 90;
    ASSERT_TRUE(AgreesWithModel(way, script))
        << ::testing::PrintToString(ParamsOf(way)) << " block " << script.BlockSize << " reads "
        << script.ReadChunk << " input " << ::testing::PrintToString(input);
  }
}

}  // namespace

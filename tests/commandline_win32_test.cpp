// The raw command line as scripts hand it over on Windows, split by the program itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "bytes.h"
#include "process.h"

namespace {

TEST(CommandLine, RawCommandLines) {
  struct Row {
    const char* Tail;
    int Status;
  };
  // The input's lines hold "it broke" and "C:\new dir\"; each row's status tells which
  // parameter the program took for which text number.
  const Row rows[] = {
      {" broke /Q", 1},
      {" zz \"it broke\" /Q", 2},
      {" zz it\" \"broke /Q", 2},                 // touching stretches form one text
      {" zz \"\"broke /Q", 2},                    // a leading "" is skipped
      {" \"\" zz broke /Q", 2},                   // a lone "" is no parameter
      {"\tzz\tbroke\t/Q", 2},                     // tabs separate
      {" /Q zz \"it broke", 2},                   // an unterminated quote runs to the end
      {" /Q zz \"new dir\\\"", 2},                // no escapes: the backslash is a byte
      {" /Q zz \"it  broke\"", 0},                // blanks inside quotes count
      {" /Q", 0},                                 // usage screen
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Tail);
    const RunResult r = RunRawCommandLine(row.Tail, "it broke\r\nC:\\new dir\\\r\n");
    EXPECT_EQ(r.Status, row.Status);
  }
}

// A pipe's input ends when its writer closes it, which the read reports as a broken
// pipe: that is the end of the input, not a failure.
TEST(CommandLine, InputFromAPipe) {
  const RunResult r = RunWithPipedInput(" zz broke /R", "it broke\r\nC:\\new dir\\\r\n");
  EXPECT_EQ(r.Status, 2);
  EXPECT_EQ(r.Err, "");
  EXPECT_EQ(r.Out, "\xF9it broke\r\n\xF9" "C:\\new dir\\\r\n"
                   "\"broke\" was (highest) found: (returning 2)\r\n");
}

TEST(Failure, StreamsThatFailOnWindows) {
  struct Row {
    BrokenStream Broken;
    const char* Tail;
    const char* Message;
  };
  const std::string input(300000, 'x');  // more than a pipe or the buffer takes at once
  const Row rows[] = {
      {UnwritableOutput, " x /R", "tarnquell: cannot write standard output: "},
      {ClosedPipeOutput, " x /V", "tarnquell: cannot write standard output: "},
      {UnreadableInput, " x /Q", "tarnquell: cannot read standard input: "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Tail);
    const RunResult r = RunWithBrokenStream(row.Tail, input, row.Broken);
    EXPECT_EQ(r.Status, 1);
    const std::string why = SystemText(row.Broken);
    ASSERT_FALSE(why.empty());
    EXPECT_EQ(r.Err, row.Message + why + "\r\n");
  }
}

// A line larger than the program may allocate, under /V, which holds each line whole:
// the lines before it are echoed and traced, the long one as far as it was held, then the
// one message and status 1. The same input passes without /V, which holds no line.
TEST(Failure, MemoryThatRunsOutOnWindows) {
  const std::string input = "an error\r\n" + std::string(3 << 20, 'x') + "\r\n";
  const RunResult traced = RunWithLimitedMemory(" error /V /R", input);
  EXPECT_EQ(traced.Status, 1);
  EXPECT_EQ(traced.Err, "tarnquell: out of memory\r\n");
  // The long line is echoed as far as it was held.
  const std::string before = "Tarnquell 1.0 starting: searching for...\r\n--> \"error\"\r\n\xF9"
                             "an error\r\nerror found in string \"an error\"\r\n\xF9";
  const std::size_t held = traced.Out.size() - std::min(traced.Out.size(), before.size());
  EXPECT_TRUE(SameBytes(traced.Out, before + std::string(held, 'x')));
  EXPECT_LT(held, std::size_t{3} << 20);
  const RunResult streamed = RunWithLimitedMemory(" error /Q /R", input);
  EXPECT_EQ(streamed.Status, 1);
  EXPECT_EQ(streamed.Err, "");
  EXPECT_EQ(streamed.Out, "\"error\" was (highest) found: (returning 1)\r\n");
}

}  // namespace

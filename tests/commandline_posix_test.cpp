// The command line as the program takes it on POSIX, in-process over the scripted
// kernel and held against the plain model: every byte value as a switch letter and as a
// text's first byte, and the switches with no text at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytes.h"
#include "fake_sys.h"
#include "model.h"

namespace {

using Params = std::vector<std::string>;

char Lower(unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c); }

Model::Switches SwitchesOf(char letter) {
  return {letter == 'q', letter == 'r', letter == 'u', letter == 'n', letter == 'v'};
}

::testing::AssertionResult AgreesWithModel(const Params& params, const std::vector<std::string>& texts,
                                           const Model::Switches& on, const std::string& input) {
  int status = 0;
  const std::string want = Model::Run(texts, on, input, status);
  FakeSys::Script script;
  script.Input = input;
  const FakeSys::Result got = FakeSys::Run(params, script);
  if (got.Status != status) return ::testing::AssertionFailure() << "status " << got.Status << ", want " << status;
  return SameBytes(got.Out, want);
}

// A switch is its second byte, in either case of ASCII and no other, whatever follows
// it and wherever it stands; every other letter is ignored.
TEST(CommandLine, EverySwitchLetter) {
  const std::string input = "xA\nb\n";
  for (int b = 1; b < 256; ++b) {
    SCOPED_TRACE(b);
    const std::string c(1, static_cast<char>(b));
    const Model::Switches on = SwitchesOf(Lower(static_cast<unsigned char>(b)));
    EXPECT_TRUE(AgreesWithModel({"a", "/" + c}, {"a"}, on, input));
    EXPECT_TRUE(AgreesWithModel({"-" + c + "zz", "a"}, {"a"}, on, input));
  }
}

// Only '-' and '/' make a parameter a switch; a text may begin with any other byte, and
// is found or not by the usual rules (one that holds a line end never is).
TEST(CommandLine, EveryFirstByteOfAText) {
  for (int b = 1; b < 256; ++b) {
    SCOPED_TRACE(b);
    const std::string text = std::string(1, static_cast<char>(b)) + "b";
    FakeSys::Script script;
    script.Input = "a" + text + "\n";
    const FakeSys::Result got = FakeSys::Run({text, "/R"}, script);
    if (b == '-' || b == '/') {
      EXPECT_EQ(got.Reads, 0);  // the usage screen
      EXPECT_EQ(got.Status, 0);
      EXPECT_EQ(got.Out.rfind("Usage: Tarnquell <search text>", 0), 0u);
    } else {
      EXPECT_TRUE(AgreesWithModel({text, "/R"}, {text}, {false, true, false, false, false}, script.Input));
    }
  }
}

// No text, or more than ten: the usage screen and status 0 whatever the switches, /N
// included, and the input is not read at all.
TEST(CommandLine, NoTextShowsTheUsageAndReadsNothing) {
  const Params eleven = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"};
  std::vector<Params> rows = {{},          {"/N"},         {"/N", "/R"}, {"-n", "-v", "-q"},
                              {"/Q", "/V"}, {"/U", "/R", "-", "/", "--"}, eleven};
  Params invertedEleven = eleven;
  invertedEleven.push_back("/N");
  rows.push_back(invertedEleven);
  FakeSys::Script script;
  script.Input = "1 2 3 4 5 6 7 8 9 10 11\n";
  const std::string usage = FakeSys::Run({}, script).Out;
  ASSERT_EQ(usage.rfind("Usage: Tarnquell <search text> [other search texts] [/switches]\r\n", 0), 0u);
  for (const Params& params : rows) {
    SCOPED_TRACE(::testing::PrintToString(params));
    const FakeSys::Result r = FakeSys::Run(params, script);
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Out, usage);
    EXPECT_EQ(r.Reads, 0);
    EXPECT_EQ(r.Err, "");
  }
}

}  // namespace

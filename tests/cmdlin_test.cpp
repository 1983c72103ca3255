// Parameter classification over argument lists handed to it, and the splitting of a
// command line that arrives as one string.
#include <gtest/gtest.h>

#include "cmdlin.h"

namespace {

using CmdLin::ParamList;

TEST(CmdLin, LowerCharMapsAsciiCapitalsOnly) {
  EXPECT_EQ(CmdLin::LowerChar('A'), 'a');
  EXPECT_EQ(CmdLin::LowerChar('Z'), 'z');
  for (int c : {int{'@'}, int{'['}, int{'a'}, int{'z'}, int{'1'}, 0x00, 0xC4, 0xE4, 0xFF}) {
    EXPECT_EQ(CmdLin::LowerChar(static_cast<unsigned char>(c)), c);
  }
}

TEST(CmdLin, SwitchLetters) {
  struct Row {
    ParamList Params;
    unsigned char Letter;
    int Index;
  };
  const Row rows[] = {
      {{"-Q"}, 'Q', 1},
      {{"/q"}, 'Q', 1},
      {{"/quiet"}, 'q', 1},
      {{"-QUICK"}, 'Q', 1},
      {{"/U", "x", "/u"}, 'U', 1},
      {{"x", "-r", "/R"}, 'R', 2},
      {{"--"}, '-', 1},
      {{"x"}, 'X', 0},
      {{"a/q", "b-q"}, 'Q', 0},   // only the first byte makes a switch
      {{"-", "/"}, 'Q', 0},       // no letter, nothing read past the end
      {{"-", "/"}, '\0', 0},
      {{"/\xC4"}, 0xE4, 0},       // no case folding outside ASCII
      {{"/\xE4"}, 0xE4, 1},
      {{"/1"}, '1', 1},
      {{"/1"}, 'Q', 0},
      {{}, 'Q', 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.Params));
    EXPECT_EQ(CmdLin::SwitchParamIndex(row.Params, row.Letter), row.Index);
    EXPECT_EQ(CmdLin::SwitchPresent(row.Params, row.Letter), row.Index != 0);
  }
}

TEST(CmdLin, TextsAreNumberedPastTheSwitches) {
  const ParamList params = {"/U", "abc", "-r", "def", "-", "a-b"};
  EXPECT_EQ(CmdLin::TextParamCount(params), 3);
  EXPECT_EQ(CmdLin::TextParamStr(params, 1), "abc");
  EXPECT_EQ(CmdLin::TextParamStr(params, 2), "def");
  EXPECT_EQ(CmdLin::TextParamStr(params, 3), "a-b");
  EXPECT_EQ(CmdLin::TextParamStr(params, 4), "");
  EXPECT_EQ(CmdLin::TextParamStr(params, 0), "");
  EXPECT_EQ(CmdLin::TextParamCount({}), 0);
  EXPECT_EQ(CmdLin::TextParamStr({}, 1), "");
  // An empty entry is not a parameter, should a caller hand one over.
  EXPECT_EQ(CmdLin::TextParamCount({"", "x", ""}), 1);
  EXPECT_EQ(CmdLin::TextParamStr({"", "x"}, 1), "x");
  EXPECT_EQ(CmdLin::TextParamStr({std::string("a\0b", 3)}, 1), std::string("a\0b", 3));
}

TEST(CmdLin, SplitCommandLine) {
  struct Row {
    std::string Line;
    ParamList Params;
  };
  const Row rows[] = {
      {"prog", {}},
      {"", {}},
      {"prog a b", {"a", "b"}},
      {"prog \t a\x01\x1f" "b  ", {"a", "b"}},
      {"prog \"a b\" c", {"a b", "c"}},
      {"prog x\"a b\"y z", {"xa by", "z"}},
      {"prog \"\"", {}},
      {"prog \"\"abc", {"abc"}},
      {"prog \"\"\"a b\"", {"a b"}},
      {"prog \"\" \"\" x", {"x"}},
      {"prog \"unterminated stretch", {"unterminated stretch"}},
      {"prog a\\\"b c\"", {"a\\b c"}},  // no escapes: the backslash stays
      {"prog a\"\"b", {"ab"}},
      {"\"C:\\Program Files\\t.exe\" /U err", {"/U", "err"}},
      {"\"\" a b", {"a", "b"}},  // an empty program name is still the program name
      {"prog \xF9\xC4 \x7F", {"\xF9\xC4", "\x7F"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Line);
    EXPECT_EQ(CmdLin::SplitCommandLine(row.Line), row.Params);
  }
  // NUL is no separator where the string carries one.
  EXPECT_EQ(CmdLin::SplitCommandLine(std::string("p a\0b", 5)), ParamList{std::string("a\0b", 3)});
}

// The rules held against every byte value: which bytes part parameters, which first
// bytes make a switch, and which second bytes name which letter.
TEST(CmdLin, EveryByteValue) {
  const auto separates = [](int b) { return b >= 0x01 && b <= 0x20; };
  const auto lower = [](int b) { return b >= 'A' && b <= 'Z' ? b + 0x20 : b; };
  for (int b = 1; b < 256; ++b) {
    SCOPED_TRACE(b);
    const std::string c(1, static_cast<char>(b));
    ParamList between = {"a" + c + "b"}, before = {c + "x"}, after = {"x" + c};
    if (separates(b)) {
      between = {"a", "b"};
      before = after = {"x"};
    } else if (b == '"') {  // opens a stretch that runs to the end
      between = {"ab"};
      before = after = {"x"};
    }
    EXPECT_EQ(CmdLin::SplitCommandLine("prog a" + c + "b"), between);
    EXPECT_EQ(CmdLin::SplitCommandLine("prog " + c + "x"), before);
    EXPECT_EQ(CmdLin::SplitCommandLine("prog x" + c), after);
    // Inside the program's name, which is dropped.
    const ParamList named = separates(b) ? ParamList{"og", "x"} : b == '"' ? ParamList{} : ParamList{"x"};
    EXPECT_EQ(CmdLin::SplitCommandLine("pr" + c + "og x"), named);
  }
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const std::string c(1, static_cast<char>(b));
    const bool isSwitch = b == '-' || b == '/';
    EXPECT_EQ(CmdLin::SwitchPresent({c + "q"}, 'Q'), isSwitch);
    EXPECT_EQ(CmdLin::TextParamCount({c + "q", "t"}), isSwitch ? 1 : 2);
    EXPECT_EQ(CmdLin::TextParamStr({c + "q", "t"}, 1), isSwitch ? "t" : c + "q");
    for (int letter = 0; letter < 256; ++letter) {
      const int want = lower(b) == lower(letter) ? 1 : 0;
      const auto asked = static_cast<unsigned char>(letter);
      ASSERT_EQ(CmdLin::SwitchParamIndex({"/" + c}, asked), want) << "letter " << letter;
      ASSERT_EQ(CmdLin::SwitchParamIndex({"x", "-" + c + "x"}, asked), 2 * want) << "letter " << letter;
    }
  }
}

}  // namespace

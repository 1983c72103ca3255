// End-to-end: the built program run with parameters and input bytes; standard output is
// compared byte for byte, and so is the exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytes.h"
#include "process.h"

namespace {

// An echoed line: the mark, the line as read, CR LF.
std::string E(std::string_view line) {
  std::string echo = "\xF9";
  echo.append(line);
  echo.append("\r\n");
  return echo;
}
// Any other output line.
std::string L(std::string_view line) { return std::string(line) + "\r\n"; }

std::string Repeat(const std::string& s, std::size_t times) {
  std::string all;
  for (std::size_t i = 0; i < times; ++i) all += s;
  return all;
}

// The program's output buffer: the most it holds before it must be written out.
constexpr std::size_t OutputSize = 256 * 1024;

const std::string Usage =
    L("Usage: Tarnquell <search text> [other search texts] [/switches]") +
    L("Returns errorlevel > 0 if search text(s) found in STDIN") +
    L("   (errorlevel corresponds to position of text in list of arguments)") +
    L("Returns errorlevel = 0 if there are no matches") +
    L("/Q Quiet - does not echo input to output") +
    L("/U Uppercase - case-insensitive comparison") +
    L("/R Report - displays if search string was found") +
    L("/N iNverts return value: returns errorlevel 1 for \"Not Found\", 0 for \"Any Found\"") +
    L(" 1 to 10 search texts can be used. Use quotes if texts have embedded spaces. ") +
    L(" Errorlevel of highest parameter found is returned");

struct Case {
  const char* Name;
  std::vector<std::string> Params;
  std::string Input;
  std::string Out;
  int Status;
};

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const RunResult r = RunProgram(c.Params, c.Input);
    EXPECT_TRUE(SameBytes(r.Out, c.Out));
    EXPECT_EQ(r.Status, c.Status);
    EXPECT_EQ(r.Err, "");
  }
}

TEST(Usage, ShownWithoutATextOrWithMoreThanTen) {
  RunCases({
      {"no parameters", {}, "a\n", Usage, 0},
      {"switches only", {"/q", "-R", "/V"}, "a\n", Usage, 0},
      {"eleven texts", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}, "1\n", Usage, 0},
      {"a text cannot begin with a hyphen", {"-5"}, "-5\n", Usage, 0},
      {"lone switch characters are passed over", {"-", "/"}, "-\n", Usage, 0},
      {"double hyphen names no switch", {"--"}, "--\n", Usage, 0},
      {"empty arguments are no texts", {"", ""}, "\n", Usage, 0},
  });
}

TEST(Echo, LineRules) {
  RunCases({
      {"empty input", {"zz"}, "", "", 0},
      {"LF lines", {"zz"}, "a\nb\n", E("a") + E("b"), 0},
      {"CR LF lines", {"zz"}, "a\r\nb\r\n", E("a") + E("b"), 0},
      {"last line without line end", {"zz"}, "a\nb", E("a") + E("b"), 0},
      {"empty lines", {"zz"}, "\n\r\n\n", E("") + E("") + E(""), 0},
      {"lone CR dropped", {"zz"}, "ab\rc\n", E("abc"), 0},
      {"CR CR LF", {"zz"}, "a\r\r\nb", E("a") + E("b"), 0},
      {"a last line of a lone CR", {"zz"}, "x\n\r", E("x") + E(""), 0},
      {"0x1A ends the input", {"zz"}, std::string("ab\x1a" "cd\nef\n"), E("ab"), 0},
      {"0x1A at a line start", {"zz"}, std::string("a\n\x1a" "b\n"), E("a"), 0},
      {"NUL and high bytes pass", {"zz"}, std::string("a\0b\xff\xf9\n", 6), E(std::string("a\0b\xff\xf9", 5)), 0},
      // Each input byte becomes three output bytes: the output buffer fills from one block.
      {"a block of empty lines fills the output buffer", {"zz"}, std::string(300000, '\n'),
       Repeat(E(""), 300000), 0},
  });
}

TEST(Match, FoundIndexIsTheHighestTextOfTheLastMatchingLine) {
  RunCases({
      {"later line with text 1 wins", {"a", "b", "/R"}, "xb\nxa\n",
       E("xb") + E("xa") + L("\"a\" was (highest) found: (returning 1)"), 1},
      {"text 2 last", {"a", "b"}, "xa\nxb\n", E("xa") + E("xb"), 2},
      {"both in one line", {"a", "b"}, "ab\n", E("ab"), 2},
      {"lines without a match do not reset it", {"a", "b", "/Q"}, "b\nzz\n\nzz", "", 2},
      {"tenth text", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "x0"}, "x0\n", E("x0"), 10},
      {"match in a last line without line end", {"end"}, "a\nthe end", E("a") + E("the end"), 1},
      {"across a lone CR", {"bc"}, "ab\rc\n", E("abc"), 1},
      {"before 0x1A", {"foo"}, std::string("foo\x1a" "bar"), E("foo"), 1},
      {"not after 0x1A", {"bar"}, std::string("foo\x1a" "bar"), E("foo"), 0},
      {"text with a blank", {"a b"}, "xa by\n", E("xa by"), 1},
      {"a text holding LF never matches", {"a\nb"}, "a\nb\n", E("a") + E("b"), 0},
      // The CR of a CR LF is the line end's, not the line's.
      {"a text holding CR never matches", {"b", "a\r"}, "b\r\na\r\n", E("b") + E("a"), 1},
      {"an empty line never matches", {"zz"}, "\n", E(""), 0},
  });
}

TEST(Match, CaseOnlyUnderUppercase) {
  RunCases({
      {"exact without /U", {"abc"}, "xABCx\n", E("xABCx"), 0},
      {"/U ignores ASCII case", {"abc", "/U", "/R"}, "my ABC\n",
       E("my ABC") + L("\"ABC\" was (highest) found: (returning 1)"), 1},
      {"/U leaves bytes above ASCII alone", {"\xe4", "/U"}, "\xc4\n", E("\xc4"), 0},
      {"/U with the same byte", {"\xe4", "-u"}, "x\xe4\n", E("x\xe4"), 1},
      {"/U from a to z", {"az", "/U", "/R"}, "xAZ\n", E("xAZ") + L("\"AZ\" was (highest) found: (returning 1)"), 1},
  });
}

TEST(Switches, AnyCaseAnyPlaceAndTextNumbersSkipThem) {
  RunCases({
      {"switch words", {"/Quiet", "b", "-REPORT"}, "b\n", L("\"b\" was (highest) found: (returning 1)"), 1},
      {"texts numbered past switches", {"/U", "abc", "-r", "def"}, "DEF\n",
       E("DEF") + L("\"DEF\" was (highest) found: (returning 2)"), 2},
      {"an empty argument is skipped", {"", "b"}, "b\n", E("b"), 1},
      {"a lone hyphen is passed over", {"-", "b"}, "b\n", E("b"), 1},
      {"a hyphen inside a text", {"a-b", "x/y"}, "x/y\n", E("x/y"), 2},
      {"unknown switch ignored", {"/X", "b"}, "b\n", E("b"), 1},
      {"invert with a match", {"b", "/N", "/R"}, "b\n", E("b") + L("\"b\" was (highest) found: (returning 1)"), 0},
      {"invert without a match", {"b", "/n", "/r"}, "", L("Search string(s) not found"), 1},
      {"quiet writes nothing", {"b", "/Q"}, "a\nb\n", "", 1},
  });
}

TEST(Trace, BannerListMatchesAndEnd) {
  RunCases({
      {"/V", {"a", "b", "/V", "/R"}, "xb\nab\n",
       L("Tarnquell 1.0 starting: searching for...") + L("--> \"a\"") + L("--> \"b\"") + E("xb") +
           L("b found in string \"xb\"") + E("ab") + L("a found in string \"ab\"") +
           L("b found in string \"ab\"") + L("\"b\" was (highest) found: (returning 2)") +
           L("Tarnquell ending"),
       2},
      {"/U /V shows upper case", {"abc", "/U", "-v"}, "my abc\n",
       L("Tarnquell 1.0 starting: searching for...") + L("--> \"ABC\"") + E("my abc") +
           L("ABC found in string \"MY ABC\"") + L("Tarnquell ending"),
       1},
      {"/Q /V keeps the trace", {"b", "/Q", "/Verbose"}, "b\nc\n",
       L("Tarnquell 1.0 starting: searching for...") + L("--> \"b\"") +
           L("b found in string \"b\"") + L("Tarnquell ending"),
       1},
      {"/V: a later line with a lower text decides", {"a", "b", "/V", "/R"}, "xb\nxa\n",
       L("Tarnquell 1.0 starting: searching for...") + L("--> \"a\"") + L("--> \"b\"") + E("xb") +
           L("b found in string \"xb\"") + E("xa") + L("a found in string \"xa\"") +
           L("\"a\" was (highest) found: (returning 1)") + L("Tarnquell ending"),
       1},
      {"/V: an empty first line", {"b", "/V"}, "\nb\r\n",
       L("Tarnquell 1.0 starting: searching for...") + L("--> \"b\"") + E("") + E("b") +
           L("b found in string \"b\"") + L("Tarnquell ending"),
       1},
      {"/V line rules", {"bc", "/V"}, std::string("ab\rc\r\n\x1a" "bc\n"),
       L("Tarnquell 1.0 starting: searching for...") + L("--> \"bc\"") + E("abc") +
           L("bc found in string \"abc\"") + L("Tarnquell ending"),
       1},
  });
}

// Under /V each line is written whole: lines that leave the output buffer one byte short
// of full, exactly full or one over, before and after their line end, each followed by
// a line longer than the buffer.
TEST(Trace, LinesThatFillTheOutputBuffer) {
  const std::string head = L("Tarnquell 1.0 starting: searching for...") + L("--> \"zz\"");
  const std::size_t room = OutputSize - head.size() - 1;  // after the first line's mark
  const std::string longer(OutputSize + 1000, 'y');
  for (std::size_t size = room - 3; size <= room + 1; ++size) {
    SCOPED_TRACE(size);
    const std::string line(size, 'x');
    const RunResult r = RunProgram({"zz", "/V"}, line + "\n" + longer + "\n");
    EXPECT_TRUE(SameBytes(r.Out, head + E(line) + E(longer) + L("Tarnquell ending")));
    EXPECT_EQ(r.Status, 0);
  }
}

// The trace as a plain model writes it: every line echoed, then each text that it holds,
// in the texts' order, found by the simplest search there is.
std::string TraceModel(const std::vector<std::string>& texts, bool upper, const std::string& input,
                       int& status) {
  auto fold = [&](std::string s) {
    if (upper) {
      for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      }
    }
    return s;
  };
  std::string out = L("Tarnquell 1.0 starting: searching for...");
  for (const std::string& text : texts) out += L("--> \"" + fold(text) + "\"");
  const std::string read = input.substr(0, input.find('\x1a'));
  status = 0;
  for (std::size_t at = 0; at < read.size();) {
    std::size_t lf = read.find('\n', at);
    if (lf == std::string::npos) lf = read.size();
    std::string line;
    for (std::size_t i = at; i < lf; ++i) {
      if (read[i] != '\r') line += read[i];
    }
    out += E(line);
    line = fold(line);
    for (std::size_t t = 0; t < texts.size(); ++t) {
      if (line.find(fold(texts[t])) == std::string::npos) continue;
      status = static_cast<int>(t) + 1;
      out += L(fold(texts[t]) + " found in string \"" + line + "\"");
    }
    at = lf + 1;
  }
  return out + L("Tarnquell ending");
}

std::string Times(std::string_view piece, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s.append(piece);
  return s;
}

// Texts longer than the length where the search changes method, texts inside others and
// texts that no line can hold, on repetitive lines that nearly match them everywhere.
TEST(Trace, EveryTextEveryLineAsThePlainModel) {
  const std::string lines =
      Times("ab", 40) + "c\n" + Times("ab", 41) + "\r\n" + Times("ab", 3000) + "c" +
      Times("ab", 50) + "\n" + Times("abc", 22) + "\nxabcx bc\nAbAbABab" + Times("aB", 40) + "C\n" +
      "an Error here\r\nab\rc\n\n" + Times("x", 300000) + Times("ab", 40) + "c\n" +
      Times("ab", 32) + "\nlast ab";
  const std::vector<std::vector<std::string>> textSets = {
      {Times("ab", 40) + "c", Times("ab", 40), "b", "zz"},
      {"abc", "bc", "c", "xabcx", "ab"},
      {Times("ab", 32) + "a", Times("ab", 32), Times("ab", 31) + "a", Times("abc", 22)},
      {"error", "ERROR", "Err", "abc"},
      {"b\rc", "b\nc", "b\x1a", "c"},
      {Times("ab", 3000) + "c", Times("ab", 3000) + "b", "abcab"},
  };
  for (const std::vector<std::string>& texts : textSets) {
    for (bool upper : {false, true}) {
      SCOPED_TRACE(texts.front().substr(0, 20) + (upper ? " /U" : ""));
      std::vector<std::string> params = texts;
      params.push_back("/V");
      if (upper) params.push_back("/U");
      int status = 0;
      const std::string want = TraceModel(texts, upper, lines, status);
      const RunResult r = RunProgram(params, lines);
      EXPECT_TRUE(SameBytes(r.Out, want));
      EXPECT_EQ(r.Status, status);
    }
  }
}

// Lines and texts that straddle the program's read blocks, which are far larger than
// any table case above.
TEST(Match, AcrossLargeBlocks) {
  for (std::size_t at : {std::size_t{100}, std::size_t{262140}, std::size_t{262144}, std::size_t{1000000}}) {
    SCOPED_TRACE(at);
    std::string line(1500000, 'x');
    line.replace(at, 6, "needle");
    const RunResult r = RunProgram({"needle", "zz"}, "a\n" + line + "\nb\n");
    EXPECT_TRUE(SameBytes(r.Out, E("a") + E(line) + E("b")));
    EXPECT_EQ(r.Status, 1);
  }
  // The only match is in the first of many lines; every later line has none.
  std::string input = "first hit\n";
  for (int i = 0; i < 50000; ++i) input += "a line without it " + std::to_string(i) + "\r\n";
  const RunResult r = RunProgram({"zz", "hit", "/Q", "/R"}, input);
  EXPECT_EQ(r.Out, L("\"hit\" was (highest) found: (returning 2)"));
  EXPECT_EQ(r.Status, 2);
}

}  // namespace

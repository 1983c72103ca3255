// Command-line classification: which parameters are switches, which are search texts,
// and how a raw command line string breaks into parameters.
#include "cmdlin.h"

namespace CmdLin {

namespace {

bool IsSwitchChar(unsigned char c) { return c == '-' || c == '/'; }

// Only the first byte decides. An empty string is no parameter at all; the platform
// layer drops those, but a caller's list is not trusted to be clean.
bool IsSwitchParam(const std::string& p) {
  return !p.empty() && IsSwitchChar(static_cast<unsigned char>(p[0]));
}

bool IsTextParam(const std::string& p) { return !p.empty() && !IsSwitchParam(p); }

bool IsSeparator(unsigned char c) { return c >= 0x01 && c <= 0x20; }

}  // namespace

unsigned char LowerChar(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 0x20) : c;
}

int SwitchParamIndex(const ParamList& params, unsigned char letter) {
  const unsigned char target = LowerChar(letter);
  for (size_t i = 0; i < params.size(); ++i) {
    const std::string& p = params[i];
    // A lone '-' or '/' has no letter: it is passed over, never read past its end.
    if (IsSwitchParam(p) && p.size() >= 2 &&
        LowerChar(static_cast<unsigned char>(p[1])) == target) {
      return static_cast<int>(i) + 1;
    }
  }
  return 0;
}

bool SwitchPresent(const ParamList& params, unsigned char letter) {
  return SwitchParamIndex(params, letter) != 0;
}

int TextParamCount(const ParamList& params) {
  int count = 0;
  for (const std::string& p : params) {
    if (IsTextParam(p)) ++count;
  }
  return count;
}

std::string TextParamStr(const ParamList& params, int n) {
  int count = 0;
  for (const std::string& p : params) {
    if (IsTextParam(p) && ++count == n) return p;
  }
  return std::string();
}

ParamList SplitCommandLine(std::string_view line) {
  ParamList items;
  size_t pos = 0;
  bool first = true;
  while (true) {
    while (pos < line.size() && IsSeparator(static_cast<unsigned char>(line[pos]))) ++pos;
    if (pos >= line.size()) break;
    std::string item;
    // An empty quoted stretch adds nothing, which is how a leading "" is skipped.
    while (pos < line.size() && !IsSeparator(static_cast<unsigned char>(line[pos]))) {
      if (line[pos] == '"') {
        const size_t close = line.find('"', pos + 1);
        const size_t stop = close == std::string_view::npos ? line.size() : close;
        item.append(line.substr(pos + 1, stop - pos - 1));
        pos = close == std::string_view::npos ? line.size() : close + 1;
      } else {
        item.push_back(line[pos++]);
      }
    }
    // The program's name is the first item even when it came out empty.
    if (!first && !item.empty()) items.push_back(std::move(item));
    first = false;
  }
  return items;
}

}  // namespace CmdLin

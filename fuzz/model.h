// A plain, obviously correct model of the filter's rules, for the fuzz targets to hold
// the real code against: cut at 0x1A, split at LF, drop every CR, find each text.
#pragma once

#include <string>
#include <vector>

namespace Model {

inline std::vector<std::string> Lines(std::string input) {
  input = input.substr(0, input.find('\x1a'));
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < input.size()) {
    std::size_t lf = input.find('\n', start);
    if (lf == std::string::npos) lf = input.size();
    std::string line = input.substr(start, lf - start);
    std::erase(line, '\r');
    lines.push_back(line);
    start = lf + 1;
  }
  return lines;
}

inline std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

struct Switches {
  bool Quiet, Report, Uppercase, Invert, Verbose;
};

// The whole run's standard output; `status` gets its exit status.
inline std::string Run(std::vector<std::string> texts, const Switches& on, const std::string& input,
                       int& status) {
  std::string out;
  if (on.Verbose) out += "Tarnquell 1.0 starting: searching for...\r\n";
  for (std::string& t : texts) {
    if (on.Uppercase) t = Upper(t);
    if (on.Verbose) out += "--> \"" + t + "\"\r\n";
  }
  int found = 0;
  for (const std::string& line : Lines(input)) {
    if (!on.Quiet) out += "\xF9" + line + "\r\n";
    const std::string tested = on.Uppercase ? Upper(line) : line;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (tested.find(texts[i]) == std::string::npos) continue;
      found = static_cast<int>(i) + 1;
      if (on.Verbose) out += texts[i] + " found in string \"" + tested + "\"\r\n";
    }
  }
  if (on.Report) {
    out += found == 0 ? std::string("Search string(s) not found")
                      : "\"" + texts[found - 1] + "\" was (highest) found: (returning " +
                            std::to_string(found) + ")";
    out += "\r\n";
  }
  if (on.Verbose) out += "Tarnquell ending\r\n";
  status = on.Invert ? (found == 0 ? 1 : 0) : found;
  return out;
}

}  // namespace Model

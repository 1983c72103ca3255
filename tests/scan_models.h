// Plain models of the scans and the memory they are run on, shared by the tests that hold
// every form against them.
#pragma once

#include <algorithm>
#include <memory>
#include <string>

#include "scan/scan.h"

// A copy of `s` in memory of exactly its size, so that the sanitizer build catches a scan
// that reads a single byte past the end of its range, or before its start.
class Exact {
 public:
  explicit Exact(const std::string& s) : Bytes(new unsigned char[s.size()]), Size(s.size()) {
    std::copy(s.begin(), s.end(), Bytes.get());
  }
  unsigned char* begin() const { return Bytes.get(); }
  unsigned char* end() const { return Bytes.get() + Size; }

 private:
  std::unique_ptr<unsigned char[]> Bytes;
  std::size_t Size;
};

// The echo: the mark before each line, CR LF after each LF, every CR dropped.
inline std::string ModelEcho(const std::string& in) {
  std::string out;
  std::size_t start = 0;
  while (start < in.size()) {
    const std::size_t lf = in.find('\n', start);
    const bool ended = lf != std::string::npos;
    std::string line = in.substr(start, (ended ? lf : in.size()) - start);
    std::erase(line, '\r');
    out += "\xF9" + line + (ended ? "\r\n" : "");
    start = ended ? lf + 1 : in.size();
  }
  return out;
}

// A CR not right before an LF; one in the last place counts, as its next byte is unknown.
inline bool ModelHasLoneCr(const std::string& in) {
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '\r' && (i + 1 == in.size() || in[i + 1] != '\n')) return true;
  }
  return false;
}

inline Scan::ControlBytes ModelControl(const std::string& in) {
  const std::string kept = in.substr(0, in.find('\x1a'));
  return {kept.size(), kept.find('\r') != std::string::npos, ModelHasLoneCr(kept)};
}

inline std::string WithoutCrs(std::string s) {
  std::erase(s, '\r');
  return s;
}

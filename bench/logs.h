// The lines of the synthetic logs that genlog writes and the in-process bench scans:
// the same kinds, from the same deterministic generator; and sizes as the bench's tools
// take them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace Logs {

inline std::uint64_t State = 0x9E3779B97F4A7C15ull;

// splitmix64: small, fast, and the same everywhere.
inline std::uint64_t Next() {
  std::uint64_t z = (State += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

inline std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }

inline const std::string_view Words[] = {
    "Building", "CXX", "object", "src/core/engine.cpp.o", "Linking", "executable", "-O2",
    "-Wall", "include", "/usr/lib/gcc/x86_64-linux-gnu/12", "make[2]:", "Entering",
    "directory", "test", "passed", "in", "0.42s", "[ 37%]", "note:", "candidate", "template",
    "instantiation", "std::vector<int>", "deprecated", "cmake", "--build", "ok", "done",
    "Scanning", "dependencies", "of", "target", "libnet.a", "copying", "resources",
    "generated", "=", "(0x7ffd)", "size:", "12345", "checksum", "matches", "compiling",
    "module", "the", "a", "for", "with", "\xc3\xa9t\xc3\xa9",  // a little UTF-8 too
};

inline const std::string_view Findings[] = {"error", "Error", "ERROR", "warning", "Warning",
                                     "WARNING", "fatal", "Fatal", "FATAL"};

enum class Kind { Common, Rare, None, Progress, Empty, Two, Same };

// One line of 20 to 200 bytes before its line end; one in `findingsIn` holds a finding.
inline void MakeLine(std::string& line, std::size_t findingsIn) {
  const std::size_t target = 20 + Below(181);
  line.clear();
  const bool finding = findingsIn != 0 && Below(findingsIn) == 0;
  const std::size_t findingAt = finding ? Below(4) : 99;
  for (std::size_t word = 0; line.size() < target; ++word) {
    if (!line.empty()) line.push_back(' ');
    line.append(word == findingAt ? Findings[Below(std::size(Findings))]
                                  : Words[Below(std::size(Words))]);
  }
  line.resize(target);
}

// A tool's progress display: a dozen redraws of one line, each ended by a lone CR.
inline void MakeProgressLine(std::string& line) {
  line.clear();
  for (int percent = 10; percent <= 100; percent += 10) {
    line.append(percent < 100 ? "[ " : "[");
    line.append(std::to_string(percent));
    line.append("%] step\r");
  }
  line += "done";
}

inline void MakeAnyLine(std::string& line, Kind kind) {
  switch (kind) {
    case Kind::Common: return MakeLine(line, 25);
    case Kind::Rare: return MakeLine(line, 1400);
    case Kind::None: return MakeLine(line, 0);
    case Kind::Progress: return MakeProgressLine(line);
    case Kind::Empty: return line.clear();
    case Kind::Two: line = "ab"; return;
    case Kind::Same: break;
  }
}

// A log of `kind` of about `size` bytes, whole lines only, each ended by `end`.
inline std::string MakeLog(std::size_t size, Kind kind, std::string_view end = "\n") {
  std::string log, line;
  if (kind == Kind::Same) return std::string(size, 'x');
  while (log.size() < size) {
    MakeAnyLine(line, kind);
    log.append(line).append(end);
  }
  return log;
}

// A size in bytes, or with a K, M or G suffix.
inline std::size_t ParseSize(const char* text) {
  char* end = nullptr;
  std::size_t size = std::strtoull(text, &end, 10);
  switch (*end) {
    case 'G': size <<= 10; [[fallthrough]];
    case 'M': size <<= 10; [[fallthrough]];
    case 'K': size <<= 10; break;
    default: break;
  }
  return size;
}

}  // namespace Logs

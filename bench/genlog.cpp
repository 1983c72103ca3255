// Writes a deterministic, build-log-like text of a given size to standard output: lines
// of 20 to 200 bytes, mostly ASCII, a few percent of them holding "error", "warning" or
// "fatal" in one case or another, the last line ending like the others. The same
// arguments always give the same bytes.
//
//   genlog SIZE [crlf]      SIZE in bytes, or with a K, M or G suffix
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::uint64_t State = 0x9E3779B97F4A7C15ull;

// splitmix64: small, fast, and the same everywhere.
std::uint64_t Next() {
  std::uint64_t z = (State += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }

const std::string_view Words[] = {
    "Building", "CXX", "object", "src/core/engine.cpp.o", "Linking", "executable", "-O2",
    "-Wall", "include", "/usr/lib/gcc/x86_64-linux-gnu/12", "make[2]:", "Entering",
    "directory", "test", "passed", "in", "0.42s", "[ 37%]", "note:", "candidate", "template",
    "instantiation", "std::vector<int>", "deprecated", "cmake", "--build", "ok", "done",
    "Scanning", "dependencies", "of", "target", "libnet.a", "copying", "resources",
    "generated", "=", "(0x7ffd)", "size:", "12345", "checksum", "matches", "compiling",
    "module", "the", "a", "for", "with", "\xc3\xa9t\xc3\xa9",  // a little UTF-8 too
};

const std::string_view Findings[] = {"error", "Error", "ERROR", "warning", "Warning",
                                     "WARNING", "fatal", "Fatal", "FATAL"};

std::size_t ParseSize(const char* text) {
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

// One line of 20 to 200 bytes before its line end.
void MakeLine(std::string& line) {
  const std::size_t target = 20 + Below(181);
  line.clear();
  const bool finding = Below(100) < 4;
  const std::size_t findingAt = finding ? Below(4) : 99;
  for (std::size_t word = 0; line.size() < target; ++word) {
    if (!line.empty()) line.push_back(' ');
    line.append(word == findingAt ? Findings[Below(std::size(Findings))]
                                  : Words[Below(std::size(Words))]);
  }
  line.resize(target);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: genlog SIZE [crlf]\n", stderr);
    return 2;
  }
  const std::size_t size = ParseSize(argv[1]);
  const std::string_view end = argc > 2 && std::string_view(argv[2]) == "crlf" ? "\r\n" : "\n";
  std::string line, chunk;
  std::size_t written = 0;
  while (written < size) {
    MakeLine(line);
    // The last line is cut short to fit, but it keeps a line end.
    if (written + line.size() + end.size() > size) {
      line.resize(size - written > end.size() ? size - written - end.size() : 0);
    }
    line.append(size - written >= end.size() ? end : std::string_view("\n"));
    chunk.append(line);
    written += line.size();
    if (chunk.size() >= (1 << 20) || written == size) {
      if (std::fwrite(chunk.data(), 1, chunk.size(), stdout) != chunk.size()) return 1;
      chunk.clear();
    }
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

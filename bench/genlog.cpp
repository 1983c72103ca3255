// Writes a deterministic, build-log-like text of a given size to standard output, the
// last line ending like the others. The same arguments always give the same bytes.
//
//   genlog SIZE [crlf] [KIND]      SIZE in bytes, or with a K, M or G suffix
//
// KIND is the sort of log:
//   common    lines of 20 to 200 bytes, mostly ASCII, 4 percent of them holding "error",
//             "warning" or "fatal" in one case or another (the default)
//   rare      the same lines, but about one in 1,400 holds a finding, as in real logs
//   none      the same lines, and not one finding
//   progress  progress lines that a tool redraws with lone CRs: "[ 10%] step" CR ... "done"
//   empty     nothing but empty lines
//   two       lines of two bytes
//   same      one line of a single repeated byte, with no line end
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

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

enum class Kind { Common, Rare, None, Progress, Empty, Two, Same };

// One line of 20 to 200 bytes before its line end; one in `findingsIn` holds a finding.
void MakeLine(std::string& line, std::size_t findingsIn) {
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
void MakeProgressLine(std::string& line) {
  line.clear();
  for (int percent = 10; percent <= 100; percent += 10) {
    line.append(percent < 100 ? "[ " : "[");
    line.append(std::to_string(percent));
    line.append("%] step\r");
  }
  line += "done";
}

void MakeAnyLine(std::string& line, Kind kind) {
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

bool ParseKind(std::string_view word, Kind& kind) {
  const std::pair<std::string_view, Kind> kinds[] = {
      {"common", Kind::Common}, {"rare", Kind::Rare}, {"none", Kind::None},
      {"progress", Kind::Progress}, {"empty", Kind::Empty}, {"two", Kind::Two},
      {"same", Kind::Same}};
  for (const auto& [name, value] : kinds) {
    if (word != name) continue;
    kind = value;
    return true;
  }
  return false;
}

// One line of `size` bytes of 'x' and no line end, written in pieces.
int WriteSameByte(std::size_t size) {
  const std::string piece(1 << 20, 'x');
  for (std::size_t left = size; left > 0;) {
    const std::size_t n = left < piece.size() ? left : piece.size();
    if (std::fwrite(piece.data(), 1, n, stdout) != n) return 1;
    left -= n;
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Kind kind = Kind::Common;
  std::string_view end = "\n";
  for (int i = 2; i < argc; ++i) {
    if (std::string_view(argv[i]) == "crlf") {
      end = "\r\n";
    } else if (!ParseKind(argv[i], kind)) {
      argc = 0;
    }
  }
  if (argc < 2) {
    std::fputs("usage: genlog SIZE [crlf] [common|rare|none|progress|empty|two|same]\n", stderr);
    return 2;
  }
  const std::size_t size = ParseSize(argv[1]);
  if (kind == Kind::Same) return WriteSameByte(size);
  std::string line, chunk;
  std::size_t written = 0;
  while (written < size) {
    MakeAnyLine(line, kind);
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

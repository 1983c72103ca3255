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
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "logs.h"

namespace {

using namespace Logs;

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

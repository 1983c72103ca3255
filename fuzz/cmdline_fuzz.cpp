// The splitting of a raw command line: no crash and no read past the end (the sanitizers
// watch that), no empty parameter, no separator outside a quoted stretch, and nothing
// that was not in the line.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cmdlin.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A copy of exactly `size` bytes, so that a read past its end is caught.
  const std::string line(reinterpret_cast<const char*>(data), size);
  const CmdLin::ParamList params = CmdLin::SplitCommandLine(line);
  const bool quoted = line.find('"') != std::string::npos;
  std::size_t total = 0;
  for (const std::string& p : params) {
    if (p.empty()) std::abort();
    if (p.find('"') != std::string::npos) std::abort();
    for (unsigned char c : p) {
      if (!quoted && c >= 0x01 && c <= 0x20) std::abort();
    }
    total += p.size();
  }
  if (total > size) std::abort();
  // Without quotes the rule is plain splitting at runs of separators.
  if (!quoted) {
    CmdLin::ParamList plain;
    std::string item;
    bool first = true;
    for (std::size_t i = 0; i <= size; ++i) {
      const bool separator = i == size || (static_cast<unsigned char>(line[i]) >= 0x01 &&
                                           static_cast<unsigned char>(line[i]) <= 0x20);
      if (!separator) {
        item.push_back(line[i]);
      } else if (!item.empty()) {
        if (!first) plain.push_back(item);
        first = false;
        item.clear();
      }
    }
    if (plain != params) std::abort();
  }
  return 0;
}

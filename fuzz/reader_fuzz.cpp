// The block reader, with block sizes and read sizes the fuzzer picks: the blocks put
// together, cleaned, must give the model's lines, and the bytes kept in front of a block
// must be the unfinished line's last bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fake_sys.h"
#include "linereader.h"
#include "model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  FakeSys::Script script;
  script.ReadChunk = data[0] % 40 + 1;
  const std::size_t blockSize = data[1] % 40 + 1;
  const std::size_t keep = data[2] % 8;
  script.Input.assign(reinterpret_cast<const char*>(data + 3), size - 3);
  FakeSys::Prepare(script);
  LineReader::Start(blockSize, keep);
  std::vector<std::string> lines;
  std::string line;
  LineReader::Block block;
  while (LineReader::Next(block) == LineReader::GotBlock) {
    LineReader::Clean(block);
    const std::string kept(reinterpret_cast<const char*>(block.Begin),
                           static_cast<std::size_t>(block.Data - block.Begin));
    if (kept != line.substr(line.size() - std::min(line.size(), keep))) std::abort();
    bool sawLf = false;
    for (const unsigned char* p = block.Data; p < block.End; ++p) {
      if (*p == 0x1A) std::abort();
      if (*p == '\r' && (p + 1 == block.End || p[1] != '\n')) std::abort();
      if (*p == '\n') {
        lines.push_back(line);
        line.clear();
        sawLf = true;
      } else if (*p != '\r') {
        line.push_back(static_cast<char>(*p));
      }
    }
    if ((block.Tail != nullptr) != sawLf) std::abort();
  }
  if (LineReader::LineOpen()) lines.push_back(line);
  if (lines != Model::Lines(script.Input)) std::abort();
  return 0;
}

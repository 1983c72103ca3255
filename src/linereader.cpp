// The block reader's state and the clean-up of each block as it arrives.
#include "linereader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform.h"
#include "search.h"

namespace LineReader {

namespace {

constexpr unsigned char EndOfInputMark = 0x1A;

// Layout: [0, Keep) holds kept bytes, right-aligned against Keep; new bytes are read at
// Keep. Invariant between calls: [OpenFrom, LastEnd) is the unfinished line's part of
// the last block handed out (empty when no line is open).
std::vector<unsigned char> Buffer;
std::size_t Keep = 0;
std::size_t BlockSize = 1;
const unsigned char* OpenFrom = nullptr;
const unsigned char* LastEnd = nullptr;
bool Open = false;
bool Finished = false;

// Moves the unfinished line's last bytes, at most Keep of them, in front of `data`.
std::size_t KeepOpenLine(unsigned char* data) {
  if (!Open || Keep == 0) return 0;
  const std::size_t kept = std::min(Keep, static_cast<std::size_t>(LastEnd - OpenFrom));
  std::memmove(data - kept, LastEnd - kept, kept);
  return kept;
}

// The unfinished line's part of the block, for the kept bytes of the next one.
void Remember(const Block& block) {
  OpenFrom = block.Tail == nullptr ? block.Begin : block.Tail;
  LastEnd = block.End;
  Open = block.OpenAfter;
}

}  // namespace

void Start(std::size_t blockSize, std::size_t keep) {
  BlockSize = std::max<std::size_t>(blockSize, 1);
  Keep = keep;
  Buffer.assign(Keep + BlockSize, 0);
  OpenFrom = LastEnd = nullptr;
  Open = false;
  Finished = false;
}

ReadStatus Next(Block& block) {
  if (Finished) return InputEnded;
  unsigned char* const data = Buffer.data() + Keep;
  const std::size_t kept = KeepOpenLine(data);
  const std::ptrdiff_t got = Platform::ReadInput(data, BlockSize);
  if (got < 0) return ReadFailed;
  std::size_t size = static_cast<std::size_t>(got);
  if (const void* mark = std::memchr(data, EndOfInputMark, size)) {
    size = static_cast<std::size_t>(static_cast<const unsigned char*>(mark) - data);
    Finished = true;  // nothing after the mark is ever read
  }
  if (size == 0) {
    Finished = true;
    return InputEnded;
  }
  // Decided here, before any CR is dropped: a last line of a lone CR is still a line.
  const unsigned char* lastLf = Search::FindLastByte(data, data + size, '\n');
  block.Begin = data - kept;
  block.Data = data;
  block.End = data + size;
  block.Tail = lastLf == nullptr ? nullptr : lastLf + 1;
  block.OpenAfter = lastLf == nullptr || lastLf + 1 != block.End;
  block.HasCr = std::memchr(data, '\r', size) != nullptr;
  Remember(block);
  return GotBlock;
}

bool LineOpen() { return Open; }

void Clean(Block& block) {
  if (block.HasCr && Search::HasLoneCr(block.Data, block.End)) DropCarriageReturns(block);
}

void DropCarriageReturns(Block& block) {
  // The block lies in Buffer, so it may be rewritten in place.
  unsigned char* const data = Buffer.data() + Keep;
  unsigned char* out = data;
  for (const unsigned char* p = block.Data; p < block.End; ++p) {
    if (*p != '\r') *out++ = *p;
  }
  block.End = out;
  const unsigned char* lastLf = Search::FindLastByte(data, out, '\n');
  block.Tail = lastLf == nullptr ? nullptr : lastLf + 1;
  block.HasCr = false;
  Remember(block);
}

}  // namespace LineReader

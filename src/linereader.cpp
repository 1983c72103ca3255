// The block reader's state and the clean-up of each block as it arrives.
#include "linereader.h"

#include <algorithm>
#include <cstring>

#include "pages.h"
#include "platform.h"
#include "scan/scan.h"

namespace LineReader {

namespace {

// Layout: [0, Lead) is the lead-in, whole pages, with the kept bytes right-aligned
// against Lead; new bytes are read at Lead, the start of a page. Invariant between calls:
// [OpenFrom, LastEnd) is the unfinished line's part of the last block handed out (empty
// when no line is open), and Lead >= Keep.
Pages::Buffer Buffer;
std::size_t Lead = 0;
std::size_t Keep = 0;
std::size_t BlockSize = 1;
const unsigned char* OpenFrom = nullptr;
const unsigned char* LastEnd = nullptr;
bool Open = false;
bool Finished = false;
bool AtMark = false;  // Finished by the 0x1A mark

// Moves the unfinished line's last bytes, at most Keep of them, in front of `data`.
std::size_t KeepOpenLine(unsigned char* data) {
  if (!Open || Keep == 0) return 0;
  const std::size_t kept = std::min(Keep, static_cast<std::size_t>(LastEnd - OpenFrom));
  std::memmove(data - kept, LastEnd - kept, kept);
  return kept;
}

void FindTail(Block& block) {
  const unsigned char* lastLf = Scan::FindLastByte(block.Data, block.End, '\n');
  block.Tail = lastLf == nullptr ? nullptr : lastLf + 1;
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
  Lead = Pages::RoundUp(keep);
  Buffer = Pages::Allocate(Lead + BlockSize);
  OpenFrom = LastEnd = nullptr;
  Open = false;
  Finished = false;
  AtMark = false;
}

ReadStatus Next(Block& block) {
  if (Finished) return InputEnded;
  unsigned char* const data = Buffer.get() + Lead;
  const std::size_t kept = KeepOpenLine(data);
  const std::ptrdiff_t got = Platform::ReadInput(data, BlockSize);
  if (got == Platform::InputInterrupted) return Interrupted;
  if (got < 0) return ReadFailed;
  const Scan::ControlBytes control = Scan::FindControlBytes(data, static_cast<std::size_t>(got));
  // Nothing after the mark is part of the input.
  if (control.Size < static_cast<std::size_t>(got)) Finished = AtMark = true;
  if (control.Size == 0) {
    Finished = true;
    return InputEnded;
  }
  block.Begin = data - kept;
  block.Data = data;
  block.End = data + control.Size;
  FindTail(block);
  // Decided here, before any CR is dropped: a last line of a lone CR is still a line.
  block.OpenAfter = block.Tail != block.End;
  block.HasCr = control.HasCr;
  block.HasLoneCr = control.HasLoneCr;
  Remember(block);
  return GotBlock;
}

bool LineOpen() { return Open; }

bool EndedAtMark() { return AtMark; }

ReadStatus SkipRest() {
  unsigned char* const data = Buffer.get() + Lead;
  std::ptrdiff_t got;
  while ((got = Platform::ReadInput(data, BlockSize)) > 0) {
  }
  return got == 0 ? InputEnded : got == Platform::InputInterrupted ? Interrupted : ReadFailed;
}

void Clean(Block& block) {
  if (!block.HasLoneCr) return;
  // The block lies in Buffer, so it may be rewritten in place.
  unsigned char* const data = Buffer.get() + Lead;
  block.End = Scan::DropCarriageReturns(block.Data, block.End, data);
  FindTail(block);
  block.HasCr = false;
  block.HasLoneCr = false;
  Remember(block);
}

void CleanTail(Block& block) {
  unsigned char* const tail = Buffer.get() + Lead + (block.Tail - block.Data);
  block.End = Scan::DropCarriageReturns(block.Tail, block.End, tail);
  Remember(block);
}

}  // namespace LineReader

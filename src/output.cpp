// The output buffer's slow paths: writing it out, and data larger than its free room.
#include "output.h"

#include <string>

#include "platform.h"

namespace Output {

void Start(std::size_t capacity, bool flushEveryLine) {
  Detail::Buffer = Pages::Allocate(capacity);
  Detail::Capacity = capacity;
  Detail::Used = 0;
  Detail::FlushEveryLine = flushEveryLine;
}

void Flush() {
  using namespace Detail;
  if (Used == 0) return;
  const std::size_t size = Used;
  // Emptied first, so that the fatal path below never sees the same bytes again.
  Used = 0;
  if (!Platform::WriteOutput(Buffer.get(), size)) {
    Platform::Fatal("cannot write standard output: " + Platform::LastErrorText());
  }
}

namespace Detail {

void WriteLarge(const unsigned char* data, std::size_t size) {
  // Fill the buffer up first, so that output goes out in full-sized writes however the
  // pieces arrive.
  while (size > 0) {
    if (Used == Capacity) Flush();
    const std::size_t room = Capacity - Used;
    const std::size_t piece = size < room ? size : room;
    std::memcpy(Buffer.get() + Used, data, piece);
    Used += piece;
    data += piece;
    size -= piece;
  }
}

}  // namespace Detail

}  // namespace Output

// Standard output through one large buffer. To a console finished lines are written at
// once (those that one read brought, in one write); otherwise the buffer goes out when
// it is full, when the input idles and at the end. A failed write ends the run with the
// one fatal message: nothing here returns an error to its caller.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "pages.h"

namespace Output {

namespace Detail {
// Starts on a page, so that each write leaves from the start of one.
inline Pages::Buffer Buffer;
inline std::size_t Capacity = 0;
// Invariant: Used <= Capacity; the bytes [0, Used) are waiting to be written.
inline std::size_t Used = 0;
inline bool FlushEveryLine = false;
void WriteLarge(const unsigned char* data, std::size_t size);
}  // namespace Detail

void Start(std::size_t capacity, bool flushEveryLine);

// Writes out whatever is waiting; ends the run if standard output refuses it.
void Flush();

inline bool Pending() { return Detail::Used != 0; }

inline bool FlushesEveryLine() { return Detail::FlushEveryLine; }

// Direct access for code that writes many lines at once: the free room, where it
// starts, and the end of what was written into it.
inline std::size_t Free() { return Detail::Capacity - Detail::Used; }
inline unsigned char* Cursor() { return Detail::Buffer.get() + Detail::Used; }
inline void Advance(unsigned char* end) {
  Detail::Used = static_cast<std::size_t>(end - Detail::Buffer.get());
}

inline void Write(const unsigned char* data, std::size_t size) {
  using namespace Detail;
  if (size <= Capacity - Used) {
    std::memcpy(Buffer.get() + Used, data, size);
    Used += size;
  } else {
    WriteLarge(data, size);
  }
}

inline void Write(std::string_view text) {
  Write(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

inline void Byte(unsigned char c) {
  using namespace Detail;
  if (Used == Capacity) Flush();
  Buffer[Used++] = c;
}

// Marks the end of one output line, or of several, whose CR LF has already been written.
inline void LineDone() {
  if (Detail::FlushEveryLine) Flush();
}

// Ends the current output line with CR LF.
inline void EndLine() {
  Write(reinterpret_cast<const unsigned char*>("\r\n"), 2);
  LineDone();
}

}  // namespace Output

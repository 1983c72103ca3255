// The portable echo: a memchr for each line end, and one for each CR inside a line.
#include "echo.h"

#include <cstring>

namespace Echo {

namespace {

const unsigned char* FindByte(const unsigned char* from, const unsigned char* to, unsigned char c) {
  return static_cast<const unsigned char*>(std::memchr(from, c, static_cast<std::size_t>(to - from)));
}

// Copies [from, to) less its CRs; a CR right before `lf` belongs to the line end.
unsigned char* CopyContent(const unsigned char* from, const unsigned char* to,
                           const unsigned char* lf, unsigned char* out, bool& droppedCr) {
  while (from < to) {
    const unsigned char* cr = FindByte(from, to, '\r');
    const unsigned char* stop = cr == nullptr ? to : cr;
    std::memcpy(out, from, static_cast<std::size_t>(stop - from));
    out += stop - from;
    if (cr == nullptr) break;
    if (cr + 1 != lf) droppedCr = true;
    from = cr + 1;
  }
  return out;
}

}  // namespace

unsigned char* EchoLinesPortable(const unsigned char* begin, const unsigned char* end,
                                 unsigned char* out, bool& open, bool& droppedCr) {
  for (const unsigned char* at = begin; at < end;) {
    if (!open) *out++ = EchoMark;
    open = true;
    const unsigned char* lf = FindByte(at, end, '\n');
    out = CopyContent(at, lf == nullptr ? end : lf, lf, out, droppedCr);
    if (lf == nullptr) break;
    *out++ = '\r';
    *out++ = '\n';
    open = false;
    at = lf + 1;
  }
  return out;
}

}  // namespace Echo

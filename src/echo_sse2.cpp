// The echo with SSE2: every 16 input bytes are stored to the output unseen and tested
// for LF at the same time, so a line costs one pass over its bytes and a little work
// at its end, instead of a scan and then a copy.
#include <emmintrin.h>

#include <bit>

#include "echo.h"

namespace Echo {

unsigned char* EchoLines(const unsigned char* begin, const unsigned char* end,
                         unsigned char* out, bool& open) {
  const __m128i lf = _mm_set1_epi8('\n');
  const unsigned char* at = begin;
  if (!open && at < end) *out++ = EchoMark;
  open = open || at < end;
  // Invariant: `open` is true, the current line's mark is written, and every byte of it
  // before `at` is copied.
  while (end - at >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)));
    if (bits == 0) {
      at += 16;
      out += 16;
      continue;
    }
    const int k = std::countr_zero(bits);
    // The store put the line's bytes up to the LF in place; a CR among them that stands
    // right before the LF is the line end's CR already.
    out += k;
    if (at + k == begin || at[k - 1] != '\r') *out++ = '\r';
    *out++ = '\n';
    at += k + 1;
    if (at < end) {
      *out++ = EchoMark;
    } else {
      open = false;
    }
  }
  if (at == end) return out;
  // The portable loop takes a CR before an LF as the line end's CR only when it sees
  // both, so a CR copied last is handed back to it.
  if (at > begin && at[-1] == '\r') {
    --at;
    --out;
  }
  // The mark of the line at `at` is written already, and `open` says so.
  return EchoLinesPortable(at, end, out, open);
}

}  // namespace Echo

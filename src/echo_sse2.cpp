// The echo with SSE2, which every x86-64 processor has: every 32 input bytes are stored to the output unseen and tested
// for line ends at the same time, so a line costs one pass over its bytes and a little
// work at its end, instead of a scan and then a copy.
#include <emmintrin.h>

#include <bit>

#include "echo.h"
#include "echo_vector.h"

namespace Echo::Sse2 {

namespace {

struct Chunk {
  __m128i Low;
  __m128i High;
};

// Loads 32 bytes and stores them at `out` as they are.
Chunk CopyChunk(const unsigned char* at, unsigned char* out) {
  const Chunk c{_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16))};
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), c.Low);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), c.High);
  return c;
}

unsigned Bits(__m128i low, __m128i high) {
  return static_cast<unsigned>(_mm_movemask_epi8(low)) |
         static_cast<unsigned>(_mm_movemask_epi8(high)) << 16;
}

// Where in the chunk `byte` stands, one bit a byte.
unsigned Positions(const Chunk& c, __m128i byte) {
  return Bits(_mm_cmpeq_epi8(c.Low, byte), _mm_cmpeq_epi8(c.High, byte));
}

// Where either byte stands.
unsigned Positions(const Chunk& c, __m128i one, __m128i other) {
  return Bits(_mm_or_si128(_mm_cmpeq_epi8(c.Low, one), _mm_cmpeq_epi8(c.Low, other)),
              _mm_or_si128(_mm_cmpeq_epi8(c.High, one), _mm_cmpeq_epi8(c.High, other)));
}

// The line end at `out`, and the next line's mark when more input follows.
unsigned char* EndLine(unsigned char* out, const unsigned char* at, const unsigned char* end,
                       bool& open) {
  *out++ = '\r';
  *out++ = '\n';
  if (at < end) {
    *out++ = EchoMark;
  } else {
    open = false;
  }
  return out;
}

}  // namespace

unsigned char* EchoLines(const unsigned char* begin, const unsigned char* end,
                         unsigned char* out, bool& open) {
  const __m128i lf = _mm_set1_epi8('\n');
  const unsigned char* at = begin;
  if (!open && at < end) *out++ = EchoMark;
  open = open || at < end;
  // Invariant: the current line's mark is written, and every byte of it before `at` is
  // copied to just before `out`.
  while (end - at >= 32) {
    const unsigned bits = Positions(CopyChunk(at, out), lf);
    if (bits == 0) {
      at += 32;
      out += 32;
      continue;
    }
    const int k = std::countr_zero(bits);
    at += k + 1;
    out = EndLine(out + k, at, end, open);
  }
  bool droppedCr = false;  // there is no CR here to drop
  return EchoLinesPortable(at, end, out, open, droppedCr);
}

unsigned char* EchoLinesWithCr(const unsigned char* begin, const unsigned char* end,
                               unsigned char* out, bool& open, bool& droppedCr) {
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  const unsigned char* at = begin;
  if (!open && at < end) *out++ = EchoMark;
  open = open || at < end;
  // The same invariant; a CR is always seen before an LF that follows it, so an LF seen
  // first had no CR before it.
  while (end - at >= 32) {
    const unsigned bits = Positions(CopyChunk(at, out), lf, cr);
    if (bits == 0) {
      at += 32;
      out += 32;
      continue;
    }
    const int k = std::countr_zero(bits);
    out += k;
    if (at[k] == '\r' && (at + k + 1 == end || at[k + 1] != '\n')) {
      droppedCr = true;  // the output does not move past it, so it is gone
      at += k + 1;
      continue;
    }
    at += at[k] == '\r' ? k + 2 : k + 1;
    out = EndLine(out, at, end, open);
  }
  return EchoLinesPortable(at, end, out, open, droppedCr);
}

}  // namespace Echo::Sse2

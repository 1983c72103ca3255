// The echo with SSE2, which every x86-64 processor has: every 32 input bytes are stored
// to the output unseen and tested for line ends at the same time, so a line costs one
// pass over its bytes and a little work at its end, instead of a scan and then a copy.
#include <emmintrin.h>

#include <bit>

#include "echo.h"
#include "echo_vector.h"

namespace Echo::Sse2 {

namespace {

constexpr std::ptrdiff_t Step = 32;
using Vector = __m128i;

Vector Splat(char c) { return _mm_set1_epi8(c); }

struct Chunk {
  Vector Low;
  Vector High;
};

Chunk CopyChunk(const unsigned char* at, unsigned char* out) {
  const Chunk c{_mm_loadu_si128(reinterpret_cast<const Vector*>(at)),
                _mm_loadu_si128(reinterpret_cast<const Vector*>(at + 16))};
  _mm_storeu_si128(reinterpret_cast<Vector*>(out), c.Low);
  _mm_storeu_si128(reinterpret_cast<Vector*>(out + 16), c.High);
  return c;
}

unsigned Bits(Vector low, Vector high) {
  return static_cast<unsigned>(_mm_movemask_epi8(low)) |
         static_cast<unsigned>(_mm_movemask_epi8(high)) << 16;
}

unsigned Positions(const Chunk& c, Vector byte) {
  return Bits(_mm_cmpeq_epi8(c.Low, byte), _mm_cmpeq_epi8(c.High, byte));
}

unsigned Positions(const Chunk& c, Vector one, Vector other) {
  return Bits(_mm_or_si128(_mm_cmpeq_epi8(c.Low, one), _mm_cmpeq_epi8(c.Low, other)),
              _mm_or_si128(_mm_cmpeq_epi8(c.High, one), _mm_cmpeq_epi8(c.High, other)));
}

}  // namespace

#include "echo_loop.inc"

}  // namespace Echo::Sse2

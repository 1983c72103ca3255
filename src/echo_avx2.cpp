// The echo with AVX2, for processors that have it (this file alone is compiled for it):
// the SSE2 form's loops with 64 bytes a step, which halves the steps a line takes.
#include <immintrin.h>

#include <bit>
#include <cstdint>

#include "echo.h"
#include "echo_vector.h"

namespace Echo::Avx2 {

namespace {

constexpr std::ptrdiff_t Step = 64;
using Vector = __m256i;

Vector Splat(char c) { return _mm256_set1_epi8(c); }

struct Chunk {
  Vector Low;
  Vector High;
};

Chunk CopyChunk(const unsigned char* at, unsigned char* out) {
  const Chunk c{_mm256_loadu_si256(reinterpret_cast<const Vector*>(at)),
                _mm256_loadu_si256(reinterpret_cast<const Vector*>(at + 32))};
  _mm256_storeu_si256(reinterpret_cast<Vector*>(out), c.Low);
  _mm256_storeu_si256(reinterpret_cast<Vector*>(out + 32), c.High);
  return c;
}

std::uint64_t Bits(Vector low, Vector high) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
         static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(high))) << 32;
}

std::uint64_t Positions(const Chunk& c, Vector byte) {
  return Bits(_mm256_cmpeq_epi8(c.Low, byte), _mm256_cmpeq_epi8(c.High, byte));
}

std::uint64_t Positions(const Chunk& c, Vector one, Vector other) {
  return Bits(_mm256_or_si256(_mm256_cmpeq_epi8(c.Low, one), _mm256_cmpeq_epi8(c.Low, other)),
              _mm256_or_si256(_mm256_cmpeq_epi8(c.High, one), _mm256_cmpeq_epi8(c.High, other)));
}

}  // namespace

#include "echo_loop.inc"

}  // namespace Echo::Avx2

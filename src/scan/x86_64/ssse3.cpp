// The scans with SSSE3, 16 bytes a vector: every x86-64 processor of the last fifteen
// years has it, and its byte shuffle is what the prefilter's table look-ups need. This
// file alone is compiled for SSSE3, and runs only where the processor has it.
#include <immintrin.h>

#include "scan/generic.h"
#include "scan/x86_64/half.h"

namespace Scan::Ssse3 {

namespace {

struct Vectors : Half {
  using Vec = __m128i;
  static constexpr int Width = 16;
  static Vec Load(const unsigned char* p) { return Load16(p); }
  static void Store(unsigned char* p, Vec v) { Store16(p, v); }
  static Vec Splat(unsigned char c) { return Splat16(c); }
  static Vec Eq(Vec a, Vec b) { return _mm_cmpeq_epi8(a, b); }
  static Vec And(Vec a, Vec b) { return _mm_and_si128(a, b); }
  static Vec Or(Vec a, Vec b) { return _mm_or_si128(a, b); }
  static Vec AndNot(Vec a, Vec b) { return _mm_andnot_si128(a, b); }
  // PTEST is SSE4.1, which this form may not use.
  static bool Any(Vec v) { return Bits16(Eq(v, _mm_setzero_si128())) != 0xFFFF; }
  static std::uint64_t Bits64(const Vec* v) {
    return std::uint64_t{Bits16(v[0])} | std::uint64_t{Bits16(v[1])} << 16 |
           std::uint64_t{Bits16(v[2])} << 32 | std::uint64_t{Bits16(v[3])} << 48;
  }
  static Vec Table(const unsigned char* p) { return Load16(p); }
  static Vec Lookup(Vec table, Vec v) { return _mm_shuffle_epi8(table, v); }
  static Vec LowNibbles(Vec v) { return _mm_and_si128(v, _mm_set1_epi8(0x0F)); }
  // The shuffle reads the low nibble of a byte below 0x80 and nothing else of it.
  static Vec AsciiLowNibbles(Vec v) { return v; }
  static Vec HighNibbles(Vec v) { return _mm_and_si128(_mm_srli_epi16(v, 4), _mm_set1_epi8(0x0F)); }
};

}  // namespace

#include "scan/instantiate.inc"

}  // namespace Scan::Ssse3

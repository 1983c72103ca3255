// The scans with AVX2, 32 bytes a vector, for processors that have it. This file alone
// is compiled for AVX2, and runs only where the processor has it.
#include <immintrin.h>

#include "scan/generic.h"
#include "scan/x86_64/half.h"

namespace Scan::Avx2 {

namespace {

struct Vectors : Half {
  using Vec = __m256i;
  static constexpr int Width = 32;
  static Vec Load(const unsigned char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const Vec*>(p));
  }
  static void Store(unsigned char* p, Vec v) { _mm256_storeu_si256(reinterpret_cast<Vec*>(p), v); }
  static Vec Splat(unsigned char c) { return _mm256_set1_epi8(static_cast<char>(c)); }
  static Vec Eq(Vec a, Vec b) { return _mm256_cmpeq_epi8(a, b); }
  static Vec And(Vec a, Vec b) { return _mm256_and_si256(a, b); }
  static Vec Or(Vec a, Vec b) { return _mm256_or_si256(a, b); }
  static Vec AndNot(Vec a, Vec b) { return _mm256_andnot_si256(a, b); }
  static bool Any(Vec v) { return _mm256_testz_si256(v, v) == 0; }
  static std::uint64_t Bits64(const Vec* v) {
    return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(v[0]))} |
           std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(v[1]))} << 32;
  }
  static Vec Table(const unsigned char* p) { return _mm256_broadcastsi128_si256(Load16(p)); }
  // The shuffle works within each 16-byte lane, which is why the table is in both.
  static Vec Lookup(Vec table, Vec v) { return _mm256_shuffle_epi8(table, v); }
  static Vec LowNibbles(Vec v) { return _mm256_and_si256(v, _mm256_set1_epi8(0x0F)); }
  // A multiply by 2^12 keeping the high half shifts each 16 bits right by 4 as well, on
  // a unit that the table look-ups leave idle: 5 percent off the search on Zen 2.
  // The shuffle reads the low nibble of a byte below 0x80 and nothing else of it.
  static Vec AsciiLowNibbles(Vec v) { return v; }
  static Vec HighNibbles(Vec v) {
    return _mm256_and_si256(_mm256_mulhi_epu16(v, _mm256_set1_epi16(0x1000)),
                            _mm256_set1_epi8(0x0F));
  }
};

}  // namespace

#include "scan/instantiate.inc"

}  // namespace Scan::Avx2

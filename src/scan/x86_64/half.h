// The 16-byte operations that the x86-64 forms share for the clean-up of CRs. Each form's
// file is compiled for its own instruction set, so these have internal linkage: every
// file gets its own copy, encoded for what that file may use.
#pragma once

#include <immintrin.h>

namespace Scan {
namespace {

struct Half {
  static __m128i Splat16(unsigned char c) { return _mm_set1_epi8(static_cast<char>(c)); }
  static __m128i Load16(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  static void Store16(unsigned char* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  }
  static __m128i Load8(const unsigned char* p) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  }
  static __m128i Or16(__m128i a, __m128i b) { return _mm_or_si128(a, b); }
  static __m128i Eq16(__m128i a, __m128i b) { return _mm_cmpeq_epi8(a, b); }
  static unsigned Bits16(__m128i v) { return static_cast<unsigned>(_mm_movemask_epi8(v)); }
  static void StoreLow8(unsigned char* p, __m128i v) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
  }
  // SSSE3's byte shuffle: byte i of the result is byte index[i] of v.
  static __m128i Shuffle16(__m128i v, const unsigned char* index) {
    return _mm_shuffle_epi8(v, Load16(index));
  }
};

}  // namespace
}  // namespace Scan

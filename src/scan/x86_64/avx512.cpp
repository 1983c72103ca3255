// The scans with AVX-512 (F, BW, VL, VBMI and VBMI2), 64 bytes a vector, for processors
// that have it and systems that save its registers. Compares give masks, and the byte
// permutes and the compress of VBMI and VBMI2 let the clean-up of CRs and the search run
// with no branch on the bytes, and the echo of chunks of short lines too. This file
// alone is compiled for AVX-512, and runs only where select.cpp found all of it.
#include <immintrin.h>

#include "scan/generic.h"
#include "scan/generic/control_masks.h"
#include "scan/generic/crs_compress.h"
#include "scan/generic/echo_slots.h"
#include "scan/generic/search_tables.h"
#include "scan/x86_64/half.h"

namespace Scan::Avx512 {

namespace {

struct Vectors : Half {
  using Vec = __m512i;
  using Mask = std::uint64_t;
  static constexpr int Width = 64;
  // Loaded into a register once: g++ would fold the load into each instruction that
  // reads the vector, and loads across a cache line cost the search a third of its time.
  static Vec Load(const unsigned char* p) {
    Vec v = _mm512_loadu_si512(p);
    __asm__("" : "+v"(v));
    return v;
  }
  static void Store(unsigned char* p, Vec v) { _mm512_storeu_si512(p, v); }
  static Vec Splat(unsigned char c) { return _mm512_set1_epi8(static_cast<char>(c)); }
  static Vec Eq(Vec a, Vec b) { return _mm512_movm_epi8(EqMask(a, b)); }
  static Vec And(Vec a, Vec b) { return _mm512_and_si512(a, b); }
  static Vec Or(Vec a, Vec b) { return _mm512_or_si512(a, b); }
  static Vec AndNot(Vec a, Vec b) { return _mm512_andnot_si512(a, b); }
  static bool Any(Vec v) { return _mm512_test_epi8_mask(v, v) != 0; }
  static std::uint64_t Bits64(const Vec* v) { return _mm512_movepi8_mask(v[0]); }

  static Mask EqMask(Vec a, Vec b) { return _mm512_cmpeq_epi8_mask(a, b); }
  static Mask NeMaskWhere(Mask m, Vec a, Vec b) { return _mm512_mask_cmpneq_epi8_mask(m, a, b); }
  static Mask SignBits(Vec v) { return _mm512_movepi8_mask(v); }
  static Mask ZeroBytes(Vec v) { return _mm512_testn_epi8_mask(v, v); }
  static Vec Xor(Vec a, Vec b) { return _mm512_xor_si512(a, b); }
  static Vec Min(Vec a, Vec b) { return _mm512_min_epu8(a, b); }
  static Mask AsciiBits(Vec v) { return _mm512_cmpge_epi8_mask(v, _mm512_setzero_si512()); }
  static bool AnyWhere(Mask m, Vec v) { return _mm512_mask_test_epi8_mask(m, v, v) != 0; }
  // The zero-masking form with every byte kept: g++ 12's plain one warns of its own
  // undefined value.
  static Vec Permute(Vec index, Vec v) { return _mm512_maskz_permutexvar_epi8(~Mask{0}, index, v); }
  static Vec Permute2(Vec a, Vec index, Vec b) { return _mm512_permutex2var_epi8(a, index, b); }
  static Vec Select(Mask m, Vec a, Vec b) { return _mm512_mask_blend_epi8(m, a, b); }
  static Vec KeepWhere(Mask m, Vec v) { return _mm512_maskz_mov_epi8(m, v); }
  // Zeroing the rest: a compress into a register that keeps the rest waits for the
  // register's old value.
  static Vec Compress(Mask m, Vec v) { return _mm512_maskz_compress_epi8(m, v); }
  static Vec LoadFirst(const unsigned char* p, int n) {
    return _mm512_maskz_loadu_epi8(Generic::FirstBits(n), p);
  }
  static Vec Or3(Vec a, Vec b, Vec c) { return _mm512_ternarylogic_epi32(a, b, c, 0xFE); }
  static void StoreFirst(unsigned char* p, int n, Vec v) {
    _mm512_mask_storeu_epi8(p, Generic::FirstBits(n), v);
  }
};

using Tables = Generic::TablePrefilter<Vectors>;

}  // namespace

ControlBytes FindControlBytes(const unsigned char* begin, std::size_t size) {
  return Generic::FindControlBytesByMasks<Vectors>(begin, size);
}

const unsigned char* FindLastByte(const unsigned char* begin, const unsigned char* end,
                                  unsigned char byte) {
  return Generic::FindLastByte<Vectors>(begin, end, byte);
}

unsigned char* DropCarriageReturns(const unsigned char* begin, const unsigned char* end,
                                   unsigned char* out) {
  return Generic::DropCarriageReturnsByCompress<Vectors>(begin, end, out);
}

unsigned char* EchoLines(const unsigned char* begin, const unsigned char* end,
                         unsigned char* out, bool& open) {
  return Generic::Echo<Vectors, false, Generic::SlotWays<Vectors, false>>(begin, end, out, open);
}

unsigned char* EchoLinesWithCr(const unsigned char* begin, const unsigned char* end,
                               unsigned char* out, bool& open) {
  return Generic::Echo<Vectors, true, Generic::SlotWays<Vectors, true>>(begin, end, out, open);
}

const unsigned char* LastMatch(const TextSet& set, unsigned wanted, const unsigned char* begin,
                               const unsigned char* end) {
  return Generic::LastMatchBy<Tables>(set, wanted, begin, end);
}

const unsigned char* LastCandidate(const TextSet& set, unsigned wanted,
                                   const unsigned char* begin, const unsigned char* end) {
  return Generic::LastCandidateBy<Tables>(set, wanted, begin, end);
}

unsigned TextsIn(const TextSet& set, unsigned wanted, const unsigned char* begin,
                 const unsigned char* end) {
  return Generic::TextsInBy<Tables>(set, wanted, begin, end);
}

}  // namespace Scan::Avx512

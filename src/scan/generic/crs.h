// Dropping CRs: a range copied without its CRs, 32 bytes at a time, each 8 of them put
// together by a shuffle whose indexes come from a table by the mask of their CRs.
#pragma once

#include <array>

#include "scan/forms.h"

namespace Scan::Generic {

// For each mask of CRs among eight bytes, the indexes of the other bytes in order, for
// the low half of 16 bytes ([0]) and for the high half ([1]); the last entry, which no
// store keeps, holds how many there are.
using Compaction = std::array<std::array<std::array<unsigned char, 16>, 256>, 2>;
constexpr int KeptCount = 15;

constexpr Compaction MakeCompaction() {
  Compaction table{};
  for (int half = 0; half < 2; ++half) {
    for (int mask = 0; mask < 256; ++mask) {
      int n = 0;
      for (int i = 0; i < 8; ++i) {
        if ((mask >> i & 1) == 0) table[half][mask][n++] = static_cast<unsigned char>(i + 8 * half);
      }
      table[half][mask][KeptCount] = static_cast<unsigned char>(n);
    }
  }
  return table;
}

inline constexpr Compaction CompactionTable = MakeCompaction();

// The 16 bytes `v`, whose CRs are the bits of `crs`, less their CRs at `out`: two stores
// of 8 bytes, which end within the 16 bytes from `out`. Returns the end of the copy.
template <class V, class Vec16>
[[gnu::always_inline]] inline unsigned char* DropSixteen(Vec16 v, unsigned crs, unsigned char* out) {
  const auto& low = CompactionTable[0][crs & 0xFF];
  const auto& high = CompactionTable[1][crs >> 8 & 0xFF];
  V::StoreLow8(out, V::Shuffle16(v, low.data()));
  out += low[KeptCount];
  V::StoreLow8(out, V::Shuffle16(v, high.data()));
  return out + high[KeptCount];
}

// 32 bytes in two 16-byte vectors, and a mask of their CRs. Named members rather than
// an array, which the compiler would keep in memory across the loop.
template <class V>
struct CrChunk {
  decltype(V::Splat16(0)) Low, High;
  unsigned Crs;
};

template <class V>
[[gnu::always_inline]] inline CrChunk<V> LoadCrChunk(const unsigned char* p) {
  const auto cr = V::Splat16('\r');
  CrChunk<V> c{V::Load16(p), V::Load16(p + 16), 0};
  c.Crs = V::Bits16(V::Eq16(c.Low, cr)) | V::Bits16(V::Eq16(c.High, cr)) << 16;
  return c;
}

// A chunk without CR is one copy; one with CRs is cleaned with no further branch. Chunks
// of 32 bytes keep that work small where CRs are sparse, as in CR LF logs, whose branch
// on a chunk no predictor can learn; on progress lines nearly every chunk has CRs.
template <class V>
[[gnu::always_inline]] inline unsigned char* StoreCrChunk(const CrChunk<V>& c, unsigned char* out) {
  if (c.Crs == 0) {
    V::Store16(out, c.Low);
    V::Store16(out + 16, c.High);
    return out + 32;
  }
  out = DropSixteen<V>(c.Low, c.Crs, out);
  return DropSixteen<V>(c.High, c.Crs >> 16, out);
}

template <class V>
unsigned char* DropCarriageReturns(const unsigned char* begin, const unsigned char* end,
                                   unsigned char* out) {
  const unsigned char* p = begin;
  // Each chunk is loaded a step before it is stored, so that the loads run ahead of the
  // stores, whose places depend on the CRs just found. Every store ends within its own
  // chunk, so `out` may be `begin`. Two chunks by name take turns rather than one copied
  // over the other, which the compiler would keep in memory.
  if (end - p >= 32) {
    CrChunk<V> a = LoadCrChunk<V>(p);
    for (; end - p >= 96; p += 64) {
      const CrChunk<V> b = LoadCrChunk<V>(p + 32);
      out = StoreCrChunk<V>(a, out);
      a = LoadCrChunk<V>(p + 64);
      out = StoreCrChunk<V>(b, out);
    }
    // `a` holds the chunk at p, and one more whole chunk may follow it.
    if (end - p >= 64) {
      const CrChunk<V> b = LoadCrChunk<V>(p + 32);
      out = StoreCrChunk<V>(a, out);
      a = b;
      p += 32;
    }
    out = StoreCrChunk<V>(a, out);
    p += 32;
  }
  const auto cr = V::Splat16('\r');
  if (end - p >= 16) {
    const auto v = V::Load16(p);
    out = DropSixteen<V>(v, V::Bits16(V::Eq16(v, cr)), out);
    p += 16;
  }
  return Portable::DropCarriageReturns(p, end, out);
}

}  // namespace Scan::Generic

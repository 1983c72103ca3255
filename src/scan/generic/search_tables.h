// The prefilter with one table of 256 entries for each offset of the fingerprint: the
// buckets that a byte value may stand for there, its low nibble's and its high nibble's
// together, looked up 64 positions at a time by two-table byte permutes of 128 entries
// each, for forms that have them (masks.h). The search's loops, confirmation and all,
// are those of search.h.
#pragma once

#include <array>

#include "scan/generic/masks.h"
#include "scan/generic/search.h"

namespace Scan::Generic {

template <class V>
struct TablePrefilter {
  using Vectors = V;
  TablePrefilter(const TextSet& set, unsigned char buckets);
  typename V::Vec Table[Fingerprint][4];  // 64 entries a vector
  unsigned char Buckets;
};

// The tables are the set's own, made once per run; as for the nibbles' tables, only the
// first byte's follows the buckets wanted.
template <class V>
TablePrefilter<V>::TablePrefilter(const TextSet& set, unsigned char buckets) : Buckets(buckets) {
  for (int j = 0; j < Fingerprint; ++j) {
    for (int q = 0; q < 4; ++q) Table[j][q] = V::Load(set.ByteBuckets[j].data() + 64 * q);
  }
  for (int q = 0; q < 4; ++q) Table[0][q] = V::And(Table[0][q], V::Splat(buckets));
}

// The candidate buckets of the 64 places from `at`. Reads 66 bytes, in three loads: on
// Zen 5 one more load that crosses a cache line costs less than putting the bytes at
// offset 1 together from those at 0 and 2 by in-lane shifts on the permutes' unit (the
// search ran 10 to 20 percent faster so; on Zen 4 the shifts had been the faster). A
// permute reads the low 7 bits of each index, so bytes from 0x80 up take the tables'
// upper half. With `Ascii` that half is empty and such a byte may pass for one below
// 0x80: the places where one stands are ruled out only once the chunk shows candidates,
// which are rare, so that the test costs nothing where there are none.
template <bool Ascii, class V>
[[gnu::always_inline]] inline bool ChunkBuckets(const TablePrefilter<V>& f, const unsigned char* at,
                                                Chunk<V>& c) {
  static_assert(Fingerprint == 3 && V::Width == 64);
  const typename V::Vec x[3] = {V::Load(at), V::Load(at + 1), V::Load(at + 2)};
  typename V::Vec acc;
  for (int j = 0; j < Fingerprint; ++j) {
    typename V::Vec b = V::Permute2(f.Table[j][0], x[j], f.Table[j][1]);
    if constexpr (!Ascii) {
      b = V::Select(V::SignBits(x[j]), b, V::Permute2(f.Table[j][2], x[j], f.Table[j][3]));
    }
    acc = j == 0 ? b : V::And(acc, b);
  }
  if (!V::Any(acc)) return false;
  if constexpr (Ascii) {
    const typename V::Mask ascii = V::AsciiBits(V::Or3(x[0], x[1], x[2]));
    if (!V::AnyWhere(ascii, acc)) return false;
    acc = V::KeepWhere(ascii, acc);
  }
  c.Part[0] = acc;
  return true;
}

}  // namespace Scan::Generic

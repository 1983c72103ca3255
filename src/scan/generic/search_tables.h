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
  typename V::Vec First[4];               // Table[0] with every bucket
  unsigned char WantedBuckets;
};

// As for the nibbles' tables, only the first offset's table follows the wanted buckets.
template <class V>
void Want(TablePrefilter<V>& f, unsigned char buckets) {
  f.WantedBuckets = buckets;
  for (int q = 0; q < 4; ++q) f.Table[0][q] = V::And(f.First[q], V::Splat(buckets));
}

template <class V>
TablePrefilter<V>::TablePrefilter(const TextSet& set, unsigned char buckets) {
  for (int j = 0; j < Fingerprint; ++j) {
    std::array<unsigned char, 256> table;
    for (int c = 0; c < 256; ++c) table[c] = set.Low[j][c & 15] & set.High[j][c >> 4];
    for (int q = 0; q < 4; ++q) Table[j][q] = V::Load(table.data() + 64 * q);
  }
  for (int q = 0; q < 4; ++q) First[q] = Table[0][q];
  Want(*this, buckets);
}

// The candidate buckets of the 64 positions from `at`. Reads 66 bytes, in two loads: the
// bytes at offset 1 are put together from those at 0 and 2 by in-lane shifts, which
// spares a load that crosses a cache line and leaves the permutes their unit. A permute
// reads the low 7 bits of each index, so bytes from 0x80 up take the tables' upper half;
// with `Ascii` that half is empty, and one mask of all three offsets' high bits stands
// for it.
template <class V, bool Ascii>
[[gnu::always_inline]] inline typename V::Vec BucketsAt(const TablePrefilter<V>& f,
                                                        const unsigned char* at) {
  static_assert(Fingerprint == 3);
  const typename V::Vec x[3] = {V::Load(at), V::OneOnFromTwo(V::Load(at), V::Load(at + 2)),
                                V::Load(at + 2)};
  typename V::Vec acc;
  for (int j = 0; j < Fingerprint; ++j) {
    typename V::Vec b = V::Permute2(f.Table[j][0], x[j], f.Table[j][1]);
    if constexpr (!Ascii) {
      b = V::Select(V::SignBits(x[j]), b, V::Permute2(f.Table[j][2], x[j], f.Table[j][3]));
    }
    acc = j == 0 ? b : V::And(acc, b);
  }
  if constexpr (Ascii) acc = V::KeepWhere(~V::SignBits(V::Or3(x[0], x[1], x[2])), acc);
  return acc;
}

}  // namespace Scan::Generic

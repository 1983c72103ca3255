// The chunk of 64 bytes in 64 / Width vectors, loaded, stored and matched as one.
// Most loops take 64 bytes a step, which is one 64-bit mask: line ends, CRs and the
// prefilter's candidates are then found by walking the set bits of one word, with no
// branch per byte and none that depends on where a line ends.
#pragma once

#include <cstdint>

namespace Scan::Generic {

template <class V>
struct Chunk {
  typename V::Vec Part[64 / V::Width];
};

template <class V>
Chunk<V> LoadChunk(const unsigned char* p) {
  Chunk<V> c;
  for (int i = 0; i < 64 / V::Width; ++i) c.Part[i] = V::Load(p + i * V::Width);
  return c;
}

template <class V>
void StoreChunk(unsigned char* p, const Chunk<V>& c) {
  for (int i = 0; i < 64 / V::Width; ++i) V::Store(p + i * V::Width, c.Part[i]);
}

// Bit i set where byte i of the chunk is `byte`. A form of 64-byte vectors compares into
// a mask (masks.h) straight away.
template <class V>
std::uint64_t Matching(const Chunk<V>& c, typename V::Vec byte) {
  if constexpr (V::Width == 64) return V::EqMask(c.Part[0], byte);
  typename V::Vec same[64 / V::Width];
  for (int i = 0; i < 64 / V::Width; ++i) same[i] = V::Eq(c.Part[i], byte);
  return V::Bits64(same);
}

template <class V>
void Copy64(const unsigned char* from, unsigned char* to) {
  StoreChunk<V>(to, LoadChunk<V>(from));
}

}  // namespace Scan::Generic

// The control bytes of a block: where the end-of-input mark cuts it short, whether it
// holds CRs and whether any of them is lone; and the last place of a byte in a range.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "scan/forms.h"
#include "scan/generic/chunk.h"

namespace Scan::Generic {

template <class V>
bool HasLoneCr(const unsigned char* begin, const unsigned char* end) {
  const typename V::Vec cr = V::Splat('\r');
  const typename V::Vec lf = V::Splat('\n');
  const unsigned char* p = begin;
  // Each step reads the byte after its 64 too, which is why it stops short of `end`.
  for (; end - p > 64; p += 64) {
    const Chunk<V> c = LoadChunk<V>(p);
    const Chunk<V> next = LoadChunk<V>(p + 1);
    typename V::Vec lone[64 / V::Width];
    for (int i = 0; i < 64 / V::Width; ++i) {
      lone[i] = V::AndNot(V::Eq(next.Part[i], lf), V::Eq(c.Part[i], cr));
    }
    if (V::Bits64(lone) != 0) return true;
  }
  return Portable::FindControlBytes(p, static_cast<std::size_t>(end - p)).HasLoneCr;
}

// The mark is looked for in every chunk; CRs only gathered, so that CR LF input costs
// no more than LF input. Only a block that holds CRs is looked at again for lone ones,
// so that LF input pays nothing for them.
template <class V>
ControlBytes FindControlBytes(const unsigned char* begin, std::size_t size) {
  const typename V::Vec stop = V::Splat(EndOfInputMark);
  const typename V::Vec cr = V::Splat('\r');
  const unsigned char* const end = begin + size;
  Chunk<V> crs;
  for (auto& part : crs.Part) part = V::Splat(0);
  const unsigned char* p = begin;
  for (; end - p >= 64; p += 64) {
    const Chunk<V> c = LoadChunk<V>(p);
    if (Matching<V>(c, stop) != 0) break;
    for (int i = 0; i < 64 / V::Width; ++i) {
      crs.Part[i] = V::Or(crs.Part[i], V::Eq(c.Part[i], cr));
    }
  }
  // The chunk that holds the mark, if any, and what is left after the last full step.
  const ControlBytes rest = Portable::FindControlBytes(p, static_cast<std::size_t>(end - p));
  const std::size_t kept = static_cast<std::size_t>(p - begin) + rest.Size;
  const bool hasCr = V::Bits64(crs.Part) != 0 || rest.HasCr;
  return {kept, hasCr, hasCr && HasLoneCr<V>(begin, begin + kept)};
}

template <class V>
const unsigned char* FindLastByte(const unsigned char* begin, const unsigned char* end,
                                  unsigned char byte) {
  const typename V::Vec wanted = V::Splat(byte);
  for (; end - begin >= 64; end -= 64) {
    const std::uint64_t bits = Matching<V>(LoadChunk<V>(end - 64), wanted);
    if (bits != 0) return end - 64 + (63 - std::countl_zero(bits));
  }
  return Portable::FindLastByte(begin, end, byte);
}

}  // namespace Scan::Generic

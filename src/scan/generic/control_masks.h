// The control bytes of a block by masks of 64 bytes (control.h says what is looked for,
// and why CRs are only gathered on the first pass): where each compare gives a mask
// straight away, and the last, short chunk is loaded only as far as the block goes, so
// that no byte-by-byte tail is left. Needs masks.h.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "scan/scan.h"
#include "scan/generic/masks.h"

namespace Scan::Generic {

// True when some CR in [begin, end) is not directly followed by LF there.
template <class V>
bool HasLoneCrByMasks(const unsigned char* begin, const unsigned char* end) {
  const typename V::Vec cr = V::Splat('\r');
  const typename V::Vec lf = V::Splat('\n');
  const unsigned char* p = begin;
  // Each step reads the byte after its 64 too, which is why it stops short of `end`.
  for (; end - p > 64; p += 64) {
    const typename V::Mask lfAfter = V::EqMask(V::Load(p + 1), lf);
    if ((V::EqMask(V::Load(p), cr) & ~lfAfter) != 0) return true;
  }
  if (p == end) return false;
  // Past `end` the loads give zeros, so a CR in the last place is lone.
  const int left = static_cast<int>(end - p);
  const typename V::Mask lfAfter = V::EqMask(V::LoadFirst(p + 1, left - 1), lf);
  return (V::EqMask(V::LoadFirst(p, left), cr) & ~lfAfter) != 0;
}

template <class V>
ControlBytes FindControlBytesByMasks(const unsigned char* begin, std::size_t size) {
  const typename V::Vec stop = V::Splat(EndOfInputMark);
  const typename V::Vec cr = V::Splat('\r');
  const unsigned char* const end = begin + size;
  typename V::Mask crs = 0;
  const unsigned char* p = begin;
  for (; end - p >= 64; p += 64) {
    const typename V::Vec v = V::Load(p);
    if (V::EqMask(v, stop) != 0) break;
    crs |= V::EqMask(v, cr);
  }
  // The chunk that holds the mark, if any, or what is left after the last full step.
  const int left = static_cast<int>(end - p < 64 ? end - p : 64);
  const typename V::Vec v = V::LoadFirst(p, left);
  const typename V::Mask marks = V::EqMask(v, stop) & FirstBits(left);
  const int before = marks != 0 ? std::countr_zero(marks) : left;
  crs |= V::EqMask(v, cr) & FirstBits(before);
  const std::size_t kept = static_cast<std::size_t>(p - begin) + static_cast<std::size_t>(before);
  return {kept, crs != 0, crs != 0 && HasLoneCrByMasks<V>(begin, begin + kept)};
}

}  // namespace Scan::Generic

// Dropping CRs where one compress packs the other bytes of 64: a plain store of all 64
// after it, of which the kept ones count, and no branch on the bytes. Needs masks.h.
#pragma once

#include <bit>

#include "scan/generic/masks.h"

namespace Scan::Generic {

template <class V>
unsigned char* DropCarriageReturnsByCompress(const unsigned char* begin, const unsigned char* end,
                                             unsigned char* out) {
  const typename V::Vec cr = V::Splat('\r');
  const unsigned char* p = begin;
  // Each store ends within the 64 bytes just loaded, so `out` may be `begin`.
  for (; end - p >= 64; p += 64) {
    const typename V::Vec v = V::Load(p);
    const typename V::Mask kept = ~V::EqMask(v, cr);
    V::Store(out, V::Compress(kept, v));
    out += std::popcount(kept);
  }
  // The rest, loaded and stored only as far as it goes.
  const int left = static_cast<int>(end - p);
  const typename V::Vec v = V::LoadFirst(p, left);
  const typename V::Mask kept = ~V::EqMask(v, cr) & FirstBits(left);
  V::StoreFirst(out, std::popcount(kept), V::Compress(kept, v));
  return out + std::popcount(kept);
}

}  // namespace Scan::Generic

// The control bytes of a block (control.h says what is looked for) by masks of 64 bytes,
// for forms where each compare gives a mask straight away: the mark, the CRs and the lone
// ones in one pass, each looked for only as far as it is needed, and the last, short
// chunk loaded only as far as the block goes, so that no byte-by-byte tail is left.
// Needs masks.h.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "scan/scan.h"
#include "scan/generic/masks.h"

namespace Scan::Generic {

// True when some CR in [p, end), at most 64 bytes, is not directly followed by LF there.
// Past `end` the loads give zeros, so a CR in the last place is lone.
template <class V>
bool HasLoneCrInLast(const unsigned char* p, const unsigned char* end) {
  const int left = static_cast<int>(end - p);
  if (left == 0) return false;
  const typename V::Mask crs = V::EqMask(V::LoadFirst(p, left), V::Splat('\r'));
  return V::NeMaskWhere(crs, V::LoadFirst(p + 1, left - 1), V::Splat('\n')) != 0;
}

// The first place from `p` of 128 bytes that hold `a` or `b`, or where fewer are left.
// A byte is either where its difference from one of them is 0, so the least of the four
// differences of two bytes makes one test for 128: compares into masks go one a cycle
// where the differences and their minimum go several, which makes this pass half as
// dear (Zen 5).
template <class V>
const unsigned char* SkipWithout(const unsigned char* p, const unsigned char* end, unsigned char a,
                                 unsigned char b) {
  const typename V::Vec x = V::Splat(a), y = V::Splat(b);
  for (; end - p >= 128; p += 128) {
    const typename V::Vec low = V::Load(p), high = V::Load(p + 64);
    const typename V::Vec least = V::Min(V::Min(V::Xor(low, x), V::Xor(low, y)),
                                         V::Min(V::Xor(high, x), V::Xor(high, y)));
    if (V::ZeroBytes(least) != 0) break;
  }
  return p;
}

// Up to the first CR or mark only those two are looked for, so that input without CR
// costs no more than a plain pass over it. From there lone CRs are looked for in the same
// pass as the mark and the CRs, as a second pass over a block costs more than the
// compares in it, until one is found; after it, only the mark. Whether an LF follows each
// byte comes from the masks of LFs of this 64 and the next, loaded a step ahead: a load
// one byte on crosses a cache line, and moving the bytes across lanes costs more than one
// compare.
template <class V>
ControlBytes FindControlBytesByMasks(const unsigned char* begin, std::size_t size) {
  const typename V::Vec stop = V::Splat(EndOfInputMark);
  const typename V::Vec cr = V::Splat('\r');
  const typename V::Vec lf = V::Splat('\n');
  const unsigned char* const end = begin + size;
  typename V::Mask crs = 0, lone = 0;
  const unsigned char* p = SkipWithout<V>(begin, end, EndOfInputMark, '\r');
  if (end - p >= 128) {
    typename V::Vec v = V::Load(p);
    typename V::Mask lfs = V::EqMask(v, lf);
    for (; end - p >= 128; p += 64) {
      if (V::EqMask(v, stop) != 0) break;
      const typename V::Vec next = V::Load(p + 64);
      const typename V::Mask nextLfs = V::EqMask(next, lf);
      const typename V::Mask here = V::EqMask(v, cr);
      crs |= here;
      lone |= here & ~(lfs >> 1 | nextLfs << 63);
      v = next;
      lfs = nextLfs;
      if (lone != 0) {
        p = SkipWithout<V>(p + 64, end, EndOfInputMark, EndOfInputMark);
        break;
      }
    }
  }
  // What is left after the last full step, or from the chunk that holds the mark.
  for (; end - p > 64; p += 64) {
    const typename V::Vec v = V::Load(p);
    if (V::EqMask(v, stop) != 0) break;
    const typename V::Mask here = V::EqMask(v, cr);
    crs |= here;
    lone |= V::NeMaskWhere(here, V::Load(p + 1), lf);
  }
  const int left = static_cast<int>(end - p < 64 ? end - p : 64);
  const typename V::Vec v = V::LoadFirst(p, left);
  const typename V::Mask marks = V::EqMask(v, stop) & FirstBits(left);
  const int before = marks != 0 ? std::countr_zero(marks) : left;
  crs |= V::EqMask(v, cr) & FirstBits(before);
  const unsigned char* const kept = p + before;
  return {static_cast<std::size_t>(kept - begin), crs != 0,
          lone != 0 || HasLoneCrInLast<V>(p, kept)};
}

}  // namespace Scan::Generic

// The operations on 64 bytes at once and their masks that the algorithms written for
// forms whose vectors hold 64 bytes use (echo_slots.h, crs_compress.h, control_masks.h,
// search_tables.h), besides those of generic.h. Such a form's struct of operations
// has, with Width 64:
//
//   Mask                       64 bits, bit i for byte i
//   EqMask(a, b)               bit i set where bytes i of a and b are equal
//   NeMaskWhere(m, a, b)       bit i set where bit i of m is set and bytes i differ
//   SignBits(v)                bit i set where byte i of v is 0x80 or more
//   ZeroBytes(v)               bit i set where byte i of v is 0
//   Xor(a, b), Min(a, b)       bytewise; Min of bytes as unsigned
//   AsciiBits(v)               bit i set where byte i of v is below 0x80
//   AnyWhere(mask, v)          true when byte i of v is not 0 for some i of mask
//   Permute(index, v)          byte i is byte index[i] % 64 of v
//   Permute2(a, index, b)      byte i is byte index[i] % 64 of a, or of b where bit 6
//                              of index[i] is set: a table of 128 bytes
//   Select(mask, a, b)         byte i of b where bit i of mask is set, else of a
//   KeepWhere(mask, v)         byte i of v where bit i of mask is set, else 0
//   Compress(mask, v)          the bytes of v whose bits are set, in order, then zeros
//   LoadFirst(p, n)            the n bytes from p (0 <= n <= 64), then zeros; reads no
//                              byte past p + n, nor faults on one
//   StoreFirst(p, n, v)        the first n bytes of v to p, and nothing past p + n
//   Or3(a, b, c)
#pragma once

#include <cstdint>

namespace Scan::Generic {

// The mask of the first n bytes of 64: none for n <= 0, all for n >= 64.
constexpr std::uint64_t FirstBits(int n) {
  if (n <= 0) return 0;
  return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
}

}  // namespace Scan::Generic

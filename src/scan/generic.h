// The vector scans, each written once for any vector width. A form's file defines a
// struct of vector operations and instantiates these templates with it:
//
//   Vec, Width                 a vector and the bytes it holds (16 or 32; 64 is a multiple)
//   Load(p), Store(p, v)       unaligned
//   Splat(c), Eq(a, b), And(a, b), Or(a, b), AndNot(a, b) (not a, and b)
//   Any(v)                     true when any byte of v is not 0
//   Bits64(v)                  for 64 / Width vectors of 0x00 or 0xFF bytes: bit i set
//                              where byte i is 0xFF, counting through the vectors in order
//   Table(p)                   a 16-byte table, repeated across the vector
//   Lookup(table, v)           each byte of v, a value 0..15, replaced by its table entry
//   LowNibbles(v), HighNibbles(v)
//   AsciiLowNibbles(v)         for bytes below 0x80 an index that Lookup reads as their
//                              low nibble, for the others any index
//   Splat16, Load16, Store16, Eq16, Bits16, StoreLow8(p, v), Shuffle16(v, index)
//                              16-byte operations for the clean-up of CRs
//   Load8(p), Or16(a, b)       8 bytes into the low half of a 16-byte vector, the rest 0;
//                              for the echo where line ends are dense
//
// Each algorithm has its own file in scan/generic/; this one brings these in for a
// form's file. The algorithms for forms of 64-byte vectors with masks, permutes and a
// compress (masks.h lists those operations) are included by such a form's file itself.
// Only GCC and Clang build the vector forms (CMake sees to it), so GNU attributes may be
// used in them.
#pragma once

#include "scan/generic/chunk.h"
#include "scan/generic/control.h"
#include "scan/generic/crs.h"
#include "scan/generic/echo.h"
#include "scan/generic/search.h"

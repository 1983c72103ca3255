// Every form of the scans by name, so that tests can hold each one that the build holds
// against the same model, whichever one the processor would pick.
#pragma once

#include "scan/scan.h"

// Plain C++ with no vector instructions; also the tail of every vector form.
namespace Scan::Portable {
#include "scan/signatures.inc"

// `search` goes on over the places [from, to) of its range: the fingerprints there,
// the last first or the first first; for the places that the vector forms leave over.
void SearchBackwards(LastMatchSearch& search, const unsigned char* from, const unsigned char* to);
void SearchForwards(TextsInSearch& search, const unsigned char* from, const unsigned char* to);

// The last position in [from, to) that the prefilter passes, reading up to `end`.
const unsigned char* LastCandidateIn(const TextSet& set, unsigned wanted,
                                     const unsigned char* from, const unsigned char* to,
                                     const unsigned char* end);
}  // namespace Scan::Portable

// x86-64 with SSSE3, 16 bytes a vector: in builds for x86-64 only.
namespace Scan::Ssse3 {
#include "scan/signatures.inc"
}  // namespace Scan::Ssse3

// x86-64 with AVX2, 32 bytes a vector: in builds for x86-64 only.
namespace Scan::Avx2 {
#include "scan/signatures.inc"
}  // namespace Scan::Avx2

// x86-64 with AVX-512 F, BW, VL, VBMI and VBMI2, 64 bytes a vector: in builds for x86-64
// only.
namespace Scan::Avx512 {
#include "scan/signatures.inc"
}  // namespace Scan::Avx512

// 64-bit ARM with NEON, 16 bytes a vector: in builds for aarch64 only.
namespace Scan::Neon {
#include "scan/signatures.inc"
}  // namespace Scan::Neon

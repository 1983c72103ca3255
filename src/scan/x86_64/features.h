// What an x86-64 processor and its system offer the vector forms: the processor's own
// extensions, as CPUID reports them, and which register state the system saves across a
// switch of threads, as XGETBV reports it; and the one rule that picks the best form from
// them. A processor may have AVX2 or AVX-512 while its system does not save the YMM or
// the opmask and ZMM registers; such a form must not run there.
#pragma once

#include <cstdint>

namespace Scan::X86 {

struct Features {
  bool Ssse3 = false, Avx2 = false;
  bool Avx512F = false, Avx512Bw = false, Avx512Vl = false, Avx512Vbmi = false,
       Avx512Vbmi2 = false;
  // What the AVX-512 form's file is compiled for besides: every processor with AVX-512
  // has them, but the pick does not take that on trust.
  bool Popcnt = false, Bmi1 = false, Bmi2 = false, Lzcnt = false;
  bool OsXsave = false;    // the system has enabled XGETBV
  std::uint64_t Xcr0 = 0;  // the state it saves; 0 without OsXsave
};

// The bits of XCR0 that the AVX2 form needs saved, SSE and AVX, and that the AVX-512 form
// needs besides: the opmask registers, the upper halves of ZMM0-15 and ZMM16-31.
constexpr std::uint64_t AvxState = 0x02 | 0x04;
constexpr std::uint64_t Avx512State = AvxState | 0x20 | 0x40 | 0x80;

Features ThisProcessor();

// True when the AVX-512 form (F, BW, VL, VBMI, VBMI2) may run.
bool RunsAvx512(const Features& f);

enum class Form { Portable, Ssse3, Avx2, Avx512 };

// The best form that a processor and its system with the features `f` run.
Form Best(const Features& f);

}  // namespace Scan::X86

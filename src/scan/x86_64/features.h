// What an x86-64 processor and its system offer the AVX-512 form: the processor's own
// extensions, as CPUID reports them, and which register state the system saves across a
// switch of threads, as XGETBV reports it. A processor may have AVX-512 while its system
// does not save the opmask and ZMM registers; the form must not run there.
#pragma once

#include <cstdint>

namespace Scan::X86 {

struct Features {
  bool Avx512F = false, Avx512Bw = false, Avx512Vl = false, Avx512Vbmi = false,
       Avx512Vbmi2 = false;
  // What the AVX-512 form's file is compiled for besides: every processor with AVX-512
  // has them, but the pick does not take that on trust.
  bool Popcnt = false, Bmi1 = false, Bmi2 = false, Lzcnt = false;
  bool OsXsave = false;    // the system has enabled XGETBV
  std::uint64_t Xcr0 = 0;  // the state it saves; 0 without OsXsave
};

// The bits of XCR0 that the AVX-512 form needs saved: SSE, AVX, the opmask registers,
// the upper halves of ZMM0-15 and ZMM16-31.
constexpr std::uint64_t Avx512State = 0x02 | 0x04 | 0x20 | 0x40 | 0x80;

Features ThisProcessor();

// True when the AVX-512 form (F, BW, VL, VBMI, VBMI2) may run.
bool RunsAvx512(const Features& f);

}  // namespace Scan::X86

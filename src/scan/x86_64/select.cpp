// The one place that picks a form of the scans for an x86-64 processor, once, by what it
// has: AVX-512 where the system saves its registers too, else AVX2 where it saves the
// YMM registers, else SSSE3, else the portable form. What the processor has is read here
// with CPUID and XGETBV; the rule that picks from it is a function of those alone, so
// that tests hold it to every processor of each level. This file is compiled for plain
// x86-64, so that nothing here runs an instruction that the processor may lack.
#include <cpuid.h>

#include "scan/forms.h"
#include "scan/x86_64/features.h"

namespace Scan {

namespace X86 {

namespace {

struct Registers {
  unsigned Eax = 0, Ebx = 0, Ecx = 0, Edx = 0;
};

// CPUID leaf `leaf`, subleaf `sub`; all zero where the processor has no such leaf.
Registers Cpuid(unsigned leaf, unsigned sub) {
  Registers r;
  // The header of one compiler declares the highest leaf signed, another's unsigned.
  if (static_cast<unsigned>(__get_cpuid_max(leaf & 0x80000000u, nullptr)) < leaf) return r;
  __cpuid_count(leaf, sub, r.Eax, r.Ebx, r.Ecx, r.Edx);
  return r;
}

bool Bit(unsigned word, int bit) { return (word >> bit & 1) != 0; }

// XGETBV itself, by its encoding: the compiler's intrinsic wants this file compiled for
// XSAVE, which it must not be. Only run where CPUID reports OSXSAVE.
std::uint64_t ReadXcr0() {
  unsigned low = 0, high = 0;
  __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(low), "=d"(high) : "c"(0));
  return std::uint64_t{high} << 32 | low;
}

}  // namespace

Features ThisProcessor() {
  const Registers one = Cpuid(1, 0), seven = Cpuid(7, 0), extended = Cpuid(0x80000001u, 0);
  Features f;
  f.Ssse3 = Bit(one.Ecx, 9);
  f.Popcnt = Bit(one.Ecx, 23);
  f.OsXsave = Bit(one.Ecx, 27);
  f.Bmi1 = Bit(seven.Ebx, 3);
  f.Avx2 = Bit(seven.Ebx, 5);
  f.Bmi2 = Bit(seven.Ebx, 8);
  f.Avx512F = Bit(seven.Ebx, 16);
  f.Avx512Bw = Bit(seven.Ebx, 30);
  f.Avx512Vl = Bit(seven.Ebx, 31);
  f.Avx512Vbmi = Bit(seven.Ecx, 1);
  f.Avx512Vbmi2 = Bit(seven.Ecx, 6);
  f.Lzcnt = Bit(extended.Ecx, 5);
  if (f.OsXsave) f.Xcr0 = ReadXcr0();
  return f;
}

bool RunsAvx512(const Features& f) {
  return f.Avx512F && f.Avx512Bw && f.Avx512Vl && f.Avx512Vbmi && f.Avx512Vbmi2 && f.Popcnt &&
         f.Bmi1 && f.Bmi2 && f.Lzcnt && f.OsXsave && (f.Xcr0 & Avx512State) == Avx512State;
}

Form Best(const Features& f) {
  if (RunsAvx512(f)) return Form::Avx512;
  if (f.Avx2 && f.OsXsave && (f.Xcr0 & AvxState) == AvxState) return Form::Avx2;
  if (f.Ssse3) return Form::Ssse3;
  return Form::Portable;
}

}  // namespace X86

namespace {

using X86::Form;

const Form Picked = X86::Best(X86::ThisProcessor());

}  // namespace

const char* PickedForm() {
  constexpr const char* names[] = {"Portable", "Ssse3", "Avx2", "Avx512"};
  return names[static_cast<int>(Picked)];
}

#define TARNQUELL_PICK(call)                                                       \
  (Picked == Form::Avx512 ? Avx512::call                                           \
   : Picked == Form::Avx2 ? Avx2::call                                             \
   : Picked == Form::Ssse3 ? Ssse3::call : Portable::call)
#include "scan/select.inc"
#undef TARNQUELL_PICK

}  // namespace Scan

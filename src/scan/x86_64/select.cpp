// The one place that picks a form of the scans for an x86-64 processor, once, by what it
// has: AVX2, else SSSE3, else the portable form. This file is compiled for plain x86-64,
// so that nothing here runs an instruction that the processor may lack.
#include "scan/forms.h"

namespace Scan {

namespace {

enum class Form { Portable, Ssse3, Avx2 };

Form Pick() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return Form::Avx2;
  if (__builtin_cpu_supports("ssse3")) return Form::Ssse3;
  return Form::Portable;
}

const Form Picked = Pick();

}  // namespace

#define TARNQUELL_PICK(call) \
  (Picked == Form::Avx2 ? Avx2::call : Picked == Form::Ssse3 ? Ssse3::call : Portable::call)
#include "scan/select.inc"
#undef TARNQUELL_PICK

}  // namespace Scan

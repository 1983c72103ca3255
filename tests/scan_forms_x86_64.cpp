// The x86-64 vector forms, each where the processor can run it.
#include "scan_forms.h"

std::vector<ScanForm> VectorForms() {
  std::vector<ScanForm> forms;
  if (__builtin_cpu_supports("ssse3")) forms.push_back(TESTED_FORM(Ssse3));
  if (__builtin_cpu_supports("avx2")) forms.push_back(TESTED_FORM(Avx2));
  // The C++ runtime's own look at the processor, which counts AVX-512 only where the
  // system saves its registers: apart from the pick's, so that a fault there shows.
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
      __builtin_cpu_supports("avx512vbmi2")) {
    forms.push_back(TESTED_FORM(Avx512));
  }
  return forms;
}

// The x86-64 vector forms, each where the processor can run it.
#include "scan_forms.h"

std::vector<ScanForm> VectorForms() {
  std::vector<ScanForm> forms;
  if (__builtin_cpu_supports("ssse3")) forms.push_back(TESTED_FORM(Ssse3));
  if (__builtin_cpu_supports("avx2")) forms.push_back(TESTED_FORM(Avx2));
  return forms;
}

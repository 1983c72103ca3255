// The forms of the scans that this build holds and this processor can run, so that each
// is held against the same plain models. The portable form is always among them.
#pragma once

#include <vector>

#include "scan/forms.h"

struct ScanForm {
  const char* Name;
  decltype(&Scan::Portable::FindControlBytes) FindControlBytes;
  decltype(&Scan::Portable::FindLastByte) FindLastByte;
  decltype(&Scan::Portable::DropCarriageReturns) DropCarriageReturns;
  decltype(&Scan::Portable::EchoLines) EchoLines;
  decltype(&Scan::Portable::EchoLinesWithCr) EchoLinesWithCr;
  decltype(&Scan::Portable::LastMatch) LastMatch;
  decltype(&Scan::Portable::LastCandidate) LastCandidate;
  decltype(&Scan::Portable::TextsIn) TextsIn;
};

// One file per processor family defines this (chosen by CMake).
std::vector<ScanForm> VectorForms();

#define TESTED_FORM(ns)                                                          \
  ScanForm {                                                                             \
    #ns, Scan::ns::FindControlBytes, Scan::ns::FindLastByte,                              \
        Scan::ns::DropCarriageReturns,                                                   \
        Scan::ns::EchoLines, Scan::ns::EchoLinesWithCr, Scan::ns::LastMatch,             \
        Scan::ns::LastCandidate, Scan::ns::TextsIn                                       \
  }

inline std::vector<ScanForm> AllForms() {
  std::vector<ScanForm> forms = {TESTED_FORM(Portable)};
  for (const ScanForm& form : VectorForms()) forms.push_back(form);
  return forms;
}

// The NEON form, which every 64-bit ARM processor runs.
#include "scan_forms.h"

std::vector<ScanForm> VectorForms() { return {TESTED_FORM(Neon)}; }

// Builds with no vector form for their processor test the portable form alone.
#include "scan_forms.h"

std::vector<ScanForm> VectorForms() { return {}; }

// Builds without a vector form for their processor use the portable scans throughout.
#include "scan/forms.h"

namespace Scan {

#define TARNQUELL_PICK(call) Portable::call
#include "scan/select.inc"
#undef TARNQUELL_PICK

}  // namespace Scan

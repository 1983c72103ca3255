// Builds whose processor family has one form of the scans, or none, use that form
// throughout: NEON on 64-bit ARM, where every processor has it, and the portable form
// elsewhere. CMake names the form (TARNQUELL_SCAN_FORM), so that no check runs here.
#include "scan/forms.h"

namespace Scan {

#define TARNQUELL_NAME(form) #form
#define TARNQUELL_NAME_OF(form) TARNQUELL_NAME(form)
const char* PickedForm() { return TARNQUELL_NAME_OF(TARNQUELL_SCAN_FORM); }
#undef TARNQUELL_NAME_OF
#undef TARNQUELL_NAME

#define TARNQUELL_PICK(call) TARNQUELL_SCAN_FORM::call
#include "scan/select.inc"
#undef TARNQUELL_PICK

}  // namespace Scan

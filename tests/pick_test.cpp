// The form picked on this processor is the best one it runs, in every build, whichever
// forms the build holds: a build that should hold vector forms and holds none fails
// here too, where CI names the form (TARNQUELL_EXPECTED_FORM) as it runs the suite on
// this processor and under qemu as a processor of each level of the pick.
#include <gtest/gtest.h>

#include <cstdlib>

#include "scan_forms.h"

namespace {

TEST(Pick, TheBestFormThisProcessorRuns) {
  EXPECT_STREQ(Scan::PickedForm(), AllForms().back().Name);
  if (const char* expected = std::getenv("TARNQUELL_EXPECTED_FORM")) {
    EXPECT_STREQ(Scan::PickedForm(), expected);
  }
}

}  // namespace

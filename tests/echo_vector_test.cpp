// Each vector form of the echo that this build holds, whichever one the processor picks.
#include <gtest/gtest.h>

#include "echo_check.h"
#include "echo_vector.h"

namespace {

TEST(Echo, Sse2FormAgreesWithTheModel) {
  CheckEchoForm(Echo::Sse2::EchoLinesWithCr, [](const unsigned char* b, const unsigned char* e,
                                                unsigned char* o, bool& open, bool&) {
    return Echo::Sse2::EchoLines(b, e, o, open);
  });
}

}  // namespace

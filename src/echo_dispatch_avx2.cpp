// Picks the echo's vector form once, by what the processor has. This file is compiled for
// plain x86-64, so that nothing here runs an AVX2 instruction before the check.
#include "echo.h"
#include "echo_vector.h"

namespace Echo {

namespace {
const bool UseAvx2 = __builtin_cpu_supports("avx2");
}  // namespace

unsigned char* EchoLines(const unsigned char* begin, const unsigned char* end,
                         unsigned char* out, bool& open) {
  return UseAvx2 ? Avx2::EchoLines(begin, end, out, open) : Sse2::EchoLines(begin, end, out, open);
}

unsigned char* EchoLinesWithCr(const unsigned char* begin, const unsigned char* end,
                               unsigned char* out, bool& open, bool& droppedCr) {
  return UseAvx2 ? Avx2::EchoLinesWithCr(begin, end, out, open, droppedCr)
                 : Sse2::EchoLinesWithCr(begin, end, out, open, droppedCr);
}

}  // namespace Echo

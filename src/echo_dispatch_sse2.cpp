// Builds without an AVX2 form echo with SSE2 alone.
#include "echo.h"
#include "echo_vector.h"

namespace Echo {

unsigned char* EchoLines(const unsigned char* begin, const unsigned char* end,
                         unsigned char* out, bool& open) {
  return Sse2::EchoLines(begin, end, out, open);
}

unsigned char* EchoLinesWithCr(const unsigned char* begin, const unsigned char* end,
                               unsigned char* out, bool& open, bool& droppedCr) {
  return Sse2::EchoLinesWithCr(begin, end, out, open, droppedCr);
}

}  // namespace Echo

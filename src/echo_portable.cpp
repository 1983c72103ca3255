// Processors without a vector form echo with the portable loop.
#include "echo.h"

namespace Echo {

unsigned char* EchoLines(const unsigned char* begin, const unsigned char* end,
                         unsigned char* out, bool& open) {
  bool droppedCr = false;
  return EchoLinesPortable(begin, end, out, open, droppedCr);
}

unsigned char* EchoLinesWithCr(const unsigned char* begin, const unsigned char* end,
                               unsigned char* out, bool& open, bool& droppedCr) {
  return EchoLinesPortable(begin, end, out, open, droppedCr);
}

}  // namespace Echo

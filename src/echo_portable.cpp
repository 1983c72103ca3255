// Processors without a vector form echo with the portable loop.
#include "echo.h"

namespace Echo {

unsigned char* EchoLines(const unsigned char* begin, const unsigned char* end,
                         unsigned char* out, bool& open) {
  return EchoLinesPortable(begin, end, out, open);
}

}  // namespace Echo

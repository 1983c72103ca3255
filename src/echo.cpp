// The portable echo: one memchr and one copy per line.
#include "echo.h"

#include <cstring>

namespace Echo {

unsigned char* EchoLinesPortable(const unsigned char* begin, const unsigned char* end,
                                 unsigned char* out, bool& open) {
  for (const unsigned char* at = begin; at < end;) {
    if (!open) *out++ = EchoMark;
    open = true;
    const auto* lf = static_cast<const unsigned char*>(
        std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
    const unsigned char* stop = lf == nullptr ? end : lf;
    std::memcpy(out, at, static_cast<std::size_t>(stop - at));
    out += stop - at;
    if (lf == nullptr) break;
    // A CR before the LF was copied with the content and serves as the line end's CR.
    if (lf == at || lf[-1] != '\r') *out++ = '\r';
    *out++ = '\n';
    open = false;
    at = lf + 1;
  }
  return out;
}

}  // namespace Echo

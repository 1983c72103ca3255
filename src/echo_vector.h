// The vector forms of the echo, each with the contract of its namesake in echo.h.
#pragma once

namespace Echo::Sse2 {
unsigned char* EchoLines(const unsigned char* begin, const unsigned char* end,
                         unsigned char* out, bool& open);
unsigned char* EchoLinesWithCr(const unsigned char* begin, const unsigned char* end,
                               unsigned char* out, bool& open, bool& droppedCr);
}  // namespace Echo::Sse2

// Only in builds that compile it; called only on a processor that has AVX2.
namespace Echo::Avx2 {
unsigned char* EchoLines(const unsigned char* begin, const unsigned char* end,
                         unsigned char* out, bool& open);
unsigned char* EchoLinesWithCr(const unsigned char* begin, const unsigned char* end,
                               unsigned char* out, bool& open, bool& droppedCr);
}  // namespace Echo::Avx2

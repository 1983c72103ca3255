// The echo with AVX2, for processors that have it (this file alone is compiled for it):
// the SSE2 loop's plan with 64 bytes a step, which halves the steps a line takes.
#include <immintrin.h>

#include <bit>
#include <cstdint>

#include "echo.h"
#include "echo_vector.h"

namespace Echo::Avx2 {

namespace {

constexpr std::ptrdiff_t Step = 64;

struct Chunk {
  __m256i Low;
  __m256i High;
};

// Loads 64 bytes and stores them at `out` as they are.
Chunk CopyChunk(const unsigned char* at, unsigned char* out) {
  const Chunk c{_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)),
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32))};
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), c.Low);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), c.High);
  return c;
}

std::uint64_t Bits(__m256i low, __m256i high) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
         static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(high))) << 32;
}

// Where in the chunk `byte` stands, one bit a byte.
std::uint64_t Positions(const Chunk& c, __m256i byte) {
  return Bits(_mm256_cmpeq_epi8(c.Low, byte), _mm256_cmpeq_epi8(c.High, byte));
}

// Where either byte stands.
std::uint64_t Positions(const Chunk& c, __m256i one, __m256i other) {
  return Bits(_mm256_or_si256(_mm256_cmpeq_epi8(c.Low, one), _mm256_cmpeq_epi8(c.Low, other)),
              _mm256_or_si256(_mm256_cmpeq_epi8(c.High, one), _mm256_cmpeq_epi8(c.High, other)));
}

// The line end at `out`, and the next line's mark when more input follows.
unsigned char* EndLine(unsigned char* out, const unsigned char* at, const unsigned char* end,
                       bool& open) {
  *out++ = '\r';
  *out++ = '\n';
  if (at < end) {
    *out++ = EchoMark;
  } else {
    open = false;
  }
  return out;
}

}  // namespace

unsigned char* EchoLines(const unsigned char* begin, const unsigned char* end,
                         unsigned char* out, bool& open) {
  const __m256i lf = _mm256_set1_epi8('\n');
  const unsigned char* at = begin;
  if (!open && at < end) *out++ = EchoMark;
  open = open || at < end;
  // Invariant: the current line's mark is written, and every byte of it before `at` is
  // copied to just before `out`.
  while (end - at >= Step) {
    const std::uint64_t bits = Positions(CopyChunk(at, out), lf);
    if (bits == 0) {
      at += Step;
      out += Step;
      continue;
    }
    const int k = std::countr_zero(bits);
    at += k + 1;
    out = EndLine(out + k, at, end, open);
  }
  bool droppedCr = false;  // there is no CR here to drop
  return EchoLinesPortable(at, end, out, open, droppedCr);
}

unsigned char* EchoLinesWithCr(const unsigned char* begin, const unsigned char* end,
                               unsigned char* out, bool& open, bool& droppedCr) {
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i cr = _mm256_set1_epi8('\r');
  const unsigned char* at = begin;
  if (!open && at < end) *out++ = EchoMark;
  open = open || at < end;
  // The same invariant; a CR is always seen before an LF that follows it, so an LF seen
  // first had no CR before it.
  while (end - at >= Step) {
    const std::uint64_t bits = Positions(CopyChunk(at, out), lf, cr);
    if (bits == 0) {
      at += Step;
      out += Step;
      continue;
    }
    const int k = std::countr_zero(bits);
    out += k;
    if (at[k] == '\r' && (at + k + 1 == end || at[k + 1] != '\n')) {
      droppedCr = true;  // the output does not move past it, so it is gone
      at += k + 1;
      continue;
    }
    at += at[k] == '\r' ? k + 2 : k + 1;
    out = EndLine(out, at, end, open);
  }
  return EchoLinesPortable(at, end, out, open, droppedCr);
}

}  // namespace Echo::Avx2

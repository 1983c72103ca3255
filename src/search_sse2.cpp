// The byte scans with SSE2, which every x86-64 processor has, so no run-time dispatch is
// needed. Each loop handles 16 positions at a time and leaves the rest to the portable
// form.
#include <emmintrin.h>

#include <bit>
#include <cstring>

#include "search.h"

namespace Search {

namespace {

__m128i Load(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

unsigned Bits(__m128i mask) { return static_cast<unsigned>(_mm_movemask_epi8(mask)); }

// A probe compares (byte | Case) with Value: for a letter under Fold, Case is 0x20 and
// Value the lower-case letter, so both cases meet it; otherwise the byte must equal.
struct Probe {
  __m128i Case;
  __m128i Value;
};

Probe MakeProbe(const Needle& needle, std::size_t offset) {
  const auto c = static_cast<unsigned char>(needle.Text[offset]);
  const bool letter = needle.Fold && c >= 'A' && c <= 'Z';
  return {_mm_set1_epi8(static_cast<char>(letter ? 0x20 : 0)),
          _mm_set1_epi8(static_cast<char>(letter ? (c | 0x20) : c))};
}

__m128i ProbeHits(const Probe& probe, const unsigned char* p) {
  return _mm_cmpeq_epi8(_mm_or_si128(Load(p), probe.Case), probe.Value);
}

}  // namespace

const unsigned char* Find(const Needle& needle, const unsigned char* begin,
                          const unsigned char* end) {
  const std::size_t size = needle.Text.size();
  const std::size_t hay = static_cast<std::size_t>(end - begin);
  if (hay < size) return nullptr;
  // Positions [0, starts) may begin a match; a full vector of them keeps every probe
  // load inside [begin, end), since each probe offset is below `size`.
  const std::size_t starts = hay - size + 1;
  const Probe a = MakeProbe(needle, needle.ProbeA);
  const Probe b = MakeProbe(needle, needle.ProbeB);
  std::size_t i = 0;
  for (; i + 16 <= starts; i += 16) {
    const unsigned char* base = begin + i;
    unsigned bits = Bits(_mm_and_si128(ProbeHits(a, base + needle.ProbeA),
                                       ProbeHits(b, base + needle.ProbeB)));
    while (bits != 0) {
      const unsigned char* at = base + std::countr_zero(bits);
      if (MatchesAt(needle, at)) return at;
      bits &= bits - 1;
    }
  }
  return FindPortable(needle, begin + i, end);
}

const unsigned char* FindLastByte(const unsigned char* begin, const unsigned char* end,
                                  unsigned char byte) {
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(byte));
  while (end - begin >= 16) {
    const unsigned bits = Bits(_mm_cmpeq_epi8(Load(end - 16), wanted));
    if (bits != 0) return end - 16 + (std::bit_width(bits) - 1);
    end -= 16;
  }
  return FindLastBytePortable(begin, end, byte);
}

bool HasLoneCr(const unsigned char* begin, const unsigned char* end) {
  // LF input has no CR at all, and memchr finds that out fastest.
  const void* first = std::memchr(begin, '\r', static_cast<std::size_t>(end - begin));
  if (first == nullptr) return false;
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const unsigned char* p = static_cast<const unsigned char*>(first);
  // Each step tests 64 bytes and reads one more: the byte after the last of them.
  for (; end - p >= 65; p += 64) {
    __m128i lone = _mm_setzero_si128();
    for (int i = 0; i < 64; i += 16) {
      const __m128i crs = _mm_cmpeq_epi8(Load(p + i), cr);
      lone = _mm_or_si128(lone, _mm_andnot_si128(_mm_cmpeq_epi8(Load(p + i + 1), lf), crs));
    }
    if (Bits(lone) != 0) return true;
  }
  return HasLoneCrPortable(p, end);
}

}  // namespace Search

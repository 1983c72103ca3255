// The echo with no branch on the bytes: each input byte is given three output slots,
// which hold the byte itself and two that are dropped; for an LF the CR, the LF and the
// next line's mark; and for a CR none at all, whether it is lone or stands before an LF,
// whose slots write the CR anyway. So 64 input bytes make 192 slots, three windows of
// 64, and each window is spread from the input by one byte permute, given the line ends
// by one blend and packed by one compress of the slots that are kept: the same work
// whatever the bytes, and nothing carried from one chunk to the next. Three stores of 64
// bytes and three compresses cost more than the ways of echo.h where a chunk holds one
// or two LFs or nothing but LFs, so those chunks go such ways (SlotWays), and input of
// lines of one length the learnt way. Needs masks.h.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "scan/forms.h"
#include "scan/generic/echo.h"
#include "scan/generic/masks.h"

namespace Scan::Generic {

// Slot s of window w stands for input byte (64w + s) / 3, as its slot (64w + s) % 3.
struct SlotWindows {
  std::array<std::array<unsigned char, 64>, 3> Source;   // the input byte of each slot
  std::array<std::array<unsigned char, 64>, 3> LineEnd;  // what each slot holds for an LF
  // The byte that decides each slot: a first slot is kept unless its byte is a CR, the
  // others only where it is an LF; so one compare tells every slot, less the first slots.
  std::array<std::array<unsigned char, 64>, 3> Decides;
  std::array<std::uint64_t, 3> First;                    // the first slot of each byte
};

constexpr SlotWindows MakeSlotWindows() {
  constexpr unsigned char lineEnd[3] = {'\r', '\n', EchoMark};
  SlotWindows windows{};
  for (int w = 0; w < 3; ++w) {
    for (int s = 0; s < 64; ++s) {
      const int slot = 64 * w + s;
      windows.Source[w][s] = static_cast<unsigned char>(slot / 3);
      windows.LineEnd[w][s] = lineEnd[slot % 3];
      windows.Decides[w][s] = slot % 3 == 0 ? '\r' : '\n';
      if (slot % 3 == 0) windows.First[w] |= std::uint64_t{1} << s;
    }
  }
  return windows;
}

inline constexpr SlotWindows Slots = MakeSlotWindows();

// The echo of the 64-byte chunk `in` to `out`, of its first `slots` slots (all 192 but
// in the last, short chunk of a range). Each window stores 64 bytes, which may run past
// the end that it returns.
template <class V, bool WithCr>
[[gnu::always_inline]] inline unsigned char* EchoBySlots(typename V::Vec in, unsigned char* out,
                                                         int slots) {
  const typename V::Vec lf = V::Splat('\n');
  for (int w = 0; w < 3; ++w) {
    const typename V::Vec x = V::Permute(V::Load(Slots.Source[w].data()), in);
    const typename V::Mask lfs = V::EqMask(x, lf);
    typename V::Mask keep = WithCr ? Slots.First[w] ^ V::EqMask(x, V::Load(Slots.Decides[w].data()))
                                   : Slots.First[w] | lfs;
    keep &= FirstBits(slots - 64 * w);
    V::Store(out, V::Compress(keep, V::Select(lfs, x, V::Load(Slots.LineEnd[w].data()))));
    out += std::popcount(keep);
  }
  return out;
}

// Input with `WithCr` false holds no CR. The last chunk of the range, short or not, is
// loaded only as far as the range goes, and an LF at the very end takes back the mark
// that its slots wrote, as no line follows it yet.
template <class V, bool WithCr>
unsigned char* EchoLinesBySlots(const unsigned char* begin, const unsigned char* end,
                                unsigned char* out, bool& open) {
  if (begin == end) return out;
  if (!open) *out++ = EchoMark;
  const unsigned char* at = begin;
  for (; end - at > 64; at += 64) out = EchoBySlots<V, WithCr>(V::Load(at), out, 192);
  const int left = static_cast<int>(end - at);
  out = EchoBySlots<V, WithCr>(V::LoadFirst(at, left), out, 3 * left);
  open = end[-1] != '\n';
  return open ? out : out - 1;
}

// The echo of a chunk with exactly two LFs and no lone CR: the chunk, then for each LF the
// line end (over its CR, where it has one) and the 64 bytes after it, read again, which
// reach past the chunk's end. Where a vector holds the whole chunk, that is three
// stores, against three of 64 bytes and three compresses for the slots.
template <class V>
[[gnu::always_inline]] inline unsigned char* EchoTwo(const unsigned char* at, unsigned char* out,
                                                      const Breaks& breaks) {
  static_assert(V::Width == 64);
  const std::uint64_t second = breaks.Lfs & (breaks.Lfs - 1);
  const std::uint64_t crBefore = CrBefore(breaks);
  const int first = std::countr_zero(breaks.Lfs);
  const int last = std::countr_zero(second);
  V::Store(out, V::Load(at));
  for (const int k : {first, last}) {
    const int before = static_cast<int>(crBefore >> k & 1);
    std::memcpy(out + k - before, LineEnd, sizeof LineEnd);
    out += 2 - before;
    V::Store(out + k + 1, V::Load(at + k + 1));
  }
  return out + 64;
}

// At most two LFs, and no lone CR.
constexpr bool FitsTwo(const Breaks& b) {
  const std::uint64_t second = b.Lfs & (b.Lfs - 1);
  return (second & (second - 1)) == 0 && LoneCrs(b) == 0;
}

// The ways of a chunk for such forms: those of one LF or two, and that of empty lines of
// echo.h, which store less, where they fit, and the slots for every other chunk; a range
// too short for the loop, and what is left after it, by the slots as well.
template <class V, bool WithCr>
struct SlotWays {
  [[gnu::always_inline]] static unsigned char* Chunk(const unsigned char* at, unsigned char* out,
                                                     const Breaks& breaks) {
    if (FitsOne(breaks)) return EchoOne<V>(at, out, breaks);
    if (FitsTwo(breaks)) return EchoTwo<V>(at, out, breaks);
    if (breaks.Lfs == ~std::uint64_t{0}) return EchoEmpty<V>(out);
    return EchoBySlots<V, WithCr>(V::Load(at), out, 192);
  }
  static unsigned char* Rest(const unsigned char* at, const unsigned char* end, unsigned char* out,
                             bool& open) {
    return EchoLinesBySlots<V, WithCr>(at, end, out, open);
  }
};

}  // namespace Scan::Generic

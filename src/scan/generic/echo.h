// The echo: a block's lines written out with the mark in front of each and CR LF at its
// end, lone CRs dropped. Each chunk goes the way that costs least for its breaks: a plain
// copy for none, the loaded vectors shifted for one, a walk over a few, and tables of
// shuffles, 8 bytes at a time, where they are dense.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "scan/forms.h"
#include "scan/generic/chunk.h"

namespace Scan::Generic {

// A chunk of 64 empty lines: the line end of each and the mark of the next.
constexpr std::array<unsigned char, 192> MakeEmptyLines() {
  std::array<unsigned char, 192> lines{};
  for (int i = 0; i < 192; i += 3) {
    lines[i] = '\r';
    lines[i + 1] = '\n';
    lines[i + 2] = EchoMark;
  }
  return lines;
}

inline constexpr std::array<unsigned char, 192> EmptyLines = MakeEmptyLines();
inline constexpr unsigned char LineEnd[4] = {'\r', '\n', EchoMark, 0};

// The breaks of a chunk where the echo stops copying: every LF, and with `WithCr` every
// lone CR, which writes nothing. A CR right before an LF is copied with its piece and
// taken back by the LF (`CrBefore`), so CR LF input costs no more breaks than LF input.
struct Breaks {
  std::uint64_t All;
  std::uint64_t Lfs;
  std::uint64_t CrBefore;
  std::uint64_t Crs;
};

// A CR in the last byte of a chunk is a break as well, whatever follows it: dropping it
// there gives the same output and keeps chunks apart.
template <class V, bool WithCr>
Breaks FindBreaks(const Chunk<V>& c) {
  const std::uint64_t lfs = Matching<V>(c, V::Splat('\n'));
  if constexpr (!WithCr) {
    return {lfs, lfs, 0, 0};
  } else {
    const std::uint64_t crs = Matching<V>(c, V::Splat('\r'));
    return {lfs | (crs & ~(lfs >> 1)), lfs, crs << 1 & lfs, crs};
  }
}

// Where breaks are dense the walk over them costs more than a fixed amount of work for
// each 8 bytes: the echo of a CR is nothing and that of an LF is CR LF and the next mark,
// whatever stands around them, so 8 bytes at a time are freed of their CRs and expanded
// through tables, with no branch at all. Dropping CRs costs a shuffle more for each 8
// bytes, so chunks with CRs take that path only where their breaks are denser still
// (progress lines, with a CR every dozen bytes, echo faster by the walk).
constexpr int DenseBreaks = 6;
constexpr int DenseBreaksWithCr = 10;

// For each mask of LFs among 8 bytes, where each output byte comes from: the input byte,
// or for an LF the CR (index 8), the LF itself and the mark (index 9); the last entry
// holds how many bytes that makes.
using Expansion = std::array<std::array<unsigned char, 32>, 256>;
constexpr int ExpandedCount = 31;
constexpr int CrIndex = 8;
constexpr int MarkIndex = 9;

constexpr Expansion MakeExpansion() {
  Expansion table{};
  for (int mask = 0; mask < 256; ++mask) {
    int n = 0;
    for (int i = 0; i < 8; ++i) {
      const bool lf = (mask >> i & 1) != 0;
      if (lf) table[mask][n++] = CrIndex;
      table[mask][n++] = static_cast<unsigned char>(i);
      if (lf) table[mask][n++] = MarkIndex;
    }
    table[mask][ExpandedCount] = static_cast<unsigned char>(n);
  }
  return table;
}

inline constexpr Expansion ExpansionTable = MakeExpansion();

// For each mask of CRs among 8 bytes, the indexes of the other bytes in order; the places
// after them take the CR of index 8, which is no LF, and places 8 and 9 keep theirs. The
// last entry, which the expansion never picks, holds how many CRs there are (a table,
// since not every processor of a form counts bits in one instruction).
using CrDrop = std::array<std::array<unsigned char, 16>, 256>;
constexpr int CrCount = 15;

constexpr CrDrop MakeCrDrop() {
  CrDrop table{};
  for (int mask = 0; mask < 256; ++mask) {
    int n = 0;
    for (int i = 0; i < 8; ++i) {
      if ((mask >> i & 1) == 0) table[mask][n++] = static_cast<unsigned char>(i);
    }
    const int crs = 8 - n;
    while (n < 16) table[mask][n++] = CrIndex;
    table[mask][MarkIndex] = MarkIndex;
    table[mask][CrCount] = static_cast<unsigned char>(crs);
  }
  return table;
}

inline constexpr CrDrop CrDropTable = MakeCrDrop();

// The echo of 8 bytes whose LFs and CRs are the low bits of `lfs` and `crs`. Stores 32
// bytes, of which those up to the returned end are the echo.
template <class V, bool WithCr>
[[gnu::always_inline]] inline unsigned char* EchoEight(const unsigned char* at, unsigned char* out,
                                                        unsigned lfs, unsigned crs) {
  static constexpr unsigned char Extra[16] = {0, 0, 0, 0, 0, 0, 0, 0, '\r', EchoMark};
  auto v = V::Or16(V::Load8(at), V::Load16(Extra));
  int dropped = 0;
  if constexpr (WithCr) {
    v = V::Shuffle16(v, CrDropTable[crs].data());
    dropped = CrDropTable[crs][CrCount];
    lfs = V::Bits16(V::Eq16(v, V::Splat16('\n'))) & 0xFF;
  }
  const auto& expand = ExpansionTable[lfs];
  V::Store16(out, V::Shuffle16(v, expand.data()));
  V::Store16(out + 16, V::Shuffle16(v, expand.data() + 16));
  return out + expand[ExpandedCount] - dropped;
}

// True when `bits` has at least `n` bits set, for n > 0.
constexpr bool AtLeast(std::uint64_t bits, int n) {
  for (int i = 1; i < n; ++i) bits &= bits - 1;
  return bits != 0;
}

template <class V, bool WithCr>
unsigned char* EchoDense(const unsigned char* at, unsigned char* out, const Breaks& breaks) {
  for (int i = 0; i < 64; i += 8) {
    out = EchoEight<V, WithCr>(at + i, out, static_cast<unsigned>(breaks.Lfs >> i & 0xFF),
                               static_cast<unsigned>(breaks.Crs >> i & 0xFF));
  }
  return out;
}

// The walk over a chunk's breaks where they are several but not dense. Each vector of
// the chunk is stored where the breaks before it put it, and each break's line end is
// followed by the bytes after it up to the end of its vector, read again.
template <class V, bool WithCr>
[[gnu::always_inline]] inline unsigned char* EchoSparse(const unsigned char* at,
                                                         unsigned char* out,
                                                         const Breaks& breaks) {
  // Where the echo of the chunk's byte 0 would stand with the breaks met so far.
  unsigned char* base = out;
  std::uint64_t left = breaks.All;
  for (int i = 0; i < 64 / V::Width; ++i) {
    // Read again rather than taken from `c`: the compiler would keep all of `c` on the
    // stack for a loop that it does not unroll, two stores more for every chunk.
    V::Store(base + i * V::Width, V::Load(at + i * V::Width));
    const std::uint64_t rest =
        (i + 1) * V::Width < 64 ? left & (~std::uint64_t{0} << ((i + 1) * V::Width)) : 0;
    for (std::uint64_t mine = left & ~rest; mine != 0; mine &= mine - 1) {
      const int k = std::countr_zero(mine);
      int before = 0;
      if constexpr (WithCr) before = static_cast<int>(breaks.CrBefore >> k & 1);
      // The line end and the next line's mark, kept only where the break is an LF.
      std::memcpy(base + k - before, LineEnd, sizeof LineEnd);
      if constexpr (WithCr) {
        base += 3 * static_cast<int>(breaks.Lfs >> k & 1) - 1 - before;
      } else {
        base += 2;
      }
      V::Store(base + k + 1, V::Load(at + k + 1));
    }
    left = rest;
  }
  return base + 64;
}

// A chunk with one break, at `k`. What limits the echo is how many stores it makes, more
// than a branch mispredicted, which the stores waiting to be written cover: so the vectors
// of the chunk are stored as they were loaded, those after the break where the line end
// puts them, and only the bytes from the break to the end of its vector are read again.
template <class V, bool WithCr>
[[gnu::always_inline]] inline unsigned char* EchoOne(const unsigned char* at, const Chunk<V>& c,
                                                      unsigned char* out,
                                                      const Breaks& breaks) {
  const int k = std::countr_zero(breaks.All);
  // How far the echo of the bytes after the break stands from where they were read.
  int shift = 2;
  int before = 0;
  if constexpr (WithCr) {
    before = static_cast<int>(breaks.CrBefore >> k & 1);
    shift = (breaks.Lfs >> k & 1 ? 2 : -1) - before;
  }
  for (int i = 0; i < 64 / V::Width; ++i) {
    V::Store(out + i * V::Width + (i * V::Width > k ? shift : 0), c.Part[i]);
  }
  // The line end's fourth byte is overwritten by the first byte after it.
  std::memcpy(out + k - before, LineEnd, sizeof LineEnd);
  V::Store(out + k + 1 + shift, V::Load(at + k + 1));
  return out + 64 + shift;
}

// The echo of the 64 bytes at `at`, loaded in `c`, by the way that costs least for their
// breaks.
template <class V, bool WithCr>
[[gnu::always_inline]] inline unsigned char* EchoChunk(const unsigned char* at, const Chunk<V>& c,
                                                        unsigned char* out, const Breaks& breaks) {
  if (breaks.All == 0) {
    StoreChunk<V>(out, c);
    return out + 64;
  }
  if ((breaks.All & (breaks.All - 1)) == 0) return EchoOne<V, WithCr>(at, c, out, breaks);
  if (!AtLeast(breaks.All, DenseBreaks)) return EchoSparse<V, WithCr>(at, out, breaks);
  if (breaks.Lfs == ~std::uint64_t{0}) {
    for (int i = 0; i < 192; i += 64) Copy64<V>(EmptyLines.data() + i, out + i);
    return out + 192;
  }
  if (breaks.Crs == 0) return EchoDense<V, false>(at, out, breaks);
  if (AtLeast(breaks.All, DenseBreaksWithCr)) return EchoDense<V, WithCr>(at, out, breaks);
  return EchoSparse<V, WithCr>(at, out, breaks);
}

// Input with `WithCr` false holds no CR.
template <class V, bool WithCr>
unsigned char* Echo(const unsigned char* begin, const unsigned char* end, unsigned char* out,
                    bool& open) {
  const unsigned char* at = begin;
  if (end - at < 128) return Portable::EchoLinesWithCr(at, end, out, open);
  if (!open) *out++ = EchoMark;
  open = true;
  // Invariant: the mark of the line that holds `at` is written, and the input before
  // `at` is echoed to just before `out`.
  // The bytes after a break are copied as a vector that may run past the next break or
  // the chunk's end, to be overwritten by what follows; such a copy reads up to
  // 63 + Width bytes past `at`, within the 128 that the loop stops short of `end`.
  do {
    const Chunk<V> c = LoadChunk<V>(at);
    out = EchoChunk<V, WithCr>(at, c, out, FindBreaks<V, WithCr>(c));
    at += 64;
  } while (end - at >= 128);
  // At least 64 bytes are left, so the mark written after a last LF has its line.
  return Portable::EchoLinesWithCr(at, end, out, open);
}

}  // namespace Scan::Generic

// The echo: a block's lines written out with the mark in front of each and CR LF at its
// end, lone CRs dropped. Each chunk of 64 bytes goes one of a few ways, each with a fixed
// amount of work that does not depend on where in the chunk its line ends stand, so that
// a fresh block costs what a block learnt by the branch predictor costs: long lines as
// the loaded vectors shifted, short ones through tables of shuffles, 8 bytes at a time,
// and a chunk of empty lines as a constant. Which way a chunk goes is a branch, but one
// that a kind of log takes the same way nearly always. Lone CRs, which the program
// cleans away before it echoes, go by a walk over the breaks. Input whose lines are all
// of one length, or long, goes a learnt way instead: there a branch between a plain copy
// and the one LF's way is learnt, and costs less than the fixed work.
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

template <class V>
[[gnu::always_inline]] inline unsigned char* EchoEmpty(unsigned char* out) {
  for (int i = 0; i < 192; i += 64) Copy64<V>(EmptyLines.data() + i, out + i);
  return out + 192;
}

inline constexpr unsigned char LineEnd[4] = {'\r', '\n', EchoMark, 0};

// The line end laid over the first three bytes of a vector, as wide as the widest vector.
alignas(64) inline constexpr unsigned char LineEndKeep[64] = {0xFF, 0xFF, 0xFF};
alignas(64) inline constexpr unsigned char LineEndOver[64] = {'\r', '\n', EchoMark};

// The LFs and CRs of a chunk, bit i for byte i. The echo stops copying at its breaks:
// every LF, and every lone CR, which writes nothing. A CR right before an LF is copied
// with its piece and taken back by the LF (`CrBefore`), so CR LF input costs no more
// breaks than LF input.
struct Breaks {
  std::uint64_t Lfs;
  std::uint64_t Crs;
};

// A CR in the last byte of a chunk is lone as well, whatever follows it: dropping it
// there gives the same output and keeps chunks apart.
constexpr std::uint64_t LoneCrs(const Breaks& b) { return b.Crs & ~(b.Lfs >> 1); }
constexpr std::uint64_t AllBreaks(const Breaks& b) { return b.Lfs | LoneCrs(b); }
constexpr std::uint64_t CrBefore(const Breaks& b) { return b.Crs << 1 & b.Lfs; }

template <class V, bool WithCr>
[[gnu::always_inline]] inline Breaks BreaksOf(const Chunk<V>& c) {
  return {Matching<V>(c, V::Splat('\n')), WithCr ? Matching<V>(c, V::Splat('\r')) : 0};
}

template <class V, bool WithCr>
[[gnu::always_inline]] inline Breaks FindBreaks(const unsigned char* at) {
  return BreaksOf<V, WithCr>(LoadChunk<V>(at));
}

// At most one LF, and no lone CR.
constexpr bool FitsOne(const Breaks& b) { return (b.Lfs & (b.Lfs - 1)) == 0 && LoneCrs(b) == 0; }

// The shortest range judged for the learnt way: two samples of 1 KiB, and the 128 bytes
// that the loops leave.
constexpr long LearnableFrom = 2048 + 128;

// Where breaks are dense the walk over them costs more than a fixed amount of work for
// each 8 bytes: the echo of a CR is nothing and that of an LF is CR LF and the next mark,
// whatever stands around them, so 8 bytes at a time are freed of their CRs and expanded
// through tables, with no branch at all. Dropping CRs costs a shuffle more for each 8
// bytes, so chunks with lone CRs take that path only where their breaks are dense
// (progress lines, with a CR every dozen bytes, echo faster by the walk).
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

// What the expansion reads besides the 8 bytes: the CR of index 8 and the mark of index 9.
inline constexpr unsigned char CrAndMark[16] = {0, 0, 0, 0, 0, 0, 0, 0, '\r', EchoMark};

// The echo of 8 bytes whose LFs and CRs are the low bits of `lfs` and `crs`. Stores 32
// bytes, of which those up to the returned end are the echo.
template <class V, bool WithCr>
[[gnu::always_inline]] inline unsigned char* EchoEight(const unsigned char* at, unsigned char* out,
                                                        unsigned lfs, unsigned crs) {
  auto v = V::Or16(V::Load8(at), V::Load16(CrAndMark));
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

// The walk over the breaks of a chunk with CRs, where they are several but not dense.
// Each vector of the chunk is stored where the breaks before it put it, and each break's
// line end is followed by the bytes after it up to the end of its vector, read again.
template <class V>
[[gnu::always_inline]] inline unsigned char* EchoWalk(const unsigned char* at, unsigned char* out,
                                                       const Breaks& breaks) {
  // Where the echo of the chunk's byte 0 would stand with the breaks met so far.
  unsigned char* base = out;
  std::uint64_t left = AllBreaks(breaks);
  for (int i = 0; i < 64 / V::Width; ++i) {
    // Loaded again rather than kept from finding the breaks: the compiler would keep the
    // chunk on the stack for a loop that it does not unroll, two stores more a chunk.
    V::Store(base + i * V::Width, V::Load(at + i * V::Width));
    const std::uint64_t rest =
        (i + 1) * V::Width < 64 ? left & (~std::uint64_t{0} << ((i + 1) * V::Width)) : 0;
    for (std::uint64_t mine = left & ~rest; mine != 0; mine &= mine - 1) {
      const int k = std::countr_zero(mine);
      const int before = static_cast<int>(CrBefore(breaks) >> k & 1);
      // The line end and the next line's mark, kept only where the break is an LF.
      std::memcpy(base + k - before, LineEnd, sizeof LineEnd);
      base += 3 * static_cast<int>(breaks.Lfs >> k & 1) - 1 - before;
      V::Store(base + k + 1, V::Load(at + k + 1));
    }
    left = rest;
  }
  return base + 64;
}

// The echo where each half of the chunk holds at most one line end, none in its first
// two bytes, and no lone CR: what long lines give. Each half is stored where the line
// ends before it put it, then the 32 bytes from two before its LF on, read again, with
// the line end laid over the first three, where the LF puts them (on its CR, where it
// has one); that store reaches the half's end, which is why an LF may not stand in its
// first two bytes. A half without an LF makes the same store at its own end, where the
// next half's store lands on it. So every such chunk makes the same stores, whatever its
// bytes, and nothing branches on where the line ends stand.
template <class V>
[[gnu::always_inline]] inline unsigned char* EchoSparse(const unsigned char* at, unsigned char* out,
                                                         const Breaks& breaks) {
  constexpr int N = 32 / V::Width;  // vectors in a half
  const auto keep = V::Load(LineEndKeep), over = V::Load(LineEndOver);
  for (int half = 0; half < 2; ++half) {
    const std::uint64_t lf = breaks.Lfs >> (half * 32) & 0xFFFFFFFF;
    const int cr = static_cast<int>((breaks.Crs >> (half * 32) & 0xFFFFFFFF) != 0);
    const int k = std::countr_zero(lf | std::uint64_t{1} << 32);  // 32 where it has none
    const unsigned char* const rest = at + half * 32 + k - 2;
    for (int i = 0; i < N; ++i) {
      V::Store(out + i * V::Width, V::Load(at + half * 32 + i * V::Width));
    }
    V::Store(out + k - cr, V::Or(V::AndNot(keep, V::Load(rest)), over));
    for (int i = 1; i < N; ++i) V::Store(out + k - cr + i * V::Width, V::Load(rest + i * V::Width));
    out += 32 + 2 * static_cast<int>(lf != 0) - cr;
  }
  return out;
}

// True when the chunk fits EchoSparse: at most one LF a half, none in its first two
// bytes, and every CR right before an LF.
constexpr bool FitsSparse(const Breaks& breaks) {
  const std::uint64_t low = breaks.Lfs & 0xFFFFFFFF, high = breaks.Lfs >> 32;
  return ((low & ((low - 1) | 3)) | (high & ((high - 1) | 3)) | LoneCrs(breaks)) == 0;
}

// How many of each byte's bits are set, in that byte.
constexpr std::uint64_t BitsPerByte(std::uint64_t x) {
  x -= x >> 1 & 0x5555555555555555;
  x = (x & 0x3333333333333333) + (x >> 2 & 0x3333333333333333);
  return (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0F;
}

// True when no 8 bytes of the chunk hold more than 4 LFs, so that each 8 echo to at most
// 16 bytes.
constexpr bool FitsDense(std::uint64_t lfs) {
  return ((BitsPerByte(lfs) + 0x7B7B7B7B7B7B7B7B) & 0x8080808080808080) == 0;
}

// For each mask of LFs among 8 bytes, the first 16 places of its expansion, and how many
// bytes the whole makes; apart, so that each is one step of the address from the mask.
struct ShortTable {
  std::array<std::array<unsigned char, 16>, 256> Places;
  std::array<std::uint64_t, 256> Length;
};

constexpr ShortTable MakeShortTable() {
  ShortTable table{};
  for (int mask = 0; mask < 256; ++mask) {
    for (int i = 0; i < 16; ++i) table.Places[mask][i] = ExpansionTable[mask][i];
    table.Length[mask] = ExpansionTable[mask][ExpandedCount];
  }
  return table;
}

alignas(64) inline constexpr ShortTable ShortExpansion = MakeShortTable();

// A chunk of short lines without CRs, 8 bytes at a time through the expansion table, one
// store of 16 bytes each.
template <class V>
[[gnu::always_inline]] inline unsigned char* EchoShort(const unsigned char* at, unsigned char* out,
                                                        std::uint64_t lfs) {
  const auto extra = V::Load16(CrAndMark);
  for (int half = 0; half < 2; ++half) {
    const auto quarter = static_cast<std::uint32_t>(lfs >> (32 * half));
    for (int i = 0; i < 4; ++i) {
      const unsigned mask = quarter >> (8 * i) & 0xFF;
      const auto v = V::Or16(V::Load8(at + 32 * half + 8 * i), extra);
      V::Store16(out, V::Shuffle16(v, ShortExpansion.Places[mask].data()));
      out += ShortExpansion.Length[mask];
    }
  }
  return out;
}

// The echo of a chunk with at most one LF and no lone CR, whether it has one or not: the
// chunk's vectors are stored where the line end puts them, then the line end (over its
// CR, where it has one) and the bytes after it to the end of their vector, read again.
// A chunk without LF takes byte 63 for its break, which that copy puts back.
template <class V>
[[gnu::always_inline]] inline unsigned char* EchoOne(const unsigned char* at, unsigned char* out,
                                                      const Breaks& breaks) {
  constexpr int N = 64 / V::Width;
  const int k = std::countr_zero(breaks.Lfs | std::uint64_t{1} << 63);
  const int none = static_cast<int>(breaks.Lfs == 0);
  const int before = static_cast<int>(CrBefore(breaks) != 0);
  const int shift = 2 - 2 * none - before;
  for (int i = 0; i < N; ++i) {
    V::Store(out + i * V::Width + (k < i * V::Width ? 2 - before : 0), V::Load(at + i * V::Width));
  }
  std::memcpy(out + k - before, LineEnd, sizeof LineEnd);
  const int rest = k + 1 - none;
  V::Store(out + rest + shift, V::Load(at + rest));
  return out + 64 + shift;
}

// The echo of the 64 bytes at `at`, whose breaks are `breaks`. Each kind of log keeps to
// one way for nearly every chunk, so the branch between them is learnt, while nothing
// within a way branches on where the breaks stand.
template <class V, bool WithCr>
[[gnu::always_inline]] inline unsigned char* EchoChunk(const unsigned char* at, unsigned char* out,
                                                        const Breaks& breaks) {
  // Long lines of LF input: most of their chunks hold one LF or none. With CR LF, or
  // with vectors of 16 bytes, whose four store places would each wait for the mask,
  // the halves' way costs less.
  if (!WithCr && V::Width >= 32 && FitsOne(breaks)) return EchoOne<V>(at, out, breaks);
  if (breaks.Lfs == ~std::uint64_t{0}) return EchoEmpty<V>(out);
  if (FitsSparse(breaks)) return EchoSparse<V>(at, out, breaks);
  if (breaks.Crs == 0) {
    if (FitsDense(breaks.Lfs)) return EchoShort<V>(at, out, breaks.Lfs);
    return EchoDense<V, false>(at, out, breaks);
  }
  if (AtLeast(AllBreaks(breaks), DenseBreaksWithCr)) return EchoDense<V, WithCr>(at, out, breaks);
  return EchoWalk<V>(at, out, breaks);
}

// The ways of the forms of generic.h: each chunk by EchoChunk, and a range too short for
// the loop, or what is left after it, by the portable form.
template <class V, bool WithCr>
struct ChunkWays {
  [[gnu::always_inline]] static unsigned char* Chunk(const unsigned char* at, unsigned char* out,
                                                     const Breaks& breaks) {
    return EchoChunk<V, WithCr>(at, out, breaks);
  }
  static unsigned char* Rest(const unsigned char* at, const unsigned char* end, unsigned char* out,
                             bool& open) {
    return Portable::EchoLinesWithCr(at, end, out, open);
  }
};

// True when the 16 chunks from `at` hold at most one LF each and no lone CR, and either
// at most one LF in all or at least three, a line's length apart: lines of one length,
// as a redrawn progress line gives, or long ones. Which of two ways each chunk of such
// input takes, a plain copy or the one LF's, is learnt by the branch predictor; and a
// plain copy costs about half what a way of fixed work costs.
template <class V, bool WithCr>
bool Learnable(const unsigned char* at) {
  int lfs = 0;
  long last = 0, length = 0;
  for (int c = 0; c < 16; ++c) {
    const Breaks b = FindBreaks<V, WithCr>(at + 64 * c);
    if (!FitsOne(b)) return false;
    if (b.Lfs == 0) continue;
    const long place = 64 * c + std::countr_zero(b.Lfs);
    if (lfs >= 2 && place - last != length) return false;
    length = place - last;
    last = place;
    ++lfs;
  }
  return lfs != 2;
}

// The chunks from `at` while 128 bytes or more are left, each by its way of fixed work;
// each chunk's breaks are found a step ahead, so that where its stores go, and which way
// it takes, is known before its turn comes. Leaves `at` where it stopped.
template <class V, bool WithCr, class Ways>
[[gnu::always_inline]] inline unsigned char* EchoFixed(const unsigned char*& at,
                                                        const unsigned char* end,
                                                        unsigned char* out) {
  Breaks breaks = FindBreaks<V, WithCr>(at);
  do {
    const Breaks next = FindBreaks<V, WithCr>(at + 64);
    out = Ways::Chunk(at, out, breaks);
    breaks = next;
    at += 64;
  } while (end - at >= 128);
  return out;
}

// The same for input that Learnable passes: the way of each chunk is a branch, on the
// chunk just loaded, whose stores come from the registers the chunk was loaded into, and
// whose places the prediction gives before the masks come. A chunk that is neither
// without break nor of one LF goes its way of fixed work.
template <class V, bool WithCr, class Ways>
[[gnu::always_inline]] inline unsigned char* EchoLearnt(const unsigned char*& at,
                                                         const unsigned char* end,
                                                         unsigned char* out) {
  constexpr int N = 64 / V::Width;
  for (; end - at >= 128; at += 64) {
    const Chunk<V> c = LoadChunk<V>(at);
    const Breaks breaks = BreaksOf<V, WithCr>(c);
    if ((breaks.Lfs | breaks.Crs) == 0) {
      StoreChunk<V>(out, c);
      out += 64;
    } else if (FitsOne(breaks)) {
      const int k = std::countr_zero(breaks.Lfs);
      const int before = static_cast<int>(CrBefore(breaks) != 0);
      const int shift = 2 - before;
      for (int i = 0; i < N; ++i) {
        V::Store(out + i * V::Width + (k < i * V::Width ? shift : 0), c.Part[i]);
      }
      std::memcpy(out + k - before, LineEnd, sizeof LineEnd);
      V::Store(out + k + 1 + shift, V::Load(at + k + 1));
      out += 64 + shift;
    } else {
      out = Ways::Chunk(at, out, breaks);
    }
  }
  return out;
}

// Input with `WithCr` false holds no CR.
template <class V, bool WithCr, class Ways = ChunkWays<V, WithCr>>
unsigned char* Echo(const unsigned char* begin, const unsigned char* end, unsigned char* out,
                    bool& open) {
  const unsigned char* at = begin;
  if (end - at < 128) return Ways::Rest(at, end, out, open);
  if (!open) *out++ = EchoMark;
  open = true;
  // Invariant: the mark of the line that holds `at` is written, and the input before
  // `at` is echoed to just before `out`.
  // The bytes after a break are copied as a vector that may run past the next break or
  // the chunk's end, to be overwritten by what follows; such a copy reads up to
  // 63 + Width bytes past `at`, within the 128 that the loops stop short of `end`.
  // Input is judged learnable at its start and in its middle, where a range is long
  // enough for the cost of judging to pay.
  if (end - at >= LearnableFrom && Learnable<V, WithCr>(at) &&
      Learnable<V, WithCr>(at + (end - at) / 2)) {
    out = EchoLearnt<V, WithCr, Ways>(at, end, out);
  } else {
    out = EchoFixed<V, WithCr, Ways>(at, end, out);
  }
  // At least 64 bytes are left, so the mark written after a last LF has its line.
  return Ways::Rest(at, end, out, open);
}

}  // namespace Scan::Generic

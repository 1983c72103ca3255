// The vector scans, each written once for any vector width. A form's file defines a
// struct of vector operations and instantiates these templates with it:
//
//   Vec, Width                 a vector and the bytes it holds (16 or 32; 64 is a multiple)
//   Load(p), Store(p, v)       unaligned
//   Splat(c), Eq(a, b), And(a, b), Or(a, b), AndNot(a, b) (not a, and b)
//   Any(v)                     true when any byte of v is not 0
//   Bits64(v)                  for 64 / Width vectors of 0x00 or 0xFF bytes: bit i set
//                              where byte i is 0xFF, counting through the vectors in order
//   Table(p)                   a 16-byte table, repeated across the vector
//   Lookup(table, v)           each byte of v, a value 0..15, replaced by its table entry
//   LowNibbles(v), HighNibbles(v)
//   AsciiLowNibbles(v)         for bytes below 0x80 an index that Lookup reads as their
//                              low nibble, for the others any index
//   Splat16, Load16, Store16, Eq16, Bits16, StoreLow8(p, v), Shuffle16(v, index)
//                              16-byte operations for the clean-up of CRs
//   Load8(p), Or16(a, b)       8 bytes into the low half of a 16-byte vector, the rest 0;
//                              for the echo where line ends are dense
//
// Most loops take 64 bytes a step, which is one 64-bit mask: line ends, CRs and the
// prefilter's candidates are then found by walking the set bits of one word, with no
// branch per byte and none that depends on where a line ends. Only GCC and Clang build
// the vector forms (CMake sees to it), so GNU attributes may be used here.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "scan/forms.h"

namespace Scan::Generic {

template <class V>
struct Chunk {
  typename V::Vec Part[64 / V::Width];
};

template <class V>
Chunk<V> LoadChunk(const unsigned char* p) {
  Chunk<V> c;
  for (int i = 0; i < 64 / V::Width; ++i) c.Part[i] = V::Load(p + i * V::Width);
  return c;
}

template <class V>
void StoreChunk(unsigned char* p, const Chunk<V>& c) {
  for (int i = 0; i < 64 / V::Width; ++i) V::Store(p + i * V::Width, c.Part[i]);
}

// Bit i set where byte i of the chunk is `byte`.
template <class V>
std::uint64_t Matching(const Chunk<V>& c, typename V::Vec byte) {
  typename V::Vec same[64 / V::Width];
  for (int i = 0; i < 64 / V::Width; ++i) same[i] = V::Eq(c.Part[i], byte);
  return V::Bits64(same);
}

template <class V>
void Copy64(const unsigned char* from, unsigned char* to) {
  StoreChunk<V>(to, LoadChunk<V>(from));
}

// ---- Control bytes ----

template <class V>
bool HasLoneCr(const unsigned char* begin, const unsigned char* end) {
  const typename V::Vec cr = V::Splat('\r');
  const typename V::Vec lf = V::Splat('\n');
  const unsigned char* p = begin;
  // Each step reads the byte after its 64 too, which is why it stops short of `end`.
  for (; end - p > 64; p += 64) {
    const Chunk<V> c = LoadChunk<V>(p);
    const Chunk<V> next = LoadChunk<V>(p + 1);
    typename V::Vec lone[64 / V::Width];
    for (int i = 0; i < 64 / V::Width; ++i) {
      lone[i] = V::AndNot(V::Eq(next.Part[i], lf), V::Eq(c.Part[i], cr));
    }
    if (V::Bits64(lone) != 0) return true;
  }
  return Portable::FindControlBytes(p, static_cast<std::size_t>(end - p)).HasLoneCr;
}

// The mark is looked for in every chunk; CRs only gathered, so that CR LF input costs
// no more than LF input. Only a block that holds CRs is looked at again for lone ones,
// so that LF input pays nothing for them.
template <class V>
ControlBytes FindControlBytes(const unsigned char* begin, std::size_t size) {
  const typename V::Vec stop = V::Splat(EndOfInputMark);
  const typename V::Vec cr = V::Splat('\r');
  const unsigned char* const end = begin + size;
  Chunk<V> crs;
  for (auto& part : crs.Part) part = V::Splat(0);
  const unsigned char* p = begin;
  for (; end - p >= 64; p += 64) {
    const Chunk<V> c = LoadChunk<V>(p);
    if (Matching<V>(c, stop) != 0) break;
    for (int i = 0; i < 64 / V::Width; ++i) {
      crs.Part[i] = V::Or(crs.Part[i], V::Eq(c.Part[i], cr));
    }
  }
  // The chunk that holds the mark, if any, and what is left after the last full step.
  const ControlBytes rest = Portable::FindControlBytes(p, static_cast<std::size_t>(end - p));
  const std::size_t kept = static_cast<std::size_t>(p - begin) + rest.Size;
  const bool hasCr = V::Bits64(crs.Part) != 0 || rest.HasCr;
  return {kept, hasCr, hasCr && HasLoneCr<V>(begin, begin + kept)};
}

template <class V>
const unsigned char* FindLastByte(const unsigned char* begin, const unsigned char* end,
                                  unsigned char byte) {
  const typename V::Vec wanted = V::Splat(byte);
  for (; end - begin >= 64; end -= 64) {
    const std::uint64_t bits = Matching<V>(LoadChunk<V>(end - 64), wanted);
    if (bits != 0) return end - 64 + (63 - std::countl_zero(bits));
  }
  return Portable::FindLastByte(begin, end, byte);
}

// ---- Dropping CRs ----

// For each mask of CRs among eight bytes, the indexes of the other bytes in order, for
// the low half of 16 bytes ([0]) and for the high half ([1]); the last entry, which no
// store keeps, holds how many there are.
using Compaction = std::array<std::array<std::array<unsigned char, 16>, 256>, 2>;
constexpr int KeptCount = 15;

constexpr Compaction MakeCompaction() {
  Compaction table{};
  for (int half = 0; half < 2; ++half) {
    for (int mask = 0; mask < 256; ++mask) {
      int n = 0;
      for (int i = 0; i < 8; ++i) {
        if ((mask >> i & 1) == 0) table[half][mask][n++] = static_cast<unsigned char>(i + 8 * half);
      }
      table[half][mask][KeptCount] = static_cast<unsigned char>(n);
    }
  }
  return table;
}

inline constexpr Compaction CompactionTable = MakeCompaction();

// The 16 bytes `v`, whose CRs are the bits of `crs`, less their CRs at `out`: two stores
// of 8 bytes, which end within the 16 bytes from `out`. Returns the end of the copy.
template <class V, class Vec16>
[[gnu::always_inline]] inline unsigned char* DropSixteen(Vec16 v, unsigned crs, unsigned char* out) {
  const auto& low = CompactionTable[0][crs & 0xFF];
  const auto& high = CompactionTable[1][crs >> 8 & 0xFF];
  V::StoreLow8(out, V::Shuffle16(v, low.data()));
  out += low[KeptCount];
  V::StoreLow8(out, V::Shuffle16(v, high.data()));
  return out + high[KeptCount];
}

// 32 bytes in two 16-byte vectors, and a mask of their CRs. Named members rather than
// an array, which the compiler would keep in memory across the loop.
template <class V>
struct CrChunk {
  decltype(V::Splat16(0)) Low, High;
  unsigned Crs;
};

template <class V>
[[gnu::always_inline]] inline CrChunk<V> LoadCrChunk(const unsigned char* p) {
  const auto cr = V::Splat16('\r');
  CrChunk<V> c{V::Load16(p), V::Load16(p + 16), 0};
  c.Crs = V::Bits16(V::Eq16(c.Low, cr)) | V::Bits16(V::Eq16(c.High, cr)) << 16;
  return c;
}

// A chunk without CR is one copy; one with CRs is cleaned with no further branch. Chunks
// of 32 bytes keep that work small where CRs are sparse, as in CR LF logs, whose branch
// on a chunk no predictor can learn; on progress lines nearly every chunk has CRs.
template <class V>
[[gnu::always_inline]] inline unsigned char* StoreCrChunk(const CrChunk<V>& c, unsigned char* out) {
  if (c.Crs == 0) {
    V::Store16(out, c.Low);
    V::Store16(out + 16, c.High);
    return out + 32;
  }
  out = DropSixteen<V>(c.Low, c.Crs, out);
  return DropSixteen<V>(c.High, c.Crs >> 16, out);
}

template <class V>
unsigned char* DropCarriageReturns(const unsigned char* begin, const unsigned char* end,
                                   unsigned char* out) {
  const unsigned char* p = begin;
  // Each chunk is loaded a step before it is stored, so that the loads run ahead of the
  // stores, whose places depend on the CRs just found. Every store ends within its own
  // chunk, so `out` may be `begin`. Two chunks by name take turns rather than one copied
  // over the other, which the compiler would keep in memory.
  if (end - p >= 32) {
    CrChunk<V> a = LoadCrChunk<V>(p);
    for (; end - p >= 96; p += 64) {
      const CrChunk<V> b = LoadCrChunk<V>(p + 32);
      out = StoreCrChunk<V>(a, out);
      a = LoadCrChunk<V>(p + 64);
      out = StoreCrChunk<V>(b, out);
    }
    // `a` holds the chunk at p, and one more whole chunk may follow it.
    if (end - p >= 64) {
      const CrChunk<V> b = LoadCrChunk<V>(p + 32);
      out = StoreCrChunk<V>(a, out);
      a = b;
      p += 32;
    }
    out = StoreCrChunk<V>(a, out);
    p += 32;
  }
  const auto cr = V::Splat16('\r');
  if (end - p >= 16) {
    const auto v = V::Load16(p);
    out = DropSixteen<V>(v, V::Bits16(V::Eq16(v, cr)), out);
    p += 16;
  }
  return Portable::DropCarriageReturns(p, end, out);
}

// ---- The echo ----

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

// ---- The search for the texts ----

// The prefilter's tables in vectors. The table of the first byte's low nibble holds only
// the buckets still wanted, so that the loop needs no mask of its own for them.
template <class V>
struct Prefilter {
  typename V::Vec Low[Fingerprint];
  typename V::Vec High[Fingerprint];
  typename V::Vec FirstLow;  // Low[0] with every bucket
  unsigned char WantedBuckets;
};

// Follows a search's buckets as texts are found or settled and need looking for no more.
template <class V>
void Want(Prefilter<V>& f, unsigned char buckets) {
  f.WantedBuckets = buckets;
  f.Low[0] = V::And(f.FirstLow, V::Splat(buckets));
}

template <class V>
Prefilter<V> MakePrefilter(const TextSet& set, unsigned char buckets) {
  Prefilter<V> f;
  for (int j = 0; j < Fingerprint; ++j) {
    f.Low[j] = V::Table(set.Low[j].data());
    f.High[j] = V::Table(set.High[j].data());
  }
  f.FirstLow = f.Low[0];
  Want(f, buckets);
  return f;
}

// The candidate buckets of the Width positions from `at`. Reads Width + 2 bytes.
// Inlined, so that the tables stay in registers across the loop (a tenth of the
// search's time otherwise). With `Ascii` no bucket takes a byte from 0x80 up (the
// set's AsciiFingerprint): the high nibble's look-up rules those out, and the low
// nibble's may read them as it likes.
template <class V, bool Ascii>
[[gnu::always_inline]] inline typename V::Vec BucketsAt(const Prefilter<V>& f,
                                                        const unsigned char* at) {
  typename V::Vec acc;
  for (int j = 0; j < Fingerprint; ++j) {
    const typename V::Vec x = V::Load(at + j);
    const typename V::Vec low = Ascii ? V::AsciiLowNibbles(x) : V::LowNibbles(x);
    const typename V::Vec b =
        V::And(V::Lookup(f.Low[j], low), V::Lookup(f.High[j], V::HighNibbles(x)));
    acc = j == 0 ? b : V::And(acc, b);
  }
  return acc;
}

// The candidate buckets of the 64 positions from `at`, into `c`; true when any position
// has one, which one test tells for all of them (candidates are rare).
// Reads 66 bytes.
template <class V, bool Ascii>
[[gnu::always_inline]] inline bool ChunkBuckets(const Prefilter<V>& f, const unsigned char* at,
                                                Chunk<V>& c) {
  typename V::Vec any = V::Splat(0);
  for (int i = 0; i < 64 / V::Width; ++i) {
    c.Part[i] = BucketsAt<V, Ascii>(f, at + i * V::Width);
    any = V::Or(any, c.Part[i]);
  }
  return V::Any(any);
}

// For the 64 positions whose buckets are `found`: a mask of those that have any, and
// their buckets in `buckets`.
template <class V>
[[gnu::always_inline]] inline std::uint64_t Candidates(const typename V::Vec* found,
                                                       unsigned char* buckets) {
  typename V::Vec none[64 / V::Width];
  const typename V::Vec zero = V::Splat(0);
  for (int i = 0; i < 64 / V::Width; ++i) {
    none[i] = V::Eq(found[i], zero);
    V::Store(buckets + i * V::Width, found[i]);
  }
  return ~V::Bits64(none);
}

// Confirms the candidates of the 64 positions from `at`, the last first. True when that
// settles the search, whose answer is then in `result`.
template <class V>
[[gnu::always_inline]] inline bool ConfirmBackwards(LastMatchSearch& search, Prefilter<V>& f,
                                                    const typename V::Vec* found,
                                                    const unsigned char* begin,
                                                    const unsigned char* at,
                                                    const unsigned char* end,
                                                    const unsigned char*& result) {
  unsigned char buckets[64];
  for (std::uint64_t bits = Candidates<V>(found, buckets); bits != 0;) {
    const int k = 63 - std::countl_zero(bits);
    if (search.Over(at + k)) {
      result = search.Settled;
      return true;
    }
    if (MayStart(search.Set, buckets[k], at + k, end) &&
        search.Confirm(buckets[k], begin, at + k, end)) {
      result = at + k;
      return true;
    }
    if (search.Buckets != f.WantedBuckets) Want(f, search.Buckets);
    bits &= ~(std::uint64_t{1} << k);
  }
  if (search.Over(at)) {
    result = search.Settled;
    return true;
  }
  return false;
}

template <class V, bool Ascii>
const unsigned char* LastMatchWith(const TextSet& set, unsigned wanted,
                                   const unsigned char* begin, const unsigned char* end) {
  LastMatchSearch search(set, wanted);
  Prefilter<V> f = MakePrefilter<V>(set, search.Buckets);
  const unsigned char* result = nullptr;
  // Invariant: no text of `wanted` starts in [top, end).
  const unsigned char* top = end - 2;
  for (; top - begin >= 64; top -= 64) {
    Chunk<V> c;
    if (ChunkBuckets<V, Ascii>(f, top - 64, c) &&
        ConfirmBackwards<V>(search, f, c.Part, begin, top - 64, end, result)) {
      return result;
    }
  }
  if (search.Over(top)) return search.Settled;
  const unsigned char* from = search.Settled != nullptr ? search.Settled : begin;
  const unsigned char* at = Portable::LastStart(set, search.Wanted, from, top, end);
  return at != nullptr ? at : search.Settled;
}

template <class V>
const unsigned char* LastMatch(const TextSet& set, unsigned wanted, const unsigned char* begin,
                               const unsigned char* end) {
  if (end - begin < 66) return Portable::LastMatch(set, wanted, begin, end);
  // The last two positions would need bytes past `end` for a full step.
  if (const unsigned char* at = Portable::LastMatch(set, wanted, end - 2, end)) return at;
  return set.AsciiFingerprint ? LastMatchWith<V, true>(set, wanted, begin, end)
                              : LastMatchWith<V, false>(set, wanted, begin, end);
}

// Confirms the candidates of the 64 positions from `at`, the first first.
template <class V>
[[gnu::always_inline]] inline void ConfirmForwards(TextsInSearch& search, Prefilter<V>& f,
                                                   const typename V::Vec* found,
                                                   const unsigned char* begin,
                                                   const unsigned char* at,
                                                   const unsigned char* end) {
  unsigned char buckets[64];
  for (std::uint64_t bits = Candidates<V>(found, buckets); bits != 0 && search.Open != 0;
       bits &= bits - 1) {
    const int k = std::countr_zero(bits);
    if (!MayStart(search.Set, buckets[k], at + k, end)) continue;
    search.Confirm(buckets[k], begin, at + k, end);
    if (search.Buckets != f.WantedBuckets) Want(f, search.Buckets);
  }
}

template <class V, bool Ascii>
unsigned TextsInWith(const TextSet& set, unsigned wanted, const unsigned char* begin,
                     const unsigned char* end) {
  TextsInSearch search(set, wanted);
  Prefilter<V> f = MakePrefilter<V>(set, search.Buckets);
  const unsigned char* at = begin;
  // A chunk's positions need the two bytes after them.
  for (; end - at >= 66 && search.Open != 0; at += 64) {
    Chunk<V> c;
    if (ChunkBuckets<V, Ascii>(f, at, c)) ConfirmForwards<V>(search, f, c.Part, begin, at, end);
  }
  return search.Found | Portable::TextsIn(set, search.Open, at, end);
}

template <class V, bool Ascii>
const unsigned char* LastCandidateWith(const TextSet& set, unsigned wanted,
                                       const unsigned char* begin, const unsigned char* end) {
  const Prefilter<V> f = MakePrefilter<V>(set, BucketsOf(set, wanted & set.Searchable));
  // Invariant: no position in [stop, end) is a candidate.
  const unsigned char* stop = end - 2;
  while (stop - begin >= 64) {
    Chunk<V> c;
    if (ChunkBuckets<V, Ascii>(f, stop - 64, c)) {
      unsigned char buckets[64];
      const std::uint64_t bits = Candidates<V>(c.Part, buckets);
      return stop - 64 + (63 - std::countl_zero(bits));
    }
    stop -= 64;
  }
  return Portable::LastCandidateIn(set, wanted, begin, stop, end);
}

template <class V>
const unsigned char* LastCandidate(const TextSet& set, unsigned wanted,
                                   const unsigned char* begin, const unsigned char* end) {
  if (end - begin < 66) return Portable::LastCandidate(set, wanted, begin, end);
  // The last two positions would need bytes past `end` for a full step.
  if (const unsigned char* at = Portable::LastCandidateIn(set, wanted, end - 2, end, end)) {
    return at;
  }
  return set.AsciiFingerprint ? LastCandidateWith<V, true>(set, wanted, begin, end)
                              : LastCandidateWith<V, false>(set, wanted, begin, end);
}

template <class V>
unsigned TextsIn(const TextSet& set, unsigned wanted, const unsigned char* begin,
                 const unsigned char* end) {
  return set.AsciiFingerprint ? TextsInWith<V, true>(set, wanted, begin, end)
                              : TextsInWith<V, false>(set, wanted, begin, end);
}

}  // namespace Scan::Generic

// The search texts as the scans search them, prepared once per run: each text as a needle
// that compares exactly or through the ASCII upper-case mapping, and the tables of the
// packed prefilter that lets one pass over a block look for all of them at once.
//
// The prefilter sorts the texts into eight buckets, one bit each. For each of a text's
// first three bytes it marks the bucket in two tables of sixteen entries, one indexed by
// the byte's low nibble and one by its high nibble. A position can begin a text of bucket
// b only if bit b is set in all six table entries that its three bytes pick out. That is
// a filter and nothing more: every candidate is compared in full before it counts.
//
// Comparing a long text in full at every candidate could cost the text's length at
// every byte of a repetitive input (a text "abab...b" in "abab..."). So the comparisons
// of long texts are counted against the bytes scanned, and a text that would take more
// is settled for the rest of the range by a search whose cost is linear in the range
// (Knuth, Morris and Pratt's, forwards or backwards) and the prefilter passes it over.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace Scan {

// The ASCII-only upper-case mapping: 'a'..'z' become 'A'..'Z', every other byte stays.
inline unsigned char UpperChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 0x20) : c;
}

void UpperCase(std::string& text);

struct Needle {
  std::string Text;   // upper-cased when Fold; empty for a text that is not searched
  bool Fold = false;  // compare through UpperChar, so that ASCII case is ignored
  // For a long text only: [j] is the length of the longest proper border of the text's
  // first j + 1 bytes (Forward), or of its last j + 1 bytes (Backward).
  std::vector<std::uint32_t> Forward;
  std::vector<std::uint32_t> Backward;
};

// Texts longer than this are compared within a budget (see above); shorter ones cost at
// most this much at any candidate, which keeps every search linear in its input.
constexpr std::size_t LongText = 64;

// True when the needle's bytes stand at `at`; the caller guarantees they are readable.
bool MatchesAt(const Needle& needle, const unsigned char* at);

constexpr int MaxTexts = 10;
constexpr int Buckets = 8;
constexpr int Fingerprint = 3;  // the leading bytes of each text that the prefilter sees

// Bit i of a text mask stands for text i (1 to 10); bit 0 is never used.
struct TextSet {
  std::array<Needle, MaxTexts + 1> Needles;
  unsigned Searchable = 0;  // the texts that have a needle
  std::array<unsigned, Buckets> BucketTexts{};  // the texts in each bucket
  // [j][nibble]: the buckets whose texts may hold such a nibble at offset j.
  std::array<std::array<unsigned char, 16>, Fingerprint> Low{};
  std::array<std::array<unsigned char, 16>, Fingerprint> High{};
  // The first eight bytes at a candidate, as a word read from memory, must show Head[b]
  // where HeadMask[b] is set for a text of bucket b to start there: the bytes that all its
  // texts share, less the case bit of letters under fold. Checked before a comparison in
  // full, whose call costs several times as much (a common word that shares a text's
  // first three bytes would make the search half as fast otherwise).
  std::array<std::uint64_t, Buckets> Head{};
  std::array<std::uint64_t, Buckets> HeadMask{};
  // True when no bucket takes a byte from 0x80 up at any offset of the fingerprint, which
  // spares the vector forms a mask of the low nibbles (texts of ASCII of three bytes
  // or more).
  bool AsciiFingerprint = false;
};

// False when no text of the buckets `buckets` can start at `at`; true when one may, or
// when fewer than eight bytes from `at` are readable before `end`.
inline bool MayStart(const TextSet& set, unsigned buckets, const unsigned char* at,
                     const unsigned char* end) {
  if (end - at < 8) return true;
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  for (; buckets != 0; buckets &= buckets - 1) {
    const int b = std::countr_zero(buckets);
    if ((word & set.HeadMask[b]) == set.Head[b]) return true;
  }
  return false;
}

// `texts[i]` for i in 1..10 (entry 0 is not read); an empty entry is not searched.
TextSet MakeTextSet(const std::array<std::string_view, MaxTexts + 1>& texts, bool fold);

// The buckets that hold any text of `wanted`, as a byte mask.
unsigned char BucketsOf(const TextSet& set, unsigned wanted);

// The same texts with a prefilter that also passes every place where one of them would
// start once the CRs after that place were dropped: no text holds a CR, so the bytes of
// its fingerprint after the first may stand later by the CRs among them, and a CR may
// stand in the place of any. Only the prefilter of the result means anything.
TextSet CrTolerant(const TextSet& set);

// The bytes that comparisons of long texts have cost in one search, against what they
// may cost: as many as the search has scanned, and a start-up allowance.
struct Budget {
  static constexpr std::size_t Allowance = 16 * 1024;
  std::size_t Spent = 0;
};

// A search for the last place where a text of `wanted` starts, fed the prefilter's
// candidates from the end of [begin, end) backwards. Every form's loop drives one.
struct LastMatchSearch {
  LastMatchSearch(const TextSet& set, unsigned wanted);

  // Confirms the candidate at `at` for the buckets `buckets`: true when a text stands
  // there, which is then the answer. A long text over budget is settled over [begin, at]
  // by a linear search and leaves Wanted.
  bool Confirm(unsigned buckets, const unsigned char* begin, const unsigned char* at,
               const unsigned char* end);

  // True when no place below `at` can change the answer, which is then Settled.
  bool Over(const unsigned char* at) const {
    return Wanted == 0 || (Settled != nullptr && at <= Settled);
  }

  const TextSet& Set;
  unsigned Wanted;        // the texts still looked for
  unsigned char Buckets;  // their buckets
  const unsigned char* Settled = nullptr;  // the last start of a settled text
  Budget Cost;
};

// A search for which texts of `wanted` stand in [begin, end), fed the prefilter's
// candidates from the start forwards.
struct TextsInSearch {
  TextsInSearch(const TextSet& set, unsigned wanted);

  // Confirms the candidate at `at` for the buckets `buckets`. A long text over budget is
  // settled over [at, end) by a linear search.
  void Confirm(unsigned buckets, const unsigned char* begin, const unsigned char* at,
               const unsigned char* end);

  const TextSet& Set;
  unsigned Open;          // the texts whose answer is not known yet
  unsigned char Buckets;  // their buckets
  unsigned Found = 0;
  Budget Cost;
};

}  // namespace Scan

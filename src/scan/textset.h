// The search texts as the scans search them, prepared once per run: each text as a needle
// that compares exactly or through the ASCII upper-case mapping, and the tables of the
// packed prefilter that lets one pass over a block look for all of them at once.
//
// The prefilter sees three bytes in a row of each text, its fingerprint, and tests every
// place of a block as the place of the first of them. Where in the text the fingerprint
// lies (its offset) is chosen by how common bytes are in build logs: the three whose
// rarest byte is the rarest, so that a text is looked at where it is rare ("rro" of
// "error", not "err" of every "stderr"). A text shorter than three bytes has its
// fingerprint at its start, and its missing bytes pass any byte.
//
// The texts fall into eight buckets, one bit each. For each byte of a text's fingerprint
// its bucket is marked in two tables of sixteen entries, one indexed by the byte's low
// nibble and one by its high nibble. A place can hold a fingerprint of bucket b only if
// bit b is set in all six table entries that its three bytes pick out. That is a filter
// and nothing more: every candidate is compared in full, at the place where its text
// would start, before it counts.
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
constexpr int Fingerprint = 3;  // the bytes in a row of each text that the prefilter sees

// How common the byte `c` is in build logs, as its rank among the 256 values: 0 for the
// rarest, 255 for the commonest.
unsigned char ByteRank(unsigned char c);

// Bit i of a text mask stands for text i (1 to 10); bit 0 is never used.
struct TextSet {
  std::array<Needle, MaxTexts + 1> Needles;
  unsigned Searchable = 0;  // the texts that have a needle
  // Where in each text its fingerprint lies: a fingerprint at `at` stands for the text
  // starting at `at - Offset[i]`.
  std::array<std::uint32_t, MaxTexts + 1> Offset{};
  std::array<unsigned char, MaxTexts + 1> Bucket{};  // each text's bucket bit
  std::array<std::uint16_t, 256> TextsOf{};  // the texts of each byte mask of buckets
  // [j][nibble]: the buckets whose texts may hold such a nibble at byte j of their
  // fingerprint.
  std::array<std::array<unsigned char, 16>, Fingerprint> Low{};
  std::array<std::array<unsigned char, 16>, Fingerprint> High{};
  // [j][byte]: the same for a whole byte, both nibbles' entries together, for the forms
  // that look up bytes (search_tables.h).
  alignas(64) std::array<std::array<unsigned char, 256>, Fingerprint> ByteBuckets{};
  // The first eight bytes where a text starts, as a word read from memory, must show
  // Head[i] where HeadMask[i] is set: its bytes, less the case bit of letters under
  // fold. Checked before a comparison in full, whose call costs several times as much (a
  // common word that shares a text's fingerprint would make the search half as fast
  // otherwise).
  std::array<std::uint64_t, MaxTexts + 1> Head{};
  std::array<std::uint64_t, MaxTexts + 1> HeadMask{};
  // True when no bucket takes a byte from 0x80 up at any byte of the fingerprint, which
  // spares the vector forms a mask of the low nibbles (texts of ASCII of three bytes
  // or more).
  bool AsciiFingerprint = false;
};

// Of the texts `texts`, those that may start at their fingerprint's offset before `at`:
// inside [begin, end), and with the first eight bytes that they would start with where
// those are readable before `end`.
inline unsigned MayStart(const TextSet& set, unsigned texts, const unsigned char* begin,
                         const unsigned char* at, const unsigned char* end) {
  unsigned may = 0;
  for (; texts != 0; texts &= texts - 1) {
    const int i = std::countr_zero(texts);
    const std::size_t offset = set.Offset[i];
    if (static_cast<std::size_t>(at - begin) < offset) continue;
    const unsigned char* const start = at - offset;
    if (end - start >= 8) {
      std::uint64_t word;
      std::memcpy(&word, start, sizeof word);
      if ((word & set.HeadMask[i]) != set.Head[i]) continue;
    }
    may |= 1u << i;
  }
  return may;
}

// `texts[i]` for i in 1..10 (entry 0 is not read); an empty entry is not searched.
TextSet MakeTextSet(const std::array<std::string_view, MaxTexts + 1>& texts, bool fold);

// The same texts with their fingerprints at `offsets` (each at most three bytes before
// its text's end): for TunedTo, and for tests to put them anywhere.
TextSet PlaceFingerprints(const TextSet& set,
                          const std::array<std::uint32_t, MaxTexts + 1>& offsets);

// The ranks are a guess at the input: a word of a log may hold the three bytes that they
// call a text's rarest a thousand times a block ("den" of "denied" in every
// "dependencies"). So the first bytes of the input (TuningSample) are looked at once: of
// each text's best places by the ranks (TuningPlaces), the fingerprint goes where its
// bytes stand the fewest times there, and where they tie, to the best by the ranks.
constexpr std::size_t TuningSample = 64 * 1024;
constexpr std::size_t TuningPlaces = 4;
TextSet TunedTo(const TextSet& set, const unsigned char* begin, const unsigned char* end);

// The buckets that hold any text of `wanted`, as a byte mask.
unsigned char BucketsOf(const TextSet& set, unsigned wanted);

// The same texts with a prefilter that also passes every place where one of their
// fingerprints would stand once the CRs after that place were dropped: no text holds a
// CR, so the fingerprint's bytes after the first may stand later by the CRs among them,
// and a CR may stand in the place of any. Only the prefilter of the result means
// anything. Such a place lies in the line where its text would start.
TextSet CrTolerant(const TextSet& set);

// The bytes that comparisons of long texts have cost in one search, against what they
// may cost: as many as the search has scanned, and a start-up allowance.
struct Budget {
  static constexpr std::size_t Allowance = 16 * 1024;
  std::size_t Spent = 0;
};

// A search for the last place in [Begin, End) where a text of `wanted` starts and stands
// in full, fed the prefilter's candidates from the end backwards: each a place of a
// fingerprint, with the texts that may start at their offset before it (MayStart). Every
// form's loop drives one; Last is the answer when it is Over.
struct LastMatchSearch {
  LastMatchSearch(const TextSet& set, unsigned wanted, const unsigned char* begin,
                  const unsigned char* end);

  // Confirms the texts `texts` for a fingerprint at `at`: one that stands there in full
  // and starts after Last becomes Last. A long text over budget is settled over the
  // places before its start here by a linear search and leaves Wanted.
  void Confirm(unsigned texts, const unsigned char* at);

  // True when no fingerprint at `at` or below can give a later start than Last: the
  // texts start at least MinOffset before their fingerprints.
  bool Over(const unsigned char* at) const {
    return Wanted == 0 || (Last != nullptr && at <= Last + MinOffset);
  }

  const TextSet& Set;
  const unsigned char* const Begin;
  const unsigned char* const End;
  unsigned Wanted;        // the texts still looked for
  unsigned char Buckets;  // their buckets
  std::size_t MinOffset;  // the least offset of the texts first wanted
  const unsigned char* Last = nullptr;  // the last start found so far
  Budget Cost;
};

// A search for which texts of `wanted` stand in [Begin, End), fed the prefilter's
// candidates from the start forwards.
struct TextsInSearch {
  TextsInSearch(const TextSet& set, unsigned wanted, const unsigned char* begin,
                const unsigned char* end);

  // Confirms the texts `texts` for a fingerprint at `at`. A long text over budget is
  // settled over the places from its start here on by a linear search.
  void Confirm(unsigned texts, const unsigned char* at);

  const TextSet& Set;
  const unsigned char* const Begin;
  const unsigned char* const End;
  unsigned Open;          // the texts whose answer is not known yet
  unsigned char Buckets;  // their buckets
  unsigned Found = 0;
  Budget Cost;
};

}  // namespace Scan

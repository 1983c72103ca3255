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
#include <cstddef>
#include <cstdint>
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
};

// `texts[i]` for i in 1..10 (entry 0 is not read); an empty entry is not searched.
TextSet MakeTextSet(const std::array<std::string_view, MaxTexts + 1>& texts, bool fold);

// The buckets that hold any text of `wanted`, as a byte mask.
unsigned char BucketsOf(const TextSet& set, unsigned wanted);

// The bytes that comparisons of long texts have cost in one search, against what they
// may cost: as many as the search has scanned, and a start-up allowance.
struct Budget {
  static constexpr std::size_t Allowance = 16 * 1024;
  std::size_t Spent = 0;
};

// The texts of `wanted` in the buckets of `buckets` that stand in full at `at`, where
// [at, end) is readable; the prefilter's candidates are confirmed here. A long text whose
// comparison would take `budget` past `scanned` plus the allowance is not compared but
// put in `unsettled`, for the caller to settle with a linear search.
unsigned ConfirmAt(const TextSet& set, unsigned wanted, unsigned buckets,
                   const unsigned char* at, const unsigned char* end, Budget& budget,
                   std::size_t scanned, unsigned& unsettled);

// Of the texts of `texts`: those that stand in [begin, end), in time linear in the range.
unsigned SettleForwards(const TextSet& set, unsigned texts, const unsigned char* begin,
                        const unsigned char* end);

// Of the texts of `texts`: the last place in [begin, to) where one starts and stands in
// full before `end`, or nullptr, in time linear in [begin, end).
const unsigned char* SettleBackwards(const TextSet& set, unsigned texts, const unsigned char* begin,
                                     const unsigned char* to, const unsigned char* end);

}  // namespace Scan

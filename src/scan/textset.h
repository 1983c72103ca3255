// The search texts as the scans search them, prepared once per run: each text as a needle
// that compares exactly or through the ASCII upper-case mapping, and the tables of the
// packed prefilter that lets one pass over a block look for all of them at once.
//
// The prefilter sorts the texts into eight buckets, one bit each. For each of a text's
// first three bytes it marks the bucket in two tables of sixteen entries, one indexed by
// the byte's low nibble and one by its high nibble. A position can begin a text of bucket
// b only if bit b is set in all six table entries that its three bytes pick out. That is
// a filter and nothing more: every candidate is compared in full before it counts.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace Scan {

// The ASCII-only upper-case mapping: 'a'..'z' become 'A'..'Z', every other byte stays.
inline unsigned char UpperChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 0x20) : c;
}

void UpperCase(std::string& text);

struct Needle {
  std::string Text;   // upper-cased when Fold; empty for a text that is not searched
  bool Fold = false;  // compare through UpperChar, so that ASCII case is ignored
};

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

// The texts of `wanted` in the buckets of `buckets` that stand in full at `at`, where
// [at, end) is readable; the prefilter's candidates are confirmed here.
unsigned ConfirmAt(const TextSet& set, unsigned wanted, unsigned buckets,
                   const unsigned char* at, const unsigned char* end);

}  // namespace Scan

// Preparing the texts: needles, buckets and the prefilter's nibble tables.
#include "scan/textset.h"

#include <bit>
#include <cstring>

namespace Scan {

namespace {

// Marks bucket `bit` for byte `c` at fingerprint offset `j`; under fold a letter's other
// case as well, which shares its low nibble and differs in the high one.
void MarkByte(TextSet& set, int j, unsigned char c, unsigned char bit, bool fold) {
  set.Low[j][c & 15] |= bit;
  set.High[j][c >> 4] |= bit;
  if (fold && c >= 'A' && c <= 'Z') set.High[j][(c | 0x20) >> 4] |= bit;
}

// A text shorter than the fingerprint leaves its later offsets open to any byte.
void MarkAnyByte(TextSet& set, int j, unsigned char bit) {
  for (int n = 0; n < 16; ++n) {
    set.Low[j][n] |= bit;
    set.High[j][n] |= bit;
  }
}

}  // namespace

void UpperCase(std::string& text) {
  for (char& c : text) c = static_cast<char>(UpperChar(static_cast<unsigned char>(c)));
}

bool MatchesAt(const Needle& needle, const unsigned char* at) {
  const auto* text = reinterpret_cast<const unsigned char*>(needle.Text.data());
  const std::size_t size = needle.Text.size();
  if (!needle.Fold) return std::memcmp(at, text, size) == 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (UpperChar(at[i]) != text[i]) return false;
  }
  return true;
}

TextSet MakeTextSet(const std::array<std::string_view, MaxTexts + 1>& texts, bool fold) {
  TextSet set;
  for (int i = 1; i <= MaxTexts; ++i) {
    if (texts[i].empty()) continue;
    Needle& needle = set.Needles[i];
    needle.Text = std::string(texts[i]);
    needle.Fold = fold;
    if (fold) UpperCase(needle.Text);
    set.Searchable |= 1u << i;
    // Texts 9 and 10 share the buckets of texts 1 and 2; confirmation tells them apart.
    const int bucket = (i - 1) % Buckets;
    const auto bit = static_cast<unsigned char>(1u << bucket);
    set.BucketTexts[bucket] |= 1u << i;
    for (int j = 0; j < Fingerprint; ++j) {
      if (static_cast<std::size_t>(j) < needle.Text.size()) {
        MarkByte(set, j, static_cast<unsigned char>(needle.Text[j]), bit, fold);
      } else {
        MarkAnyByte(set, j, bit);
      }
    }
  }
  return set;
}

unsigned char BucketsOf(const TextSet& set, unsigned wanted) {
  unsigned buckets = 0;
  for (int b = 0; b < Buckets; ++b) {
    if ((set.BucketTexts[b] & wanted) != 0) buckets |= 1u << b;
  }
  return static_cast<unsigned char>(buckets);
}

unsigned ConfirmAt(const TextSet& set, unsigned wanted, unsigned buckets,
                   const unsigned char* at, const unsigned char* end) {
  unsigned candidates = 0;
  for (; buckets != 0; buckets &= buckets - 1) {
    candidates |= set.BucketTexts[std::countr_zero(buckets)];
  }
  candidates &= wanted;
  unsigned found = 0;
  for (; candidates != 0; candidates &= candidates - 1) {
    const int i = std::countr_zero(candidates);
    const Needle& needle = set.Needles[i];
    if (needle.Text.size() <= static_cast<std::size_t>(end - at) && MatchesAt(needle, at)) {
      found |= 1u << i;
    }
  }
  return found;
}

}  // namespace Scan

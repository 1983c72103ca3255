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

// True when no bucket takes a byte from 0x80 up at any offset of the fingerprint.
bool FingerprintIsAscii(const TextSet& set) {
  for (const auto& high : set.High) {
    for (int n = 8; n < 16; ++n) {
      if (high[n] != 0) return false;
    }
  }
  return true;
}

// The border table of `text` read in the given direction.
std::vector<std::uint32_t> Borders(const std::string& text, bool backwards) {
  const std::size_t m = text.size();
  const auto at = [&](std::size_t i) { return text[backwards ? m - 1 - i : i]; };
  std::vector<std::uint32_t> border(m, 0);
  for (std::size_t i = 1, k = 0; i < m; ++i) {
    while (k > 0 && at(i) != at(k)) k = border[k - 1];
    if (at(i) == at(k)) ++k;
    border[i] = static_cast<std::uint32_t>(k);
  }
  return border;
}

// Knuth, Morris and Pratt's search over [begin, end), read forwards or backwards and
// compared with the text read the same way: each byte is read once, and a mismatch only
// moves along the border table, so the cost is linear in the range. Returns the place
// of the byte read last in the first match so read, or nullptr.
const unsigned char* Kmp(const Needle& needle, const unsigned char* begin, const unsigned char* end,
                         bool backwards) {
  const std::size_t m = needle.Text.size();
  const std::vector<std::uint32_t>& border = backwards ? needle.Backward : needle.Forward;
  const auto text = [&](std::size_t i) {
    return static_cast<unsigned char>(needle.Text[backwards ? m - 1 - i : i]);
  };
  const auto n = static_cast<std::size_t>(end - begin);
  std::size_t k = 0;  // the bytes of the text matched so far
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char* p = backwards ? end - 1 - i : begin + i;
    const unsigned char c = needle.Fold ? UpperChar(*p) : *p;
    while (k > 0 && c != text(k)) k = border[k - 1];
    if (c == text(k) && ++k == m) return p;
  }
  return nullptr;
}

// The texts of `wanted` in the buckets of `buckets` that stand in full at `at`, where
// [at, end) is readable. A long text whose comparison would take `budget` past `scanned`
// plus the allowance is not compared but put in `unsettled`.
unsigned ConfirmAt(const TextSet& set, unsigned wanted, unsigned buckets,
                   const unsigned char* at, const unsigned char* end, Budget& budget,
                   std::size_t scanned, unsigned& unsettled) {
  unsigned candidates = 0;
  for (; buckets != 0; buckets &= buckets - 1) {
    candidates |= set.BucketTexts[std::countr_zero(buckets)];
  }
  candidates &= wanted;
  unsigned found = 0;
  for (; candidates != 0; candidates &= candidates - 1) {
    const int i = std::countr_zero(candidates);
    const Needle& needle = set.Needles[i];
    const std::size_t size = needle.Text.size();
    if (size > static_cast<std::size_t>(end - at)) continue;
    if (size > LongText) {
      if (budget.Spent + size > scanned + Budget::Allowance) {
        unsettled |= 1u << i;
        continue;
      }
      budget.Spent += size;
    }
    if (MatchesAt(needle, at)) found |= 1u << i;
  }
  return found;
}

// Of the texts of `texts`: those that stand in [begin, end), in time linear in the range.
unsigned SettleForwards(const TextSet& set, unsigned texts, const unsigned char* begin,
                        const unsigned char* end) {
  unsigned found = 0;
  for (; texts != 0; texts &= texts - 1) {
    const int i = std::countr_zero(texts);
    const Needle& needle = set.Needles[i];
    if (Kmp(needle, begin, end, false) != nullptr) found |= 1u << i;
  }
  return found;
}

// Of the texts of `texts`: the last place in [begin, to) where one starts and stands in
// full before `end`, or nullptr, in time linear in [begin, end).
const unsigned char* SettleBackwards(const TextSet& set, unsigned texts, const unsigned char* begin,
                                     const unsigned char* to, const unsigned char* end) {
  const unsigned char* last = nullptr;
  for (; texts != 0; texts &= texts - 1) {
    const Needle& needle = set.Needles[std::countr_zero(texts)];
    const std::size_t size = needle.Text.size();
    // A match that starts before `to` ends before `to + size - 1`, and before `end`.
    const unsigned char* stop =
        static_cast<std::size_t>(end - to) > size - 1 ? to + (size - 1) : end;
    if (static_cast<std::size_t>(stop - begin) < size) continue;
    // Read backwards, the first match's last byte read is its first byte.
    const unsigned char* first = Kmp(needle, begin, stop, true);
    if (first != nullptr && (last == nullptr || first > last)) last = first;
  }
  return last;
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
    if (needle.Text.size() > LongText) {
      needle.Forward = Borders(needle.Text, false);
      needle.Backward = Borders(needle.Text, true);
    }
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
  set.AsciiFingerprint = FingerprintIsAscii(set);
  // The heads of the buckets, bytewise, then as words in the order memory holds them.
  for (int b = 0; b < Buckets; ++b) {
    unsigned char head[8] = {};
    unsigned char mask[8] = {};
    bool first = true;
    for (unsigned texts = set.BucketTexts[b]; texts != 0; texts &= texts - 1) {
      const std::string& text = set.Needles[std::countr_zero(texts)].Text;
      for (std::size_t k = 0; k < 8; ++k) {
        unsigned char m = 0;
        unsigned char c = 0;
        if (k < text.size()) {
          c = static_cast<unsigned char>(text[k]);
          m = fold && c >= 'A' && c <= 'Z' ? 0xDF : 0xFF;
        }
        if (first) {
          head[k] = c;
          mask[k] = m;
        } else {
          // Only the bits that both texts want, alike, stay.
          mask[k] &= m & static_cast<unsigned char>(~(head[k] ^ c));
          head[k] &= mask[k];
        }
      }
      first = false;
    }
    std::memcpy(&set.Head[b], head, sizeof head);
    std::memcpy(&set.HeadMask[b], mask, sizeof mask);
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

TextSet CrTolerant(const TextSet& set) {
  TextSet tolerant = set;
  for (int i = 1; i <= MaxTexts; ++i) {
    if ((set.Searchable >> i & 1) == 0) continue;
    const Needle& needle = set.Needles[i];
    const auto bit = static_cast<unsigned char>(1u << ((i - 1) % Buckets));
    // At offset j stands a CR or, after c CRs, the text's byte j - c, for c < j.
    for (int j = 1; j < Fingerprint; ++j) {
      MarkByte(tolerant, j, '\r', bit, false);
      for (int k = 1; k < j && static_cast<std::size_t>(k) < needle.Text.size(); ++k) {
        MarkByte(tolerant, j, static_cast<unsigned char>(needle.Text[k]), bit, needle.Fold);
      }
    }
  }
  tolerant.AsciiFingerprint = FingerprintIsAscii(tolerant);
  return tolerant;
}

LastMatchSearch::LastMatchSearch(const TextSet& set, unsigned wanted)
    : Set(set), Wanted(wanted & set.Searchable), Buckets(BucketsOf(set, Wanted)) {}

bool LastMatchSearch::Confirm(unsigned buckets, const unsigned char* begin, const unsigned char* at,
                              const unsigned char* end) {
  unsigned unsettled = 0;
  const auto scanned = static_cast<std::size_t>(end - at);
  if (ConfirmAt(Set, Wanted, buckets, at, end, Cost, scanned, unsettled) != 0) return true;
  if (unsettled == 0) return false;
  const unsigned char* last = SettleBackwards(Set, unsettled, begin, at + 1, end);
  if (last != nullptr && (Settled == nullptr || last > Settled)) Settled = last;
  Wanted &= ~unsettled;
  Buckets = BucketsOf(Set, Wanted);
  return false;
}

TextsInSearch::TextsInSearch(const TextSet& set, unsigned wanted)
    : Set(set), Open(wanted & set.Searchable), Buckets(BucketsOf(set, Open)) {}

void TextsInSearch::Confirm(unsigned buckets, const unsigned char* begin, const unsigned char* at,
                            const unsigned char* end) {
  unsigned unsettled = 0;
  const auto scanned = static_cast<std::size_t>(at - begin);
  unsigned now = ConfirmAt(Set, Open, buckets, at, end, Cost, scanned, unsettled);
  if (unsettled != 0) now |= SettleForwards(Set, unsettled, at, end);
  if ((now | unsettled) == 0) return;
  Found |= now;
  Open &= ~(now | unsettled);
  Buckets = BucketsOf(Set, Open);
}

}  // namespace Scan

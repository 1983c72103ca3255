// Preparing the texts: needles, where their fingerprints lie, buckets and the
// prefilter's tables.
#include "scan/textset.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace Scan {

namespace {

// Each byte's rank by how often it stood in 770 KB of build logs on Debian 12: the
// verbose builds and test runs of this program and of GoogleTest, one of them with extra
// warnings on, an autoconf configure's config.log, a cargo build and the package
// manager's logs; counted and ranked by bench/byteranks.
constexpr unsigned char Ranks[256] = {
      0,   1,   2,   3,   4,   5,   6,   7,   8, 151, 231,   9,  10, 226,  11,  12,  // 0x00
     13,  14,  15,  16,  17,  18,  19,  20,  21,  22,  23,  24,  25,  26,  27,  28,  // 0x10
    255, 161, 177, 168, 162, 200, 187, 190, 224, 223, 164, 220, 214, 244, 253, 237,  // 0x20
    228, 239, 234, 225, 227, 216, 230, 208, 215, 206, 233, 170, 175, 193, 176, 154,  // 0x30
    155, 194, 180, 211, 192, 196, 199, 178, 179, 184, 157, 166, 185, 210, 173, 172,  // 0x40
    212, 163, 207, 219, 198, 209, 165, 195, 183, 158, 156, 202, 167, 203, 169, 229,  // 0x50
    153, 251, 236, 247, 241, 254, 217, 243, 221, 250, 191, 232, 246, 235, 248, 245,  // 0x60
    240, 182, 242, 249, 252, 238, 222, 197, 213, 218, 186, 174, 181, 171, 201,  29,  // 0x70
    204,  30,  31,  32,  33,  34, 159,  35,  36,  37,  38,  39,  40,  41,  42,  43,  // 0x80
     44, 146, 160,  45,  46,  47,  48,  49, 188, 189,  50,  51,  52,  53,  54,  55,  // 0x90
     56, 147,  57,  58,  59,  60,  61,  62,  63,  64,  65,  66,  67, 148,  68,  69,  // 0xA0
     70,  71,  72,  73,  74,  75,  76,  77,  78,  79, 149,  80,  81,  82,  83,  84,  // 0xB0
     85,  86,  87, 152,  88, 150,  89,  90,  91,  92,  93,  94,  95,  96,  97,  98,  // 0xC0
     99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114,  // 0xD0
    115, 116, 205, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128, 129,  // 0xE0
    130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143, 144, 145,  // 0xF0
};

// Marks bucket `bit` for byte `c` at byte `j` of the fingerprint; under fold a letter's
// other case as well, which shares its low nibble and differs in the high one.
void MarkByte(TextSet& set, int j, unsigned char c, unsigned char bit, bool fold) {
  set.Low[j][c & 15] |= bit;
  set.High[j][c >> 4] |= bit;
  if (fold && c >= 'A' && c <= 'Z') set.High[j][(c | 0x20) >> 4] |= bit;
}

// A text shorter than the fingerprint leaves its later bytes open to any byte.
void MarkAnyByte(TextSet& set, int j, unsigned char bit) {
  for (int n = 0; n < 16; ++n) {
    set.Low[j][n] |= bit;
    set.High[j][n] |= bit;
  }
}

// True when no bucket takes a byte from 0x80 up at any byte of the fingerprint.
bool FingerprintIsAscii(const TextSet& set) {
  for (const auto& high : set.High) {
    for (int n = 8; n < 16; ++n) {
      if (high[n] != 0) return false;
    }
  }
  return true;
}

// What the nibble tables make for whole bytes and for the set as a whole.
void Finish(TextSet& set) {
  for (int j = 0; j < Fingerprint; ++j) {
    for (int c = 0; c < 256; ++c) {
      set.ByteBuckets[j][c] = set.Low[j][c & 15] & set.High[j][c >> 4];
    }
  }
  set.AsciiFingerprint = FingerprintIsAscii(set);
}

// How common `c` is where the prefilter looks for it: under fold a letter passes in
// either case, so it is as common as its commoner case.
unsigned char FoldedRank(unsigned char c, bool fold) {
  if (fold && c >= 'A' && c <= 'Z') return std::max(Ranks[c], Ranks[c | 0x20]);
  return Ranks[c];
}

// The rank of the three bytes from `at` where the prefilter would look: the ranks of
// those bytes, the rarest first.
std::array<unsigned char, Fingerprint> WindowRank(const std::string& text, std::size_t at,
                                                  bool fold) {
  std::array<unsigned char, Fingerprint> ranks;
  for (int j = 0; j < Fingerprint; ++j) {
    ranks[j] = FoldedRank(static_cast<unsigned char>(text[at + j]), fold);
  }
  std::sort(ranks.begin(), ranks.end());
  return ranks;
}

// The first `count` places of `text` where its fingerprint may lie, the best first: the
// three bytes in a row whose rarest byte is the rarest, of those the ones whose next
// rarest is, then whose third is; the first of equals. Only its start for a text shorter
// than three bytes.
std::vector<std::size_t> FingerprintPlaces(const std::string& text, bool fold, std::size_t count) {
  if (text.size() < Fingerprint) return {0};
  struct Place {
    std::array<unsigned char, Fingerprint> Rank;
    std::size_t At;
    bool operator<(const Place& other) const {
      return Rank != other.Rank ? Rank < other.Rank : At < other.At;
    }
  };
  std::vector<Place> places;
  for (std::size_t at = 0; at + Fingerprint <= text.size(); ++at) {
    places.push_back({WindowRank(text, at, fold), at});
  }
  count = std::min(count, places.size());
  const auto last = places.begin() + static_cast<std::ptrdiff_t>(count);
  std::partial_sort(places.begin(), last, places.end());
  std::vector<std::size_t> best;
  for (std::size_t k = 0; k < count; ++k) best.push_back(places[k].At);
  return best;
}

// The prefilter's tables for the texts' fingerprints where set.Offset puts them.
void MarkFingerprints(TextSet& set) {
  set.Low = {};
  set.High = {};
  for (int i = 1; i <= MaxTexts; ++i) {
    if ((set.Searchable >> i & 1) == 0) continue;
    const Needle& needle = set.Needles[i];
    for (int j = 0; j < Fingerprint; ++j) {
      const std::size_t at = set.Offset[i] + static_cast<std::size_t>(j);
      if (at < needle.Text.size()) {
        MarkByte(set, j, static_cast<unsigned char>(needle.Text[at]), set.Bucket[i], needle.Fold);
      } else {
        MarkAnyByte(set, j, set.Bucket[i]);
      }
    }
  }
  Finish(set);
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

enum class Outcome { Absent, Found, OverBudget };

// Whether text `i` stands in full at `start`, where [start, end) is readable. A long
// text whose comparison would take `budget` past `scanned` plus the allowance is not
// compared.
Outcome Compare(const TextSet& set, int i, const unsigned char* start, const unsigned char* end,
                Budget& budget, std::size_t scanned) {
  const Needle& needle = set.Needles[i];
  const std::size_t size = needle.Text.size();
  if (size > static_cast<std::size_t>(end - start)) return Outcome::Absent;
  if (size > LongText) {
    if (budget.Spent + size > scanned + Budget::Allowance) return Outcome::OverBudget;
    budget.Spent += size;
  }
  return MatchesAt(needle, start) ? Outcome::Found : Outcome::Absent;
}

// Of the texts of `texts`: the last place in [begin, end) where one starts and stands in
// full, no later than where it would start for a fingerprint at `at`; or nullptr. In time
// linear in the range.
const unsigned char* SettleBackwards(const TextSet& set, unsigned texts, const unsigned char* begin,
                                     const unsigned char* at, const unsigned char* end) {
  const unsigned char* last = nullptr;
  for (; texts != 0; texts &= texts - 1) {
    const int i = std::countr_zero(texts);
    const Needle& needle = set.Needles[i];
    const std::size_t size = needle.Text.size();
    // A match that starts before `to` ends before `to + size - 1`, and before `end`.
    const unsigned char* const to = at - set.Offset[i] + 1;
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

unsigned char ByteRank(unsigned char c) { return Ranks[c]; }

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
    const std::size_t size = needle.Text.size();
    if (needle.Text.size() > LongText) {
      needle.Forward = Borders(needle.Text, false);
      needle.Backward = Borders(needle.Text, true);
    }
    set.Searchable |= 1u << i;
    // Texts 9 and 10 share the buckets of texts 1 and 2; confirmation tells them apart.
    const auto bit = static_cast<unsigned char>(1u << ((i - 1) % Buckets));
    set.Bucket[i] = bit;
    set.Offset[i] = static_cast<std::uint32_t>(FingerprintPlaces(needle.Text, fold, 1).front());
    // The head, bytewise, then as a word in the order memory holds it.
    unsigned char head[8] = {};
    unsigned char mask[8] = {};
    for (std::size_t k = 0; k < 8 && k < size; ++k) {
      const auto c = static_cast<unsigned char>(needle.Text[k]);
      const unsigned char m = fold && c >= 'A' && c <= 'Z' ? 0xDF : 0xFF;
      head[k] = c & m;
      mask[k] = m;
    }
    std::memcpy(&set.Head[i], head, sizeof head);
    std::memcpy(&set.HeadMask[i], mask, sizeof mask);
  }
  for (unsigned buckets = 0; buckets < 256; ++buckets) {
    for (int i = 1; i <= MaxTexts; ++i) {
      if ((set.Bucket[i] & buckets) == 0) continue;
      set.TextsOf[buckets] |= static_cast<std::uint16_t>(1u << i);
    }
  }
  MarkFingerprints(set);
  return set;
}

TextSet PlaceFingerprints(const TextSet& set,
                          const std::array<std::uint32_t, MaxTexts + 1>& offsets) {
  TextSet placed = set;
  for (int i = 1; i <= MaxTexts; ++i) {
    const std::size_t size = set.Needles[i].Text.size();
    const std::size_t last = size > Fingerprint ? size - Fingerprint : 0;
    placed.Offset[i] = static_cast<std::uint32_t>(std::min<std::size_t>(offsets[i], last));
  }
  MarkFingerprints(placed);
  return placed;
}

TextSet TunedTo(const TextSet& set, const unsigned char* begin, const unsigned char* end) {
  const unsigned char* const stop =
      static_cast<std::size_t>(end - begin) > TuningSample ? begin + TuningSample : end;
  // The best few places of each text by the ranks, and how often the fingerprint of each
  // stands in the sample; a mark for each of their first two bytes, so that most places
  // of the sample are passed over by one look-up.
  struct Place {
    int Text;
    std::size_t At;
    unsigned char Bytes[Fingerprint];
    std::size_t Count = 0;
  };
  std::vector<Place> places;
  std::vector<bool> pairs(1 << 16);
  bool fold = false;
  for (int i = 1; i <= MaxTexts; ++i) {
    const Needle& needle = set.Needles[i];
    if ((set.Searchable >> i & 1) == 0 || needle.Text.size() <= Fingerprint) continue;
    fold = needle.Fold;
    for (const std::size_t at : FingerprintPlaces(needle.Text, needle.Fold, TuningPlaces)) {
      Place place{i, at, {}, 0};
      std::memcpy(place.Bytes, needle.Text.data() + at, Fingerprint);
      pairs[place.Bytes[0] << 8 | place.Bytes[1]] = true;
      places.push_back(place);
    }
  }
  const auto byte = [fold](unsigned char c) { return fold ? UpperChar(c) : c; };
  for (const unsigned char* p = begin; stop - p >= Fingerprint; ++p) {
    if (!pairs[byte(p[0]) << 8 | byte(p[1])]) continue;
    for (Place& place : places) {
      place.Count += place.Bytes[0] == byte(p[0]) && place.Bytes[1] == byte(p[1]) &&
                     place.Bytes[2] == byte(p[2]);
    }
  }
  // The places come best first, so of equals the best by the ranks stays.
  std::array<std::uint32_t, MaxTexts + 1> offsets = set.Offset;
  std::array<std::size_t, MaxTexts + 1> least;
  least.fill(~std::size_t{0});
  for (const Place& place : places) {
    if (place.Count < least[place.Text]) {
      least[place.Text] = place.Count;
      offsets[place.Text] = static_cast<std::uint32_t>(place.At);
    }
  }
  return PlaceFingerprints(set, offsets);
}

unsigned char BucketsOf(const TextSet& set, unsigned wanted) {
  unsigned buckets = 0;
  for (wanted &= set.Searchable; wanted != 0; wanted &= wanted - 1) {
    buckets |= set.Bucket[std::countr_zero(wanted)];
  }
  return static_cast<unsigned char>(buckets);
}

TextSet CrTolerant(const TextSet& set) {
  TextSet tolerant = set;
  for (int i = 1; i <= MaxTexts; ++i) {
    if ((set.Searchable >> i & 1) == 0) continue;
    const Needle& needle = set.Needles[i];
    const std::string_view print = std::string_view(needle.Text).substr(set.Offset[i]);
    // At byte j stands a CR or, after c CRs, the fingerprint's byte j - c, for c < j.
    for (int j = 1; j < Fingerprint; ++j) {
      MarkByte(tolerant, j, '\r', set.Bucket[i], false);
      for (int k = 1; k < j && static_cast<std::size_t>(k) < print.size(); ++k) {
        MarkByte(tolerant, j, static_cast<unsigned char>(print[k]), set.Bucket[i], needle.Fold);
      }
    }
  }
  Finish(tolerant);
  return tolerant;
}

LastMatchSearch::LastMatchSearch(const TextSet& set, unsigned wanted, const unsigned char* begin,
                                 const unsigned char* end)
    : Set(set),
      Begin(begin),
      End(end),
      Wanted(wanted & set.Searchable),
      Buckets(BucketsOf(set, Wanted)),
      MinOffset(0) {
  std::uint32_t least = ~std::uint32_t{0};
  for (unsigned texts = Wanted; texts != 0; texts &= texts - 1) {
    least = std::min(least, set.Offset[std::countr_zero(texts)]);
  }
  if (Wanted != 0) MinOffset = least;
}

void LastMatchSearch::Confirm(unsigned texts, const unsigned char* at) {
  unsigned unsettled = 0;
  const auto scanned = static_cast<std::size_t>(End - at);
  for (texts &= Wanted; texts != 0; texts &= texts - 1) {
    const int i = std::countr_zero(texts);
    if (static_cast<std::size_t>(at - Begin) < Set.Offset[i]) continue;
    const unsigned char* const start = at - Set.Offset[i];
    if (Last != nullptr && start <= Last) continue;
    const Outcome outcome = Compare(Set, i, start, End, Cost, scanned);
    if (outcome == Outcome::Found) Last = start;
    if (outcome == Outcome::OverBudget) unsettled |= 1u << i;
  }
  if (unsettled == 0) return;
  // The places after their starts here have been looked at already.
  const unsigned char* const last = SettleBackwards(Set, unsettled, Begin, at, End);
  if (last != nullptr && (Last == nullptr || last > Last)) Last = last;
  Wanted &= ~unsettled;
  Buckets = BucketsOf(Set, Wanted);
}

TextsInSearch::TextsInSearch(const TextSet& set, unsigned wanted, const unsigned char* begin,
                             const unsigned char* end)
    : Set(set),
      Begin(begin),
      End(end),
      Open(wanted & set.Searchable),
      Buckets(BucketsOf(set, Open)) {}

void TextsInSearch::Confirm(unsigned texts, const unsigned char* at) {
  unsigned now = 0;
  unsigned settled = 0;
  const auto scanned = static_cast<std::size_t>(at - Begin);
  for (texts &= Open; texts != 0; texts &= texts - 1) {
    const int i = std::countr_zero(texts);
    if (static_cast<std::size_t>(at - Begin) < Set.Offset[i]) continue;
    const unsigned char* const start = at - Set.Offset[i];
    const Outcome outcome = Compare(Set, i, start, End, Cost, scanned);
    if (outcome == Outcome::Found) now |= 1u << i;
    if (outcome != Outcome::OverBudget) continue;
    // The places before its start here have been looked at already.
    settled |= 1u << i;
    if (Kmp(Set.Needles[i], start, End, false) != nullptr) now |= 1u << i;
  }
  if ((now | settled) == 0) return;
  Found |= now;
  Open &= ~(now | settled);
  Buckets = BucketsOf(Set, Open);
}

}  // namespace Scan

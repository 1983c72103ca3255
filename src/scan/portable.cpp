// The scans in plain C++, one byte at a time or through memchr and memcpy, for processors
// without a vector form, and for the last few bytes that a vector form leaves over. No
// word-at-a-time tricks here, so nothing depends on the byte order.
#include <cstring>

#include "scan/forms.h"

namespace Scan::Portable {

namespace {

const unsigned char* FindByte(const unsigned char* from, const unsigned char* to,
                             unsigned char c) {
  const auto size = static_cast<std::size_t>(to - from);
  return static_cast<const unsigned char*>(std::memchr(from, c, size));
}

// The prefilter's buckets for a fingerprint at `at`. Bytes at or past `end` pass any
// bucket: a text that would need them does not fit, and confirmation says so.
unsigned CandidateBuckets(const TextSet& set, const unsigned char* at, const unsigned char* end) {
  unsigned buckets = 0xFF;
  for (int j = 0; j < Fingerprint && at + j < end; ++j) {
    buckets &= set.Low[j][at[j] & 15] & set.High[j][at[j] >> 4];
  }
  return buckets;
}

// Copies [from, to) less its CRs.
unsigned char* CopyWithoutCr(const unsigned char* from, const unsigned char* to,
                             unsigned char* out) {
  while (from < to) {
    const unsigned char* cr = FindByte(from, to, '\r');
    const unsigned char* stop = cr == nullptr ? to : cr;
    std::memcpy(out, from, static_cast<std::size_t>(stop - from));
    out += stop - from;
    if (cr == nullptr) break;
    from = cr + 1;
  }
  return out;
}

bool HasLoneCr(const unsigned char* begin, const unsigned char* end) {
  for (const unsigned char* cr = FindByte(begin, end, '\r'); cr != nullptr;
       cr = FindByte(cr + 1, end, '\r')) {
    if (cr + 1 == end || cr[1] != '\n') return true;
  }
  return false;
}

}  // namespace

ControlBytes FindControlBytes(const unsigned char* begin, std::size_t size) {
  if (const unsigned char* mark = FindByte(begin, begin + size, EndOfInputMark)) {
    size = static_cast<std::size_t>(mark - begin);
  }
  const unsigned char* const end = begin + size;
  return {size, FindByte(begin, end, '\r') != nullptr, HasLoneCr(begin, end)};
}

const unsigned char* FindLastByte(const unsigned char* begin, const unsigned char* end,
                                  unsigned char byte) {
  while (end > begin) {
    if (*--end == byte) return end;
  }
  return nullptr;
}

unsigned char* DropCarriageReturns(const unsigned char* begin, const unsigned char* end,
                                   unsigned char* out) {
  // Every byte is stored, and the output moves on past all but CRs, with no branch.
  for (const unsigned char* p = begin; p < end; ++p) {
    *out = *p;
    out += *p != '\r';
  }
  return out;
}

unsigned char* EchoLinesWithCr(const unsigned char* begin, const unsigned char* end,
                               unsigned char* out, bool& open) {
  for (const unsigned char* at = begin; at < end;) {
    if (!open) *out++ = EchoMark;
    open = true;
    const unsigned char* lf = FindByte(at, end, '\n');
    out = CopyWithoutCr(at, lf == nullptr ? end : lf, out);
    if (lf == nullptr) break;
    *out++ = '\r';
    *out++ = '\n';
    open = false;
    at = lf + 1;
  }
  return out;
}

unsigned char* EchoLines(const unsigned char* begin, const unsigned char* end,
                         unsigned char* out, bool& open) {
  return EchoLinesWithCr(begin, end, out, open);
}

void SearchBackwards(LastMatchSearch& search, const unsigned char* from, const unsigned char* to) {
  for (const unsigned char* at = to; at > from;) {
    --at;
    if (search.Over(at)) return;
    const unsigned buckets = CandidateBuckets(search.Set, at, search.End) & search.Buckets;
    if (buckets == 0) continue;
    const unsigned texts = search.Set.TextsOf[buckets] & search.Wanted;
    if (const unsigned may = MayStart(search.Set, texts, search.Begin, at, search.End)) {
      search.Confirm(may, at);
    }
  }
}

const unsigned char* LastMatch(const TextSet& set, unsigned wanted, const unsigned char* begin,
                               const unsigned char* end) {
  LastMatchSearch search(set, wanted, begin, end);
  SearchBackwards(search, begin, end);
  return search.Last;
}

const unsigned char* LastCandidateIn(const TextSet& set, unsigned wanted,
                                     const unsigned char* from, const unsigned char* to,
                                     const unsigned char* end) {
  const unsigned buckets = BucketsOf(set, wanted & set.Searchable);
  while (to > from) {
    --to;
    if ((CandidateBuckets(set, to, end) & buckets) != 0) return to;
  }
  return nullptr;
}

const unsigned char* LastCandidate(const TextSet& set, unsigned wanted,
                                   const unsigned char* begin, const unsigned char* end) {
  return LastCandidateIn(set, wanted, begin, end, end);
}

void SearchForwards(TextsInSearch& search, const unsigned char* from, const unsigned char* to) {
  for (const unsigned char* at = from; at < to && search.Open != 0; ++at) {
    const unsigned buckets = CandidateBuckets(search.Set, at, search.End) & search.Buckets;
    if (buckets == 0) continue;
    const unsigned texts = search.Set.TextsOf[buckets] & search.Open;
    if (const unsigned may = MayStart(search.Set, texts, search.Begin, at, search.End)) {
      search.Confirm(may, at);
    }
  }
}

unsigned TextsIn(const TextSet& set, unsigned wanted, const unsigned char* begin,
                 const unsigned char* end) {
  TextsInSearch search(set, wanted, begin, end);
  SearchForwards(search, begin, end);
  return search.Found;
}

}  // namespace Scan::Portable

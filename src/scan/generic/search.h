// The search for the texts: the prefilter's look-ups of the text set's fingerprint tables,
// 64 places a step, and the confirming of the candidates it lets through: backwards for
// the last match or candidate, forwards for the texts that a block holds. A candidate is
// the place of a fingerprint; its texts are compared where they would start, their
// offsets before it.
#pragma once

#include <bit>
#include <cstdint>

#include "scan/forms.h"
#include "scan/generic/chunk.h"

namespace Scan::Generic {

// The prefilter's tables in vectors, for the nibbles of each byte. The table of the first
// byte's low nibble holds only the buckets `buckets`, so that the loop needs no mask of
// its own for them; as texts leave a search, the loops make their prefilter anew for the
// buckets left, and it stays the same, in registers, in between. The loops below take
// any prefilter that has such a constructor, Buckets and a ChunkBuckets as this one
// does (search_tables.h has another).
template <class V>
struct Prefilter {
  using Vectors = V;
  Prefilter(const TextSet& set, unsigned char buckets);
  typename V::Vec Low[Fingerprint];
  typename V::Vec High[Fingerprint];
  unsigned char Buckets;
};

template <class V>
Prefilter<V>::Prefilter(const TextSet& set, unsigned char buckets) : Buckets(buckets) {
  for (int j = 0; j < Fingerprint; ++j) {
    Low[j] = V::Table(set.Low[j].data());
    High[j] = V::Table(set.High[j].data());
  }
  Low[0] = V::And(Low[0], V::Splat(buckets));
}

// The candidate buckets of the Width places from `at`. Reads Width + 2 bytes.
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

// The candidate buckets of the 64 places from `at`, into `c`; true when any place has
// one, which one test tells for all of them (candidates are rare).
// Reads 66 bytes.
template <bool Ascii, class V>
[[gnu::always_inline]] inline bool ChunkBuckets(const Prefilter<V>& f, const unsigned char* at,
                                                Chunk<V>& c) {
  typename V::Vec any = V::Splat(0);
  for (int i = 0; i < 64 / V::Width; ++i) {
    c.Part[i] = BucketsAt<V, Ascii>(f, at + i * V::Width);
    any = V::Or(any, c.Part[i]);
  }
  return V::Any(any);
}

// For the 64 places whose buckets are `found`: a mask of those that have any, and their
// buckets in `buckets`.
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

// The texts still looked for that may start for the fingerprint at `at`, whose buckets
// the prefilter gave as `buckets`.
template <class Search>
[[gnu::always_inline]] inline unsigned MayStartAt(const Search& search, unsigned wanted,
                                                  unsigned char buckets, const unsigned char* at) {
  return MayStart(search.Set, search.Set.TextsOf[buckets] & wanted, search.Begin, at, search.End);
}

// Confirms the candidates of the 64 places from `at`, the last first. True when that
// settles the search: its answer is then Last.
template <class V>
[[gnu::always_inline]] inline bool ConfirmBackwards(LastMatchSearch& search,
                                                    const typename V::Vec* found,
                                                    const unsigned char* at) {
  unsigned char buckets[64];
  for (std::uint64_t bits = Candidates<V>(found, buckets); bits != 0;) {
    const int k = 63 - std::countl_zero(bits);
    if (search.Over(at + k)) return true;
    if (const unsigned texts = MayStartAt(search, search.Wanted, buckets[k], at + k)) {
      search.Confirm(texts, at + k);
    }
    bits &= ~(std::uint64_t{1} << k);
  }
  return search.Over(at);
}

template <class F, bool Ascii, class V = typename F::Vectors>
void LastMatchWith(LastMatchSearch& search) {
  // Invariant: every place in [top, End) has been looked at.
  const unsigned char* top = search.End - 2;
  if (search.Over(top)) return;
  while (top - search.Begin >= 64) {
    const F f(search.Set, search.Buckets);
    for (; top - search.Begin >= 64; top -= 64) {
      Chunk<V> c;
      if (!ChunkBuckets<Ascii>(f, top - 64, c)) continue;
      if (ConfirmBackwards<V>(search, c.Part, top - 64)) return;
      if (search.Buckets != f.Buckets) {  // made anew for the texts left
        top -= 64;
        break;
      }
    }
  }
  Portable::SearchBackwards(search, search.Begin, top);
}

template <class F>
const unsigned char* LastMatchBy(const TextSet& set, unsigned wanted, const unsigned char* begin,
                                 const unsigned char* end) {
  LastMatchSearch search(set, wanted, begin, end);
  if (end - begin < 66) {
    Portable::SearchBackwards(search, begin, end);
    return search.Last;
  }
  // The last two places would need bytes past `end` for a full step.
  Portable::SearchBackwards(search, end - 2, end);
  if (set.AsciiFingerprint) {
    LastMatchWith<F, true>(search);
  } else {
    LastMatchWith<F, false>(search);
  }
  return search.Last;
}

// Confirms the candidates of the 64 places from `at`, the first first.
template <class V>
[[gnu::always_inline]] inline void ConfirmForwards(TextsInSearch& search,
                                                   const typename V::Vec* found,
                                                   const unsigned char* at) {
  unsigned char buckets[64];
  for (std::uint64_t bits = Candidates<V>(found, buckets); bits != 0 && search.Open != 0;
       bits &= bits - 1) {
    const int k = std::countr_zero(bits);
    const unsigned texts = MayStartAt(search, search.Open, buckets[k], at + k);
    if (texts != 0) search.Confirm(texts, at + k);
  }
}

template <class F, bool Ascii, class V = typename F::Vectors>
unsigned TextsInWith(const TextSet& set, unsigned wanted, const unsigned char* begin,
                     const unsigned char* end) {
  TextsInSearch search(set, wanted, begin, end);
  const unsigned char* at = begin;
  // A chunk's places need the two bytes after them.
  while (end - at >= 66 && search.Open != 0) {
    const F f(set, search.Buckets);
    for (; end - at >= 66; at += 64) {
      Chunk<V> c;
      if (!ChunkBuckets<Ascii>(f, at, c)) continue;
      ConfirmForwards<V>(search, c.Part, at);
      if (search.Buckets != f.Buckets) {  // made anew for the texts left, if any
        at += 64;
        break;
      }
    }
  }
  Portable::SearchForwards(search, at, end);
  return search.Found;
}

template <class F, bool Ascii, class V = typename F::Vectors>
const unsigned char* LastCandidateWith(const TextSet& set, unsigned wanted,
                                       const unsigned char* begin, const unsigned char* end) {
  const F f(set, BucketsOf(set, wanted & set.Searchable));
  // Invariant: no place in [stop, end) is a candidate.
  const unsigned char* stop = end - 2;
  while (stop - begin >= 64) {
    Chunk<V> c;
    if (ChunkBuckets<Ascii>(f, stop - 64, c)) {
      unsigned char buckets[64];
      const std::uint64_t bits = Candidates<V>(c.Part, buckets);
      return stop - 64 + (63 - std::countl_zero(bits));
    }
    stop -= 64;
  }
  return Portable::LastCandidateIn(set, wanted, begin, stop, end);
}

template <class F>
const unsigned char* LastCandidateBy(const TextSet& set, unsigned wanted,
                                     const unsigned char* begin, const unsigned char* end) {
  if (end - begin < 66) return Portable::LastCandidate(set, wanted, begin, end);
  // The last two places would need bytes past `end` for a full step.
  if (const unsigned char* at = Portable::LastCandidateIn(set, wanted, end - 2, end, end)) {
    return at;
  }
  return set.AsciiFingerprint ? LastCandidateWith<F, true>(set, wanted, begin, end)
                              : LastCandidateWith<F, false>(set, wanted, begin, end);
}

template <class F>
unsigned TextsInBy(const TextSet& set, unsigned wanted, const unsigned char* begin,
                   const unsigned char* end) {
  return set.AsciiFingerprint ? TextsInWith<F, true>(set, wanted, begin, end)
                              : TextsInWith<F, false>(set, wanted, begin, end);
}

// The forms that look up nibbles.
template <class V>
const unsigned char* LastMatch(const TextSet& set, unsigned wanted, const unsigned char* begin,
                               const unsigned char* end) {
  return LastMatchBy<Prefilter<V>>(set, wanted, begin, end);
}

template <class V>
const unsigned char* LastCandidate(const TextSet& set, unsigned wanted,
                                   const unsigned char* begin, const unsigned char* end) {
  return LastCandidateBy<Prefilter<V>>(set, wanted, begin, end);
}

template <class V>
unsigned TextsIn(const TextSet& set, unsigned wanted, const unsigned char* begin,
                 const unsigned char* end) {
  return TextsInBy<Prefilter<V>>(set, wanted, begin, end);
}

}  // namespace Scan::Generic

// The search for the texts: the prefilter's look-ups of the text set's fingerprint tables,
// 64 positions a step, and the confirming of the candidates it lets through: backwards
// for the last match or candidate, forwards for the texts that a block holds.
#pragma once

#include <bit>
#include <cstdint>

#include "scan/forms.h"
#include "scan/generic/chunk.h"

namespace Scan::Generic {

// The prefilter's tables in vectors, for the nibbles of each byte. The table of the first
// byte's low nibble holds only the buckets still wanted, so that the loop needs no mask of
// its own for them. The loops below take any prefilter that has a constructor, a Want
// and a BucketsAt as this one does (search_tables.h has another).
template <class V>
struct Prefilter {
  using Vectors = V;
  Prefilter(const TextSet& set, unsigned char buckets);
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
Prefilter<V>::Prefilter(const TextSet& set, unsigned char buckets) {
  for (int j = 0; j < Fingerprint; ++j) {
    Low[j] = V::Table(set.Low[j].data());
    High[j] = V::Table(set.High[j].data());
  }
  FirstLow = Low[0];
  Want(*this, buckets);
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
template <class F, bool Ascii, class V = typename F::Vectors>
[[gnu::always_inline]] inline bool ChunkBuckets(const F& f, const unsigned char* at, Chunk<V>& c) {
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
template <class F, class V = typename F::Vectors>
[[gnu::always_inline]] inline bool ConfirmBackwards(LastMatchSearch& search, F& f,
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

template <class F, bool Ascii, class V = typename F::Vectors>
const unsigned char* LastMatchWith(const TextSet& set, unsigned wanted,
                                   const unsigned char* begin, const unsigned char* end) {
  LastMatchSearch search(set, wanted);
  F f(set, search.Buckets);
  const unsigned char* result = nullptr;
  // Invariant: no text of `wanted` starts in [top, end).
  const unsigned char* top = end - 2;
  for (; top - begin >= 64; top -= 64) {
    Chunk<V> c;
    if (ChunkBuckets<F, Ascii>(f, top - 64, c) &&
        ConfirmBackwards<F>(search, f, c.Part, begin, top - 64, end, result)) {
      return result;
    }
  }
  if (search.Over(top)) return search.Settled;
  const unsigned char* from = search.Settled != nullptr ? search.Settled : begin;
  const unsigned char* at = Portable::LastStart(set, search.Wanted, from, top, end);
  return at != nullptr ? at : search.Settled;
}

template <class F>
const unsigned char* LastMatchBy(const TextSet& set, unsigned wanted, const unsigned char* begin,
                                 const unsigned char* end) {
  if (end - begin < 66) return Portable::LastMatch(set, wanted, begin, end);
  // The last two positions would need bytes past `end` for a full step.
  if (const unsigned char* at = Portable::LastMatch(set, wanted, end - 2, end)) return at;
  return set.AsciiFingerprint ? LastMatchWith<F, true>(set, wanted, begin, end)
                              : LastMatchWith<F, false>(set, wanted, begin, end);
}

// Confirms the candidates of the 64 positions from `at`, the first first.
template <class F, class V = typename F::Vectors>
[[gnu::always_inline]] inline void ConfirmForwards(TextsInSearch& search, F& f,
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

template <class F, bool Ascii, class V = typename F::Vectors>
unsigned TextsInWith(const TextSet& set, unsigned wanted, const unsigned char* begin,
                     const unsigned char* end) {
  TextsInSearch search(set, wanted);
  F f(set, search.Buckets);
  const unsigned char* at = begin;
  // A chunk's positions need the two bytes after them.
  for (; end - at >= 66 && search.Open != 0; at += 64) {
    Chunk<V> c;
    if (ChunkBuckets<F, Ascii>(f, at, c)) ConfirmForwards<F>(search, f, c.Part, begin, at, end);
  }
  return search.Found | Portable::TextsIn(set, search.Open, at, end);
}

template <class F, bool Ascii, class V = typename F::Vectors>
const unsigned char* LastCandidateWith(const TextSet& set, unsigned wanted,
                                       const unsigned char* begin, const unsigned char* end) {
  const F f(set, BucketsOf(set, wanted & set.Searchable));
  // Invariant: no position in [stop, end) is a candidate.
  const unsigned char* stop = end - 2;
  while (stop - begin >= 64) {
    Chunk<V> c;
    if (ChunkBuckets<F, Ascii>(f, stop - 64, c)) {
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
  // The last two positions would need bytes past `end` for a full step.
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

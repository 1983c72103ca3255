// The byte scans that every block goes through: the control bytes of a block as it is
// read, the echo, the clean-up of lone CRs, and the search for the texts. Each has a
// portable form and vector forms (forms.h); the entry points here use the best form that
// the processor has, picked once in the one place that knows the forms of the build.
#pragma once

#include <cstddef>
#include <cstdlib>

#include "scan/textset.h"

// What every form keeps to, so that a block or buffer needs no slack of its own for them:
// - A range [begin, end) never runs backwards; an empty one has begin == end. The entry
//   points below stop the program on a reversed range, which is a caller's fault that
//   every form would otherwise take for an empty range by chance of how it loops.
// - No scan reads a byte outside its range: not past `end`, not before `begin`. The
//   vector loops stop short of the end by as much as their last load reaches past.
// - The echo writes up to MaxOutput(size) bytes from `out` for `size` input bytes, which
//   may run past the end that it returns. DropCarriageReturns writes only within as many
//   bytes from `out` as its input holds, which may run past the end of its copy too.

namespace Scan {

// Stops the program on a reversed range. One comparison a call, and calls come a few a
// block, so it stays in every build.
inline void ExpectRange(const unsigned char* begin, const unsigned char* end) {
  if (end < begin) std::abort();
}

constexpr unsigned char EchoMark = 0xF9;
constexpr unsigned char EndOfInputMark = 0x1A;

// The most output bytes that an echo writes for `size` input bytes (an input of empty
// lines triples), plus the room that its vector forms may store past their last byte.
constexpr std::size_t MaxOutput(std::size_t size) { return 3 * size + 128; }

struct ControlBytes {
  std::size_t Size;  // the bytes before the first 0x1A, or all of them
  bool HasCr;        // some CR stands among them
  // Some CR among them is not directly followed by LF there; a CR in the last place
  // counts, since what follows it is not known yet.
  bool HasLoneCr;
};

// One pass over a block as it arrives.
ControlBytes FindControlBytes(const unsigned char* begin, std::size_t size);

// The last `byte` in [begin, end), or nullptr.
const unsigned char* FindLastByte(const unsigned char* begin, const unsigned char* end,
                                  unsigned char byte);

// Copies [begin, end) to `out` less every CR and returns the end of the copy. `out` may
// be `begin`, or any place before it, so that a block can be cleaned in place.
unsigned char* DropCarriageReturns(const unsigned char* begin, const unsigned char* end,
                                   unsigned char* out);

// The echo of [begin, end) to `out`: every line gains the mark in front and ends with
// CR LF, whether it came with LF or with CR LF, and every other CR is dropped. Returns
// the end of what was written. `open` is true while a line's mark has been written and
// its line end has not, so a line may begin in one call and end in a later one; a caller
// must not end a call between a CR and the LF after it. EchoLines takes input without
// any CR and is the faster for it.
unsigned char* EchoLines(const unsigned char* begin, const unsigned char* end,
                         unsigned char* out, bool& open);
unsigned char* EchoLinesWithCr(const unsigned char* begin, const unsigned char* end,
                               unsigned char* out, bool& open);

// The last position in [begin, end) where a text of `wanted` stands in full inside the
// range, or nullptr. The range is searched from its end, so the cost is the distance from
// the end to that position.
const unsigned char* LastMatch(const TextSet& set, unsigned wanted, const unsigned char* begin,
                               const unsigned char* end);

// The last place in [begin, end) that the prefilter of `set` passes as the place of a
// fingerprint of a text of `wanted`, or nullptr; bytes past `end` pass any byte of a
// fingerprint. Nothing is confirmed: with the prefilter of CrTolerant, this finds the
// line to look at in a range that still holds CRs.
const unsigned char* LastCandidate(const TextSet& set, unsigned wanted,
                                   const unsigned char* begin, const unsigned char* end);

// The texts of `wanted` that stand in [begin, end); stops as soon as all are found.
unsigned TextsIn(const TextSet& set, unsigned wanted, const unsigned char* begin,
                 const unsigned char* end);

// The name of the form that the entry points use (its namespace in forms.h), so that
// tests can tell that the pick was the best one the processor runs.
const char* PickedForm();

}  // namespace Scan

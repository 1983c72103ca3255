// The echo of a run of input bytes: every line gains the mark byte in front and ends with
// CR LF, whether it came with LF or with CR LF. A CR that does not stand right before an
// LF is dropped. A line may begin in one call and end in a later one; a caller must not
// end a call between a CR and the LF after it, or the CR would count as a lone one.
#pragma once

#include <cstddef>

namespace Echo {

constexpr unsigned char EchoMark = 0xF9;

// The most output bytes that an echo writes for `size` input bytes (an input of empty
// lines triples), plus the room its vector form may store past its last byte.
constexpr std::size_t MaxOutput(std::size_t size) { return 3 * size + 64; }

// Each writes the echo of [begin, end) to `out` and returns the end of what it wrote.
// `open` is true while a line's mark has been written and its line end has not; a
// line's mark is written as soon as its first byte, or its line end, is seen.

// For input that holds no CR at all: the fastest form.
unsigned char* EchoLines(const unsigned char* begin, const unsigned char* end,
                         unsigned char* out, bool& open);

// For any input; sets `droppedCr` when it dropped a lone CR.
unsigned char* EchoLinesWithCr(const unsigned char* begin, const unsigned char* end,
                               unsigned char* out, bool& open, bool& droppedCr);

// The same without vector instructions; also the tail of the vector forms.
unsigned char* EchoLinesPortable(const unsigned char* begin, const unsigned char* end,
                                 unsigned char* out, bool& open, bool& droppedCr);

}  // namespace Echo

// The echo of a run of input bytes: every line gains the mark byte in front, and ends
// with CR LF whether it came with LF or with CR LF. The input must hold no lone CR
// (the block reader sees to that). A line may begin in one call and end in a later one.
#pragma once

#include <cstddef>

namespace Echo {

constexpr unsigned char EchoMark = 0xF9;

// The most output bytes that EchoLines writes for `size` input bytes (an input of
// empty lines triples), plus the room its vector form may store past its last byte.
constexpr std::size_t MaxOutput(std::size_t size) { return 3 * size + 32; }

// Writes the echo of [begin, end) to `out` and returns the end of what it wrote.
// `open` is true while a line's mark has been written and its line end has not; a
// line's mark is written as soon as its first byte, or its line end, is seen.
unsigned char* EchoLines(const unsigned char* begin, const unsigned char* end,
                         unsigned char* out, bool& open);
unsigned char* EchoLinesPortable(const unsigned char* begin, const unsigned char* end,
                                 unsigned char* out, bool& open);

}  // namespace Echo

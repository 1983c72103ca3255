// Which search texts stand in the lines of a block. The streaming loop needs, for each
// block, the texts in its first and last (unfinished) line, and the texts in the last
// complete line that holds any: the exit status depends on that line alone, so the
// lines before it are never searched.
#pragma once

#include <array>
#include <cstddef>

#include "search.h"

namespace BlockMatch {

constexpr int MaxTexts = 10;

// Bit i stands for text i (1 to 10); bit 0 is never used.
struct TextSet {
  std::array<Search::Needle, MaxTexts + 1> Needles;
  unsigned Searchable = 0;  // the texts that have a needle
};

// The texts among `wanted` that stand in [begin, end), which holds no LF.
unsigned TextsIn(const TextSet& texts, const unsigned char* begin, const unsigned char* end,
                 unsigned wanted);

// The texts in the last line of [begin, end) that holds any; lines are split by LF.
// Searches backwards window by window, so that the cost is the distance from the end
// to that line, not the size of the range.
unsigned TextsInLastMatchingLine(const TextSet& texts, const unsigned char* begin,
                                 const unsigned char* end);

}  // namespace BlockMatch

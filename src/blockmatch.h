// Which search texts stand in the lines of a block. The streaming loop needs, for each
// block, the texts in its first and last (unfinished) line, and the texts in the last
// complete line that holds any: the exit status depends on that line alone, so the
// lines before it are never searched.
#pragma once

#include "scan/textset.h"

namespace BlockMatch {

// The texts among `wanted` that stand in [begin, end), which holds no LF.
unsigned TextsIn(const Scan::TextSet& texts, const unsigned char* begin, const unsigned char* end,
                 unsigned wanted);

// The texts in the last line of [begin, end) that holds any; lines are split by LF. The
// search runs backwards from the end, so that its cost is the distance from the end to
// that line, not the size of the range.
unsigned TextsInLastMatchingLine(const Scan::TextSet& texts, const unsigned char* begin,
                                 const unsigned char* end);

}  // namespace BlockMatch

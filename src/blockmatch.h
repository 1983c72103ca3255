// The texts of the last complete line of a block that holds any. The exit status depends
// on that line alone, so the lines before it are never searched; the streaming loop asks
// Scan::TextsIn for the block's first and last (unfinished) lines itself.
#pragma once

#include "scan/textset.h"

namespace BlockMatch {

// The texts in the last line of [begin, end) that holds any; lines are split by LF. The
// search runs backwards from the end, so that its cost is the distance from the end to
// that line, not the size of the range.
unsigned TextsInLastMatchingLine(const Scan::TextSet& texts, const unsigned char* begin,
                                 const unsigned char* end);

}  // namespace BlockMatch

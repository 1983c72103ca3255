// The texts of the last complete line of a block that holds any. The exit status depends
// on that line alone, so the lines before it are never searched; the streaming loop asks
// Scan::TextsIn for the block's first and last (unfinished) lines itself.
#pragma once

#include <string>

#include "scan/textset.h"

namespace BlockMatch {

// The texts in the last line of [begin, end) that holds any; lines are split by LF. The
// search runs backwards from the end, so that its cost is the distance from the end to
// that line, not the size of the range.
unsigned TextsInLastMatchingLine(const Scan::TextSet& texts, const unsigned char* begin,
                                 const unsigned char* end);

// The texts of `wanted` in [begin, end) less its CRs, copied into `line` to be searched.
unsigned TextsWithoutCr(const Scan::TextSet& texts, unsigned wanted, const unsigned char* begin,
                        const unsigned char* end, std::string& line);

// As TextsInLastMatchingLine, for a range that still holds lone CRs, which count for no
// byte of a line: the prefilter of `tolerant` (Scan::CrTolerant of `texts`) picks the
// lines to look at, and only those are copied without their CRs and searched. Where it
// picks more than a few lines in vain, cleaning the whole block costs less, and the
// answer is GaveUp.
constexpr unsigned GaveUp = ~0u;
unsigned TextsInLastMatchingLineWithCrs(const Scan::TextSet& texts,
                                        const Scan::TextSet& tolerant,
                                        const unsigned char* begin, const unsigned char* end,
                                        std::string& line);

}  // namespace BlockMatch

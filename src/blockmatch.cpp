// Matching over blocks: the last match in a block, and the whole line around it.
#include "blockmatch.h"

#include <cstring>

#include "scan/scan.h"

namespace BlockMatch {

namespace {

// Lines picked in vain before a block is better cleaned whole: each costs a call and a
// copy, so a block of short lines that all pass the prefilter must not be taken one by one.
constexpr int LinesInVain = 32;

const unsigned char* LineStart(const unsigned char* begin, const unsigned char* at) {
  const unsigned char* lastLf = Scan::FindLastByte(begin, at, '\n');
  return lastLf == nullptr ? begin : lastLf + 1;
}

const unsigned char* LineEnd(const unsigned char* at, const unsigned char* end) {
  const auto* lf =
      static_cast<const unsigned char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
  return lf == nullptr ? end : lf;
}

}  // namespace

unsigned TextsInLastMatchingLine(const Scan::TextSet& texts, const unsigned char* begin,
                                 const unsigned char* end) {
  // No text holds an LF, so the last match to start lies in the last line with any.
  const unsigned char* at = Scan::LastMatch(texts, texts.Searchable, begin, end);
  if (at == nullptr) return 0;
  return Scan::TextsIn(texts, texts.Searchable, LineStart(begin, at), LineEnd(at, end));
}

unsigned TextsWithoutCr(const Scan::TextSet& texts, unsigned wanted, const unsigned char* begin,
                        const unsigned char* end, std::string& line) {
  line.resize(static_cast<std::size_t>(end - begin));
  auto* const copy = reinterpret_cast<unsigned char*>(line.data());
  const unsigned char* const copyEnd = Scan::DropCarriageReturns(begin, end, copy);
  return Scan::TextsIn(texts, wanted, copy, copyEnd);
}

unsigned TextsInLastMatchingLineWithCrs(const Scan::TextSet& texts,
                                        const Scan::TextSet& tolerant,
                                        const unsigned char* begin, const unsigned char* end,
                                        std::string& line) {
  // Invariant: no line that ends in [end, the range's end) holds a text.
  for (int picked = 0; picked < LinesInVain; ++picked) {
    const unsigned char* at = Scan::LastCandidate(tolerant, texts.Searchable, begin, end);
    if (at == nullptr) return 0;
    const unsigned char* const start = LineStart(begin, at);
    const unsigned found = TextsWithoutCr(texts, texts.Searchable, start, LineEnd(at, end), line);
    if (found != 0) return found;
    end = start;
  }
  return GaveUp;
}

}  // namespace BlockMatch

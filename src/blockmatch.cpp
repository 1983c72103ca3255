// Matching over blocks: the last match in a block, and the whole line around it.
#include "blockmatch.h"

#include <cstring>

#include "scan/scan.h"

namespace BlockMatch {

unsigned TextsInLastMatchingLine(const Scan::TextSet& texts, const unsigned char* begin,
                                 const unsigned char* end) {
  // No text holds an LF, so the last match to start lies in the last line with any.
  const unsigned char* at = Scan::LastMatch(texts, texts.Searchable, begin, end);
  if (at == nullptr) return 0;
  const auto* lineEnd =
      static_cast<const unsigned char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
  const unsigned char* lastLf = Scan::FindLastByte(begin, at, '\n');
  return Scan::TextsIn(texts, texts.Searchable, lastLf == nullptr ? begin : lastLf + 1,
                       lineEnd == nullptr ? end : lineEnd);
}

}  // namespace BlockMatch

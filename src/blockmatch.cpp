// Matching over blocks: the window walk from the end of a block towards its start.
#include "blockmatch.h"

#include <algorithm>
#include <cstring>

namespace BlockMatch {

namespace {

constexpr std::size_t FirstWindow = 4 * 1024;
constexpr std::size_t LargestWindow = 64 * 1024;

// The last match of `needle` that starts in [from, to), where [begin, end) is readable
// around it; or nullptr.
const unsigned char* LastStart(const Search::Needle& needle, const unsigned char* from,
                               const unsigned char* to, const unsigned char* end) {
  const std::size_t reach = needle.Text.size() - 1;
  const unsigned char* const stop =
      static_cast<std::size_t>(end - to) > reach ? to + reach : end;
  const unsigned char* last = nullptr;
  for (const unsigned char* at = Search::Find(needle, from, stop); at != nullptr;
       at = Search::Find(needle, at + 1, stop)) {
    last = at;
  }
  return last;
}

// The texts of the whole line around `at`, a byte of [begin, end).
unsigned TextsOfLineAt(const TextSet& texts, const unsigned char* begin,
                       const unsigned char* end, const unsigned char* at) {
  const unsigned char* lineEnd =
      static_cast<const unsigned char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
  const unsigned char* lastLf = Search::FindLastByte(begin, at, '\n');
  return TextsIn(texts, lastLf == nullptr ? begin : lastLf + 1,
                 lineEnd == nullptr ? end : lineEnd, texts.Searchable);
}

}  // namespace

unsigned TextsIn(const TextSet& texts, const unsigned char* begin, const unsigned char* end,
                 unsigned wanted) {
  unsigned found = 0;
  wanted &= texts.Searchable;
  for (int i = 1; i <= MaxTexts; ++i) {
    if ((wanted >> i & 1u) != 0 && Search::Find(texts.Needles[i], begin, end) != nullptr) {
      found |= 1u << i;
    }
  }
  return found;
}

unsigned TextsInLastMatchingLine(const TextSet& texts, const unsigned char* begin,
                                 const unsigned char* end) {
  std::size_t window = FirstWindow;
  // Invariant: no match of any text starts in [to, end).
  for (const unsigned char* to = end; to > begin;) {
    const unsigned char* from =
        static_cast<std::size_t>(to - begin) > window ? to - window : begin;
    const unsigned char* latest = nullptr;
    for (int i = 1; i <= MaxTexts; ++i) {
      if ((texts.Searchable >> i & 1u) == 0) continue;
      const unsigned char* at = LastStart(texts.Needles[i], from, to, end);
      if (at == nullptr || (latest != nullptr && at <= latest)) continue;
      latest = at;
      // Only a later line can matter now, so the other texts search less of the window.
      const unsigned char* lf = Search::FindLastByte(from, at, '\n');
      if (lf != nullptr) from = lf + 1;
    }
    if (latest != nullptr) return TextsOfLineAt(texts, begin, end, latest);
    to = from;
    window = std::min(window * 2, LargestWindow);
  }
  return 0;
}

}  // namespace BlockMatch

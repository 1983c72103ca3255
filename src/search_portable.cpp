// Processors without a vector form use the portable scans as they are.
#include "search.h"

namespace Search {

const unsigned char* Find(const Needle& needle, const unsigned char* begin,
                          const unsigned char* end) {
  return FindPortable(needle, begin, end);
}

const unsigned char* FindLastByte(const unsigned char* begin, const unsigned char* end,
                                  unsigned char byte) {
  return FindLastBytePortable(begin, end, byte);
}

bool HasLoneCr(const unsigned char* begin, const unsigned char* end) {
  return HasLoneCrPortable(begin, end);
}

}  // namespace Search

// Byte scanning over whole blocks: the substring search for the texts, the last line end
// of a block, and the test for a carriage return that does not end a line. Each scan has
// a portable form here and a vector form chosen by CMake for the processor.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Search {

// The ASCII-only upper-case mapping: 'a'..'z' become 'A'..'Z', every other byte stays.
inline unsigned char UpperChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 0x20) : c;
}

void UpperCase(std::string& text);

// One search text, prepared. The two probe offsets point at bytes that are rare in
// ordinary text; a candidate position is only compared in full when both probes match.
struct Needle {
  std::string Text;  // upper-cased when Fold
  bool Fold = false;  // compare through UpperChar, so that ASCII case is ignored
  std::size_t ProbeA = 0;
  std::size_t ProbeB = 0;
};

// `text` must not be empty.
Needle MakeNeedle(std::string_view text, bool fold);

// True when the needle's bytes stand at `at`; the caller guarantees they are readable.
bool MatchesAt(const Needle& needle, const unsigned char* at);

// The first position in [begin, end) where the whole needle stands, or nullptr.
const unsigned char* Find(const Needle& needle, const unsigned char* begin,
                          const unsigned char* end);
// The same without vector instructions; also the tail of the vector form.
const unsigned char* FindPortable(const Needle& needle, const unsigned char* begin,
                                  const unsigned char* end);

// The last `byte` in [begin, end), or nullptr.
const unsigned char* FindLastByte(const unsigned char* begin, const unsigned char* end,
                                  unsigned char byte);
const unsigned char* FindLastBytePortable(const unsigned char* begin,
                                          const unsigned char* end, unsigned char byte);

// True when some CR in [begin, end) is not directly followed by LF there; a CR in the
// last place counts, since what follows it is not known yet.
bool HasLoneCr(const unsigned char* begin, const unsigned char* end);
bool HasLoneCrPortable(const unsigned char* begin, const unsigned char* end);

}  // namespace Search

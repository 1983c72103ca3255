// The portable half of the byte scans, and the choice of probe bytes for a needle.
#include "search.h"

#include <cstring>

namespace Search {

namespace {

bool IsUpperLetter(unsigned char c) { return c >= 'A' && c <= 'Z'; }

// How often a byte turns up in logs and prose, roughly: higher is more common. Only the
// order matters; it steers the probes away from blanks and frequent letters.
int ByteRank(unsigned char c) {
  static const char* const ByFrequency = "etaoinsrhldcumfpgwybvkxjqz";
  if (c == ' ') return 255;
  if (c >= 'a' && c <= 'z') {
    return 230 - 8 * static_cast<int>(std::strchr(ByFrequency, c) - ByFrequency);
  }
  if (IsUpperLetter(c)) return ByteRank(static_cast<unsigned char>(c + 0x20)) / 4;
  if (c >= '0' && c <= '9') return 120;
  if (std::strchr(".,:;/\\-_=()[]'\"", c) != nullptr && c != 0) return 100;
  if (c == '\t') return 60;
  return c >= 0x80 ? 30 : 10;
}

// Under Fold a letter probe meets both of its cases, so both counts add up.
int ProbeRank(unsigned char c, bool fold) {
  if (fold && IsUpperLetter(c)) return ByteRank(c) + ByteRank(static_cast<unsigned char>(c + 0x20));
  return ByteRank(c);
}

bool ProbeMatches(const Needle& needle, std::size_t probe, unsigned char c) {
  return (needle.Fold ? UpperChar(c) : c) == static_cast<unsigned char>(needle.Text[probe]);
}

}  // namespace

void UpperCase(std::string& text) {
  for (char& c : text) c = static_cast<char>(UpperChar(static_cast<unsigned char>(c)));
}

Needle MakeNeedle(std::string_view text, bool fold) {
  Needle needle;
  needle.Text = std::string(text);
  needle.Fold = fold;
  if (fold) UpperCase(needle.Text);
  const auto rank = [&](std::size_t i) {
    return ProbeRank(static_cast<unsigned char>(needle.Text[i]), fold);
  };
  for (std::size_t i = 1; i < needle.Text.size(); ++i) {
    if (rank(i) < rank(needle.ProbeA)) needle.ProbeA = i;
  }
  // The second probe prefers another byte value: two probes on equal bytes filter less.
  needle.ProbeB = needle.ProbeA;
  int best = 1 << 20;
  for (std::size_t i = 0; i < needle.Text.size(); ++i) {
    if (i == needle.ProbeA) continue;
    const int r = rank(i) + (needle.Text[i] == needle.Text[needle.ProbeA] ? 512 : 0);
    if (r < best) {
      best = r;
      needle.ProbeB = i;
    }
  }
  return needle;
}

bool MatchesAt(const Needle& needle, const unsigned char* at) {
  const auto* text = reinterpret_cast<const unsigned char*>(needle.Text.data());
  const std::size_t size = needle.Text.size();
  if (!needle.Fold) return std::memcmp(at, text, size) == 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (UpperChar(at[i]) != text[i]) return false;
  }
  return true;
}

const unsigned char* FindPortable(const Needle& needle, const unsigned char* begin,
                                  const unsigned char* end) {
  const std::size_t size = needle.Text.size();
  if (static_cast<std::size_t>(end - begin) < size) return nullptr;
  const unsigned char* const last = end - size;  // the last position a match can start
  const std::size_t probe = needle.ProbeA;
  const auto probeByte = static_cast<unsigned char>(needle.Text[probe]);
  const bool plainProbe = !needle.Fold || !IsUpperLetter(probeByte);
  for (const unsigned char* at = begin; at <= last; ++at) {
    if (plainProbe) {
      const void* hit = std::memchr(at + probe, probeByte, static_cast<std::size_t>(last - at) + 1);
      if (hit == nullptr) return nullptr;
      at = static_cast<const unsigned char*>(hit) - probe;
    } else if (!ProbeMatches(needle, probe, at[probe])) {
      continue;
    }
    if (MatchesAt(needle, at)) return at;
  }
  return nullptr;
}

const unsigned char* FindLastBytePortable(const unsigned char* begin,
                                          const unsigned char* end, unsigned char byte) {
  while (end > begin) {
    if (*--end == byte) return end;
  }
  return nullptr;
}

bool HasLoneCrPortable(const unsigned char* begin, const unsigned char* end) {
  for (const unsigned char* p = begin; p < end; ++p) {
    if (*p == '\r' && (p + 1 == end || p[1] != '\n')) return true;
  }
  return false;
}

}  // namespace Search

// Comparison of long byte strings that reports where they part, not the whole of both.
#pragma once

#include <gtest/gtest.h>

#include <string>

inline ::testing::AssertionResult SameBytes(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  const std::size_t from = at < 20 ? 0 : at - 20;
  return ::testing::AssertionFailure()
         << "sizes " << got.size() << " and " << want.size() << ", first difference at " << at
         << ": got " << ::testing::PrintToString(got.substr(from, 40)) << ", want "
         << ::testing::PrintToString(want.substr(from, 40));
}

// The echo of input bytes that hold no CR, as far as they go: the mark in front of each
// line, CR LF for each LF, and a line whose end was not read left open.
inline std::string EchoOf(const std::string& read) {
  std::string out;
  bool lineStart = true;
  for (char c : read) {
    if (lineStart) out += '\xF9';
    lineStart = c == '\n';
    out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  }
  return out;
}

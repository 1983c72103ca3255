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

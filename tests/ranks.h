// Letters picked by the byte ranks that place the prefilter's fingerprints, for tests
// whose input must stand at a text's fingerprint, wherever the ranks put it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>

#include "scan/textset.h"

// Of two lower-case letters, the one that the byte ranks hold the rarer in either case: a
// long text of it that ends in the other has its fingerprint in a run of it, which input
// of that letter holds at every place.
inline char RarerLetter(char a, char b) {
  const auto rank = [](char c) { return Scan::ByteRank(static_cast<unsigned char>(c)); };
  const auto folded = [&](char c) { return std::max(rank(c), rank(static_cast<char>(c - 0x20))); };
  const bool aRarer = rank(a) < rank(b);
  EXPECT_EQ(aRarer, folded(a) < folded(b)) << "the ranks order them apart by case";
  return aRarer ? a : b;
}

// The byte scans against obviously correct loops, over every length and alignment near
// the vector width, with and without case folding.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "search.h"

namespace {

// Viewing the bytes as unsigned keeps values such as 0xE4 at 228 instead of negative where char is
// signed. The pointer is valid only while s lives unchanged.
const unsigned char* U(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// The reference: every position, compared through the upper-case mapping when folding.
std::ptrdiff_t NaiveFind(const std::string& hay, const std::string& text, bool fold) {
  // Adding on the left avoids the unsigned wraparound that hay.size() - text.size() would give for
  // a text longer than the haystack; the loop then never runs and the result is -1.
  for (std::size_t at = 0; at + text.size() <= hay.size(); ++at) {
    bool same = true;
    for (std::size_t j = 0; j < text.size() && same; ++j) {
      auto h = static_cast<unsigned char>(hay[at + j]);
      auto t = static_cast<unsigned char>(text[j]);
      if (fold) {
        h = Search::UpperChar(h);
        t = Search::UpperChar(t);
      }
      same = h == t;
    }
    if (same) return static_cast<std::ptrdiff_t>(at);
  }
  return -1;
}

// Turns a null result into -1, so pointer results compare directly with NaiveFind.
std::ptrdiff_t Offset(const unsigned char* found, const std::string& hay) {
  return found == nullptr ? -1 : found - U(hay);
}

TEST(Search, UpperCharMapsAsciiLettersOnly) {
  EXPECT_EQ(Search::UpperChar('a'), 'A');
  EXPECT_EQ(Search::UpperChar('z'), 'Z');
  // The backtick and the brace sit just outside 'a' to 'z'. 0xE4 and 0xC4 differ by 0x20, like an
  // ASCII case pair, yet must stay distinct.
  for (int c : {int{'A'}, int{'`'}, int{'{'}, int{'0'}, 0xE4, 0xC4, 0xFF, 0x00}) {
    EXPECT_EQ(Search::UpperChar(static_cast<unsigned char>(c)), c);
  }
}

TEST(Search, FindAgreesWithNaiveSearch) {
  // A small alphabet makes near misses common: partial matches, repeated probe bytes.
  std::mt19937 random(12345);
  // The explicit length 9 keeps the embedded NUL and the two characters after it; without it the
  // string would end after six.
  const std::string alphabet("abAB\xe4\xc4\0 r", 9);
  // The fixed seed makes a failing round repeatable.
  for (int round = 0; round < 4000; ++round) {
    std::string hay(random() % 80, ' ');
    for (char& c : hay) c = alphabet[random() % alphabet.size()];
    std::string text(1 + random() % 5, ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    // Plants a real match in about a third of the rounds. The size check prevents wraparound, and
    // the + 1 allows the last position and avoids a modulo by zero when both sizes are equal.
    if (random() % 3 == 0 && hay.size() >= text.size()) {
      hay.replace(random() % (hay.size() - text.size() + 1), text.size(), text);
    }
    for (bool fold : {false, true}) {
      const Search::Needle needle = Search::MakeNeedle(text, fold);
      const std::ptrdiff_t expected = NaiveFind(hay, text, fold);
      ASSERT_EQ(Offset(Search::Find(needle, U(hay), U(hay) + hay.size()), hay), expected)
          << "text " << ::testing::PrintToString(text) << " fold " << fold;
      ASSERT_EQ(Offset(Search::FindPortable(needle, U(hay), U(hay) + hay.size()), hay), expected);
    }
  }
}

TEST(Search, FindAtEveryPositionOfALongHaystack) {
  const std::string text = "Error:";
  for (std::size_t size = text.size(); size < 70; ++size) {
    for (std::size_t at = 0; at + text.size() <= size; ++at) {
      // The filler equals the needle's first letter once folded, so positions before the match
      // agree on one byte and then fail. The haystack has no capital 'E', so the exact needle
      // finds nothing.
      std::string hay(size, 'e');
      hay.replace(at, text.size(), "eRROR:");
      const Search::Needle folded = Search::MakeNeedle(text, true);
      const Search::Needle exact = Search::MakeNeedle(text, false);
      ASSERT_EQ(Offset(Search::Find(folded, U(hay), U(hay) + size), hay), static_cast<std::ptrdiff_t>(at));
      ASSERT_EQ(Search::Find(exact, U(hay), U(hay) + size), nullptr);
    }
  }
}

TEST(Search, ProbesAvoidCommonBytes) {
  const Search::Needle needle = Search::MakeNeedle("the error Z", false);
  EXPECT_EQ(needle.Text[needle.ProbeA], 'Z');
  EXPECT_NE(needle.ProbeA, needle.ProbeB);
  // With one byte both probes must share index 0. Folding stores the text in upper case.
  const Search::Needle single = Search::MakeNeedle("q", true);
  EXPECT_EQ(single.Text, "Q");
  EXPECT_EQ(single.ProbeA, 0u);
  EXPECT_EQ(single.ProbeB, 0u);
}

TEST(Search, FindLastByteAndLoneCr) {
  for (std::size_t size = 0; size < 50; ++size) {
    // at == size stands for no newline at all, expecting -1.
    for (std::size_t at = 0; at <= size; ++at) {
      std::string s(size, 'a');
      if (at < size) s[at] = '\n';
      const unsigned char* last = Search::FindLastByte(U(s), U(s) + size, '\n');
      ASSERT_EQ(Offset(last, s), at < size ? static_cast<std::ptrdiff_t>(at) : -1);
      // A CR at `at`, then LF or not: lone unless an LF follows inside the range.
      for (bool lfAfter : {false, true}) {
        std::string t(size + 1, 'a');
        t[at] = '\r';
        const std::size_t n = size + 1;
        // With size 3 and at 3, n is 4 and the CR is the last byte, so it is lone even when
        // lfAfter is set. This also keeps the write to t[at + 1] in bounds.
        const bool lone = !(lfAfter && at + 1 < n);
        if (!lone) t[at + 1] = '\n';
        ASSERT_EQ(Search::HasLoneCr(U(t), U(t) + n), lone) << size << " " << at;
        ASSERT_EQ(Search::HasLoneCrPortable(U(t), U(t) + n), lone);
        // Cut right after the CR, the LF is not known yet.
        ASSERT_TRUE(Search::HasLoneCr(U(t), U(t) + at + 1));
      }
    }
  }
  // Several pairs in one range, the last ending exactly at its end.
  const std::string crlf = "a\r\nb\r\nccccccccccccccccccccccc\r\n";
  EXPECT_FALSE(Search::HasLoneCr(U(crlf), U(crlf) + crlf.size()));
}

}  // namespace

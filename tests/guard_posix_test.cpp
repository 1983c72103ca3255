// Buffers that end at a guard page: the allocator that the checked builds give every page
// buffer, a write past one on purpose, and every form of every scan with its range (and
// the echo's output room) placed right against such a page, so that a scan that reads or
// writes one byte more than it may faults in any build. Reversed ranges stop the program.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

#include "pages.h"
#include "scan_forms.h"

namespace {

// `bytes` in memory that ends where the guard page begins.
struct Guarded {
  explicit Guarded(const std::string& bytes) : Pages(Pages::AllocateGuarded(bytes.size())), Size(bytes.size()) {
    if (Size != 0) std::memcpy(Pages.get(), bytes.data(), Size);
  }
  unsigned char* begin() const { return Pages.get(); }
  unsigned char* end() const { return Pages.get() + Size; }
  Pages::Buffer Pages;
  std::size_t Size;
};

TEST(GuardPage, CatchesAWriteOneBytePastTheBuffer) {
  for (const std::size_t size : {std::size_t{1}, std::size_t{100}, Pages::PageSize, Pages::PageSize + 1}) {
    SCOPED_TRACE(size);
    Pages::Buffer buffer = Pages::AllocateGuarded(size);
    volatile unsigned char* const p = buffer.get();
    p[0] = 1;
    p[size - 1] = 2;  // the whole room is there
    EXPECT_EQ(p[size - 1], 2);
    EXPECT_DEATH(p[size] = 3, "");
  }
}

TEST(GuardPage, BuffersGoBackWhole) {
  // Pages handed back with the guard still locked would fault when the heap reused them.
  for (int i = 0; i < 64; ++i) {
    Pages::Buffer buffer = Pages::AllocateGuarded(static_cast<std::size_t>(i) * 1000 + 1);
    std::memset(buffer.get(), i, static_cast<std::size_t>(i) * 1000 + 1);
  }
  std::string plenty(1 << 20, 'x');
  EXPECT_EQ(plenty.back(), 'x');
}

std::string Random(std::mt19937& random, std::size_t size, std::string_view alphabet) {
  std::string s(size, ' ');
  for (char& c : s) c = alphabet[random() % alphabet.size()];
  return s;
}

Scan::TextSet Texts(bool fold) {
  std::array<std::string_view, Scan::MaxTexts + 1> texts{};
  texts[1] = "ab";
  texts[2] = "b\rz";
  texts[3] = "z";
  texts[4] = "abzabzabzabzabzabzabzabzabzabzabzabzabzabzabzabzabzabzabzabzabzabzab";  // long
  return Scan::MakeTextSet(texts, fold);
}

// Every scan of `form` on `in`, placed against a guard page, against the portable form.
void CheckAgainstGuard(const ScanForm& form, const std::string& in) {
  const ScanForm plain = AllForms().front();
  const Guarded range(in);
  const unsigned char* const b = range.begin();
  const unsigned char* const e = range.end();
  const Scan::ControlBytes control = form.FindControlBytes(b, in.size());
  const Scan::ControlBytes want = plain.FindControlBytes(b, in.size());
  ASSERT_EQ(control.Size, want.Size);
  ASSERT_EQ(control.HasCr, want.HasCr);
  ASSERT_EQ(control.HasLoneCr, want.HasLoneCr);
  ASSERT_EQ(form.FindLastByte(b, e, '\n'), plain.FindLastByte(b, e, '\n'));
  for (const bool fold : {false, true}) {
    const Scan::TextSet set = Texts(fold);
    ASSERT_EQ(form.TextsIn(set, set.Searchable, b, e), plain.TextsIn(set, set.Searchable, b, e));
    ASSERT_EQ(form.LastMatch(set, set.Searchable, b, e), plain.LastMatch(set, set.Searchable, b, e));
    const Scan::TextSet tolerant = Scan::CrTolerant(set);
    ASSERT_EQ(form.LastCandidate(tolerant, tolerant.Searchable, b, e),
              plain.LastCandidate(tolerant, tolerant.Searchable, b, e));
  }
  // The echo's output room is all it may use: MaxOutput of its input.
  for (const bool withCr : {false, true}) {
    if (!withCr && in.find('\r') != std::string::npos) continue;  // EchoLines takes no CR
    Pages::Buffer out = Pages::AllocateGuarded(Scan::MaxOutput(in.size()));
    std::string want(Scan::MaxOutput(in.size()), '\0');
    bool open = false, wantOpen = false;
    auto* const w = reinterpret_cast<unsigned char*>(want.data());
    const unsigned char* const got =
        withCr ? form.EchoLinesWithCr(b, e, out.get(), open) : form.EchoLines(b, e, out.get(), open);
    want.resize(static_cast<std::size_t>(plain.EchoLinesWithCr(b, e, w, wantOpen) - w));
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(out.get()), got - out.get()), want);
    ASSERT_EQ(open, wantOpen);
  }
  // The clean-up of CRs writes no further than its input is long: into a room of exactly
  // that size, and in place.
  std::string kept = in;
  std::erase(kept, '\r');
  Pages::Buffer out = Pages::AllocateGuarded(in.size());
  const unsigned char* const copied = form.DropCarriageReturns(b, e, out.get());
  ASSERT_EQ(std::string(reinterpret_cast<const char*>(out.get()), copied - out.get()), kept);
  ASSERT_EQ(form.DropCarriageReturns(range.begin(), e, range.begin()) - b,
            static_cast<std::ptrdiff_t>(kept.size()));
}

TEST(GuardPage, EveryScanStaysInsideItsRange) {
  // Lines of one length, long enough for the echo's learnt way, ending at every place
  // of its last steps.
  std::string lf, crlf;
  while (crlf.size() < 2400) {
    lf += std::string(114, 'a') + "\n";
    crlf += std::string(114, 'a') + "\r\n";
  }
  for (const ScanForm& form : AllForms()) {
    SCOPED_TRACE(form.Name);
    std::mt19937 random(17);
    for (std::size_t size = 0; size <= 300; ++size) {
      for (const std::string_view alphabet : {"ab\rz\n", "\n", "\r\n", "abz\x1a\r\n", "a"}) {
        const std::string in = Random(random, size, alphabet);
        SCOPED_TRACE(::testing::PrintToString(in));
        CheckAgainstGuard(form, in);
      }
    }
    for (std::size_t size = 2176; size <= 2304; ++size) {
      SCOPED_TRACE(size);
      CheckAgainstGuard(form, lf.substr(0, size));
      CheckAgainstGuard(form, crlf.substr(0, size));
    }
  }
}

// A range that runs backwards is a caller's fault; the entry points stop the program
// rather than let each form take it for empty by chance.
TEST(Scan, AReversedRangeStopsTheProgram) {
  const Guarded range("abc\n");
  const unsigned char* const b = range.begin() + 1;
  const unsigned char* const e = range.begin();
  const Scan::TextSet set = Texts(false);
  unsigned char out[256];
  bool open = false;
  EXPECT_DEATH(Scan::FindLastByte(b, e, '\n'), "");
  EXPECT_DEATH(Scan::DropCarriageReturns(b, e, out), "");
  EXPECT_DEATH(Scan::EchoLines(b, e, out, open), "");
  EXPECT_DEATH(Scan::EchoLinesWithCr(b, e, out, open), "");
  EXPECT_DEATH(Scan::LastMatch(set, set.Searchable, b, e), "");
  EXPECT_DEATH(Scan::LastCandidate(set, set.Searchable, b, e), "");
  EXPECT_DEATH(Scan::TextsIn(set, set.Searchable, b, e), "");
  // An empty range is no fault.
  EXPECT_EQ(Scan::TextsIn(set, set.Searchable, e, e), 0u);
}

}  // namespace

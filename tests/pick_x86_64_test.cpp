// The pick of a form on x86-64: AVX-512 only where the processor has every extension that
// its file is compiled for and the system saves the opmask and ZMM registers; and the
// form picked on this processor is the best one it runs. CI runs the suite under qemu as
// processors without AVX-512 or AVX2, with TARNQUELL_EXPECTED_FORM naming what the pick
// must be there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <string>

#include "scan/x86_64/features.h"
#include "scan_forms.h"

namespace {

using Scan::X86::Features;

Features Everything() {
  Features f;
  f.Avx512F = f.Avx512Bw = f.Avx512Vl = f.Avx512Vbmi = f.Avx512Vbmi2 = true;
  f.Popcnt = f.Bmi1 = f.Bmi2 = f.Lzcnt = f.OsXsave = true;
  f.Xcr0 = 0xE7;  // x87, SSE, AVX, opmask, ZMM0-15 upper halves, ZMM16-31
  return f;
}

TEST(Pick, Avx512OnlyWithEveryExtensionAndItsStateSaved) {
  EXPECT_TRUE(Scan::X86::RunsAvx512(Everything()));
  bool Features::*const each[] = {&Features::Avx512F,    &Features::Avx512Bw, &Features::Avx512Vl,
                                  &Features::Avx512Vbmi, &Features::Avx512Vbmi2, &Features::Popcnt,
                                  &Features::Bmi1,       &Features::Bmi2,     &Features::Lzcnt,
                                  &Features::OsXsave};
  for (std::size_t i = 0; i < std::size(each); ++i) {
    Features f = Everything();
    f.*each[i] = false;
    EXPECT_FALSE(Scan::X86::RunsAvx512(f)) << "without feature " << i;
  }
  // A system that saves AVX but not AVX-512 (XCR0 7), or misses any one of its parts.
  for (const std::uint64_t xcr0 : {0x07u, 0xE5u, 0xE3u, 0xC7u, 0xA7u, 0x67u}) {
    Features f = Everything();
    f.Xcr0 = xcr0;
    EXPECT_FALSE(Scan::X86::RunsAvx512(f)) << "XCR0 " << std::hex << xcr0;
  }
  Features more = Everything();
  more.Xcr0 = 0x2FF;  // state beyond what the form needs is no obstacle
  EXPECT_TRUE(Scan::X86::RunsAvx512(more));
}

TEST(Pick, TheBestFormThisProcessorRuns) {
  EXPECT_STREQ(Scan::PickedForm(), AllForms().back().Name);
  if (const char* expected = std::getenv("TARNQUELL_EXPECTED_FORM")) {
    EXPECT_STREQ(Scan::PickedForm(), expected);
  }
}

}  // namespace

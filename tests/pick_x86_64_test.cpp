// The pick of a form on x86-64: AVX-512 only where the processor has every extension that
// its file is compiled for and the system saves the opmask and ZMM registers; and for a
// processor of each level where the pick changes, the form that it gets, so that the
// rule is held to every level on any processor (CI runs the suite as each under qemu
// too, where the features are read from the emulated processor).
#include <gtest/gtest.h>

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

// The features of a processor of each level where the pick changes, as CPUID and XGETBV
// report them, and what its system saves.
TEST(Pick, EachLevelGetsItsForm) {
  using Scan::X86::Best;
  using Scan::X86::Form;
  Features sse2;  // x86-64 as AMD first made it, and qemu's own model
  Features nehalem = sse2;
  nehalem.Ssse3 = nehalem.Popcnt = true;
  Features sandyBridge = nehalem;  // AVX, but no AVX2: its state is saved all the same
  sandyBridge.OsXsave = true;
  sandyBridge.Xcr0 = 0x07;
  Features haswell = sandyBridge;
  haswell.Avx2 = haswell.Bmi1 = haswell.Bmi2 = haswell.Lzcnt = true;
  Features haswellNoYmm = haswell;  // a system that saves no AVX state
  haswellNoYmm.Xcr0 = 0x03;
  Features haswellNoXsave = haswell;  // nor lets XGETBV be run
  haswellNoXsave.OsXsave = false;
  haswellNoXsave.Xcr0 = 0;
  Features skylakeX = haswell;  // AVX-512 F, BW and VL, but no VBMI or VBMI2
  skylakeX.Avx512F = skylakeX.Avx512Bw = skylakeX.Avx512Vl = true;
  skylakeX.Xcr0 = 0xE7;
  Features iceLake = skylakeX;
  iceLake.Avx512Vbmi = iceLake.Avx512Vbmi2 = true;
  Features iceLakeNoZmm = iceLake;  // a system that saves AVX but not AVX-512
  iceLakeNoZmm.Xcr0 = 0x07;
  const struct {
    const char* Name;
    Features F;
    Form Want;
  } levels[] = {
      {"SSE2 alone", sse2, Form::Portable},
      {"SSSE3 (Nehalem)", nehalem, Form::Ssse3},
      {"AVX without AVX2 (Sandy Bridge)", sandyBridge, Form::Ssse3},
      {"AVX2 (Haswell)", haswell, Form::Avx2},
      {"AVX2, its state not saved", haswellNoYmm, Form::Ssse3},
      {"AVX2, no XGETBV", haswellNoXsave, Form::Ssse3},
      {"AVX-512 without VBMI (Skylake-X)", skylakeX, Form::Avx2},
      {"AVX-512 with VBMI2 (Ice Lake, Zen 4)", iceLake, Form::Avx512},
      {"AVX-512, its state not saved", iceLakeNoZmm, Form::Avx2},
  };
  for (const auto& level : levels) {
    EXPECT_EQ(static_cast<int>(Best(level.F)), static_cast<int>(level.Want)) << level.Name;
  }
}

}  // namespace

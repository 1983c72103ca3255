// The scans with NEON, 16 bytes a vector, which every 64-bit ARM processor has. NEON has
// no instruction that gathers one bit of each byte, so the masks come from adding up
// the bytes' place values.
#include <arm_neon.h>

#include "scan/generic.h"

namespace Scan::Neon {

namespace {

struct Vectors {
  using Vec = uint8x16_t;
  static constexpr int Width = 16;
  static Vec Load(const unsigned char* p) { return vld1q_u8(p); }
  static void Store(unsigned char* p, Vec v) { vst1q_u8(p, v); }
  static Vec Splat(unsigned char c) { return vdupq_n_u8(c); }
  static Vec Eq(Vec a, Vec b) { return vceqq_u8(a, b); }
  static Vec And(Vec a, Vec b) { return vandq_u8(a, b); }
  static Vec Or(Vec a, Vec b) { return vorrq_u8(a, b); }
  static Vec AndNot(Vec a, Vec b) { return vbicq_u8(b, a); }
  static bool Any(Vec v) { return vmaxvq_u8(v) != 0; }
  // Byte i of each vector keeps the bit (i mod 8); pairwise sums then pack the four
  // vectors' bytes into the eight bytes of one word, in order.
  static std::uint64_t Bits64(const Vec* v) {
    const Vec place = PlaceValues();
    Vec sum = vpaddq_u8(vpaddq_u8(vandq_u8(v[0], place), vandq_u8(v[1], place)),
                        vpaddq_u8(vandq_u8(v[2], place), vandq_u8(v[3], place)));
    sum = vpaddq_u8(sum, sum);
    return vgetq_lane_u64(vreinterpretq_u64_u8(sum), 0);
  }
  static Vec Table(const unsigned char* p) { return vld1q_u8(p); }
  static Vec Lookup(Vec table, Vec v) { return vqtbl1q_u8(table, v); }
  static Vec LowNibbles(Vec v) { return vandq_u8(v, vdupq_n_u8(0x0F)); }
  // The look-up gives 0 for an index from 16 up, so bits 4 to 6 must go.
  static Vec AsciiLowNibbles(Vec v) { return vandq_u8(v, vdupq_n_u8(0x8F)); }
  static Vec HighNibbles(Vec v) { return vshrq_n_u8(v, 4); }

  static Vec Splat16(unsigned char c) { return Splat(c); }
  static Vec Load16(const unsigned char* p) { return Load(p); }
  static void Store16(unsigned char* p, Vec v) { Store(p, v); }
  static Vec Eq16(Vec a, Vec b) { return Eq(a, b); }
  static Vec Load8(const unsigned char* p) { return vcombine_u8(vld1_u8(p), vdup_n_u8(0)); }
  static Vec Or16(Vec a, Vec b) { return Or(a, b); }
  static unsigned Bits16(Vec v) {
    const Vec bits = vandq_u8(v, PlaceValues());
    return vaddv_u8(vget_low_u8(bits)) | static_cast<unsigned>(vaddv_u8(vget_high_u8(bits))) << 8;
  }
  static void StoreLow8(unsigned char* p, Vec v) { vst1_u8(p, vget_low_u8(v)); }
  static Vec Shuffle16(Vec v, const unsigned char* index) { return vqtbl1q_u8(v, vld1q_u8(index)); }

  static Vec PlaceValues() {
    static const unsigned char values[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                             1, 2, 4, 8, 16, 32, 64, 128};
    return vld1q_u8(values);
  }
};

}  // namespace

#include "scan/instantiate.inc"

}  // namespace Scan::Neon

#include "image/JpegDct.h"

#include "image/JpegTables.h"

#include <cstring>

namespace {
// Constants times 8192 (T.81-style 13-bit fixed point).
constexpr int32_t FIX_0_298631336 = 2446;
constexpr int32_t FIX_0_390180644 = 3196;
constexpr int32_t FIX_0_541196100 = 4433;
constexpr int32_t FIX_0_765366865 = 6270;
constexpr int32_t FIX_0_899976223 = 7373;
constexpr int32_t FIX_1_175875602 = 9633;
constexpr int32_t FIX_1_501321110 = 12299;
constexpr int32_t FIX_1_847759065 = 15137;
constexpr int32_t FIX_1_961570560 = 16069;
constexpr int32_t FIX_2_053119869 = 16819;
constexpr int32_t FIX_2_562915447 = 20995;
constexpr int32_t FIX_3_072711026 = 25172;

// The rotations shared by both passes of the inverse transform: in holds the
// eight dequantised inputs of a row or column; out receives the eight sums
// before descaling.
inline void IdctCore(const int64_t in[8], int64_t out[8]) {
  int64_t z2 = in[2], z3 = in[6];
  int64_t z1 = (z2 + z3) * FIX_0_541196100;
  const int64_t tmp2 = z1 - z3 * FIX_1_847759065;
  const int64_t tmp3 = z1 + z2 * FIX_0_765366865;
  const int64_t tmp0 = (in[0] + in[4]) * 8192;
  const int64_t tmp1 = (in[0] - in[4]) * 8192;
  const int64_t tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3;
  const int64_t tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
  int64_t o0 = in[7], o1 = in[5], o2 = in[3], o3 = in[1];
  z1 = o0 + o3;
  z2 = o1 + o2;
  z3 = o0 + o2;
  int64_t z4 = o1 + o3;
  const int64_t z5 = (z3 + z4) * FIX_1_175875602;
  o0 *= FIX_0_298631336;
  o1 *= FIX_2_053119869;
  o2 *= FIX_3_072711026;
  o3 *= FIX_1_501321110;
  z1 *= -FIX_0_899976223;
  z2 *= -FIX_2_562915447;
  z3 = z3 * -FIX_1_961570560 + z5;
  z4 = z4 * -FIX_0_390180644 + z5;
  o0 += z1 + z3;
  o1 += z2 + z4;
  o2 += z2 + z3;
  o3 += z1 + z4;
  out[0] = tmp10 + o3;
  out[7] = tmp10 - o3;
  out[1] = tmp11 + o2;
  out[6] = tmp11 - o2;
  out[2] = tmp12 + o1;
  out[5] = tmp12 - o1;
  out[3] = tmp13 + o0;
  out[4] = tmp13 - o0;
}
}  // namespace

void JpegIdct(const int16_t* coef, const uint16_t* quant, uint8_t* out, int stride) {
  const uint8_t* range = JpegColour().range + 384;
  // A block of DC alone is one flat level.
  uint64_t words[15];
  std::memcpy(words, coef + 4, sizeof words);
  uint64_t ac = static_cast<uint16_t>(coef[1] | coef[2] | coef[3]);
  for (uint64_t w : words) ac |= w;
  if (ac == 0) {
    const int64_t w0 = static_cast<int64_t>(coef[0]) * quant[0] * 4;
    const uint8_t v = range[static_cast<int>(((w0 + 16) >> 5) & 1023)];
    for (int r = 0; r < 8; ++r) std::memset(out + r * stride, v, 8);
    return;
  }
  int64_t ws[64];
  int64_t in[8], res[8];
  // Pass 1: columns, results scaled by 4.
  for (int c = 0; c < 8; ++c) {
    if ((coef[8 + c] | coef[16 + c] | coef[24 + c] | coef[32 + c] | coef[40 + c] | coef[48 + c] | coef[56 + c]) == 0) {
      const int64_t dc = static_cast<int64_t>(coef[c]) * quant[c] * 4;
      for (int r = 0; r < 8; ++r) ws[r * 8 + c] = dc;
      continue;
    }
    for (int r = 0; r < 8; ++r) in[r] = coef[r * 8 + c] * quant[r * 8 + c];
    IdctCore(in, res);
    for (int r = 0; r < 8; ++r) ws[r * 8 + c] = (res[r] + 1024) >> 11;
  }
  // Pass 2: rows; the range table adds the level shift and clamps.
  for (int r = 0; r < 8; ++r) {
    const int64_t* w = ws + r * 8;
    uint8_t* o = out + r * stride;
    if ((w[1] | w[2] | w[3] | w[4] | w[5] | w[6] | w[7]) == 0) {
      const uint8_t v = range[static_cast<int>(((w[0] + 16) >> 5) & 1023)];
      for (int i = 0; i < 8; ++i) o[i] = v;
      continue;
    }
    IdctCore(w, res);
    for (int i = 0; i < 8; ++i) o[i] = range[static_cast<int>(((res[i] + 131072) >> 18) & 1023)];
  }
}

void JpegFdct(const uint8_t* in, int stride, int32_t* out) {
  int32_t ws[64];
  auto pass = [](const int32_t d[8], int32_t* o, int step, bool first) {
    const int32_t tmp0 = d[0] + d[7], tmp7 = d[0] - d[7];
    const int32_t tmp1 = d[1] + d[6], tmp6 = d[1] - d[6];
    const int32_t tmp2 = d[2] + d[5], tmp5 = d[2] - d[5];
    const int32_t tmp3 = d[3] + d[4], tmp4 = d[3] - d[4];
    const int32_t tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3;
    const int32_t tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
    const int shift = first ? 11 : 15;
    const int32_t round = 1 << (shift - 1);
    if (first) {
      o[0] = (tmp10 + tmp11) * 4;
      o[4 * step] = (tmp10 - tmp11) * 4;
    } else {
      o[0] = (tmp10 + tmp11 + 2) >> 2;
      o[4 * step] = (tmp10 - tmp11 + 2) >> 2;
    }
    const int32_t z1 = (tmp12 + tmp13) * FIX_0_541196100;
    o[2 * step] = (z1 + tmp13 * FIX_0_765366865 + round) >> shift;
    o[6 * step] = (z1 - tmp12 * FIX_1_847759065 + round) >> shift;
    int32_t a = tmp4 + tmp7, b = tmp5 + tmp6, c = tmp4 + tmp6, e = tmp5 + tmp7;
    const int32_t z5 = (c + e) * FIX_1_175875602;
    const int32_t t4 = tmp4 * FIX_0_298631336, t5 = tmp5 * FIX_2_053119869;
    const int32_t t6 = tmp6 * FIX_3_072711026, t7 = tmp7 * FIX_1_501321110;
    a *= -FIX_0_899976223;
    b *= -FIX_2_562915447;
    c = c * -FIX_1_961570560 + z5;
    e = e * -FIX_0_390180644 + z5;
    o[7 * step] = (t4 + a + c + round) >> shift;
    o[5 * step] = (t5 + b + e + round) >> shift;
    o[3 * step] = (t6 + b + c + round) >> shift;
    o[1 * step] = (t7 + a + e + round) >> shift;
  };
  int32_t d[8];
  for (int r = 0; r < 8; ++r) {
    for (int i = 0; i < 8; ++i) d[i] = in[r * stride + i] - 128;
    pass(d, ws + r * 8, 1, true);
  }
  for (int c = 0; c < 8; ++c) {
    for (int i = 0; i < 8; ++i) d[i] = ws[i * 8 + c];
    pass(d, out + c, 8, false);
  }
}

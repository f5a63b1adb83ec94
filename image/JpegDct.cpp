#include "image/JpegDct.h"

#include "image/JpegTables.h"

#include <cstring>
#include <initializer_list>

// Vector helpers here are always inlined: the calling convention of 32-byte
// vectors (which differs with and without AVX) never applies.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

using V8 = JpegV8;
using V8u = JpegV8u;
using V8s16 = JpegV8s16;
using V8u16 = JpegV8u16;
using V8u8 = JpegV8u8;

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
// before descaling. T is a 64-bit number or a vector of eight 32-bit lanes
// (eight rows or columns at once).
template <class T>
JPEG_INLINE void IdctCore(const T in[8], T out[8]) {
  T z2 = in[2], z3 = in[6];
  T z1 = (z2 + z3) * FIX_0_541196100;
  const T tmp2 = z1 - z3 * FIX_1_847759065;
  const T tmp3 = z1 + z2 * FIX_0_765366865;
  const T tmp0 = (in[0] + in[4]) * 8192;
  const T tmp1 = (in[0] - in[4]) * 8192;
  const T tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3;
  const T tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
  T o0 = in[7], o1 = in[5], o2 = in[3], o3 = in[1];
  z1 = o0 + o3;
  z2 = o1 + o2;
  z3 = o0 + o2;
  T z4 = o1 + o3;
  const T z5 = (z3 + z4) * FIX_1_175875602;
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
// One pass of the forward transform over eight rows or columns: the first
// pass keeps two more fraction bits, the second removes them.
template <class T>
JPEG_INLINE void FdctPass(const T d[8], T o[8], bool first) {
  const T tmp0 = d[0] + d[7], tmp7 = d[0] - d[7];
  const T tmp1 = d[1] + d[6], tmp6 = d[1] - d[6];
  const T tmp2 = d[2] + d[5], tmp5 = d[2] - d[5];
  const T tmp3 = d[3] + d[4], tmp4 = d[3] - d[4];
  const T tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3;
  const T tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
  const int shift = first ? 11 : 15;
  const int32_t round = 1 << (shift - 1);
  if (first) {
    o[0] = (tmp10 + tmp11) * 4;
    o[4] = (tmp10 - tmp11) * 4;
  } else {
    o[0] = (tmp10 + tmp11 + 2) >> 2;
    o[4] = (tmp10 - tmp11 + 2) >> 2;
  }
  const T z1 = (tmp12 + tmp13) * FIX_0_541196100;
  o[2] = (z1 + tmp13 * FIX_0_765366865 + round) >> shift;
  o[6] = (z1 - tmp12 * FIX_1_847759065 + round) >> shift;
  T a = tmp4 + tmp7, b = tmp5 + tmp6, c = tmp4 + tmp6, e = tmp5 + tmp7;
  const T z5 = (c + e) * FIX_1_175875602;
  const T t4 = tmp4 * FIX_0_298631336, t5 = tmp5 * FIX_2_053119869;
  const T t6 = tmp6 * FIX_3_072711026, t7 = tmp7 * FIX_1_501321110;
  a *= -FIX_0_899976223;
  b *= -FIX_2_562915447;
  c = c * -FIX_1_961570560 + z5;
  e = e * -FIX_0_390180644 + z5;
  o[7] = (t4 + a + c + round) >> shift;
  o[5] = (t5 + b + e + round) >> shift;
  o[3] = (t6 + b + c + round) >> shift;
  o[1] = (t7 + a + e + round) >> shift;
}

// Eight rows of the forward transform one after the other, then the columns.
void FdctScalar(const uint8_t* in, int stride, int32_t* out) {
  int32_t ws[64], d[8], o[8];
  for (int r = 0; r < 8; ++r) {
    for (int i = 0; i < 8; ++i) d[i] = in[r * stride + i] - 128;
    FdctPass(d, ws + 8 * r, true);
  }
  for (int c = 0; c < 8; ++c) {
    for (int i = 0; i < 8; ++i) d[i] = ws[i * 8 + c];
    FdctPass(d, o, false);
    for (int k = 0; k < 8; ++k) out[k * 8 + c] = o[k];
  }
}

uint64_t QuantiseScalar(const JpegQuantiser& q, const int32_t* dct, int16_t* out) {
  for (int i = 0; i < 64; ++i) {
    const int c = dct[i];
    const uint64_t a = static_cast<uint64_t>((c < 0 ? -c : c) + q.div[i] / 2);
    const int v = static_cast<int>((a * q.recip[i]) >> 32);
    out[i] = static_cast<int16_t>(c < 0 ? -v : v);
  }
  return JpegNonZeroMask(out);
}

// A block of DC alone is one flat level: the common case of maps.
JPEG_INLINE bool FlatBlock(const int16_t* coef, const uint16_t* quant, uint8_t* out, int stride) {
  uint64_t words[15];
  std::memcpy(words, coef + 4, sizeof words);
  uint64_t ac = static_cast<uint16_t>(coef[1] | coef[2] | coef[3]);
  for (uint64_t w : words) ac |= w;
  if (ac != 0) return false;
  const int64_t w0 = static_cast<int64_t>(coef[0]) * quant[0] * 4;
  const uint8_t v = JpegColour().range[384 + static_cast<int>(((w0 + 16) >> 5) & 1023)];
  for (int r = 0; r < 8; ++r) std::memset(out + r * stride, v, 8);
  return true;
}

// The portable path: plain loops (SSE2 lacks the byte shuffles of the lanes).
void IdctPortable(const int16_t* coef, const uint16_t* quant, uint8_t* out, int stride) {
  if (!FlatBlock(coef, quant, out, stride)) JpegIdctWide(coef, quant, out, stride);
}
void FdctPortable(const uint8_t* in, int stride, int32_t* out) { FdctScalar(in, stride, out); }
uint64_t QuantisePortable(const JpegQuantiser& q, const int32_t* dct, int16_t* out) {
  return QuantiseScalar(q, dct, out);
}
uint64_t FdctQuantisePortable(const uint8_t* in, int stride, const JpegQuantiser& q, int16_t* out) {
  int32_t dct[64];
  FdctScalar(in, stride, dct);
  return QuantiseScalar(q, dct, out);
}

#if JPEG_HAS_AVX2_PATH
// 8 x 8 transpose in three exchange steps (blocks of 4, 2, then 1 lanes).
JPEG_INLINE void Transpose(V8 m[8]) {
  for (int i : {0, 1, 2, 3}) {
    const V8 a = m[i], b = m[i + 4];
    m[i] = __builtin_shufflevector(a, b, 0, 1, 2, 3, 8, 9, 10, 11);
    m[i + 4] = __builtin_shufflevector(a, b, 4, 5, 6, 7, 12, 13, 14, 15);
  }
  for (int i : {0, 1, 4, 5}) {
    const V8 a = m[i], b = m[i + 2];
    m[i] = __builtin_shufflevector(a, b, 0, 1, 8, 9, 4, 5, 12, 13);
    m[i + 2] = __builtin_shufflevector(a, b, 2, 3, 10, 11, 6, 7, 14, 15);
  }
  for (int i : {0, 2, 4, 6}) {
    const V8 a = m[i], b = m[i + 1];
    m[i] = __builtin_shufflevector(a, b, 0, 8, 2, 10, 4, 12, 6, 14);
    m[i + 1] = __builtin_shufflevector(a, b, 1, 9, 3, 11, 5, 13, 7, 15);
  }
}

// Whether some lane lies outside -32767..32767, where the 32-bit inverse
// transform could overflow (its largest intermediate sum is 61,214 times the
// largest input).
JPEG_INLINE bool OutOfRange(const V8 m[8]) {
  V8 bad = {};
  for (int i = 0; i < 8; ++i) bad |= reinterpret_cast<V8u>(m[i] + 32767) > 65534u;
  uint64_t w[4];
  std::memcpy(w, &bad, sizeof w);
  return (w[0] | w[1] | w[2] | w[3]) != 0;
}

// The inverse transform in 32-bit lanes; false (nothing written) when the
// block's values need the 64-bit transform.
JPEG_INLINE bool IdctLanes(const int16_t* coef, const uint16_t* quant, uint8_t* out, int stride) {
  V8 v[8], res[8];
  for (int r = 0; r < 8; ++r) {
    V8s16 c;
    V8u16 q;
    std::memcpy(&c, coef + 8 * r, sizeof c);
    std::memcpy(&q, quant + 8 * r, sizeof q);
    v[r] = __builtin_convertvector(c, V8) * __builtin_convertvector(q, V8);
  }
  if (OutOfRange(v)) return false;
  // Pass 1: the eight columns side by side, results scaled by 4.
  IdctCore(v, res);
  for (int r = 0; r < 8; ++r) v[r] = (res[r] + 1024) >> 11;
  if (OutOfRange(v)) return false;
  // Pass 2: the rows side by side; the sample is the range limit of the
  // 10-bit wrapped value plus the level shift.
  Transpose(v);
  IdctCore(v, res);
  for (int i = 0; i < 8; ++i) {
    V8 s = ((((res[i] + 131072) >> 18) & 1023) ^ 512) - 512 + 128;
    s = s < 0 ? 0 : s;
    res[i] = s > 255 ? 255 : s;
  }
  Transpose(res);
  for (int r = 0; r < 8; ++r) {
    const V8u8 row = JpegLowBytes(res[r]);
    std::memcpy(out + r * stride, &row, 8);
  }
  return true;
}

JPEG_INLINE void FdctLanes(const uint8_t* in, int stride, int32_t* out) {
  V8 d[8], o[8];
  for (int r = 0; r < 8; ++r) {
    d[r] = JpegLoadBytes(in + r * stride) - 128;
  }
  // Pass 1 over the rows (side by side after the transpose), pass 2 over the columns.
  Transpose(d);
  FdctPass(d, o, true);
  Transpose(o);
  FdctPass(o, d, false);
  std::memcpy(out, d, 64 * sizeof(int32_t));
}

// Bit i of the result is the top bit of byte i of w (a byte mask to bits).
JPEG_INLINE uint64_t ByteMaskBits(uint64_t w) { return ((w & 0x8080808080808080ull) * 0x0002040810204081ull) >> 56; }

// Sum of the 64-bit multiply (|c| + d / 2) x r >> 32 from the halves of r:
// exact while |c| + d / 2 < 65536, which holds for every transform of 8-bit
// samples (|c| <= 16,384 + rounding). Larger values go to the scalar loop.
JPEG_INLINE bool QuantiseLanes(const JpegQuantiser& q, const int32_t* dct, int16_t* out, uint64_t* mask) {
  V8 big = {};
  V8 res[8];
  for (int r = 0; r < 8; ++r) {
    V8 c, half, hi, lo;
    std::memcpy(&c, dct + 8 * r, sizeof c);
    std::memcpy(&half, q.half + 8 * r, sizeof half);
    std::memcpy(&hi, q.recipHigh + 8 * r, sizeof hi);
    std::memcpy(&lo, q.recipLow + 8 * r, sizeof lo);
    const V8 neg = c >> 31;
    const V8u a = reinterpret_cast<V8u>(((c ^ neg) - neg) + half);
    big |= reinterpret_cast<V8>(a >> 16);
    const V8u v = (a * reinterpret_cast<V8u>(hi) + ((a * reinterpret_cast<V8u>(lo)) >> 16)) >> 16;
    res[r] = (reinterpret_cast<V8>(v) ^ neg) - neg;
  }
  uint64_t w[4];
  std::memcpy(w, &big, sizeof w);
  if (w[0] | w[1] | w[2] | w[3]) return false;
  uint64_t m = 0;
  for (int r = 0; r < 8; ++r) {
    const JpegV16u8 b = reinterpret_cast<JpegV16u8>(__builtin_shufflevector(
        reinterpret_cast<JpegV32u8>(res[r]), reinterpret_cast<JpegV32u8>(res[r]), 0, 1, 4, 5, 8, 9, 12, 13, 16, 17, 20,
        21, 24, 25, 28, 29));
    std::memcpy(out + 8 * r, &b, sizeof b);
    uint64_t nz;
    const JpegV8u8 bytes = JpegLowBytes(res[r] != 0);
    std::memcpy(&nz, &bytes, sizeof nz);
    m |= ByteMaskBits(nz) << (8 * r);
  }
  *mask = m;
  return true;
}

JPEG_INLINE uint64_t QuantiseAny(const JpegQuantiser& q, const int32_t* dct, int16_t* out) {
  uint64_t mask;
  return QuantiseLanes(q, dct, out, &mask) ? mask : QuantiseScalar(q, dct, out);
}

JPEG_INLINE uint64_t FdctQuantise(const uint8_t* in, int stride, const JpegQuantiser& q, int16_t* out) {
  int32_t dct[64];
  FdctLanes(in, stride, dct);
  return QuantiseAny(q, dct, out);
}

JPEG_TARGET_AVX2 void IdctAvx2(const int16_t* coef, const uint16_t* quant, uint8_t* out, int stride) {
  if (!FlatBlock(coef, quant, out, stride) && !IdctLanes(coef, quant, out, stride))
    JpegIdctWide(coef, quant, out, stride);
}
JPEG_TARGET_AVX2 void FdctAvx2(const uint8_t* in, int stride, int32_t* out) { FdctLanes(in, stride, out); }
JPEG_TARGET_AVX2 uint64_t QuantiseAvx2(const JpegQuantiser& q, const int32_t* dct, int16_t* out) {
  return QuantiseAny(q, dct, out);
}
JPEG_TARGET_AVX2 uint64_t FdctQuantiseAvx2(const uint8_t* in, int stride, const JpegQuantiser& q, int16_t* out) {
  return FdctQuantise(in, stride, q, out);
}
#endif

}  // namespace

void JpegIdctWide(const int16_t* coef, const uint16_t* quant, uint8_t* out, int stride) {
  const uint8_t* range = JpegColour().range + 384;
  int64_t ws[64];
  int64_t in[8], res[8];
  // Pass 1: columns, results scaled by 4; a column of DC alone is its DC
  // (the full sums give the same).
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
      std::memset(o, range[static_cast<int>(((w[0] + 16) >> 5) & 1023)], 8);
      continue;
    }
    IdctCore(w, res);
    for (int i = 0; i < 8; ++i) o[i] = range[static_cast<int>(((res[i] + 131072) >> 18) & 1023)];
  }
}

void JpegIdct(const int16_t* coef, const uint16_t* quant, uint8_t* out, int stride) {
  JpegIdctOn(JpegBestPath(), coef, quant, out, stride);
}

void JpegFdct(const uint8_t* in, int stride, int32_t* out) { JpegFdctOn(JpegBestPath(), in, stride, out); }

void JpegIdctOn(JpegPath path, const int16_t* coef, const uint16_t* quant, uint8_t* out, int stride) {
#if JPEG_HAS_AVX2_PATH
  if (path == JPEG_PATH_AVX2) return IdctAvx2(coef, quant, out, stride);
#endif
  (void)path;
  IdctPortable(coef, quant, out, stride);
}

void JpegFdctOn(JpegPath path, const uint8_t* in, int stride, int32_t* out) {
#if JPEG_HAS_AVX2_PATH
  if (path == JPEG_PATH_AVX2) return FdctAvx2(in, stride, out);
#endif
  (void)path;
  FdctPortable(in, stride, out);
}

void JpegQuantiserInit(JpegQuantiser* q, const uint16_t div[64]) {
  for (int i = 0; i < 64; ++i) {
    q->div[i] = div[i];
    q->recip[i] = ((uint64_t{1} << 32) + div[i] - 1) / div[i];
    q->half[i] = div[i] / 2;
    q->recipHigh[i] = static_cast<int32_t>(q->recip[i] >> 16);
    q->recipLow[i] = static_cast<int32_t>(q->recip[i] & 0xFFFF);
  }
}

uint64_t JpegQuantise(const JpegQuantiser& q, const int32_t* dct, int16_t* out) {
  return JpegQuantiseOn(JpegBestPath(), q, dct, out);
}

uint64_t JpegQuantiseOn(JpegPath path, const JpegQuantiser& q, const int32_t* dct, int16_t* out) {
#if JPEG_HAS_AVX2_PATH
  if (path == JPEG_PATH_AVX2) return QuantiseAvx2(q, dct, out);
#endif
  (void)path;
  return QuantisePortable(q, dct, out);
}

uint64_t JpegNonZeroMask(const int16_t* blk) {
  uint64_t m = 0;
  for (int i = 0; i < 64; ++i) m |= static_cast<uint64_t>(blk[i] != 0) << i;
  return m;
}

uint64_t JpegFdctQuantise(const uint8_t* in, int stride, const JpegQuantiser& q, int16_t* out) {
#if JPEG_HAS_AVX2_PATH
  if (JpegBestPath() == JPEG_PATH_AVX2) return FdctQuantiseAvx2(in, stride, q, out);
#endif
  return FdctQuantisePortable(in, stride, q, out);
}

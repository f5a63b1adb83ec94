#include "image/JpegDct.h"

#include "image/JpegTables.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The last step of either inverse pass: even and odd halves added and taken apart.
// even: tmp10 to tmp13; odd: the sums of inputs 7, 5, 3 and 1 (arrays, so
// that 32-byte vectors never pass by value between code paths).
template <class T>
JPEG_INLINE void IdctOutputs(const T even[4], const T odd[4], T out[8]) {
  for (int i = 0; i < 4; ++i) {
    out[i] = even[i] + odd[3 - i];
    out[7 - i] = even[i] - odd[3 - i];
  }
}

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
  const T even[4] = {tmp10, tmp11, tmp12, tmp13}, odd[4] = {o0, o1, o2, o3};
  IdctOutputs(even, odd, out);
}
// One pass of the forward transform over eight rows or columns: the first
// pass keeps two more fraction bits, the second removes them.
// The sums and differences both forms of the forward pass start from.
template <class T>
struct FdctSums {
  T tmp4, tmp5, tmp6, tmp7, tmp10, tmp11, tmp12, tmp13;
};
template <class T>
JPEG_INLINE FdctSums<T> FdctButterflies(const T d[8]) {
  const T tmp0 = d[0] + d[7], tmp1 = d[1] + d[6], tmp2 = d[2] + d[5], tmp3 = d[3] + d[4];
  return {d[3] - d[4], d[2] - d[5], d[1] - d[6], d[0] - d[7], tmp0 + tmp3, tmp1 + tmp2, tmp1 - tmp2, tmp0 - tmp3};
}

template <class T>
JPEG_INLINE void FdctPass(const T d[8], T o[8], bool first) {
  const auto [tmp4, tmp5, tmp6, tmp7, tmp10, tmp11, tmp12, tmp13] = FdctButterflies(d);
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
  // The range limit of the 10-bit wrapped value plus the level shift.
  const int wrapped = static_cast<int>(((w0 + 16) >> 5) & 1023);
  const uint8_t v = static_cast<uint8_t>(std::clamp(((wrapped ^ 512) - 512) + 128, 0, 255));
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

// The forward transform in 16-bit lanes, as libjpeg-turbo's SIMD "islow"
// does it: every product pair is one multiply-add of 16-bit pairs into 32
// bits (the rotations rewritten as sums of two products, the same integers),
// and the sums between fit 16 bits for 8-bit samples (a row pass result is at
// most 4 x 8 x 128 = 4096 in magnitude, so a column's eight add up to at most
// 32,768). The results are those of FdctPass, rows of natural order.
using V16s16 = JpegV16s16;
using V16u16 = uint16_t __attribute__((vector_size(32)));

// 8 x 8 transpose of 16-bit lanes: pairs, quadruples, then halves exchanged.
JPEG_TARGET_AVX2 JPEG_INLINE void Transpose16(V8s16 m[8]) {
  V8s16 t[8], u[8];
  for (int i = 0; i < 4; ++i) {
    t[2 * i] = __builtin_shufflevector(m[2 * i], m[2 * i + 1], 0, 8, 1, 9, 2, 10, 3, 11);
    t[2 * i + 1] = __builtin_shufflevector(m[2 * i], m[2 * i + 1], 4, 12, 5, 13, 6, 14, 7, 15);
  }
  for (int i : {0, 1, 4, 5}) {
    u[2 * (i & 1) + (i & 4)] = __builtin_shufflevector(t[i], t[i + 2], 0, 1, 8, 9, 2, 3, 10, 11);
    u[2 * (i & 1) + (i & 4) + 1] = __builtin_shufflevector(t[i], t[i + 2], 4, 5, 12, 13, 6, 7, 14, 15);
  }
  for (int i = 0; i < 4; ++i) {
    m[2 * i] = __builtin_shufflevector(u[i], u[i + 4], 0, 1, 2, 3, 8, 9, 10, 11);
    m[2 * i + 1] = __builtin_shufflevector(u[i], u[i + 4], 4, 5, 6, 7, 12, 13, 14, 15);
  }
}

// a then b narrowed to 16 bits (with saturation; the lanes fit).
JPEG_TARGET_AVX2 JPEG_INLINE V16s16 Narrow(V8 a, V8 b) {
  const JpegV4u64 p = reinterpret_cast<JpegV4u64>(__builtin_ia32_packssdw256(a, b));
  return reinterpret_cast<V16s16>(__builtin_shufflevector(p, p, 0, 2, 1, 3));
}
JPEG_TARGET_AVX2 JPEG_INLINE V8s16 LowHalf(V16s16 v) { return __builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7); }
JPEG_TARGET_AVX2 JPEG_INLINE V8s16 HighHalf(V16s16 v) {
  return __builtin_shufflevector(v, v, 8, 9, 10, 11, 12, 13, 14, 15);
}

// a and b interleaved, for multiply-adds of the pair.
JPEG_TARGET_AVX2 JPEG_INLINE V16s16 Pairs(V8s16 a, V8s16 b) {
  return __builtin_shufflevector(a, b, 0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
}
// ca x a + cb x b in 32-bit lanes, from the pairs of a and b.
JPEG_TARGET_AVX2 JPEG_INLINE V8 MulAdd(V16s16 ab, int32_t ca, int32_t cb) {
  const int16_t x = static_cast<int16_t>(ca), y = static_cast<int16_t>(cb);
  const V16s16 c = {x, y, x, y, x, y, x, y, x, y, x, y, x, y, x, y};
  return __builtin_ia32_pmaddwd256(ab, c);
}

// One pass of FdctPass in 16-bit lanes. Even results go to even[0..3] (0, 2,
// 4, 6) and odd ones to odd[0..3] (1, 3, 5, 7), descaled by shift, in 32-bit
// lanes; the first and fifth exactly as FdctPass scales them.
JPEG_TARGET_AVX2 JPEG_INLINE void FdctPass16(const V8s16 d[8], bool first, V8 even[4], V8 odd[4]) {
  const auto [tmp4, tmp5, tmp6, tmp7, tmp10, tmp11, tmp12, tmp13] = FdctButterflies(d);
  const int shift = first ? 11 : 15;
  const int32_t round = 1 << (shift - 1);
  const V8 sum = __builtin_convertvector(tmp10 + tmp11, V8), diff = __builtin_convertvector(tmp10 - tmp11, V8);
  if (first) {
    even[0] = sum * 4;
    even[2] = diff * 4;
  } else {
    even[0] = (sum + 2) >> 2;
    even[2] = (diff + 2) >> 2;
  }
  const V16s16 p1312 = Pairs(tmp13, tmp12);
  even[1] = (MulAdd(p1312, FIX_0_541196100 + FIX_0_765366865, FIX_0_541196100) + round) >> shift;
  even[3] = (MulAdd(p1312, FIX_0_541196100, FIX_0_541196100 - FIX_1_847759065) + round) >> shift;
  // z5 = (z3 + z4) x 1.175875602 folded into the two products of z3 and z4.
  const V16s16 z34 = Pairs(tmp4 + tmp6, tmp5 + tmp7);
  const V8 z3 = MulAdd(z34, FIX_1_175875602 - FIX_1_961570560, FIX_1_175875602);
  const V8 z4 = MulAdd(z34, FIX_1_175875602, FIX_1_175875602 - FIX_0_390180644);
  const V16s16 p47 = Pairs(tmp4, tmp7), p56 = Pairs(tmp5, tmp6);
  const V8 t4 = MulAdd(p47, FIX_0_298631336 - FIX_0_899976223, -FIX_0_899976223);
  const V8 t7 = MulAdd(p47, -FIX_0_899976223, FIX_1_501321110 - FIX_0_899976223);
  const V8 t5 = MulAdd(p56, FIX_2_053119869 - FIX_2_562915447, -FIX_2_562915447);
  const V8 t6 = MulAdd(p56, -FIX_2_562915447, FIX_3_072711026 - FIX_2_562915447);
  odd[0] = (t7 + z4 + round) >> shift;  // result 1
  odd[1] = (t6 + z3 + round) >> shift;  // 3
  odd[2] = (t5 + z4 + round) >> shift;  // 5
  odd[3] = (t4 + z3 + round) >> shift;  // 7
}

// The 64 results of the transform in 32-bit lanes, rows of natural order.
JPEG_TARGET_AVX2 JPEG_INLINE void FdctLanes16(const uint8_t* in, int stride, V8 out[8]) {
  V8s16 d[8];
  for (int r = 0; r < 8; ++r) {
    const JpegV2u64 w = {JpegLoad64(in + r * stride), 0};
    const JpegV16u8 b = reinterpret_cast<JpegV16u8>(w), z = {};
    d[r] = reinterpret_cast<V8s16>(__builtin_shufflevector(b, z, 0, 16, 1, 16, 2, 16, 3, 16, 4, 16, 5, 16, 6, 16, 7, 16)) -
           128;
  }
  // Pass 1 over the rows (side by side after the transpose), pass 2 over the columns.
  Transpose16(d);
  V8 even[4], odd[4];
  FdctPass16(d, true, even, odd);
  for (int k = 0; k < 4; ++k) {
    const V16s16 n = Narrow(even[k], odd[k]);
    d[2 * k] = LowHalf(n);
    d[2 * k + 1] = HighHalf(n);
  }
  Transpose16(d);
  FdctPass16(d, false, even, odd);
  for (int k = 0; k < 4; ++k) {
    out[2 * k] = even[k];
    out[2 * k + 1] = odd[k];
  }
}

JPEG_TARGET_AVX2 JPEG_INLINE void FdctLanes(const uint8_t* in, int stride, int32_t* out) {
  V8 o[8];
  FdctLanes16(in, stride, o);
  std::memcpy(out, o, sizeof o);
}

// Quantisation in 16-bit lanes, two rows to a vector: with a = |c| + d / 2
// below 2^15, a / d = ((a x m) >> 16 >> (l - 1)) for l = ceil(log2 d) and m =
// ceil(2^(15 + l) / d) (m x d exceeds 2^(15 + l) by less than d <= 2^l, too
// little to reach the next whole quotient), the second shift a multiply by
// 2^(17 - l) keeping the high half. |c| <= 16,384 keeps a below 2^15, which
// every transform of 8-bit samples does; other values go to the scalar loop.
JPEG_TARGET_AVX2 JPEG_INLINE bool QuantiseRows(const JpegQuantiser& q, const V8 rows[8], int16_t* out, uint64_t* mask) {
  // The largest |c| of the block (a value beyond 16 bits saturates, and the
  // magnitude of -32,768 reads as 32,768).
  V16u16 largest = {};
  uint64_t m = 0;
  for (int j = 0; j < 4; ++j) {
    const V16s16 c = Narrow(rows[2 * j], rows[2 * j + 1]);
    V16s16 half, mul, shift;
    std::memcpy(&half, q.half16 + 16 * j, sizeof half);
    std::memcpy(&mul, q.mul16 + 16 * j, sizeof mul);
    std::memcpy(&shift, q.shift16 + 16 * j, sizeof shift);
    const V16s16 neg = c >> 15;
    const V16u16 mag = (reinterpret_cast<V16u16>(c) ^ reinterpret_cast<V16u16>(neg)) - reinterpret_cast<V16u16>(neg);
    largest = largest > mag ? largest : mag;
    // Wrapping sums: a block with a larger value is refused below.
    const V16s16 a = reinterpret_cast<V16s16>(mag + reinterpret_cast<V16u16>(half));
    const V16s16 t = __builtin_ia32_pmulhuw256(__builtin_ia32_pmulhuw256(a, mul), shift);
    const V16s16 v = reinterpret_cast<V16s16>(reinterpret_cast<V16u16>(t ^ neg) - reinterpret_cast<V16u16>(neg));
    std::memcpy(out + 16 * j, &v, sizeof v);
    const JpegV16u8 nz = __builtin_convertvector(v != 0, JpegV16u8);
    m |= static_cast<uint64_t>(static_cast<uint16_t>(__builtin_ia32_pmovmskb128(reinterpret_cast<JpegV16s8>(nz))))
         << (16 * j);
  }
  const V16u16 over = largest > 16384;
  uint64_t w[4];
  std::memcpy(w, &over, sizeof w);
  if (w[0] | w[1] | w[2] | w[3]) return false;
  *mask = m;
  return true;
}

JPEG_TARGET_AVX2 JPEG_INLINE uint64_t QuantiseAny(const JpegQuantiser& q, const int32_t* dct, int16_t* out) {
  V8 rows[8];
  std::memcpy(rows, dct, sizeof rows);
  uint64_t mask;
  return QuantiseRows(q, rows, out, &mask) ? mask : QuantiseScalar(q, dct, out);
}

JPEG_TARGET_AVX2 JPEG_INLINE uint64_t FdctQuantise(const uint8_t* in, int stride, const JpegQuantiser& q,
                                                   int16_t* out) {
  V8 rows[8];
  FdctLanes16(in, stride, rows);
  uint64_t mask;
  if (QuantiseRows(q, rows, out, &mask)) return mask;
  int32_t dct[64];
  std::memcpy(dct, rows, sizeof dct);
  return QuantiseScalar(q, dct, out);
}

// The inverse transform in 16-bit lanes, the multiplies as multiply-adds of
// 16-bit pairs like the forward one: exact while every input of either pass
// lies within -16,383..16,383 (the sums of two inputs then fit 16 bits, and
// the largest sum of products, 61,214 times the largest input, fits 32 bits).
// false (nothing written) for a block outside that.
JPEG_TARGET_AVX2 JPEG_INLINE void IdctCore16(const V8s16 in[8], V8 out[8]) {
  const V16s16 p26 = Pairs(in[2], in[6]), p04 = Pairs(in[0], in[4]);
  const V8 tmp2 = MulAdd(p26, FIX_0_541196100, FIX_0_541196100 - FIX_1_847759065);
  const V8 tmp3 = MulAdd(p26, FIX_0_541196100 + FIX_0_765366865, FIX_0_541196100);
  const V8 tmp0 = MulAdd(p04, 8192, 8192), tmp1 = MulAdd(p04, 8192, -8192);
  const V8 tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3;
  const V8 tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
  // Odd part: in[7], in[5], in[3], in[1] with z3 = in[7] + in[3] and
  // z4 = in[5] + in[1], z5 folded into the products of z3 and z4.
  const V16s16 z34 = Pairs(in[7] + in[3], in[5] + in[1]);
  const V8 z3 = MulAdd(z34, FIX_1_175875602 - FIX_1_961570560, FIX_1_175875602);
  const V8 z4 = MulAdd(z34, FIX_1_175875602, FIX_1_175875602 - FIX_0_390180644);
  const V16s16 p71 = Pairs(in[7], in[1]), p53 = Pairs(in[5], in[3]);
  const V8 o0 = MulAdd(p71, FIX_0_298631336 - FIX_0_899976223, -FIX_0_899976223) + z3;
  const V8 o3 = MulAdd(p71, -FIX_0_899976223, FIX_1_501321110 - FIX_0_899976223) + z4;
  const V8 o1 = MulAdd(p53, FIX_2_053119869 - FIX_2_562915447, -FIX_2_562915447) + z4;
  const V8 o2 = MulAdd(p53, -FIX_2_562915447, FIX_3_072711026 - FIX_2_562915447) + z3;
  const V8 even[4] = {tmp10, tmp11, tmp12, tmp13}, odd[4] = {o0, o1, o2, o3};
  IdctOutputs(even, odd, out);
}

// Whether some lane of the eight rows, two to a vector (narrowed with
// saturation), lies outside -16,383..16,383: the largest and smallest lanes.
JPEG_TARGET_AVX2 JPEG_INLINE bool Outside16(const V16s16 m[4]) {
  V16s16 hi = m[0], lo = m[0];
  for (int r = 1; r < 4; ++r) {
    hi = hi > m[r] ? hi : m[r];
    lo = lo < m[r] ? lo : m[r];
  }
  const JpegV4u64 over = reinterpret_cast<JpegV4u64>((hi > 16383) | (lo < -16383));
  return (over[0] | over[1] | over[2] | over[3]) != 0;
}

// Eight 32-bit rows to 16-bit ones, two to a vector.
JPEG_TARGET_AVX2 JPEG_INLINE void NarrowPairs(const V8 in[8], V16s16 out[4]) {
  for (int k = 0; k < 4; ++k) out[k] = Narrow(in[2 * k], in[2 * k + 1]);
}
JPEG_TARGET_AVX2 JPEG_INLINE void SplitPairs(const V16s16 in[4], V8s16 out[8]) {
  for (int k = 0; k < 4; ++k) {
    out[2 * k] = LowHalf(in[k]);
    out[2 * k + 1] = HighHalf(in[k]);
  }
}

JPEG_TARGET_AVX2 JPEG_INLINE bool IdctLanes16(const int16_t* coef, const uint16_t* quant, uint8_t* out, int stride) {
  // Dequantisation in 16 bits, two rows at a time: a product fits where its
  // high half is the sign of its low half (and no divisor reads as negative).
  V16s16 c[4], q[4], ok = {}, bigQ = {}, d[4];
  std::memcpy(c, coef, sizeof c);
  std::memcpy(q, quant, sizeof q);
  V8s16 w[8];
  for (int j = 0; j < 4; ++j) {
    const V16s16 lo = reinterpret_cast<V16s16>(reinterpret_cast<V16u16>(c[j]) * reinterpret_cast<V16u16>(q[j]));
    ok |= __builtin_ia32_pmulhw256(c[j], q[j]) ^ (lo >> 15);
    bigQ |= q[j];
    d[j] = lo;
  }
  const JpegV4u64 fault = reinterpret_cast<JpegV4u64>(ok | (bigQ & int16_t{-32768}));
  if ((fault[0] | fault[1] | fault[2] | fault[3]) != 0 || Outside16(d)) return false;
  SplitPairs(d, w);
  V8 v[8];
  // Pass 1: the eight columns side by side, results scaled by 4.
  IdctCore16(w, v);
  for (int r = 0; r < 8; ++r) v[r] = (v[r] + 1024) >> 11;
  NarrowPairs(v, d);
  if (Outside16(d)) return false;
  SplitPairs(d, w);
  // Pass 2: the rows side by side; the sample is the range limit of the
  // 10-bit wrapped value plus the level shift. The wrap of (x + 2^17) >> 18
  // to -512..511 is ((x + 2^17 + 512 x 2^18) >> 18 & 1023) - 512 (the sums
  // stay below 2^31), taken in 16-bit lanes once the shift has made the
  // values small; the clamp is the narrowing to bytes.
  Transpose16(w);
  IdctCore16(w, v);
  for (int i = 0; i < 8; ++i) v[i] = (v[i] + (131072 + (512 << 18))) >> 18;
  NarrowPairs(v, d);
  for (int k = 0; k < 4; ++k) d[k] = (d[k] & 1023) - (512 - 128);
  SplitPairs(d, w);
  Transpose16(w);
  for (int r = 0; r < 8; r += 2) {
    const JpegV16u8 b = reinterpret_cast<JpegV16u8>(__builtin_ia32_packuswb128(w[r], w[r + 1]));
    std::memcpy(out + r * stride, &b, 8);
    std::memcpy(out + (r + 1) * stride, reinterpret_cast<const uint8_t*>(&b) + 8, 8);
  }
  return true;
}

JPEG_TARGET_AVX2 void IdctAcAvx2(const int16_t* coef, const uint16_t* quant, uint8_t* out, int stride) {
  if (!IdctLanes16(coef, quant, out, stride) && !IdctLanes(coef, quant, out, stride))
    JpegIdctWide(coef, quant, out, stride);
}
JPEG_TARGET_AVX2 void IdctAvx2(const int16_t* coef, const uint16_t* quant, uint8_t* out, int stride) {
  if (!FlatBlock(coef, quant, out, stride)) IdctAcAvx2(coef, quant, out, stride);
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

void JpegIdctDc(int16_t dc, uint16_t quant, uint8_t* out, int stride) {
  // Both passes of JpegIdctWide on a block of DC alone.
  const int64_t w = static_cast<int64_t>(dc) * quant * 4;
  const uint8_t v = JpegColour().range[384 + static_cast<int>(((w + 16) >> 5) & 1023)];
  for (int r = 0; r < 8; ++r) std::memset(out + r * stride, v, 8);
}

void JpegIdct(const int16_t* coef, const uint16_t* quant, uint8_t* out, int stride) {
  JpegIdctOf(JpegBestPath())(coef, quant, out, stride);
}

JpegIdctFunction JpegIdctOf(JpegPath path, bool knownAc) {
#if JPEG_HAS_AVX2_PATH
  if (path == JPEG_PATH_AVX2) return knownAc ? IdctAcAvx2 : IdctAvx2;
#endif
  (void)path;
  return knownAc ? JpegIdctWide : IdctPortable;
}

void JpegFdct(const uint8_t* in, int stride, int32_t* out) { JpegFdctOn(JpegBestPath(), in, stride, out); }

void JpegIdctOn(JpegPath path, const int16_t* coef, const uint16_t* quant, uint8_t* out, int stride) {
  JpegIdctOf(path)(coef, quant, out, stride);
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
    const int l = std::bit_width(static_cast<unsigned>(div[i] - 1));  // ceil(log2 d), 3..15
    q->half16[i] = static_cast<uint16_t>(div[i] / 2);
    q->mul16[i] = static_cast<uint16_t>(((uint32_t{1} << (15 + l)) + div[i] - 1) / div[i]);
    q->shift16[i] = static_cast<uint16_t>(1u << (17 - l));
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
#if defined(__SSE2__)
  // Sixteen values a step: equal-to-zero lanes packed to bytes, their signs gathered.
  const __m128i zero = _mm_setzero_si128();
  for (int i = 0; i < 64; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blk + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blk + i + 8));
    const __m128i zeros = _mm_packs_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero));
    m |= static_cast<uint64_t>(static_cast<uint16_t>(~_mm_movemask_epi8(zeros))) << i;
  }
#else
  for (int i = 0; i < 64; ++i) m |= static_cast<uint64_t>(blk[i] != 0) << i;
#endif
  return m;
}

uint64_t JpegFdctQuantise(JpegPath path, const uint8_t* in, int stride, const JpegQuantiser& q, int16_t* out) {
#if JPEG_HAS_AVX2_PATH
  if (path == JPEG_PATH_AVX2) return FdctQuantiseAvx2(in, stride, q, out);
#endif
  (void)path;
  return FdctQuantisePortable(in, stride, q, out);
}

#include "image/JpegColourRow.h"

#include "image/JpegTables.h"

#include <cstring>

// Vector helpers here are always inlined: the calling convention of 32-byte
// vectors (which differs with and without AVX) never applies.
#pragma GCC diagnostic ignored "-Wpsabi"

// The lanes are built for AVX2 only: SSE2 lacks the byte shuffles they use,
// and the portable path is the plain loops (the tails below).
#if JPEG_HAS_AVX2_PATH
namespace {

// n / 65536 rounded toward zero, as the decoder's tables divide.
JPEG_INLINE JpegV8 TruncDiv65536(JpegV8 n) { return (n + ((n >> 31) & 65535)) >> 16; }

JPEG_INLINE JpegV8u8 Clamp8(JpegV8 v) {
  v = v < 0 ? 0 : v;
  return JpegLowBytes(v > 255 ? 255 : v);
}

// The decoder's offsets (its tables' values) of eight chroma pairs.
JPEG_INLINE void Offsets(const uint8_t* cb, const uint8_t* cr, JpegV8* r, JpegV8* g, JpegV8* b) {
  const JpegV8 xb = JpegLoadBytes(cb) - 128, xr = JpegLoadBytes(cr) - 128;
  *r = TruncDiv65536(91881 * xr + 32768);
  *g = (32768 - 46802 * xr - 22554 * xb) >> 16;
  *b = TruncDiv65536(116130 * xb + 32768);
}

// Eight pixels of Y plus offsets, clamped and stored B, G, R.
JPEG_INLINE void StorePixels(JpegV8 yy, JpegV8 dr, JpegV8 dg, JpegV8 db, uint8_t* bgr) {
  const JpegV8u8 r = Clamp8(yy + dr), g = Clamp8(yy + dg), b = Clamp8(yy + db);
  const JpegV16u8 bg = __builtin_shufflevector(b, g, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const JpegV16u8 rr = __builtin_shufflevector(r, r, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7);
  const JpegV32u8 out = __builtin_shufflevector(bg, rr, 0, 8, 16, 1, 9, 17, 2, 10, 18, 3, 11, 19, 4, 12, 20, 5, 13,
                                                21, 6, 14, 22, 7, 15, 23, 0, 0, 0, 0, 0, 0, 0, 0);
  JpegStore24(bgr, out);
}

// Pixels converted in whole groups of eight; returns how many.
JPEG_INLINE int YccLanes(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int n, uint8_t* bgr) {
  int x = 0;
  for (; x + 8 <= n; x += 8) {
    JpegV8 r, g, b;
    Offsets(cb + x, cr + x, &r, &g, &b);
    StorePixels(JpegLoadBytes(y + x), r, g, b, bgr + 3 * x);
  }
  return x;
}

JPEG_INLINE int OffsetLanes(const uint8_t* cb, const uint8_t* cr, int n, int32_t* red, int32_t* green, int32_t* blue) {
  int x = 0;
  for (; x + 8 <= n; x += 8) {
    JpegV8 r, g, b;
    Offsets(cb + x, cr + x, &r, &g, &b);
    std::memcpy(red + x, &r, sizeof r);
    std::memcpy(green + x, &g, sizeof g);
    std::memcpy(blue + x, &b, sizeof b);
  }
  return x;
}

// Four offsets, each for two pixels.
JPEG_INLINE JpegV8 Doubled(const int32_t* p) {
  using V4 = int32_t __attribute__((vector_size(16)));
  V4 v;
  std::memcpy(&v, p, sizeof v);
  return __builtin_shufflevector(v, v, 0, 0, 1, 1, 2, 2, 3, 3);
}

// Eight offsets, each for two pixels, in 16-bit lanes: narrowed in place,
// then each lane of a 128-bit half doubled.
JPEG_TARGET_AVX2 JPEG_INLINE JpegV16s16 Doubled16(const int32_t* p) {
  JpegV8 v;
  std::memcpy(&v, p, sizeof v);
  const JpegV16s16 n = __builtin_ia32_packssdw256(v, v);  // 0-3, 0-3, 4-7, 4-7
  return JpegInterleaveLow(n, n);
}

// Sixteen pixels of Y plus offsets: the clamp is the narrowing to bytes, then
// the bytes go out B, G, R.
JPEG_TARGET_AVX2 JPEG_INLINE void StorePixels16(JpegV16s16 yy, JpegV16s16 dr, JpegV16s16 dg, JpegV16s16 db,
                                                uint8_t* bgr) {
  // Bytes: B 0-7, G 0-7, B 8-15, G 8-15 and R 0-7 twice, R 8-15 twice.
  const JpegV32u8 bg = reinterpret_cast<JpegV32u8>(__builtin_ia32_packuswb256(yy + db, yy + dg));
  const JpegV32u8 rr = reinterpret_cast<JpegV32u8>(__builtin_ia32_packuswb256(yy + dr, yy + dr));
  const JpegV32u8 lo = __builtin_shufflevector(bg, rr, 0, 8, 32, 1, 9, 33, 2, 10, 34, 3, 11, 35, 4, 12, 36, 5, 13, 37,
                                               6, 14, 38, 7, 15, 39, 16, 24, 48, 17, 25, 49, 18, 26);
  const JpegV16u8 hi = __builtin_shufflevector(bg, rr, 50, 19, 27, 51, 20, 28, 52, 21, 29, 53, 22, 30, 54, 23, 31, 55);
  std::memcpy(bgr, &lo, sizeof lo);
  std::memcpy(bgr + 32, &hi, sizeof hi);
}

JPEG_TARGET_AVX2 JPEG_INLINE int HalfOffsetLanes16(const uint8_t* y, const int32_t* red, const int32_t* green,
                                                   const int32_t* blue, int n, uint8_t* bgr) {
  int x = 0;
  for (; x + 16 <= n; x += 16) {
    JpegV16u8 yb;
    std::memcpy(&yb, y + x, sizeof yb);
    const JpegV16s16 yy = JpegWidenBytes(yb);
    StorePixels16(yy, Doubled16(red + x / 2), Doubled16(green + x / 2), Doubled16(blue + x / 2), bgr + 3 * x);
  }
  return x;
}

// The rest in groups of eight (x even).
JPEG_INLINE int HalfOffsetLanes(const uint8_t* y, const int32_t* red, const int32_t* green, const int32_t* blue, int n,
                                uint8_t* bgr, int x) {
  for (; x + 8 <= n; x += 8)
    StorePixels(JpegLoadBytes(y + x), Doubled(red + x / 2), Doubled(green + x / 2), Doubled(blue + x / 2), bgr + 3 * x);
  return x;
}

// Sum of products of the pairs (a, b) in 32-bit lanes: ca x a + cb x b for
// the pixels of the low (lo) or high (hi) four of each eight.
JPEG_TARGET_AVX2 JPEG_INLINE JpegV8 PairSum(JpegV16s16 ab, int16_t ca, int16_t cb) {
  const JpegV16s16 c = {ca, cb, ca, cb, ca, cb, ca, cb, ca, cb, ca, cb, ca, cb, ca, cb};
  return __builtin_ia32_pmaddwd256(ab, c);
}

// Sixteen pixels at a time in 16-bit lanes: each of libjpeg's sums as two
// multiply-adds of pixel pairs (32,768 B as 16,384 B twice, 38,470 G as
// 19,235 G twice), the same integers.
JPEG_TARGET_AVX2 JPEG_INLINE int BgrLanes16(const uint8_t* bgr, int n, uint8_t* y, uint8_t* cb, uint8_t* cr) {
  int x = 0;
  using V32s8 = char __attribute__((vector_size(32)));
  uint32_t flatColour = ~0u;  // the colour of the last run of sixteen equal pixels, and its samples
  uint8_t flatY = 0, flatCb = 0, flatCr = 0;
  for (; x + 16 <= n; x += 16) {
    // Sixteen pixels of one colour (the flat areas of map pictures): each
    // byte equals the one three places on; their samples by the formula
    // of the single pixels, which the lanes compute alike.
    const uint8_t* p = bgr + 3 * x;
    JpegV32u8 head, headOn;
    JpegV16u8 tail, tailOn;
    std::memcpy(&head, p, sizeof head);
    std::memcpy(&headOn, p + 3, sizeof headOn);
    std::memcpy(&tail, p + 29, sizeof tail);
    std::memcpy(&tailOn, p + 32, sizeof tailOn);
    if (__builtin_ia32_pmovmskb256(reinterpret_cast<V32s8>(head == headOn)) == -1 &&
        __builtin_ia32_pmovmskb128(reinterpret_cast<JpegV16s8>(tail == tailOn)) == 0xFFFF) {
      const uint32_t colour = p[0] | (p[1] << 8) | (p[2] << 16);
      if (colour != flatColour) {
        flatColour = colour;
        const int b = p[0], g = p[1], r = p[2];
        flatY = static_cast<uint8_t>((19595 * r + 38470 * g + 7471 * b + 32768) >> 16);
        flatCb = static_cast<uint8_t>((32768 * b - 21709 * g - 11059 * r + 8421375) >> 16);
        flatCr = static_cast<uint8_t>((32768 * r - 27439 * g - 5329 * b + 8421375) >> 16);
      }
      std::memset(y + x, flatY, 16);
      std::memset(cb + x, flatCb, 16);
      std::memset(cr + x, flatCr, 16);
      continue;
    }
    JpegV32u8 a;
    JpegV16u8 bTail;
    std::memcpy(&a, bgr + 3 * x, sizeof a);
    std::memcpy(&bTail, bgr + 3 * x + 32, sizeof bTail);
    const JpegV32u8 b = __builtin_shufflevector(bTail, bTail, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1,
                                                2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const JpegV16s16 vb = JpegWidenBytes(__builtin_shufflevector(a, b, 0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 36, 39, 42, 45));
    const JpegV16s16 vg = JpegWidenBytes(__builtin_shufflevector(a, b, 1, 4, 7, 10, 13, 16, 19, 22, 25, 28, 31, 34, 37, 40, 43, 46));
    const JpegV16s16 vr = JpegWidenBytes(__builtin_shufflevector(a, b, 2, 5, 8, 11, 14, 17, 20, 23, 26, 29, 32, 35, 38, 41, 44, 47));
    JpegV16s16 out[3];
    const JpegV16s16 rg[2] = {JpegInterleaveLow(vr, vg), JpegInterleaveHigh(vr, vg)};
    const JpegV16s16 bg[2] = {JpegInterleaveLow(vb, vg), JpegInterleaveHigh(vb, vg)};
    const JpegV16s16 rb[2] = {JpegInterleaveLow(vr, vb), JpegInterleaveHigh(vr, vb)};
    JpegV8 sums[3][2];
    for (int h = 0; h < 2; ++h) {
      sums[0][h] = (PairSum(rg[h], 19595, 19235) + PairSum(bg[h], 7471, 19235) + 32768) >> 16;
      sums[1][h] = (PairSum(bg[h], 16384, -21709) + PairSum(rb[h], -11059, 16384) + 8421375) >> 16;
      sums[2][h] = (PairSum(rg[h], 16384, -27439) + PairSum(rb[h], 16384, -5329) + 8421375) >> 16;
    }
    // The halves back in pixel order, then bytes: Y and Cb side by side, Cr twice.
    for (int k = 0; k < 3; ++k) out[k] = __builtin_ia32_packssdw256(sums[k][0], sums[k][1]);
    const JpegV4u64 ycb = reinterpret_cast<JpegV4u64>(__builtin_ia32_packuswb256(out[0], out[1]));
    const JpegV4u64 crcr = reinterpret_cast<JpegV4u64>(__builtin_ia32_packuswb256(out[2], out[2]));
    const JpegV4u64 yy = __builtin_shufflevector(ycb, ycb, 0, 2, 1, 3);
    const JpegV2u64 vy = {yy[0], yy[1]}, vcb = {yy[2], yy[3]}, vcr = {crcr[0], crcr[2]};
    std::memcpy(y + x, &vy, sizeof vy);
    std::memcpy(cb + x, &vcb, sizeof vcb);
    std::memcpy(cr + x, &vcr, sizeof vcr);
  }
  return x;
}

JPEG_INLINE int BgrLanes(const uint8_t* bgr, int n, uint8_t* y, uint8_t* cb, uint8_t* cr, int x) {
  for (; x + 8 <= n; x += 8) {
    const JpegV32u8 in = JpegLoad24(bgr + 3 * x);
    const JpegV32u8 z = {};
    const JpegV8 b = reinterpret_cast<JpegV8>(__builtin_shufflevector(in, z, 0, 32, 32, 32, 3, 32, 32, 32, 6, 32, 32, 32,
        9, 32, 32, 32, 12, 32, 32, 32, 15, 32, 32, 32, 18, 32, 32, 32, 21, 32, 32, 32));
    const JpegV8 g = reinterpret_cast<JpegV8>(__builtin_shufflevector(in, z, 1, 32, 32, 32, 4, 32, 32, 32, 7, 32, 32, 32,
        10, 32, 32, 32, 13, 32, 32, 32, 16, 32, 32, 32, 19, 32, 32, 32, 22, 32, 32, 32));
    const JpegV8 r = reinterpret_cast<JpegV8>(__builtin_shufflevector(in, z, 2, 32, 32, 32, 5, 32, 32, 32, 8, 32, 32, 32,
        11, 32, 32, 32, 14, 32, 32, 32, 17, 32, 32, 32, 20, 32, 32, 32, 23, 32, 32, 32));
    const JpegV8u8 vy = JpegLowBytes((19595 * r + 38470 * g + 7471 * b + 32768) >> 16);
    const JpegV8u8 vb = JpegLowBytes((32768 * b - 21709 * g - 11059 * r + 8421375) >> 16);
    const JpegV8u8 vr = JpegLowBytes((32768 * r - 27439 * g - 5329 * b + 8421375) >> 16);
    std::memcpy(y + x, &vy, 8);
    std::memcpy(cb + x, &vb, 8);
    std::memcpy(cr + x, &vr, 8);
  }
  return x;
}

// Byte i of v (i = first, first + 2, ... eight of them) in 32-bit lanes.
#define JPEG_EVERY_OTHER(v, f)                                                                                  \
  reinterpret_cast<JpegV8>(__builtin_shufflevector(v, z, f, 16, 16, 16, f + 2, 16, 16, 16, f + 4, 16, 16, 16, f + 6, \
                                                   16, 16, 16, f + 8, 16, 16, 16, f + 10, 16, 16, 16, f + 12, 16, 16, \
                                                   16, f + 14, 16, 16, 16))

// Sixteen samples at a time: each pair of bytes summed by a multiply-add
// with ones, in 16-bit lanes.
JPEG_TARGET_AVX2 JPEG_INLINE int DownsampleLanes16(const uint8_t* r0, const uint8_t* r1, int n, uint8_t* out) {
  using V32s8 = char __attribute__((vector_size(32)));
  const V32s8 ones = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  const JpegV16s16 bias = {1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2};
  int x = 0;
  for (; x + 16 <= n; x += 16) {
    V32s8 a, b;
    std::memcpy(&a, r0 + 2 * x, sizeof a);
    std::memcpy(&b, r1 + 2 * x, sizeof b);
    const JpegV16s16 sum = __builtin_ia32_pmaddubsw256(a, ones) + __builtin_ia32_pmaddubsw256(b, ones);
    const JpegV16s16 avg = (sum + bias) >> 2;
    const JpegV4u64 bytes = reinterpret_cast<JpegV4u64>(__builtin_ia32_packuswb256(avg, avg));  // 0-7 twice, 8-15 twice
    const JpegV2u64 v = {bytes[0], bytes[2]};
    std::memcpy(out + x, &v, sizeof v);
  }
  return x;
}

// The rest in groups of eight (x even).
JPEG_INLINE int DownsampleLanes(const uint8_t* r0, const uint8_t* r1, int n, uint8_t* out, int x) {
  const JpegV16u8 z = {};
  const JpegV8 bias = {1, 2, 1, 2, 1, 2, 1, 2};
  for (; x + 8 <= n; x += 8) {
    JpegV16u8 a, b;
    std::memcpy(&a, r0 + 2 * x, sizeof a);
    std::memcpy(&b, r1 + 2 * x, sizeof b);
    const JpegV8 sum = JPEG_EVERY_OTHER(a, 0) + JPEG_EVERY_OTHER(a, 1) + JPEG_EVERY_OTHER(b, 0) + JPEG_EVERY_OTHER(b, 1);
    const JpegV8u8 v = JpegLowBytes((sum + bias) >> 2);
    std::memcpy(out + x, &v, sizeof v);
  }
  return x;
}
#undef JPEG_EVERY_OTHER

JPEG_TARGET_AVX2 int DownsampleLanesAvx2(const uint8_t* r0, const uint8_t* r1, int n, uint8_t* out) {
  return DownsampleLanes(r0, r1, n, out, DownsampleLanes16(r0, r1, n, out));
}
JPEG_TARGET_AVX2 int OffsetLanesAvx2(const uint8_t* cb, const uint8_t* cr, int n, int32_t* red, int32_t* green,
                                     int32_t* blue) {
  return OffsetLanes(cb, cr, n, red, green, blue);
}
JPEG_TARGET_AVX2 int HalfOffsetLanesAvx2(const uint8_t* y, const int32_t* red, const int32_t* green,
                                         const int32_t* blue, int n, uint8_t* bgr) {
  return HalfOffsetLanes(y, red, green, blue, n, bgr, HalfOffsetLanes16(y, red, green, blue, n, bgr));
}
JPEG_TARGET_AVX2 int YccLanesAvx2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int n, uint8_t* bgr) {
  return YccLanes(y, cb, cr, n, bgr);
}
JPEG_TARGET_AVX2 int BgrLanesAvx2(const uint8_t* bgr, int n, uint8_t* y, uint8_t* cb, uint8_t* cr) {
  return BgrLanes(bgr, n, y, cb, cr, BgrLanes16(bgr, n, y, cb, cr));
}
}  // namespace
#endif

void JpegYccToBgrRow(JpegPath path, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int n, uint8_t* bgr) {
  int x = 0;
#if JPEG_HAS_AVX2_PATH
  if (path == JPEG_PATH_AVX2) x = YccLanesAvx2(y, cb, cr, n, bgr);
#endif
  (void)path;
  const JpegColourTables& t = JpegColour();
  const uint8_t* clamp = t.range + 256;
  for (; x < n; ++x) {
    const int yy = y[x];
    bgr[3 * x] = clamp[yy + t.cbToBlue[cb[x]]];
    bgr[3 * x + 1] = clamp[yy + ((t.cbToGreen[cb[x]] + t.crToGreen[cr[x]]) >> 16)];
    bgr[3 * x + 2] = clamp[yy + t.crToRed[cr[x]]];
  }
}

void JpegBgrToYccRow(JpegPath path, const uint8_t* bgr, int n, uint8_t* y, uint8_t* cb, uint8_t* cr) {
  int x = 0;
#if JPEG_HAS_AVX2_PATH
  if (path == JPEG_PATH_AVX2) x = BgrLanesAvx2(bgr, n, y, cb, cr);
#endif
  (void)path;
  for (; x < n; ++x) {
    const int b = bgr[3 * x], g = bgr[3 * x + 1], r = bgr[3 * x + 2];
    y[x] = static_cast<uint8_t>((19595 * r + 38470 * g + 7471 * b + 32768) >> 16);
    cb[x] = static_cast<uint8_t>((32768 * b - 21709 * g - 11059 * r + 8421375) >> 16);
    cr[x] = static_cast<uint8_t>((32768 * r - 27439 * g - 5329 * b + 8421375) >> 16);
  }
}

void JpegDownsampleRow(JpegPath path, const uint8_t* r0, const uint8_t* r1, int n, uint8_t* out) {
  int x = 0;
#if JPEG_HAS_AVX2_PATH
  if (path == JPEG_PATH_AVX2) x = DownsampleLanesAvx2(r0, r1, n, out);
#endif
  (void)path;
  for (; x < n; ++x)
    out[x] = static_cast<uint8_t>((r0[2 * x] + r0[2 * x + 1] + r1[2 * x] + r1[2 * x + 1] + 1 + (x & 1)) >> 2);
}

void JpegChromaOffsets(JpegPath path, const uint8_t* cb, const uint8_t* cr, int n, int32_t* red, int32_t* green,
                       int32_t* blue) {
  int x = 0;
#if JPEG_HAS_AVX2_PATH
  if (path == JPEG_PATH_AVX2) x = OffsetLanesAvx2(cb, cr, n, red, green, blue);
#endif
  (void)path;
  const JpegColourTables& t = JpegColour();
  for (; x < n; ++x) {
    red[x] = t.crToRed[cr[x]];
    green[x] = (t.cbToGreen[cb[x]] + t.crToGreen[cr[x]]) >> 16;
    blue[x] = t.cbToBlue[cb[x]];
  }
}

void JpegYPlusHalfOffsetsRow(JpegPath path, const uint8_t* y, const int32_t* red, const int32_t* green,
                             const int32_t* blue, int n, uint8_t* bgr) {
  int x = 0;
#if JPEG_HAS_AVX2_PATH
  if (path == JPEG_PATH_AVX2) x = HalfOffsetLanesAvx2(y, red, green, blue, n, bgr);
#endif
  (void)path;
  const uint8_t* clamp = JpegColour().range + 256;
  for (; x < n; ++x) {
    bgr[3 * x] = clamp[y[x] + blue[x / 2]];
    bgr[3 * x + 1] = clamp[y[x] + green[x / 2]];
    bgr[3 * x + 2] = clamp[y[x] + red[x / 2]];
  }
}

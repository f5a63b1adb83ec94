// PNG encoder: signature, IHDR, PLTE, tRNS, pHYs, 8192-byte IDATs, IEND.
#include "image/PngCodec.h"
#include "image/PngDeflate.h"
#include "image/PngFormat.h"
#include "image/RasterIo.h"
#include "platform/win/WinBlockPool.h"
#include "util/HxSideWork.h"

#include <libdeflate.h>
#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#include <tmmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {

using png::PutBe32;

thread_local PngResolution t_resolution;

constexpr uint32_t kFlagTrns = PNG_FLAG_TRNS;
constexpr uint32_t kFlagNoPhys = PNG_FLAG_NO_PHYS;
constexpr int kIdatSize = 8192;

enum Filter { kAdaptive = -1, kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

struct Layout {
  int colourType = 0;
  int depth = 0;
  int samples = 0;
  int bitsPerPixel = 0;
  int dibBits = 0;
  bool xrgbTopDown = false;  // 32-bit words whose fourth byte is no colour, rows from the top
};

// A descriptor of canvas words (SavePngXrgbToBytes): lpBits is the top row.
constexpr uint32_t kDescXrgbTopDown = 1u << 31;

// Colour type and depth from the DIB's bit count and the grey flag.
int ChooseLayout(const RASTERDESC* d, Layout* l) {
  const int b = RasterBits(d);
  l->dibBits = b;
  if (b == 48) return RASTER_EDEPTH;  // no row conversion exists for 48-bit samples
  if (b == 32 && (d->nFlags & kDescXrgbTopDown)) {
    *l = {2, 8, 3, 24, b, true};
  } else if (b >= 32) {
    *l = {6, 8, 4, 32, b};
  } else if (b == 24) {
    *l = {2, 8, 3, 24, b};
  } else if (b == 8 && (d->nFlags & RASTER_FLAG_GREY)) {
    *l = {0, 8, 1, 8, b};
  } else if (b == 1 || b == 4 || b == 8) {
    *l = {3, b, 1, b, b};
  } else {
    // 16-bit DIBs have no defined row conversion: refused like the other unwritable kinds.
    png::SetDetail(PNG_D_COMBINATION);
    return RASTER_EPNG;
  }
  return RASTER_OK;
}

// Memory the deflated stream may be written into once every row is read:
// the caller's pixels, when it drops them after the encode.
struct SpentPixels {
  uint8_t* bytes = nullptr;
  size_t size = 0;
};

struct Writer {
  RasterStream* out = nullptr;
  bool failed = false;
  SpentPixels spent;

  void Chunk(const char* type, const uint8_t* data, uint32_t length) {
    if (failed) return;
    uint8_t head[8];
    PutBe32(head, length);
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(type), 4);
    if (length) crc = crc32(crc, data, length);
    uint8_t tail[4];
    PutBe32(tail, static_cast<uint32_t>(crc));
    if (!out->WriteAll(head, 8) || (length && !out->WriteAll(data, length)) || !out->WriteAll(tail, 4))
      failed = true;
  }
};

#if defined(__x86_64__)
#define KVT_SSSE3 __attribute__((target("ssse3")))

bool HaveSsse3() {
  static const bool have = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
  }();
  return have;
}

// Blue, green, red pixels of `Bytes` bytes (3, or 4 for canvas words whose
// fourth byte is no colour) to red, green, blue, for the columns steps 1 and
// 2 (every column of a row and of Adam7's last pass; every other one of
// passes 4 and 5): four pixels per step, each load and store within the
// row; the four bytes stored past the twelve of a step are written over by
// the next one. Answers the pixels done.
template <int Bytes, int Step>
KVT_SSSE3 int SwapRgbPixels(const uint8_t* s, int pixels, uint8_t* out) {
  static_assert(Bytes == 3 || Bytes == 4);
  int k = 0;
  if constexpr (Step == 1) {
    const __m128i order = Bytes == 3 ? _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, -1, -1, -1, -1)
                                     : _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    for (; k + 6 <= pixels; k += 4, s += 4 * Bytes, out += 12)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                       _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), order));
  } else {
    // Four pixels two pixels apart, from two loads: 8 bytes apart for three
    // bytes a pixel (at 0, 6, 12 and 18), 16 for four (two in each load).
    constexpr int kSecond = Bytes == 3 ? 8 : 16;
    const __m128i low = Bytes == 3 ? _mm_setr_epi8(2, 1, 0, 8, 7, 6, 14, 13, 12, -1, -1, -1, -1, -1, -1, -1)
                                   : _mm_setr_epi8(2, 1, 0, 10, 9, 8, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i high = Bytes == 3 ? _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, 12, 11, 10, -1, -1, -1, -1)
                                    : _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 1, 0, 10, 9, 8, -1, -1, -1, -1);
    for (; k + 6 <= pixels; k += 4, s += 8 * Bytes, out += 12) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + kSecond));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                       _mm_or_si128(_mm_shuffle_epi8(a, low), _mm_shuffle_epi8(b, high)));
    }
  }
  return k;
}

#undef KVT_SSSE3
#endif

// The pixels of a pass row of `Bytes` bytes a pixel that the vector swap
// does, from s to out, both moved past them; passWidth keeps the rest.
template <int Bytes>
void SwapLeadingPixels(const uint8_t*& s, const png::Pass& pass, int& passWidth, uint8_t*& out) {
#if defined(__x86_64__)
  if (pass.colStep > 2 || !HaveSsse3()) return;
  const int done = pass.colStep == 1 ? SwapRgbPixels<Bytes, 1>(s, passWidth, out)
                                     : SwapRgbPixels<Bytes, 2>(s, passWidth, out);
  s += done * Bytes * pass.colStep;
  out += 3 * done;
  passWidth -= done;
#else
  (void)s, (void)pass, (void)passWidth, (void)out;
#endif
}

// Canvas words of row `row` at the pass's columns as red, green, blue.
void ConvertXrgbRow(const uint8_t* row, const png::Pass& pass, int passWidth, uint8_t* out) {
  const uint8_t* s = row + 4 * pass.colStart;
  const int stride = 4 * pass.colStep;
  SwapLeadingPixels<4>(s, pass, passWidth, out);
  for (int k = 0; k < passWidth; ++k, s += stride, out += 3) {
    out[0] = s[2];
    out[1] = s[1];
    out[2] = s[0];
  }
}

// Converts picture row y of the region into PNG samples at the pass's columns.
void ConvertRow(const RASTERDESC* d, const Layout& l, int y, const png::Pass& pass, int passWidth, uint8_t* out) {
  if (l.xrgbTopDown) {
    ConvertXrgbRow(d->lpBits + static_cast<ptrdiff_t>(d->nTop + y) * d->nRowBytes + 4 * d->nLeft, pass, passWidth, out);
    return;
  }
  const uint8_t* row = RasterRow(d, d->nTop + y);
  const int left = d->nLeft;
  switch (l.dibBits) {
    case 8:
      for (int k = 0; k < passWidth; ++k) out[k] = row[left + pass.colStart + k * pass.colStep];
      break;
    case 24: {
      const uint8_t* s = row + 3 * (left + pass.colStart);
      const int stride = 3 * pass.colStep;
      if (passWidth == 0) break;
      SwapLeadingPixels<3>(s, pass, passWidth, out);
      // A pixel a word: blue, green, red and the next byte, reversed and
      // shifted, are red, green, blue; the fourth byte stored is written over
      // by the next pixel. The last pixel goes byte by byte: its fourth byte
      // may lie past the picture, and the row's bytes past it belong to the
      // next row.
      static_assert(std::endian::native == std::endian::little);
      for (uint8_t* last = out + 3 * (passWidth - 1); out != last; s += stride, out += 3) {
        uint32_t w;
        std::memcpy(&w, s, 4);
        w = __builtin_bswap32(w) >> 8;
        std::memcpy(out, &w, 4);
      }
      out[0] = s[2];
      out[1] = s[1];
      out[2] = s[0];
      break;
    }
    case 4: {
      std::memset(out, 0, (passWidth + 1) / 2);
      for (int k = 0; k < passWidth; ++k) {
        const int x = left + pass.colStart + k * pass.colStep;
        const int v = (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
        out[k >> 1] |= static_cast<uint8_t>((k & 1) ? v : v << 4);
      }
      break;
    }
    case 1: {
      std::memset(out, 0, (passWidth + 7) / 8);
      const uint8_t* base = row + left / 8;
      const int bit0 = left % 8;
      for (int k = 0; k < passWidth; ++k) {
        const int bit = bit0 + pass.colStart + k * pass.colStep;
        if (base[bit >> 3] & (0x80 >> (bit & 7))) out[k >> 3] |= static_cast<uint8_t>(0x80 >> (k & 7));
      }
      break;
    }
    default: {  // 32 bits: blue, green, red, alpha -> red, green, blue, alpha
      const int stride = l.dibBits / 8;
      for (int k = 0; k < passWidth; ++k, out += 4) {
        const uint8_t* s = row + stride * (left + pass.colStart + k * pass.colStep);
        out[0] = s[2];
        out[1] = s[1];
        out[2] = s[0];
        out[3] = s[3];
      }
      break;
    }
  }
}

#if defined(__SSE2__)
// min(v, 256 - v) of each byte, summed into the two 64-bit halves of sum.
inline __m128i AddByteCosts(__m128i sum, __m128i v) {
  const __m128i magnitude = _mm_min_epu8(v, _mm_sub_epi8(_mm_setzero_si128(), v));
  return _mm_add_epi64(sum, _mm_sad_epu8(magnitude, _mm_setzero_si128()));
}

inline __m128i Abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

// The Paeth predictors of eight bytes widened to 16-bit lanes: a on ties
// with b or c, then b.
inline __m128i Paeth16(__m128i a, __m128i b, __m128i c) {
  const __m128i pa = Abs16(_mm_sub_epi16(b, c)), pb = Abs16(_mm_sub_epi16(a, c));
  const __m128i pc = Abs16(_mm_add_epi16(_mm_sub_epi16(b, c), _mm_sub_epi16(a, c)));
  const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
  const __m128i isA = _mm_cmpeq_epi16(smallest, pa), isB = _mm_cmpeq_epi16(smallest, pb);
  const __m128i bOrC = _mm_or_si128(_mm_and_si128(isB, b), _mm_andnot_si128(isB, c));
  return _mm_or_si128(_mm_and_si128(isA, a), _mm_andnot_si128(isA, bOrC));
}

// The Paeth predictors of sixteen bytes.
inline __m128i PaethBytes(__m128i a, __m128i b, __m128i c) {
  const __m128i zero = _mm_setzero_si128();
  return _mm_packus_epi16(Paeth16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero)),
                          Paeth16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero)));
}

// floor((a + b) / 2) of sixteen bytes: the rounded-up mean less the odd bit.
inline __m128i MeanBytes(__m128i a, __m128i b) {
  return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

inline __m128i LoadBytes(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
#endif

#if defined(__x86_64__)
#define KVT_AVX2 __attribute__((target("avx2")))

bool HaveAvx2() {
  static const bool have = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return have;
}

KVT_AVX2 inline __m256i AddByteCosts32(__m256i sum, __m256i v) {
  const __m256i magnitude = _mm256_min_epu8(v, _mm256_sub_epi8(_mm256_setzero_si256(), v));
  return _mm256_add_epi64(sum, _mm256_sad_epu8(magnitude, _mm256_setzero_si256()));
}

KVT_AVX2 inline __m256i Abs16x16(__m256i v) { return _mm256_abs_epi16(v); }

// Paeth16 in sixteen 16-bit lanes.
KVT_AVX2 inline __m256i Paeth16x16(__m256i a, __m256i b, __m256i c) {
  const __m256i pa = Abs16x16(_mm256_sub_epi16(b, c)), pb = Abs16x16(_mm256_sub_epi16(a, c));
  const __m256i pc = Abs16x16(_mm256_add_epi16(_mm256_sub_epi16(b, c), _mm256_sub_epi16(a, c)));
  const __m256i smallest = _mm256_min_epi16(pc, _mm256_min_epi16(pa, pb));
  const __m256i isA = _mm256_cmpeq_epi16(smallest, pa), isB = _mm256_cmpeq_epi16(smallest, pb);
  return _mm256_blendv_epi8(_mm256_blendv_epi8(c, b, isB), a, isA);
}

// PaethBytes of thirty-two bytes (the unpacks and the pack keep to their
// 128-bit halves, so the bytes come back in their places).
KVT_AVX2 inline __m256i PaethBytes32(__m256i a, __m256i b, __m256i c) {
  const __m256i zero = _mm256_setzero_si256();
  return _mm256_packus_epi16(
      Paeth16x16(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero), _mm256_unpacklo_epi8(c, zero)),
      Paeth16x16(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero), _mm256_unpackhi_epi8(c, zero)));
}

KVT_AVX2 inline __m256i MeanBytes32(__m256i a, __m256i b) {
  return _mm256_sub_epi8(_mm256_avg_epu8(a, b), _mm256_and_si256(_mm256_xor_si256(a, b), _mm256_set1_epi8(1)));
}

KVT_AVX2 inline __m256i LoadBytes32(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

// FilterCosts' lanes thirty-two bytes wide, over bytes [i, ...) of the row
// while a whole step fits; answers where they stopped.
KVT_AVX2 int AddFilterCostsAvx2(const uint8_t* cur, const uint8_t* prior, int i, int n, int bpp, uint64_t costs[5]) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i none = zero, sub = zero, up = zero, average = zero, paeth = zero;
  for (; i + 32 <= n; i += 32) {
    const __m256i x = LoadBytes32(cur + i), b = LoadBytes32(prior + i);
    const __m256i a = LoadBytes32(cur + i - bpp), c = LoadBytes32(prior + i - bpp);
    none = _mm256_add_epi64(none, _mm256_sad_epu8(x, zero));
    sub = AddByteCosts32(sub, _mm256_sub_epi8(x, a));
    up = AddByteCosts32(up, _mm256_sub_epi8(x, b));
    average = AddByteCosts32(average, _mm256_sub_epi8(x, MeanBytes32(a, b)));
    paeth = AddByteCosts32(paeth, _mm256_sub_epi8(x, PaethBytes32(a, b, c)));
  }
  const __m256i sums[5] = {none, sub, up, average, paeth};
  for (int t = 0; t < 5; ++t) {
    alignas(32) uint64_t quarters[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(quarters), sums[t]);
    costs[t] += quarters[0] + quarters[1] + quarters[2] + quarters[3];
  }
  return i;
}

// FilterRange's Average and Paeth over bytes [i, ...) thirty-two at a time
// (i past the first pixel); answers where they stopped.
KVT_AVX2 int FilterRangeAvx2(int type, const uint8_t* cur, const uint8_t* prior, int i, int end, int bpp,
                             uint8_t* o) {
  for (; i + 32 <= end; i += 32) {
    const __m256i x = LoadBytes32(cur + i), a = LoadBytes32(cur + i - bpp), b = LoadBytes32(prior + i);
    const __m256i predicted = type == kAverage ? MeanBytes32(a, b) : PaethBytes32(a, b, LoadBytes32(prior + i - bpp));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + i), _mm256_sub_epi8(x, predicted));
  }
  return i;
}

#undef KVT_AVX2
#endif

// Filters bytes [begin, end) of a row into o (the row's bytes after its
// filter-type byte). The first pixel's bytes, which have nothing to their
// left, go first, so that the loops over the rest carry no test and run in
// vector lanes.
void FilterRange(int type, const uint8_t* __restrict cur, const uint8_t* __restrict prior, int begin, int end,
                 int bpp, uint8_t* __restrict o) {
  if (type == kNone) {
    std::memcpy(o + begin, cur + begin, size_t(end - begin));
    return;
  }
  int i = begin;
  for (; i < end && i < bpp; ++i) {
    const int up = type == kSub ? 0 : prior[i];
    o[i] = uint8_t(cur[i] - (type == kAverage ? up / 2 : up));  // Sub: x; Up and Paeth: x - up
  }
#if defined(__SSE2__)
  // Thirty-two or sixteen bytes at a time for the two filters the compilers
  // leave in wide lanes.
  if (type == kAverage || type == kPaeth) {
#if defined(__x86_64__)
    if (HaveAvx2()) i = FilterRangeAvx2(type, cur, prior, i, end, bpp, o);
#endif
    for (; i + 16 <= end; i += 16) {
      const __m128i x = LoadBytes(cur + i), a = LoadBytes(cur + i - bpp), b = LoadBytes(prior + i);
      const __m128i predicted = type == kAverage ? MeanBytes(a, b) : PaethBytes(a, b, LoadBytes(prior + i - bpp));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), _mm_sub_epi8(x, predicted));
    }
  }
#endif
  switch (type) {
    case kSub:
      for (; i < end; ++i) o[i] = uint8_t(cur[i] - cur[i - bpp]);
      break;
    case kUp:
      for (; i < end; ++i) o[i] = uint8_t(cur[i] - prior[i]);
      break;
    case kAverage:
      for (; i < end; ++i) o[i] = uint8_t(cur[i] - ((cur[i - bpp] + prior[i]) >> 1));
      break;
    default:
      for (; i < end; ++i) o[i] = uint8_t(cur[i] - png::Paeth(cur[i - bpp], prior[i], prior[i - bpp]));
      break;
  }
}

void FilterRow(int type, const uint8_t* cur, const uint8_t* prior, int n, int bpp, uint8_t* out) {
  out[0] = static_cast<uint8_t>(type);
  FilterRange(type, cur, prior, 0, n, bpp, out + 1);
}

// The magnitude of a filtered byte read as a signed value: min(v, 256 - v), 0 staying 0.
inline uint32_t ByteCost(uint8_t v) {
  const uint8_t negated = uint8_t(-v);
  return v < negated ? v : negated;
}

// The costs of the five filters on bytes [begin, end) of a row, added to
// costs[type]: None sums the raw bytes, the others the magnitudes of their
// filtered bytes. Bytes before the row start (begin < bpp) count as 0 to the
// left; cur and prior are read only within [begin - bpp, end).
void AddFilterCostsPlain(const uint8_t* cur, const uint8_t* prior, int begin, int end, int bpp, uint64_t costs[5]) {
  uint64_t none = 0, sub = 0, up = 0, average = 0, paeth = 0;
  for (int i = begin; i < end; ++i) {
    const int x = cur[i], b = prior[i];
    const int a = i >= bpp ? cur[i - bpp] : 0, c = i >= bpp ? prior[i - bpp] : 0;
    none += uint32_t(x);
    sub += ByteCost(uint8_t(x - a));
    up += ByteCost(uint8_t(x - b));
    average += ByteCost(uint8_t(x - ((a + b) >> 1)));
    paeth += ByteCost(uint8_t(x - png::Paeth(a, b, c)));
  }
  costs[kNone] += none, costs[kSub] += sub, costs[kUp] += up, costs[kAverage] += average, costs[kPaeth] += paeth;
}


// The five costs of a whole row of n bytes, as AddFilterCostsPlain gives
// them: thirty-two or sixteen bytes at a time where the processor has the
// lanes.
void FilterCosts(const uint8_t* cur, const uint8_t* prior, int n, int bpp, uint64_t costs[5]) {
  for (int t = 0; t < 5; ++t) costs[t] = 0;
  int i = std::min(n, bpp);
  AddFilterCostsPlain(cur, prior, 0, i, bpp, costs);
#if defined(__x86_64__)
  if (HaveAvx2()) i = AddFilterCostsAvx2(cur, prior, i, n, bpp, costs);
#endif
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  __m128i none = zero, sub = zero, up = zero, average = zero, paeth = zero;
  for (; i + 16 <= n; i += 16) {
    const __m128i x = LoadBytes(cur + i), b = LoadBytes(prior + i);
    const __m128i a = LoadBytes(cur + i - bpp), c = LoadBytes(prior + i - bpp);
    none = _mm_add_epi64(none, _mm_sad_epu8(x, zero));
    sub = AddByteCosts(sub, _mm_sub_epi8(x, a));
    up = AddByteCosts(up, _mm_sub_epi8(x, b));
    average = AddByteCosts(average, _mm_sub_epi8(x, MeanBytes(a, b)));
    paeth = AddByteCosts(paeth, _mm_sub_epi8(x, PaethBytes(a, b, c)));
  }
  const __m128i sums[5] = {none, sub, up, average, paeth};
  for (int t = 0; t < 5; ++t) {
    alignas(16) uint64_t halves[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(halves), sums[t]);
    costs[t] += halves[0] + halves[1];
  }
#endif
  AddFilterCostsPlain(cur, prior, i, n, bpp, costs);
}

// The adaptive choice: the filter of the least cost, the first of equal
// ones, written behind its type byte into out.
// A row the same as the one above (the bands of sea or of the background
// a map picture has, a third of the rows of a 4:3 world) costs 0 by Up,
// which no filter undercuts; None and Sub cost 0 too only where every byte
// is 0, and then None comes first.
const uint8_t* ChooseAdaptiveRow(const uint8_t* cur, const uint8_t* prior, int n, int bpp, uint8_t* out) {
  int best = kNone;
  if (n > 0 && std::memcmp(cur, prior, size_t(n)) == 0) {
    best = cur[0] == 0 && std::memcmp(cur, cur + 1, size_t(n - 1)) == 0 ? kNone : kUp;
  } else {
    uint64_t costs[5];
    FilterCosts(cur, prior, n, bpp, costs);
    for (int t = kSub; t <= kPaeth; ++t)
      if (costs[t] < costs[best]) best = t;
  }
  FilterRow(best, cur, prior, n, bpp, out);
  return out;
}

struct Deflater {
  z_stream z{};
  bool open = false;
  uint8_t buffer[kIdatSize];
  Writer* w = nullptr;

  ~Deflater() {
    if (open) deflateEnd(&z);
  }
  // Feeds bytes; every full output buffer becomes one IDAT.
  int Feed(const uint8_t* data, int n, int flush) {
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(n);
    for (;;) {
      const int rc = deflate(&z, flush);
      if (rc == Z_STREAM_ERROR) return PNG_D_DEFLATE;
      if (z.avail_out == 0) {
        w->Chunk("IDAT", buffer, kIdatSize);
        if (w->failed) return PNG_D_WRITE;
        z.next_out = buffer;
        z.avail_out = kIdatSize;
        continue;
      }
      if (flush == Z_FINISH) {
        if (rc == Z_STREAM_END) break;
        if (rc != Z_OK && rc != Z_BUF_ERROR) return PNG_D_DEFLATE;
        continue;
      }
      if (z.avail_in == 0) break;
    }
    if (flush == Z_FINISH && z.avail_out < kIdatSize) {
      w->Chunk("IDAT", buffer, kIdatSize - z.avail_out);
      if (w->failed) return PNG_D_WRITE;
    }
    return 0;
  }
};

// The filtered rows gathered whole and deflated in one call at the end by
// the map rows' deflater (image/PngDeflate.h), a valid zlib stream of the
// format's settings: on the world's demo pictures in about half the time of
// libdeflate's level 6 (below), itself half that of the streaming deflater,
// for 3-6 % more bytes; libdeflate takes over where its stream would not fit
// (never seen: stored blocks keep it within libdeflate's bound). Pictures
// whose rows pass kPngWholeRowsLimit bytes (PngCodec.h) stream through
// Deflater instead, so that the encoder never holds two copies of a very
// large picture.

struct CompressorFree {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// libdeflate's level, where it deflates, for the format's zlib settings
// (level 6, the filtered strategy after a filter choice, the default one for
// unfiltered rows): its own level 6, which writes the header of zlib's
// default level (0x78 0x9C), as the map rows' streams are headed too.
// The format asks for a valid stream at these settings, not for zlib's bytes.
// Measured by bench/PngEncodeBench (BM_DeflateLevel: the world at 1:110m and
// 1:10m, 1024 x 512 to 4096 x 4096, and the railway of the Japan sample):
// unfiltered rows, the server's map pictures, come to 1.012-1.049 of zlib's
// bytes, filtered rows to 0.975-1.0035. Level 7 is within zlib's bytes on
// both roads but costs 1.2-1.6 times as much on 1024-wide pictures.
constexpr int kLevel = 6;

// The two buffers of WholeDeflater, the filtered rows and the stream (taken
// only where the caller's spent pixels cannot hold it), are kept between
// pictures, whichever thread encodes, up to the size of a whole picture's
// (the rows of kPngWholeRowsLimit and their stream's bound): fresh large
// blocks cost more in first touches than their compression, and a picture's
// time then grows with its area alone. Pictures drawn side by side
// each take blocks of their own; the blocks kept stay within kKeptBytes
// however many threads there are (the picture budget also frees them when
// they would pass it beside the pictures being drawn).
constexpr size_t kKeptBuffer = kPngWholeRowsLimit + kWinHugePageBytes;
constexpr size_t kKeptBytes = 4 * kKeptBuffer;
constexpr size_t kKeptBlocks = 64;

KeptBlockPool& WholeBlocks() {
  static KeptBlockPool& pool = *new KeptBlockPool({0, kKeptBuffer, kKeptBlocks, kKeptBytes});
  return pool;
}

// The compressors kept for the whole process: the one given back last is
// taken first. A picture encoded while another is (inside its progress call,
// or on another thread) takes one of its own.
constexpr size_t kKeptCompressors = 32;

using Compressor = std::unique_ptr<libdeflate_compressor, CompressorFree>;

class CompressorPool {
public:
  static CompressorPool& Get() {
    static CompressorPool& pool = *new CompressorPool;
    return pool;
  }
  CompressorPool() { m_free.reserve(kKeptCompressors); }  // giving back never allocates
  Compressor Take() {
    {
      std::lock_guard<std::mutex> hold(m_lock);
      if (!m_free.empty()) {
        Compressor c = std::move(m_free.back());
        m_free.pop_back();
        return c;
      }
    }
    return Compressor(libdeflate_alloc_compressor(kLevel));
  }
  void Give(Compressor c) {
    if (!c) return;
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_free.size() < kKeptCompressors) m_free.push_back(std::move(c));
  }
  void Release() {
    std::vector<Compressor> freed;
    freed.reserve(kKeptCompressors);  // takes the place of the kept list, so giving back still never allocates
    std::lock_guard<std::mutex> hold(m_lock);
    freed.swap(m_free);
  }

private:
  std::mutex m_lock;
  std::vector<Compressor> m_free;
};

// A block of the kept ones, given back when it goes.
class WholeBlock {
public:
  WholeBlock() = default;
  ~WholeBlock() { WholeBlocks().Give(m_block, m_capacity); }
  WholeBlock(const WholeBlock&) = delete;
  WholeBlock& operator=(const WholeBlock&) = delete;
  // At least `bytes` bytes, not cleared (what it held before is lost).
  uint8_t* Take(size_t bytes) {
    WholeBlocks().Give(m_block, m_capacity);
    m_capacity = 0;
    m_block = WholeBlocks().Take(bytes, &m_capacity);
    if (!m_block) throw std::bad_alloc();
    m_size = bytes;
    return static_cast<uint8_t*>(m_block);
  }
  uint8_t* Data() const { return static_cast<uint8_t*>(m_block); }
  size_t Size() const { return m_size; }

private:
  void* m_block = nullptr;
  size_t m_capacity = 0;
  size_t m_size = 0;
};

// Where the process shares its work with helper threads (a server,
// HxEnableSideWork), rows from two pieces' bytes up to kPieceRowsLimit are
// deflated in pieces side by side on its idle helpers (util/HxSideWork.h),
// as one zlib stream: each piece but the last ends with its final-block bit
// cleared and an empty stored block, as zlib's sync flush would end it, so
// that the next piece's blocks follow on a byte. The count of pieces follows
// from the rows' size alone: a server gives the same bytes for the same
// picture on every machine and under any load. A piece starts without the
// window of the one before it (about a percent more stream on map pictures)
// and is read back once to find where its last block begins (about a
// twentieth more work in all, spread over the helpers): a process drawing a
// picture and ending, or a library caller, keeps the one stream and its
// CPU time. Larger rows, 4096 x 4096 pictures and up, stay one stream too:
// their time goes with their area.
constexpr size_t kPieceBytes = size_t(192) << 10;
constexpr int kMaxPieces = 16;
constexpr size_t kPieceRowsLimit = size_t(16) << 20;

int PieceCount(size_t bytes) {
  if (bytes < 2 * kPieceBytes || bytes > kPieceRowsLimit || !HxSideWorkEnabled()) return 1;
  return static_cast<int>(std::min<size_t>(kMaxPieces, bytes / kPieceBytes));
}

// The rows of piece i of `count` over `total` bytes: equal shares, the last
// taking what the division leaves.
size_t PieceRows(size_t total, int count, int i) {
  const size_t share = total / static_cast<size_t>(count);
  return i + 1 < count ? share : total - share * static_cast<size_t>(count - 1);
}

// The zlib header libdeflate writes at its level 6 (zlib's default level).
constexpr uint8_t kZlibHeader[2] = {0x78, 0x9C};
// What an open piece end may add: up to a byte of the stored block's header
// and its length words.
constexpr size_t kOpenEndBytes = 5;

// Room for the raw stream of a piece of `rows` bytes and its open end.
size_t PieceRoom(libdeflate_compressor* c, size_t rows) {
  return libdeflate_deflate_compress_bound(c, rows) + kOpenEndBytes;
}

// Turns the complete raw deflate stream in stream[0, size) into one another
// may follow: finds its last block by reading it back (zlib's inflate stops at
// every block boundary when asked), clears that block's final bit and appends
// an empty stored block at its end. Answers the new size (at most size +
// kOpenEndBytes; the caller leaves that room), or 0 when the stream does not
// read back whole.
size_t OpenStreamEnd(uint8_t* stream, size_t size) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return 0;
  uint8_t scratch[size_t(32) << 10];  // what the stream reads back to, dropped
  z.next_in = stream;
  z.avail_in = static_cast<uInt>(size);
  size_t lastBlockBit = 0;  // where the block being read began
  size_t endBit = 0;        // where the last block's end code ends
  int ret = Z_OK;
  // Each call makes progress or fails (a stream cut short ends in Z_BUF_ERROR).
  for (;;) {
    z.next_out = scratch;
    z.avail_out = sizeof scratch;
    ret = inflate(&z, Z_BLOCK);
    if (ret != Z_OK) break;
    // At a block boundary (the bits of the last byte taken still unread):
    // after the last block its end, before any other the next block's start.
    // (The end of the stream is only told after the padding of its last byte.)
    if (z.data_type & 128) {
      const size_t bit = (size - z.avail_in) * 8 - static_cast<size_t>(z.data_type & 7);
      if (z.data_type & 64)
        endBit = bit;
      else
        lastBlockBit = bit;
    }
  }
  inflateEnd(&z);
  if (ret != Z_STREAM_END || z.avail_in != 0 || endBit <= lastBlockBit) return 0;
  uint8_t& finalByte = stream[lastBlockBit / 8];
  const uint8_t finalBit = static_cast<uint8_t>(1u << (lastBlockBit % 8));
  if (!(finalByte & finalBit)) return 0;
  finalByte &= static_cast<uint8_t>(~finalBit);
  // An empty stored block from endBit: three header bits of 0 (not final,
  // stored), the rest of that byte, then the length 0 and its complement.
  size_t at = endBit / 8;
  const unsigned used = endBit % 8;
  if (used) {
    stream[at] &= static_cast<uint8_t>((1u << used) - 1);
    ++at;
  }
  if (used == 0 || used > 5) stream[at++] = 0;  // the header needs a byte of its own
  stream[at++] = 0x00;
  stream[at++] = 0x00;
  stream[at++] = 0xFF;
  stream[at++] = 0xFF;
  return at;
}

struct WholeDeflater {
  Compressor compressor;
  WholeBlock rows, packed;
  Writer* w = nullptr;
  // Where the rows' bytes lie, for the map rows' deflater.
  PngRowLayout layout;

  WholeDeflater() : compressor(CompressorPool::Get().Take()) {}
  ~WholeDeflater() { CompressorPool::Get().Give(std::move(compressor)); }
  WholeDeflater(const WholeDeflater&) = delete;
  WholeDeflater& operator=(const WholeDeflater&) = delete;

  // Room for the filtered rows, every byte of which the caller writes: a
  // block is not cleared first.
  uint8_t* Rows(size_t bytes) { return rows.Take(bytes); }
  // The zlib stream of the rows into stream (of Bound() bytes); its size, or 0.
  size_t Deflate(uint8_t* stream, size_t room) {
    const int count = PieceCount(rows.Size());
    size_t size = count > 1 ? DeflatePieces(count, stream, room) : 0;
    // One stream where the pieces did not come out (a piece that would not
    // read back; never seen).
    if (size == 0) size = DeflateWhole(stream, room);
    if (size == 0) size = libdeflate_zlib_compress(compressor.get(), rows.Data(), rows.Size(), stream, room);
    return size;
  }

  // The rows as one zlib stream by the map rows' deflater; 0 where it did
  // not fit the room (libdeflate's bound, which stored blocks keep within).
  size_t DeflateWhole(uint8_t* stream, size_t room) {
    if (room < sizeof kZlibHeader + 4) return 0;
    const size_t raw = PngDeflateRows(rows.Data(), rows.Size(), 0, layout, true, stream + sizeof kZlibHeader,
                                      room - sizeof kZlibHeader - 4);
    if (raw == 0) return 0;
    std::memcpy(stream, kZlibHeader, sizeof kZlibHeader);
    PutBe32(stream + sizeof kZlibHeader + raw, libdeflate_adler32(1, rows.Data(), rows.Size()));
    return sizeof kZlibHeader + raw + 4;
  }

  size_t DeflatePieces(int count, uint8_t* stream, size_t room) {
    struct Piece {
      const uint8_t* in;
      size_t inSize;
      uint8_t* out;
      size_t room;
      size_t size;
      uint32_t adler;
    };
    Piece pieces[kMaxPieces];
    const uint8_t* from = rows.Data();
    uint8_t* place = stream + sizeof kZlibHeader;
    for (int i = 0; i < count; ++i) {
      Piece& p = pieces[i];
      p.in = from;
      p.inSize = PieceRows(rows.Size(), count, i);
      p.out = place;
      p.room = PieceRoom(compressor.get(), p.inSize);
      p.size = 0;
      from += p.inSize;
      place += p.room;
    }
    if (static_cast<size_t>(place - stream) + 4 > room) return 0;
    // Each piece by the map rows' deflater, which ends a piece open itself;
    // by libdeflate, its end opened after, where that did not fit.
    auto deflatePiece = [&](int i) {
      Piece& p = pieces[i];
      p.adler = libdeflate_adler32(1, p.in, p.inSize);
      p.size = PngDeflateRows(p.in, p.inSize, size_t(p.in - rows.Data()), layout, i + 1 == count, p.out, p.room);
      if (p.size) return;
      auto deflateWith = [&](libdeflate_compressor* c) {
        p.size = libdeflate_deflate_compress(c, p.in, p.inSize, p.out, p.room - kOpenEndBytes);
        if (p.size && i + 1 < count) p.size = OpenStreamEnd(p.out, p.size);
      };
      if (i == 0) return deflateWith(compressor.get());
      Compressor own = CompressorPool::Get().Take();
      if (own) deflateWith(own.get());
      CompressorPool::Get().Give(std::move(own));
    };
    HxRunSideWork(count, deflatePiece);
    // The pieces laid end to end after the header (each lies at or after
    // where it goes), then the checksum of all the rows.
    std::memcpy(stream, kZlibHeader, sizeof kZlibHeader);
    uint8_t* end = stream + sizeof kZlibHeader;
    uLong adler = 0;
    for (int i = 0; i < count; ++i) {
      const Piece& p = pieces[i];
      if (p.size == 0) return 0;
      std::memmove(end, p.out, p.size);
      end += p.size;
      adler = i == 0 ? p.adler : adler32_combine(adler, p.adler, static_cast<z_off_t>(p.inSize));
    }
    PutBe32(end, static_cast<uint32_t>(adler));
    return static_cast<size_t>(end + 4 - stream);
  }

  // Room for the stream of the rows, in pieces with their open ends or whole.
  size_t Bound() const {
    const size_t whole = libdeflate_zlib_compress_bound(compressor.get(), rows.Size());
    const int count = PieceCount(rows.Size());
    if (count == 1) return whole;
    size_t bytes = sizeof kZlibHeader + 4;
    for (int i = 0; i < count; ++i) bytes += PieceRoom(compressor.get(), PieceRows(rows.Size(), count, i));
    return std::max(bytes, whole);
  }

  int Finish() {
    if (!compressor) return PNG_D_DEFLATE;
    const size_t bound = Bound();
    // The stream goes into the spent pixels where they hold it; a block of
    // its own would be fresh memory of the rows' size for a tenth of it used.
    uint8_t* stream = w->spent.size >= bound ? w->spent.bytes : packed.Take(bound);
    const size_t size = Deflate(stream, bound);
    if (size == 0) return PNG_D_DEFLATE;
    // The chunks and the end chunk that follows them land in one step.
    const size_t chunks = (size + kIdatSize - 1) / kIdatSize;
    w->out->Expect(size + 12 * (chunks + 1));
    for (size_t at = 0; at < size; at += kIdatSize) {
      w->Chunk("IDAT", stream + at, static_cast<uint32_t>(std::min<size_t>(kIdatSize, size - at)));
      if (w->failed) return PNG_D_WRITE;
    }
    return 0;
  }
};

int WriteHeaderChunks(Writer& w, const RASTERDESC* d, const Layout& l, int width, int height, bool interlace,
                      uint32_t flags, const uint32_t* colour, const PngResolution& res) {
  if (!w.out->WriteAll(png::kSignature, 8)) w.failed = true;
  uint8_t ihdr[13];
  PutBe32(ihdr, static_cast<uint32_t>(width));
  PutBe32(ihdr + 4, static_cast<uint32_t>(height));
  ihdr[8] = static_cast<uint8_t>(l.depth);
  ihdr[9] = static_cast<uint8_t>(l.colourType);
  ihdr[10] = 0;
  ihdr[11] = 0;
  ihdr[12] = interlace ? 1 : 0;
  w.Chunk("IHDR", ihdr, 13);
  if (l.colourType == 3) {
    const int n = std::clamp(d->nColors, 0, 256);
    uint8_t plte[768];
    for (int i = 0; i < n; ++i) {
      plte[3 * i] = d->lpPalette[i].rgbRed;
      plte[3 * i + 1] = d->lpPalette[i].rgbGreen;
      plte[3 * i + 2] = d->lpPalette[i].rgbBlue;
    }
    w.Chunk("PLTE", plte, static_cast<uint32_t>(3 * n));
  }
  if ((flags & kFlagTrns) && colour) {
    const uint32_t c = *colour;
    uint8_t trns[256];
    if (l.colourType == 0) {
      trns[0] = uint8_t(c >> 8);
      trns[1] = uint8_t(c);
      w.Chunk("tRNS", trns, 2);
    } else if (l.colourType == 3 && c < 256) {
      std::memset(trns, 255, c + 1);
      trns[c] = 0;
      w.Chunk("tRNS", trns, c + 1);
    } else if (l.colourType == 2) {
      const uint8_t rgb[3] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
      for (int i = 0; i < 3; ++i) {
        trns[2 * i] = 0;
        trns[2 * i + 1] = rgb[i];
      }
      w.Chunk("tRNS", trns, 6);
    }
  }
  if (!(flags & kFlagNoPhys)) {
    uint8_t phys[9];
    PutBe32(phys, res.x);
    PutBe32(phys + 4, res.y);
    phys[8] = res.unit;
    w.Chunk("pHYs", phys, 9);
  }
  return w.failed ? RASTER_EWRITE : RASTER_OK;
}

// Where each pass's rows lie among the filtered rows; *total: the bytes of
// them all (filter bytes included).
PngRowLayout RowLayout(const Layout& l, int width, int height, bool interlace, size_t* total = nullptr) {
  PngRowLayout layout;
  layout.pixelBytes = std::max(1, l.bitsPerPixel / 8);
  const int passes = interlace ? 7 : 1;
  size_t at = 0;
  for (int p = 0; p < passes; ++p) {
    const png::Pass& pass = interlace ? png::kAdam7[p] : png::kNoInterlace;
    const int passWidth = png::PassWidth(pass, width);
    if (passWidth == 0) continue;
    const int n = static_cast<int>((static_cast<int64_t>(passWidth) * l.bitsPerPixel + 7) / 8);
    size_t rows = 0;
    for (int i = 0; i < height; ++i) rows += png::RowInPass(pass, i) ? 1 : 0;
    if (rows == 0) continue;
    layout.passBegin[layout.passes] = at;
    layout.passRowBytes[layout.passes++] = n + 1;
    at += rows * static_cast<size_t>(n + 1);
  }
  if (total) *total = at;
  return layout;
}

// The bytes of the filtered rows of every pass (filter byte included).
size_t FilteredBytes(const Layout& l, int width, int height, bool interlace) {
  size_t total = 0;
  RowLayout(l, width, height, interlace, &total);
  return total;
}

// Rows of every pass, converted and filtered one at a time, each handed to
// `feed(bytes, count)`, which answers 0 or a detail code.
template <class Feed>
int FilterRows(const RASTERDESC* d, const Layout& l, int width, int height, bool interlace, int filter,
               RasterProgressState& progress, Feed feed) {
  const size_t bufBytes = ((static_cast<size_t>(width) + 7) & ~size_t(7)) * l.bitsPerPixel / 8 + 8;
  std::vector<uint8_t> cur(bufBytes), prior(bufBytes), out(bufBytes + 1);
  const int bpp = std::max(1, l.bitsPerPixel / 8);
  const int passes = interlace ? 7 : 1;
  for (int p = 0; p < passes; ++p) {
    const png::Pass& pass = interlace ? png::kAdam7[p] : png::kNoInterlace;
    const int passWidth = png::PassWidth(pass, width);
    const int n = static_cast<int>((static_cast<int64_t>(passWidth) * l.bitsPerPixel + 7) / 8);
    std::fill(prior.begin(), prior.end(), 0);
    for (int i = 0; i < height; ++i) {
      progress.Row(i, i + height * p, height * passes);
      if (passWidth == 0 || !png::RowInPass(pass, i)) continue;
      const uint8_t* line = out.data();
      if (filter == kNone) {
        // Unfiltered rows are converted straight behind their filter byte.
        out[0] = 0;
        ConvertRow(d, l, i, pass, passWidth, out.data() + 1);
        if (const int detail = feed(line, n + 1)) return detail;
        continue;
      }
      ConvertRow(d, l, i, pass, passWidth, cur.data());
      if (filter == kAdaptive) {
        line = ChooseAdaptiveRow(cur.data(), prior.data(), n, bpp, out.data());
      } else {
        FilterRow(filter, cur.data(), prior.data(), n, bpp, out.data());
      }
      if (const int detail = feed(line, n + 1)) return detail;
      std::swap(cur, prior);
    }
  }
  return 0;
}

// The rows of every pass written in place into `rows` (FilteredBytes long)
// in one walk down the picture: each picture row is converted, at the
// columns of each pass it belongs to, straight into that pass's next row,
// filtered behind a prior row of its own pass. The progress calls are those
// of the pass-by-pass walk (FilterRows), in its order, spread evenly over
// the rows.
void FilterRowsInPlace(const RASTERDESC* d, const Layout& l, int width, int height, bool interlace, int filter,
                       RasterProgressState& progress, uint8_t* rows) {
  const int passes = interlace ? 7 : 1;
  const size_t bufBytes = ((static_cast<size_t>(width) + 7) & ~size_t(7)) * l.bitsPerPixel / 8 + 8;
  const int bpp = std::max(1, l.bitsPerPixel / 8);
  struct PassRows {
    const png::Pass* pass;
    int width, bytes;   // pixels and bytes of a row, its filter byte apart
    uint8_t* next;      // where its next row goes
    uint8_t *cur, *prior;
  } each[7];
  std::vector<uint8_t> lines(filter == kNone ? 0 : 2 * passes * bufBytes, 0);
  uint8_t* at = rows;
  for (int p = 0; p < passes; ++p) {
    PassRows& r = each[p];
    r.pass = interlace ? &png::kAdam7[p] : &png::kNoInterlace;
    r.width = png::PassWidth(*r.pass, width);
    r.bytes = static_cast<int>((static_cast<int64_t>(r.width) * l.bitsPerPixel + 7) / 8);
    r.next = at;
    if (r.width > 0)
      for (int i = 0; i < height; ++i) at += png::RowInPass(*r.pass, i) ? r.bytes + 1 : 0;
    r.cur = filter == kNone ? nullptr : lines.data() + 2 * p * bufBytes;
    r.prior = filter == kNone ? nullptr : r.cur + bufBytes;
  }
  const int64_t calls = int64_t(height) * passes;
  for (int i = 0; i < height; ++i) {
    for (int64_t k = int64_t(i) * passes; k < int64_t(i + 1) * passes; ++k)
      progress.Row(static_cast<int>(k % height), static_cast<int>(k), static_cast<int>(calls));
    for (int p = 0; p < passes; ++p) {
      PassRows& r = each[p];
      if (r.width == 0 || !png::RowInPass(*r.pass, i)) continue;
      uint8_t* out = r.next;
      r.next += r.bytes + 1;
      if (filter == kNone) {
        out[0] = 0;
        ConvertRow(d, l, i, *r.pass, r.width, out + 1);
        continue;
      }
      ConvertRow(d, l, i, *r.pass, r.width, r.cur);
      if (filter == kAdaptive) {
        ChooseAdaptiveRow(r.cur, r.prior, r.bytes, bpp, out);
      } else {
        FilterRow(filter, r.cur, r.prior, r.bytes, bpp, out);
      }
      std::swap(r.cur, r.prior);
    }
  }
}

int DetailResult(int detail) {
  png::SetDetail(detail);
  return detail == PNG_D_WRITE ? RASTER_EWRITE : RASTER_EPNGZ;
}

// Rows of every pass, converted, filtered and deflated.
int WriteImageData(Writer& w, const RASTERDESC* d, const Layout& l, int width, int height, bool interlace,
                   int filter, RasterProgressState& progress) {
  const size_t whole = FilteredBytes(l, width, height, interlace);
  if (whole <= kPngWholeRowsLimit) {
    WholeDeflater z;
    z.w = &w;
    z.layout = RowLayout(l, width, height, interlace);
    FilterRowsInPlace(d, l, width, height, interlace, filter, progress, z.Rows(whole));
    if (const int detail = z.Finish()) return DetailResult(detail);
  } else {
    auto deflater = std::make_unique<Deflater>();
    Deflater& z = *deflater;
    z.w = &w;
    const int strategy = filter == kNone ? Z_DEFAULT_STRATEGY : Z_FILTERED;
    if (deflateInit2(&z.z, 6, Z_DEFLATED, 15, 8, strategy) != Z_OK) {
      png::SetDetail(PNG_D_ZSETUP);
      return RASTER_ENOMEM;
    }
    z.open = true;
    z.z.next_out = z.buffer;
    z.z.avail_out = kIdatSize;
    int detail = FilterRows(d, l, width, height, interlace, filter, progress,
                            [&](const uint8_t* line, int n) { return z.Feed(line, n, Z_NO_FLUSH); });
    if (!detail) detail = z.Feed(nullptr, 0, Z_FINISH);
    if (detail) return DetailResult(detail);
  }
  w.Chunk("IEND", nullptr, 0);
  if (w.failed) {
    png::SetDetail(PNG_D_WRITE);
    return RASTER_EWRITE;
  }
  return RASTER_OK;
}

int ChooseFilter(int option, const Layout& l) {
  if (option < 0 || option > 11 || l.colourType == 3 || l.depth < 8) return kNone;
  switch (option & 0x0E) {
    case 0: return kAdaptive;
    case 4: return kSub;
    case 6: return kUp;
    case 8: return kAverage;
    case 10: return kPaeth;
    default: return kNone;
  }
}

// The common core: the descriptor's region goes to the stream.
int WritePng(RasterStream* out, RASTERDESC* d, int option, uint32_t flags, const uint32_t* colour,
             const PngResolution& res, RasterProgressState& progress, SpentPixels spent = {}) {
  png::SetDetail(0);
  Layout l;
  if (const int rc = ChooseLayout(d, &l)) return rc;
  const int width = RasterRegionWidth(d);
  const int height = RasterRegionHeight(d);
  const bool interlace = (option & PNG_OPT_INTERLACE) != 0;
  Writer w;
  w.out = out;
  w.spent = spent;
  if (const int rc = WriteHeaderChunks(w, d, l, width, height, interlace, flags, colour, res)) {
    png::SetDetail(PNG_D_WRITE);
    return rc;
  }
  try {
    return WriteImageData(w, d, l, width, height, interlace, ChooseFilter(option, l), progress);
  } catch (const std::bad_alloc&) {
    return RASTER_ENOMEM;
  }
}

uint32_t FlagsFromTransparency(uint32_t transparency) {
  uint32_t flags = 0;
  if (transparency & PNG_TRANS_ON) flags |= kFlagTrns;
  if (transparency & PNG_TRANS_NO_PHYS) flags |= kFlagNoPhys;
  return flags;
}

// Resolution of this write: the caller's, else the thread's pending one.
const PngResolution& ResolutionFor(const PngResolution* given) { return given ? *given : t_resolution; }

// The PNG into `bytes`, with the flag word and transparency colour.
int WriteFlagsToMemory(std::vector<uint8_t>* bytes, RASTERDESC* d, int option, uint32_t flags, const uint32_t* colour,
                       const PngResolution* res, RasterProgressState& progress, SpentPixels spent = {}) {
  MemStreamWriter mem;
  int rc = WritePng(&mem, d, option, flags, colour, ResolutionFor(res), progress, spent);
  if (rc == RASTER_EWRITE) rc = RASTER_ENOMEM;
  if (GetPngError() == PNG_D_WRITE) png::SetDetail(PNG_D_ZSETUP);
  if (rc == RASTER_OK) rc = mem.TakeBytes(*bytes);
  if (rc == RASTER_OK && !res) t_resolution = PngResolution{};
  return rc;
}

// The PNG into `bytes`, the transparency word made the flag word and colour.
int WriteToMemory(std::vector<uint8_t>* bytes, RASTERDESC* d, int option, uint32_t transparency,
                  const PngResolution* res, RasterProgressState& progress, SpentPixels spent = {}) {
  const uint32_t colour = transparency & 0xFFFFFF;
  return WriteFlagsToMemory(bytes, d, option, FlagsFromTransparency(transparency), &colour, res, progress, spent);
}

}  // namespace

void SetPngResolution(int x, int y, int unit) {
  t_resolution.x = static_cast<uint32_t>(x);
  t_resolution.y = static_cast<uint32_t>(y);
  if (unit == 0 || unit == 1) t_resolution.unit = static_cast<uint8_t>(unit);
}

void PngPrepareEncoders() {
  // As many compressors as a picture's pieces may use at once, each run once
  // so that its tables are laid in memory.
  const int count = std::min(kMaxPieces, HxSideHelpers() + 1);
  Compressor kept[kMaxPieces];
  for (int i = 0; i < count; ++i) {
    kept[i] = CompressorPool::Get().Take();
    if (!kept[i]) break;
    static const uint8_t zeros[4096] = {};
    uint8_t out[256];
    libdeflate_deflate_compress(kept[i].get(), zeros, sizeof zeros, out, sizeof out);
  }
  for (int i = 0; i < count; ++i) CompressorPool::Get().Give(std::move(kept[i]));
}

void ReleasePngKeptBuffers() {
  WholeBlocks().Release();
  CompressorPool::Get().Release();
}

size_t PngKeptBytes() { return WholeBlocks().Bytes(); }

int SavePngToBytes(std::vector<uint8_t>& out, const BITMAPINFOHEADER* dib, int option, uint32_t transparency,
                   RasterProgress progress, const PngResolution* resolution) {
  out.clear();
  RASTERDESC d;
  RasterDescFromDib(dib, &d);
  RasterProgressState state(progress);
  if (dib) state.Begin(dib->biHeight);
  if (const int rc = RasterCheckDescAny(&d)) return rc;
  return WriteToMemory(&out, &d, option, transparency, resolution, state);
}

int SavePngDescToBytes(std::vector<uint8_t>& out, RASTERDESC* desc, int option, uint32_t transparency) {
  out.clear();
  if (const int rc = RasterCheckDescAny(desc)) return rc;
  RasterProgressState none(nullptr);
  return WriteToMemory(&out, desc, option, transparency, nullptr, none);
}

int SavePngDescFlagsToBytes(std::vector<uint8_t>& out, RASTERDESC* desc, int option, uint32_t flags,
                            const uint32_t* colour) {
  out.clear();
  if (const int rc = RasterCheckDescAny(desc)) return rc;
  RasterProgressState none(nullptr);
  return WriteFlagsToMemory(&out, desc, option, flags & (kFlagTrns | kFlagNoPhys), colour, nullptr, none);
}

namespace {

int SaveXrgbToBytes(std::vector<uint8_t>& out, const void* topRow, int width, int height, size_t stride, int option,
                    bool spend) {
  out.clear();
  if (!topRow || width <= 0 || height <= 0 || stride < size_t(width) * 4 || stride > UINT32_MAX) return RASTER_EBADDESC;
  BITMAPINFOHEADER header;
  DibInitHeader(&header, width, height, 32, 0);
  RASTERDESC d{};
  d.lpHeader = &header;
  d.lpBits = static_cast<BYTE*>(const_cast<void*>(topRow));
  d.nRight = width - 1;
  d.nBottom = height - 1;
  d.nRowBytes = static_cast<uint32_t>(stride);
  d.nFlags = kDescXrgbTopDown;
  RasterProgressState none;
  if (const int rc = RasterCheckDescAny(&d)) return rc;
  SpentPixels spent;
  if (spend) spent = {d.lpBits, stride * static_cast<size_t>(height)};
  return WriteToMemory(&out, &d, option, 0, nullptr, none, spent);
}

}  // namespace

int SavePngXrgbToBytes(std::vector<uint8_t>& out, const void* topRow, int width, int height, size_t stride,
                       int option) {
  return SaveXrgbToBytes(out, topRow, width, height, stride, option, false);
}

int SavePngXrgbToBytesSpending(std::vector<uint8_t>& out, void* topRow, int width, int height, size_t stride,
                               int option) {
  return SaveXrgbToBytes(out, topRow, width, height, stride, option, true);
}

int SavePngToFile(const char16_t* path, const BITMAPINFOHEADER* dib, RasterProgress progress, int option,
                  uint32_t transparency, const PngResolution* resolution) {
  RASTERDESC d;
  RasterDescFromDib(dib, &d);
  RasterProgressState state(progress);
  if (dib) state.Begin(dib->biHeight);
  if (const int rc = RasterCheckDescAny(&d)) return rc;
  const uint32_t colour = transparency & 0xFFFFFF;
  const int rc = RasterEncodeToFile(path, [&](RasterFile& file) {
    return WritePng(&file, &d, option, FlagsFromTransparency(transparency), &colour, ResolutionFor(resolution), state);
  });
  if (rc == RASTER_OK && !resolution) t_resolution = PngResolution{};
  return rc;
}

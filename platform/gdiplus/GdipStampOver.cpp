#include "platform/gdiplus/GdipStampOver.h"

#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace {

// x * y / 255 rounded, as pixman multiplies 8-bit channels.
inline uint32_t MulUn8(uint32_t x, uint32_t y) {
  const uint32_t t = x * y + 0x80;
  return (t + (t >> 8)) >> 8;
}

// One pixel under coverage m of the opaque colour c: the colour through the
// mask, plus the pixel kept by what the mask leaves, saturated per channel.
inline uint32_t OverOne(uint32_t d, uint32_t c, uint32_t m) {
  const uint32_t keep = 255 - m;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t cc = shift == 24 ? 255 : (c >> shift) & 0xFF;
    const uint32_t v = MulUn8(cc, m) + MulUn8((d >> shift) & 0xFF, keep);
    out |= std::min<uint32_t>(v, 255) << shift;
  }
  return out;
}

void RowScalar(uint32_t* d, const uint8_t* m, int n, uint32_t c) {
  for (int i = 0; i < n; ++i) {
    if (m[i] == 0) continue;
    d[i] = m[i] == 0xFF ? c : OverOne(d[i], c, m[i]);
  }
}

#define KVT_STAMP_AVX2 __attribute__((target("avx2")))

// Eight pixels at a time in 16-bit lanes, the multiplications as pixman's.
KVT_STAMP_AVX2 inline __m256i MulLanes(__m256i a, __m256i b) {
  const __m256i t = _mm256_adds_epu16(_mm256_mullo_epi16(a, b), _mm256_set1_epi16(0x80));
  return _mm256_mulhi_epu16(t, _mm256_set1_epi16(0x101));
}

// The lanes one row of stamping works with.
struct StampLanes {
  __m256i zero, full, c16, ff, spreadLo, spreadHi;
};

// Eight pixels under the coverage of m8 (a byte a pixel), neither none nor
// full.
KVT_STAMP_AVX2 inline __m256i OverEight(__m256i dd, uint64_t m8, const StampLanes& l) {
  // Each pixel's coverage in the four 16-bit lanes of its channels, the
  // pixels laid out as the unpacked picture's.
  const __m256i m2 = _mm256_broadcastq_epi64(_mm_cvtsi64_si128(static_cast<long long>(m8)));
  const __m256i mlo = _mm256_shuffle_epi8(m2, l.spreadLo), mhi = _mm256_shuffle_epi8(m2, l.spreadHi);
  const __m256i dlo = _mm256_unpacklo_epi8(dd, l.zero), dhi = _mm256_unpackhi_epi8(dd, l.zero);
  const __m256i rlo = _mm256_adds_epu8(MulLanes(l.c16, mlo), MulLanes(dlo, _mm256_xor_si256(mlo, l.ff)));
  const __m256i rhi = _mm256_adds_epu8(MulLanes(l.c16, mhi), MulLanes(dhi, _mm256_xor_si256(mhi, l.ff)));
  return _mm256_packus_epi16(rlo, rhi);
}

KVT_STAMP_AVX2 void RowAvx2(uint32_t* d, const uint8_t* m, int n, uint32_t c) {
  StampLanes l;
  l.zero = _mm256_setzero_si256();
  l.full = _mm256_set1_epi32(static_cast<int>(c));
  l.c16 = _mm256_unpacklo_epi8(l.full, l.zero);  // the colour, two pixels a lane
  l.ff = _mm256_set1_epi16(0xFF);
  const char z = -1;  // a zero byte
  l.spreadLo = _mm256_setr_epi8(0, z, 0, z, 0, z, 0, z, 1, z, 1, z, 1, z, 1, z,  //
                                4, z, 4, z, 4, z, 4, z, 5, z, 5, z, 5, z, 5, z);
  l.spreadHi = _mm256_setr_epi8(2, z, 2, z, 2, z, 2, z, 3, z, 3, z, 3, z, 3, z,  //
                                6, z, 6, z, 6, z, 6, z, 7, z, 7, z, 7, z, 7, z);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t m8;
    std::memcpy(&m8, m + i, 8);
    if (m8 == 0) continue;
    __m256i* const at = reinterpret_cast<__m256i*>(d + i);
    if (m8 == ~uint64_t{0}) {
      _mm256_storeu_si256(at, l.full);
      continue;
    }
    // Pixels already of the colour keep it under any coverage (c m / 255
    // and c (255 - m) / 255, each rounded, add up to c): where a stamp
    // before inked all eight fully, as a halo's stamps do each other's
    // insides, nothing changes.
    const __m256i dd = _mm256_loadu_si256(at);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(dd, l.full)) == -1) continue;
    _mm256_storeu_si256(at, OverEight(dd, m8, l));
  }
  // The last few pixels read and written through a mask of lanes, their
  // coverage padded with none (which leaves a pixel as it is).
  if (const int rest = n - i; rest > 0) {
    uint64_t m8 = 0;
    for (int k = 0; k < rest; ++k) m8 |= uint64_t{m[i + k]} << (8 * k);
    if (m8 == 0) return;
    const __m256i take = _mm256_cmpgt_epi32(_mm256_set1_epi32(rest), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    int* const at = reinterpret_cast<int*>(d + i);
    _mm256_maskstore_epi32(at, take, OverEight(_mm256_maskload_epi32(at, take), m8, l));
  }
}

// One stamp of a run of stamps in one colour where it crosses a picture
// row: its columns on the row, cut to the picture, and its mask row.
struct Crossing {
  int x0, x1;          // the columns it inks on the row
  int at;              // the picture column of the mask row's column 0
  const uint8_t* cov;  // the mask row
};

// The coverage of columns x .. x + 7 of the picture under a crossing, none
// past the mask row's ends (mask rows `width` wide).
inline uint64_t Coverage8(const Crossing& c, int x, int width) {
  const int m = x - c.at;
  uint64_t m8 = 0;
  if (m >= 0 && m + 8 <= width) {
    std::memcpy(&m8, c.cov + m, 8);
    return m8;
  }
  for (int k = 0; k < 8; ++k)
    if (m + k >= 0 && m + k < width) m8 |= uint64_t{c.cov[m + k]} << (8 * k);
  return m8;
}

// The largest coverage of each column from any of the crossings, from
// column x0 on: zero where none reaches, and zero for sixteen past the end.
void MostScalar(uint8_t* most, int x0, int n, const Crossing* cs, int count) {
  std::memset(most, 0, size_t(n) + 16);
  for (int s = 0; s < count; ++s) {
    const Crossing& c = cs[s];
    uint8_t* out = most + (c.x0 - x0);
    const uint8_t* in = c.cov + (c.x0 - c.at);
    for (int i = 0, k = c.x1 - c.x0; i < k; ++i) out[i] = std::max(out[i], in[i]);
  }
}

KVT_STAMP_AVX2 void MostAvx2(uint8_t* most, int x0, int n, const Crossing* cs, int count) {
  std::memset(most, 0, size_t(n) + 16);
  for (int s = 0; s < count; ++s) {
    const Crossing& c = cs[s];
    uint8_t* out = most + (c.x0 - x0);
    const uint8_t* in = c.cov + (c.x0 - c.at);
    const int k = c.x1 - c.x0;
    int i = 0;
    for (; i + 32 <= k; i += 32) {
      __m256i* const o = reinterpret_cast<__m256i*>(out + i);
      _mm256_storeu_si256(o, _mm256_max_epu8(_mm256_loadu_si256(o),
                                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i))));
    }
    for (; i + 8 <= k; i += 8) {
      __m128i o = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(out + i));
      o = _mm_max_epu8(o, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + i)));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), o);
    }
    for (; i < k; ++i) out[i] = std::max(out[i], in[i]);
  }
}

// A run of stamps in the opaque colour c over columns x0 .. x1 of a row, in
// their order. A pixel under full coverage from any of them ends as c
// whatever came before (full coverage sets c, and c keeps under any
// coverage after), one under none is left, and only the pixels between
// take the stamps one after another.
void RunScalar(uint32_t* line, int x0, int x1, const Crossing* cs, int count, uint32_t c, int width,
               uint8_t* most) {
  MostScalar(most, x0, x1 - x0, cs, count);
  for (int x = x0; x < x1; ++x) {
    const uint8_t m = most[x - x0];
    if (m == 0) continue;
    if (m == 0xFF) {
      line[x] = c;
      continue;
    }
    uint32_t d = line[x];
    for (int s = 0; s < count; ++s) {
      const int i = x - cs[s].at;
      if (i >= 0 && i < width && cs[s].cov[i]) d = OverOne(d, c, cs[s].cov[i]);
    }
    line[x] = d;
  }
}

// Coverage8 for sixteen columns, in the two halves of a register.
KVT_STAMP_AVX2 inline __m128i Coverage16(const Crossing& c, int x, int width) {
  const int m = x - c.at;
  if (m >= 0 && m + 16 <= width) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.cov + m));
  return _mm_set_epi64x(static_cast<long long>(Coverage8(c, x + 8, width)),
                        static_cast<long long>(Coverage8(c, x, width)));
}

KVT_STAMP_AVX2 void RunAvx2(uint32_t* line, int x0, int x1, const Crossing* cs, int count, uint32_t c, int width,
                            uint8_t* most) {
  MostAvx2(most, x0, x1 - x0, cs, count);
  StampLanes l;
  l.zero = _mm256_setzero_si256();
  l.full = _mm256_set1_epi32(static_cast<int>(c));
  l.c16 = _mm256_unpacklo_epi8(l.full, l.zero);
  l.ff = _mm256_set1_epi16(0xFF);
  const char z = -1;
  l.spreadLo = _mm256_setr_epi8(0, z, 0, z, 0, z, 0, z, 1, z, 1, z, 1, z, 1, z,  //
                                4, z, 4, z, 4, z, 4, z, 5, z, 5, z, 5, z, 5, z);
  l.spreadHi = _mm256_setr_epi8(2, z, 2, z, 2, z, 2, z, 3, z, 3, z, 3, z, 3, z,  //
                                6, z, 6, z, 6, z, 6, z, 7, z, 7, z, 7, z, 7, z);
  // A colour whose channels are each full or none (white, black, the
  // primaries) keeps a pixel whose channels are its alpha or none so:
  // each channel of such a pixel under the stamps is its alpha's.
  uint32_t follow = 0x01000000u;
  bool oneChannel = true;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t v = (c >> shift) & 0xFF;
    if (v == 0xFF) follow |= 1u << shift;
    else if (v != 0) oneChannel = false;
  }
  const __m256i spread = _mm256_set1_epi32(static_cast<int>(follow));  // alpha times this: the pixel
  const __m128i every = _mm_set1_epi8(-1);
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  // Sixteen pixels a step, as two halves of eight.
  for (int x = x0; x < x1; x += 16) {
    const __m128i m16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(most + (x - x0)));  // none past x1
    if (_mm_testz_si128(m16, m16)) continue;
    __m256i* const at = reinterpret_cast<__m256i*>(line + x);
    const int rest = x1 - x;
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(m16, every)) == 0xFFFF) {  // (then rest >= 16)
      _mm256_storeu_si256(at, l.full);
      _mm256_storeu_si256(at + 1, l.full);
      continue;
    }
    // The last few pixels of the row read and written through masks of
    // lanes; past x1 (within the picture) no stamp inks.
    const __m256i take0 = _mm256_cmpgt_epi32(_mm256_set1_epi32(rest), lanes);
    const __m256i take1 = _mm256_cmpgt_epi32(_mm256_set1_epi32(rest - 8), lanes);
    __m256i d0 = rest >= 8 ? _mm256_loadu_si256(at) : _mm256_maskload_epi32(reinterpret_cast<int*>(at), take0);
    __m256i d1 = rest >= 16 ? _mm256_loadu_si256(at + 1)
                            : _mm256_maskload_epi32(reinterpret_cast<int*>(at + 1), take1);
    const __m256i before0 = d0, before1 = d1;
    const __m256i a0 = _mm256_srli_epi32(d0, 24), a1 = _mm256_srli_epi32(d1, 24);
    const __m256i same = _mm256_and_si256(_mm256_cmpeq_epi32(_mm256_mullo_epi32(a0, spread), d0),
                                          _mm256_cmpeq_epi32(_mm256_mullo_epi32(a1, spread), d1));
    if (oneChannel && _mm256_movemask_epi8(same) == -1) {
      // Every channel of these pixels is their alpha or none, as the colour
      // keeps them: the alpha alone taken through the stamps, sixteen
      // pixels in 16-bit lanes (full coverage of the colour's 255 is the
      // coverage itself).
      // The next sixteen go along when they are taken so too: two chains
      // of steps side by side, each waiting on its own.
      const int xn = x + 16, restn = x1 - xn;
      bool pair = false;
      __m256i e0 = l.zero, e1 = l.zero, b = l.zero;
      const __m256i taken0 = _mm256_cmpgt_epi32(_mm256_set1_epi32(restn), lanes);
      const __m256i taken1 = _mm256_cmpgt_epi32(_mm256_set1_epi32(restn - 8), lanes);
      if (restn > 0) {
        const __m128i mn = _mm_loadu_si128(reinterpret_cast<const __m128i*>(most + (xn - x0)));
        if (!_mm_testz_si128(mn, mn) && _mm_movemask_epi8(_mm_cmpeq_epi8(mn, every)) != 0xFFFF) {
          e0 = restn >= 8 ? _mm256_loadu_si256(at + 2) : _mm256_maskload_epi32(reinterpret_cast<int*>(at + 2), taken0);
          e1 = restn >= 16 ? _mm256_loadu_si256(at + 3)
                           : _mm256_maskload_epi32(reinterpret_cast<int*>(at + 3), taken1);
          const __m256i b0 = _mm256_srli_epi32(e0, 24), b1 = _mm256_srli_epi32(e1, 24);
          pair = _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi32(_mm256_mullo_epi32(b0, spread), e0),
                                                       _mm256_cmpeq_epi32(_mm256_mullo_epi32(b1, spread), e1))) == -1;
          b = _mm256_permute4x64_epi64(_mm256_packus_epi32(b0, b1), 0xD8);
        }
      }
      __m256i a = _mm256_permute4x64_epi64(_mm256_packus_epi32(a0, a1), 0xD8);
      const __m256i half = _mm256_set1_epi16(0x80), k101 = _mm256_set1_epi16(0x101);
      if (pair) {
        for (int s = 0; s < count; ++s) {
          const __m128i ms = Coverage16(cs[s], x, width), mt = Coverage16(cs[s], xn, width);
          if (_mm_testz_si128(_mm_or_si128(ms, mt), _mm_or_si128(ms, mt))) continue;
          // (No coverage leaves an alpha as it is.)
          const __m256i m = _mm256_cvtepu8_epi16(ms), n = _mm256_cvtepu8_epi16(mt);
          const __m256i t = _mm256_adds_epu16(_mm256_mullo_epi16(a, _mm256_xor_si256(m, l.ff)), half);
          const __m256i u = _mm256_adds_epu16(_mm256_mullo_epi16(b, _mm256_xor_si256(n, l.ff)), half);
          a = _mm256_add_epi16(m, _mm256_mulhi_epu16(t, k101));
          b = _mm256_add_epi16(n, _mm256_mulhi_epu16(u, k101));
        }
        const __m256i f0 = _mm256_mullo_epi32(_mm256_cvtepu16_epi32(_mm256_castsi256_si128(b)), spread);
        const __m256i f1 = _mm256_mullo_epi32(_mm256_cvtepu16_epi32(_mm256_extracti128_si256(b, 1)), spread);
        if (restn >= 8) _mm256_storeu_si256(at + 2, f0);
        else _mm256_maskstore_epi32(reinterpret_cast<int*>(at + 2), taken0, f0);
        if (restn >= 16) _mm256_storeu_si256(at + 3, f1);
        else if (restn > 8) _mm256_maskstore_epi32(reinterpret_cast<int*>(at + 3), taken1, f1);
        x = xn;  // (then rest >= 16 for the first sixteen)
      } else {
        for (int s = 0; s < count; ++s) {
          const __m128i ms = Coverage16(cs[s], x, width);
          if (_mm_testz_si128(ms, ms)) continue;
          const __m256i m = _mm256_cvtepu8_epi16(ms);
          const __m256i t = _mm256_adds_epu16(_mm256_mullo_epi16(a, _mm256_xor_si256(m, l.ff)), half);
          a = _mm256_add_epi16(m, _mm256_mulhi_epu16(t, k101));
        }
      }
      d0 = _mm256_mullo_epi32(_mm256_cvtepu16_epi32(_mm256_castsi256_si128(a)), spread);
      d1 = _mm256_mullo_epi32(_mm256_cvtepu16_epi32(_mm256_extracti128_si256(a, 1)), spread);
    } else {
      for (int s = 0; s < count; ++s) {
        const __m128i ms = Coverage16(cs[s], x, width);
        if (_mm_testz_si128(ms, ms)) continue;
        const uint64_t lo = static_cast<uint64_t>(_mm_cvtsi128_si64(ms));
        const uint64_t hi = static_cast<uint64_t>(_mm_extract_epi64(ms, 1));
        if (lo == ~uint64_t{0}) d0 = l.full;
        else if (lo && _mm256_movemask_epi8(_mm256_cmpeq_epi32(d0, l.full)) != -1) d0 = OverEight(d0, lo, l);
        if (hi == ~uint64_t{0}) d1 = l.full;
        else if (hi && _mm256_movemask_epi8(_mm256_cmpeq_epi32(d1, l.full)) != -1) d1 = OverEight(d1, hi, l);
      }
    }
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(d0, before0)) != -1) {
      if (rest >= 8) _mm256_storeu_si256(at, d0);
      else _mm256_maskstore_epi32(reinterpret_cast<int*>(at), take0, d0);
    }
    if (rest > 8 && _mm256_movemask_epi8(_mm256_cmpeq_epi32(d1, before1)) != -1) {
      if (rest >= 16) _mm256_storeu_si256(at + 1, d1);
      else _mm256_maskstore_epi32(reinterpret_cast<int*>(at + 1), take1, d1);
    }
  }
}

// Up to this many stamps of a run crossing a row are stamped one after
// another: the run's largest coverage pays from about five (an edge two
// pixels wide has nine).
constexpr int kFewCrossings = 4;

using RowFn = void (*)(uint32_t*, const uint8_t*, int, uint32_t);
using RunFn = void (*)(uint32_t*, int, int, const Crossing*, int, uint32_t, int, uint8_t*);

struct Lanes {
  RowFn row;
  RunFn run;
};

Lanes LanesFor(int vectorWidth) {
  if (vectorWidth != 0 && vectorWidth < 256) return {RowScalar, RunScalar};
  static const Lanes best = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? Lanes{RowAvx2, RunAvx2} : Lanes{RowScalar, RunScalar};
  }();
  return best;
}

}  // namespace

void GdipCompositeStampsOver(const GdipStampPicture& picture, const GdipStampMask& mask,
                             const GdipMaskStamp* stamps, int count, int vectorWidth) {
  if (!picture.pixels || !mask.coverage || count <= 0 || mask.width <= 0 || mask.height <= 0) return;
  const Lanes lanes = LanesFor(vectorWidth);
  // The rows any stamp reaches, within the picture.
  int top = picture.height, bottom = 0;
  for (int s = 0; s < count; ++s) {
    top = std::min(top, std::max(stamps[s].y, 0));
    bottom = std::max(bottom, std::min(stamps[s].y + mask.height, picture.height));
  }
  if (top >= bottom) return;
  // Each mask row's columns from its first with coverage to past its last
  // (none: both 0): only those are stamped, the run's mask being empty
  // above and below its letters and around the short ones. Kept per thread,
  // as are the crossings of a row and their largest coverage.
  static thread_local std::vector<int> inked;
  static thread_local std::vector<Crossing> crossings;
  static thread_local std::vector<uint8_t> most;
  inked.resize(2 * size_t(mask.height));
  for (int my = 0; my < mask.height; ++my) {
    const uint8_t* cov = mask.coverage + static_cast<ptrdiff_t>(my) * mask.stride;
    int a = 0, b = mask.width;
    for (uint64_t w; a + 8 <= b && (std::memcpy(&w, cov + a, 8), w == 0);) a += 8;
    while (a < b && cov[a] == 0) ++a;
    for (uint64_t w; b - 8 >= a && (std::memcpy(&w, cov + b - 8, 8), w == 0);) b -= 8;
    while (b > a && cov[b - 1] == 0) --b;
    inked[2 * size_t(my)] = a == b ? 0 : a;
    inked[2 * size_t(my) + 1] = a == b ? 0 : b;
  }
  crossings.resize(size_t(count));
  most.resize(size_t(picture.width) + 16);
  for (int y = top; y < bottom; ++y) {
    uint32_t* line = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(picture.pixels) +
                                                 static_cast<ptrdiff_t>(y) * picture.stride);
    // Each pixel takes the stamps in their order, as one composite after
    // another would give it: a run of stamps in one colour (an edge's)
    // together, every other stamp by itself.
    for (int s = 0; s < count;) {
      const uint32_t colour = 0xFF000000u | (stamps[s].colour & 0xFFFFFF);
      int n = 0, x0 = picture.width, x1 = 0;
      for (; s < count && (0xFF000000u | (stamps[s].colour & 0xFFFFFF)) == colour; ++s) {
        const GdipMaskStamp& st = stamps[s];
        const int my = y - st.y;
        if (my < 0 || my >= mask.height) continue;
        const int a = std::max(st.x + inked[2 * size_t(my)], 0);
        const int b = std::min(st.x + inked[2 * size_t(my) + 1], picture.width);
        if (b <= a) continue;
        crossings[size_t(n++)] = Crossing{a, b, st.x, mask.coverage + static_cast<ptrdiff_t>(my) * mask.stride};
        x0 = std::min(x0, a);
        x1 = std::max(x1, b);
      }
      if (n <= kFewCrossings) {
        for (int i = 0; i < n; ++i) {
          const Crossing& c = crossings[size_t(i)];
          lanes.row(line + c.x0, c.cov + (c.x0 - c.at), c.x1 - c.x0, colour);
        }
      } else {
        lanes.run(line, x0, x1, crossings.data(), n, colour, mask.width, most.data());
      }
    }
  }
}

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

using RowFn = void (*)(uint32_t*, const uint8_t*, int, uint32_t);

RowFn RowFor(int vectorWidth) {
  if (vectorWidth != 0 && vectorWidth < 256) return RowScalar;
  static const RowFn best = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? RowFn(RowAvx2) : RowFn(RowScalar);
  }();
  return best;
}

}  // namespace

void GdipCompositeStampsOver(const GdipStampPicture& picture, const GdipStampMask& mask,
                             const GdipMaskStamp* stamps, int count, int vectorWidth) {
  if (!picture.pixels || !mask.coverage || count <= 0 || mask.width <= 0 || mask.height <= 0) return;
  const RowFn row = RowFor(vectorWidth);
  // The rows any stamp reaches, within the picture.
  int top = picture.height, bottom = 0;
  for (int s = 0; s < count; ++s) {
    top = std::min(top, std::max(stamps[s].y, 0));
    bottom = std::max(bottom, std::min(stamps[s].y + mask.height, picture.height));
  }
  if (top >= bottom) return;
  // Each mask row's columns from its first with coverage to past its last
  // (none: both 0): only those are stamped, the run's mask being empty
  // above and below its letters and around the short ones. Kept per thread.
  static thread_local std::vector<int> inked;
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
  for (int y = top; y < bottom; ++y) {
    uint32_t* line = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(picture.pixels) +
                                                 static_cast<ptrdiff_t>(y) * picture.stride);
    // Each pixel takes the stamps in their order, as one composite after
    // another would give it.
    for (int s = 0; s < count; ++s) {
      const GdipMaskStamp& st = stamps[s];
      const int my = y - st.y;
      if (my < 0 || my >= mask.height) continue;
      const int x0 = std::max(st.x + inked[2 * size_t(my)], 0);
      const int x1 = std::min(st.x + inked[2 * size_t(my) + 1], picture.width);
      if (x1 <= x0) continue;
      const uint8_t* cov = mask.coverage + static_cast<ptrdiff_t>(my) * mask.stride + (x0 - st.x);
      row(line + x0, cov, x1 - x0, 0xFF000000u | (st.colour & 0xFFFFFF));
    }
  }
}

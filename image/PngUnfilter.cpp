// Reversal of the five PNG row filters. Up runs 16 bytes at a time; Sub,
// Average and Paeth depend on the pixel to the left, so for whole pixels of 3
// to 8 bytes they run one pixel at a time with every byte of the pixel in its
// own SSE2 lane (the scheme libpng's SSE2 filters use); rows of 1 and 2
// bytes per pixel take the plain byte loops. Paeth's chain from one pixel to
// the next is shorter with SSE4.1's absolute values and blends, taken where
// the processor has them.
#include "image/PngFormat.h"

#include <emmintrin.h>
#include <smmintrin.h>

#include <cstring>

namespace png {

namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixels are moved through the low bytes of a register");

// A pixel is read as a whole word of 4 or 8 bytes (3-byte pixels take one
// byte of the next, 6-byte ones two; those lanes are never stored), so that
// it stays in registers; the pixel loops stop where such a read would pass
// the row's end and the byte loops finish the row.
template <int Bpp>
constexpr size_t kReadBytes = Bpp <= 4 ? 4 : 8;

template <int Bpp>
inline __m128i LoadPixel(const uint8_t* p) {
  if constexpr (kReadBytes<Bpp> == 4) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(static_cast<int>(v));
  } else {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  }
}

template <int Bpp>
inline void StorePixel(uint8_t* p, __m128i v) {
  if constexpr (Bpp == 8) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
  } else if constexpr (Bpp == 6) {
    const uint64_t w = static_cast<uint64_t>(_mm_cvtsi128_si64(v));
    const uint32_t lo = static_cast<uint32_t>(w);
    const uint16_t hi = static_cast<uint16_t>(w >> 32);
    std::memcpy(p, &lo, 4);
    std::memcpy(p + 4, &hi, 2);
  } else {
    const uint32_t w = static_cast<uint32_t>(_mm_cvtsi128_si32(v));
    if constexpr (Bpp == 4) {
      std::memcpy(p, &w, 4);
    } else {
      const uint16_t lo = static_cast<uint16_t>(w);
      std::memcpy(p, &lo, 2);
      p[2] = static_cast<uint8_t>(w >> 16);
    }
  }
}

inline __m128i Select(__m128i mask, __m128i ifSet, __m128i otherwise) {
  return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, otherwise));
}

inline __m128i Abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

void UnfilterUp(uint8_t* x, const uint8_t* prior, size_t n) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prior + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(x + i), _mm_add_epi8(v, b));
  }
  for (; i < n; ++i) x[i] = uint8_t(x[i] + prior[i]);
}

// The byte loops, for any pixel size, from byte `from` on (the bytes before
// it already unfiltered).
void SubBytes(uint8_t* x, size_t from, size_t n, size_t bpp) {
  for (size_t i = from < bpp ? bpp : from; i < n; ++i) x[i] = uint8_t(x[i] + x[i - bpp]);
}

void AverageBytes(uint8_t* x, const uint8_t* prior, size_t from, size_t n, size_t bpp) {
  for (size_t i = from; i < n; ++i) x[i] = uint8_t(x[i] + ((i >= bpp ? x[i - bpp] : 0) + prior[i]) / 2);
}

void PaethBytes(uint8_t* x, const uint8_t* prior, size_t from, size_t n, size_t bpp) {
  for (size_t i = from; i < n; ++i) {
    const int a = i >= bpp ? x[i - bpp] : 0;
    const int c = i >= bpp ? prior[i - bpp] : 0;
    x[i] = uint8_t(x[i] + Paeth(a, prior[i], c));
  }
}

// The pixel loops return how many bytes they did (whole pixels); the byte
// loops finish a row whose length is not a multiple of the pixel.
template <int Bpp>
size_t SubPixels(uint8_t* x, size_t n) {
  __m128i a = _mm_setzero_si128();
  size_t i = 0;
  for (; i + kReadBytes<Bpp> <= n; i += Bpp) {
    a = _mm_add_epi8(LoadPixel<Bpp>(x + i), a);
    StorePixel<Bpp>(x + i, a);
  }
  return i;
}

template <int Bpp>
size_t AveragePixels(uint8_t* x, const uint8_t* prior, size_t n) {
  const __m128i one = _mm_set1_epi8(1);
  __m128i a = _mm_setzero_si128();
  size_t i = 0;
  for (; i + kReadBytes<Bpp> <= n; i += Bpp) {
    const __m128i b = LoadPixel<Bpp>(prior + i);
    // pavgb rounds up; taking the odd sums' bit back gives the floor.
    const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
    a = _mm_add_epi8(LoadPixel<Bpp>(x + i), mean);
    StorePixel<Bpp>(x + i, a);
  }
  return i;
}

// One Paeth loop for both instruction sets: Ops gives absolute value and blend.
// The choice is made by comparing a with bounds taken from the row above
// alone, so that the chain from one pixel to the next is short: with
// d = b - c, a is nearest (pa <= pb and pa <= pc) unless a - c lies strictly
// between min(d, -2d) and max(d, -2d); otherwise b wins over c (pb <= pc)
// when d (2(a - c) + d) >= 0, which makes `split` the last value of a that
// takes the smaller of b and c: above it the larger one. Checked against the
// definition for every a, b and c. The 16-bit lanes hold bytes, so the sum is
// a byte add.
template <int Bpp, class Ops>
inline __attribute__((always_inline)) size_t PaethLoop(uint8_t* x, const uint8_t* prior, size_t n) {
  const __m128i zero = _mm_setzero_si128(), minusOne = _mm_set1_epi16(-1);
  __m128i a = zero, c = zero;  // one sample per 16-bit lane
  size_t i = 0;
  for (; i + kReadBytes<Bpp> <= n; i += Bpp) {
    const __m128i b = _mm_unpacklo_epi8(LoadPixel<Bpp>(prior + i), zero);
    const __m128i d = _mm_sub_epi16(b, c);
    const __m128i minusTwoD = _mm_sub_epi16(zero, _mm_add_epi16(d, d));
    const __m128i high = _mm_add_epi16(_mm_max_epi16(d, minusTwoD), c);
    const __m128i low = _mm_add_epi16(_mm_min_epi16(d, minusTwoD), c);
    // c + |d| / 2 when d < 0 (b the smaller), c - |d| / 2 - 1 otherwise (c).
    const __m128i halfD = _mm_srli_epi16(Ops::Abs(d), 1);
    const __m128i split = _mm_add_epi16(_mm_xor_si128(halfD, _mm_cmpgt_epi16(d, minusOne)), c);
    const __m128i upper = _mm_max_epi16(b, c), lower = _mm_min_epi16(b, c);
    const __m128i filtered = _mm_unpacklo_epi8(LoadPixel<Bpp>(x + i), zero);
    const __m128i bOrC = Ops::Select(_mm_cmpgt_epi16(a, split), upper, lower);
    const __m128i notA = _mm_and_si128(_mm_cmpgt_epi16(a, low), _mm_cmpgt_epi16(high, a));
    a = _mm_add_epi8(filtered, Ops::Select(notA, bOrC, a));
    StorePixel<Bpp>(x + i, _mm_packus_epi16(a, a));
    c = b;
  }
  return i;
}

struct Sse2Ops {
  static __m128i Abs(__m128i v) { return Abs16(v); }
  static __m128i Select(__m128i mask, __m128i ifSet, __m128i otherwise) { return png::Select(mask, ifSet, otherwise); }
};

#define KVT_SSE41 __attribute__((target("sse4.1")))

struct Sse41Ops {
  KVT_SSE41 static __m128i Abs(__m128i v) { return _mm_abs_epi16(v); }
  KVT_SSE41 static __m128i Select(__m128i mask, __m128i ifSet, __m128i otherwise) {
    return _mm_blendv_epi8(otherwise, ifSet, mask);
  }
};

template <int Bpp>
KVT_SSE41 size_t PaethPixelsSse41(uint8_t* x, const uint8_t* prior, size_t n) {
  return PaethLoop<Bpp, Sse41Ops>(x, prior, n);
}

#undef KVT_SSE41

bool HaveSse41() {
  static const bool have = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse4.1") != 0;
  }();
  return have;
}

template <int Bpp>
size_t PaethPixels(uint8_t* x, const uint8_t* prior, size_t n) {
  if (HaveSse41()) return PaethPixelsSse41<Bpp>(x, prior, n);
  return PaethLoop<Bpp, Sse2Ops>(x, prior, n);
}

template <int Bpp>
void UnfilterPixels(int type, uint8_t* x, const uint8_t* prior, size_t n) {
  switch (type) {
    case 1: SubBytes(x, SubPixels<Bpp>(x, n), n, Bpp); break;
    case 3: AverageBytes(x, prior, AveragePixels<Bpp>(x, prior, n), n, Bpp); break;
    case 4: PaethBytes(x, prior, PaethPixels<Bpp>(x, prior, n), n, Bpp); break;
    default: break;
  }
}

}  // namespace

void Unfilter(uint8_t* row, const uint8_t* prior, size_t n, int bpp) {
  const int type = row[0];
  uint8_t* x = row + 1;
  if (type == 2) {
    UnfilterUp(x, prior, n);
    return;
  }
  if (type != 1 && type != 3 && type != 4) return;  // None, and every unknown type
  switch (bpp) {
    case 3: UnfilterPixels<3>(type, x, prior, n); return;
    case 4: UnfilterPixels<4>(type, x, prior, n); return;
    case 6: UnfilterPixels<6>(type, x, prior, n); return;
    case 8: UnfilterPixels<8>(type, x, prior, n); return;
    default: break;
  }
  const size_t step = static_cast<size_t>(bpp);
  if (type == 1) SubBytes(x, 0, n, step);
  else if (type == 3) AverageBytes(x, prior, 0, n, step);
  else PaethBytes(x, prior, 0, n, step);
}

}  // namespace png

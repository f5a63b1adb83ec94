#include "platform/gdiplus/GdipShrink.h"

#include <emmintrin.h>
#include <immintrin.h>
#include <pixman.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/gdi/GdiRegion.h"

// Cairo (1.16) draws a shrunk image with the best filter through pixman's
// separable convolution: Catmull-Rom's cubic four times as wide as the scale
// (a box past a scale of 16), its weights in 16.16 for 2^n phases of the
// sample position, every source pixel under the kernel multiplied and summed
// for every device pixel (196 of them at a scale of 3.5 with the cubic). The transform, the
// kernel and the sums below are made as cairo and pixman make them, step by
// step, so that every pixel comes out the same; only the source pixels that
// are transparent (most of a text's off-screen bitmap) are not visited, as
// they add nothing to a sum.
static_assert(sizeof(uint32_t) == 4 && sizeof(pixman_fixed_t) == 4, "32-bit pixels and 16.16 values");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a pixel's bytes are blue, green, red, alpha");

namespace Gdiplus {
namespace {

struct IntRect {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool Empty() const { return x2 <= x1 || y2 <= y1; }
  void Intersect(const IntRect& o) {
    x1 = std::max(x1, o.x1);
    y1 = std::max(y1, o.y1);
    x2 = std::min(x2, o.x2);
    y2 = std::min(y2, o.y2);
  }
};

// Cairo's double to 16.16 and 24.8: the nearest value, halves to even.
int32_t Fixed16(double d) { return static_cast<int32_t>(static_cast<int64_t>(std::nearbyint(d * 65536.0))); }
int32_t Fixed8(double d) { return static_cast<int32_t>(static_cast<int64_t>(std::nearbyint(d * 256.0))); }

// The largest value pixman's 16.16 transform holds.
constexpr double kPixmanMaxInt = (pixman_fixed_1 >> 1) - pixman_fixed_e;
// Cairo's tolerance for a matrix of unit scale: one 24.8 step.
constexpr double kScalingEpsilon = 1.0 / 256;

bool HasUnityScale(const cairo_matrix_t& m) {
  const double det = m.xx * m.yy - m.yx * m.xy;
  if (std::fabs(det * det - 1.0) < kScalingEpsilon) {
    if (std::fabs(m.xy) < kScalingEpsilon && std::fabs(m.yx) < kScalingEpsilon) return true;
    if (std::fabs(m.xx) < kScalingEpsilon && std::fabs(m.yy) < kScalingEpsilon) return true;
  }
  return false;
}

// The pixman transform of a pattern matrix that is no pure translation,
// with the point (xc, yc) of the device mapped as cairo maps it.
bool ToPixman(const cairo_matrix_t& matrix, double xc, double yc, pixman_transform_t& t) {
  t.matrix[0][0] = Fixed16(matrix.xx);
  t.matrix[0][1] = Fixed16(matrix.xy);
  t.matrix[0][2] = Fixed16(matrix.x0);
  t.matrix[1][0] = Fixed16(matrix.yx);
  t.matrix[1][1] = Fixed16(matrix.yy);
  t.matrix[1][2] = Fixed16(matrix.y0);
  t.matrix[2][0] = 0;
  t.matrix[2][1] = 0;
  t.matrix[2][2] = pixman_fixed_1;
  if (HasUnityScale(matrix)) return true;
  for (double v : {matrix.xx, matrix.xy, matrix.x0, matrix.yx, matrix.yy, matrix.y0})
    if (std::fabs(v) > kPixmanMaxInt) return false;
  cairo_matrix_t inv = matrix;
  if (cairo_matrix_invert(&inv) != CAIRO_STATUS_SUCCESS) return true;
  for (int iteration = 0; iteration < 5; ++iteration) {
    pixman_vector_t v;
    v.vector[0] = Fixed16(xc);
    v.vector[1] = Fixed16(yc);
    v.vector[2] = pixman_fixed_1;
    if (!pixman_transform_point_3d(&t, &v)) return true;
    double x = pixman_fixed_to_double(v.vector[0]);
    double y = pixman_fixed_to_double(v.vector[1]);
    cairo_matrix_transform_point(&inv, &x, &y);
    x -= xc;
    y -= yc;
    cairo_matrix_transform_distance(&matrix, &x, &y);
    const int32_t dx = Fixed16(x), dy = Fixed16(y);
    t.matrix[0][2] -= dx;
    t.matrix[1][2] -= dy;
    if (dx == 0 && dy == 0) break;
  }
  return true;
}

// The transform and the whole-pixel offset of the source that cairo hands
// pixman for a pattern matrix with a scale; the offset takes as much of the
// translation as keeps both parts small.
bool ToPixmanWithOffset(const cairo_matrix_t& matrix, double xc, double yc, pixman_transform_t& t, int& ix,
                        int& iy) {
  ix = iy = 0;
  cairo_matrix_t m = matrix;
  cairo_matrix_translate(&m, 0, 0);
  if (m.x0 != 0.0 || m.y0 != 0.0) {
    double tx = m.x0, ty = m.y0;
    double norm = std::max(std::fabs(tx), std::fabs(ty));
    for (int i = -1; i < 2; i += 2) {
      for (int j = -1; j < 2; j += 2) {
        double den = (m.xx + i) * (m.yy + j) - m.xy * m.yx;
        if (std::fabs(den) < DBL_EPSILON) continue;
        double x = m.y0 * m.xy - m.x0 * (m.yy + j);
        double y = m.x0 * m.yx - m.y0 * (m.xx + i);
        den = 1 / den;
        x *= den;
        y *= den;
        const double newNorm = std::max(std::fabs(x), std::fabs(y));
        if (norm > newNorm) {
          norm = newNorm;
          tx = x;
          ty = y;
        }
      }
    }
    tx = std::floor(tx);
    ty = std::floor(ty);
    if (!(std::fabs(tx) < 1e9 && std::fabs(ty) < 1e9)) return false;
    ix = static_cast<int>(-tx);
    iy = static_cast<int>(-ty);
    cairo_matrix_translate(&m, tx, ty);
  }
  return ToPixman(m, xc, yc, t);
}

// The two kernels of the best filter: Catmull-Rom's cubic, and past a scale
// of 16 the box.
enum class KernelKind { box, catmullRom };

// The box kernel's weight at x for a scale r: a box of width r over square
// pixels.
double BoxKernel(double x, double r) {
  return std::max(0.0, std::min(std::min(r, 1.0), std::min((r + 1) / 2 - x, (r + 1) / 2 + x)));
}

// The Mitchell-Netravali cubic with B and C, stretched by r (at least 1).
double GeneralCubic(double x, double r, double B, double C) {
  const double ax = std::fabs(x / r);
  if (ax < 1) return (((12 - 9 * B - 6 * C) * ax + (-18 + 12 * B + 6 * C)) * ax * ax + (6 - 2 * B)) / 6;
  if (ax < 2) return ((((-B - 6 * C) * ax + (6 * B + 30 * C)) * ax + (-12 * B - 48 * C)) * ax + (8 * B + 24 * C)) / 6;
  return 0.0;
}

double KernelAt(KernelKind kind, double x, double r) {
  return kind == KernelKind::box ? BoxKernel(x, r) : GeneralCubic(x, r, 0.0, 0.5);
}

int KernelWidth(KernelKind kind, double r) {
  if (kind == KernelKind::box) return r < 1.0 ? 2 : static_cast<int>(std::ceil(r + 1));
  return std::max(2, static_cast<int>(std::ceil(r * 4)));
}

// One axis of the kernel table: `width` weights for each of 2^subsample
// phases, each phase's weights summing to one.
void KernelWeights(KernelKind kind, double r, int width, int subsample, pixman_fixed_t* out) {
  const int phases = 1 << subsample;
  if (width <= 1) {
    for (int i = 0; i < phases; ++i) *out++ = pixman_fixed_1;
    return;
  }
  const double step = 1.0 / phases;
  for (int i = 0; i < phases; ++i) {
    const double frac = (i + .5) * step;
    const double x1 = std::ceil(frac - width / 2.0 - 0.5) - frac + 0.5;
    double total = 0;
    pixman_fixed_t newTotal = 0;
    for (int j = 0; j < width; ++j) {
      const double v = KernelAt(kind, x1 + j, r);
      total += v;
      out[j] = static_cast<pixman_fixed_t>(v * 65536.0);
    }
    total = 1 / total;
    for (int j = 0; j < width; ++j) newTotal += (out[j] = static_cast<pixman_fixed_t>(out[j] * total));
    out[width / 2] += pixman_fixed_1 - newTotal;
    out += width;
  }
}

struct Kernel {
  int width[2] = {0, 0}, bits[2] = {0, 0};
  std::vector<pixman_fixed_t> weights[2];  // x, then y: phases x width
  int64_t largest[2] = {0, 0};             // the largest weight of each axis, in magnitude
};

// One axis of the kernel for a scale.
void KernelAxis(KernelKind kind, double scale, Kernel& k, int a) {
  k.width[a] = KernelWidth(kind, scale);
  k.bits[a] = 0;
  if (k.width[a] > 1)
    while (scale * (1 << k.bits[a]) <= 128.0) ++k.bits[a];
  k.weights[a].resize(static_cast<size_t>(k.width[a]) << k.bits[a]);
  KernelWeights(kind, scale, k.width[a], k.bits[a], k.weights[a].data());
  k.largest[a] = 0;
  for (pixman_fixed_t f : k.weights[a]) k.largest[a] = std::max<int64_t>(k.largest[a], std::abs(int64_t{f}));
}

const uint32_t* Row(cairo_surface_t* s, int y) {
  return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                           ptrdiff_t(y) * cairo_image_surface_get_stride(s));
}

// The source's pixels as the drawing sees them: through the drawing's pixel
// map when it has one, each value mapped once (a text's picture holds few
// values: its colours at every coverage), and once for the drawings after
// it with the same map.
class SeenPixels {
 public:
  // The map of the next drawing; what the last one's mapped is kept when it
  // is the same map.
  void Use(const GdipPixelMap* map) {
    m_map = map;
    if (!map) return;
    m_lastIn = 0;
    if (!map->identity.empty() && map->map == m_function && map->identity == m_identity) {
      m_lastOut = m_zero;
      return;
    }
    m_function = map->map;
    m_identity.assign(map->identity);
    m_zero = m_lastOut = map->map(map->context, 0);
    std::fill(std::begin(m_in), std::end(m_in), 0u);
    std::fill(std::begin(m_out), std::end(m_out), m_zero);
  }
  // Whether transparent pixels stay transparent (always without a map,
  // whatever the last map made of them).
  bool KeepsTransparency() const { return !m_map || m_zero == 0; }
  uint32_t operator()(uint32_t p) {
    if (!m_map) return p;
    if (p == m_lastIn) return m_lastOut;
    m_lastIn = p;
    return m_lastOut = Lookup(p);
  }
  // What p becomes, past the memory of the last pixel (a row copied keeps
  // that in its own registers and hands it back with Remember).
  // The transparent pixel always finds itself in slot 0, which holds no
  // other pixel.
  uint32_t Lookup(uint32_t p) {
    const uint32_t slot = (p * 2654435761u) >> (32 - kBits);
    if (m_in[slot] == p) [[likely]]
      return m_out[slot];
    return Map(slot, p);
  }
  uint32_t LastIn() const { return m_lastIn; }
  uint32_t LastOut() const { return m_lastOut; }
  void Remember(uint32_t in, uint32_t out) {
    m_lastIn = in;
    m_lastOut = out;
  }

 private:
  static constexpr int kBits = 11;
  __attribute__((noinline)) uint32_t Map(uint32_t slot, uint32_t p) {
    const uint32_t out = m_map->map(m_map->context, p);
    if (slot != 0) {
      m_in[slot] = p;
      m_out[slot] = out;
    }
    return out;
  }
  const GdipPixelMap* m_map = nullptr;
  uint32_t (*m_function)(const void*, uint32_t) = nullptr;  // the map the table holds, with its identity
  std::string m_identity;
  uint32_t m_zero = 0, m_lastIn = 0, m_lastOut = 0;  // the last pixel seen starts as 0
  uint32_t m_in[1 << kBits], m_out[1 << kBits];  // slot 0 starts with the pixel 0
};

// Whether every pixel of the source's edge is transparent as the drawing
// sees it (the map keeping transparent pixels so), its top and bottom rows'
// transparent stretches passed by `pass` (PassTransparent in the
// processor's lanes).
bool EdgeIsTransparent(cairo_surface_t* s, int w, int h, SeenPixels& seen, int (*pass)(const uint32_t*, int, int)) {
  for (const uint32_t* r : {Row(s, 0), Row(s, h - 1)})
    for (int x = pass(r, 0, w); x < w; x = pass(r, x + 1, w))
      if (r[x] && seen(r[x])) return false;
  for (int y = 0; y < h; ++y) {
    const uint32_t* r = Row(s, y);
    if (seen(r[0]) || seen(r[w - 1])) return false;
  }
  return true;
}

// The device rectangle the context's clip bounds, and whether its clip is
// whole pixels.
bool ClipExtents(cairo_t* cr, IntRect& out) {
  cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
  bool ok = list && list->status == CAIRO_STATUS_SUCCESS;
  std::vector<pixman_box32_t> boxes;
  for (int i = 0; ok && i < list->num_rectangles; ++i) {
    const cairo_rectangle_t& r = list->rectangles[i];
    const double x2 = r.x + r.width, y2 = r.y + r.height;
    ok = r.x == std::floor(r.x) && r.y == std::floor(r.y) && x2 == std::floor(x2) && y2 == std::floor(y2) &&
         std::fabs(r.x) < 1e8 && std::fabs(r.y) < 1e8 && std::fabs(x2) < 1e8 && std::fabs(y2) < 1e8;
    if (ok) boxes.push_back({static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(x2), static_cast<int>(y2)});
  }
  if (list) cairo_rectangle_list_destroy(list);
  if (!ok) return false;
  GdiArea area;
  area.FromSpans(boxes);
  const GdiBox e = area.Extents();
  out = IntRect{e.left, e.top, e.right, e.bottom};
  return !out.Empty();
}

bool NoDeviceTransform(cairo_surface_t* s) {
  double ox = 0, oy = 0, kx = 1, ky = 1;
  cairo_surface_get_device_offset(s, &ox, &oy);
  cairo_surface_get_device_scale(s, &kx, &ky);
  return ox == 0 && oy == 0 && kx == 1 && ky == 1;
}

uint8_t Clip8(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// Where a kernel row's pixels and taps start in their tables, and how many
// taps it sums (in lanes every row of a device pixel sums as many pairs).
struct Span {
  int pixel, tap, count;
};

// The sums, channel by channel (blue, green, red, alpha), of the kernel
// rows' pixels times their taps (16-bit weights, a pair's first in the low
// half), `pairs` pairs a row from the row's span: two pixels' channels side
// by side in 16-bit lanes, times the pair's weights, each pair of products
// added into 32 bits. Rows are summed in blocks of four pixels (eight on
// AVX2): past its last pair a row's pixels are transparent or its taps
// zero, and its table rows are padded for the reads.
__m128i SumRows(const uint32_t* src, const int16_t* taps, const Span* spans, int n, int pairs) {
  const __m128i zero = _mm_setzero_si128();
  __m128i sum = zero;
  for (int q = 0; q < n; ++q) {
    const uint32_t* pixels = src + spans[q].pixel;
    const int16_t* t = taps + spans[q].tap;
    for (int k = 0; k < pairs; k += 2) {
      const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 2 * k));
      __m128i lo = _mm_unpacklo_epi8(px, zero), hi = _mm_unpackhi_epi8(px, zero);
      lo = _mm_unpacklo_epi16(lo, _mm_srli_si128(lo, 8));
      hi = _mm_unpacklo_epi16(hi, _mm_srli_si128(hi, 8));
      int32_t w01, w23;
      std::memcpy(&w01, t + 2 * k, 4);
      std::memcpy(&w23, t + 2 * k + 2, 4);
      sum = _mm_add_epi32(sum, _mm_madd_epi16(lo, _mm_set1_epi32(w01)));
      sum = _mm_add_epi32(sum, _mm_madd_epi16(hi, _mm_set1_epi32(w23)));
    }
  }
  return sum;
}

// A kernel row's taps for one phase across, (fx * fy + 0x8000) >> 16 each,
// eight at a time: weights within 16 bits multiply into exact 32-bit
// products. `n` is a multiple of 16; fx holds zeros past the kernel.
void TapRow(const int16_t* fx, int16_t fy, int n, int16_t* out) {
  const __m128i y = _mm_set1_epi16(fy), half = _mm_set1_epi32(0x8000);
  for (int j = 0; j < n; j += 8) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(fx + j));
    const __m128i lo = _mm_mullo_epi16(x, y), hi = _mm_mulhi_epi16(x, y);
    const __m128i p0 = _mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi16(lo, hi), half), 16);
    const __m128i p1 = _mm_srai_epi32(_mm_add_epi32(_mm_unpackhi_epi16(lo, hi), half), 16);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_packs_epi32(p0, p1));
  }
}

// The source rows that hold ink, column by column: for each of n pixels
// of row y (rows met from the top down) that is not transparent, the
// column's first row lowered to y and its last raised to y.
void MarkInk(const uint32_t* row, int n, int* top, int* bottom, int y) {
  for (int x = 0; x < n; ++x) {
    if (!row[x]) continue;
    top[x] = std::min(top[x], y);
    bottom[x] = y;
  }
}

// Past the transparent blocks of sixteen pixels from x of a row of n:
// the first x (x and sixteen times some count) whose next sixteen are not
// all transparent or run past the row's end.
int PassTransparent(const uint32_t* in, int x, int n) {
  const __m128i zero = _mm_setzero_si128();
  for (; x + 16 <= n; x += 16) {
    const __m128i* const at = reinterpret_cast<const __m128i*>(in + x);
    const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(at), _mm_loadu_si128(at + 1)),
                                     _mm_or_si128(_mm_loadu_si128(at + 2), _mm_loadu_si128(at + 3)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(any, zero)) != 0xFFFF) break;
  }
  return x;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define KVT_SHRINK_AVX2 __attribute__((target("avx2")))

// Eight pixels of a row, from `pixels`, times their taps from `t`, added
// into `sum`: the pairs of each 128-bit half weighted by their own taps.
struct PairsAvx2 {
  // A pair's channels side by side in 16 bits, in one shuffle: pixels 0 1
  // (4 5 in the upper half) from the first, 2 3 (6 7) from the second.
  __m256i lo, hi, even, odd;
  KVT_SHRINK_AVX2 PairsAvx2()
      : lo(_mm256_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1,  //
                            0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1)),
        hi(_mm256_add_epi8(lo, _mm256_set1_epi16(8))),
        even(_mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2)),
        odd(_mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3)) {}
  KVT_SHRINK_AVX2 __m256i Add(__m256i sum, const uint32_t* pixels, const int16_t* t) const {
    const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels));
    const __m256i w = _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t)));
    sum = _mm256_add_epi32(sum, _mm256_madd_epi16(_mm256_shuffle_epi8(px, lo), _mm256_permutevar8x32_epi32(w, even)));
    return _mm256_add_epi32(sum, _mm256_madd_epi16(_mm256_shuffle_epi8(px, hi), _mm256_permutevar8x32_epi32(w, odd)));
  }
};

// SumRows eight pixels at a time; a row of up to sixteen pixels (a
// kernel of up to fifteen taps: every shrink by up to 3.75) in one step.
KVT_SHRINK_AVX2 __m128i SumRowsAvx2(const uint32_t* src, const int16_t* taps, const Span* spans, int n, int pairs) {
  const PairsAvx2 block;
  __m256i sum = _mm256_setzero_si256();
  if (pairs <= 4) {
    for (int q = 0; q < n; ++q) sum = block.Add(sum, src + spans[q].pixel, taps + spans[q].tap);
  } else if (pairs <= 8) {
    for (int q = 0; q < n; ++q) {
      const uint32_t* pixels = src + spans[q].pixel;
      const int16_t* t = taps + spans[q].tap;
      sum = block.Add(block.Add(sum, pixels, t), pixels + 8, t + 8);
    }
  } else {
    for (int q = 0; q < n; ++q) {
      const uint32_t* pixels = src + spans[q].pixel;
      const int16_t* t = taps + spans[q].tap;
      for (int k = 0; k < pairs; k += 4) sum = block.Add(sum, pixels + 2 * k, t + 2 * k);
    }
  }
  return _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
}

KVT_SHRINK_AVX2 void TapRowAvx2(const int16_t* fx, int16_t fy, int n, int16_t* out) {
  const __m256i y = _mm256_set1_epi16(fy), half = _mm256_set1_epi32(0x8000);
  for (int j = 0; j < n; j += 16) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(fx + j));
    const __m256i lo = _mm256_mullo_epi16(x, y), hi = _mm256_mulhi_epi16(x, y);
    const __m256i p0 = _mm256_srai_epi32(_mm256_add_epi32(_mm256_unpacklo_epi16(lo, hi), half), 16);
    const __m256i p1 = _mm256_srai_epi32(_mm256_add_epi32(_mm256_unpackhi_epi16(lo, hi), half), 16);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j), _mm256_packs_epi32(p0, p1));
  }
}

// MarkInk eight pixels at a time; it reads the row and writes the columns'
// rows up to seven past n (the row's pad, which is transparent).
KVT_SHRINK_AVX2 void MarkInkAvx2(const uint32_t* row, int n, int* top, int* bottom, int y) {
  const __m256i zero = _mm256_setzero_si256(), at = _mm256_set1_epi32(y);
  for (int x = 0; x < n; x += 8) {
    const __m256i clear = _mm256_cmpeq_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x)), zero);
    __m256i* const t = reinterpret_cast<__m256i*>(top + x);
    __m256i* const b = reinterpret_cast<__m256i*>(bottom + x);
    // A transparent pixel offers INT_MAX to the first row and -1 to the last.
    _mm256_storeu_si256(t, _mm256_min_epi32(_mm256_loadu_si256(t), _mm256_or_si256(at, _mm256_srli_epi32(clear, 1))));
    _mm256_storeu_si256(b, _mm256_max_epi32(_mm256_loadu_si256(b), _mm256_or_si256(at, clear)));
  }
}

// PassTransparent sixty-four pixels at a time, then sixteen.
KVT_SHRINK_AVX2 int PassTransparentAvx2(const uint32_t* in, int x, int n) {
  for (; x + 64 <= n; x += 64) {
    const __m256i* const at = reinterpret_cast<const __m256i*>(in + x);
    const __m256i any = _mm256_or_si256(
        _mm256_or_si256(_mm256_or_si256(_mm256_loadu_si256(at), _mm256_loadu_si256(at + 1)),
                        _mm256_or_si256(_mm256_loadu_si256(at + 2), _mm256_loadu_si256(at + 3))),
        _mm256_or_si256(_mm256_or_si256(_mm256_loadu_si256(at + 4), _mm256_loadu_si256(at + 5)),
                        _mm256_or_si256(_mm256_loadu_si256(at + 6), _mm256_loadu_si256(at + 7))));
    if (!_mm256_testz_si256(any, any)) break;
  }
  for (; x + 16 <= n; x += 16) {
    const __m256i* const at = reinterpret_cast<const __m256i*>(in + x);
    const __m256i any = _mm256_or_si256(_mm256_loadu_si256(at), _mm256_loadu_si256(at + 1));
    if (!_mm256_testz_si256(any, any)) break;
  }
  return x;
}
#endif

// What the pixels of one device row read when their sums are taken in
// lanes: the drawing's columns and taps, and the row's kernel rows with ink.
struct LaneRow {
  const uint32_t* src;        // the source part's pixel under tap 0 of a kernel at column 0
  int16_t* taps16;            // the slots of taps
  const int16_t* fx16;        // the weights across in 16 bits (when they fit)
  const pixman_fixed_t* fx;   // the weights across
  const pixman_fixed_t* fyp;  // the row's weights down
  const int *colX1, *colPhase, *colInkTop, *colInkBottom;
  uint64_t* made;  // for each slot, its kernel rows made
  int* slotPhase;  // for each slot, the phase across it holds
  const Span* spans;
  const int* spanAt;  // the first span at or past each kernel row
  void (*tapRow)(const int16_t*, int16_t, int, int16_t*);
  uint64_t inkRowBits;
  size_t slotTaps;
  int inkX1, inkX2, cw, tapStride, slot0, everyPhase, i1, i2;
  int rowShift;  // a source row's kernel row, less the source row
};

// The pixels c1 to c2 of a device row, in o, with `sum` (SumRows in some
// lanes); the columns of those not transparent widen [ox1, ox2). Whether
// any is not.
template <class Sum>
inline __attribute__((always_inline)) bool LaneColumnsIn(const LaneRow& row, int c1, int c2, uint32_t* o, int& ox1,
                                                         int& ox2, Sum sum) {
  const LaneRow r = row;  // in registers, past the pixels' stores
  bool any = false;
  int x1Out = ox1, x2Out = ox2;
  for (int col = c1; col < c2; ++col) {
    const int x1 = r.colX1[col];
    // Only the kernel rows with ink in the reach of the columns.
    const int top = r.colInkTop[col], bottom = r.colInkBottom[col];
    int from = 0, to = 0;
    if (top <= bottom) {
      from = r.spanAt[std::clamp(top + r.rowShift, r.i1, r.i2)];
      to = r.spanAt[std::clamp(bottom + 1 + r.rowShift, r.i1, r.i2)];
    }
    if (from >= to) {
      o[col] = 0;
      continue;
    }
    const int j1 = std::max(0, r.inkX1 - x1), j2 = std::min(r.cw, r.inkX2 - x1);
    const int phaseX = r.colPhase[col];
    const int slot = r.slot0 + (r.everyPhase ? phaseX : 0);
    uint64_t made = r.made[slot];
    if (r.slotPhase[slot] != phaseX) {
      made = 0;
      r.slotPhase[slot] = phaseX;
    }
    int16_t* const slotTaps = r.taps16 + size_t(slot) * r.slotTaps;
    for (uint64_t missing = r.inkRowBits & ~made; missing; missing &= missing - 1) {
      const int i = __builtin_ctzll(missing);
      int16_t* const at = slotTaps + size_t(i) * size_t(r.tapStride);
      const pixman_fixed_t fy = r.fyp[i];
      if (r.fx16) {
        r.tapRow(r.fx16 + size_t(phaseX) * size_t(r.tapStride), static_cast<int16_t>(fy), r.tapStride, at);
      } else {
        const pixman_fixed_t* fxp = r.fx + phaseX * r.cw;
        for (int j = 0; j < r.cw; ++j)
          at[j] = static_cast<int16_t>((static_cast<int64_t>(fxp[j]) * fy + 0x8000) >> 16);
        std::fill(at + r.cw, at + r.tapStride, int16_t{0});
      }
    }
    r.made[slot] = made | r.inkRowBits;
    // Summed over the ink's columns under the kernel, from the even tap at
    // or before the first (the pixels before it are transparent).
    const int je = j1 & ~1;
    const __m128i total = sum(r.src + (x1 + je), slotTaps + je, r.spans + from, to - from, (j2 - je + 1) >> 1);
    // Each sum (blue, green, red, alpha) rounded and clipped to a byte:
    // packing to 16 bits and then to unsigned bytes saturates as Clip8
    // clamps.
    const __m128i v = _mm_srai_epi32(_mm_add_epi32(total, _mm_set1_epi32(0x8000)), 16);
    const __m128i w = _mm_packs_epi32(v, v);
    const uint32_t px = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(w, w)));
    o[col] = px;
    if (px) {
      x1Out = std::min(x1Out, col);
      x2Out = col + 1;
      any = true;
    }
  }
  ox1 = x1Out;
  ox2 = std::max(ox2, x2Out);
  return any;
}

bool LaneColumns(const LaneRow& r, int c1, int c2, uint32_t* o, int& ox1, int& ox2) {
  return LaneColumnsIn(r, c1, c2, o, ox1, ox2, SumRows);
}

#ifdef KVT_SHRINK_AVX2
// LaneColumns with SumRowsAvx2 taken in line.
struct SumAvx2 {
  KVT_SHRINK_AVX2 __m128i operator()(const uint32_t* src, const int16_t* taps, const Span* spans, int n,
                                     int pairs) const {
    return SumRowsAvx2(src, taps, spans, n, pairs);
  }
};
KVT_SHRINK_AVX2 __attribute__((flatten)) bool LaneColumnsAvx2(const LaneRow& r, int c1, int c2, uint32_t* o, int& ox1,
                                                              int& ox2) {
  return LaneColumnsIn(r, c1, c2, o, ox1, ox2, SumAvx2{});
}
#endif

// The lanes of this processor, chosen once (the sums are the same
// integers), or as GdipShrinkLanes asks.
struct Lanes {
  bool (*laneColumns)(const LaneRow&, int, int, uint32_t*, int&, int&) = LaneColumns;
  void (*tapRow)(const int16_t*, int16_t, int, int16_t*) = TapRow;
  int (*passTransparent)(const uint32_t*, int, int) = PassTransparent;
  void (*markInk)(const uint32_t*, int, int*, int*, int) = MarkInk;
  int bits = 128;
  explicit Lanes(int widest) {
#ifdef KVT_SHRINK_AVX2
    __builtin_cpu_init();
    if (widest >= 256 && __builtin_cpu_supports("avx2")) {
      laneColumns = LaneColumnsAvx2;
      tapRow = TapRowAvx2;
      passTransparent = PassTransparentAvx2;
      markInk = MarkInkAvx2;
      bits = 256;
    }
#endif
  }
};

Lanes& TheLanes() {
  static Lanes lanes(256);
  return lanes;
}

// Entries each of which is written before it is read (the source's rows
// with ink, the device pixels made, the taps of the kernel rows made):
// grown without being cleared.
template <class T>
class UnclearedScratch {
 public:
  T* Take(size_t n) {
    if (n > m_size) {
      m_entries = std::make_unique_for_overwrite<T[]>(n);
      m_size = n;
    }
    return m_entries.get();
  }
  size_t capacity() const { return m_size; }
  void swap(UnclearedScratch& o) noexcept {
    std::swap(m_entries, o.m_entries);
    std::swap(m_size, o.m_size);
  }

 private:
  std::unique_ptr<T[]> m_entries;
  size_t m_size = 0;
};

// What one thread keeps between drawings (pictures paint on many threads
// at once, each with its own): the source's part under the kernel, the
// device pixels made, the sample positions and the taps. Whatever grew past
// kKeepEntries entries (a label's piece is some tens of thousands of
// pixels) is let go after the drawing, so a thread keeps a few MiB at most.
struct ShrinkScratch {
  static constexpr size_t kKeepEntries = size_t{1} << 18;
  UnclearedScratch<uint32_t> source, device;
  std::vector<int> first, last, colX1, colPhase, rowY1, rowPhase, slotPhase;
  std::vector<int> inkTop, inkBottom, colInkTop, colInkBottom, spanAt;
  UnclearedScratch<int16_t> taps16;
  UnclearedScratch<int32_t> taps32;
  std::vector<int16_t> fx16;  // the kernel's weights across, a row of fx16Stride a phase (-1: none made)
  int fx16Stride = -1;
  std::vector<uint64_t> made;  // for each slot of taps, a bit for each kernel row made
  std::vector<Span> spans;
  SeenPixels seen;
  // Each axis's kernel of the last drawing, made again only for another
  // kind or scale (the labels of a picture share their scale down, and
  // pieces of the same width the one across); the last few across besides,
  // with their weights in 16 bits (pieces of a few widths come by turns).
  Kernel kernel;
  KernelKind kernelKind[2] = {KernelKind::box, KernelKind::box};
  double kernelScale[2] = {-1, -1};
  struct KeptAcross {
    KernelKind kind = KernelKind::box;
    double scale = -1;
    int width = 0, bits = 0;
    std::vector<pixman_fixed_t> weights;
    int64_t largest = 0;
    std::vector<int16_t> fx16;
    int fx16Stride = -1;
  };
  static constexpr int kKeptAcross = 4;
  KeptAcross keptAcross[kKeptAcross];
  int nextKept = 0;
  void SwapAcross(KeptAcross& o) {
    std::swap(kernelKind[0], o.kind);
    std::swap(kernelScale[0], o.scale);
    std::swap(kernel.width[0], o.width);
    std::swap(kernel.bits[0], o.bits);
    std::swap(kernel.weights[0], o.weights);
    std::swap(kernel.largest[0], o.largest);
    std::swap(fx16, o.fx16);
    std::swap(fx16Stride, o.fx16Stride);
  }
  const Kernel& KernelFor(KernelKind kind, double sx, double sy) {
    const double scale[2] = {sx, sy};
    for (int a = 0; a < 2; ++a) {
      if (kind == kernelKind[a] && scale[a] == kernelScale[a]) continue;
      if (a == 0) {
        KeptAcross* const kept = std::find_if(std::begin(keptAcross), std::end(keptAcross),
                                              [&](const KeptAcross& o) { return o.kind == kind && o.scale == sx; });
        // The one across now is kept in the place of the one found, or of
        // the oldest.
        SwapAcross(kept != std::end(keptAcross) ? *kept : keptAcross[nextKept]);
        if (kept != std::end(keptAcross)) continue;
        nextKept = (nextKept + 1) % kKeptAcross;
        fx16Stride = -1;
      }
      KernelAxis(kind, scale[a], kernel, a);
      kernelKind[a] = kind;
      kernelScale[a] = scale[a];
    }
    return kernel;
  }
  template <class V>
  static void Trim(V& v) {
    if (v.capacity() > kKeepEntries) V().swap(v);
  }
  void TrimAll() {
    Trim(source);
    Trim(device);
    Trim(taps16);
    Trim(taps32);
  }
};

ShrinkScratch& Scratch() {
  static thread_local ShrinkScratch s;
  return s;
}

// Left and right of every row of the source's part, zeros, so that taps
// taken in blocks of eight from an even tap read within the row.
constexpr int kPad = 8;

// One row of the source's part, n pixels from `in`, written from `out`
// through the drawing's map when `kMapped`: only pixels that are not
// transparent as they are met, the transparent ones between them and the
// pads (kPad each side) as runs of zeros once the row is known to have ink,
// a row without ink left unwritten, its transparent stretches passed by
// `pass` (PassTransparent in the processor's lanes). The first and last
// columns with ink (b < 0 for none).
template <bool kMapped>
__attribute__((noinline)) std::pair<int, int> CopyRow(const uint32_t* in, int n, uint32_t* out, SeenPixels& seen,
                                                      int (*pass)(const uint32_t*, int, int)) {
  int a = INT_MAX, b = -1;
  int written = -kPad;  // out is written before this
  uint32_t lastIn = seen.LastIn(), lastOut = seen.LastOut();
  const auto mapped = [&](uint32_t p) {
    if (!kMapped || !p) return p;
    if (p != lastIn) {
      lastIn = p;
      lastOut = seen.Lookup(p);
    }
    return lastOut;
  };
  // Four pixels at a time, transparent ones passed sixteen or more at once, a run
  // of the last pixel seen (the inside of a glyph or its edge) mapped at
  // once, each other one through the map.
  const __m128i zero = _mm_setzero_si128();
  int x = 0;
  for (; x + 4 <= n; x += 4) {
    if (x + 16 <= n) {
      const __m128i* const at = reinterpret_cast<const __m128i*>(in + x);
      const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(at), _mm_loadu_si128(at + 1)),
                                       _mm_or_si128(_mm_loadu_si128(at + 2), _mm_loadu_si128(at + 3)));
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(any, zero)) == 0xFFFF) {
        x = pass(in, x + 16, n) - 4;
        continue;
      }
    }
    const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
    int inked = ~_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(q, zero))) & 0xF;
    if (!inked) continue;
    std::fill(out + written, out + x, 0u);
    written = x + 4;
    if (!kMapped) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), q);
    } else if (_mm_movemask_epi8(_mm_cmpeq_epi32(q, _mm_set1_epi32(int(lastIn)))) == 0xFFFF) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_set1_epi32(int(lastOut)));
      inked = lastOut ? 0xF : 0;
    } else {
      // Each through the table, the transparent ones too (they map to
      // themselves), so that only a pixel not met before branches.
      inked = 0;
      for (int i = 0; i < 4; ++i) {
        const uint32_t p = seen.Lookup(in[x + i]);
        out[x + i] = p;
        inked |= int(p != 0) << i;
      }
      lastIn = in[x + 3];
      lastOut = out[x + 3];
    }
    if (inked) {
      a = std::min(a, x + __builtin_ctz(unsigned(inked)));
      b = x + 31 - __builtin_clz(unsigned(inked));
    }
  }
  for (; x < n; ++x) {
    if (!in[x]) continue;
    const uint32_t p = mapped(in[x]);
    std::fill(out + written, out + x, 0u);
    out[x] = p;
    written = x + 1;
    if (p) {
      a = std::min(a, x);
      b = x;
    }
  }
  if (b >= 0) std::fill(out + written, out + n + kPad, 0u);
  if (kMapped) seen.Remember(lastIn, lastOut);
  return {a, b};
}

// How cairo would draw the drawing's rectangle: the pattern's matrix, the
// device pixels the rectangle meets under the clip, and the kernel's kind
// and scales. kRefuse where this road does not draw as cairo would (cairo
// then draws it), kNothing where no pixel is met.
enum class ShrinkPlanResult { kDraw, kNothing, kRefuse };
struct ShrinkPlan {
  cairo_matrix_t pattern;
  IntRect bounded;
  int cornerX = 0, cornerY = 0;  // the drawing's rectangle before the clip
  double scaleX = 1, scaleY = 1;
  KernelKind kind = KernelKind::catmullRom;
};

ShrinkPlanResult PlanShrink(cairo_t* cr, cairo_surface_t* target, cairo_filter_t filter, const GdipShrinkDrawing& d,
                            ShrinkPlan& plan) {
  cairo_matrix_t& pattern = plan.pattern;
  IntRect& bounded = plan.bounded;
  cairo_matrix_t now;
  cairo_get_matrix(cr, &now);
  if (now.xx != 1 || now.yx != 0 || now.xy != 0 || now.yy != 1 || now.x0 != 0 || now.y0 != 0) return ShrinkPlanResult::kRefuse;
  if (!(d.kx != 0 && d.ky != 0 && std::isfinite(d.kx) && std::isfinite(d.ky))) return ShrinkPlanResult::kRefuse;
  for (double v : {d.tx, d.ty, d.ux, d.uy, d.sx, d.sy, d.sw, d.sh})
    if (!std::isfinite(v)) return ShrinkPlanResult::kRefuse;

  // The current matrix and its inverse as cairo_translate, cairo_scale and
  // cairo_translate make them; the pattern's matrix is the inverse.
  cairo_matrix_t ctm, inv, step;
  cairo_matrix_init_identity(&ctm);
  cairo_matrix_init_identity(&inv);
  cairo_matrix_init_translate(&step, d.tx, d.ty);
  cairo_matrix_multiply(&ctm, &step, &ctm);
  cairo_matrix_init_translate(&step, -d.tx, -d.ty);
  cairo_matrix_multiply(&inv, &inv, &step);
  cairo_matrix_init_scale(&step, d.kx, d.ky);
  cairo_matrix_multiply(&ctm, &step, &ctm);
  cairo_matrix_init_scale(&step, 1 / d.kx, 1 / d.ky);
  cairo_matrix_multiply(&inv, &inv, &step);
  cairo_matrix_init_translate(&step, d.ux, d.uy);
  cairo_matrix_multiply(&ctm, &step, &ctm);
  cairo_matrix_init_translate(&step, -d.ux, -d.uy);
  cairo_matrix_multiply(&inv, &inv, &step);
  cairo_matrix_t identity;
  cairo_matrix_init_identity(&identity);
  cairo_matrix_multiply(&pattern, &inv, &identity);
  if (pattern.xy != 0 || pattern.yx != 0) return ShrinkPlanResult::kRefuse;

  // The filled rectangle on the device, as the path cairo_rectangle makes.
  double px = d.sx, py = d.sy;
  cairo_matrix_transform_point(&ctm, &px, &py);
  double wx = d.sw, wy = 0, hx = 0, hy = d.sh;
  cairo_matrix_transform_distance(&ctm, &wx, &wy);
  cairo_matrix_transform_distance(&ctm, &hx, &hy);
  if (!(std::fabs(px) < 1e7 && std::fabs(py) < 1e7 && std::fabs(wx) < 1e7 && std::fabs(hy) < 1e7)) return ShrinkPlanResult::kRefuse;
  const int32_t fx1 = Fixed8(px), fy1 = Fixed8(py);
  const int32_t fx2 = fx1 + Fixed8(wx), fy2 = fy1 + Fixed8(hy);
  if (Fixed8(wy) != 0 || Fixed8(hx) != 0 || fx1 % 256 || fy1 % 256 || fx2 % 256 || fy2 % 256) return ShrinkPlanResult::kRefuse;
  bounded = IntRect{std::min(fx1, fx2) / 256, std::min(fy1, fy2) / 256, std::max(fx1, fx2) / 256,
                  std::max(fy1, fy2) / 256};
  plan.cornerX = bounded.x1, plan.cornerY = bounded.y1;
  IntRect clip;
  if (!ClipExtents(cr, clip)) return ShrinkPlanResult::kRefuse;
  bounded.Intersect(clip);
  bounded.Intersect(IntRect{0, 0, cairo_image_surface_get_width(target), cairo_image_surface_get_height(target)});

  // The kernel cairo chooses and the scales it is made for.
  double& scaleX = plan.scaleX;
  double& scaleY = plan.scaleY;
  scaleX = std::hypot(pattern.xx, pattern.xy);
  scaleY = std::hypot(pattern.yx, pattern.yy);
  if (!(scaleX < 0x7FFF)) scaleX = 0x7FFF;
  if (!(scaleY < 0x7FFF)) scaleY = 0x7FFF;
  // (The good filter is left to cairo: it turns it bilinear at some scales.)
  if (filter != CAIRO_FILTER_BEST || scaleX < 1.0 || scaleY < 1.0) return ShrinkPlanResult::kRefuse;
  KernelKind& kind = plan.kind;
  kind = KernelKind::catmullRom;
  if (scaleX > 16.0) {
    scaleX = 16.0;
    kind = KernelKind::box;
  }
  if (scaleY > 16.0) {
    scaleY = 16.0;
    kind = KernelKind::box;
  }
  // A rectangle that meets no pixel of the clip and the surface: cairo
  // draws nothing either.
  if (bounded.Empty()) return ShrinkPlanResult::kNothing;
  return ShrinkPlanResult::kDraw;

}

// The device pixels made (`bw` a row, those of ox1..ox2 x oy1..oy2 not
// transparent) composited as cairo composites its filtered source: OVER,
// under the clip, at the rectangle's place. The transparent rest of the
// rectangle would change nothing.
bool CompositeShrunk(cairo_t* cr, const uint32_t* devicePixels, int bw, const IntRect& bounded, int ox1, int ox2,
                     int oy1, int oy2) {
  bool drawn = true;
  if (ox1 < ox2 && oy1 < oy2) {
    // (cairo only reads a source surface.)
    cairo_surface_t* out = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(devicePixels + size_t(oy1) * size_t(bw) + size_t(ox1))),
        CAIRO_FORMAT_ARGB32, ox2 - ox1, oy2 - oy1, bw * 4);
    drawn = cairo_surface_status(out) == CAIRO_STATUS_SUCCESS;
    if (drawn) {
      cairo_save(cr);
      cairo_set_source_surface(cr, out, bounded.x1 + ox1, bounded.y1 + oy1);
      cairo_rectangle(cr, bounded.x1 + ox1, bounded.y1 + oy1, ox2 - ox1, oy2 - oy1);
      cairo_fill(cr);
      cairo_restore(cr);
      cairo_surface_finish(out);
    }
    cairo_surface_destroy(out);
  }
  return drawn;
}

// Where the kernel lies for each device column and row of the rectangle
// (`bw` x `bh` pixels from `bounded`'s corner, `ix`, `iy` the transform's
// offset): its first source pixel and its phase. False where the columns
// would differ from row to row.
bool PlaceKernels(ShrinkScratch& s, const pixman_transform_t& t, const Kernel& k, const IntRect& bounded, int bw,
                  int bh, int ix, int iy) {
  const int cw = k.width[0], ch = k.width[1];
  const int xOff = ((cw << 16) - pixman_fixed_1) >> 1, yOff = ((ch << 16) - pixman_fixed_1) >> 1;
  const int xShift = 16 - k.bits[0], yShift = 16 - k.bits[1];
  const pixman_fixed_t ux = t.matrix[0][0];
  s.colX1.resize(size_t(bw));
  s.colPhase.resize(size_t(bw));
  s.rowY1.resize(size_t(bh));
  s.rowPhase.resize(size_t(bh));
  pixman_fixed_t vx0 = 0;
  for (int row = 0; row < bh; ++row) {
    pixman_vector_t v;
    v.vector[0] = pixman_int_to_fixed(bounded.x1 + ix) + pixman_fixed_1 / 2;
    v.vector[1] = pixman_int_to_fixed(bounded.y1 + row + iy) + pixman_fixed_1 / 2;
    v.vector[2] = pixman_fixed_1;
    if (!pixman_transform_point_3d(&t, &v)) return false;
    if (row == 0) vx0 = v.vector[0];
    else if (v.vector[0] != vx0) return false;
    const pixman_fixed_t y = ((v.vector[1] >> yShift) << yShift) + ((1 << yShift) >> 1);
    s.rowPhase[size_t(row)] = (y & 0xffff) >> yShift;
    s.rowY1[size_t(row)] = pixman_fixed_to_int(y - pixman_fixed_e - yOff);
  }
  pixman_fixed_t vx = vx0;
  for (int col = 0; col < bw; ++col, vx += ux) {
    const pixman_fixed_t x = ((vx >> xShift) << xShift) + ((1 << xShift) >> 1);
    s.colPhase[size_t(col)] = (x & 0xffff) >> xShift;
    s.colX1[size_t(col)] = pixman_fixed_to_int(x - pixman_fixed_e - xOff);
  }

  return true;
}

// For each of those columns, the first and last source rows with ink
// under the blocks of eight source columns its kernel's columns that may
// hold ink meet: the kernel rows above and below add nothing to its
// pixels.
// (`rw` source columns from `rx0`; device columns c1..c2 of `bw`).
void ColumnInkRows(ShrinkScratch& s, int bw, int rw, int rx0, int c1, int c2, int cw, int inkX1, int inkX2) {
  const int* const colX1 = s.colX1.data();
  int* const top = s.inkTop.data();
  int* const bottom = s.inkBottom.data();
  for (int b = 0; b < rw; b += 8) {
    for (int x = b + 1; x < b + 8; ++x) {
      top[b] = std::min(top[b], top[x]);
      bottom[b] = std::max(bottom[b], bottom[x]);
    }
  }
  s.colInkTop.resize(size_t(bw));
  s.colInkBottom.resize(size_t(bw));
  for (int col = c1; col < c2; ++col) {
    const int x1 = colX1[col];
    const int from = std::max(x1, inkX1) - rx0, to = std::min(x1 + cw, inkX2) - rx0;
    int t = INT_MAX, u = -1;
    for (int b = from & ~7; b < to; b += 8) {
      t = std::min(t, top[b]);
      u = std::max(u, bottom[b]);
    }
    s.colInkTop[size_t(col)] = t;
    s.colInkBottom[size_t(col)] = u;
  }
}

// The source's part under any kernel, copied as the drawing sees it (a pad
// of kPad zeros each side of a row), and where it has ink.
struct InkPart {
  int rx0 = 0, rx1 = 0, ry0 = 0, ry1 = 0;  // its source columns and rows
  int rs = 0;                              // a row's stride, its pads included
  const uint32_t* pixels = nullptr;
  int inkX1 = INT_MAX, inkX2 = -1, inkY1 = INT_MAX, inkY2 = -1;
};

// Copies the part with the columns of each row that are not transparent,
// and for each column its first and last rows with ink (of the part's
// rows); false when there is nothing to draw. Past the source's edge pixman
// repeats the edge, which is transparent: only the taps on the source's own
// pixels add to the sums.
bool CopyInkPart(ShrinkScratch& s, cairo_surface_t* source, int w, int h, const Kernel& k, const GdipPixelMap* map,
                 InkPart& part) {
  const int cw = k.width[0], ch = k.width[1];
  const auto [cMin, cMax] = std::minmax_element(s.colX1.begin(), s.colX1.end());
  const auto [rMin, rMax] = std::minmax_element(s.rowY1.begin(), s.rowY1.end());
  const int rx0 = std::max(0, *cMin), rx1 = std::min(w, *cMax + cw);
  const int ry0 = std::max(0, *rMin), ry1 = std::min(h, *rMax + ch);
  if (rx0 >= rx1 || ry0 >= ry1) return false;  // the kernels meet only the transparent outside
  const int rw = rx1 - rx0, rh = ry1 - ry0, rs = rw + 2 * kPad;
  uint32_t* const sourcePixels = s.source.Take(size_t(rs) * size_t(rh));
  s.first.assign(size_t(rh), rx1);  // an empty row: from past its end to before its start
  s.last.assign(size_t(rh), rx0 - 1);
  int inkX1 = INT_MAX, inkX2 = -1, inkY1 = INT_MAX, inkY2 = -1;
  int (*const pass)(const uint32_t*, int, int) = TheLanes().passTransparent;
  void (*const markInk)(const uint32_t*, int, int*, int*, int) = TheLanes().markInk;
  s.inkTop.assign(size_t(rw) + 8, INT_MAX);
  s.inkBottom.assign(size_t(rw) + 8, -1);
  // Only pixels that are not transparent are written as they are met, the
  // transparent ones between them and the rows' pads as runs of zeros once
  // a row is known to have ink: a row without ink is never read.
  for (int y = 0; y < rh; ++y) {
    uint32_t* const row = sourcePixels + size_t(y) * size_t(rs) + kPad;
    const uint32_t* r = Row(source, ry0 + y) + rx0;
    const auto [a0, b0] = map ? CopyRow<true>(r, rx1 - rx0, row, s.seen, pass)
                              : CopyRow<false>(r, rx1 - rx0, row, s.seen, pass);
    if (b0 < 0) continue;
    markInk(row + a0, b0 - a0 + 1, s.inkTop.data() + a0, s.inkBottom.data() + a0, y);
    const int a = rx0 + a0, b = rx0 + b0;
    s.first[size_t(y)] = a;
    s.last[size_t(y)] = b;
    inkX1 = std::min(inkX1, a);
    inkX2 = std::max(inkX2, b + 1);
    inkY1 = std::min(inkY1, ry0 + y);
    inkY2 = ry0 + y + 1;
  }
  if (inkX2 < 0) return false;  // all of it transparent
  part = InkPart{rx0, rx1, ry0, ry1, rs, sourcePixels, inkX1, inkX2, inkY1, inkY2};
  return true;
}

// The phases down whose taps are kept.
constexpr int kTapBanks = 4;

// The taps' weights of each kernel row, for the phases met in the device
// row being made (a kernel row's weight is the same all along a device
// row, and in the next row when its phase down is the same), made when
// first needed, kept for the last few phases down (a shrink by a scale
// such as 3.5 meets two by turns). A kernel too large for a table of
// every phase across keeps the last phase's. Weights that all fit 16
// bits (every shrink past a scale of about 1.5) are summed two taps at a
// time in vector lanes; the sums are the same integers either way.
struct TapTables {
  bool lanes = false, narrow = false, everyPhase = false;
  int tapStride = 0, slots = 0, banks = 0;
  size_t slotTaps = 0;
  int16_t* taps16 = nullptr;  // in lanes
  int32_t* taps32 = nullptr;  // otherwise
};

TapTables MakeTapTables(ShrinkScratch& s, const Kernel& k) {
  const int cw = k.width[0], ch = k.width[1];
  TapTables t;
  const int64_t largestX = k.largest[0], largestY = k.largest[1];
  t.lanes = ((largestX * largestY + 0x8000) >> 16) < 32767;
  t.narrow = t.lanes && largestX <= 32767 && largestY <= 32767;
  const int phases = 1 << k.bits[0];
  // In lanes a table row is read in blocks of eight from any even tap of
  // the kernel, and made sixteen at a time.
  t.tapStride = t.lanes ? (cw + 1 + 15) / 16 * 16 + 16 : cw + 1;
  t.everyPhase = int64_t{phases} * ch * t.tapStride <= (int64_t{1} << 18);
  t.slots = t.everyPhase ? phases : 1;
  t.slotTaps = size_t(ch) * size_t(t.tapStride);
  t.banks = int(std::clamp<int64_t>((int64_t{1} << 18) / (int64_t{t.slots} * int64_t(t.slotTaps)), 1, kTapBanks));
  // A slot's kernel row is read only once made.
  const size_t entries = size_t(t.banks) * size_t(t.slots) * t.slotTaps;
  if (t.lanes) t.taps16 = s.taps16.Take(entries);
  else t.taps32 = s.taps32.Take(entries);
  s.slotPhase.assign(size_t(t.banks) * size_t(t.slots), -1);
  s.made.assign(size_t(t.banks) * size_t(t.slots), 0);
  if (t.narrow && s.fx16Stride != t.tapStride) {
    s.fx16Stride = t.tapStride;
    s.fx16.assign(size_t(phases) * size_t(t.tapStride), 0);
    for (int p = 0; p < phases; ++p)
      for (int j = 0; j < cw; ++j)
        s.fx16[size_t(p) * size_t(t.tapStride) + size_t(j)] =
            static_cast<int16_t>(k.weights[0][size_t(p) * size_t(cw) + size_t(j)]);
  }
  return t;
}

// Which bank of taps serves a device row's phase down: the one that holds
// it, or the next in turn, emptied for it.
class TapBanks {
 public:
  explicit TapBanks(int banks) : m_banks(banks) {}
  int For(int phaseY, int slots, int* slotPhase) {
    if (phaseY == m_madePhaseY) return m_bank;
    m_bank = int(std::find(m_phaseY, m_phaseY + m_banks, phaseY) - m_phaseY);
    if (m_bank == m_banks) {
      m_bank = m_next;
      m_next = (m_next + 1) % m_banks;
      m_phaseY[m_bank] = phaseY;
      std::fill(slotPhase + m_bank * slots, slotPhase + (m_bank + 1) * slots, -1);
    }
    m_madePhaseY = phaseY;
    return m_bank;
  }

 private:
  int m_banks;
  int m_phaseY[kTapBanks] = {-1, -1, -1, -1};
  int m_next = 0, m_bank = 0, m_madePhaseY = -1;
};

// The device columns c1..c2 and rows r1..r2 whose kernels meet the ink;
// every other pixel of the rectangle stays transparent and is left as it
// is by OVER. False when there are none.
struct InkedCells {
  int c1 = 0, c2 = 0, r1 = 0, r2 = 0;
};

bool FindInkedCells(const ShrinkScratch& s, int bw, int bh, const Kernel& k, const InkPart& part, InkedCells& cells) {
  const int cw = k.width[0], ch = k.width[1];
  int c1 = bw, c2 = 0, r1 = bh, r2 = 0;
  for (int col = 0; col < bw; ++col) {
    const int x1 = s.colX1[size_t(col)];
    if (x1 < part.inkX2 && x1 + cw > part.inkX1) c1 = std::min(c1, col), c2 = col + 1;
  }
  for (int row = 0; row < bh; ++row) {
    const int y1 = s.rowY1[size_t(row)];
    if (y1 < part.inkY2 && y1 + ch > part.inkY1) r1 = std::min(r1, row), r2 = row + 1;
  }
  cells = InkedCells{c1, c2, r1, r2};
  return c1 < c2 && r1 < r2;
}

// In lanes, the kernel rows i1..i2 of a device row (whose kernel's first
// source row is y1) that have ink, each as where its pixels and taps start
// from tap 0 of column 0 (its row of the kernel in place of a count), and
// for each kernel row the first of those spans at or past it; the bits of
// the rows with ink.
uint64_t LaneSpans(const ShrinkScratch& s, const InkPart& part, int ch, int tapStride, int y1, int i1, int i2,
                   const pixman_fixed_t* fyp, Span* spans, int* spanAt) {
  int inkRows = 0;
  uint64_t inkRowBits = 0;
  for (int i = 0; i < std::min(i1, ch); ++i) spanAt[i] = 0;
  for (int i = i1; i < i2; ++i) {
    spanAt[i] = inkRows;
    const int ry = y1 + i - part.ry0;
    if (fyp[i] && s.first[size_t(ry)] <= s.last[size_t(ry)]) {
      spans[inkRows++] = Span{int(size_t(ry) * size_t(part.rs)), i * tapStride, i};
      inkRowBits |= uint64_t{1} << i;
    }
  }
  for (int i = std::max(i1, i2); i <= ch; ++i) spanAt[i] = inkRows;
  return inkRowBits;
}

// A device row made tap by tap in 32 bits, for kernels whose weights do not
// fit the lanes' 16 bits.
struct ScalarRow {
  const ShrinkScratch& s;
  const Kernel& k;
  const InkPart& part;
  const TapTables& taps;
  uint64_t* made;  // for each slot, its kernel rows made
  int* slotPhase;  // for each slot, the phase across it holds
  Span* spans;
};

// The pixels c1 to c2 of the device row in o, its kernel rows i1..i2 from
// source row y1 with weights down fyp, from the taps of `bank`; the columns
// of those not transparent widen [ox1, ox2). Whether any is not.
bool ScalarColumns(const ScalarRow& r, int bank, int y1, int i1, int i2, const pixman_fixed_t* fyp, int c1, int c2,
                   uint32_t* o, int& ox1, int& ox2) {
  const int cw = r.k.width[0];
  const InkPart& part = r.part;
  const TapTables& taps = r.taps;
  bool any = false;
  for (int col = c1; col < c2; ++col) {
    const int x1 = r.s.colX1[size_t(col)];
    const int j1 = std::max(0, part.inkX1 - x1), j2 = std::min(cw, part.inkX2 - x1);
    if (i1 >= i2 || j1 >= j2) {
      o[col] = 0;
      continue;
    }
    const int phaseX = r.s.colPhase[size_t(col)];
    const int slot = bank * taps.slots + (taps.everyPhase ? phaseX : 0);
    uint64_t& made = r.made[slot];
    if (r.slotPhase[slot] != phaseX) {
      made = 0;
      r.slotPhase[slot] = phaseX;
    }
    const size_t slotAt = size_t(slot) * taps.slotTaps;
    int sa = 0, sr = 0, sg = 0, sb = 0;
    int n = 0;
    for (int i = i1; i < i2; ++i) {
      const int ry = y1 + i - part.ry0;
      const int jj1 = std::max(j1, r.s.first[size_t(ry)] - x1);
      const int jj2 = std::min(j2, r.s.last[size_t(ry)] + 1 - x1);
      if (!fyp[i] || jj1 >= jj2) continue;
      const size_t at = slotAt + size_t(i) * size_t(taps.tapStride);
      if (!(made >> i & 1)) {
        const pixman_fixed_t fy = fyp[i];
        const pixman_fixed_t* fxp = r.k.weights[0].data() + phaseX * cw;
        for (int j = 0; j < cw; ++j)
          taps.taps32[at + size_t(j)] = static_cast<int32_t>((static_cast<int64_t>(fxp[j]) * fy + 0x8000) >> 16);
        taps.taps32[at + size_t(cw)] = 0;
        made |= uint64_t{1} << i;
      }
      // The pixel under tap j is at kPad + x1 + j - rx0 of its row.
      r.spans[n++] = Span{int(size_t(ry) * size_t(part.rs)) + kPad + x1 + jj1 - part.rx0, int(at) + jj1, jj2 - jj1};
    }
    for (int q = 0; q < n; ++q) {
      const uint32_t* p0 = part.pixels + r.spans[q].pixel;
      const int32_t* f = taps.taps32 + r.spans[q].tap;
      for (int j = 0; j < r.spans[q].count; ++j) {
        const uint32_t p = p0[j];
        if (!p) continue;
        const int32_t weight = f[j];
        sr += static_cast<int>((p >> 16) & 0xff) * weight;
        sg += static_cast<int>((p >> 8) & 0xff) * weight;
        sb += static_cast<int>(p & 0xff) * weight;
        sa += static_cast<int>(p >> 24) * weight;
      }
    }
    const uint32_t px = (uint32_t{Clip8((sa + 0x8000) >> 16)} << 24) | (uint32_t{Clip8((sr + 0x8000) >> 16)} << 16) |
                        (uint32_t{Clip8((sg + 0x8000) >> 16)} << 8) | Clip8((sb + 0x8000) >> 16);
    o[col] = px;
    if (px) {
      ox1 = std::min(ox1, col);
      ox2 = std::max(ox2, col + 1);
      any = true;
    }
  }
  return any;
}

// The device pixels of the inked cells, row by row into devicePixels (bw a
// row); the rectangle of those made that are not transparent.
struct MadeBox {
  int ox1, ox2, oy1, oy2;
};

MadeBox MakeDeviceRows(ShrinkScratch& s, const Kernel& k, const InkPart& part, const TapTables& taps,
                       const InkedCells& cells, int bw, int rx0, uint32_t* devicePixels) {
  const int cw = k.width[0], ch = k.width[1];
  const Lanes& simd = TheLanes();
  const auto [c1, c2, r1, r2] = cells;
  const int* const colInkTop = s.colInkTop.data();
  const int* const colInkBottom = s.colInkBottom.data();
  uint64_t* const madeRows = s.made.data();
  int* const slotPhase = s.slotPhase.data();
  // The kernel rows of a device pixel that meet ink.
  std::vector<Span>& spans = s.spans;
  spans.resize(size_t(ch));
  // In lanes, the first of those spans at or past each kernel row.
  s.spanAt.resize(size_t(ch) + 1);
  int* const spanAt = s.spanAt.data();
  // (Read only in lanes.)
  LaneRow laneRow{.src = part.pixels + kPad - rx0,
                  .taps16 = taps.taps16,
                  .fx16 = taps.narrow ? s.fx16.data() : nullptr,
                  .fx = k.weights[0].data(),
                  .fyp = nullptr,
                  .colX1 = s.colX1.data(),
                  .colPhase = s.colPhase.data(),
                  .colInkTop = colInkTop,
                  .colInkBottom = colInkBottom,
                  .made = madeRows,
                  .slotPhase = slotPhase,
                  .spans = spans.data(),
                  .spanAt = spanAt,
                  .tapRow = simd.tapRow,
                  .inkRowBits = 0,
                  .slotTaps = taps.slotTaps,
                  .inkX1 = part.inkX1,
                  .inkX2 = part.inkX2,
                  .cw = cw,
                  .tapStride = taps.tapStride,
                  .slot0 = 0,
                  .everyPhase = taps.everyPhase,
                  .i1 = 0,
                  .i2 = 0,
                  .rowShift = 0};
  const ScalarRow scalar{s, k, part, taps, madeRows, slotPhase, spans.data()};
  TapBanks banks(taps.banks);
  MadeBox box{c2, c1, r2, r1};
  for (int row = r1; row < r2; ++row) {
    uint32_t* const o = devicePixels + size_t(row) * size_t(bw);
    const int y1 = s.rowY1[size_t(row)], phaseY = s.rowPhase[size_t(row)];
    const pixman_fixed_t* const fyp = k.weights[1].data() + phaseY * ch;
    const int bank = banks.For(phaseY, taps.slots, slotPhase);
    const int i1 = std::max(0, part.inkY1 - y1), i2 = std::min(ch, part.inkY2 - y1);
    bool any = false;
    if (!taps.lanes) {
      any = ScalarColumns(scalar, bank, y1, i1, i2, fyp, c1, c2, o, box.ox1, box.ox2);
    } else {
      const uint64_t inkRowBits = LaneSpans(s, part, ch, taps.tapStride, y1, i1, i2, fyp, spans.data(), spanAt);
      if (i1 < i2) {
        laneRow.fyp = fyp;
        laneRow.inkRowBits = inkRowBits;
        laneRow.slot0 = bank * taps.slots;
        laneRow.i1 = i1;
        laneRow.i2 = i2;
        laneRow.rowShift = part.ry0 - y1;
        any = simd.laneColumns(laneRow, c1, c2, o, box.ox1, box.ox2);
      } else {
        std::fill(o + c1, o + c2, 0u);
      }
    }
    if (any) {
      box.oy1 = std::min(box.oy1, row);
      box.oy2 = row + 1;
    }
  }
  return box;
}

// The last shrunk drawing of a source kept with it (GdipKeepShrunkDrawings):
// what its device pixels were made from, where (relative to the drawing's
// rectangle) and the part of them that is not transparent.
struct KeptShrink {
  bool made = false;
  bool mapped = false;
  std::string identity;
  KernelKind kind = KernelKind::catmullRom;
  double scaleX = 0, scaleY = 0;
  IntRect bounded;  // from the rectangle's corner
  std::vector<int> colX1, colPhase, rowY1, rowPhase;
  IntRect ink;  // of bounded, from its corner
  std::vector<uint32_t> pixels;  // ink's, a row of its width

  // Whether a drawing of plan's, its kernels placed in s, makes the pixels
  // kept over the whole of its part of the device.
  bool Gives(const ShrinkPlan& plan, const GdipPixelMap* map, const ShrinkScratch& s) const {
    if (!made || plan.kind != kind || plan.scaleX != scaleX || plan.scaleY != scaleY) return false;
    if (mapped != (map != nullptr) || (map && map->identity != identity)) return false;
    const IntRect& b = plan.bounded;
    const int x1 = b.x1 - plan.cornerX, y1 = b.y1 - plan.cornerY;
    const int bw = b.x2 - b.x1, bh = b.y2 - b.y1;
    if (x1 < bounded.x1 || y1 < bounded.y1 || x1 + bw > bounded.x2 || y1 + bh > bounded.y2) return false;
    const size_t dc = size_t(x1 - bounded.x1), dr = size_t(y1 - bounded.y1);
    return std::equal(s.colX1.begin(), s.colX1.begin() + bw, colX1.begin() + dc) &&
           std::equal(s.colPhase.begin(), s.colPhase.begin() + bw, colPhase.begin() + dc) &&
           std::equal(s.rowY1.begin(), s.rowY1.begin() + bh, rowY1.begin() + dr) &&
           std::equal(s.rowPhase.begin(), s.rowPhase.begin() + bh, rowPhase.begin() + dr);
  }

  void Keep(const ShrinkPlan& plan, const GdipPixelMap* map, const ShrinkScratch& s, const uint32_t* devicePixels,
            int ox1, int ox2, int oy1, int oy2) {
    const IntRect& b = plan.bounded;
    const int bw = b.x2 - b.x1, bh = b.y2 - b.y1;
    made = true;
    mapped = map != nullptr;
    identity.assign(map ? map->identity : std::string_view());
    kind = plan.kind, scaleX = plan.scaleX, scaleY = plan.scaleY;
    bounded = IntRect{b.x1 - plan.cornerX, b.y1 - plan.cornerY, b.x2 - plan.cornerX, b.y2 - plan.cornerY};
    colX1.assign(s.colX1.begin(), s.colX1.begin() + bw);
    colPhase.assign(s.colPhase.begin(), s.colPhase.begin() + bw);
    rowY1.assign(s.rowY1.begin(), s.rowY1.begin() + bh);
    rowPhase.assign(s.rowPhase.begin(), s.rowPhase.begin() + bh);
    ink = ox1 < ox2 && oy1 < oy2 ? IntRect{ox1, oy1, ox2, oy2} : IntRect{};
    const int iw = ink.x2 - ink.x1;
    pixels.resize(ink.Empty() ? 0 : size_t(iw) * size_t(ink.y2 - ink.y1));
    for (int y = ink.y1; !ink.Empty() && y < ink.y2; ++y)
      std::copy_n(devicePixels + size_t(y) * size_t(bw) + size_t(ox1), size_t(iw),
                  pixels.begin() + ptrdiff_t(size_t(y - ink.y1) * size_t(iw)));
  }

  // The kept pixels over plan's part of the device (Gives having said so).
  bool Composite(cairo_t* cr, const ShrinkPlan& plan) const {
    const IntRect& b = plan.bounded;
    // The new part from the kept part's corner.
    const int dc = b.x1 - plan.cornerX - bounded.x1, dr = b.y1 - plan.cornerY - bounded.y1;
    IntRect part = ink;
    part.Intersect(IntRect{dc, dr, dc + b.x2 - b.x1, dr + b.y2 - b.y1});
    if (part.Empty()) return true;
    const int iw = ink.x2 - ink.x1;
    const uint32_t* first = pixels.data() + size_t(part.y1 - ink.y1) * size_t(iw) + size_t(part.x1 - ink.x1);
    return CompositeShrunk(cr, first, iw, IntRect{b.x1 + part.x1 - dc, b.y1 + part.y1 - dr, 0, 0}, 0,
                           part.x2 - part.x1, 0, part.y2 - part.y1);
  }
};

const cairo_user_data_key_t kKeptShrinkKey{};

KeptShrink* KeptShrinkOf(cairo_surface_t* source) {
  return static_cast<KeptShrink*>(cairo_surface_get_user_data(source, &kKeptShrinkKey));
}

}  // namespace

void GdipKeepShrunkDrawings(cairo_surface_t* source) {
  if (!source || cairo_surface_status(source) != CAIRO_STATUS_SUCCESS || KeptShrinkOf(source)) return;
  auto kept = std::make_unique<KeptShrink>();
  if (cairo_surface_set_user_data(source, &kKeptShrinkKey, kept.get(),
                                  [](void* p) { std::unique_ptr<KeptShrink>(static_cast<KeptShrink*>(p)).reset(); }) == CAIRO_STATUS_SUCCESS)
    kept.release();
}

bool GdipDrawShrunk(cairo_t* cr, cairo_surface_t* source, cairo_filter_t filter, const GdipShrinkDrawing& d,
                    const GdipPixelMap* map) {
  if (!cr || !source || cairo_status(cr) != CAIRO_STATUS_SUCCESS) return false;
  cairo_surface_t* target = cairo_get_target(cr);
  if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_surface_get_type(source) != CAIRO_SURFACE_TYPE_IMAGE)
    return false;
  const cairo_format_t tf = cairo_image_surface_get_format(target);
  if ((tf != CAIRO_FORMAT_ARGB32 && tf != CAIRO_FORMAT_RGB24) ||
      cairo_image_surface_get_format(source) != CAIRO_FORMAT_ARGB32)
    return false;
  if (!NoDeviceTransform(target) || !NoDeviceTransform(source) || cairo_get_operator(cr) != CAIRO_OPERATOR_OVER)
    return false;
  ShrinkPlan plan;
  switch (PlanShrink(cr, target, filter, d, plan)) {
    case ShrinkPlanResult::kRefuse: return false;
    case ShrinkPlanResult::kNothing: return true;
    case ShrinkPlanResult::kDraw: break;
  }
  const IntRect& bounded = plan.bounded;
  const int bw = bounded.x2 - bounded.x1, bh = bounded.y2 - bounded.y1;
  pixman_transform_t t;
  int ix = 0, iy = 0;
  if (!ToPixmanWithOffset(plan.pattern, bounded.x1 + bw / 2., bounded.y1 + bh / 2., t, ix, iy)) return false;
  if (t.matrix[1][0] != 0 || t.matrix[0][1] != 0) return false;  // rows of the device are rows of the source

  const int w = cairo_image_surface_get_width(source), h = cairo_image_surface_get_height(source);
  if (w <= 0 || h <= 0) return false;
  cairo_surface_flush(source);
  ShrinkScratch& s = Scratch();
  struct TrimOnReturn {
    ShrinkScratch& s;
    ~TrimOnReturn() { s.TrimAll(); }
  } trim{s};
  const Kernel& k = s.KernelFor(plan.kind, plan.scaleX, plan.scaleY);
  if (k.width[1] > 64) return false;  // a bit for each kernel row (the widest kernel has 64)

  // Where the kernel lies for each device column and row: its first source
  // pixel and its phase. Columns are the same in every row.
  if (!PlaceKernels(s, t, k, bounded, bw, bh, ix, iy)) return false;
  // A map known only by its function may not be the last one.
  KeptShrink* const kept = map && map->identity.empty() ? nullptr : KeptShrinkOf(source);
  if (kept && kept->Gives(plan, map, s)) return kept->Composite(cr, plan);
  s.seen.Use(map);
  if (!s.seen.KeepsTransparency() || !EdgeIsTransparent(source, w, h, s.seen, TheLanes().passTransparent))
    return false;
  InkPart part;
  if (!CopyInkPart(s, source, w, h, k, map, part)) return true;  // nothing to draw
  const TapTables taps = MakeTapTables(s, k);
  InkedCells cells;
  if (!FindInkedCells(s, bw, bh, k, part, cells)) return true;
  ColumnInkRows(s, bw, part.rx1 - part.rx0, part.rx0, cells.c1, cells.c2, k.width[0], part.inkX1, part.inkX2);
  uint32_t* const devicePixels = s.device.Take(size_t(bw) * size_t(bh));
  const MadeBox box = MakeDeviceRows(s, k, part, taps, cells, bw, part.rx0, devicePixels);
  if (kept) kept->Keep(plan, map, s, devicePixels, box.ox1, box.ox2, box.oy1, box.oy2);
  return CompositeShrunk(cr, devicePixels, bw, bounded, box.ox1, box.ox2, box.oy1, box.oy2);
}

int GdipShrinkLanes(int widest) {
  TheLanes() = Lanes(widest);
  return TheLanes().bits;
}

}  // namespace Gdiplus

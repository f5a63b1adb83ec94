#include "platform/gdiplus/GdipShrink.h"

#include <emmintrin.h>
#include <pixman.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <memory>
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
};

Kernel KernelFor(KernelKind kind, double sx, double sy) {
  Kernel k;
  const double s[2] = {sx, sy};
  for (int a = 0; a < 2; ++a) {
    k.width[a] = KernelWidth(kind, s[a]);
    if (k.width[a] > 1)
      while (s[a] * (1 << k.bits[a]) <= 128.0) ++k.bits[a];
    k.weights[a].resize(static_cast<size_t>(k.width[a]) << k.bits[a]);
    KernelWeights(kind, s[a], k.width[a], k.bits[a], k.weights[a].data());
  }
  return k;
}

const uint32_t* Row(cairo_surface_t* s, int y) {
  return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                           ptrdiff_t(y) * cairo_image_surface_get_stride(s));
}

bool EdgeIsTransparent(cairo_surface_t* s, int w, int h) {
  const uint32_t* top = Row(s, 0);
  const uint32_t* bottom = Row(s, h - 1);
  for (int x = 0; x < w; ++x)
    if (top[x] || bottom[x]) return false;
  for (int y = 0; y < h; ++y) {
    const uint32_t* r = Row(s, y);
    if (r[0] || r[w - 1]) return false;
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

// The sums, channel by channel (blue, green, red, alpha), of n pixels times
// their taps' weights (each within 16 bits): two pixels' channels side by
// side in 16-bit lanes, times the two weights, each pair of products added
// into 32 bits.
__attribute__((noinline)) __m128i TapsInLanes(const uint32_t* pixels, const int32_t* weights, int n) {
  const __m128i zero = _mm_setzero_si128();
  __m128i sum = zero;
  int j = 0;
  for (; j + 1 < n; j += 2) {
    __m128i px = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixels + j)), zero);
    px = _mm_unpacklo_epi16(px, _mm_srli_si128(px, 8));
    const __m128i wt = _mm_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(weights[j + 1]) << 16) |
                                                           (static_cast<uint32_t>(weights[j]) & 0xffff)));
    sum = _mm_add_epi32(sum, _mm_madd_epi16(px, wt));
  }
  if (j < n) {
    const __m128i px = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(pixels[j])), zero), zero);
    sum = _mm_add_epi32(sum, _mm_madd_epi16(px, _mm_set1_epi32(weights[j] & 0xffff)));
  }
  return sum;
}

}  // namespace

bool GdipDrawShrunk(cairo_t* cr, cairo_surface_t* source, cairo_filter_t filter, const GdipShrinkDrawing& d) {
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
  cairo_matrix_t now;
  cairo_get_matrix(cr, &now);
  if (now.xx != 1 || now.yx != 0 || now.xy != 0 || now.yy != 1 || now.x0 != 0 || now.y0 != 0) return false;
  if (!(d.kx != 0 && d.ky != 0 && std::isfinite(d.kx) && std::isfinite(d.ky))) return false;
  for (double v : {d.tx, d.ty, d.ux, d.uy, d.sx, d.sy, d.sw, d.sh})
    if (!std::isfinite(v)) return false;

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
  cairo_matrix_t pattern, identity;
  cairo_matrix_init_identity(&identity);
  cairo_matrix_multiply(&pattern, &inv, &identity);
  if (pattern.xy != 0 || pattern.yx != 0) return false;

  // The filled rectangle on the device, as the path cairo_rectangle makes.
  double px = d.sx, py = d.sy;
  cairo_matrix_transform_point(&ctm, &px, &py);
  double wx = d.sw, wy = 0, hx = 0, hy = d.sh;
  cairo_matrix_transform_distance(&ctm, &wx, &wy);
  cairo_matrix_transform_distance(&ctm, &hx, &hy);
  if (!(std::fabs(px) < 1e7 && std::fabs(py) < 1e7 && std::fabs(wx) < 1e7 && std::fabs(hy) < 1e7)) return false;
  const int32_t fx1 = Fixed8(px), fy1 = Fixed8(py);
  const int32_t fx2 = fx1 + Fixed8(wx), fy2 = fy1 + Fixed8(hy);
  if (Fixed8(wy) != 0 || Fixed8(hx) != 0 || fx1 % 256 || fy1 % 256 || fx2 % 256 || fy2 % 256) return false;
  IntRect bounded{std::min(fx1, fx2) / 256, std::min(fy1, fy2) / 256, std::max(fx1, fx2) / 256,
                  std::max(fy1, fy2) / 256};
  IntRect clip;
  if (!ClipExtents(cr, clip)) return false;
  bounded.Intersect(clip);
  bounded.Intersect(IntRect{0, 0, cairo_image_surface_get_width(target), cairo_image_surface_get_height(target)});
  if (bounded.Empty()) return false;

  // The kernel cairo chooses and the scales it is made for.
  double scaleX = std::hypot(pattern.xx, pattern.xy), scaleY = std::hypot(pattern.yx, pattern.yy);
  if (!(scaleX < 0x7FFF)) scaleX = 0x7FFF;
  if (!(scaleY < 0x7FFF)) scaleY = 0x7FFF;
  // (The good filter is left to cairo: it turns it bilinear at some scales.)
  if (filter != CAIRO_FILTER_BEST || scaleX < 1.0 || scaleY < 1.0) return false;
  KernelKind kind = KernelKind::catmullRom;
  if (scaleX > 16.0) {
    scaleX = 16.0;
    kind = KernelKind::box;
  }
  if (scaleY > 16.0) {
    scaleY = 16.0;
    kind = KernelKind::box;
  }

  const int bw = bounded.x2 - bounded.x1, bh = bounded.y2 - bounded.y1;
  pixman_transform_t t;
  int ix = 0, iy = 0;
  if (!ToPixmanWithOffset(pattern, bounded.x1 + bw / 2., bounded.y1 + bh / 2., t, ix, iy)) return false;

  const int w = cairo_image_surface_get_width(source), h = cairo_image_surface_get_height(source);
  if (w <= 0 || h <= 0) return false;
  cairo_surface_flush(source);
  if (!EdgeIsTransparent(source, w, h)) return false;
  const Kernel k = KernelFor(kind, scaleX, scaleY);

  // The columns of each source row that are not transparent.
  std::vector<int> first(static_cast<size_t>(h)), last(static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) {
    const uint32_t* r = Row(source, y);
    int a = 0, b = w - 1;
    while (a < w && !r[a]) ++a;
    while (b > a && !r[b]) --b;
    first[static_cast<size_t>(y)] = a;
    last[static_cast<size_t>(y)] = a < w ? b : -1;
  }

  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bw, bh);
  if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(out);
    return false;
  }
  const int cw = k.width[0], ch = k.width[1];
  const int xOff = ((cw << 16) - pixman_fixed_1) >> 1, yOff = ((ch << 16) - pixman_fixed_1) >> 1;
  const int xShift = 16 - k.bits[0], yShift = 16 - k.bits[1];
  const pixman_fixed_t ux = t.matrix[0][0], uy = t.matrix[1][0];
  unsigned char* outData = cairo_image_surface_get_data(out);
  const int outStride = cairo_image_surface_get_stride(out);
  bool ok = true;
  if (uy != 0 || t.matrix[0][1] != 0) ok = false;  // rows of the device are rows of the source
  // The taps' weights of each kernel row, for the phases met in the device
  // row being made (a kernel row's weight is the same all along a device
  // row), made when first needed. A kernel too large for a table of every
  // phase keeps the last phase's. Weights that all fit 16 bits (every
  // shrink past a scale of about 1.5) are summed two taps at a time in
  // vector lanes; the sums are the same integers either way.
  const int phases = 1 << k.bits[0], tapStride = cw + 1;
  const bool everyPhase = int64_t{phases} * ch * tapStride <= (int64_t{1} << 18);
  const int slots = everyPhase ? phases : 1;
  std::vector<int32_t> taps(static_cast<size_t>(slots) * static_cast<size_t>(ch) * static_cast<size_t>(tapStride));
  std::vector<int> slotPhase(static_cast<size_t>(slots));
  std::vector<uint8_t> rowMade(static_cast<size_t>(slots) * static_cast<size_t>(ch));
  int64_t largestX = 0, largestY = 0;
  for (pixman_fixed_t f : k.weights[0]) largestX = std::max<int64_t>(largestX, std::abs(int64_t{f}));
  for (pixman_fixed_t f : k.weights[1]) largestY = std::max<int64_t>(largestY, std::abs(int64_t{f}));
  const bool lanes = ((largestX * largestY + 0x8000) >> 16) < 32767;
  for (int row = 0; row < bh && ok; ++row) {
    uint32_t* o = reinterpret_cast<uint32_t*>(outData + ptrdiff_t(row) * outStride);
    pixman_vector_t v;
    v.vector[0] = pixman_int_to_fixed(bounded.x1 + ix) + pixman_fixed_1 / 2;
    v.vector[1] = pixman_int_to_fixed(bounded.y1 + row + iy) + pixman_fixed_1 / 2;
    v.vector[2] = pixman_fixed_1;
    if (!pixman_transform_point_3d(&t, &v)) {
      ok = false;
      break;
    }
    std::fill(slotPhase.begin(), slotPhase.end(), -1);
    pixman_fixed_t vx = v.vector[0];
    const pixman_fixed_t vy = v.vector[1];
    const pixman_fixed_t y = ((vy >> yShift) << yShift) + ((1 << yShift) >> 1);
    const int phaseY = (y & 0xffff) >> yShift;
    const int y1 = pixman_fixed_to_int(y - pixman_fixed_e - yOff);
    const pixman_fixed_t* fyp = k.weights[1].data() + phaseY * ch;
    // Past the source's edge pixman repeats the edge, which is transparent:
    // only the taps on the source's own pixels add to the sums.
    const int i1 = std::max(0, -y1), i2 = std::min(ch, h - y1);
    for (int col = 0; col < bw; ++col, vx += ux) {
      const pixman_fixed_t x = ((vx >> xShift) << xShift) + ((1 << xShift) >> 1);
      const int phaseX = (x & 0xffff) >> xShift;
      const int x1 = pixman_fixed_to_int(x - pixman_fixed_e - xOff);
      const int slot = everyPhase ? phaseX : 0;
      int32_t* slotTaps = taps.data() + static_cast<size_t>(slot) * static_cast<size_t>(ch) * tapStride;
      uint8_t* made = rowMade.data() + static_cast<size_t>(slot) * static_cast<size_t>(ch);
      if (slotPhase[static_cast<size_t>(slot)] != phaseX) {
        std::fill(made, made + ch, uint8_t{0});
        slotPhase[static_cast<size_t>(slot)] = phaseX;
      }
      const pixman_fixed_t* fxp = k.weights[0].data() + phaseX * cw;
      int sa = 0, sr = 0, sg = 0, sb = 0;
      __m128i sum = _mm_setzero_si128();  // blue, green, red, alpha
      for (int i = i1; i < i2; ++i) {
        const int ry = y1 + i;
        const int j1 = std::max(0, first[static_cast<size_t>(ry)] - x1);
        const int j2 = std::min(cw, last[static_cast<size_t>(ry)] + 1 - x1);
        if (!fyp[i] || j1 >= j2) continue;
        const uint32_t* r = Row(source, ry) + (x1 + j1);  // the pixel under tap j1
        int32_t* f = slotTaps + i * tapStride;
        if (!made[i]) {
          const pixman_fixed_t fy = fyp[i];
          for (int j = 0; j < cw; ++j)
            f[j] = static_cast<pixman_fixed_t>((static_cast<int64_t>(fxp[j]) * fy + 0x8000) >> 16);
          f[cw] = 0;
          made[i] = 1;
        }
        const int n = j2 - j1;
        if (lanes) {
          sum = _mm_add_epi32(sum, TapsInLanes(r, f + j1, n));
          continue;
        }
        for (int j = 0; j < n; ++j) {
          const uint32_t p = r[j];
          if (!p) continue;
          const int32_t weight = f[j1 + j];
          sr += static_cast<int>((p >> 16) & 0xff) * weight;
          sg += static_cast<int>((p >> 8) & 0xff) * weight;
          sb += static_cast<int>(p & 0xff) * weight;
          sa += static_cast<int>(p >> 24) * weight;
        }
      }
      if (lanes) {
        alignas(16) int32_t lane[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lane), sum);
        sb = lane[0];
        sg = lane[1];
        sr = lane[2];
        sa = lane[3];
      }
      o[col] = (uint32_t{Clip8((sa + 0x8000) >> 16)} << 24) | (uint32_t{Clip8((sr + 0x8000) >> 16)} << 16) |
               (uint32_t{Clip8((sg + 0x8000) >> 16)} << 8) | Clip8((sb + 0x8000) >> 16);
    }
  }
  if (!ok) {
    cairo_surface_destroy(out);
    return false;
  }
  cairo_surface_mark_dirty(out);
  // Composited as cairo composites its filtered source: OVER, under the clip.
  cairo_save(cr);
  cairo_set_source_surface(cr, out, bounded.x1, bounded.y1);
  cairo_rectangle(cr, bounded.x1, bounded.y1, bw, bh);
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_surface_destroy(out);
  return true;
}

}  // namespace Gdiplus

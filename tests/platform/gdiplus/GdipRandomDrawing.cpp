// The random drawings and pictures of the graphics' tests. Compiled as the
// libraries are in the checked build (see the folder's CMakeLists.txt): a
// picture of random pixels is made for every paint of every case.
#include "platform/gdiplus/GdipRandomDrawing.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gdi/GdiRegion.h"
#include "platform/gdiplus/GdipBrush.h"
#include "platform/gdiplus/GdipPath.h"
#include "platform/gdiplus/GdipPen.h"

namespace gdip_random {

namespace {

// std::mt19937 on 32-bit words: the same numbers from the same seed, from
// code that no other file instantiates (std::mt19937's is shared with the
// files compiled without optimisation and may be linked from one of them).
using PixelEngine = std::mersenne_twister_engine<uint32_t, 32, 624, 397, 31, 0x9908b0dfu, 11, 0xffffffffu, 7,
                                                 0x9d2c5680u, 15, 0xefc60000u, 18, 1812433253u>;

}  // namespace

double Drawing::U(double a, double b) { return std::uniform_real_distribution<double>(a, b)(m_rng); }

// Both ends are included, so a test such as I(0, 9) == 0 holds one time in ten.
int Drawing::I(int a, int b) { return std::uniform_int_distribution<int>(a, b)(m_rng); }

// A walk in which a sub-pixel or level step starts from the point before. Kind 1 without bFar
// falls through to the last branch, a fresh point on or just off the picture.
std::vector<PointF> Drawing::Points(int n, bool bFar) {
  std::vector<PointF> pts;
  double x = U(-20, m_pic.w + 20), y = U(-20, m_pic.h + 20);
  for (int i = 0; i < n; ++i) {
    const int kind = I(0, 9);
    if (kind == 0)
      x += U(-0.3, 0.3), y += U(-0.3, 0.3);  // sub-pixel step
    else if (kind == 1 && bFar)
      x = U(-1e5, 1e5), y = U(-1e5, 1e5);  // far off
    else if (kind == 2)
      x = U(0, m_pic.w), y += 0;  // level
    else if (kind == 3)
      x = std::round(x), y = std::round(U(0, m_pic.h));  // upright on a pixel edge
    else
      x = U(-10, m_pic.w + 10), y = U(-10, m_pic.h + 10);
    pts.emplace_back(REAL(x), REAL(y));
  }
  return pts;
}

std::vector<PointF> Drawing::UprightPoints(int n, bool bFar) {
  std::vector<PointF> pts;
  double x = U(-20, m_pic.w + 20), y = U(-20, m_pic.h + 20);
  // One start in three is put on whole pixels, and half of those have y moved on to a half pixel.
  if (I(0, 2) == 0) x = std::round(x), y = std::round(y) + (I(0, 1) ? 0.5 : 0);
  const bool bDot = I(0, 5) == 0;
  bool bLevel = I(0, 1) == 0;
  for (int i = 0; i < n; ++i) {
    pts.emplace_back(REAL(x), REAL(y));
    // The dot leaves before the step is drawn, so its n equal points take no more numbers from
    // m_rng.
    if (bDot) continue;
    double step = 0;
    switch (I(0, 5)) {
      case 0: step = 0; break;
      case 1: step = I(0, 1) ? 1 : -1; break;
      case 2: step = U(-0.4, 0.4); break;
      case 3: step = bFar ? U(-1e5, 1e5) : U(-m_pic.w, m_pic.w); break;
      default: step = U(-30, 30); break;
    }
    (bLevel ? x : y) += step;
    // One time in five the direction is kept, so the next step runs on along the same line or
    // doubles back over it.
    bLevel = I(0, 4) == 0 ? bLevel : !bLevel;
  }
  return pts;
}

void Drawing::View(Graphics& g) {
  // Cases 4 and 5 come up for upright drawings alone; 3 has no label and takes the default, a turn
  // by any angle.
  switch (I(0, m_bUpright ? 5 : 3)) {
    case 0: break;
    case 1: g.TranslateTransform(REAL(U(-5, 5)), REAL(U(-5, 5))); break;
    case 2: g.ScaleTransform(REAL(U(0.3, 3)), REAL(U(0.3, 3))); break;
    case 4:  // a quarter turn keeps the lines level and upright, not the matrix
      // Transforms are prepended, so the last call acts on a point first: the centre goes to the
      // origin, is turned there and goes back.
      g.TranslateTransform(REAL(m_pic.w / 2.0), REAL(m_pic.h / 2.0));
      g.RotateTransform(REAL(90 * I(1, 3)));
      g.TranslateTransform(REAL(-m_pic.w / 2.0), REAL(-m_pic.h / 2.0));
      break;
    // The half pixel is added before scaling: at scale 3, x = 3 lands on (3 + 0.5) * 3 = 10.5.
    case 5: g.ScaleTransform(REAL(I(1, 3)), REAL(I(1, 3))), g.TranslateTransform(0.5f, 0.5f); break;
    default:
      g.TranslateTransform(REAL(m_pic.w / 2.0), REAL(m_pic.h / 2.0));
      g.RotateTransform(REAL(U(0, 360)));
      g.TranslateTransform(REAL(-m_pic.w / 2.0), REAL(-m_pic.h / 2.0));
      break;
  }
}

Color Drawing::Colour() {
  const int a = I(0, 5) == 0 ? I(0, 254) : 255;
  return Color(BYTE(a), BYTE(I(0, 255)), BYTE(I(0, 255)), BYTE(I(0, 255)));
}

void Drawing::RegionClip(Graphics& g) {
  // Drawn from m_regionRng, so asking for regions leaves the numbers m_rng gives to the strokes
  // and fills unchanged.
  auto r = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(m_regionRng); };
  GdiArea area;
  const int n = r(0, 3) == 0 ? r(50, 400) : r(2, 12);
  for (int i = 0; i < n; ++i) {
    const int x = r(-30, m_pic.w + 10), y = r(-30, m_pic.h + 10);
    // Many boxes are kept small, at most 6 a side. With few, the limit is half the width, which
    // must be at least 1 for the draw to be valid.
    const int big = n > 12 ? 6 : m_pic.w / 2;
    const GdiArea box(x, y, x + r(1, big), y + r(1, big));
    // The first box is united, since there is nothing yet to cut from; later ones cut one time in
    // four.
    if (i > 0 && r(0, 3) == 0) area.Subtract(box);
    else area.Unite(box);
  }
  GdiRegion rgn(area);
  Region region(&rgn);
  g.SetClip(&region, r(0, 2) == 0 ? CombineModeIntersect : CombineModeReplace);
}

void Drawing::Paint(Graphics& g) {
  g.SetSmoothingMode(I(0, 7) == 0 ? SmoothingModeNone : SmoothingModeAntiAlias);
  // Comes before View, so the boxes are not turned or scaled by the view chosen next.
  if (m_bRegions) RegionClip(g);
  View(g);
  // Set under the view, so the rectangle turns and scales with it. U(5, ...) needs a picture at
  // least 5 pixels each way.
  if (I(0, 9) == 0)
    g.SetClip(RectF(REAL(U(0, m_pic.w / 2.0)), REAL(U(0, m_pic.h / 2.0)), REAL(U(5, m_pic.w)), REAL(U(5, m_pic.h))));
  const int n = I(1, 4);
  for (int k = 0; k < n; ++k) {
    const bool bFar = I(0, 7) == 0;
    if (m_bUpright || I(0, 1) == 0) {
      // Even in the logarithm, so thin pens are as common as thick ones: half the widths are below
      // sqrt(0.1 * 20), about 1.41.
      Pen pen(Colour(), REAL(std::exp(U(std::log(0.1), std::log(20.0)))));
      const LineCap caps[] = {LineCapFlat, LineCapSquare, LineCapRound, LineCapTriangle};
      const LineCap cap = caps[I(0, 9) == 0 ? 3 : I(0, 2)];
      pen.SetStartCap(cap);
      pen.SetEndCap(cap);
      const LineJoin joins[] = {LineJoinMiter, LineJoinBevel, LineJoinRound, LineJoinMiterClipped};
      pen.SetLineJoin(joins[I(0, 3)]);
      // A right-angled corner has a miter 1.414 times the pen's width, so limits from 1 to 1.5
      // fall on both sides of it.
      pen.SetMiterLimit(REAL(m_bUpright && I(0, 3) == 0 ? U(1, 1.5) : U(1, 12)));
      if (I(0, 7) == 0) {
        const REAL dash[] = {REAL(U(0.5, 6)), REAL(U(0.5, 6))};
        pen.SetDashPattern(dash, 2);
      }
      const std::vector<PointF> pts = m_bUpright ? UprightPoints(I(2, 40), bFar) : Points(I(2, 40), bFar);
      if (I(0, 2) == 0)
        g.DrawPolygon(&pen, pts.data(), INT(pts.size()));
      else
        g.DrawLines(&pen, pts.data(), INT(pts.size()));
    } else {
      GraphicsPath path(I(0, 1) ? FillModeWinding : FillModeAlternate);
      const int rings = I(1, 3);
      for (int r = 0; r < rings; ++r) {
        // Three points are the least a polygon takes. One path in ten may have up to 3000 in its
        // first ring.
        const std::vector<PointF> pts = Points(I(3, r == 0 && I(0, 9) == 0 ? 3000 : 30), bFar);
        path.AddPolygon(pts.data(), INT(pts.size()));
      }
      SolidBrush brush(Colour());
      g.FillPath(&brush, &path);
    }
  }
}

std::unique_ptr<Bitmap> RandomPicture(const Picture& pic, uint32_t seed) {
  auto bm = std::make_unique<Bitmap>(pic.w, pic.h, pic.format);
  cairo_surface_t* s = bm->Surface();
  cairo_surface_flush(s);
  unsigned char* d = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  const size_t size = size_t(stride) * size_t(pic.h);
  // A case paints the same seed's picture once by each road (and again
  // where the two differ): the thread's last picture is copied, not made anew.
  struct Last {
    int w = 0, h = 0;
    PixelFormat format = 0;
    uint32_t seed = 0;
    std::vector<unsigned char> bytes;
  };
  thread_local Last last;
  // The size is compared too, because the copy below reads that many bytes from the kept picture.
  if (last.w == pic.w && last.h == pic.h && last.format == pic.format && last.seed == seed &&
      last.bytes.size() == size) {
    std::memcpy(d, last.bytes.data(), size);
    cairo_surface_mark_dirty(s);
    return bm;
  }
  PixelEngine rng(seed);
  // Other formats are filled as opaque pixels, still four bytes each, so the surface must have 32
  // bits a pixel.
  const bool bAlpha = cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32;
  for (int y = 0; y < pic.h; ++y)
    for (int x = 0; x < pic.w; ++x) {
      uint32_t v = rng();
      if (bAlpha) {
        // Premultiplied: no channel above the alpha.
        const uint32_t a = v >> 24;
        // For v = 0x80FF4000, a is 128, r = 255 * 128 / 255 = 128, g = 64 * 128 / 255 = 32 and b =
        // 0, giving 0x80802000.
        uint32_t r = (v >> 16 & 255) * a / 255, g = (v >> 8 & 255) * a / 255, b = (v & 255) * a / 255;
        v = a << 24 | r << 16 | g << 8 | b;
      } else {
        v |= 0xFF000000u;
      }
      std::memcpy(d + ptrdiff_t(y) * stride + x * 4, &v, 4);
    }
  last.w = pic.w, last.h = pic.h, last.format = pic.format, last.seed = seed;
  // Kept before the caller can paint on the bitmap, so a later copy starts from the bare pixels.
  last.bytes.assign(d, d + size);
  cairo_surface_mark_dirty(s);
  return bm;
}

std::vector<unsigned char> Bytes(Bitmap& bm) {
  cairo_surface_t* s = bm.Surface();
  // Flushed so that drawing cairo still holds back is in memory before the bytes are copied.
  cairo_surface_flush(s);
  const unsigned char* d = cairo_image_surface_get_data(s);
  return std::vector<unsigned char>(
      d, d + ptrdiff_t(cairo_image_surface_get_stride(s)) * cairo_image_surface_get_height(s));
}

}  // namespace gdip_random

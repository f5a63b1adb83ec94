// The same drawing painted again in the same process gives the same bytes:
// random figures, pens, views and clips on random pictures, each painted a
// few times, with other drawings painted in between.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "platform/gdi/GdiRegion.h"
#include "platform/gdiplus/GdipBitmap.h"
#include "platform/gdiplus/GdipBrush.h"
#include "platform/gdiplus/GdipGraphics.h"
#include "platform/gdiplus/GdipPath.h"
#include "platform/gdiplus/GdipPen.h"

using namespace Gdiplus;

namespace {

struct Picture {
  int w, h;
  PixelFormat format;
};

// One random drawing: what to paint, by a seed.
class Drawing {
 public:
  // bRegions: a clip of several boxes too, from a draw of its own.
  Drawing(uint32_t seed, const Picture& pic, bool bRegions = false)
      : m_rng(seed), m_pic(pic), m_bRegions(bRegions), m_regionRng(seed ^ 0x5bd1e995u) {}

  double U(double a, double b) { return std::uniform_real_distribution<double>(a, b)(m_rng); }
  int I(int a, int b) { return std::uniform_int_distribution<int>(a, b)(m_rng); }

  std::vector<PointF> Points(int n, bool bFar) {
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

  void View(Graphics& g) {
    switch (I(0, 3)) {
      case 0: break;
      case 1: g.TranslateTransform(REAL(U(-5, 5)), REAL(U(-5, 5))); break;
      case 2: g.ScaleTransform(REAL(U(0.3, 3)), REAL(U(0.3, 3))); break;
      default:
        g.TranslateTransform(REAL(m_pic.w / 2.0), REAL(m_pic.h / 2.0));
        g.RotateTransform(REAL(U(0, 360)));
        g.TranslateTransform(REAL(-m_pic.w / 2.0), REAL(-m_pic.h / 2.0));
        break;
    }
  }

  Color Colour() {
    const int a = I(0, 5) == 0 ? I(0, 254) : 255;
    return Color(BYTE(a), BYTE(I(0, 255)), BYTE(I(0, 255)), BYTE(I(0, 255)));
  }

  // A region of a few to some hundred boxes, some of them off the picture.
  void RegionClip(Graphics& g) {
    auto r = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(m_regionRng); };
    GdiArea area;
    const int n = r(0, 3) == 0 ? r(50, 400) : r(2, 12);
    for (int i = 0; i < n; ++i) {
      const int x = r(-30, m_pic.w + 10), y = r(-30, m_pic.h + 10);
      const int big = n > 12 ? 6 : m_pic.w / 2;
      const GdiArea box(x, y, x + r(1, big), y + r(1, big));
      if (i > 0 && r(0, 3) == 0) area.Subtract(box);
      else area.Unite(box);
    }
    GdiRegion rgn(area);
    Region region(&rgn);
    g.SetClip(&region, r(0, 2) == 0 ? CombineModeIntersect : CombineModeReplace);
  }

  // Paints a few strokes or fills on g.
  void Paint(Graphics& g) {
    g.SetSmoothingMode(I(0, 7) == 0 ? SmoothingModeNone : SmoothingModeAntiAlias);
    if (m_bRegions) RegionClip(g);
    View(g);
    if (I(0, 9) == 0)
      g.SetClip(RectF(REAL(U(0, m_pic.w / 2.0)), REAL(U(0, m_pic.h / 2.0)), REAL(U(5, m_pic.w)), REAL(U(5, m_pic.h))));
    const int n = I(1, 4);
    for (int k = 0; k < n; ++k) {
      const bool bFar = I(0, 7) == 0;
      if (I(0, 1) == 0) {
        Pen pen(Colour(), REAL(std::exp(U(std::log(0.1), std::log(20.0)))));
        const LineCap caps[] = {LineCapFlat, LineCapSquare, LineCapRound, LineCapTriangle};
        const LineCap cap = caps[I(0, 9) == 0 ? 3 : I(0, 2)];
        pen.SetStartCap(cap);
        pen.SetEndCap(cap);
        const LineJoin joins[] = {LineJoinMiter, LineJoinBevel, LineJoinRound, LineJoinMiterClipped};
        pen.SetLineJoin(joins[I(0, 3)]);
        pen.SetMiterLimit(REAL(U(1, 12)));
        if (I(0, 7) == 0) {
          const REAL dash[] = {REAL(U(0.5, 6)), REAL(U(0.5, 6))};
          pen.SetDashPattern(dash, 2);
        }
        const std::vector<PointF> pts = Points(I(2, 40), bFar);
        if (I(0, 2) == 0)
          g.DrawPolygon(&pen, pts.data(), INT(pts.size()));
        else
          g.DrawLines(&pen, pts.data(), INT(pts.size()));
      } else {
        GraphicsPath path(I(0, 1) ? FillModeWinding : FillModeAlternate);
        const int rings = I(1, 3);
        for (int r = 0; r < rings; ++r) {
          const std::vector<PointF> pts = Points(I(3, r == 0 && I(0, 9) == 0 ? 3000 : 30), bFar);
          path.AddPolygon(pts.data(), INT(pts.size()));
        }
        SolidBrush brush(Colour());
        g.FillPath(&brush, &path);
      }
    }
  }

 private:
  std::mt19937 m_rng;
  Picture m_pic;
  bool m_bRegions;
  std::mt19937 m_regionRng;
};

// A picture of random pixels, the same for the same seed.
std::unique_ptr<Bitmap> RandomPicture(const Picture& pic, uint32_t seed) {
  auto bm = std::make_unique<Bitmap>(pic.w, pic.h, pic.format);
  cairo_surface_t* s = bm->Surface();
  cairo_surface_flush(s);
  std::mt19937 rng(seed);
  unsigned char* d = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  const bool bAlpha = cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32;
  for (int y = 0; y < pic.h; ++y)
    for (int x = 0; x < pic.w; ++x) {
      uint32_t v = rng();
      if (bAlpha) {
        // Premultiplied: no channel above the alpha.
        const uint32_t a = v >> 24;
        uint32_t r = (v >> 16 & 255) * a / 255, g = (v >> 8 & 255) * a / 255, b = (v & 255) * a / 255;
        v = a << 24 | r << 16 | g << 8 | b;
      } else {
        v |= 0xFF000000u;
      }
      std::memcpy(d + ptrdiff_t(y) * stride + x * 4, &v, 4);
    }
  cairo_surface_mark_dirty(s);
  return bm;
}

std::vector<unsigned char> Bytes(Bitmap& bm) {
  cairo_surface_t* s = bm.Surface();
  cairo_surface_flush(s);
  const unsigned char* d = cairo_image_surface_get_data(s);
  return std::vector<unsigned char>(
      d, d + ptrdiff_t(cairo_image_surface_get_stride(s)) * cairo_image_surface_get_height(s));
}

// The drawing of a seed on its random picture.
std::vector<unsigned char> Painted(const Picture& pic, uint32_t seed, bool bRegions = false) {
  std::unique_ptr<Bitmap> bm = RandomPicture(pic, seed);
  {
    Graphics g(bm.get());
    Drawing d(seed, pic, bRegions);
    d.Paint(g);
  }
  return Bytes(*bm);
}

// Each drawing painted again and again in one process gives the same bytes
// each time. 16650898: a turned view whose clip is a turned rectangle (many
// boxes) over a self-crossing fill.
TEST(SteadyPaint, SameBytesEachPaint) {
  const Picture pic{200, 120, PixelFormat32bppARGB};
  std::vector<uint32_t> seeds{16650898};
  for (uint32_t s = 1; s <= 600; ++s) seeds.push_back(s * 2654435761u);
  int unsteady = 0;
  uint32_t firstUnsteady = 0;
  for (const uint32_t seed : seeds) {
    const std::vector<unsigned char> first = Painted(pic, seed);
    bool bSteady = true;
    for (int k = 0; k < (seed == seeds[0] ? 12 : 3); ++k) bSteady = bSteady && Painted(pic, seed) == first;
    if (!bSteady && unsteady++ == 0) firstUnsteady = seed;
  }
  EXPECT_EQ(unsteady, 0) << "first unsteady drawing: seed " << firstUnsteady;
}

// The same under clips of several boxes (and the clip of a turned
// rectangle where the drawing sets one), each drawing painted three times.
// 3090642152: a fill that cairo, cutting it against the boxes itself, read
// through a null pointer for.
TEST(SteadyPaint, SameBytesEachPaintUnderRegions) {
  const Picture pic{200, 120, PixelFormat32bppARGB};
  std::vector<uint32_t> seeds{3090642152u};
  for (uint32_t s = 1; s <= 1500; ++s) seeds.push_back(s * 2246822519u);
  int unsteady = 0;
  uint32_t firstUnsteady = 0;
  for (const uint32_t seed : seeds) {
    const std::vector<unsigned char> first = Painted(pic, seed, true);
    bool bSteady = true;
    for (int k = 0; k < 2; ++k) bSteady = bSteady && Painted(pic, seed, true) == first;
    if (!bSteady && unsteady++ == 0) firstUnsteady = seed;
  }
  EXPECT_EQ(unsteady, 0) << "first unsteady drawing: seed " << firstUnsteady;
}

}  // namespace

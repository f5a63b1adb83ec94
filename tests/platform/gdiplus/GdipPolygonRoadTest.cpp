// The graphics' own road for opaque strokes and fills of polylines against
// cairo's: random figures, pens, views and pictures painted both ways on
// copies of the same random picture give the same bytes, and a cover broken
// on purpose is caught.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "platform/gdiplus/GdipBitmap.h"
#include "platform/gdiplus/GdipBrush.h"
#include "platform/gdiplus/GdipCairoPrivate.h"
#include "platform/gdiplus/GdipGraphics.h"
#include "platform/gdiplus/GdipPath.h"
#include "platform/gdiplus/GdipPen.h"
#include "platform/gdiplus/GdipPolygonRoad.h"

using namespace Gdiplus;

namespace {

struct Picture {
  int w, h;
  PixelFormat format;
};

// One random drawing: what to paint, by a seed.
class Drawing {
public:
  Drawing(uint32_t seed, const Picture &pic) : m_rng(seed), m_pic(pic) {}

  double U(double a, double b) {
    return std::uniform_real_distribution<double>(a, b)(m_rng);
  }
  int I(int a, int b) {
    return std::uniform_int_distribution<int>(a, b)(m_rng);
  }

  std::vector<PointF> Points(int n, bool bFar) {
    std::vector<PointF> pts;
    double x = U(-20, m_pic.w + 20), y = U(-20, m_pic.h + 20);
    for (int i = 0; i < n; ++i) {
      const int kind = I(0, 9);
      if (kind == 0)
        x += U(-0.3, 0.3), y += U(-0.3, 0.3); // sub-pixel step
      else if (kind == 1 && bFar)
        x = U(-1e5, 1e5), y = U(-1e5, 1e5); // far off
      else if (kind == 2)
        x = U(0, m_pic.w), y += 0; // level
      else if (kind == 3)
        x = std::round(x),
        y = std::round(U(0, m_pic.h)); // upright on a pixel edge
      else
        x = U(-10, m_pic.w + 10), y = U(-10, m_pic.h + 10);
      pts.emplace_back(REAL(x), REAL(y));
    }
    return pts;
  }

  void View(Graphics &g) {
    switch (I(0, 3)) {
    case 0:
      break;
    case 1:
      g.TranslateTransform(REAL(U(-5, 5)), REAL(U(-5, 5)));
      break;
    case 2:
      g.ScaleTransform(REAL(U(0.3, 3)), REAL(U(0.3, 3)));
      break;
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

  // Paints a few strokes or fills on g.
  void Paint(Graphics &g) {
    g.SetSmoothingMode(I(0, 7) == 0 ? SmoothingModeNone
                                    : SmoothingModeAntiAlias);
    View(g);
    if (I(0, 9) == 0)
      g.SetClip(RectF(REAL(U(0, m_pic.w / 2.0)), REAL(U(0, m_pic.h / 2.0)),
                      REAL(U(5, m_pic.w)), REAL(U(5, m_pic.h))));
    const int n = I(1, 4);
    for (int k = 0; k < n; ++k) {
      const bool bFar = I(0, 7) == 0;
      if (I(0, 1) == 0) {
        Pen pen(Colour(), REAL(std::exp(U(std::log(0.1), std::log(20.0)))));
        const LineCap caps[] = {LineCapFlat, LineCapSquare, LineCapRound,
                                LineCapTriangle};
        const LineCap cap = caps[I(0, 9) == 0 ? 3 : I(0, 2)];
        pen.SetStartCap(cap);
        pen.SetEndCap(cap);
        const LineJoin joins[] = {LineJoinMiter, LineJoinBevel, LineJoinRound,
                                  LineJoinMiterClipped};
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
          const std::vector<PointF> pts =
              Points(I(3, r == 0 && I(0, 9) == 0 ? 3000 : 30), bFar);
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
};

// A picture of random pixels, the same for the same seed.
std::unique_ptr<Bitmap> RandomPicture(const Picture &pic, uint32_t seed) {
  auto bm = std::make_unique<Bitmap>(pic.w, pic.h, pic.format);
  cairo_surface_t *s = bm->Surface();
  cairo_surface_flush(s);
  std::mt19937 rng(seed);
  unsigned char *d = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  const bool bAlpha = cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32;
  for (int y = 0; y < pic.h; ++y)
    for (int x = 0; x < pic.w; ++x) {
      uint32_t v = rng();
      if (bAlpha) {
        // Premultiplied: no channel above the alpha.
        const uint32_t a = v >> 24;
        uint32_t r = (v >> 16 & 255) * a / 255, g = (v >> 8 & 255) * a / 255,
                 b = (v & 255) * a / 255;
        v = a << 24 | r << 16 | g << 8 | b;
      } else {
        v |= 0xFF000000u;
      }
      std::memcpy(d + ptrdiff_t(y) * stride + x * 4, &v, 4);
    }
  cairo_surface_mark_dirty(s);
  return bm;
}

std::vector<unsigned char> Bytes(Bitmap &bm) {
  cairo_surface_t *s = bm.Surface();
  cairo_surface_flush(s);
  const unsigned char *d = cairo_image_surface_get_data(s);
  return std::vector<unsigned char>(
      d, d + ptrdiff_t(cairo_image_surface_get_stride(s)) *
                 cairo_image_surface_get_height(s));
}

// The case painted by cairo's road and by the own road: the first seed
// whose bytes differ, or 0.
uint32_t FirstDifference(const Picture &pic, uint32_t from, int count) {
  for (int i = 0; i < count; ++i) {
    const uint32_t seed = from + uint32_t(i);
    std::vector<unsigned char> out[2];
    for (int road = 0; road < 2; ++road) {
      GdipOwnRoadForTest(road == 1);
      std::unique_ptr<Bitmap> bm = RandomPicture(pic, seed);
      {
        Graphics g(bm.get());
        Drawing d(seed, pic);
        d.Paint(g);
      }
      out[road] = Bytes(*bm);
    }
    GdipOwnRoadForTest(true);
    if (out[0] != out[1])
      return seed;
  }
  return 0;
}

class PolygonRoad : public ::testing::TestWithParam<Picture> {};

TEST(PolygonRoadInsides, CairoLaidOutAsDeclared) {
  // The program links cairo's archive: the road must be open here, or the
  // comparisons below would compare cairo with itself.
  EXPECT_TRUE(GdipCairoInsidesKnown());
}

TEST_P(PolygonRoad, SameBytesAsCairo) {
  const Picture pic = GetParam();
  const uint32_t base = uint32_t(pic.w * 7919 + pic.h * 104729 + pic.format);
  EXPECT_EQ(FirstDifference(pic, base, 1500), 0u);
}

TEST(PolygonRoadBroken, ABrokenCoverIsSeen) {
  GdipOwnRoadForTest(true, true);
  const Picture pic{200, 120, PixelFormat32bppARGB};
  int seen = 0;
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    std::vector<unsigned char> out[2];
    for (int road = 0; road < 2; ++road) {
      GdipOwnRoadForTest(road == 1, road == 1);
      std::unique_ptr<Bitmap> bm = RandomPicture(pic, seed);
      {
        Graphics g(bm.get());
        Drawing d(seed, pic);
        d.Paint(g);
      }
      out[road] = Bytes(*bm);
    }
    seen += out[0] != out[1];
  }
  GdipOwnRoadForTest(true, false);
  EXPECT_GT(seen, 10);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, PolygonRoad,
    ::testing::Values(Picture{200, 120, PixelFormat32bppARGB},
                      Picture{97, 301, PixelFormat24bppRGB},
                      Picture{640, 320, PixelFormat32bppRGB}));

} // namespace

// Drawings under a clip of many boxes (turned rectangles, L-shaped and holed
// regions, thousands of boxes, boxes off the picture): the pixels outside the
// clip keep their bytes, those inside get the bytes the same drawing paints
// under the one box of the clip's extent, and painting again gives the same
// bytes.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/gdi/GdiRegion.h"
#include "platform/gdiplus/GdipBitmap.h"
#include "platform/gdiplus/GdipBrush.h"
#include "platform/gdiplus/GdipGraphics.h"
#include "platform/gdiplus/GdipPath.h"
#include "platform/gdiplus/GdipPen.h"
#include "platform/gdiplus/GdipTestSurface.h"

using namespace Gdiplus;

namespace {

// Runs every drawing on every kind of target under every clip and compares the resulting pixels by
// position. Paint is the centre: it lays down the same random picture, sets the clip if one is
// given, runs a drawing and returns the pixels, so two results differ only through the drawing,
// the clip or the painting itself. The clip table supplies device pixel sets and Drawings supplies
// callbacks that know nothing of clip or target. The first test paints each combination with no
// drawing, under the clip's extent and under the clip, then sorts the pixels by the clip's own
// Contains. The second uses clips that miss the drawing and expects the starting picture back.
constexpr int kW = 160, kH = 100;

// The clips, as device pixel sets.
struct ClipCase {
  const char* name;
  // Called to build the set when a test needs it, so the table itself holds no areas.
  std::function<GdiArea()> area;
};

// A 120 x 60 rectangle round the picture's centre (80, 50), turned and made into pixels by Region.
// At 30 degrees the corner (-60, -30) lands near (43.0, -6.0), so the clip also reaches above the
// picture.
GdiArea Turned(double degrees) {
  const double a = degrees * std::acos(-1.0) / 180, c = std::cos(a), s = std::sin(a);
  std::vector<PointF> pts;
  for (const auto& [x, y] : {std::pair{-60.0, -30.0}, {60.0, -30.0}, {60.0, 30.0}, {-60.0, 30.0}})
    pts.emplace_back(REAL(80 + x * c - y * s), REAL(50 + x * s + y * c));
  GraphicsPath p;
  p.AddPolygon(pts.data(), INT(pts.size()));
  return Region(&p).Area();
}

// All of add is united before any of cut is taken away, so a cut wins over every added box
// whatever the order of the lists.
GdiArea Boxes(std::initializer_list<GdiBox> add, std::initializer_list<GdiBox> cut = {}) {
  GdiArea a;
  for (const GdiBox& b : add) a.Unite(GdiArea(b.left, b.top, b.right, b.bottom));
  for (const GdiBox& b : cut) a.Subtract(GdiArea(b.left, b.top, b.right, b.bottom));
  return a;
}

// Each entry has to come out as more than one box, which the first test asserts before it paints.
const ClipCase kClips[] = {
    {"turned 30", [] { return Turned(30); }},
    {"turned -77", [] { return Turned(-77); }},
    {"L-shaped", [] { return Boxes({{10, 10, 60, 90}, {10, 60, 150, 90}}); }},
    {"holed", [] { return Boxes({{5, 5, 150, 95}}, {{40, 30, 110, 70}}); }},
    {"off the picture", [] { return Boxes({{-50, -20, 40, 30}, {120, 70, 400, 300}, {-10, 40, 200, 45}}); }},
    {"thousands of boxes",
     [] {
       // A checkerboard of 2-pixel squares, over a disc.
       GdiArea a;
       std::vector<pixman_box32_t> spans;
       // The start of a row shifts by 2 from one pair of rows to the next: y = 0 starts at x = 0,
       // y = 2 at x = 2, y = 4 at 0 again. With a step of 4 the squares touch only at their
       // corners, so neighbours cannot join into larger boxes.
       for (int y = 0; y < kH; y += 2)
         for (int x = (y / 2) % 2 * 2; x < kW; x += 4)
           if (std::hypot(x - 80.0, y - 50.0) < 48) spans.push_back({x, y, x + 2, y + 2});
       a.FromSpans(spans);
       return a;
     }},
    {"many bands", [] {
       GdiArea a;
       // A fixed seed, so the clip is the same whenever this is called.
       std::mt19937 rng(7);
       for (int i = 0; i < 400; ++i) {
         // x runs from -5 to 164 and y from -5 to 104, so some boxes hang over the picture's edges
         // or miss it.
         const int x = int(rng() % 170) - 5, y = int(rng() % 110) - 5;
         a.Unite(GdiArea(x, y, x + 1 + int(rng() % 9), y + 1 + int(rng() % 3)));
       }
       return a;
     }}};

// A picture of random pixels, the same for the same seed: opaque on a
// device context, premultiplied on an ARGB bitmap.
std::vector<uint32_t> RandomPixels(uint32_t seed, bool bAlpha) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> px(size_t(kW) * kH);
  for (uint32_t& v : px) {
    v = rng();
    if (!bAlpha) {
      // The top byte is cleared because Paint clears it too in what it reads back from a device
      // context.
      v &= 0xFFFFFF;
      continue;
    }
    const uint32_t a = v >> 24;
    // Cairo's ARGB pixels hold colours already multiplied by alpha, so no channel may exceed it.
    // With alpha 128, a red of 200 becomes 200 * 128 / 255 = 100.
    v = a << 24 | ((v >> 16 & 255) * a / 255) << 16 | ((v >> 8 & 255) * a / 255) << 8 | (v & 255) * a / 255;
  }
  return px;
}

// What is painted on: an ARGB bitmap, a 32-bit device context (drawn in
// place) or a 24-bit one (drawn through a copy).
struct Target {
  const char* name;
  int bpp;  // 0: an ARGB bitmap
};
const Target kTargets[] = {{"ARGB bitmap", 0}, {"32-bit DC", 32}, {"24-bit DC", 24}};

using Draw = std::function<void(Graphics&)>;

// The drawing painted on the target over the random picture, with the clip
// when given; the pixels after.
std::vector<uint32_t> Paint(const Target& t, const Draw& draw, const GdiArea* clip) {
  // The seed is fixed, so every call for a target starts from the same picture and results can be
  // compared pixel by pixel.
  const std::vector<uint32_t> start = RandomPixels(99, t.bpp == 0);
  std::vector<uint32_t> out(start.size());
  auto paint = [&](Graphics& g) {
    if (clip) {
      GdiRegion rgn(*clip);
      Region r(&rgn);
      // Set before the drawing runs and may turn the view, so the clip stays in device pixels, as
      // the tests' lookups by x and y need.
      g.SetClip(&r);
    }
    draw(g);
  };
  if (t.bpp == 0) {
    Bitmap bm(kW, kH, PixelFormat32bppARGB);
    cairo_surface_t* s = bm.Surface();
    // Cairo asks for a flush before its pixels are touched directly and for mark_dirty after they
    // are written. Rows are copied one by one because the stride is cairo's to choose.
    cairo_surface_flush(s);
    for (int y = 0; y < kH; ++y)
      std::memcpy(cairo_image_surface_get_data(s) + ptrdiff_t(y) * cairo_image_surface_get_stride(s),
                  &start[size_t(y) * kW], kW * 4);
    cairo_surface_mark_dirty(s);
    {
      // The inner scope ends the Graphics before the pixels are read, so nothing it still has to
      // finish is missed. The device context branch does the same.
      Graphics g(&bm);
      paint(g);
    }
    cairo_surface_flush(s);
    for (int y = 0; y < kH; ++y)
      std::memcpy(&out[size_t(y) * kW],
                  cairo_image_surface_get_data(s) + ptrdiff_t(y) * cairo_image_surface_get_stride(s), kW * 4);
    return out;
  }
  GdipTestSurface surface(kW, kH, 0, t.bpp);
  for (int y = 0; y < kH; ++y) surface.bm->WriteRow(y, 0, kW, &start[size_t(y) * kW]);
  {
    Graphics g(surface.dc);
    paint(g);
  }
  for (int y = 0; y < kH; ++y) {
    surface.bm->ReadRow(y, 0, kW, &out[size_t(y) * kW]);
    // The top byte carries no colour here; left in, it could make equal pixels compare as
    // different.
    for (int x = 0; x < kW; ++x) out[size_t(y) * kW + x] &= 0xFFFFFF;
  }
  return out;
}

std::unique_ptr<Bitmap> Tile() {
  auto bm = std::make_unique<Bitmap>(9, 7, PixelFormat32bppARGB);
  // Alpha runs from 120 to 240, so every tile pixel blends with what lies below. The largest
  // values stay within a byte.
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x) bm->SetPixel(x, y, Color(BYTE(120 + 15 * x), BYTE(30 * y), BYTE(200 - 20 * x), BYTE(90)));
  return bm;
}

// With n = 5 the corners come at 0, 144, 288, 72 and 216 degrees, a pentagram. n should be odd: an
// even n would go twice round half of the corners.
std::vector<PointF> Star(double cx, double cy, double r, int n) {
  std::vector<PointF> pts;
  for (int i = 0; i < n; ++i) {
    const double a = i * 4 * std::acos(-1.0) / n;  // every second corner: the figure crosses itself
    pts.emplace_back(REAL(cx + r * std::cos(a)), REAL(cy + r * std::sin(a)));
  }
  return pts;
}

void Turn(Graphics& g, double degrees) {
  // Each call is applied ahead of those before it, so a point is first moved by (-80, -50), then
  // turned, then moved back: a turn about the picture's centre.
  g.TranslateTransform(80, 50);
  g.RotateTransform(REAL(degrees));
  g.TranslateTransform(-80, -50);
}

struct DrawCase {
  const char* name;
  Draw draw;
};

std::vector<DrawCase> Drawings() {
  // Static, so the callbacks can use the bitmaps without capturing them and the bitmaps outlive
  // the returned list.
  static const std::shared_ptr<Bitmap> tile = Tile();
  static const std::shared_ptr<Bitmap> big = [] {
    auto bm = std::make_shared<Bitmap>(450, 270, PixelFormat32bppARGB);
    std::mt19937 rng(3);
    for (int y = 0; y < 270; ++y)
      for (int x = 0; x < 450; ++x) {
        const uint32_t v = rng();
        // Stripes of 20 clear columns and 20 of random alpha, which give the shrinking filter hard
        // edges to blend.
        bm->SetPixel(x, y, Color(BYTE(x % 40 < 20 ? 0 : v >> 24), BYTE(v >> 16), BYTE(v >> 8), BYTE(v)));
      }
    return bm;
  }();
  return {
      {"crossing fill",
       [](Graphics& g) {
         g.SetSmoothingMode(SmoothingModeAntiAlias);
         GraphicsPath p(FillModeAlternate);
         const std::vector<PointF> star = Star(80, 50, 70, 7);
         p.AddPolygon(star.data(), INT(star.size()));
         SolidBrush b(Color(200, 20, 140, 230));
         g.FillPath(&b, &p);
       }},
      {"aliased fill, turned",
       [](Graphics& g) {
         Turn(g, 23);
         const std::vector<PointF> star = Star(70, 45, 60, 5);
         SolidBrush b(Color(255, 250, 200, 10));
         g.FillPolygon(&b, star.data(), INT(star.size()), FillModeWinding);
       }},
      {"wide stroke, turned",
       [](Graphics& g) {
         g.SetSmoothingMode(SmoothingModeAntiAlias);
         Turn(g, -40);
         Pen pen(Color(255, 10, 90, 30), 7.5);
         pen.SetLineJoin(LineJoinMiter);
         const PointF pts[] = {{-20, 10}, {60, 90}, {90, 5}, {170, 80}, {30, 50}};
         g.DrawLines(&pen, pts, 5);
       }},
      {"dashed ring",
       [](Graphics& g) {
         g.SetSmoothingMode(SmoothingModeAntiAlias);
         Pen pen(Color(180, 200, 0, 0), 3);
         // Dash lengths count in pen widths: with a width of 3, 9 pixels drawn and 4.5 left out.
         const REAL dash[] = {3, 1.5};
         pen.SetDashPattern(dash, 2);
         g.DrawEllipse(&pen, 10.3F, 6.6F, 140, 85);
       }},
      {"hatched ellipse",
       [](Graphics& g) {
         g.SetSmoothingMode(SmoothingModeAntiAlias);
         HatchBrush b(HatchStyleDiagonalCross, Color(255, 0, 0, 0), Color(140, 255, 255, 0));
         g.FillEllipse(&b, -10.0F, 5.0F, 150, 100);
       }},
      {"textured polygon",
       [](Graphics& g) {
         TextureBrush b(tile.get());
         const std::vector<PointF> star = Star(90, 55, 50, 9);
         g.FillPolygon(&b, star.data(), INT(star.size()), FillModeAlternate);
       }},
      {"gradient rectangle",
       [](Graphics& g) {
         LinearGradientBrush b(PointF(0, 0), PointF(160, 40), Color(255, 255, 0, 0), Color(100, 0, 0, 255));
         g.FillRectangle(&b, 3.5F, 2.25F, 150, 95);
       }},
      {"text",
       [](Graphics& g) {
         g.SetTextRenderingHint(TextRenderingHintAntiAlias);
         Font font(u"Arial", 26, FontStyleBold, UnitPixel);
         SolidBrush b(Color(255, 30, 30, 120));
         const std::u16string text = u"Clip Map";
         g.DrawString(text.data(), INT(text.size()), &font, PointF(4, 8), &b);
         g.DrawString(text.data(), INT(text.size()), &font, PointF(30, 52), &b);
       }},
      {"turned text",
       [](Graphics& g) {
         Turn(g, 35);
         Font font(u"Arial", 22, FontStyleRegular, UnitPixel);
         SolidBrush b(Color(210, 120, 0, 40));
         const std::u16string text = u"Turned";
         g.DrawString(text.data(), INT(text.size()), &font, PointF(30, 30), &b);
       }},
      {"image",
       [](Graphics& g) {
         g.SetInterpolationMode(InterpolationModeBilinear);
         g.DrawImage(tile.get(), RectF(5, 3, 150.5F, 93));
       }},
      {"shrunk image",
       [](Graphics& g) {
         // Drawn the way smoothed text is: shrunk with the best filter.
         g.SetInterpolationMode(InterpolationModeHighQualityBicubic);
         g.DrawImage(big.get(), RectF(2, 4, 150, 90), 0, 0, 450, 270, UnitPixel, nullptr);
       }},
      {"clear", [](Graphics& g) { g.Clear(Color(128, 10, 200, 90)); }},
  };
}

bool Inside(const GdiArea& a, int x, int y) { return a.Contains(x, y); }

TEST(ManyBoxClip, OutsideKeptInsideAsUnderItsExtentSameEachTime) {
  Font font(u"Arial", 26, FontStyleBold, UnitPixel);
  // The text drawings ask for this font by name; a missing one stops the test here instead of
  // showing up as pixel differences.
  ASSERT_TRUE(font.IsAvailable());
  const std::vector<DrawCase> drawings = Drawings();
  for (const ClipCase& c : kClips) {
    const GdiArea clip = c.area();
    int n = 0;
    clip.Rects(n);
    // Under a clip of one box the two paintings compared below would be the same, and the
    // comparison would prove nothing.
    ASSERT_GT(n, 1) << c.name;
    for (const Target& t : kTargets)
      for (const DrawCase& d : drawings) {
        SCOPED_TRACE(std::string(c.name) + ", " + t.name + ", " + d.name);
        // An empty drawing goes through the same writing and reading as the real ones, so any
        // change made by the target itself is in both sides.
        const std::vector<uint32_t> start = Paint(t, [](Graphics&) {}, nullptr);
        const GdiBox e = clip.Extents();
        const GdiArea extent(e.left, e.top, e.right, e.bottom);
        const std::vector<uint32_t> boxed = Paint(t, d.draw, &extent);
        const std::vector<uint32_t> clipped = Paint(t, d.draw, &clip);
        int changedInside = 0, wrongOutside = 0, wrongInside = 0;
        for (int y = 0; y < kH; ++y)
          for (int x = 0; x < kW; ++x) {
            const size_t i = size_t(y) * kW + x;
            if (!Inside(clip, x, y)) {
              wrongOutside += clipped[i] != start[i];
            } else {
              wrongInside += clipped[i] != boxed[i];
              changedInside += clipped[i] != start[i];
            }
          }
        EXPECT_EQ(wrongOutside, 0);
        EXPECT_EQ(wrongInside, 0);
        // Without this, a drawing that paints nothing at all would pass both checks above.
        EXPECT_GT(changedInside, 0) << "the drawing shows inside the clip";
        for (int k = 0; k < 3; ++k) {
          // Other drawings in between move what the heap holds where.
          Paint(t, drawings[size_t(k) % drawings.size()].draw, &clip);
          // The first painting is the one kept in clipped, so the repeats are numbered 2 to 4.
          EXPECT_TRUE(Paint(t, d.draw, &clip) == clipped) << "paint " << k + 2;
        }
      }
  }
}

// A clip whose boxes all lie off the picture, or off the drawing, paints
// nothing and keeps every byte.
TEST(ManyBoxClip, ClipAwayFromTheDrawingPaintsNothing) {
  const GdiArea off = Boxes({{-40, -40, -10, -5}, {-30, -4, -2, -1}, {kW + 5, 0, kW + 60, kH}});
  // Both boxes end at x = 10, while the ellipse below starts at x = 60.
  const GdiArea away = Boxes({{0, 0, 10, 10}, {0, 90, 10, 100}});
  const Draw small = [](Graphics& g) {
    SolidBrush b(Color(255, 0, 0, 0));
    g.FillEllipse(&b, 60.0F, 30.0F, 30, 30);
  };
  for (const Target& t : kTargets) {
    SCOPED_TRACE(t.name);
    const std::vector<uint32_t> start = Paint(t, [](Graphics&) {}, nullptr);
    EXPECT_TRUE(Paint(t, small, &off) == start);
    EXPECT_TRUE(Paint(t, small, &away) == start);
    // Clear has no shape of its own, so here the clip alone keeps it off the picture.
    EXPECT_TRUE(Paint(t, [](Graphics& g) { g.Clear(Color(255, 1, 2, 3)); }, &off) == start);
    // Clip and drawing meet below the picture only.
    const GdiArea below = Boxes({{0, 0, 10, 10}, {0, kH + 5, kW, kH + 40}});
    // The ellipse covers rows 112 to 132 and the clip's lower box rows 105 to 140, so they
    // overlap, but the picture ends at row 99. The clip's other box is on the picture and away
    // from the ellipse.
    EXPECT_TRUE(Paint(t, [](Graphics& g) {
                  SolidBrush b(Color(255, 0, 0, 0));
                  g.FillEllipse(&b, 60.0F, REAL(kH + 12), 30, 20);
                }, &below) == start);
  }
}

}  // namespace

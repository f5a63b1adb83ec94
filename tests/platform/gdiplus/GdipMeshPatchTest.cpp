#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/gdiplus/GdipGraphics.h"
#include "platform/gdiplus/GdipMeshPatch.h"
#include "platform/gdiplus/GdipTestSurface.h"

using namespace Gdiplus;

namespace {

// The pixels of an image pattern made by GdipMeshImagePattern (empty when
// the pattern holds no image surface).
struct MeshImagePixels {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  uint32_t At(int i, int j) const { return px[static_cast<size_t>(j) * w + i]; }
};

MeshImagePixels ReadMeshImage(cairo_pattern_t* p) {
  MeshImagePixels m;
  cairo_surface_t* s = nullptr;
  if (!p || cairo_pattern_get_surface(p, &s) != CAIRO_STATUS_SUCCESS) return m;
  cairo_surface_flush(s);
  m.w = cairo_image_surface_get_width(s);
  m.h = cairo_image_surface_get_height(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  m.px.resize(static_cast<size_t>(m.w) * m.h);
  for (int j = 0; j < m.h; ++j)
    for (int i = 0; i < m.w; ++i) m.px[static_cast<size_t>(j) * m.w + i] = reinterpret_cast<const uint32_t*>(data + j * stride)[i];
  return m;
}

// A red-centred path gradient over a triangle `size` across, its centre
// (24, 24), blue at its corners.
void MeshFillTriangle(GdipTestSurface& s, REAL size, REAL x0, REAL y0, REAL w, REAL h) {
  Graphics g(s.dc);
  const PointF tri[3] = {PointF(24 - size / 2, 24 + size / 3), PointF(24 + size / 2, 24 + size / 3),
                         PointF(24, 24 - size * 2 / 3)};
  PathGradientBrush br(tri, 3);
  br.SetCenterColor(Color(255, 255, 0, 0));
  INT n = 1;
  const Color blue(255, 0, 0, 255);
  ASSERT_EQ(br.SetSurroundColors(&blue, &n), Ok);
  ASSERT_EQ(g.FillRectangle(&br, x0, y0, w, h), Ok);
}

// A path gradient over a circle of `points` boundary points, radius `radius`
// round (cx, cy): green centre, each boundary point red or blue in turn
// of eight, so that merged points would show.
void MeshFillCircle(GdipTestSurface& s, int points, double radius, double cx, double cy) {
  Graphics g(s.dc);
  std::vector<PointF> ring;
  std::vector<Color> colours;
  for (int i = 0; i < points; ++i) {
    const double a = 2 * M_PI * i / points;
    ring.emplace_back(REAL(cx + radius * std::cos(a)), REAL(cy + radius * std::sin(a)));
    colours.push_back(i * 8 / points % 2 ? Color(255, 0, 0, 255) : Color(255, 255, 0, 0));
  }
  PathGradientBrush br(ring.data(), points);
  br.SetCenterColor(Color(255, 0, 255, 0));
  INT n = points;
  ASSERT_EQ(br.SetSurroundColors(colours.data(), &n), Ok);
  ASSERT_EQ(g.FillPolygon(&br, ring.data(), points), Ok);
}

int MeshWorstDifference(const GdipTestSurface& a, const GdipTestSurface& b, int x0, int y0, int w, int h, int bx = 0,
                        int by = 0) {
  int worst = 0;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x)
      worst = std::max({worst, std::abs(a.R(x, y) - b.R(x + bx, y + by)), std::abs(a.G(x, y) - b.G(x + bx, y + by)),
                        std::abs(a.B(x, y) - b.B(x + bx, y + by))});
  return worst;
}

TEST(GdipMeshPatch, MorePatchesThanPixelsMergeNeighboursAndPaintTheSameGradient) {
  // 60,000 boundary points on a 40-px circle: far more patches than the
  // 1,600 pixels, so neighbouring points merge; the gradient is that of a
  // 600-point circle (every point kept) but where the colour turns from red
  // to blue, within a pixel of it.
  GdipTestSurface many(40, 40), few(40, 40);
  MeshFillCircle(many, 60000, 18, 20, 20);
  MeshFillCircle(few, 600, 18, 20, 20);
  int differ = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x)
      if (MeshWorstDifference(many, few, x, y, 1, 1) > 8) ++differ;
  EXPECT_LE(differ, 40);
  EXPECT_LE(MeshWorstDifference(many, few, 14, 14, 12, 12), 8);  // round the centre
  EXPECT_EQ(many.G(20, 20), few.G(20, 20));
}

TEST(GdipMeshPatch, PatchesOffThePictureAreLeftOutWithoutChangingWhatShows) {
  // A 400-px circle seen whole on a big picture and through a 48-px one at
  // its edge: the small picture keeps only the patches that reach it, and
  // its pixels are those of the big picture.
  GdipTestSurface big(420, 420), small(48, 48);
  MeshFillCircle(big, 2000, 200, 210, 210);
  MeshFillCircle(small, 2000, 200, 210 - 372, 210 - 186);  // shows the big picture's (372..419, 186..233)
  EXPECT_LE(MeshWorstDifference(small, big, 0, 0, 48, 48, 372, 186), 2);
  EXPECT_NE(small.At(2, 24), 0xFFFFFFu);
}

TEST(GdipMeshPatch, AFillWhollyOffThePictureDrawsNothing) {
  GdipTestSurface s(32, 32);
  MeshFillCircle(s, 30000, 40, -100, -100);
  for (int y = 0; y < 32; y += 7)
    for (int x = 0; x < 32; x += 7) EXPECT_EQ(s.At(x, y), 0xFFFFFFu) << x << "," << y;
}

TEST(GdipMeshPatch, ManyPatchesOverASmallImageGiveACoarserImageOfTheTopmostPatch) {
  // 4,000 wedges from a centre millions of units away, every one of them
  // across the whole 30x30 area: trying each at every pixel would be 3.6
  // million tries; the image coarsens to at most 16 tries a pixel (65,536
  // in all) and still holds the topmost patch's colour at its pixel centres.
  std::vector<GdipMeshPatch> patches;
  for (int i = 0; i < 4000; ++i) {
    const double y0 = -1 + i * 0.01, y1 = y0 + 0.02, c = (i % 3) / 2.0;
    patches.push_back(GdipMeshPatch{{{-5e6, y0 * 1e4, c, 0, 1 - c, 1},
                                     {-5e6, y1 * 1e4, c, 1, 0, 1},
                                     {40, 40 + (y1 - 19) * 3, 1 - c, 1, c, 1},
                                     {40, 40 + (y0 - 19) * 3, 0, c, 1, 1}}});
  }
  const RectF area(0, 0, 30, 30);
  cairo_pattern_t* p = GdipMeshImagePattern(patches, area, 1.0);
  ASSERT_NE(p, nullptr);
  const MeshImagePixels m = ReadMeshImage(p);
  cairo_pattern_destroy(p);
  EXPECT_LE(m.w * m.h, 64);  // a million tries would leave hundreds
  ASSERT_GE(m.w * m.h, 1);
  for (int j = 0; j < m.h; ++j)
    for (int i = 0; i < m.w; ++i) {
      GdipMeshCorner c;
      const bool covered = GdipMeshColorAt(patches, (i + 0.5) * 30 / m.w, (j + 0.5) * 30 / m.h, &c);
      EXPECT_EQ(m.At(i, j) != 0, covered) << i << "," << j;
    }
}

TEST(GdipMeshPatch, PatchesFarLargerThanThePictureShowTheColoursCairoPaints) {
  // Patches 4,500 px across: on a 1,200-px picture cairo's mesh paints them
  // (within four times the picture), on a 48-px one they are painted pixel
  // by pixel. The 48 px round the centre agree within the steps cairo's
  // rasteriser takes across a patch.
  GdipTestSurface big(1200, 1200), small(48, 48);
  MeshFillTriangle(big, 4500, 0, 0, 1200, 1200);
  MeshFillTriangle(small, 4500, 0, 0, 48, 48);
  int worst = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 48; ++x) {
      const int d = std::max({std::abs(big.R(x, y) - small.R(x, y)), std::abs(big.G(x, y) - small.G(x, y)),
                              std::abs(big.B(x, y) - small.B(x, y))});
      worst = std::max(worst, d);
    }
  EXPECT_LE(worst, 8);
  EXPECT_EQ(small.At(24, 24), 0xFF0000u);
}

TEST(GdipMeshPatch, ABoundaryPointMillionsOfPixelsAwayStillFillsThePicture) {
  // A damaged symbol's ring: one point 2^28 px to the left, the centre
  // millions of pixels to the right; cairo's mesh rasteriser would run for
  // hours over its patches.
  GdipTestSurface s(48, 48);
  Graphics g(s.dc);
  const PointF ring[4] = {PointF(38, 38), PointF(0, 0), PointF(0, 38), PointF(-268435456.0f, 38)};
  PathGradientBrush br(ring, 4);
  br.SetCenterPoint(PointF(1.09886e7f, 25.3333f));
  br.SetCenterColor(Color(255, 255, 0, 0));
  INT n = 1;
  const Color blue(255, 0, 0, 255);
  ASSERT_EQ(br.SetSurroundColors(&blue, &n), Ok);
  const Point tri[3] = {Point(57, 38), Point(0, 0), Point(0, 38)};
  ASSERT_EQ(g.FillPolygon(&br, tri, 3), Ok);
  // Inside the triangle the patches paint; their colours lie between the two.
  EXPECT_NE(s.At(5, 30), 0xFFFFFFu);
  EXPECT_EQ(s.G(5, 30), 0);
  // Outside it nothing.
  EXPECT_EQ(s.At(40, 5), 0xFFFFFFu);
}

TEST(GdipMeshPatch, ColourInsideAPatchIsBilinearInItsCorners) {
  // A square patch from (0, 0) to (10, 10): red, green, blue, black corners.
  const std::vector<GdipMeshPatch> patches = {GdipMeshPatch{{{0, 0, 1, 0, 0, 1},
                                                             {10, 0, 0, 1, 0, 1},
                                                             {10, 10, 0, 0, 1, 1},
                                                             {0, 10, 0, 0, 0, 1}}}};
  struct Case {
    double x, y, r, g, b;
  } cases[] = {{0, 0, 1, 0, 0}, {10, 0, 0, 1, 0}, {5, 5, 0.25, 0.25, 0.25}, {5, 0, 0.5, 0.5, 0}, {2.5, 10, 0, 0, 0.25}};
  for (const Case& c : cases) {
    GdipMeshCorner out;
    ASSERT_TRUE(GdipMeshColorAt(patches, c.x, c.y, &out)) << c.x << "," << c.y;
    EXPECT_NEAR(out.r, c.r, 1e-9);
    EXPECT_NEAR(out.g, c.g, 1e-9);
    EXPECT_NEAR(out.b, c.b, 1e-9);
  }
  GdipMeshCorner out;
  EXPECT_FALSE(GdipMeshColorAt(patches, 11, 5, &out));
  EXPECT_FALSE(GdipMeshColorAt(patches, 5, -0.5, &out));
}

TEST(GdipMeshPatch, ImagePaintsAtEachPixelCentreWhatTheTopmostPatchPaints) {
  // Three patches that overlap, one folded, one reaching far outside the
  // area: the image holds at every pixel centre the colour of the last patch
  // covering it, and nothing where none does.
  const std::vector<GdipMeshPatch> patches = {
      GdipMeshPatch{{{-5, -5, 1, 0, 0, 1}, {20, -5, 0, 1, 0, 1}, {20, 20, 0, 0, 1, 1}, {-5, 20, 1, 1, 0, 1}}},
      GdipMeshPatch{{{3, 2, 0, 1, 1, 1}, {14, 4, 1, 0, 1, 0.5}, {4, 13, 1, 1, 1, 1}, {12, 12, 0, 0, 0, 1}}},
      GdipMeshPatch{{{8, 8, 0.2, 0.4, 0.6, 1}, {9000, 8, 1, 1, 0, 1}, {9000, 9, 0, 0, 0, 1}, {8, 9.5, 1, 0, 0, 1}}}};
  const RectF area(0, 0, 16, 12);
  cairo_pattern_t* p = GdipMeshImagePattern(patches, area, 2.0);
  ASSERT_NE(p, nullptr);
  const MeshImagePixels m = ReadMeshImage(p);
  cairo_pattern_destroy(p);
  ASSERT_EQ(m.w, 32);
  ASSERT_EQ(m.h, 24);
  auto channel = [](double c) { return static_cast<uint32_t>(std::lround(std::clamp(c, 0.0, 1.0) * 255)); };
  int painted = 0;
  for (int j = 0; j < m.h; ++j)
    for (int i = 0; i < m.w; ++i) {
      GdipMeshCorner c;
      uint32_t want = 0;
      if (GdipMeshColorAt(patches, (i + 0.5) / 2, (j + 0.5) / 2, &c)) {
        const double a = std::clamp(c.a, 0.0, 1.0);
        want = channel(a) << 24 | channel(c.r * a) << 16 | channel(c.g * a) << 8 | channel(c.b * a);
        ++painted;
      }
      ASSERT_EQ(m.At(i, j), want) << i << "," << j;
    }
  EXPECT_EQ(painted, m.w * m.h);

  // Where only the last patch reaches, the rest stays empty.
  const std::vector<GdipMeshPatch> far = {patches[2]};
  p = GdipMeshImagePattern(far, area, 1.0);
  const MeshImagePixels f = ReadMeshImage(p);
  cairo_pattern_destroy(p);
  ASSERT_EQ(f.w, 16);
  EXPECT_EQ(f.At(0, 0), 0u);
  EXPECT_NE(f.At(10, 8), 0u);
}

}  // namespace

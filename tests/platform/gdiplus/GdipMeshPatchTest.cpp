#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/gdiplus/GdipGraphics.h"
#include "platform/gdiplus/GdipMeshPatch.h"
#include "platform/gdiplus/GdipTestSurface.h"

using namespace Gdiplus;

namespace {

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

}  // namespace

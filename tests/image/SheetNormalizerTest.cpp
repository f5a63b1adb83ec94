// The sheet rectification job: refusals, the fit methods and their corner
// fallback, the resamplers, the degree-sheet tiling and the triangle method.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "coord/Lcc.h"
#include "image/KvtImage.h"
#include "image/SheetNormalizer.h"
#include "util/HxProgress.h"

#include "SheetTestKit.h"

using namespace sheettest;

TEST(SheetNormalizerRun, RefusesWhatItCannotRectify) {
  SheetNormalizer job;
  job.SetFrame(PlaneFrame(_FRECT(0, 0, 100, 100)));
  job.SetOutputSize(10, 10);
  job.SetMethod(0);
  EXPECT_EQ(job.Run(nullptr, nullptr, nullptr), nullptr);
  KvtImage empty;  // no DIB
  EXPECT_EQ(job.Run(&empty, nullptr, nullptr), nullptr);
  ImagePtr img = PatternImage(20, 20, 24);
  SetControlPoints(img.get(), CornerPoints(20, 20, _FRECT(0, 0, 100, 100)));
  for (auto [w, h] : {std::pair{0, 10}, std::pair{10, 0}}) {
    job.SetOutputSize(w, h);
    EXPECT_EQ(job.Run(img.get(), nullptr, nullptr), nullptr);
  }
  job.SetOutputSize(10, 10);
  for (int method : {10, -1}) {
    job.SetMethod(method);
    int err = -5;
    EXPECT_EQ(job.Run(img.get(), &err, nullptr), nullptr);
    EXPECT_EQ(err, -5);
  }
  job.SetMethod(0);
  ImagePtr result(job.Run(img.get(), nullptr, nullptr));
  EXPECT_NE(result, nullptr);
  // An image taken out of the registry is not rectified.
  KvtImage::GetImageRegistry().Remove(img.get());
  EXPECT_EQ(job.Run(img.get(), nullptr, nullptr), nullptr);
}

TEST(SheetNormalizerRun, FitMethodsNeedEnoughPoints) {
  ImagePtr img = PatternImage(40, 40, 24);
  const _FRECT box(0, 0, 40, 40);
  // Two points of an exact shift.
  std::vector<Cp> two = {{{5, 5}, {5, 35}}, {{30, 20}, {30, 20}}};
  SetControlPoints(img.get(), two);
  SheetNormalizer job;
  job.SetFrame(PlaneFrame(box));
  job.SetOutputSize(40, 40);
  job.SetMethod(2);  // the affine fit refuses two points: a similarity is used
  ImagePtr sim(job.Run(img.get(), nullptr, nullptr));
  ASSERT_NE(sim, nullptr);
  EXPECT_EQ(Pixel(sim.get(), 17, 9), Pixel(img.get(), 17, 9));
  // The fit's report follows a line break, also after an empty memo.
  const std::u16string memo = sim->GetKeyString(u"Memo", u"");
  EXPECT_EQ(memo.substr(0, 2), u"\r\n");
  EXPECT_GT(memo.size(), 4u);
  job.SetMethod(5);
  EXPECT_EQ(job.Run(img.get(), nullptr, nullptr), nullptr);
  for (int method : {6, 9}) {
    std::vector<Cp> three = {{{0, 40}, {0, 0}}, {{0, 0}, {0, 40}}, {{40, 0}, {40, 40}}};
    SetControlPoints(img.get(), three);
    job.SetMethod(method);
    EXPECT_EQ(job.Run(img.get(), nullptr, nullptr), nullptr) << method;
  }
}

TEST(SheetNormalizerRun, SingularFitFallsBackWithoutTouchingTheSource) {
  ImagePtr img = PatternImage(40, 30, 24);
  std::vector<Cp> same = {{{1, 1}, {7, 7}}, {{20, 5}, {7, 7}}, {{30, 25}, {7, 7}}, {{5, 20}, {7, 7}}, {{9, 9}, {7, 7}}};
  SetControlPoints(img.get(), same);
  const std::vector<_BPOS> before(img->ControlPointData(), img->ControlPointData() + img->GetControlPointCount());
  for (int method : {2, 3, 5, 7, 8}) {
    SheetNormalizer job;
    job.SetFrame(PlaneFrame(_FRECT(0, 0, 40, 30)));
    job.SetOutputSize(40, 30);
    job.SetMethod(method);
    ImagePtr r(job.Run(img.get(), nullptr, nullptr));
    // Every corner lands on one point: nothing can be rectified.
    EXPECT_EQ(r, nullptr) << method;
    ASSERT_EQ(img->GetControlPointCount(), static_cast<int>(before.size()));
    EXPECT_EQ(std::memcmp(img->ControlPointData(), before.data(), before.size() * sizeof(_BPOS)), 0) << method;
  }
}

TEST(SheetNormalizerRun, MarginsWidenTheFrameAndPaperSetsTheResolution) {
  ImagePtr img = PatternImage(40, 40, 24);
  const _FRECT box(100, 200, 140, 240);
  SetControlPoints(img.get(), CornerPoints(40, 40, box));
  for (int margins : {0, 1}) {
    SheetNormalizer job;
    job.SetFrame(PlaneFrame(box));
    job.SetOutputSize(40, 40);
    job.SetMethod(2);
    if (margins) job.SetMargins(2, 4, 6, 8);
    ImagePtr r(job.Run(img.get(), nullptr, nullptr));
    ASSERT_NE(r, nullptr);
    _FRECT b;
    r->GetBounds(b);
    if (!margins) {
      EXPECT_EQ(r->GetWidth(), 40);
      EXPECT_EQ(std::memcmp(&r->Info(), &job.GetFrame().Info(), sizeof(_COORDINFO)), 0);
      EXPECT_DOUBLE_EQ(b.x1, 100);
      EXPECT_DOUBLE_EQ(b.y2, 240);
      EXPECT_EQ(Pixel(r.get(), 13, 27), Pixel(img.get(), 13, 27));
    } else {
      EXPECT_EQ(r->GetWidth(), 48);
      EXPECT_EQ(KvtImage::GetHeight(r.get()), 52);
      EXPECT_NEAR(b.x1, 98, 1e-9);
      EXPECT_NEAR(b.x2, 146, 1e-9);
      EXPECT_NEAR(b.y1, 192, 1e-9);
      EXPECT_NEAR(b.y2, 244, 1e-9);
      // The inner area holds the same pixels as without margins.
      EXPECT_EQ(Pixel(r.get(), 13 + 2, 27 + 4), Pixel(img.get(), 13, 27));
    }
  }
  // A paper frame 800 mm wide on 3150 pixels: 100 dpi.
  ImagePtr paper = PatternImage(3150, 2, 8);
  _COORDINFO block = PlaneFrame(_FRECT(0, 0, 800, 1));
  block.CoordType = 3;
  block.PaperSize.x = 800;
  block.PaperSize.y = 1;
  block.PaperScaleDenomi = 1000;
  paper->SetData(block);
  SheetNormalizer job;
  job.FinishResult(paper.get());
  EXPECT_EQ(paper->GetResolution(), 100);
  job.FinishResult(nullptr);
}

TEST(SheetNormalizerResample, CornersSizesDepthsAndStops) {
  ImagePtr img = PatternImage(30, 20, 24);
  img->SetPathName(u"/data/scans/a.tif");
  SheetNormalizer job;
  job.SetFrame(PlaneFrame(_FRECT(0, 0, 30, 20)));
  const _FPOINT own[4] = {{0, 0}, {30, 0}, {30, 20}, {0, 20}};
  ImagePtr copy(job.RectifyImage(img.get(), 30, 20, own, nullptr, nullptr));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetPathName(), u"/data/scans/a_N.tif");
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) ASSERT_EQ(Pixel(copy.get(), x, y), Pixel(img.get(), x, y)) << x << "," << y;
  // The output is at least 2 x 2.
  EXPECT_EQ(job.RectifyImage(img.get(), 1, 1, own, nullptr, nullptr), nullptr);
  img->SetPathName(u"");
  ImagePtr unnamed(job.RemapImage(img.get(), 30, 20, AffineMapCallback, nullptr, nullptr));
  ASSERT_NE(unnamed, nullptr);
  EXPECT_EQ(unnamed->GetPathName(), u"");
  // 48 bits: background only.
  ImagePtr deep = PatternImage(4, 4, 48);
  ImagePtr bg(job.RectifyImage(deep.get(), 4, 4, own, nullptr, nullptr));
  ASSERT_NE(bg, nullptr);
  const BYTE* bits = KvtImage::GetBits(bg.get());
  for (int i = 0; i < 6 * 4; ++i) EXPECT_EQ(bits[i], 0xFF);
  // A progress object that stops at once is first asked at row 1.
  SheetStopAtOnce stop;
  int err = 0;
  EXPECT_EQ(job.RectifyImage(img.get(), 30, 200, own, &err, &stop), nullptr);
  EXPECT_EQ(err, kSheetErrStopped);
  ASSERT_FALSE(stop.rows.empty());
  EXPECT_EQ(stop.rows.front(), 1);
  // An output beyond the side cap is refused as memory.
  err = 0;
  EXPECT_EQ(job.RectifyImage(img.get(), kSheetMaxSide + 1, 2, own, &err, nullptr), nullptr);
  EXPECT_EQ(err, kSheetErrNoMemory);
}

namespace {

int SheetToPixelOne(double, double, double* sx, double* sy, SheetNormalizer*) {
  *sx = 1.0;
  *sy = 1.0;
  return 1;
}

int SheetIdentityMap(double x, double y, double* sx, double* sy, SheetNormalizer*) {
  *sx = x;
  *sy = y;
  return 1;
}

}  // namespace

TEST(SheetNormalizerResample, ValueRasterMarkers) {
  const uint32_t noData = 0xF0000002u, outside = 0xF0000001u;
  struct Case {
    uint32_t s[4];  // s0 (0, 0), s1 (0, 1), s2 (1, 1), s3 (1, 0)
    uint32_t expect;
  } cases[] = {
      {{100, noData, noData, noData}, 100},
      {{noData, outside, noData, noData}, noData},
      {{100, 200, 300, 400}, 250},
      {{0xF000000Fu, 0xF000000Fu, 0xF000000Fu, 0xF000000Fu}, 0xF000000Fu},
      {{100, 300, noData, noData}, 150},  // s2 and s3 both take s0's 100
  };
  for (const Case& c : cases) {
    ImagePtr img = PatternImage(2, 2, 32);
    SetValueAt(img.get(), 0, 0, c.s[0]);
    SetValueAt(img.get(), 0, 1, c.s[1]);
    SetValueAt(img.get(), 1, 1, c.s[2]);
    SetValueAt(img.get(), 1, 0, c.s[3]);
    SheetNormalizer job;
    job.SetInterpolate(1);
    job.SetValueRaster(1);
    ImagePtr r(job.RemapImage(img.get(), 2, 2, SheetToPixelOne, nullptr, nullptr));
    ASSERT_NE(r, nullptr);
    // (1, 1) lies halfway between the four pixel centres.
    EXPECT_EQ(ValueAt(r.get(), 0, 0), c.expect) << std::hex << c.s[0] << " " << c.s[1];
  }
}

TEST(SheetNormalizerResample, IdentityCallbackCopiesEveryDepth) {
  for (int bits : {1, 4, 8, 16, 24, 32}) {
    ImagePtr img = PatternImage(13, 7, bits);
    SheetNormalizer job;
    ImagePtr r(job.RemapImage(img.get(), 13, 7, SheetIdentityMap, nullptr, nullptr));
    ASSERT_NE(r, nullptr);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 13; ++x) ASSERT_EQ(Pixel(r.get(), x, y), Pixel(img.get(), x, y)) << bits << ": " << x << "," << y;
    EXPECT_EQ(r->CountUsedControlPoints(), 0);
  }
}

namespace {

int SheetNothing(double, double, double*, double*, SheetNormalizer*) { return 0; }

// The identity on even (or odd) output columns only.
template <int Parity>
int SheetEveryOtherColumn(double x, double y, double* sx, double* sy, SheetNormalizer*) {
  if (static_cast<int>(x) % 2 != Parity) return 0;
  *sx = x;
  *sy = y;
  return 1;
}

}  // namespace

// A 4-bit pixel is written into its own nibble: a neighbour in the same byte
// that has no source keeps the background, whichever half it is.
TEST(SheetNormalizerResample, FourBitPixelsWithoutASourceKeepTheBackground) {
  ImagePtr img = PatternImage(13, 7, 4);
  SheetNormalizer job;
  ImagePtr blank(job.RemapImage(img.get(), 13, 7, SheetNothing, nullptr, nullptr));
  ASSERT_NE(blank, nullptr);
  const uint32_t back = Pixel(blank.get(), 0, 0);
  ASSERT_NE(back, 0u);
  for (auto map : {SheetEveryOtherColumn<0>, SheetEveryOtherColumn<1>}) {
    const int parity = map == SheetEveryOtherColumn<0> ? 0 : 1;
    ImagePtr r(job.RemapImage(img.get(), 13, 7, map, nullptr, nullptr));
    ASSERT_NE(r, nullptr);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 13; ++x)
        ASSERT_EQ(Pixel(r.get(), x, y), x % 2 == parity ? Pixel(img.get(), x, y) : back) << parity << ": " << x << "," << y;
  }
}

TEST(SheetNormalizerCallbacks, ProjectiveAllZeroMapsToTheOrigin) {
  SheetNormalizer job;
  double sx = -1, sy = -1;
  EXPECT_EQ(ProjectiveMapCallback(17.5, 3.5, &sx, &sy, &job), 1);
  EXPECT_EQ(sx, 0);
  EXPECT_EQ(sy, 0);
}

TEST(SheetNormalizerDegreeSheet, TilesAndNeighbourGrid) {
  // A sheet of 1 x 2/3 degrees scanned straight: its corners are the scan's.
  const _FRECT deg(139.0, 35.0, 140.0, 35.0 + 2.0 / 3.0);
  LccParams lcc;
  lcc.Set(33, 37, _FPOINT(139.5, 35.0), 1000.0, 6378137.0, 6356752.314140356);
  struct Case {
    int size;
    std::vector<std::pair<int, int>> cells;  // set cells (row, column)
    int width, height, tiles;
    double top;  // frame top as a share of the sheet's height above its bottom
  } cases[] = {
      {1000, {}, 1000, 1000, 64, 1.0},
      {1003, {}, 1000, 1000, 64, 1.0},
      {1000, {{2, 2}, {3, 3}}, 1000, 1000, 64, 1.0},  // inner cells alone: no grid
      {1000, {{0, 1}, {0, 2}, {0, 3}, {0, 4}}, 1000, 1250, 20, 1.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    ImagePtr img = PatternImage(200, 150, 8);
    SetControlPoints(img.get(), CornerPoints(200, 150, deg));
    uint8_t grid[36] = {};
    for (auto [r, col] : c.cells) grid[r * 6 + col] = 7;  // any non-zero byte counts as set
    if (c.cells.size() == 4)
      for (int r = 1; r <= 4; ++r)
        for (int col = 1; col <= 4; ++col) grid[r * 6 + col] = 1;
    SheetNormalizer job;
    job.SetFrame(DegreeFrame(deg));
    job.SetOutputSize(c.size, c.size);
    job.SetMethod(1);
    job.SetMethodOption(1);
    job.SetLccParams(&lcc);
    job.SetNeighbourSheets(grid);
    SheetCountSteps steps;
    ImagePtr r(job.Run(img.get(), nullptr, &steps));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetWidth(), c.width);
    EXPECT_EQ(KvtImage::GetHeight(r.get()), c.height);
    EXPECT_EQ(steps.count, c.tiles);
    _FPOINT q[4];
    r->GetDegCorners(q);
    EXPECT_NEAR(q[2].y, deg.y1 + c.top * deg.Height(), 1e-9);
    if (c.tiles == 64) {
      // The middle of the output shows the middle of the scan.
      EXPECT_EQ(Pixel(r.get(), 525, 500), Pixel(img.get(), 105, 75));
    }
  }
  // Without Lambert parameters nothing is made; TM on a plane frame takes the direct corners.
  SheetNormalizer job;
  ImagePtr img = PatternImage(200, 150, 8);
  SetControlPoints(img.get(), CornerPoints(200, 150, deg));
  job.SetFrame(DegreeFrame(deg));
  job.SetOutputSize(100, 100);
  job.SetMethod(1);
  job.SetMethodOption(1);
  EXPECT_EQ(job.Run(img.get(), nullptr, nullptr), nullptr);
  job.SetMethodOption(2);
  ImagePtr tm(job.Run(img.get(), nullptr, nullptr));
  ASSERT_NE(tm, nullptr);
  EXPECT_EQ(tm->GetWidth(), 96);  // 8 tiles of 12
  job.SetFrame(PlaneFrame(_FRECT(0, 0, 10, 10)));
  ImagePtr direct(job.Run(img.get(), nullptr, nullptr));
  ASSERT_NE(direct, nullptr);
  EXPECT_EQ(direct->GetWidth(), 100);
  EXPECT_EQ(Pixel(direct.get(), 52, 50), Pixel(img.get(), 105, 75));
}

TEST(SheetNormalizerQuad, RotatedFramePlacedThroughItsCorners) {
  ImagePtr img = PatternImage(40, 40, 24);
  // The scan's corners carry the map corners of a frame turned by 90 degrees:
  // the output shows the scan turned.
  SetControlPoints(img.get(), CornerPoints(40, 40, _FRECT(0, 0, 40, 40)));
  const _FPOINT fc[4] = {{40, 0}, {0, 0}, {0, 40}, {40, 40}};
  CoordInfo frame;
  frame.SetCoordType(1);
  frame.SetCorners(fc);
  frame.InfoForEdit().CornersFree = 1;
  SheetNormalizer job;
  job.SetFrame(frame.Info());
  job.SetOutputSize(40, 40);
  job.SetMethod(0);
  ImagePtr r(job.Run(img.get(), nullptr, nullptr));
  ASSERT_NE(r, nullptr);
  // Output (x, y) shows scan (y, 39 - x): a quarter turn.
  EXPECT_EQ(Pixel(r.get(), 5, 12), Pixel(img.get(), 12, 34));
  EXPECT_EQ(Pixel(r.get(), 33, 2), Pixel(img.get(), 2, 6));
}

// Corner slots a source lacks read as empty records and are never added to
// it: placed through the frame, the collapsed corners give nothing; taken
// directly, the empty corners sit at the scan's origin.
TEST(SheetNormalizerQuad, MissingCornersLeaveTheSourceAlone) {
  ImagePtr img = PatternImage(40, 40, 24);
  const _FRECT box(0, 0, 40, 40);
  std::vector<Cp> two = CornerPoints(40, 40, box);
  two.resize(2);
  SetControlPoints(img.get(), two, false);
  ASSERT_EQ(img->GetControlPointCount(), 2);
  SheetNormalizer job;
  job.SetFrame(PlaneFrame(box));
  job.SetOutputSize(40, 40);
  job.SetMethod(0);
  int err = -5;
  EXPECT_EQ(job.Run(img.get(), &err, nullptr), nullptr);
  EXPECT_EQ(err, -5);
  EXPECT_EQ(img->GetControlPointCount(), 2);
  job.SetMethod(1);
  ImagePtr direct(job.Run(img.get(), nullptr, nullptr));
  ASSERT_NE(direct, nullptr);
  EXPECT_EQ(img->GetControlPointCount(), 2);
  // The lower right corner collapsed onto (0, 0): the last pixel shows the scan's first.
  EXPECT_EQ(Pixel(direct.get(), 39, 39), Pixel(img.get(), 0, 0));
}

TEST(SheetNormalizerTriangles, PointInTriangleRules) {
  SheetNormalizer job;
  AffineTriangle t;
  t.v[0] = _FPOINT(0, 0), t.v[1] = _FPOINT(10, 0), t.v[2] = _FPOINT(0, 10);
  job.m_Triangles.Add(t);
  struct {
    int x, y, inside;
  } cases[] = {{0, 0, 1}, {10, 0, 1}, {0, 10, 1}, {2, 2, 1}, {0, 5, 1}, {6, 6, 0}, {11, 0, 0}, {-1, 3, 0}, {3, 0, 1},
               {5, 5, 0}};  // a slanted edge belongs to the triangle at larger y
  for (auto c : cases) EXPECT_EQ(job.FindTriangle(c.x, c.y), c.inside ? 0 : -1) << c.x << "," << c.y;
  // On a vertical edge's line beyond its ends, inside the box: outside.
  SheetNormalizer tall;
  t.v[0] = _FPOINT(0, 0), t.v[1] = _FPOINT(0, 2), t.v[2] = _FPOINT(5, 10);
  tall.m_Triangles.Add(t);
  EXPECT_EQ(tall.FindTriangle(0, 5), -1);
  EXPECT_EQ(tall.FindTriangle(0, 1), 0);
  // The first triangle in order that holds the point.
  t.v[0] = _FPOINT(10, 10), t.v[1] = _FPOINT(10, 0), t.v[2] = _FPOINT(0, 10);
  job.m_Triangles.Add(t);
  EXPECT_EQ(job.FindTriangle(2, 2), 0);
  EXPECT_EQ(job.FindTriangle(5, 5), 1);
  EXPECT_EQ(job.FindTriangle(8, 8), 1);
  EXPECT_EQ(job.FindTriangle(20, 20), -1);
}

TEST(SheetNormalizerTriangles, CornerPointsAndHull) {
  ImagePtr img = PatternImage(40, 40, 24);
  const _FRECT box(0, 0, 40, 40);
  SheetNormalizer job;
  job.SetFrame(PlaneFrame(box));
  job.SetOutputSize(40, 40);
  job.SetMethod(4);
  // Three points: fewer than four records is not a sheet.
  std::vector<Cp> three = {{{0, 40}, {0, 0}}, {{0, 0}, {0, 40}}, {{40, 0}, {40, 40}}};
  SetControlPoints(img.get(), three, false);
  EXPECT_EQ(job.Run(img.get(), nullptr, nullptr), nullptr);
  // Four points of a diamond inside the image, no corners: pixels outside its hull stay white.
  std::vector<Cp> diamond = {{{20, 2}, {20, 38}}, {{38, 20}, {38, 20}}, {{20, 38}, {20, 2}}, {{2, 20}, {2, 20}},
                             {{20, 38}, {25, 5}}};  // a later duplicate position is dropped
  SetControlPoints(img.get(), diamond);
  job.SetMethodOption(1);
  ImagePtr r(job.Run(img.get(), nullptr, nullptr));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(job.GetTriangles().size(), 2u);
  EXPECT_EQ(Pixel(r.get(), 1, 1), 0xFFFFFFu);
  EXPECT_EQ(Pixel(r.get(), 20, 20), Pixel(img.get(), 20, 20));
  EXPECT_EQ(Pixel(r.get(), 21, 35), Pixel(img.get(), 21, 35));
  // With the corners the whole output maps (the fit placing them uses every
  // point, so the differing duplicate goes first).
  diamond.pop_back();
  SetControlPoints(img.get(), diamond);
  job.SetMethodOption(0);
  ImagePtr full(job.Run(img.get(), nullptr, nullptr));
  ASSERT_NE(full, nullptr);
  EXPECT_GT(job.GetTriangles().size(), 2u);
  for (auto [x, y] : {std::pair{1, 1}, std::pair{38, 1}, std::pair{20, 20}, std::pair{1, 38}})
    EXPECT_EQ(Pixel(full.get(), x, y), Pixel(img.get(), x, y)) << x << "," << y;
}

// A control point whose position is no number, or a frame of no width,
// gives no image rather than triangles through infinity.
TEST(SheetNormalizerTriangles, PositionsThatAreNoNumberAndFlatFramesGiveNothing) {
  ImagePtr img = PatternImage(40, 40, 24);
  const std::vector<Cp> diamond = {{{20, 2}, {20, 38}}, {{38, 20}, {38, 20}}, {{20, 38}, {20, 2}}, {{2, 20}, {2, 20}}};
  struct Case {
    const char* name;
    _FPOINT image, map;
    _FRECT frame;
  };
  const double nan = std::nan("");
  const Case cases[] = {
      {"map position", _FPOINT(10, 10), _FPOINT(nan, 30), _FRECT(0, 0, 40, 40)},
      {"image position", _FPOINT(10, nan), _FPOINT(10, 30), _FRECT(0, 0, 40, 40)},
      {"flat frame", _FPOINT(10, 10), _FPOINT(10, 30), _FRECT(0, 0, 40, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Cp> points = diamond;
    points.push_back({c.image, c.map});
    SetControlPoints(img.get(), points);
    SheetNormalizer job;
    job.SetFrame(PlaneFrame(c.frame));
    job.SetOutputSize(40, 40);
    job.SetMethod(4);
    job.SetMethodOption(1);
    EXPECT_EQ(job.Run(img.get(), nullptr, nullptr), nullptr);
  }
}

TEST(SheetNormalizerTriangles, SharedEdgeUsesTheHintedTriangle) {
  SheetNormalizer job;
  AffineTriangle a, b;  // sharing the vertical edge x = 10
  a.v[0] = _FPOINT(0, 0), a.v[1] = _FPOINT(10, 0), a.v[2] = _FPOINT(10, 10);
  b.v[0] = _FPOINT(10, 0), b.v[1] = _FPOINT(20, 0), b.v[2] = _FPOINT(10, 10);
  a.c[2] = 1;  // source x = 1
  b.c[2] = 2;  // source x = 2
  job.m_Triangles.Add(a);
  job.m_Triangles.Add(b);
  double sx, sy;
  job.m_Triangles.SetLast(1);
  ASSERT_EQ(SheetTriangleMapCallback(10.3, 5.5, &sx, &sy, &job), 1);
  EXPECT_EQ(sx, 2);
  job.m_Triangles.SetLast(-1);
  ASSERT_EQ(SheetTriangleMapCallback(10.3, 5.5, &sx, &sy, &job), 1);
  EXPECT_EQ(sx, 1);
  EXPECT_EQ(job.m_Triangles.Last(), 0);
  EXPECT_EQ(SheetTriangleMapCallback(30, 30, &sx, &sy, &job), 0);
  EXPECT_EQ(job.m_Triangles.Last(), -1);
}

TEST(SheetNormalizerThreads, JobsOnTwoThreadsShareNothing) {
  ImagePtr img = PatternImage(120, 90, 24);
  SetControlPoints(img.get(), ScatteredAffinePoints(120, 90));
  auto run = [&](int method, int option, const uint8_t* grid) {
    SheetNormalizer job;
    job.SetFrame(PlaneFrame(_FRECT(0, 0, 120, 90)));
    job.SetOutputSize(100, 80);
    job.SetMethod(method);
    job.SetMethodOption(option);
    if (grid) job.SetNeighbourSheets(grid);
    return ImagePtr(job.Run(img.get(), nullptr, nullptr));
  };
  ImagePtr ref4 = run(4, 0, nullptr), ref2 = run(2, 0, nullptr);
  ASSERT_NE(ref4, nullptr);
  ASSERT_NE(ref2, nullptr);
  std::vector<ImagePtr> got(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] { got[static_cast<size_t>(i)] = run(i % 2 ? 4 : 2, 0, nullptr); });
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < 8; ++i) {
    const KvtImage* ref = i % 2 ? ref4.get() : ref2.get();
    ASSERT_NE(got[static_cast<size_t>(i)], nullptr);
    EXPECT_EQ(SamePixels(got[static_cast<size_t>(i)].get(), ref), 1.0) << i;
  }
}

TEST(SheetNormalizerReproject, OutputSizeFromPixelSize) {
  ImagePtr img = PatternImage(100, 50, 24);
  img->SetData(PlaneFrame(_FRECT(0, 0, 1000, 500)));
  struct Case {
    _FRECT target;
    _FPOINT request;
    int width, height;
    double x1, x2;
  } cases[] = {
      {_FRECT(0, 0, 1000, 500), _FPOINT(0.5, 0.5, 0), 2000, 1000, 0, 1000},
      {_FRECT(100.2, 0, 1100.2, 500), _FPOINT(0.5, 0.5, 1), 2003, 1002, 99.5, 1101.0},
      // The source's own pixel size: 10 m.
      {_FRECT(0, 0, 1000, 500), _FPOINT(0, 0, 0), 100, 50, 0, 1000},
  };
  for (const Case& c : cases) {
    SheetNormalizer job;
    job.SetFrame(PlaneFrame(c.target));
    ASSERT_EQ(job.FitOutputToResolution(img.get(), c.request), 1);
    EXPECT_EQ(job.GetOutputWidth(), c.width);
    EXPECT_EQ(job.GetOutputHeight(), c.height);
    _FRECT b;
    job.GetFrame().GetBounds(b);
    EXPECT_NEAR(b.x1, c.x1, 1e-9);
    EXPECT_NEAR(b.x2, c.x2, 1e-9);
  }
  // A pixel size below a thousandth, or one that is no number, sizes nothing.
  for (const _FPOINT& request : {_FPOINT(0.0004, 0.5, 0), _FPOINT(std::nan(""), 0.5, 1)}) {
    SheetNormalizer job;
    job.SetFrame(PlaneFrame(_FRECT(0, 0, 1000, 500)));
    EXPECT_EQ(job.FitOutputToResolution(img.get(), request), 0) << request.x;
    EXPECT_EQ(job.GetOutputWidth(), 0);
  }
  // Width and height given: the extent snapped with the source's own pixel size.
  SheetNormalizer job;
  job.SetFrame(PlaneFrame(_FRECT(0, 0, 1000, 500)));
  ImagePtr r(job.Reproject(img.get(), _FPOINT(80, 60, 2), nullptr, nullptr));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->GetWidth(), 80);
  EXPECT_EQ(KvtImage::GetHeight(r.get()), 60);
  _FRECT b;
  r->GetBounds(b);
  EXPECT_NEAR(b.x1, -10, 1e-9);
  EXPECT_NEAR(b.x2, 1010, 1e-9);
  // An unregistered source: nothing but the source pointer changes.
  KvtImage::GetImageRegistry().Remove(img.get());
  SheetNormalizer other;
  other.SetFrame(PlaneFrame(_FRECT(0, 0, 1000, 500)));
  EXPECT_EQ(other.Reproject(img.get(), _FPOINT(0.5, 0.5, 0), nullptr, nullptr), nullptr);
  EXPECT_EQ(other.GetOutputWidth(), 0);
  EXPECT_EQ(other.m_pSrcImage, img.get());
}

TEST(SheetNormalizerReproject, SameFrameCopiesAndConversionsAgreeWithTheFrame) {
  ImagePtr img = PatternImage(64, 48, 24);
  img->SetData(PlaneFrame(_FRECT(0, 0, 640, 480)));
  SheetNormalizer job;
  job.SetFrame(PlaneFrame(_FRECT(0, 0, 640, 480)));
  job.SetMethod(0);
  ImagePtr r(job.Reproject(img.get(), _FPOINT(0, 0, 0), nullptr, nullptr));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(SamePixels(r.get(), img.get()), 1.0);
  // A half-size window of the frame at the same pixel size shows that part.
  SheetNormalizer part;
  part.SetFrame(PlaneFrame(_FRECT(320, 0, 640, 240)));
  ImagePtr q(part.Reproject(img.get(), _FPOINT(10, 10, 0), nullptr, nullptr));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->GetWidth(), 32);
  EXPECT_EQ(Pixel(q.get(), 3, 5), Pixel(img.get(), 35, 29));
  // Codes outside 0..8 are refused.
  job.SetMethod(9);
  EXPECT_EQ(job.Reproject(img.get(), _FPOINT(0, 0, 0), nullptr, nullptr), nullptr);
  CoordInfo a, b;
  _FPOINT p(1, 2);
  EXPECT_EQ(ConvertFramePoint(12, a, b, p), 0);
  EXPECT_EQ(p.x, 1);
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <utility>

#include "GdiTestCanvas.h"
#include "platform/gdi/GdiDraw.h"

namespace {

using Pixels = std::set<std::pair<int, int>>;

Pixels BlackPixels(const GdiTestCanvas& c, int w, int h) {
  Pixels p;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (c.At(x, y) == RGB(0, 0, 0)) p.insert({x, y});
  return p;
}

struct LineCase {
  const char* name;
  POINT a, b;
  Pixels expected;
};

}  // namespace

TEST(GdiLine, CosmeticLinesLeaveOutTheirLastPixel) {
  const LineCase cases[] = {
      {"horizontal right", {1, 1}, {5, 1}, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
      {"horizontal left", {5, 1}, {1, 1}, {{5, 1}, {4, 1}, {3, 1}, {2, 1}}},
      {"vertical down", {2, 0}, {2, 3}, {{2, 0}, {2, 1}, {2, 2}}},
      {"vertical up", {2, 3}, {2, 0}, {{2, 3}, {2, 2}, {2, 1}}},
      {"45 degrees down right", {0, 0}, {4, 4}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {"45 degrees up left", {4, 4}, {0, 0}, {{4, 4}, {3, 3}, {2, 2}, {1, 1}}},
      {"45 degrees up right", {0, 4}, {4, 0}, {{0, 4}, {1, 3}, {2, 2}, {3, 1}}},
      {"45 degrees down left", {4, 0}, {0, 4}, {{4, 0}, {3, 1}, {2, 2}, {1, 3}}},
      {"shallow x major", {0, 0}, {6, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}}},
      {"steep y major", {0, 0}, {2, 6}, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 5}}},
      {"steep y major upward", {2, 6}, {0, 0}, {{2, 6}, {2, 5}, {1, 4}, {1, 3}, {1, 2}, {0, 1}}},
      {"shallow x major leftward", {6, 2}, {0, 0}, {{6, 2}, {5, 2}, {4, 1}, {3, 1}, {2, 1}, {1, 0}}},
      {"single point draws nothing", {3, 3}, {3, 3}, {}},
  };
  for (const auto& c : cases) {
    GdiTestCanvas canvas(8, 8);
    MoveToEx(canvas.dc, c.a.x, c.a.y, nullptr);
    LineTo(canvas.dc, c.b.x, c.b.y);
    EXPECT_EQ(BlackPixels(canvas, 8, 8), c.expected) << c.name;
  }
}

TEST(GdiLine, FortyFiveDegreeLineHasOnePixelPerStepInEveryOctant) {
  for (int sx : {-1, 1})
    for (int sy : {-1, 1}) {
      GdiTestCanvas canvas(40, 40);
      const POINT pts[2] = {{20, 20}, {20 + 15 * sx, 20 + 15 * sy}};
      Polyline(canvas.dc, pts, 2);
      const Pixels got = BlackPixels(canvas, 40, 40);
      ASSERT_EQ(got.size(), 15u);
      for (int i = 0; i < 15; ++i) EXPECT_TRUE(got.count({20 + i * sx, 20 + i * sy})) << i;
    }
}

TEST(GdiLine, EveryOctantCoversEachMajorStepOnce) {
  const POINT ends[] = {{30, 13}, {13, 30}, {-10, 30}, {-30, 13}, {-30, -13}, {-13, -30}, {13, -30}, {30, -13}};
  for (const POINT& e : ends) {
    GdiTestCanvas canvas(80, 80);
    MoveToEx(canvas.dc, 40, 40, nullptr);
    LineTo(canvas.dc, 40 + e.x, 40 + e.y);
    const Pixels got = BlackPixels(canvas, 80, 80);
    const int major = std::max(std::abs(e.x), std::abs(e.y));
    EXPECT_EQ(static_cast<int>(got.size()), major);
    EXPECT_TRUE(got.count({40, 40}));
    EXPECT_FALSE(got.count({40 + e.x, 40 + e.y}));
  }
}

TEST(GdiLine, DashPatternRunsOnAcrossAPolylineVertex) {
  // A dot pen is 3 on, 3 off. The first segment is 4 pixels long, so the
  // second starts 1 pixel into the first gap: two more gap pixels, then a dash.
  GdiTestCanvas canvas(12, 6);
  HPEN pen = CreatePen(PS_DOT, 0, RGB(0, 0, 0));
  HGDIOBJ old = SelectObject(canvas.dc, pen);
  SetBkMode(canvas.dc, TRANSPARENT);
  const POINT pts[3] = {{0, 0}, {4, 0}, {4, 5}};
  Polyline(canvas.dc, pts, 3);
  const std::vector<std::string> expected = {
      "###.........",  //
      "............",  //
      "....#.......",  //
      "....#.......",  //
      "....#.......",  //
      "............",
  };
  EXPECT_EQ(canvas.Rows(), expected);
  SelectObject(canvas.dc, old);
  DeleteObject(pen);
}

TEST(GdiLine, OpaqueBackgroundFillsTheGapsOfADashedPen) {
  GdiTestCanvas canvas(10, 1);
  HPEN pen = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
  HGDIOBJ old = SelectObject(canvas.dc, pen);
  SetBkMode(canvas.dc, OPAQUE);
  SetBkColor(canvas.dc, RGB(255, 0, 0));
  MoveToEx(canvas.dc, 0, 0, nullptr);
  LineTo(canvas.dc, 9, 0);
  const COLORREF k = RGB(0, 0, 0), r = RGB(255, 0, 0), w = RGB(255, 255, 255);
  const COLORREF expected[10] = {k, k, k, r, r, r, k, k, k, w};
  for (int x = 0; x < 10; ++x) EXPECT_EQ(canvas.At(x, 0), expected[x]) << x;
  SelectObject(canvas.dc, old);
  DeleteObject(pen);
}

TEST(GdiLine, UserStyleDashesAreInPixels) {
  GdiTestCanvas canvas(12, 1);
  LOGBRUSH lb{BS_SOLID, RGB(0, 0, 0), 0};
  const DWORD style[2] = {1, 2};
  HPEN pen = ExtCreatePen(PS_COSMETIC | PS_USERSTYLE, 1, &lb, 2, style);
  ASSERT_NE(pen, nullptr);
  HGDIOBJ old = SelectObject(canvas.dc, pen);
  SetBkMode(canvas.dc, TRANSPARENT);
  MoveToEx(canvas.dc, 0, 0, nullptr);
  LineTo(canvas.dc, 12, 0);
  EXPECT_EQ(canvas.Rows()[0], "#..#..#..#..");
  SelectObject(canvas.dc, old);
  DeleteObject(pen);
}

TEST(GdiLine, LinesFarOutsideTheSurfaceAreClippedQuickly) {
  GdiTestCanvas canvas(10, 10);
  MoveToEx(canvas.dc, -1000000000, 5, nullptr);
  LineTo(canvas.dc, 1000000000, 5);
  MoveToEx(canvas.dc, -2000000000, -2000000000, nullptr);
  LineTo(canvas.dc, 2000000000, 2000000000);
  EXPECT_EQ(canvas.At(0, 5), RGB(0, 0, 0));
  EXPECT_EQ(canvas.At(9, 5), RGB(0, 0, 0));
  EXPECT_EQ(canvas.At(3, 3), RGB(0, 0, 0));
  EXPECT_EQ(canvas.Count(RGB(0, 0, 0)), 19);
}

namespace {

// The pixels of a w x h picture on the line from a to b by the rule: pixel i
// lies i steps along the major axis from a, its minor offset i * minor / major
// rounded to nearest with halves toward a; b itself is left out.
Pixels LinePixelsByRule(POINT a, POINT b, int w, int h) {
  const int64_t dx = int64_t(b.x) - a.x, dy = int64_t(b.y) - a.y;
  const bool xMajor = std::llabs(dx) >= std::llabs(dy);
  const int64_t major = xMajor ? std::llabs(dx) : std::llabs(dy), minor = xMajor ? std::llabs(dy) : std::llabs(dx);
  const int64_t sMaj = (xMajor ? dx : dy) < 0 ? -1 : 1, sMin = (xMajor ? dy : dx) < 0 ? -1 : 1;
  const int64_t a0 = xMajor ? a.x : a.y, b0 = xMajor ? a.y : a.x;
  Pixels p;
  // Only the steps whose major coordinate lands on the picture.
  for (int64_t at = 0; at < (xMajor ? w : h); ++at) {
    const int64_t i = (at - a0) * sMaj;
    if (i < 0 || i >= major) continue;
    const __int128 num = __int128(2) * i * minor + major - 1;
    const int64_t m = static_cast<int64_t>(num / (2 * major));
    const int64_t other = b0 + sMin * m;
    const int64_t x = xMajor ? at : other, y = xMajor ? other : at;
    if (x >= 0 && x < w && y >= 0 && y < h) p.insert({int(x), int(y)});
  }
  return p;
}

}  // namespace

TEST(GdiLine, LinesStartingOffThePictureKeepThePixelsOfTheWholeLine) {
  // Near starts and starts billions of pixels away (whose first visible step
  // needs a 128-bit product), in every direction, and lines starting on it.
  std::mt19937 rng(3);
  const int kSide = 48;
  const int64_t reaches[] = {0, 200, 100000, 2000000000};
  for (int64_t reach : reaches)
    for (int k = 0; k < 60; ++k) {
      std::uniform_int_distribution<int64_t> far(-reach, reach + kSide), near(0, kSide - 1);
      POINT a{LONG(reach ? far(rng) : near(rng)), LONG(reach ? far(rng) : near(rng))};
      POINT b{LONG(near(rng)), LONG(near(rng))};
      if (k % 2) std::swap(a, b);
      GdiTestCanvas canvas(kSide, kSide);
      MoveToEx(canvas.dc, a.x, a.y, nullptr);
      LineTo(canvas.dc, b.x, b.y);
      ASSERT_EQ(BlackPixels(canvas, kSide, kSide), LinePixelsByRule(a, b, kSide, kSide))
          << a.x << ',' << a.y << " -> " << b.x << ',' << b.y;
    }
}

TEST(GdiLine, ClipRegionLimitsTheLine) {
  GdiTestCanvas canvas(10, 3);
  HRGN a = CreateRectRgn(0, 0, 3, 3), b = CreateRectRgn(6, 0, 10, 3);
  CombineRgn(a, a, b, RGN_OR);
  SelectClipRgn(canvas.dc, a);
  MoveToEx(canvas.dc, 0, 1, nullptr);
  LineTo(canvas.dc, 10, 1);
  SelectClipRgn(canvas.dc, nullptr);
  EXPECT_EQ(canvas.Rows()[1], "###...####");
  DeleteObject(a);
  DeleteObject(b);
}

TEST(GdiLine, ThirtyTwoBitTopDownSurfaceGetsTheSamePixels) {
  GdiTestCanvas canvas(8, 8, 32, false);
  MoveToEx(canvas.dc, 0, 0, nullptr);
  LineTo(canvas.dc, 6, 2);
  const Pixels expected{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}};
  EXPECT_EQ(BlackPixels(canvas, 8, 8), expected);
  // The first stored row is the top one.
  EXPECT_EQ(static_cast<uint32_t*>(canvas.bits)[0] & 0xFFFFFF, 0u);
}

TEST(GdiLine, WidePenIsStrokedWithFlatCaps) {
  GdiTestCanvas canvas(12, 7);
  LOGBRUSH lb{BS_SOLID, RGB(0, 0, 0), 0};
  HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT, 3, &lb, 0, nullptr);
  HGDIOBJ old = SelectObject(canvas.dc, pen);
  MoveToEx(canvas.dc, 2, 3, nullptr);
  LineTo(canvas.dc, 9, 3);
  const std::vector<std::string> expected = {
      "............",  //
      "............",  //
      "..#######...",  //
      "..#######...",  //
      "..#######...",  //
      "............",  //
      "............",
  };
  EXPECT_EQ(canvas.Rows(), expected);
  SelectObject(canvas.dc, old);
  DeleteObject(pen);
}

TEST(GdiLine, GeometricEndCapsReachAsFarAsTheirShape) {
  // A 5-pixel pen from (2, 3) to (8, 3): the cap decides the pixels left of x = 2.
  struct Case {
    DWORD cap;
    COLORREF at03, at01, at13;
  } cases[] = {
      {PS_ENDCAP_FLAT, RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255)},
      {PS_ENDCAP_SQUARE, RGB(0, 0, 0), RGB(0, 0, 0), RGB(0, 0, 0)},
      {PS_ENDCAP_ROUND, RGB(0, 0, 0), RGB(255, 255, 255), RGB(0, 0, 0)},
  };
  for (const auto& c : cases) {
    GdiTestCanvas canvas(12, 8);
    LOGBRUSH lb{BS_SOLID, RGB(0, 0, 0), 0};
    HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | c.cap, 5, &lb, 0, nullptr);
    SelectObject(canvas.dc, pen);
    MoveToEx(canvas.dc, 2, 3, nullptr);
    LineTo(canvas.dc, 8, 3);
    SelectObject(canvas.dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
    EXPECT_EQ(canvas.At(0, 3), c.at03) << c.cap;
    EXPECT_EQ(canvas.At(0, 1), c.at01) << c.cap;
    EXPECT_EQ(canvas.At(1, 3), c.at13) << c.cap;
    EXPECT_EQ(canvas.At(5, 1), RGB(0, 0, 0)) << c.cap;
    EXPECT_EQ(canvas.At(5, 0), RGB(255, 255, 255)) << c.cap;
  }
}

namespace {

// Draws one polyline with a wide, flat-capped pen of dashes 4 on, 4 off.
std::vector<std::string> WideDashedRows(const std::vector<POINT>& pts) {
  GdiTestCanvas canvas(48, 16);
  LOGBRUSH lb{BS_SOLID, RGB(0, 0, 0), 0};
  const DWORD dashes[2] = {4, 4};
  HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT | PS_JOIN_MITER, 3, &lb, 2, dashes);
  HGDIOBJ old = SelectObject(canvas.dc, pen);
  Polyline(canvas.dc, pts.data(), static_cast<int>(pts.size()));
  SelectObject(canvas.dc, old);
  DeleteObject(pen);
  return canvas.Rows();
}

}  // namespace

// A wide dashed line is stroked only where it can show, with its dashes
// where the whole line puts them: one starting ten million pixels away in
// a whole number of dash periods equals one starting just off the picture.
TEST(GdiLine, WideDashedLinesFarOutsideKeepTheirDashPhase) {
  const std::vector<std::string> near = WideDashedRows({{-80, 8}, {60, 8}});
  const std::vector<std::string> far = WideDashedRows({{-10000000, 8}, {60, 8}});
  EXPECT_EQ(far, near);
  EXPECT_NE(near[8].find("####....####"), std::string::npos) << near[8];
  // The same with a corner far outside: the run that comes back in keeps
  // the distance walked outside (2 x 4,000,000 is a whole number of periods).
  const std::vector<std::string> corner = WideDashedRows({{-80, 8}, {-80, -4000008}, {-80, 8}, {60, 8}});
  EXPECT_EQ(corner, near);
}

TEST(GdiLine, WideLinesWhollyOutsideDrawNothing) {
  const std::vector<std::string> rows = WideDashedRows({{-10000000, -50}, {10000000, -50}});
  for (const std::string& r : rows) EXPECT_EQ(r, std::string(48, '.'));
}

// A pen as wide as a damaged style can make it still covers the picture.
TEST(GdiLine, AbsurdlyWidePensCoverThePicture) {
  GdiTestCanvas canvas(48, 16);
  LOGBRUSH lb{BS_SOLID, RGB(0, 0, 0), 0};
  HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND, 0x7FFFFFFF, &lb, 0, nullptr);
  ASSERT_NE(pen, nullptr);
  HGDIOBJ old = SelectObject(canvas.dc, pen);
  MoveToEx(canvas.dc, 0, 8, nullptr);
  LineTo(canvas.dc, 47, 8);
  SelectObject(canvas.dc, old);
  DeleteObject(pen);
  EXPECT_EQ(canvas.Count(RGB(0, 0, 0)), 48 * 16);
}

// How far a stroke reaches beyond its figures, in half pen widths: caps and
// round joins within 1.5, miter joins by the corners the figures really have.
TEST(GdiLine, StrokeReachFollowsTheCornersOfTheFigures) {
  auto figure = [](std::vector<GdiPointF> pts, bool closed) {
    GdiFigures f(1);
    f[0].pts = std::move(pts);
    f[0].closed = closed;
    return f;
  };
  // A ring of 360 points: a flattened circle bends by one degree a corner.
  std::vector<GdiPointF> ring;
  for (int i = 0; i < 360; ++i) ring.push_back({1000 * std::cos(i * M_PI / 180), 1000 * std::sin(i * M_PI / 180)});
  // A spike: in along x, out at 30 degrees to it (a turn of 150 degrees).
  const std::vector<GdiPointF> spike{{0, 0}, {100, 0}, {100 - 100 * std::cos(M_PI / 6), 100 * std::sin(M_PI / 6)}};
  const double spikeMiter = 1 / std::sin(M_PI / 12);  // about 3.86
  struct Case {
    const char* name;
    GdiFigures figs;
    bool bMiter;
    double limit, reach;
  };
  const Case cases[] = {
      {"straight line", figure({{0, 0}, {100, 0}}, false), true, 10, 1.5},
      {"round joins at a spike", figure(spike, false), false, 10, 1.5},
      {"miter at a spike", figure(spike, false), true, 10, spikeMiter},
      {"spike sharper than the limit is bevelled", figure(spike, false), true, 3, 1.5},
      {"flattened circle", figure(ring, true), true, 10, 1.5},
      {"right angles", figure({{0, 0}, {10, 0}, {10, 10}}, false), true, 10, 1.5},
      // The corner where a closed figure meets its start counts too.
      {"closing corner", figure({{100, 0}, {100 - 100 * std::cos(M_PI / 6), 100 * std::sin(M_PI / 6)}, {0, 0}}, true),
       true, 10, spikeMiter},
      // Left open, only the corner of 75 degrees at the middle point is left.
      {"same spike left open", figure({{100, 0}, {100 - 100 * std::cos(M_PI / 6), 100 * std::sin(M_PI / 6)}, {0, 0}}, false),
       true, 10, 1 / std::sin(75 * M_PI / 360)},
      // Repeated points make no corner of their own.
      {"repeated points", figure({{0, 0}, {10, 0}, {10, 0}, {20, 0}}, false), true, 10, 1.5},
  };
  for (const Case& c : cases) EXPECT_NEAR(GdiStrokeReach(c.figs, c.bMiter, c.limit), c.reach, 1e-6) << c.name;
}

// A wide pen with a fine dash costs what it covers near the picture: a
// 40-px pen of 1-px dashes along a line millions of pixels long inks as one
// from just off the picture (both start a whole number of periods away).
namespace {

std::vector<std::string> FineDashRows(LONG x0, LONG x1) {
  GdiTestCanvas canvas(48, 16);
  LOGBRUSH lb{BS_SOLID, RGB(0, 0, 0), 0};
  const DWORD dashes[2] = {1, 1};
  HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT, 40, &lb, 2, dashes);
  HGDIOBJ old = SelectObject(canvas.dc, pen);
  MoveToEx(canvas.dc, x0, 8, nullptr);
  LineTo(canvas.dc, x1, 8);
  SelectObject(canvas.dc, old);
  DeleteObject(pen);
  return canvas.Rows();
}

}  // namespace

TEST(GdiLine, WidePenWithFineDashesFarOutsideDrawsAsNearOne) {
  const std::vector<std::string> near = FineDashRows(-80, 128);
  EXPECT_NE(near[8].find('#'), std::string::npos) << near[8];
  EXPECT_EQ(FineDashRows(-4000000, 4000000), near);
}

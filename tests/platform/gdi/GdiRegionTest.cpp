/*
 * Checks region arithmetic by taking regions apart into their rectangles and counting pixels, and
 * checks clipping by drawing through a region and comparing the canvas rows. Two 4x4 squares
 * overlapping in a 2x2 corner serve several tests, so the same counts recur: 16 each, 4 shared, 28
 * in the union, 24 in the exclusive or. Rectangles leave out their right and bottom edges
 * throughout. The later tests use coordinates far beyond any picture, where work per row or 32-bit
 * widths would fail.
 */
#include <gtest/gtest.h>

#include <vector>

#include "GdiTestCanvas.h"

namespace {

// Asks for the size first, then fetches a header followed by nCount rectangles. The handle must be
// a valid region, since the header is copied without looking at the size. An empty region gives an
// empty list.
std::vector<RECT> Boxes(HRGN h) {
  const DWORD n = GetRegionData(h, 0, nullptr);
  std::vector<BYTE> buf(n);
  GetRegionData(h, n, buf.data());
  // Copied out rather than cast, as a byte buffer promises no RGNDATAHEADER to the compiler.
  RGNDATAHEADER hdr;
  std::memcpy(&hdr, buf.data(), sizeof hdr);
  std::vector<RECT> out(hdr.nCount);
  if (hdr.nCount) std::memcpy(out.data(), buf.data() + sizeof hdr, hdr.nCount * sizeof(RECT));
  return out;
}

bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Summing areas counts pixels because the rectangles of a region do not overlap. The sum is an
// int, so this suits small regions.
int PixelCount(HRGN h) {
  int n = 0;
  for (const RECT& r : Boxes(h)) n += (r.right - r.left) * (r.bottom - r.top);
  return n;
}

}  // namespace

TEST(GdiRegion, XorOfTwoOverlappingRectanglesIsTheirUnionWithoutTheOverlap) {
  HRGN a = CreateRectRgn(0, 0, 4, 4), b = CreateRectRgn(2, 2, 6, 6), x = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(CombineRgn(x, a, b, RGN_XOR), COMPLEXREGION);
  EXPECT_EQ(PixelCount(x), 16 + 16 - 2 * 4);
  // Boxes come in bands from top to bottom, left to right within a band. Rows 2 and 3 have two
  // boxes because the overlap, x from 2 to 4, is cut out between them.
  const std::vector<RECT> expected = {{0, 0, 4, 2}, {0, 2, 2, 4}, {4, 2, 6, 4}, {2, 4, 6, 6}};
  const std::vector<RECT> got = Boxes(x);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(Same(got[i], expected[i])) << i;
  RECT box;
  // The bounding box spans the hole as well, and the return value still tells that the region is
  // more than one rectangle.
  EXPECT_EQ(GetRgnBox(x, &box), COMPLEXREGION);
  EXPECT_TRUE(Same(box, RECT{0, 0, 6, 6}));
  EXPECT_FALSE(PtInRegion(x, 3, 3));
  EXPECT_TRUE(PtInRegion(x, 1, 3));
  for (HRGN h : {a, b, x}) DeleteObject(h);
}

TEST(GdiRegion, CombineModesGiveTheirPixelCounts) {
  struct Case {
    // With a and b at 16 pixels and 4 shared: AND 4, OR 16 + 16 - 4 = 28, DIFF 16 - 4 = 12, COPY
    // a's 16, XOR 28 - 4 = 24. The kind is SIMPLEREGION where one rectangle is left.
    int mode;
    int pixels;
    int kind;
  } cases[] = {{RGN_AND, 4, SIMPLEREGION}, {RGN_OR, 28, COMPLEXREGION}, {RGN_DIFF, 12, COMPLEXREGION},
               {RGN_COPY, 16, SIMPLEREGION}, {RGN_XOR, 24, COMPLEXREGION}};
  for (const auto& c : cases) {
    HRGN a = CreateRectRgn(0, 0, 4, 4), b = CreateRectRgn(2, 2, 6, 6), x = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(x, a, b, c.mode), c.kind) << c.mode;
    EXPECT_EQ(PixelCount(x), c.pixels) << c.mode;
    for (HRGN h : {a, b, x}) DeleteObject(h);
  }
  HRGN a = CreateRectRgn(0, 0, 1, 1);
  // Mode 9 is no combine mode, and RGN_OR needs its second source; both report ERROR.
  EXPECT_EQ(CombineRgn(a, a, a, 9), ERROR);
  EXPECT_EQ(CombineRgn(a, a, nullptr, RGN_OR), ERROR);
  DeleteObject(a);
}

TEST(GdiRegion, EllipticRegionOfAFiveByFiveBoxHas21Pixels) {
  HRGN e = CreateEllipticRgn(0, 0, 5, 5);
  // The rows hold 3, 5, 5, 5 and 3 pixels: the full 25 less the four corners.
  EXPECT_EQ(PixelCount(e), 21);
  EXPECT_FALSE(PtInRegion(e, 0, 0));
  EXPECT_TRUE(PtInRegion(e, 2, 0));
  EXPECT_FALSE(PtInRegion(e, 4, 4));
  // The right edge is exclusive, so x = 5 lies outside even at the middle row.
  EXPECT_FALSE(PtInRegion(e, 5, 2));
  DeleteObject(e);
}

TEST(GdiRegion, PolygonRegionFollowsTheFillRule) {
  // Two overlapping squares in one contour list: alternate drops the overlap.
  const POINT pts[8] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {2, 2}, {6, 2}, {6, 6}, {2, 6}};
  const INT counts[2] = {4, 4};
  HRGN alt = CreatePolyPolygonRgn(pts, counts, 2, ALTERNATE);
  HRGN wind = CreatePolyPolygonRgn(pts, counts, 2, WINDING);
  // Both squares run the same way round, so the overlap is wound twice. Alternate drops its 4
  // pixels from both, 32 - 8 = 24; winding keeps them once, 32 - 4 = 28.
  EXPECT_EQ(PixelCount(alt), 24);
  EXPECT_EQ(PixelCount(wind), 28);
  // Only ALTERNATE and WINDING are fill modes, so 7 gives no region.
  EXPECT_EQ(CreatePolyPolygonRgn(pts, counts, 2, 7), nullptr);
  DeleteObject(alt);
  DeleteObject(wind);
}

TEST(GdiRegion, ClipByXorThenDrawingPaintsOnlyTheXor) {
  GdiTestCanvas c(6, 6);
  HRGN a = CreateRectRgn(0, 0, 4, 4), b = CreateRectRgn(2, 2, 6, 6);
  SelectClipRgn(c.dc, a);
  EXPECT_EQ(ExtSelectClipRgn(c.dc, b, RGN_XOR), COMPLEXREGION);
  DeleteObject(a);  // the context keeps its own copy
  DeleteObject(b);
  RECT all{0, 0, 6, 6};
  FillRect(c.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // GetClipRgn fills an existing region, so an empty one is made first. It returns 1 when a clip
  // is set.
  HRGN got = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetClipRgn(c.dc, got), 1);
  EXPECT_EQ(PixelCount(got), 24);
  DeleteObject(got);
  SelectClipRgn(c.dc, nullptr);
  const std::vector<std::string> expected = {"####..", "####..", "##..##", "##..##", "..####", "..####"};
  EXPECT_EQ(c.Rows(), expected);
}

TEST(GdiRegion, ClipRectanglesNarrowAndWiden) {
  GdiTestCanvas c(8, 1);
  EXPECT_EQ(IntersectClipRect(c.dc, 1, 0, 7, 1), SIMPLEREGION);
  // The clip goes from 1..7 to 1..3 and 5..7, and OR with 7..8 then stretches the second part to
  // 5..8. The blackness therefore lands on x = 1, 2, 5, 6 and 7.
  EXPECT_EQ(ExcludeClipRect(c.dc, 3, 0, 5, 1), COMPLEXREGION);
  HRGN extra = CreateRectRgn(7, 0, 8, 1);
  ExtSelectClipRgn(c.dc, extra, RGN_OR);
  DeleteObject(extra);
  PatBlt(c.dc, 0, 0, 8, 1, BLACKNESS);
  SelectClipRgn(c.dc, nullptr);
  EXPECT_EQ(c.Rows()[0], ".##..###");
  // A null region means "no clip" for RGN_COPY; with RGN_AND there is nothing to combine, hence
  // ERROR.
  EXPECT_EQ(ExtSelectClipRgn(c.dc, nullptr, RGN_AND), ERROR);
}

TEST(GdiRegion, FillRgnAndOffsetRgn) {
  GdiTestCanvas c(5, 3);
  HRGN r = CreateRectRgn(0, 0, 2, 1);
  // Moves the region itself by (2, 1), so the 2x1 box lands on x = 2 and 3 of row 1.
  EXPECT_EQ(OffsetRgn(r, 2, 1), SIMPLEREGION);
  FillRgn(c.dc, r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  const std::vector<std::string> expected = {".....", "..##.", "....."};
  EXPECT_EQ(c.Rows(), expected);
  DeleteObject(r);
}

TEST(GdiRegion, HugeCoordinatesStayCheap) {
  // A tall rectangle drawn as a polygon is one box, whatever its height.
  const POINT tall[4] = {{0, -100000000}, {5, -100000000}, {5, 100000000}, {0, 100000000}};
  HRGN r = CreatePolygonRgn(tall, 4, ALTERNATE);
  EXPECT_EQ(Boxes(r).size(), 1u);
  EXPECT_TRUE(PtInRegion(r, 2, 0));
  DeleteObject(r);
  // The box is 4,000,000,000 wide and high, more than a signed 32-bit value holds, so its size
  // needs wider arithmetic.
  HRGN e = CreateEllipticRgn(-2000000000, -2000000000, 2000000000, 2000000000);
  EXPECT_TRUE(PtInRegion(e, 0, 0));
  DeleteObject(e);
}

// A polygon region built within a box has the whole region's pixels there
// and none elsewhere, whatever the fill rule and however far the polygon
// reaches.
TEST(GdiRegion, PolygonRegionWithinABoxIsTheWholeRegionCutToIt) {
  struct Case {
    const char* name;
    std::vector<POINT> pts;
    int mode;
  };
  const Case cases[] = {
      {"triangle inside", {{5, 5}, {40, 10}, {12, 44}}, ALTERNATE},
      {"long thin wedge", {{-3000, -2000}, {3000, 40}, {-3000, 30}}, ALTERNATE},
      {"self-crossing star, winding", {{24, -900}, {900, 800}, {-900, -300}, {900, -300}, {-900, 800}}, WINDING},
      {"self-crossing star, alternate", {{24, -900}, {900, 800}, {-900, -300}, {900, -300}, {-900, 800}}, ALTERNATE},
      {"wholly outside", {{100, 100}, {200, 100}, {150, 300}}, ALTERNATE},
  };
  // Starts at negative coordinates, so a cut that assumed an origin of 0 would show.
  const RECT box{-3, -2, 50, 45};
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.pts.size());
    HRGN whole = CreatePolygonRgn(c.pts.data(), n, c.mode);
    HRGN cut = CreateRectRgn(box.left, box.top, box.right, box.bottom);
    CombineRgn(whole, whole, cut, RGN_AND);
    HRGN within = GdiCreatePolygonRgnIn(c.pts.data(), n, c.mode, box);
    // The triangle wholly outside must still give a region, an empty one, and not null.
    ASSERT_NE(within, nullptr) << c.name;
    EXPECT_TRUE(EqualRgn(whole, within)) << c.name;
    DeleteObject(within);
    DeleteObject(cut);
    DeleteObject(whole);
  }
  // A polygon spanning a hundred million rows, within a picture.
  const POINT huge[3] = {{-100000000, -100000000}, {100000000, 24}, {-100000000, 100000000}};
  HRGN within = GdiCreatePolygonRgnIn(huge, 3, ALTERNATE, RECT{0, 0, 48, 48});
  RECT got{};
  // Around rows 0 to 47 the triangle's right edge is close to x = 100,000,000 and its left edge at
  // -100,000,000, so it covers the box completely and one rectangle comes back.
  EXPECT_EQ(GetRgnBox(within, &got), SIMPLEREGION);
  EXPECT_EQ(got.left, 0);
  EXPECT_EQ(got.top, 0);
  EXPECT_EQ(got.right, 48);
  EXPECT_EQ(got.bottom, 48);
  DeleteObject(within);
  EXPECT_EQ(GdiCreatePolygonRgnIn(huge, 3, 7, RECT{0, 0, 48, 48}), nullptr);
}

/*
 * Checks the symbol outline helpers against numbers worked out by hand. Most tests build a vector
 * symbol in memory, wrap it in a _PNTPAT entry and ask for its main colour, bounds or area;
 * GdiAreaRegion turns an area into an HRGN, which the test measures, compares and then deletes.
 * The circle and region union helpers are called directly. The last two tests share one blend and
 * run it on a plain device context and through a graphics object, reading pixels back from the
 * target.
 */
#include "draw/StyleOutline.h"

#include <gtest/gtest.h>

#include <memory>

#include "draw/GdiCanvas.h"
#include "draw/PaintCanvas.h"
#include "draw/StyleDrawFixtures.h"
#include "platform/gdi/GdiTestCanvas.h"

namespace {

// Gives only the bounding box, with right and bottom exclusive. Two different shapes can share it,
// so tests that care about the shape use EqualRgn instead.
RECT Box(HRGN rgn) {
  RECT r{};
  GetRgnBox(rgn, &r);
  return r;
}

TEST(StyleOutline, MainColorIsTheLastVisiblePart) {
  VSymbolBuilder invisible = TestSymbol(0, 0, 10, 10);
  AddTestLine(invisible, TestPartPen(RGB(1, 0, 0), kPenNull), {{0, 0}, {10, 10}});
  AddTestPolygon(invisible, TestPartBrush(RGB(2, 0, 0), kPatternHollow), {{0, 0}, {10, 0}, {10, 10}});
  // Neither part paints anything (a null pen and a hollow brush), so the caller's fallback colour
  // comes back.
  const _PNTPAT none = TestSymbolEntry(invisible);
  EXPECT_EQ(PntPatMainColor(&none, RGB(9, 9, 9)), RGB(9, 9, 9));

  VSymbolBuilder b = TestSymbol(0, 0, 10, 10);
  AddTestLine(b, TestPartPen(RGB(1, 0, 0)), {{0, 0}, {10, 10}});
  AddTestPolygon(b, TestPartBrush(RGB(2, 0, 0)), {{0, 0}, {10, 0}, {10, 10}});
  // The last part has a null pen and is passed over, so the answer is the polygon's 2 and not this
  // line's 3 or the first line's 1.
  AddTestLine(b, TestPartPen(RGB(3, 0, 0), kPenNull), {{0, 0}, {10, 10}});
  const _PNTPAT some = TestSymbolEntry(b);
  EXPECT_EQ(PntPatMainColor(&some, 0), RGB(2, 0, 0));

  // A truncated symbol is not walked.
  _PNTPAT cut = some;
  // Only the end of the block is missing, yet the fallback is expected: visible parts before the
  // cut do not count.
  cut.Image = StyleBlock::FromBytes(b.Bytes().data(), b.Bytes().size() - 30);
  EXPECT_EQ(PntPatMainColor(&cut, RGB(9, 9, 9)), RGB(9, 9, 9));
  EXPECT_EQ(PntPatMainColor(nullptr, RGB(9, 9, 9)), RGB(9, 9, 9));
}

TEST(StyleOutline, CircleBoxes) {
  int x, y, w, h;
  std::vector<POINT> list;
  // A radius of 0.4 gets the box of radius 1: the corner is 10 - 1 = 9 and the side 2 * 1 + 1 = 3.
  CirclePartBoxF({10, 10}, {10.4, 10}, &x, &y, &w, &h, nullptr, 1.0);
  EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{9, 9, 3, 3}));
  CirclePartBoxI({50, 50}, {60, 50}, &x, &y, &w, &h, &list, 1.0);
  EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{40, 40, 21, 21}));
  // The first point is repeated at the end to close the outline, so 17 points make 16 sides.
  EXPECT_EQ(list.size(), 17u);
  EXPECT_EQ(list.front().x, list.back().x);
  // The last argument scales the height alone: the radius is 500, and 500 * 0.5 = 250 gives the
  // height 501. This larger circle also gets more points than the one of radius 10.
  CirclePartBoxI({1000, 1000}, {1500, 1000}, &x, &y, &w, &h, &list, 0.5);
  EXPECT_EQ(list.size(), 181u);
  EXPECT_EQ(h, 2 * 250 + 1);

  double fx, fy, fw, fh;
  std::vector<_FPOINT> outline;
  // Unlike the integer boxes, this returns the centre rather than the corner, and sizes without
  // the extra pixel: 2 * 3 = 6 wide and 6 * 2 = 12 high.
  CirclePartOutlineF({1.5, 2.5}, {4.5, 2.5}, &fx, &fy, &fw, &fh, &outline, 2.0);
  EXPECT_DOUBLE_EQ(fx, 1.5);
  EXPECT_DOUBLE_EQ(fy, 2.5);
  EXPECT_DOUBLE_EQ(fw, 6.0);
  EXPECT_DOUBLE_EQ(fh, 12.0);
  EXPECT_EQ(outline.size(), 181u);
}

TEST(StyleOutline, RegionUnion) {
  EXPECT_EQ(PaintCanvas::RegionUnion(nullptr, nullptr), nullptr);
  HRGN a = CreateRectRgn(0, 0, 10, 10);
  // With one null argument the other handle itself comes back, not a copy, so the result must not
  // be deleted as a second region.
  EXPECT_EQ(PaintCanvas::RegionUnion(a, nullptr), a);
  EXPECT_EQ(PaintCanvas::RegionUnion(nullptr, a), a);
  HRGN b = CreateRectRgn(20, 0, 30, 10);
  HRGN u = PaintCanvas::RegionUnion(a, b);
  ASSERT_NE(u, nullptr);
  EXPECT_NE(u, a);
  EXPECT_TRUE(PtInRegion(u, 5, 5));
  EXPECT_TRUE(PtInRegion(u, 25, 5));
  // x = 15 lies in the gap between the two rectangles, which tells a true union from their common
  // bounding box.
  EXPECT_FALSE(PtInRegion(u, 15, 5));
  DeleteObject(u);
}

TEST(StyleOutline, SymbolRegion) {
  // A 10 x 10 mm square polygon with its hot spot in the middle, at 25.4 dpi (1 px per mm).
  VSymbolBuilder b = TestSymbol(0, 0, 10, 10);
  AddTestPolygon(b, TestPartBrush(0), {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
  const _PNTPAT entry = TestSymbolEntry(b, 5, 5);
  // At 254 dpi a millimetre is 10 px, so the square is 100 px wide, and its hot spot (5, 5) puts
  // it 50 px to each side of (100, 100).
  HRGN plain = GdiAreaRegion(PntPatSymbolArea(&entry, {100, 100}, 0, 0, 254, 0, 0));
  ASSERT_NE(plain, nullptr);
  RECT r = Box(plain);
  EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{50, 50, 150, 150}));
  DeleteObject(plain);
  // Width 20 mm doubles it.
  HRGN wide = GdiAreaRegion(PntPatSymbolArea(&entry, {100, 100}, 20, 0, 254, 0, 0));
  r = Box(wide);
  EXPECT_EQ((std::vector<int>{r.left, r.right}), (std::vector<int>{0, 200}));
  DeleteObject(wide);

  // A circle of radius 20 px: growing by 1 mm at 96 dpi (d = -3) unites the
  // shrunk ellipse with the unshrunk one, so the region is the unshrunk ellipse.
  VSymbolBuilder c = TestSymbol(-10, -10, 10, 10);
  // The second point sets the radius: 20 * 25.4 / 96 mm is 20 px at the 96 dpi used below.
  AddTestPolygon(c, TestPartBrush(0), {{0, 0}, {20 * 25.4 / 96, 0}}, true);
  const _PNTPAT circle = TestSymbolEntry(c);
  HRGN grown = GdiAreaRegion(PntPatSymbolArea(&circle, {50, 50}, 0, 0, 96, 0, 1.0));
  HRGN bare = GdiAreaRegion(PntPatSymbolArea(&circle, {50, 50}, 0, 0, 96, 0, 0.0));
  ASSERT_NE(grown, nullptr);
  EXPECT_TRUE(EqualRgn(grown, bare));
  r = Box(bare);
  // The low edges are 50 - 20 = 30; the high edges, exclusive, lie 2 px past 50 + 20.
  EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{30, 30, 72, 72}));
  DeleteObject(grown);
  DeleteObject(bare);

  // A default entry has no symbol to outline, and its area converts to a null handle rather than
  // to an empty region.
  _PNTPAT bitmap;
  EXPECT_EQ(GdiAreaRegion(PntPatSymbolArea(&bitmap, {0, 0}, 0, 0, 96, 0, 0)), nullptr);
}

TEST(StyleOutline, GrownPolygonAddsTheOffsetToTheRight) {
  // A bar drawn left to right, then up, left and down on the device: its
  // offset copy lies 3 px (1 mm at 96 dpi) to the right of travel, outside
  // on every side, so the union reaches 3 px past the bare bar all round.
  VSymbolBuilder b = TestSymbol(0, 0, 10, 2);
  AddTestPolygon(b, TestPartBrush(0), {{0, 0}, {10, 0}, {10, 2}, {0, 2}, {0, 0}});
  const _PNTPAT entry = TestSymbolEntry(b);
  HRGN bare = GdiAreaRegion(PntPatSymbolArea(&entry, {100, 100}, 0, 0, 96, 0, 0));
  // Only the last argument differs from the bare call. 1 mm at 96 dpi is 3.78 px, of which 3 whole
  // pixels count.
  HRGN grown = GdiAreaRegion(PntPatSymbolArea(&entry, {100, 100}, 0, 0, 96, 0, 1.0));
  ASSERT_NE(bare, nullptr);
  ASSERT_NE(grown, nullptr);
  RECT rb = Box(bare), rg = Box(grown);
  EXPECT_EQ((std::vector<int>{rg.left, rg.top, rg.right, rg.bottom}),
            (std::vector<int>{rb.left - 3, rb.top - 3, rb.right + 3, rb.bottom + 3}));
  // Drawn the other way round the offset falls inside, and the union is the bare bar.
  VSymbolBuilder back = TestSymbol(0, 0, 10, 2);
  // The same four corners in the opposite order; the direction of travel alone decides on which
  // side the offset copy falls.
  AddTestPolygon(back, TestPartBrush(0), {{0, 0}, {0, 2}, {10, 2}, {10, 0}, {0, 0}});
  const _PNTPAT reversed = TestSymbolEntry(back);
  HRGN inner = GdiAreaRegion(PntPatSymbolArea(&reversed, {100, 100}, 0, 0, 96, 0, 1.0));
  ASSERT_NE(inner, nullptr);
  // The bare region is compared once more here, so it may only be deleted after this.
  EXPECT_TRUE(EqualRgn(inner, bare));
  DeleteObject(bare);
  DeleteObject(grown);
  DeleteObject(inner);
}

TEST(StyleOutline, BoundsAndKeepWhite) {
  VSymbolBuilder b = TestSymbol(0, 0, 10, 10);
  AddTestLine(b, TestPartPen(0), {{1, 2}, {5, -1}});
  AddTestPolygon(b, TestPartBrush(0), {{4, 4}, {6, 4}}, true);
  // The hot spot (1, 1) is subtracted from every coordinate. The line becomes (0, 1) to (4, -2),
  // and the circle of radius 2 about (3, 3) spans 1 to 5, which together give the bounds below.
  const _PNTPAT entry = TestSymbolEntry(b, 1, 1);
  StyleBounds bounds;
  ASSERT_EQ(PntPatSymbolBounds(&entry, &bounds), 1);
  EXPECT_EQ(bounds.empty, 0);
  EXPECT_DOUBLE_EQ(bounds.minX, 0);
  EXPECT_DOUBLE_EQ(bounds.minY, -2);
  EXPECT_DOUBLE_EQ(bounds.maxX, 5);
  EXPECT_DOUBLE_EQ(bounds.maxY, 5);
  _PNTPAT empty;
  EXPECT_EQ(PntPatSymbolBounds(&empty, &bounds), 0);

  // White survives recolouring; the grey is replaced by the second colour.
  EXPECT_EQ(KeepWhite(0xFFFFFF, 0x0000FF), 0xFFFFFFu);
  EXPECT_EQ(KeepWhite(0x808080, 0x0000FF), 0x0000FFu);
}

// A black picture's 4 x 4 corner blended on at (2, 2) at half opacity.
void BlendBlackCorner(PaintCanvas& canvas, PaintCanvas::Picture& source) {
  source.Fill(RGB(0, 0, 0));
  PaintCanvas::PictureTransfer blend;
  // Source and target sizes are equal, so nothing is stretched, and pixels 2 to 5 are covered in
  // both directions.
  blend.x = blend.y = 2, blend.w = blend.h = blend.sw = blend.sh = 4;
  // Black at 128 of 255 over white leaves 255 - 128 = 127, the value both callers expect within 2.
  blend.alpha = 128;
  canvas.PutPicture(source, blend);
}

TEST(StyleOutline, PictureBlendsOnWithoutGraphics) {
  GdiTestCanvas target(8, 8);
  const std::unique_ptr<PaintCanvas> canvas = MakePaintCanvas(nullptr, target.dc);
  const std::unique_ptr<PaintCanvas::Picture> source = PaintCanvas::Picture::MakeExact(*canvas, 8, 8);
  ASSERT_NE(source, nullptr);
  BlendBlackCorner(*canvas, *source);
  const COLORREF mid = target.At(3, 3);
  EXPECT_NEAR(GetRValue(mid), 127, 2);
  // (1, 1) and (6, 6) are the diagonal neighbours just outside the blended square.
  EXPECT_EQ(target.At(1, 1), RGB(255, 255, 255));
  EXPECT_EQ(target.At(6, 6), RGB(255, 255, 255));
}

}  // namespace

#include "draw/HxGdiTestSurface.h"

namespace {

TEST(StyleOutlineGdip, PictureBlendsOnThroughTheGraphics) {
  HxGdiTestSurface target(8, 8);
  const std::unique_ptr<PaintCanvas> canvas = MakePaintCanvas(target.g, target.dc);
  const std::unique_ptr<PaintCanvas::Picture> source = PaintCanvas::Picture::MakeExact(*canvas, 8, 8);
  ASSERT_NE(source, nullptr);
  // GDI+ must not be handed a bitmap that is still selected into a device context, so the handle
  // is noted here to show afterwards that the picture has it selected again.
  HGDIOBJ bitmap = GetCurrentObject(source->Dc(), OBJ_BITMAP);
  BlendBlackCorner(*canvas, *source);
  // The low byte is enough, since the blend of black and white is a grey.
  EXPECT_NEAR(static_cast<int>(target.At(3, 3) & 0xFF), 127, 2);
  EXPECT_EQ(target.At(1, 1), 0xFFFFFFu);
  EXPECT_EQ(target.At(6, 6), 0xFFFFFFu);
  // The source keeps its bitmap.
  EXPECT_EQ(GetCurrentObject(source->Dc(), OBJ_BITMAP), bitmap);
}

}  // namespace

/*
 * Plays small metafiles, built in memory by EmfTestWriter, onto a test canvas and checks both the
 * pixels and the counts the player returns. Each test writes records, turns them into bytes and
 * hands them to PlayInto, which makes the handle, plays it into a rectangle and deletes it again.
 * The counts tell drawn records from skipped ones, while the sampled pixels show where the drawing
 * landed. RedSquare is the shared known-good picture: tests add bad records to it and check that
 * the square still appears.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/emf/EmfPlay.h"
#include "platform/emf/EmfTestWriter.h"
#include "platform/gdi/GdiTestCanvas.h"

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255), kWhite = RGB(255, 255, 255);

// Plays the metafile into the canvas rectangle and keeps the counts.
EmfPlayStats PlayInto(GdiTestCanvas& canvas, const std::vector<uint8_t>& bytes, const RECT& rect, BOOL* result = nullptr) {
  // The handle belongs to this function and is deleted below once played. The check is an EXPECT
  // because a gtest ASSERT cannot be used in a function that returns a value.
  HENHMETAFILE mf = SetEnhMetaFileBits(UINT(bytes.size()), bytes.data());
  EXPECT_NE(mf, nullptr);
  EmfPlayStats stats;
  const BOOL r = PlayEnhMetaFileStats(canvas.dc, mf, &rect, &stats);
  if (result) *result = r;
  DeleteEnhMetaFile(mf);
  return stats;
}

// A 40 x 40 picture: a red filled square (10..30) outlined in blue.
EmfTestWriter RedSquare() {
  EmfTestWriter w(40, 40);
  // Slots 1 and 2 are used because slot 0 of a metafile's handle table stands for the metafile
  // itself.
  w.Pen(1, 0, 1, 0xFF0000);  // blue in COLORREF order
  w.Brush(2, 0x0000FF);      // red
  w.Select(1);
  w.Select(2);
  // Type 86 stores the points as 16-bit pairs.
  w.Points(86, {{10, 10}, {30, 10}, {30, 30}, {10, 30}});
  return w;
}

}  // namespace

TEST(EmfPlay, FillsAndOutlinesAPolygonScaledIntoTheRectangle) {
  GdiTestCanvas canvas(80, 80);
  EmfTestWriter w = RedSquare();
  BOOL ok = FALSE;
  const EmfPlayStats s = PlayInto(canvas, w.Bytes(), RECT{0, 0, 80, 80}, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(s.skipped, 0);
  // The five are the pen, the brush, two selections and the polygon; the header and end records
  // are not counted.
  EXPECT_EQ(s.played, 5);
  // The 40-pixel frame doubled: the square covers 20..60.
  EXPECT_EQ(canvas.At(40, 40), kRed);
  EXPECT_EQ(canvas.At(10, 10), kWhite);
  EXPECT_EQ(canvas.At(70, 70), kWhite);
  // The top edge at y = 10 is scaled to y = 20, where the pen's blue covers the fill.
  EXPECT_EQ(canvas.At(40, 20), kBlue);
}

TEST(EmfPlay, LinesPolylinesBeziersRectanglesEllipses) {
  GdiTestCanvas canvas(40, 40);
  EmfTestWriter w(40, 40);
  w.Pen(1, 0, 1, 0x000000);
  w.Select(1);
  w.MoveTo(2, 2);
  w.LineTo(37, 2);
  // Type 4 holds 32-bit points and type 85 below 16-bit ones, so both layouts are read.
  w.Points(4, {{2, 6}, {37, 6}});
  w.Points(85, {{2, 12}, {12, 20}, {26, 4}, {37, 12}});
  // The high bit marks a stock object, so the rest is a stock number and not a slot. With no brush
  // the shapes below stay hollow.
  w.Select(0x80000000u | 5);  // NULL_BRUSH
  w.Rectangle(2, 22, 18, 38);
  w.Ellipse(22, 22, 38, 38);
  const EmfPlayStats s = PlayInto(canvas, w.Bytes(), RECT{0, 0, 40, 40});
  EXPECT_EQ(s.skipped, 0);
  EXPECT_EQ(canvas.At(20, 2), RGB(0, 0, 0));
  EXPECT_EQ(canvas.At(20, 6), RGB(0, 0, 0));
  EXPECT_EQ(canvas.At(2, 30), RGB(0, 0, 0));
  EXPECT_EQ(canvas.At(10, 30), kWhite);  // hollow
  // The curve's exact row at x = 20 is left open. Rows 7 to 20 lie between the line at y = 6 and
  // the shapes starting at y = 22, so a black pixel there belongs to the curve.
  int bezier = 0;
  for (int y = 7; y < 21; ++y) bezier += canvas.At(20, y) == RGB(0, 0, 0);
  EXPECT_GE(bezier, 1);
}

TEST(EmfPlay, TextAndDibsDraw) {
  GdiTestCanvas canvas(60, 60);
  EmfTestWriter w(60, 60);
  // Each of the 2 x 2 source pixels becomes a 10 x 10 block: red and green on top, blue and black
  // below.
  w.StretchDib(0, 0, 20, 20, 2, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0x000000});
  // A negative height asks for a character height of 20, not a cell height.
  w.Font(1, -20, u"Arial");
  w.Select(1);
  w.TextColour(0x000000);
  w.BkMode(1);
  w.Text(24, 30, u"AB");
  const EmfPlayStats s = PlayInto(canvas, w.Bytes(), RECT{0, 0, 60, 60});
  EXPECT_EQ(s.skipped, 0);
  EXPECT_EQ(canvas.At(5, 5), RGB(255, 0, 0));    // top-left source pixel
  EXPECT_EQ(canvas.At(15, 15), RGB(0, 0, 0));    // bottom-right
  EXPECT_EQ(canvas.At(5, 15), RGB(0, 0, 255));
  // Glyph shapes and smoothing vary with the font in use, so dark pixels are counted instead of
  // fixed ones being tested. The area starts at x = 24, clear of the bitmap that ends at 20.
  int dark = 0;
  for (int y = 30; y < 55; ++y)
    for (int x = 24; x < 60; ++x) dark += GetRValue(canvas.At(x, y)) < 128;
  EXPECT_GT(dark, 10);
}

TEST(EmfPlay, UnknownAndMalformedRecordsAreSkippedAndCounted) {
  GdiTestCanvas canvas(40, 40);
  EmfTestWriter w = RedSquare();
  w.Words(115, {0});                      // SETLAYOUT: not played
  w.Words(86, {0, 0, 0, 0, 1000});        // a polygon claiming 1000 points it lacks
  // The writer declares 8 handles by default, so slot 7 is in range but was never filled, whereas
  // 99 below is out of range.
  w.Words(37, {7});                       // an empty object slot
  w.Words(38, {99, 0, 1, 0, 0});          // a pen slot beyond the handle count
  w.Words(34, {uint32_t(-3)});            // restoring a state never saved
  const EmfPlayStats s = PlayInto(canvas, w.Bytes(), RECT{0, 0, 40, 40});
  // The five good records keep their count, and each bad one adds one to skipped without ending
  // the walk.
  EXPECT_EQ(s.played, 5);
  EXPECT_EQ(s.skipped, 5);
  EXPECT_EQ(canvas.At(20, 20), kRed);
}

TEST(EmfPlay, EmfPlusOnlyDrawsNothingAndDualFilesPlayTheirEmfPart) {
  GdiTestCanvas canvas(40, 40);
  EmfTestWriter only(40, 40);
  only.EmfPlusComment();
  EmfPlayStats s = PlayInto(canvas, only.Bytes(), RECT{0, 0, 40, 40});
  // The comment is counted by itself and not as played; beside real drawing records, as in the
  // second file, it does not stop them.
  EXPECT_EQ(s.emfPlus, 1);
  EXPECT_EQ(s.played, 0);
  EmfTestWriter dual = RedSquare();
  dual.EmfPlusComment();
  s = PlayInto(canvas, dual.Bytes(), RECT{0, 0, 40, 40});
  EXPECT_EQ(s.emfPlus, 1);
  EXPECT_EQ(canvas.At(20, 20), kRed);
}

TEST(EmfPlay, ABrokenRecordEndsTheWalkAndTheDcIsRestored) {
  GdiTestCanvas canvas(40, 40);
  std::vector<uint8_t> bytes = RedSquare().Bytes();
  // The last record before the end claims more bytes than remain.
  const size_t eof = bytes.size() - 20;
  const uint32_t huge = 0x1000;
  // The end record is 20 bytes long with its type first, so its size field sits at offset 4. It
  // now claims 4096 bytes where 20 remain.
  std::memcpy(&bytes[eof + 4], &huge, 4);
  HGDIOBJ penBefore = GetCurrentObject(canvas.dc, OBJ_PEN);
  BOOL ok = TRUE;
  const EmfPlayStats s = PlayInto(canvas, bytes, RECT{0, 0, 40, 40}, &ok);
  // Failure does not undo the drawing: the square played before the broken record stays on the
  // canvas.
  EXPECT_FALSE(ok);
  EXPECT_EQ(s.truncated, 1);
  EXPECT_EQ(canvas.At(20, 20), kRed);
  EXPECT_EQ(GetCurrentObject(canvas.dc, OBJ_PEN), penBefore);
  XFORM xf;
  GetWorldTransform(canvas.dc, &xf);
  EXPECT_EQ(xf.eM11, 1.0f);
  EXPECT_EQ(xf.eDx, 0.0f);
}

TEST(EmfPlay, WorldTransformsAndSavedStates) {
  GdiTestCanvas canvas(40, 40);
  EmfTestWriter w(40, 40);
  w.Brush(1, 0x0000FF);
  w.Select(1);
  w.Select(0x80000000u | 8);  // NULL_PEN
  w.SaveDc();
  // The order is eM11, eM12, eM21, eM22, eDx, eDy: no scaling, and a shift of 20 to the right.
  const float move[6] = {1, 0, 0, 1, 20, 0};
  uint32_t words[6];
  // The record needs the bit patterns of the floats; converting the values would store 1 instead
  // of 0x3F800000.
  std::memcpy(words, move, sizeof words);
  w.Words(35, {words[0], words[1], words[2], words[3], words[4], words[5]});
  w.Rectangle(0, 0, 10, 10);  // drawn at 20..30
  // -1 returns to the latest saved state. Brush and pen were selected before the save, so the
  // second rectangle still has them.
  w.RestoreDc(-1);
  w.Rectangle(0, 30, 10, 40);  // untransformed again
  const EmfPlayStats s = PlayInto(canvas, w.Bytes(), RECT{0, 0, 40, 40});
  EXPECT_EQ(s.skipped, 0);
  EXPECT_EQ(canvas.At(24, 4), kRed);
  EXPECT_EQ(canvas.At(4, 4), kWhite);
  EXPECT_EQ(canvas.At(4, 34), kRed);
}

TEST(EmfPlay, OutOfRangeCoordinatesAndFontSizesAreSkipped) {
  GdiTestCanvas canvas(40, 40);
  EmfTestWriter w = RedSquare();
  // The 32-bit form is needed here, since the 16-bit one would cut 1 << 27 down to 0.
  w.Points(3, {{0, 0}, {1 << 27, 0}, {0, 10}});  // beyond the 27-bit coordinate range
  w.Ellipse(-(1 << 30), -(1 << 30), 1 << 30, 1 << 30);
  w.Font(3, -(1 << 20), u"Arial");  // a font a million units high
  const EmfPlayStats s = PlayInto(canvas, w.Bytes(), RECT{0, 0, 40, 40});
  EXPECT_EQ(s.played, 5);
  EXPECT_EQ(s.skipped, 3);
  EXPECT_EQ(canvas.At(20, 20), kRed);
  // The triangle and the ellipse would both cover this pixel if they were drawn.
  EXPECT_EQ(canvas.At(2, 2), kWhite);
}

/*
 * Checks HTML labels by two means: the block corners that PlaceText reports and the pixels it
 * leaves on a white 240 x 240 bitmap. With a draw argument of 0 the call fills the four corners
 * and leaves the bitmap blank; with 1 it puts down ink. Tests therefore measure first and draw
 * with the same arguments afterwards, so that the corners tell where ink may lie. In a level label
 * corner 1 is the top left, 2 the top right and 0 the bottom left. Ink is judged by pixel counts
 * against thresholds, not by comparing whole images.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "PaintFixture.h"
#include "platform/text/TextGdi.h"
#include "draw/GdiCanvas.h"
#include "render/paint/TextPainter.h"
#include "util/HxWideText.h"
#include "support/TestDataPath.h"

namespace {

LOGFONTW Arial(LONG height, LONG weight = 400) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  // Copies five characters without a terminator; the zero-initialised structure supplies it.
  std::char_traits<char16_t>::copy(lf.lfFaceName, u"Arial", 5);
  return lf;
}

// A white picture, black text, transparent background.
struct HtmlPicture : PaintPicture {
  // The base class is built before this member, so dc already exists when the canvas takes it.
  GdiCanvas canvas{dc};
  HtmlPicture() : PaintPicture(240, 240) {
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, 0);
    RECT all{0, 0, 240, 240};
    HBRUSH white = CreateSolidBrush(0xFFFFFF);
    FillRect(dc, &all, white);
    DeleteObject(white);
  }
  // The right and bottom edges are exclusive. The rectangle is first cut to the bitmap, so a box
  // reaching past the edge reads no pixel outside it, and an empty one gives 0.
  int Count(RECT r, bool (*test)(COLORREF)) const {
    int n = 0;
    for (int y = std::max<int>(r.top, 0); y < std::min<int>(r.bottom, 240); ++y)
      for (int x = std::max<int>(r.left, 0); x < std::min<int>(r.right, 240); ++x) n += test(Pixel(x, y));
    return n;
  }
  // Gives the plain GDI advance of a string, the yardstick for block widths. The previous font
  // goes back into dc before the new one is deleted, because a GDI font must not be deleted while
  // it is selected.
  int Width(const std::u16string& s, const LOGFONTW& lf) {
    HFONT f = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc, f);
    SIZE sz{};
    GetTextExtentPoint32W(dc, s.data(), int(s.size()), &sz);
    SelectObject(dc, old);
    DeleteObject(f);
    return sz.cx;
  }
};

// A COLORREF keeps red in its low byte, then green, then blue: 0x0000FF passes, while 0xFF0000,
// which is blue, fails.
bool Reddish(COLORREF c) { return (c & 0xFF) > 128 && ((c >> 8) & 0xFF) < 100 && ((c >> 16) & 0xFF) < 100; }
bool Inked(COLORREF c) { return (c & 0xFFFFFF) != 0xFFFFFF; }

TextLabelArgs Html(double angle = 0, int align = 0) {
  TextLabelArgs a;
  a.bHtml = 1;
  a.dAngle = angle;
  a.nLabelAlign = align;
  return a;
}

TEST(TextPainterHtml, StyleSheetOfARedSixteenPixelArial) {
  // A 16-pixel font at 96 dpi is 16 * 72 / 96 = 12 points, and the headings scale from there: h1
  // by 1.4 to 16.80, h6 by 0.65 to 7.80. The colour is a COLORREF, so 0x0000FF must come out as
  // #ff0000. The caller's own rules close the sheet.
  const std::u16string sheet = TextPainter::HtmlStyleSheet(Arial(16), 96, 0x0000FF, u"td {color:blue}");
  const std::u16string expected =
      u"body {font-size: 12.00pt; color:#ff0000; font-family:\"Arial\"}\r\n"
      u"p {font-size: 12.00pt; color:#ff0000; font-family:\"Arial\"; font-weight:bold}\r\n"
      u"h1 {font-size: 16.80pt; color:#ff0000; font-family:\"Arial\"; font-weight:bold}\r\n"
      u"h2 {font-size: 15.60pt; color:#ff0000; font-family:\"Arial\"; font-weight:bold}\r\n"
      u"h3 {font-size: 14.40pt; color:#ff0000; font-family:\"Arial\"; font-weight:bold}\r\n"
      u"h4 {font-size: 12.00pt; color:#ff0000; font-family:\"Arial\"; font-weight:normal}\r\n"
      u"h5 {font-size: 10.80pt; color:#ff0000; font-family:\"Arial\"; font-weight:normal}\r\n"
      u"h6 {font-size: 7.80pt; color:#ff0000; font-family:\"Arial\"; font-weight:normal}\r\n"
      u"pre {font-size: 10.80pt; font-family:\"Arial\";}\r\n"
      u"code {color:#990000; font-family:\"Arial\"}\r\n"
      u"a:link {text-decoration:none; color:blue}\r\n"
      u"a:hover {text-decoration:underline; color:blue}\r\n"
      u"sub {font-size:65%; vertical-align:bottom}\r\n"
      u"sup {font-size:65%; vertical-align:top}\r\n"
      u"big {font-size:125%}\r\n"
      u"small {font-size:75%}\r\n"
      u".cpp-comment {color:green; font-style:italic}\r\n"
      u"td {color:blue}";
  EXPECT_EQ(sheet, expected);
}

TEST(TextPainterHtml, MeasuresTheBlockAndDrawsNothing) {
  HtmlPicture pic;
  TextPainter tp;
  tp.SetDpi(96);
  POINT q[4];
  tp.PlaceText(pic.canvas, {100, 100}, u"<b>Map</b>", Arial(-20), Html(), 0, q);
  EXPECT_EQ(pic.Count({0, 0, 240, 240}, Inked), 0);
  // The drawer takes the height as a cell height (its absolute value), and bold doubles the weight.
  const int w = pic.Width(u"Map", Arial(20, 800)) + 1;
  EXPECT_EQ(q[1].x, 100);
  EXPECT_EQ(q[1].y, 100);
  EXPECT_EQ(q[2].x - q[1].x, w);
  EXPECT_EQ(q[2].y, 100);
  EXPECT_GT(q[0].y - q[1].y, 15);  // one line of a 20-pixel font
  EXPECT_EQ(q[0].x, 100);

  // Turned by 90 degrees and centred: the block grows by 5 % + 2 and stands upright, centred on the anchor.
  POINT t[4];
  tp.PlaceText(pic.canvas, {100, 100}, u"<b>Map</b>", Arial(-20), Html(90, 1 | 4), 0, t);
  // The cast drops the fraction before 2 is added: a w of 41 gives 43.05, cut to 43, then 45.
  const int wt = static_cast<int>(w * 1.05) + 2;
  // Corners 1 and 2 span the top edge, which now runs up the device, so y falls along it while x
  // stays put.
  EXPECT_NEAR(t[1].y - t[2].y, wt, 1);
  EXPECT_NEAR(t[1].x, t[2].x, 1);
  // Corners 0 and 2 lie opposite each other, so their midpoint is the centre of the block.
  EXPECT_NEAR((t[0].x + t[2].x) / 2.0, 100, 1);
  EXPECT_NEAR((t[0].y + t[2].y) / 2.0, 100, 1);
}

TEST(TextPainterHtml, DrawsRunsNotTags) {
  HtmlPicture pic;
  TextPainter tp;
  tp.SetDpi(96);
  POINT q[4];
  const std::u16string text = u"<font color=red><b>Tokyo</b></font><br><small>13,960,000</small>";
  tp.PlaceText(pic.canvas, {20, 20}, text, Arial(-20), Html(), 0, q);
  tp.PlaceText(pic.canvas, {20, 20}, text, Arial(-20), Html(), 1, nullptr);
  const RECT box{q[1].x, q[1].y, q[2].x, q[0].y};
  // The first 22 rows take in the first line of the 20-pixel font; the rows below them belong to
  // the small second line.
  EXPECT_GT(pic.Count({box.left, box.top, box.right, box.top + 22}, Reddish), 20);  // the red first line
  EXPECT_GT(pic.Count({box.left, box.top + 22, box.right, box.bottom}, Inked), 20);
  EXPECT_EQ(pic.Count({box.right + 2, 0, 240, 240}, Inked), 0);  // nothing of the tags beyond the block
  EXPECT_EQ(pic.Count({0, box.bottom + 2, 240, 240}, Inked), 0);
}

TEST(TextPainterHtml, TurnedLabelsStandOnTheAnchor) {
  HtmlPicture pic;
  TextPainter tp;
  tp.SetDpi(96);
  tp.PlaceText(pic.canvas, {120, 200}, u"<b>River</b>", Arial(-20), Html(90), 1, nullptr);
  // Turned counter-clockwise: the text runs upwards from the anchor, to its right only by the line height.
  EXPECT_GT(pic.Count({120, 100, 145, 200}, Inked), 30);
  // Ink in either of these side strips would mean that the text ran sideways or leaned to the left
  // of its anchor.
  EXPECT_EQ(pic.Count({150, 0, 240, 240}, Inked), 0);
  EXPECT_EQ(pic.Count({0, 0, 115, 240}, Inked), 0);
}

TEST(TextPainterHtml, InlinePicturesComeFromTheAllowedFoldersOnly) {
  HtmlPicture pic;
  TextPainter tp;
  tp.SetDpi(96);
  // The fixture folder holds a 4 x 2 picture whose first pixel is red.
  tp.SetHtmlPictureFolders({HxU16FromUtf8(KvtTestDataPath("draw/html").string())});
  POINT q[4];
  const std::u16string text = u"<img src=four-by-two.png width=400% height=400%>";
  tp.PlaceText(pic.canvas, {20, 20}, text, Arial(-20), Html(), 0, q);
  // 4 pixels at 400 % are 16, plus the one pixel that a block is wider than its content.
  EXPECT_EQ(q[2].x - q[1].x, 17);
  tp.PlaceText(pic.canvas, {20, 20}, text, Arial(-20), Html(), 1, nullptr);
  // Enlarged four times, the red first pixel covers about 20 to 23 both ways, so this point lies
  // inside it.
  EXPECT_TRUE(Reddish(pic.Pixel(21, 21)));
  for (const char16_t* outside : {u"<img src=\"../../etc/passwd\">x", u"<img src=/etc/hostname>x"}) {
    tp.PlaceText(pic.canvas, {20, 100}, outside, Arial(-20), Html(), 0, q);
    EXPECT_EQ(q[2].x - q[1].x, pic.Width(u"x", Arial(20)) + 1);  // no room taken
  }
}

TEST(TextPainterHtml, HugeMarkupDrawsWithinThePicture) {
  HtmlPicture pic;
  TextPainter tp;
  tp.SetDpi(96);
  std::u16string nest;
  // None of the 100 tables is closed, so the x sits 100 levels deep.
  for (int i = 0; i < 100; ++i) nest += u"<table><tr><td>";
  nest += u"x";
  POINT q[4];
  for (const std::u16string& text : {std::u16string(u"<font size=100000px>W</font>"), nest}) {
    tp.PlaceText(pic.canvas, {0, 0}, text, Arial(-20), Html(), 0, q);
    EXPECT_LE(q[0].y - q[1].y, 4 * 240 + 64);  // fonts at most four times the picture's height
    // No count follows: the step passes if drawing such markup returns at all.
    tp.PlaceText(pic.canvas, {0, 0}, text, Arial(-20), Html(), 1, nullptr);
  }
}

TEST(TextPainterHtml, DrawHtmlTextMeasuresAndDraws) {
  HtmlPicture pic;
  TextPainter tp;
  tp.SetDpi(96);
  POINT q[4] = {};
  tp.DrawHtmlText(pic.canvas, {30, 30}, u"<b>x</b>", Arial(-20), 0, 0, 0, q, 0x90000000);
  EXPECT_EQ(q[1].x, 30);
  EXPECT_GT(q[2].x, 30);
  EXPECT_EQ(pic.Count({0, 0, 240, 240}, Inked), 0);
  // Repeats the call with drawing on and no corner array; the corners measured above then bound
  // the ink count.
  tp.DrawHtmlText(pic.canvas, {30, 30}, u"<b>x</b>", Arial(-20), 0, 0, 1, nullptr, 0);
  EXPECT_GT(pic.Count({q[1].x, q[1].y, q[2].x, q[0].y}, Inked), 5);
}

}  // namespace

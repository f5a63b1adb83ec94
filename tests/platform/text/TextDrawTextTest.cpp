/*
 * Checks DrawTextW from the outside in two ways. Measuring tests pass DT_CALCRECT and compare the
 * rectangle that comes back with widths and heights the same device context reports for the lines
 * expected, so few pixel counts are written down. Drawing tests select a white 32-bit bitmap into
 * the context, draw black text and scan for pixels that are no longer white. Both rest on one
 * helper that owns a context with its font selected; a test that adds a bitmap has to release it
 * itself.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/gdi/GdiDc.h"
#include "platform/text/TextGdi.h"

namespace {

struct FontDc {
  HDC dc;
  HFONT font;
  explicit FontDc(const char16_t* face, LONG height = -16) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = FW_NORMAL;
    // The name is copied without its terminator; the zeroed structure supplies it. A face name may
    // therefore have at most 31 characters, since lfFaceName holds 32.
    std::char_traits<char16_t>::copy(lf.lfFaceName, face, std::char_traits<char16_t>::length(face));
    dc = CreateCompatibleDC(nullptr);
    font = CreateFontIndirectW(&lf);
    SelectObject(dc, font);
  }
  ~FontDc() {
    // The context goes first, so the font is no longer selected anywhere when it is deleted.
    DeleteDC(dc);
    DeleteObject(font);
  }
  int Width(const std::u16string& s) const {
    SIZE sz{};
    GetTextExtentPoint32W(dc, s.data(), int(s.size()), &sz);
    return sz.cx;
  }
  int LineHeight() const {
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    return tm.tmHeight;
  }
};

struct CalcCase {
  std::u16string text;
  int width;         // layout width; -1: as wide as the widest expected line
  UINT format;
  std::vector<std::u16string> lines;  // the lines expected
};

// Measures one case and derives what to expect from its list of lines: the height is the line
// height times their number, the right edge comes from the widest of them.
void CheckCalc(const FontDc& f, const CalcCase& c) {
  int widest = 0;
  for (const auto& l : c.lines) widest = std::max(widest, f.Width(l));
  // One pixel more than the widest expected line: that line fits, while the whole text on one line
  // does not, so the break has to fall where the case says.
  const int width = c.width >= 0 ? c.width : widest + 1;
  // Starting away from the origin with no height shows that the bottom is counted from the top,
  // and that left and top are left alone.
  RECT rc{10, 20, 10 + width, 20};
  const int h = DrawTextW(f.dc, c.text.data(), int(c.text.size()), &rc, c.format | DT_CALCRECT);
  EXPECT_EQ(h, f.LineHeight() * int(c.lines.size()));
  EXPECT_EQ(rc.bottom, 20 + h);
  // The right edge moves both ways: a 1000 pixel layout shrinks to its text, and a 20 pixel one
  // grows to hold a word that cannot be broken.
  EXPECT_NEAR(rc.right, 10 + widest, 1);
  EXPECT_EQ(rc.left, 10);
  EXPECT_EQ(rc.top, 20);
}

TEST(TextDrawText, CalcRectLatin) {
  FontDc f(u"Arial");
  // The alphabet is one word wider than its 20 pixels, so it stays on one line. DT_SINGLELINE
  // drops the line feed, which makes "one\ntwo" as wide as "onetwo". A single & is a prefix mark
  // without width and && measures as one &, unless DT_NOPREFIX is given.
  const CalcCase cases[] = {
      {u"the quick brown fox", -1, DT_WORDBREAK, {u"the quick", u"brown fox"}},
      {u"the quick brown fox", 1000, DT_WORDBREAK, {u"the quick brown fox"}},
      {u"abcdefghijklmnopqrstuvwxyz", 20, DT_WORDBREAK, {u"abcdefghijklmnopqrstuvwxyz"}},
      {u"one\r\ntwo\nthree", 1000, 0, {u"one", u"two", u"three"}},
      {u"one\ntwo", 1000, DT_SINGLELINE, {u"onetwo"}},
      {u"a&b &&c", 1000, 0, {u"ab &c"}},
      {u"a&b", 1000, DT_NOPREFIX, {u"a&b"}},
  };
  for (const CalcCase& c : cases) {
    // Narrowing each character is enough here because these texts are plain ASCII.
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    CheckCalc(f, c);
  }
}

TEST(TextDrawText, CalcRectJapanese) {
  FontDc f(u"MS Gothic");
  const int em = f.Width(u"\u65E5");
  // The layout widths below count in whole characters, so the test stops if a full-width character
  // is not 16 pixels wide.
  ASSERT_EQ(em, 16);
  // In the first case 3 * 16 + 2 = 50 pixels hold three characters (48) but not four (64). In the
  // second, 34 pixels would hold the first two characters, yet the second moves down because the
  // full stop after it may not start a line. In the third, with Latin at half an em, 32 + 8 + 24
  // fills the 64 pixels exactly.
  const CalcCase cases[] = {
      // Three full-width characters a line.
      {u"\u65E5\u672C\u8A9E\u306E\u6587\u5B57\u5217\u3067\u3059", 3 * em + 2, DT_WORDBREAK,
       {u"\u65E5\u672C\u8A9E", u"\u306E\u6587\u5B57", u"\u5217\u3067\u3059"}},
      // A full stop does not begin a line: it stays with the character before it.
      {u"\u65E5\u672C\u3002\u8A9E", 2 * em + 2, DT_WORDBREAK, {u"\u65E5", u"\u672C\u3002", u"\u8A9E"}},
      // Latin words inside Japanese break at the word.
      {u"\u5730\u56F3 map data", 4 * em, DT_WORDBREAK, {u"\u5730\u56F3 map", u"data"}},
  };
  for (const CalcCase& c : cases) CheckCalc(f, c);
}

TEST(TextDrawText, CentredSingleLineLandsInTheMiddle) {
  FontDc f(u"Arial", -20);
  HBITMAP bm = GdiBitmap::Create(200, 60, 32, false, true);
  for (int y = 0; y < 60; ++y) bm->FillSpan(y, 0, 200, 0xFFFFFF);
  SelectObject(f.dc, bm);
  SetBkMode(f.dc, TRANSPARENT);
  RECT rc{0, 0, 200, 60};
  EXPECT_GT(DrawTextW(f.dc, u"HH", 2, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE), 0);
  int l = 200, r = 0, t = 60, b = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 200; ++x)
      if ((bm->GetPixel(x, y) & 0xFFFFFF) != 0xFFFFFF) {
        l = std::min(l, x); r = std::max(r, x); t = std::min(t, y); b = std::max(b, y);
      }
  EXPECT_NEAR((l + r) / 2.0, 100, 2);
  // DT_VCENTER centres the line's cell, not its ink. H leaves the descent empty, so its ink lies a
  // little off row 30 and needs a wider tolerance than the columns do.
  EXPECT_NEAR((t + b) / 2.0, 30, 4);
  SelectObject(f.dc, GetStockObject(DEFAULT_GUI_FONT));
  // Deleting the context releases the bitmap before the bitmap is deleted. The helper's destructor
  // will still delete a context, so it is given a new one.
  DeleteDC(f.dc);
  f.dc = CreateCompatibleDC(nullptr);
  DeleteObject(bm);
}

TEST(TextDrawText, ExpandedTabsWidenTheMeasuredLine) {
  FontDc f(u"Arial");
  TEXTMETRICW tm{};
  GetTextMetricsW(f.dc, &tm);
  const int ave = tm.tmAveCharWidth;
  struct Case { std::u16string text; int width; };
  // Stops lie 8 average widths apart by default. The "a" ends before the first stop, so "a\tb" and
  // "\tb" measure the same, and a second tab moves on to 16.
  const Case cases[] = {
      {u"a\tb", 8 * ave + f.Width(u"b")},
      {u"\tb", 8 * ave + f.Width(u"b")},
      {u"a\t\tb", 16 * ave + f.Width(u"b")},
  };
  for (const Case& c : cases) {
    RECT rc{10, 0, 10, 0};
    EXPECT_GT(DrawTextW(f.dc, c.text.data(), int(c.text.size()), &rc, DT_EXPANDTABS | DT_SINGLELINE | DT_CALCRECT), 0);
    EXPECT_NEAR(rc.right - rc.left, c.width, 1);
  }
}

// With DT_TABSTOP the high byte of the format is the tab stop in average
// character widths (and cannot carry DT_CALCRECT, so this draws).
TEST(TextDrawText, ExpandedTabPutsTheTextAfterItAtTheStop) {
  FontDc f(u"Arial", -20);
  HBITMAP bm = GdiBitmap::Create(300, 40, 32, false, true);
  SelectObject(f.dc, bm);
  SetBkMode(f.dc, TRANSPARENT);
  TEXTMETRICW tm{};
  GetTextMetricsW(f.dc, &tm);
  const int ave = tm.tmAveCharWidth;
  struct Case { std::u16string text; UINT format; int x; };
  // With 4 in the high byte one tab leads to 4 average widths; with 3, two tabs lead to 6.
  const Case cases[] = {
      {u"\tH", DT_EXPANDTABS, 8 * ave},
      {u"\tH", DT_EXPANDTABS | DT_TABSTOP | (4u << 8), 4 * ave},
      {u"\t\tH", DT_EXPANDTABS | DT_TABSTOP | (3u << 8), 6 * ave},
  };
  for (const Case& c : cases) {
    // The cases share one bitmap, so the ink of the case before has to be wiped.
    for (int y = 0; y < 40; ++y) bm->FillSpan(y, 0, 300, 0xFFFFFF);
    RECT rc{0, 0, 300, 40};
    EXPECT_GT(DrawTextW(f.dc, c.text.data(), int(c.text.size()), &rc, c.format | DT_SINGLELINE), 0);
    int l = 300;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 300; ++x)
        if ((bm->GetPixel(x, y) & 0xFFFFFF) != 0xFFFFFF) l = std::min(l, x);
    // H begins slightly right of its origin, hence the 3 pixels of play.
    EXPECT_NEAR(l, c.x, 3) << c.format;
  }
  SelectObject(f.dc, GetStockObject(DEFAULT_GUI_FONT));
  DeleteObject(bm);
}

TEST(TextDrawText, EndEllipsisCutsALongLine) {
  FontDc f(u"Arial", -16);
  HBITMAP bm = GdiBitmap::Create(300, 40, 32, false, true);
  SelectObject(f.dc, bm);
  SetBkMode(f.dc, TRANSPARENT);
  // The rightmost inked column of a line drawn into (0, 0)-(width, 40).
  auto right = [&](const std::u16string& text, int width, UINT format) {
    for (int y = 0; y < 40; ++y) bm->FillSpan(y, 0, 300, 0xFFFFFF);
    RECT rc{0, 0, width, 40};
    DrawTextW(f.dc, text.data(), int(text.size()), &rc, format | DT_SINGLELINE);
    // Stays -1 when nothing was inked.
    int r = -1;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 300; ++x)
        if ((bm->GetPixel(x, y) & 0xFFFFFF) != 0xFFFFFF) r = std::max(r, x);
    return r;
  };
  const std::u16string longText = u"HHHHHHHHHHHHHHHHHHHH";
  const int dots = f.Width(u"...");
  ASSERT_GT(dots, 0);
  // Cut: the dots end inside the rectangle, and what fits is kept before them.
  const int width = f.Width(u"HHHH") + dots + 2;
  // DT_NOCLIP matters here: with clipping, a line that ran too far would be cut at the rectangle
  // and still pass.
  EXPECT_LE(right(longText, width, DT_END_ELLIPSIS | DT_NOCLIP), width);
  // The 2 spare pixels have no room for a fifth H, so the result has to end where "HHHH..." ends.
  EXPECT_NEAR(right(longText, width, DT_END_ELLIPSIS | DT_NOCLIP), right(u"HHHH...", 300, DT_NOCLIP), 1);
  // Without the flag the text runs on (clipped by the rectangle only when asked).
  EXPECT_GT(right(longText, width, DT_NOCLIP), width);
  // A text that fits is drawn as it is.
  EXPECT_EQ(right(u"HH", 300, DT_END_ELLIPSIS), right(u"HH", 300, 0));
  SelectObject(f.dc, GetStockObject(DEFAULT_GUI_FONT));
  DeleteObject(bm);
}

// DrawTextW returns the height of the text, so zero stands for failure. One argument is bad in
// each call while the others are usable.
TEST(TextDrawText, BadArgumentsGiveZero) {
  FontDc f(u"Arial");
  RECT rc{0, 0, 10, 10};
  EXPECT_EQ(DrawTextW(nullptr, u"a", 1, &rc, 0), 0);
  EXPECT_EQ(DrawTextW(f.dc, u"a", 1, nullptr, 0), 0);
  EXPECT_EQ(DrawTextW(f.dc, nullptr, 3, &rc, 0), 0);
}

}  // namespace

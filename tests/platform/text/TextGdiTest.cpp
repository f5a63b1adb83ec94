/*
 * Checks text drawing and measuring through the GDI calls, along with the faces, shaping and glyph
 * images beneath them. Most tests draw on a small white canvas and look at the box of changed
 * pixels or at single pixels, and take the expected size from GetTextExtentPoint32W on the same
 * context. Where no simple number exists, two ways of drawing the same thing are compared: a world
 * transform against an escapement or a moved origin, and cached glyph images against cairo alone.
 * The last test does the same for extents, comparing repeated measurements with a fresh shaping.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "platform/gdi/GdiDc.h"
#include "platform/text/TextGdi.h"
#include "platform/text/TextGlyphCache.h"
#include "platform/text/TextShape.h"
#include "platform/text/TextTestFont.h"

namespace {

LOGFONTW MakeFont(const char16_t* face, LONG height, LONG width = 0, LONG esc = 0) {
  return TextTestFont(face, height, width, esc);
}

// A 32-bit white memory context with a font selected.
struct Canvas {
  HDC dc = nullptr;
  HBITMAP bm = nullptr;
  HFONT font = nullptr;
  Canvas(int w, int h, const LOGFONTW& lf) {
    dc = CreateCompatibleDC(nullptr);
    bm = GdiBitmap::Create(w, h, 32, false, true);
    // White is what Ink takes for untouched, so the whole bitmap starts that way.
    for (int y = 0; y < h; ++y) bm->FillSpan(y, 0, w, 0xFFFFFF);
    SelectObject(dc, bm);
    font = CreateFontIndirectW(&lf);
    SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
  }
  ~Canvas() {
    // The context goes first, so neither the bitmap nor the font is still selected when it is
    // deleted.
    DeleteDC(dc);
    DeleteObject(bm);
    DeleteObject(font);
  }
  // The box of pixels that are not white; false when there are none.
  bool Ink(RECT& r) const {
    bool any = false;
    for (int y = 0; y < bm->Height(); ++y)
      for (int x = 0; x < bm->Width(); ++x)
        if ((bm->GetPixel(x, y) & 0xFFFFFF) != 0xFFFFFF) {
          // The first inked pixel sets the box, and later ones widen it. Right and bottom lie one
          // past the last inked pixel, so right - left is the width. r keeps its old value when
          // nothing is inked.
          if (!any) r = RECT{x, y, x + 1, y + 1};
          r.left = std::min<LONG>(r.left, x); r.right = std::max<LONG>(r.right, x + 1);
          r.top = std::min<LONG>(r.top, y); r.bottom = std::max<LONG>(r.bottom, y + 1);
          any = true;
        }
    return any;
  }
};

TEST(TextFace, NegativeHeightIsTheEmInPixels) {
  auto face = TextFace::FromLogFont(MakeFont(u"Arial", -12));
  ASSERT_TRUE(face);
  EXPECT_DOUBLE_EQ(face->EmPx(), 12.0);
  const TEXTMETRICW& tm = face->Metrics();
  EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
  EXPECT_GE(tm.tmHeight, 12);
  EXPECT_LE(tm.tmHeight, 16);
}

TEST(TextFace, PositiveHeightIsTheCellHeight) {
  auto face = TextFace::FromLogFont(MakeFont(u"MS Gothic", 20));
  ASSERT_TRUE(face);
  EXPECT_NEAR(face->Metrics().tmHeight, 20, 1);
  // A positive height covers ascent and descent together, so the em has to come out smaller than
  // the 20 pixels asked for.
  EXPECT_LT(face->EmPx(), 20.0);
}

TEST(TextFace, WindowsFaceNamesFindInstalledFonts) {
  struct Case { const char16_t* name; const char* family; };
  // Full-width spellings of the Japanese names and the @ form have to reach the same family as the
  // plain names.
  const Case cases[] = {
      {u"MS Gothic", "IPAGothic"},
      {u"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF", "IPAGothic"},
      {u"MS Mincho", "IPAMincho"},
      {u"\uFF2D\uFF33 \u660E\u671D", "IPAMincho"},
      {u"MS UI Gothic", "IPAPGothic"},
      {u"Meiryo", "IPAPGothic"},
      {u"@MS Gothic", "IPAGothic"},
  };
  for (const Case& c : cases) {
    auto face = TextFace::FromLogFont(MakeFont(c.name, -16));
    ASSERT_TRUE(face);
    EXPECT_EQ(face->File().family, c.family);
  }
  for (const char16_t* latin : {u"Arial", u"Times New Roman", u"Century", u"Courier New"}) {
    auto face = TextFace::FromLogFont(MakeFont(latin, -16));
    ASSERT_TRUE(face);
    EXPECT_NE(face->File().path.find(".ttf"), std::string::npos);
  }
}

TEST(TextGdi, WidthScalingChangesTheAdvanceInProportion) {
  Canvas a(10, 10, MakeFont(u"Arial", -20));
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(a.dc, &tm));
  SIZE natural{};
  ASSERT_TRUE(GetTextExtentPoint32W(a.dc, u"Hello world", 11, &natural));
  // lfWidth asks for an average character width. Twice the natural average should double the
  // extent while the height stays as it was.
  Canvas b(10, 10, MakeFont(u"Arial", -20, tm.tmAveCharWidth * 2));
  SIZE wide{};
  ASSERT_TRUE(GetTextExtentPoint32W(b.dc, u"Hello world", 11, &wide));
  // The average width and the extents are whole pixels, so the ratio cannot be held to exactly 2.
  EXPECT_NEAR(double(wide.cx) / natural.cx, 2.0, 0.05);
  EXPECT_EQ(wide.cy, natural.cy);
}

TEST(TextGdi, TextOutInksInsideTheCell) {
  Canvas c(200, 60, MakeFont(u"Arial", -20));
  SetTextColor(c.dc, RGB(0, 0, 0));
  ASSERT_TRUE(TextOutW(c.dc, 10, 10, u"Hxg", 3));
  SIZE sz{};
  GetTextExtentPoint32W(c.dc, u"Hxg", 3, &sz);
  RECT ink{};
  ASSERT_TRUE(c.Ink(ink));
  EXPECT_GE(ink.left, 10);
  // One pixel over the advance is allowed for a smoothed edge.
  EXPECT_LE(ink.right, 10 + sz.cx + 1);
  EXPECT_GE(ink.top, 10);
  EXPECT_LE(ink.bottom, 10 + sz.cy);
}

TEST(TextGdi, OpaqueModeFillsTheCellWithTheBackground) {
  Canvas c(100, 40, MakeFont(u"Arial", -16));
  SetBkMode(c.dc, OPAQUE);
  SetBkColor(c.dc, RGB(255, 0, 0));
  ASSERT_TRUE(TextOutW(c.dc, 5, 5, u"ab", 2));
  SIZE sz{};
  GetTextExtentPoint32W(c.dc, u"ab", 2, &sz);
  // The bitmap gives red in the high byte, 0xFF0000, whereas RGB(255, 0, 0) as a COLORREF has it
  // in the low one.
  EXPECT_EQ(c.bm->GetPixel(5, 5) & 0xFFFFFF, 0xFF0000u);
  // The last pixel of the cell: it starts at (5, 5) and is sz.cx by sz.cy, so the corner lies at 5
  // + size - 1.
  EXPECT_EQ(c.bm->GetPixel(5 + sz.cx - 1, 5 + sz.cy - 1) & 0xFFFFFF, 0xFF0000u);
  // One column beyond the cell's edge is left out of the check; the next has to be white still.
  EXPECT_EQ(c.bm->GetPixel(5 + sz.cx + 1, 5) & 0xFFFFFF, 0xFFFFFFu);
}

TEST(TextGdi, ExtTextOutClipsToItsRectangle) {
  Canvas c(200, 40, MakeFont(u"Arial", -20));
  const RECT rc{0, 0, 30, 40};
  ASSERT_TRUE(ExtTextOutW(c.dc, 5, 5, ETO_CLIPPED, &rc, u"WWWWWW", 6, nullptr));
  RECT ink{};
  ASSERT_TRUE(c.Ink(ink));
  // The box ends one past the ink, so 30 means that column 29 is the last one touched. Six W at
  // this size are far wider than that.
  EXPECT_LE(ink.right, 30);
}

TEST(TextGdi, TextTurnedBy90DegreesRunsUpwards) {
  Canvas c(80, 200, MakeFont(u"Arial", -20, 0, 900));
  // With baseline alignment, (40, 180) lies on the baseline itself, so the ink can be checked
  // against column 40.
  SetTextAlign(c.dc, TA_LEFT | TA_BASELINE);
  ASSERT_TRUE(TextOutW(c.dc, 40, 180, u"Hello", 5));
  SIZE sz{};
  GetTextExtentPoint32W(c.dc, u"Hello", 5, &sz);
  RECT ink{};
  ASSERT_TRUE(c.Ink(ink));
  // Upwards from (40, 180): the ink is about as tall as the text is long, and left of the baseline.
  EXPECT_NEAR(ink.bottom - ink.top, sz.cx, 4);
  EXPECT_LE(ink.bottom, 181);
  EXPECT_LE(ink.right, 41);
  // The letters rise less than one em, 20 pixels, from the baseline, which points left once the
  // text is turned.
  EXPECT_GE(ink.left, 40 - 20);
}

TEST(TextGdi, CharAbcWidthsAddUpToTheAdvance) {
  Canvas c(10, 10, MakeFont(u"Arial", -32));
  ABC abc[3]{};
  ASSERT_TRUE(GetCharABCWidthsW(c.dc, u'A', u'C', abc));
  SIZE sz{};
  GetTextExtentPoint32W(c.dc, u"A", 1, &sz);
  // A and C are signed because ink may reach outside the advance. B is unsigned and is cast, so
  // that a negative A or C adds up properly.
  EXPECT_EQ(abc[0].abcA + int(abc[0].abcB) + abc[0].abcC, sz.cx);
  EXPECT_GT(abc[0].abcB, 10u);
  // A range whose first character comes after its last is refused.
  EXPECT_FALSE(GetCharABCWidthsW(c.dc, 5, 4, abc));
}

TEST(TextShape, VerticalFaceTurnsCjkAndKeepsLatinAlongTheBaseline) {
  auto face = TextFace::FromLogFont(MakeFont(u"@MS Gothic", -20));
  ASSERT_TRUE(face);
  ASSERT_TRUE(face->IsVertical());
  const TextRun run = TextShape(*face, u"\u65E5\u672CAB");
  ASSERT_EQ(run.glyphs.size(), 4u);
  EXPECT_TRUE(run.glyphs[0].bSideways);
  EXPECT_TRUE(run.glyphs[1].bSideways);
  EXPECT_FALSE(run.glyphs[2].bSideways);
  EXPECT_FALSE(run.glyphs[3].bSideways);
  // Full-width characters advance a whole em, Latin about half of one.
  EXPECT_NEAR(run.glyphs[1].x - run.glyphs[0].x, 20, 0.5);
  EXPECT_NEAR(run.glyphs[3].x - run.glyphs[2].x, 10, 0.5);
}

}  // namespace

namespace {

// Draws "Hello" at (0,0) through a world transform and returns the ink box.
bool InkThrough(const XFORM& xf, const LOGFONTW& lf, RECT& ink, UINT align = TA_LEFT | TA_BASELINE) {
  // The text is drawn at logical (0, 0), so the translation in the transform decides where it
  // lands on the canvas.
  Canvas c(200, 200, lf);
  // SetWorldTransform needs the advanced graphics mode, so this has to come first.
  SetGraphicsMode(c.dc, GM_ADVANCED);
  if (!SetWorldTransform(c.dc, &xf)) return false;
  SetTextAlign(c.dc, align);
  if (!TextOutW(c.dc, 0, 0, u"Hello", 5)) return false;
  return c.Ink(ink);
}

bool Near(const RECT& a, const RECT& b, int tol) {
  return std::abs(a.left - b.left) <= tol && std::abs(a.top - b.top) <= tol && std::abs(a.right - b.right) <= tol &&
         std::abs(a.bottom - b.bottom) <= tol;
}

}  // namespace

TEST(TextGdi, WorldRotationTurnsTheGlyphsLikeEscapement) {
  // A world rotation by +90 degrees turns x towards y (down the device): in
  // GDI's terms that is clockwise, the escapement of 2700; -90 is 900.
  struct Case { float sin; LONG esc; };
  for (const Case k : {Case{1, 2700}, Case{-1, 900}}) {
    // With sin = 1 a point (x, y) goes to (50 - y, 50 + x): (10, 0) lands on (50, 60), so the text
    // runs down the canvas.
    const XFORM xf{0, k.sin, -k.sin, 0, 50, 50};
    RECT turned{};
    ASSERT_TRUE(InkThrough(xf, MakeFont(u"Arial", -20), turned));
    // The reference has no transform. It is drawn at (50, 50), where the transform puts the
    // logical origin, so the two boxes can be compared directly.
    Canvas ref(200, 200, MakeFont(u"Arial", -20, 0, k.esc));
    SetTextAlign(ref.dc, TA_LEFT | TA_BASELINE);
    ASSERT_TRUE(TextOutW(ref.dc, 50, 50, u"Hello", 5));
    RECT esc{};
    ASSERT_TRUE(ref.Ink(esc));
    EXPECT_TRUE(Near(turned, esc, 2)) << k.esc << ": " << turned.left << "," << turned.top << "," << turned.right
                                      << "," << turned.bottom << " vs " << esc.left << "," << esc.top << ","
                                      << esc.right << "," << esc.bottom;
  }
}

TEST(TextGdi, WorldScaleDoublesTheInk) {
  RECT one{}, two{};
  ASSERT_TRUE(InkThrough(XFORM{1, 0, 0, 1, 20, 20}, MakeFont(u"Arial", -16), one, TA_LEFT | TA_TOP));
  ASSERT_TRUE(InkThrough(XFORM{2, 0, 0, 2, 20, 20}, MakeFont(u"Arial", -16), two, TA_LEFT | TA_TOP));
  EXPECT_NEAR(two.right - two.left, 2 * (one.right - one.left), 3);
  EXPECT_NEAR(two.bottom - two.top, 2 * (one.bottom - one.top), 3);
  // The gap between the origin at 20 and the ink has to double too: ink starting 2 pixels in at
  // scale 1 starts 4 in at scale 2.
  EXPECT_NEAR(two.left - 20, 2 * (one.left - 20), 2);
  EXPECT_NEAR(two.top - 20, 2 * (one.top - 20), 2);
}

TEST(TextGdi, TranslationAloneDrawsTheSamePixelsAsMovingTheText) {
  LOGFONTW lf = MakeFont(u"Arial", -17);
  lf.lfUnderline = TRUE;
  Canvas moved(120, 60, lf), world(120, 60, lf);
  SetBkMode(moved.dc, OPAQUE);
  SetBkMode(world.dc, OPAQUE);
  ASSERT_TRUE(TextOutW(moved.dc, 30, 20, u"Agy", 3));
  SetGraphicsMode(world.dc, GM_ADVANCED);
  const XFORM xf{1, 0, 0, 1, 30, 20};
  ASSERT_TRUE(SetWorldTransform(world.dc, &xf));
  ASSERT_TRUE(TextOutW(world.dc, 0, 0, u"Agy", 3));
  // No tolerance: a whole-pixel shift must not change the smoothing of the glyphs, the opaque cell
  // or the underline. The first pixel that differs ends the test.
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 120; ++x) ASSERT_EQ(moved.bm->GetPixel(x, y), world.bm->GetPixel(x, y)) << x << "," << y;
}

TEST(TextGdi, OpaqueRectangleAndClipTurnWithTheWorld) {
  Canvas c(200, 200, MakeFont(u"Arial", -16));
  SetGraphicsMode(c.dc, GM_ADVANCED);
  SetBkColor(c.dc, RGB(255, 0, 0));
  const XFORM xf{0, 1, -1, 0, 100, 100};  // +90 degrees about (100,100)
  ASSERT_TRUE(SetWorldTransform(c.dc, &xf));
  // Logical (0..60, 0..20) lands on device x 80..100, y 100..160.
  const RECT rc{0, 0, 60, 20};
  ASSERT_TRUE(ExtTextOutW(c.dc, 0, 0, ETO_OPAQUE | ETO_CLIPPED, &rc, u"WWWWWWWWWW", 10, nullptr));
  // This is logical (58, 18) and the next one (2, 2): two opposite corners of the rectangle, where
  // the background should show.
  EXPECT_EQ(c.bm->GetPixel(82, 158) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(c.bm->GetPixel(98, 102) & 0xFFFFFF, 0xFF0000u);
  RECT ink{};
  ASSERT_TRUE(c.Ink(ink));
  // Ten W are longer than the 60 units of the rectangle, so ink past row 160 would mean that the
  // clip did not turn with the text.
  EXPECT_TRUE(Near(ink, RECT{80, 100, 100, 160}, 1))
      << ink.left << "," << ink.top << "," << ink.right << "," << ink.bottom;
}

TEST(TextGdi, UnderlineFollowsTheWorldRotation) {
  LOGFONTW lf = MakeFont(u"Arial", -20);
  lf.lfUnderline = TRUE;
  RECT plain{}, under{};
  const XFORM xf{0, 1, -1, 0, 100, 20};
  ASSERT_TRUE(InkThrough(xf, MakeFont(u"Arial", -20), plain));
  ASSERT_TRUE(InkThrough(xf, lf, under));
  // Turned clockwise, the baseline runs down the device and the underline
  // lies left of it (below the text in its own frame).
  EXPECT_NEAR(under.bottom - under.top, plain.bottom - plain.top, 3);
  // "Hello" has no descenders, so without an underline nothing lies clearly beyond the baseline on
  // this side.
  EXPECT_LT(under.left, plain.left);
}

namespace {

// One text call on a white context: the font, the place and alignment, and
// the clip rectangle and background of ExtTextOut.
struct TextCall {
  LOGFONTW lf{};
  std::u16string text;
  int x = 0, y = 0;
  UINT align = TA_LEFT | TA_BASELINE;
  UINT options = 0;
  RECT rc{};
  bool bOpaque = false;
  COLORREF colour = 0;
};

std::vector<COLORREF> Pixels(const TextCall& c, int w, int h) {
  // A new canvas for each call, so no pixel of an earlier drawing can enter the comparison.
  Canvas cv(w, h, c.lf);
  SetTextAlign(cv.dc, c.align);
  SetTextColor(cv.dc, c.colour);
  SetBkColor(cv.dc, RGB(200, 220, 240));
  SetBkMode(cv.dc, c.bOpaque ? OPAQUE : TRANSPARENT);
  // With options at 0 the rectangle is not passed at all; otherwise it serves as clip, as filled
  // area, or as both.
  EXPECT_TRUE(ExtTextOutW(cv.dc, c.x, c.y, c.options, c.options ? &c.rc : nullptr, c.text.data(), UINT(c.text.size()),
                          nullptr));
  std::vector<COLORREF> out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out.push_back(cv.bm->GetPixel(x, y));
  return out;
}

}  // namespace

TEST(TextGdi, EmboldenedAndSlantedFacesFromTheGlyphImagesGiveCairosPixels) {
  // The grid's axis labels (a heavy weight of a font that has none) and other
  // faces FreeType emboldens or slants, drawn from the glyph images and by
  // cairo alone: random texts, sizes, escapements, alignments, clips and
  // backgrounds.
  const char16_t* const families[] = {u"MS UI Gothic", u"MS Gothic", u"MS Mincho", u"Arial"};
  // Mixes digits and compass letters with accents, kerning pairs, descenders, spaces and kanji, so
  // one call may need glyphs of quite different shapes.
  const std::u16string pool = u"0123456789.NSEW\u00b0'\" AVWafgjy \u65e5\u672c\u6771\u4eac";
  constexpr int kW = 180, kH = 120;
  // The seed is fixed, so the call number in a failure message names the same call in each run.
  // Adding or moving an rng() call changes every case after it.
  std::mt19937 rng(9797);
  int synthesised = 0;
  for (int i = 0; i < 160; ++i) {
    TextCall c;
    const LONG weights[] = {FW_NORMAL, FW_BOLD, 800, 900};
    // About two calls in three are level; the rest take any tenth of a degree below 360.
    const LONG esc = rng() % 3 ? 0 : LONG(rng() % 3600);
    c.lf = MakeFont(families[rng() % 4], -LONG(7 + rng() % 30), rng() % 5 ? 0 : LONG(3 + rng() % 12), esc);
    c.lf.lfWeight = weights[rng() % 4];
    c.lf.lfItalic = BYTE(rng() % 3 == 0);
    if (rng() % 6 == 0) c.lf.lfQuality = NONANTIALIASED_QUALITY;
    const int len = 1 + int(rng() % 10);
    for (int k = 0; k < len; ++k) c.text += pool[rng() % pool.size()];
    c.x = 10 + int(rng() % 120), c.y = 20 + int(rng() % 80);
    const UINT aligns[] = {TA_LEFT | TA_BASELINE, TA_CENTER | TA_TOP, TA_RIGHT | TA_BOTTOM, TA_LEFT | TA_TOP};
    c.align = aligns[rng() % 4];
    if (rng() % 3 == 0) {
      c.options = ETO_CLIPPED | (rng() % 4 == 0 ? ETO_OPAQUE : 0);
      const LONG l = LONG(rng() % 120), t = LONG(rng() % 90);
      // The rectangle is 5 to 84 pixels wide and 5 to 44 high, often small enough to cut through
      // the glyphs.
      c.rc = RECT{l, t, l + 5 + LONG(rng() % 80), t + 5 + LONG(rng() % 40)};
    }
    c.bOpaque = rng() % 5 == 0;
    c.colour = rng() % 2 ? RGB(0, 0, 0) : RGB(180, 30, 60);
    auto face = TextFace::FromLogFont(c.lf);
    ASSERT_TRUE(face);
    // Counts the calls whose face really has a made-up weight or slant, for the check after the
    // loop.
    synthesised += face->File().bSynthBold || face->File().bSynthItalic;
    const std::vector<COLORREF> got = Pixels(c, kW, kH);
    std::vector<COLORREF> want;
    {
      // While this object lives, text is drawn by cairo alone. The block ends its life before the
      // next call, which has to use the glyph images again.
      const TextGlyphCache::CairoOnly cairoOnly;
      want = Pixels(c, kW, kH);
    }
    // The canvas has 180 * 120 = 21600 pixels, so the differences are counted and reported once
    // for the call instead of pixel by pixel.
    size_t differ = 0;
    for (size_t k = 0; k < got.size(); ++k) differ += got[k] != want[k];
    EXPECT_EQ(differ, 0u) << "call " << i << " weight " << c.lf.lfWeight << " italic " << int(c.lf.lfItalic)
                          << " height " << c.lf.lfHeight << " escapement " << esc << " options " << c.options;
  }
  // Over half of the 160 calls must use a synthesised face, or the comparison would say little
  // about the emboldened and slanted glyphs it is meant for.
  EXPECT_GT(synthesised, 80);
}

// A text measured again is answered from what its face kept: the advance
// shaped, rounded, whichever face measured what before it, and past the
// most texts a face keeps.
TEST(TextShape, ExtentsMeasuredAgainAreTheShapedAdvance) {
  const auto plain = TextFace::FromLogFont(MakeFont(u"DejaVu Sans", -12));
  const auto vertical = TextFace::FromLogFont(MakeFont(u"@MS Gothic", -20));
  ASSERT_TRUE(plain && vertical);
  // The empty text should measure zero width at full line height. One text is a single character
  // stored as a surrogate pair, and "AV" and "fi" are pairs that fonts often kern or join, so
  // adding up single characters may give another width.
  const std::u16string texts[] = {u"",     u"Paris", u"Ulaanbaatar", u"Rio de Janeiro", u"\u6771\u4eac\u90fd Tokyo",
                                  u"\U0002000B", u"AV", u"fi"};
  // The first pass measures afresh and the second repeats the same texts. After the second, more
  // other texts than a face keeps are measured, so the third pass checks the answers once the
  // store has overflowed. Those texts are all different: the index is split into a run of 0 to 39
  // "i", a small letter and a capital, so index 41 gives "nibA".
  for (int pass = 0; pass < 3; ++pass) {
    // Both faces measure the same texts in turn, so an answer kept for one face and given to the
    // other would show as a wrong width.
    for (const auto& face : {plain, vertical})
      for (const std::u16string& t : texts) {
        const SIZE got = TextRunExtent(*face, t);
        // The expected width is shaped anew each time and rounded to whole pixels, without going
        // through the extent call under test.
        EXPECT_EQ(got.cx, std::lround(TextShape(*face, t).advance)) << pass << " " << int(&t - texts);
        EXPECT_EQ(got.cy, face->Metrics().tmHeight);
      }
    // Enough other texts to make the faces start afresh.
    if (pass == 1)
      for (size_t i = 0; i <= TextAdvances::kMost; ++i) TextRunExtent(*plain, u"n" + std::u16string(i % 40, u'i') + char16_t(u'a' + i / 40 % 26) + char16_t(u'A' + i / 1040));
  }
}

// Strings of the graphics object drawn from the faces' glyph images, against
// the same strings drawn by cairo's show_glyphs: random texts, faces, styles,
// sizes, rendering hints, opaque and translucent colours, world transforms,
// layout rectangles, vertical columns and clips, pixel for pixel; and on many
// threads, the pixels of one. (Gradient and pattern brushes go to cairo.)
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "GdipTestSurface.h"
#include "platform/gdiplus/GdipBrush.h"
#include "platform/gdiplus/GdipFont.h"
#include "platform/gdiplus/GdipGraphics.h"
#include "platform/gdiplus/GdipMatrix.h"
#include "platform/text/TextFace.h"
#include "platform/text/TextGlyphCache.h"

using namespace Gdiplus;

namespace {

// Draw, DrawSynthCase and the reading back of pixels share this size. The random offsets below are
// mostly well inside it, so that strings land on the surface.
constexpr int kW = 160, kH = 120;

// Holds each random choice as plain data, so one case can be drawn twice, or by several threads at
// once, with nothing left to chance between the drawings.
struct StringCase {
  std::u16string text;
  int family = 0, style = FontStyleRegular;
  REAL size = 12;
  TextRenderingHint hint = TextRenderingHintAntiAlias;
  int brush = 0;
  REAL m[6] = {1, 0, 0, 1, 0, 0};
  // With bPoint set, only the corner of layout is used; otherwise the whole rectangle bounds the
  // string.
  bool bPoint = true, bNoClip = false, bVertical = false, bClip = false;
  RectF layout;
  Rect clip;
};

const char16_t* const kFamilies[] = {u"Arial", u"Times New Roman", u"MS Gothic"};

// The order of the draws from rng decides which cases a seed gives, so a draw added or removed
// here changes the cases after it. What varies with i has periods 2, 3 and 5, so 30 cases meet
// every pairing of offset kind, size kind and transform.
std::vector<StringCase> RandomCases(std::mt19937& rng, int n) {
  const std::u16string latin = u"AVWaffiTyj.,;g0123456789 \u00e9\u00c5\u00df";
  const std::u16string cjk = u"\u65e5\u672c\u8a9e\u6771\u4eac\u5730\u56f3\u3042\u30ab";
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<StringCase> out;
  for (int i = 0; i < n; ++i) {
    StringCase c;
    c.family = int(rng() % 3);
    // Only family 2, the Japanese face, gets the Japanese characters, and then about half the
    // time. The second draw is skipped for the other families.
    const std::u16string& pool = c.family == 2 && rng() % 2 ? cjk : latin;
    const int len = 1 + int(rng() % 12);
    for (int k = 0; k < len; ++k) c.text += pool[rng() % pool.size()];
    const int styles[] = {FontStyleRegular, FontStyleRegular, FontStyleBold, FontStyleItalic, FontStyleUnderline};
    c.style = styles[rng() % 5];
    // Sizes are whole pixels from 8 to 37, but each third case (i = 0, 3, 6...) adds a fraction.
    c.size = REAL(8 + int(rng() % 30) + (i % 3 ? 0 : u(rng)));
    const TextRenderingHint hints[] = {TextRenderingHintAntiAlias, TextRenderingHintAntiAliasGridFit,
                                       TextRenderingHintSingleBitPerPixel, TextRenderingHintSystemDefault};
    c.hint = hints[rng() % 4];
    // Picks between MakeBrush's two solid colours, 0 being opaque and 1 having an alpha of 128.
    c.brush = int(rng() % 2);
    // Odd cases start on a whole or half pixel, even ones at any fraction, so both exact and
    // arbitrary subpixel positions are met.
    const REAL tx = REAL(int(rng() % 40) + (i % 2 ? 0.5 * (rng() % 2) : u(rng)));
    const REAL ty = REAL(int(rng() % 40) + (i % 2 ? 0.5 * (rng() % 2) : u(rng)));
    Matrix m;
    m.Translate(tx, ty);
    // Remainders 0 and 4 keep the bare translation. The turn is within 60 degrees either way, the
    // scales run from 0.6 to 1.6 on each axis separately, and the shear is within a half either
    // way.
    switch (i % 5) {
      case 1: m.Rotate(REAL((u(rng) - 0.5) * 120)); break;
      case 2: m.Scale(REAL(0.6 + u(rng)), REAL(0.6 + u(rng))); break;
      case 3: {
        Matrix shear(1, 0, REAL(u(rng) - 0.5), 1, 0, 0);
        m.Multiply(&shear);
        break;
      }
      default: break;
    }
    m.GetElements(c.m);
    c.bPoint = rng() % 3 != 0;
    c.bNoClip = rng() % 2 == 0;
    c.bVertical = rng() % 6 == 0;
    c.layout = RectF(REAL(5 + rng() % 20), REAL(5 + rng() % 20), REAL(30 + rng() % 100), REAL(20 + rng() % 80));
    c.bClip = rng() % 4 == 0;
    // Drawn even when bClip is false, so the flag does not change how many numbers the case takes
    // from rng.
    c.clip = Rect(INT(rng() % 60), INT(rng() % 50), INT(20 + rng() % 100), INT(20 + rng() % 70));
    out.push_back(c);
  }
  return out;
}

// Any kind other than 1 to 3 gives the opaque solid brush, so the result is never null.
std::unique_ptr<Brush> MakeBrush(int kind) {
  switch (kind) {
    case 1: return std::make_unique<SolidBrush>(Color(128, 200, 30, 60));
    case 2:
      return std::make_unique<LinearGradientBrush>(PointF(0, 0), PointF(kW, kH), Color(255, 250, 0, 0),
                                                   Color(200, 0, 0, 250));
    case 3: return std::make_unique<HatchBrush>(HatchStyleDiagonalCross, Color(255, 0, 90, 0), Color(60, 255, 255, 0));
    default: return std::make_unique<SolidBrush>(Color(255, 10, 20, 30));
  }
}

// The case drawn on a fresh surface; the pixels.
std::vector<uint32_t> Draw(const StringCase& c) {
  // The background colour is also the value the test compares with to count inked pixels, so the
  // two must change together.
  GdipTestSurface s(kW, kH, 0xE0F0FF);
  {
    // The inner block ends the life of the Graphics, and of the font and brush used with it,
    // before the pixels are read.
    Graphics g(s.dc);
    g.SetTextRenderingHint(c.hint);
    const Matrix m(c.m[0], c.m[1], c.m[2], c.m[3], c.m[4], c.m[5]);
    g.SetTransform(&m);
    // Set after the transform, so the rectangle is in world coordinates: under a turned or sheared
    // matrix the clip is no longer an upright box.
    if (c.bClip) g.SetClip(c.clip);
    Font font(kFamilies[c.family], c.size, c.style, UnitPixel);
    const std::unique_ptr<Brush> brush = MakeBrush(c.brush);
    StringFormat format((c.bNoClip ? StringFormatFlagsNoClip : 0) |
                        (c.bVertical ? StringFormatFlagsDirectionVertical : 0));
    if (c.bPoint) g.DrawString(c.text.data(), INT(c.text.size()), &font, PointF(c.layout.X, c.layout.Y), &format,
                               brush.get());
    else g.DrawString(c.text.data(), INT(c.text.size()), &font, c.layout, &format, brush.get());
  }
  return PixelsOf(s, kW, kH);
}

// The guard has to be a named local. An unnamed temporary would be destroyed at the end of its own
// statement, before Draw runs.
std::vector<uint32_t> DrawByCairo(const StringCase& c) {
  const TextGlyphCache::CairoOnly cairoOnly;
  return Draw(c);
}

}  // namespace

TEST(GdipStringGlyphs, StringsFromGlyphImagesArePixelForPixelCairos) {
  std::mt19937 rng(1997);
  int inked = 0, fromImages = 0;
  for (const StringCase& c : RandomCases(rng, 240)) {
    // The cairo drawing comes before the byte count is taken, so growth measured afterwards can
    // come only from the second drawing.
    const std::vector<uint32_t> want = DrawByCairo(c);
    // The case's face, held while it draws: its images grow where they draw
    // the string (other tests' faces may be dropped meanwhile).
    const Font font(kFamilies[c.family], c.size, c.style, UnitPixel);
    const size_t before = font.Face() ? font.Face()->Glyphs().Bytes() : 0;
    const std::vector<uint32_t> got = Draw(c);
    // A case counts only if its drawing added images. One whose glyphs were all cached by an
    // earlier case adds nothing, so the total is a lower bound on the strings drawn from images.
    fromImages += font.Face() && font.Face()->Glyphs().Bytes() > before;
    size_t differ = 0;
    for (size_t i = 0; i < want.size(); ++i) differ += got[i] != want[i];
    EXPECT_EQ(differ, 0u) << "family " << c.family << " style " << c.style << " size " << c.size << " hint "
                          << int(c.hint) << " brush " << c.brush << " point " << c.bPoint << " noclip " << c.bNoClip
                          << " vertical " << c.bVertical << " clip " << c.bClip << " matrix " << c.m[0] << " "
                          << c.m[1] << " " << c.m[2] << " " << c.m[3] << " " << c.m[4] << " " << c.m[5];
    // Counted on cairo's pixels, so the check that there was something to compare does not depend
    // on the glyph images.
    for (uint32_t v : want) inked += v != 0xE0F0FFu;
  }
  EXPECT_GT(inked, 20000);  // the strings are mostly on the surface
  EXPECT_GT(fromImages, 150);  // and glyph images drew them
}

// The expected pixels are all made before the first thread starts, so no CairoOnly guard is alive
// while the threads draw.
TEST(GdipStringGlyphs, StringsOnManyThreadsGetThePixelsOfOne) {
  std::mt19937 rng(97);
  const std::vector<StringCase> cases = RandomCases(rng, 24);
  std::vector<std::vector<uint32_t>> want;
  for (const StringCase& c : cases) want.push_back(DrawByCairo(c));
  constexpr int kThreads = 8;
  // One element per thread, so the counts need no lock; they are read only after the joins.
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (size_t k = 0; k < cases.size(); ++k) {
        // Each thread draws all 24 cases but starts three further on than the one before: thread 0
        // at case 0, thread 7 at case 21. Different strings are thus drawn side by side, and the
        // same glyphs are wanted at different moments.
        const size_t i = (k + size_t(t) * 3) % cases.size();
        if (Draw(cases[i]) != want[i]) ++wrong[size_t(t)];
      }
    });
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[size_t(t)], 0) << "thread " << t;
}

namespace {

// Strings in faces FreeType emboldens or slants (families of one weight and
// no italic, weights 400 to 900, italic), as labels draw them: on the device
// context or, with a halo, on a picture of their own, in translucent shadow
// steps, opaque edge copies at offsets and the fill on top.
struct SynthCase {
  LOGFONTW lf{};
  std::u16string text;
  // Applies to the last fill only; the halo's shadow and edge copies have alphas of their own.
  int brushAlpha = 255;
  COLORREF colour = 0;
  REAL m[6] = {1, 0, 0, 1, 0, 0};
  int clip = 0;  // 0 none, 1 a box, 2 boxes side by side, 3 an L of two boxes
  // The second box is used only when clip is 2 or 3.
  Rect boxes[2];
  bool bHalo = false, bVertical = false, bLayout = false;
  RectF layout;
};

const char16_t* const kOneWeight[] = {u"MS Gothic", u"MS Mincho", u"MS UI Gothic", u"MS PGothic",
                                      u"IPAGothic", u"Arial",     u"Times New Roman", u"Courier New"};

std::vector<SynthCase> SynthCases(std::mt19937& rng, int n) {
  const std::u16string pool = u"0123456789.NSEW AVWafgjyl,;\u00e9 \u65e5\u672c\u6771\u4eac\u5730\u56f3";
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<SynthCase> out;
  for (int i = 0; i < n; ++i) {
    SynthCase c;
    const char16_t* family = kOneWeight[rng() % 8];
    // Copies no terminator; the zeroed lf supplies it, so a name must stay shorter than the
    // lfFaceName array.
    std::char_traits<char16_t>::copy(c.lf.lfFaceName, family, std::char_traits<char16_t>::length(family));
    // A negative height asks for the character height rather than the cell height, here 6 to 45.
    c.lf.lfHeight = -LONG(6 + rng() % 40);
    c.lf.lfWeight = LONG(400 + 100 * (rng() % 6));
    // Weights below 700 are always italic and heavier ones about half the time, so each case asks
    // for a bold weight, a slant or both. Weight 500, for one, is always italic.
    c.lf.lfItalic = BYTE(c.lf.lfWeight < 700 || rng() % 2);
    c.lf.lfCharSet = DEFAULT_CHARSET;
    const int len = 1 + int(rng() % 10);
    for (int k = 0; k < len; ++k) c.text += pool[rng() % pool.size()];
    // 254 stands next to 255 so that a barely translucent fill is compared as well as an opaque
    // one.
    const int alphas[] = {255, 255, 254, 160, 60};
    c.brushAlpha = alphas[rng() % 5];
    c.colour = RGB(rng() % 256, rng() % 256, rng() % 256);
    Matrix m;
    m.Translate(REAL(int(rng() % 50) + (i % 2 ? 0.5 * (rng() % 2) : u(rng))), REAL(int(rng() % 40) + u(rng)));
    // Of four cases in turn, the second is turned by up to 80 degrees either way and the third
    // scaled by 0.7 to 1.7; the other two are only moved.
    if (i % 4 == 1) m.Rotate(REAL((u(rng) - 0.5) * 160));
    if (i % 4 == 2) m.Scale(REAL(0.7 + u(rng)), REAL(0.7 + u(rng)));
    m.GetElements(c.m);
    c.bHalo = rng() % 3 == 0;
    c.bVertical = rng() % 8 == 0;
    c.bLayout = rng() % 4 == 0;
    c.layout = RectF(REAL(rng() % 30), REAL(rng() % 30), REAL(40 + rng() % 100), REAL(30 + rng() % 60));
    c.clip = int(rng() % 4);
    const INT l = INT(rng() % 70), t = INT(rng() % 50), w = INT(15 + rng() % 60), h = INT(15 + rng() % 50);
    c.boxes[0] = Rect(l, t, w, h);
    // For clip 2 the gap is 0, 4, 8 or 12, so the boxes sometimes touch. Otherwise the second box
    // hangs below the first at half its width: a first box 41 wide gets one 20 wide under it.
    c.boxes[1] = c.clip == 2 ? Rect(l + w + INT(rng() % 4) * 4, t, w, h) : Rect(l, t + h, w / 2, h);
    out.push_back(c);
  }
  return out;
}

// dx and dy are added before the world transform, so under a turned or scaled matrix the halo's
// offsets turn and scale with the text.
void DrawSynth(Graphics& g, const SynthCase& c, const Font& font, int dx, int dy, int alpha, COLORREF colour) {
  SolidBrush brush(Color(BYTE(alpha), GetRValue(colour), GetGValue(colour), GetBValue(colour)));
  StringFormat format(c.bVertical ? StringFormatFlagsDirectionVertical : 0);
  const int n = INT(c.text.size());
  if (c.bLayout)
    g.DrawString(c.text.data(), n, &font, RectF(c.layout.X + dx, c.layout.Y + dy, c.layout.Width, c.layout.Height),
                 &format, &brush);
  else g.DrawString(c.text.data(), n, &font, PointF(REAL(10 + dx), REAL(20 + dy)), &format, &brush);
}

std::vector<uint32_t> DrawSynthCase(const SynthCase& c) {
  GdipTestSurface s(kW, kH, 0xE0F0FF);
  // Declared outside the block so that it outlives the Graphics drawing on it and can be read
  // afterwards.
  Bitmap picture(kW, kH, PixelFormat32bppARGB);
  {
    Graphics onDc(s.dc);
    Graphics onPicture(&picture);
    Graphics& g = c.bHalo ? onPicture : onDc;
    g.SetTextRenderingHint(TextRenderingHintAntiAlias);
    const Matrix m(c.m[0], c.m[1], c.m[2], c.m[3], c.m[4], c.m[5]);
    g.SetTransform(&m);
    if (c.clip) {
      // The first call replaces the clip and the second adds to it; the other way round, the first
      // box would wipe out the second.
      g.SetClip(c.boxes[0]);
      if (c.clip >= 2) g.SetClip(c.boxes[1], CombineModeUnion);
    }
    Font font(s.dc, &c.lf);
    if (c.bHalo) {
      // The order matters, as later copies cover earlier ones: shadows at (1, 1) and (2, 2), then
      // four white copies at the corners of a two-unit square, then the fill at its centre, (1,
      // 1).
      for (int j = 1; j <= 2; ++j) DrawSynth(g, c, font, j, j, 90, RGB(40, 40, 40));
      for (int i = 0; i <= 1; ++i)
        for (int j = 0; j <= 1; ++j) DrawSynth(g, c, font, 2 * i, 2 * j, 255, RGB(255, 255, 255));
      DrawSynth(g, c, font, 1, 1, c.brushAlpha, c.colour);
    } else {
      DrawSynth(g, c, font, 0, 0, c.brushAlpha, c.colour);
    }
  }
  return c.bHalo ? PixelsOf(picture) : PixelsOf(s, kW, kH);
}

}  // namespace

TEST(GdipStringGlyphs, StringsInEmboldenedOrSlantedFacesArePixelForPixelCairos) {
  std::mt19937 rng(9707);
  int synthesised = 0, inked = 0, fromImages = 0;
  for (const SynthCase& c : SynthCases(rng, 300)) {
    // Held through both drawings, so the cache whose bytes are compared stays alive between the
    // two readings.
    auto face = TextFace::FromLogFont(c.lf);
    ASSERT_TRUE(face);
    const bool bSynth = face->File().bSynthBold || face->File().bSynthItalic;
    synthesised += bSynth;
    std::vector<uint32_t> want;
    {
      const TextGlyphCache::CairoOnly cairoOnly;
      want = DrawSynthCase(c);
    }
    // Images are made only where they draw a string.
    const size_t before = face->Glyphs().Bytes();
    const std::vector<uint32_t> got = DrawSynthCase(c);
    // Growth counts only for emboldened or slanted faces, so ordinary faces cannot satisfy the
    // last check.
    fromImages += bSynth && face->Glyphs().Bytes() > before;
    size_t differ = 0;
    for (size_t i = 0; i < want.size(); ++i) differ += got[i] != want[i];
    // The background differs by target: a halo case is read from its own picture, which starts as
    // transparent zero, the others from the coloured surface.
    for (size_t i = 0; i < want.size(); ++i) inked += want[i] != (c.bHalo ? 0u : 0xE0F0FFu);
    EXPECT_EQ(differ, 0u) << "height " << c.lf.lfHeight << " weight " << c.lf.lfWeight << " italic "
                          << int(c.lf.lfItalic) << " alpha " << c.brushAlpha << " clip " << c.clip << " halo "
                          << c.bHalo << " vertical " << c.bVertical << " layout " << c.bLayout << " matrix "
                          << c.m[0] << " " << c.m[1] << " " << c.m[2] << " " << c.m[3] << " " << c.m[4] << " "
                          << c.m[5];
  }
  // These floors keep the test from passing emptily, for instance where the fonts found have real
  // bold and italic faces and nothing is synthesised.
  EXPECT_GT(synthesised, 200);
  EXPECT_GT(inked, 100000);
  EXPECT_GT(fromImages, 150);
}

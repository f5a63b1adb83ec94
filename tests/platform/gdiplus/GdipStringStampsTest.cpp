// A string drawn once per stamp, as labels draw their edges on a picture of
// their own: against the same string drawn by cairo once per stamp, moved by
// the stamp, pixel for pixel. Random faces (also emboldened and slanted
// ones), sizes, texts, edge widths, colours, rendering hints, what the
// picture holds before (translucent shadow steps), and pictures small enough
// to cut the text.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "GdipTestSurface.h"
#include "platform/gdiplus/GdipBitmap.h"
#include "platform/gdiplus/GdipBrush.h"
#include "platform/gdiplus/GdipFont.h"
#include "platform/gdiplus/GdipGraphics.h"
#include "platform/gdiplus/GdipMatrix.h"
#include "platform/text/TextGlyphCache.h"

using namespace Gdiplus;

namespace {

struct StampCase {
  LOGFONTW lf{};
  std::u16string text;
  int width = 0, height = 0;
  int edge = 1;
  ARGB edgeColour = 0, fillColour = 0;
  TextRenderingHint hint = TextRenderingHintAntiAlias;
  int shadow = 0;
  REAL x = 0, y = 0;
  bool bMoved = false;  // a world transform of a whole-pixel move
};

const char16_t* const kFaces[] = {u"IPAGothic", u"DejaVu Sans", u"MS Gothic", u"Arial",
                                  u"Times New Roman", u"MS Mincho", u"DejaVu Serif"};

std::vector<StampCase> StampCases(std::mt19937& rng, int n) {
  const std::u16string pool =
      u"0123456789.NSEW AVWafgjyl,;\u00e9 ToKyo\u65e5\u672c\u6771\u4eac\u5730\u56f3\u3042\u30ab";
  std::vector<StampCase> out;
  for (int i = 0; i < n; ++i) {
    StampCase c;
    const char16_t* face = kFaces[rng() % 7];
    std::char_traits<char16_t>::copy(c.lf.lfFaceName, face, std::char_traits<char16_t>::length(face));
    c.lf.lfHeight = -LONG(6 + rng() % 60);
    c.lf.lfWeight = rng() % 4 == 0 ? 700 : 400;
    c.lf.lfItalic = BYTE(rng() % 6 == 0);
    c.lf.lfCharSet = DEFAULT_CHARSET;
    const int len = 1 + int(rng() % 14);
    for (int k = 0; k < len; ++k) c.text += pool[rng() % pool.size()];
    c.edge = 1 + int(rng() % 4) * (rng() % 3 ? 1 : 2);
    const int H = -c.lf.lfHeight;
    // Mostly a picture with room around the text, as labels make it; now
    // and then one that cuts it.
    c.width = rng() % 8 ? int(H * (len + 2) + 4 * c.edge + 32) : int(8 + rng() % (H * len + 8));
    c.height = rng() % 8 ? int(H * 2 + 4 * c.edge + 32) : int(6 + rng() % (H + 6));
    auto colour = [&] { return Color::MakeARGB(255, BYTE(rng()), BYTE(rng()), BYTE(rng())); };
    const ARGB plain[] = {0xFFFFFFFFu, 0xFF000000u, 0xFFFDFEFEu};
    c.edgeColour = rng() % 2 ? plain[rng() % 3] : colour();
    c.fillColour = rng() % 2 ? plain[rng() % 3] : colour();
    const TextRenderingHint hints[] = {TextRenderingHintAntiAlias, TextRenderingHintAntiAlias,
                                       TextRenderingHintAntiAliasGridFit, TextRenderingHintSingleBitPerPixel,
                                       TextRenderingHintSystemDefault};
    c.hint = hints[rng() % 5];
    c.shadow = rng() % 3 ? 0 : 1 + int(rng() % 3);
    c.x = REAL(rng() % 3 ? 0 : int(rng() % 9) - 4);
    c.y = REAL(rng() % 3 ? 0 : int(rng() % 9) - 4);
    c.bMoved = rng() % 5 == 0;
    out.push_back(c);
  }
  return out;
}

// The edge stamps at every (2i, 2j) up to twice the edge, then the fill in the middle.
std::vector<Graphics::StringStamp> Stamps(const StampCase& c) {
  std::vector<Graphics::StringStamp> out;
  for (int i = 0; i <= c.edge; ++i)
    for (int j = 0; j <= c.edge; ++j) out.push_back({2 * i, 2 * j, c.edgeColour});
  out.push_back({c.edge, c.edge, c.fillColour});
  return out;
}

// The case on a clear picture: shadow steps, then the stamps, by strings one
// at a time (`bByStrings`) or through DrawStringStamps.
std::vector<ARGB> DrawCase(const StampCase& c, bool bByStrings) {
  Bitmap picture(c.width, c.height, PixelFormat32bppARGB);
  {
    Graphics g(&picture);
    g.SetTextRenderingHint(c.hint);
    if (c.bMoved) {
      const Matrix m(1, 0, 0, 1, 3, -2);
      g.SetTransform(&m);
    }
    Font font(nullptr, &c.lf);
    const int n = int(c.text.size());
    for (int j = 1; j <= c.shadow; ++j) {
      SolidBrush shadow(Color(BYTE(60 + 40 * j), 40, 40, 40));
      g.DrawString(c.text.data(), n, &font, RectF(c.x + REAL(j), c.y + REAL(j), 0, 0), nullptr, &shadow);
    }
    const std::vector<Graphics::StringStamp> stamps = Stamps(c);
    if (bByStrings) {
      for (const Graphics::StringStamp& s : stamps) {
        SolidBrush brush{Color(s.colour)};
        EXPECT_EQ(g.DrawString(c.text.data(), n, &font, RectF(c.x + REAL(s.dx), c.y + REAL(s.dy), 0, 0), nullptr,
                               &brush),
                  Ok);
      }
    } else {
      EXPECT_EQ(g.DrawStringStamps(c.text.data(), n, &font, RectF(c.x, c.y, 0, 0), nullptr, stamps.data(),
                                   int(stamps.size())),
                Ok);
    }
  }
  return PixelsOf(picture);
}

}  // namespace

TEST(GdipStringStamps, StampsArePixelForPixelCairosStringByString) {
  std::mt19937 rng(9901);
  size_t inked = 0;
  for (const StampCase& c : StampCases(rng, 800)) {
    std::vector<ARGB> want;
    {
      const TextGlyphCache::CairoOnly cairoOnly;
      want = DrawCase(c, true);
    }
    const std::vector<ARGB> got = DrawCase(c, false);
    ASSERT_EQ(got.size(), want.size());
    size_t differ = 0, first = 0;
    for (size_t i = 0; i < want.size(); ++i)
      if (got[i] != want[i] && !differ++) first = i;
    for (ARGB v : want) inked += v != 0;
    EXPECT_EQ(differ, 0u) << "face " << std::string(c.lf.lfFaceName, c.lf.lfFaceName + 3) << " height "
                          << c.lf.lfHeight << " weight " << c.lf.lfWeight << " italic " << int(c.lf.lfItalic)
                          << " edge " << c.edge << " picture " << c.width << "x" << c.height << " hint "
                          << int(c.hint) << " shadow " << c.shadow << " at " << c.x << "," << c.y << " moved "
                          << c.bMoved << " first " << first % size_t(c.width) << "," << first / size_t(c.width)
                          << " " << std::hex << got[first] << " want " << want[first];
  }
  EXPECT_GT(inked, 1000000u);  // the texts are mostly on their pictures
}

TEST(GdipStringStamps, NoStampsDrawNothingAndBadArgumentsAreRefused) {
  Bitmap picture(40, 20, PixelFormat32bppARGB);
  Graphics g(&picture);
  LOGFONTW lf{};
  std::char_traits<char16_t>::copy(lf.lfFaceName, u"DejaVu Sans", 11);
  lf.lfHeight = -12;
  Font font(nullptr, &lf);
  const Graphics::StringStamp one{1, 1, 0xFF000000u};
  EXPECT_EQ(g.DrawStringStamps(u"A", 1, &font, RectF(0, 0, 0, 0), nullptr, nullptr, 0), Ok);
  EXPECT_EQ(g.DrawStringStamps(u"A", 1, &font, RectF(0, 0, 0, 0), nullptr, nullptr, 2), InvalidParameter);
  EXPECT_EQ(g.DrawStringStamps(u"A", 1, nullptr, RectF(0, 0, 0, 0), nullptr, &one, 1), InvalidParameter);
  EXPECT_EQ(g.DrawStringStamps(u"A", 1, &font, RectF(0, 0, 0, 0), nullptr, &one, -1), InvalidParameter);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) {
      Color px;
      picture.GetPixel(x, y, &px);
      EXPECT_EQ(px.GetValue(), 0u);
    }
}

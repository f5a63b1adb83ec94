// Label pieces smoothed on a picture of their own (edges of one to four
// pixels at several enlargements, shadows, fill colours and the key colour
// that white fills take, faces drawn as they are and emboldened, short and
// long texts, turned pieces and vertical ones): the pixels they gave when
// every edge copy was a string of its own, kept as digests; the same with
// the piece's extent measured by the caller; pieces drawn again from what
// the painter kept of them.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "draw/GdipCanvas.h"
#include "draw/GdipSmoothedPieces.h"
#include "draw/HxGdiTestSurface.h"
#include "draw/PaintCanvas.h"
#include "draw/StyleDrawFixtures.h"
#include "platform/gdi/Gdi.h"

namespace {

constexpr int kW = 260, kH = 120;

struct PieceCase {
  const char16_t* face;
  LONG height;
  LONG weight;
  const char16_t* text;
  int edge, shadow;
  COLORREF colour, edgeColour;
  int dpi;
  LONG orientation;
  uint64_t digest;
};

uint64_t Digest(HxGdiTestSurface& s) {
  uint64_t h = 1469598103934665603ull;
  for (int y = 0; y < s.h; ++y)
    for (int x = 0; x < s.w; ++x) {
      const uint32_t v = s.At(x, y);
      for (int k = 0; k < 3; ++k) h = (h ^ ((v >> (8 * k)) & 0xFF)) * 1099511628211ull;
    }
  return h;
}

}  // namespace

TEST(GdipSmoothedText, PiecesWithEdgesAndShadowsKeepTheirPixels) {
  GdipSwitches on(1, 1);
  const COLORREF white = RGB(255, 255, 255), black = RGB(0, 0, 0);
  const std::vector<PieceCase> cases = {
      {u"DejaVu Sans", -12, 400, u"Paris", 1, 0, RGB(20, 30, 160), white, 96, 0, 0xb626f17a90a7a09cull},
      {u"DejaVu Sans", -12, 400, u"Paris", 2, 0, white, black, 96, 0, 0xebd4cd909f61abb8ull},
      {u"DejaVu Sans", -9, 400, u"Ulaanbaatar", 3, 0, RGB(200, 0, 0), RGB(255, 255, 200), 96, 0, 0xcc1539ece1aefd0aull},
      {u"DejaVu Sans", -20, 700, u"Kinshasa", 4, 0, black, white, 96, 0, 0xb75f6a5053383ca4ull},
      {u"DejaVu Sans", -14, 400, u"Lima", 1, 2, RGB(0, 90, 0), white, 96, 0, 0x9a1d211fdfdc7cf1ull},
      {u"DejaVu Sans", -16, 400, u"Oslo", 2, 3, white, RGB(30, 30, 30), 144, 0, 0xd309e06345201ca2ull},
      {u"DejaVu Sans", -11, 400, u"Rio de Janeiro", 1, 0, RGB(90, 0, 90), white, 192, 0, 0xf227175aab05551bull},
      {u"DejaVu Sans", -12, 400, u"Cairo", 2, 0, RGB(0, 0, 200), white, 96, 300, 0x283ef6cdd0dc8da2ull},
      {u"IPAGothic", -14, 400, u"\u6771\u4eac", 2, 0, black, white, 96, 0, 0x8c7ff0602cb16152ull},
      {u"IPAGothic", -10, 400, u"\u5927\u962a\u5e9c Osaka", 3, 1, RGB(0, 60, 120), white, 96, 0, 0xa9fb1748eb57c1aaull},
      {u"IPAGothic", -18, 700, u"\u672d\u5e4c", 1, 0, white, RGB(0, 0, 120), 96, 0, 0x3db8bcad276665edull},
      {u"MS Gothic", -13, 700, u"Nagoya", 2, 0, black, RGB(255, 240, 0), 96, 0, 0x6d0790d087f906e7ull},
      {u"@IPAGothic", -14, 400, u"\u6771\u4eac\u90fd", 2, 0, black, white, 96, 0, 0x3b6d2a2ed99b87fbull},
      {u"DejaVu Sans", -30, 400, u"W", 4, 0, RGB(250, 250, 250), black, 96, 0, 0xcc245f4129571985ull},
  };
  // Each piece as the text painter hands it over, with the extent it has
  // measured in the selected font, and without, measured here.
  for (const bool measured : {false, true})
  for (const PieceCase& c : cases) {
    HxGdiTestSurface s(kW, kH, 0xE8F0F8);
    s.g->SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    s.g->SetTextRenderingHint(4);  // anti-aliased
    std::unique_ptr<PaintCanvas> canvas = MakePaintCanvas(s.g, s.dc);
    LOGFONTW lf{};
    std::char_traits<char16_t>::copy(lf.lfFaceName, c.face, std::char_traits<char16_t>::length(c.face));
    lf.lfHeight = c.height, lf.lfWeight = c.weight, lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfEscapement = lf.lfOrientation = c.orientation;
    HFONT font = CreateFontIndirectW(&lf);
    const HGDIOBJ old = SelectObject(s.dc, font);
    PaintCanvas::SmoothedText piece;
    piece.x = 20, piece.y = 30, piece.text = c.text, piece.font = FaceOf(lf), piece.colour = c.colour, piece.dpi = c.dpi;
    piece.effects.edge = c.edge, piece.effects.shadow = c.shadow, piece.effects.edgeColour = c.edgeColour;
    if (measured) piece.extent = canvas->SelectedFontExtent(piece.text);
    canvas->DrawSmoothedText(piece);
    canvas.reset();
    SelectObject(s.dc, old);
    DeleteObject(font);
    int inked = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) inked += s.At(x, y) != 0xE8F0F8;
    EXPECT_GT(inked, 20) << int(&c - cases.data());
    const uint64_t got = Digest(s);
    EXPECT_EQ(got, c.digest) << int(&c - cases.data()) << (measured ? " measured" : "") << " 0x" << std::hex << got
                             << "ull";
  }
}

namespace {

// A piece and where it lands: its face, size, colours, effects, opacity and
// place, and a clip of the device (empty: none).
struct DrawnPiece {
  const char16_t* face = u"DejaVu Sans";
  LONG height = -12, weight = 400;
  BYTE italic = 0;
  const char16_t* text = u"Paris";
  int edge = 1, shadow = 0;
  BYTE shadowAlpha = 60;
  COLORREF colour = RGB(20, 30, 160), edgeColour = RGB(255, 255, 255);
  int alpha = 0, dpi = 96;
  int x = 20, y = 30;
  RECT clip{0, 0, 0, 0};
};

// The device's pixels (0xRRGGBB) after the piece is drawn on a new surface.
std::vector<uint32_t> DrawPiece(const DrawnPiece& c) {
  HxGdiTestSurface s(kW, kH, 0xE8F0F8);
  s.g->SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  s.g->SetTextRenderingHint(4);
  if (c.clip.right > c.clip.left) IntersectClipRect(s.dc, c.clip.left, c.clip.top, c.clip.right, c.clip.bottom);
  std::unique_ptr<PaintCanvas> canvas = MakePaintCanvas(s.g, s.dc);
  LOGFONTW lf{};
  std::char_traits<char16_t>::copy(lf.lfFaceName, c.face, std::char_traits<char16_t>::length(c.face));
  lf.lfHeight = c.height, lf.lfWeight = c.weight, lf.lfItalic = c.italic, lf.lfCharSet = DEFAULT_CHARSET;
  HFONT font = CreateFontIndirectW(&lf);
  const HGDIOBJ old = SelectObject(s.dc, font);
  PaintCanvas::SmoothedText piece;
  piece.x = c.x, piece.y = c.y, piece.text = c.text, piece.font = FaceOf(lf), piece.colour = c.colour, piece.dpi = c.dpi;
  piece.alpha = c.alpha;
  piece.effects.edge = c.edge, piece.effects.shadow = c.shadow, piece.effects.edgeColour = c.edgeColour;
  piece.effects.shadowAlpha = c.shadowAlpha;
  canvas->DrawSmoothedText(piece);
  canvas.reset();
  SelectObject(s.dc, old);
  DeleteObject(font);
  std::vector<uint32_t> pixels;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) pixels.push_back(s.At(x, y));
  return pixels;
}

// The same drawn with nothing kept from before.
std::vector<uint32_t> DrawPieceFirst(const DrawnPiece& c) {
  ReleaseSmoothedPieces();
  return DrawPiece(c);
}

}  // namespace

// The pieces written are kept and a piece is drawn again from what was
// kept: each of these, drawn after the first piece and after itself, gives
// the pixels it gives when nothing was kept before, whatever differs from the
// first (a colour, an effect, the face, the text, the opacity, the place by
// whole pixels, a clip) or from the last drawing of the same piece.
TEST(GdipSmoothedText, PiecesDrawnAgainGiveThePixelsOfTheirFirstDrawing) {
  GdipSwitches on(1, 1);
  const DrawnPiece first;
  std::vector<DrawnPiece> cases(20, first);
  cases[1].colour = RGB(21, 30, 160);
  cases[2].edgeColour = RGB(255, 255, 254);
  cases[3].edge = 2;
  cases[4].shadow = 2;
  cases[5].shadow = 2, cases[5].shadowAlpha = 120;
  cases[6].weight = 700;
  cases[7].italic = 1;
  cases[8].height = -13;
  cases[9].text = u"Paris ";
  cases[10].face = u"IPAGothic";
  cases[11].dpi = 144;
  cases[12].alpha = 128;
  cases[13].x = 21;
  cases[14].x = 157, cases[14].y = 77;
  cases[15].clip = RECT{0, 0, 40, 120};
  cases[16].clip = RECT{30, 38, 60, 44};
  cases[17].x = 237, cases[17].y = 101;  // past the device's corner
  // A piece kept from one place and drawn at another where its kernels
  // fall apart from the first by a step of the filter's phases.
  cases[18].text = cases[19].text = u"Ulaanbaatar";
  cases[19].x = 51, cases[19].y = 0;
  const std::vector<uint32_t> firstPixels = DrawPiece(first);
  int inked = 0;
  for (const uint32_t v : firstPixels) inked += v != 0xE8F0F8;
  EXPECT_GT(inked, 50);
  for (const DrawnPiece& c : cases) {
    const int n = int(&c - cases.data());
    const std::vector<uint32_t> fresh = DrawPieceFirst(c);
    // After the first piece, and again after itself.
    DrawPiece(first);
    EXPECT_EQ(DrawPiece(c), fresh) << n;
    EXPECT_EQ(DrawPiece(c), fresh) << n << " again";
    if (n > 0) EXPECT_NE(fresh, firstPixels) << n;
  }
}


// Threads drawing the same pieces at once, each from what another kept or
// wrote: every picture is the one drawn with nothing kept.
TEST(GdipSmoothedText, PiecesDrawnOnManyThreadsAtOnceKeepTheirPixels) {
  GdipSwitches on(1, 1);
  std::vector<DrawnPiece> pieces(3);
  pieces[1].text = u"Ulaanbaatar", pieces[1].x = 51, pieces[1].y = 0;
  pieces[2].edge = 2, pieces[2].colour = RGB(255, 255, 255), pieces[2].edgeColour = RGB(0, 0, 0);
  std::vector<std::vector<uint32_t>> fresh;
  for (const DrawnPiece& c : pieces) fresh.push_back(DrawPieceFirst(c));
  std::vector<int> apart(8, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 12; ++i) {
        const size_t k = size_t(t + i) % pieces.size();
        apart[size_t(t)] += DrawPiece(pieces[k]) != fresh[k];
      }
    });
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(apart[size_t(t)], 0) << t;
}

// Palette legends: palette ids, range texts, and a legend of two brushes
// laid out over a device rectangle, cell by cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <string>

#include "../PaintFixture.h"
#include "draw/StyleDrawFixtures.h"
#include "render/paint/drawers/LegendDrawer.h"
#include "style/PaletteWindow.h"
#include "tests/util/PictureDigest.h"
#include "util/HxConf.h"

namespace {
class Legend : public ::testing::Test {
protected:
  void SetUp() override {
    HxConfSetTarget(u"@None");
    // The device rectangle is the picture: cells beyond half of it again are not drawn.
    const HxRotRect view(150, 60, 300, 120);
    const _FRECT device(0, 0, 300, 120);
    ASSERT_EQ(painter.Attach(picture.Canvas(), &data.project, &view, &device, &device, 0.0, 96, 25000), 1);
    PaletteWindow w;
    rp.GetPaletteWindow(w);
    w.ArcPen = w.PntPat = w.ArcArrow = w.TextBox = 0;
    w.PolBrush = 1, w.Caption = 1, w.Range = 1;
    w.Frame = 0, w.PolFrame = 0, w.FrameTitle = 0, w.StretchText = 1;
    w.FrameWidth = 0, w.PolFrameWidth = 0;
    w.Font.lfHeight = -10;  // h = 10 units: sample 60, caption and range 120, rows 30
    rp.SetPaletteWindow(w);
  }
  void AddBrush(COLORREF colour, int r0, int r1, const char16_t* caption) {
    _POLBRUSH b;
    b.Range0 = r0, b.Range1 = r1;
    b.Color = colour;
    SetStyleCaption(b.Caption, caption);
    rp.AddPolBrushWithId(b);
  }
  int Count(COLORREF c, int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += picture.Pixel(x, y) == c;
    return n;
  }
  PaintPicture picture{300, 120};
  PaintProject data{1};
  KvtPaint painter;
  RenderParams rp;
};
}  // namespace

TEST(PaletteId, KindBitsAndIndex) {
  const struct { int32_t id; int index, pen, brush, pat, arrow, box; } cases[] = {
      {0x1000005, 5, 1, 0, 0, 0, 0}, {0x2000000, 0, 0, 1, 0, 0, 0}, {0x4ABCDEF, 0xABCDEF, 0, 0, 1, 0, 0},
      {0x8000001, 1, 0, 0, 0, 1, 0}, {0x10000002, 2, 0, 0, 0, 0, 1}, {static_cast<int32_t>(0xE0000003u), 3, 0, 0, 0, 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(PaletteIdIndex(c.id), c.index);
    EXPECT_EQ(PaletteIdIsPen(c.id), c.pen);
    EXPECT_EQ(PaletteIdIsBrush(c.id), c.brush);
    EXPECT_EQ(PaletteIdIsPntPat(c.id), c.pat);
    EXPECT_EQ(PaletteIdIsArrow(c.id), c.arrow);
    EXPECT_EQ(PaletteIdIsTextBox(c.id), c.box);
  }
}

TEST(PaletteId, RangeTexts) {
  EXPECT_EQ(LegendRangeText(static_cast<int32_t>(0x80000000u), 0x7FFFFFFF, false), u"Default");
  EXPECT_EQ(LegendRangeText(static_cast<int32_t>(0x80000000u), 0x7FFFFFFF, true), u"デフォルト");
  EXPECT_EQ(LegendRangeText(12, 12, false), u"      12");
  EXPECT_EQ(LegendRangeText(1, 20, false), u"       1 -      20");
}

TEST_F(Legend, CellsStandWhereTheLayoutPutsThem) {
  AddBrush(RGB(255, 0, 0), 1, 1, u"Red");
  AddBrush(RGB(0, 0, 255), 2, 5, u"Blue");
  // 300 x 60 units over 300 x 120 pixels: one unit across, two down.
  const _FPOINT corners[4] = {{0, 120, 0}, {0, 0, 0}, {300, 0, 0}, {300, 120, 0}};
  ASSERT_EQ(DrawPaletteLegend(painter.DrawContext(), &rp, corners, 0), 1);
  EXPECT_GT(Count(RGB(255, 0, 0), 0, 0, 60, 60), 1500);
  EXPECT_EQ(Count(RGB(255, 0, 0), 0, 60, 300, 120), 0);
  EXPECT_GT(Count(RGB(0, 0, 255), 0, 60, 60, 120), 1500);
  EXPECT_EQ(Count(RGB(0, 0, 255), 60, 0, 300, 120), 0);
  // Captions and ranges are written in their cells.
  auto inked = [&](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += picture.Pixel(x, y) != 0xFFFFFFu;
    return n;
  };
  EXPECT_GT(inked(60, 0, 180, 60), 0);
  EXPECT_GT(inked(180, 60, 300, 120), 0);
  // The column widths the layout computed are kept in the palette.
  std::vector<int32_t> widths;
  rp.GetColumnWidths(widths);
  EXPECT_EQ(widths, (std::vector<int32_t>{60, 120, 120}));
  cairo_surface_t* surface = picture.bm->LockSurface();
  CheckPictureIdentity("drawers", "legend-two-brushes", surface);
  picture.bm->UnlockSurface(surface);
}

TEST_F(Legend, NothingListedOrTinyCellsDrawNothing) {
  const _FPOINT corners[4] = {{0, 120, 0}, {0, 0, 0}, {300, 0, 0}, {300, 120, 0}};
  EXPECT_EQ(DrawPaletteLegend(painter.DrawContext(), &rp, corners, 0), 0);
  EXPECT_EQ(Count(0xFFFFFF, 0, 0, 300, 120), 300 * 120);
  AddBrush(RGB(255, 0, 0), 1, 1, u"Red");
  // Three pixels by two: the sample cell is under a pixel wide.
  const _FPOINT tiny[4] = {{10, 12, 0}, {10, 10, 0}, {13, 10, 0}, {13, 12, 0}};
  DrawPaletteLegend(painter.DrawContext(), &rp, tiny, 0);
  EXPECT_EQ(Count(RGB(255, 0, 0), 0, 0, 300, 120), 0);
  EXPECT_EQ(DrawPaletteLegend(painter.DrawContext(), nullptr, corners, 0), 0);
}

namespace {

const _FPOINT kWholePicture[4] = {{0, 120, 0}, {0, 0, 0}, {300, 0, 0}, {300, 120, 0}};

// The first and last columns of row y in [x0, x1) that are not white.
std::pair<int, int> InkedSpan(const PaintPicture& picture, int y, int x0, int x1) {
  int first = -1, last = -1;
  for (int x = x0; x < x1; ++x)
    if (picture.Pixel(x, y) != 0xFFFFFFu) {
      if (first < 0) first = x;
      last = x;
    }
  return {first, last};
}

}  // namespace

// The title row (2 units of the font height) is there only with Title on
// and a palette title: 60 + 20 units over 120 pixels put the sample below 30.
TEST_F(Legend, TheTitleRowNeedsTheSwitchAndATitle) {
  AddBrush(RGB(255, 0, 0), 1, 1, u"Red");
  const struct {
    int on;
    const char16_t* title;
    bool titled;
  } cases[] = {{1, u"Key", true}, {1, u"", false}, {0, u"Key", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.on);
    PaletteWindow w;
    rp.GetPaletteWindow(w);
    w.FrameTitle = c.on;
    rp.SetPaletteWindow(w);
    rp.SetTitle(c.title);
    PatBlt(picture.dc, 0, 0, 300, 120, WHITENESS);
    ASSERT_EQ(DrawPaletteLegend(painter.DrawContext(), &rp, kWholePicture, 0), 1);
    EXPECT_EQ(Count(RGB(255, 0, 0), 0, 0, 60, 29) == 0, c.titled);
    EXPECT_EQ(Count(0xFFFFFF, 60, 0, 240, 29) < 180 * 29, c.titled);  // the title's text
  }
}

// Stored column widths stay when there are as many as the layout needs; one
// short, the computed ones (60, 120, 120) replace them.
TEST_F(Legend, StoredColumnWidthsStayWhenThereAreEnough) {
  AddBrush(RGB(255, 0, 0), 1, 1, u"Red");
  const struct {
    std::vector<int32_t> stored, used;
    int sampleRight;  // pixels: one unit a pixel across
  } cases[] = {{{120, 90, 90}, {120, 90, 90}, 120}, {{120, 90}, {60, 120, 120}, 60}};
  for (const auto& c : cases) {
    rp.SetColumnWidths(c.stored);
    PatBlt(picture.dc, 0, 0, 300, 120, WHITENESS);
    ASSERT_EQ(DrawPaletteLegend(painter.DrawContext(), &rp, kWholePicture, 0), 1);
    std::vector<int32_t> widths;
    rp.GetColumnWidths(widths);
    EXPECT_EQ(widths, c.used);
    EXPECT_NEAR(Count(RGB(255, 0, 0), 0, 60, 300, 61), c.sampleRight - 2 * 3, 3) << c.sampleRight;
  }
}

// A caption too wide for its cell is written at 85 % of the height at
// which it would just fit the width; none when that is under 3 pixels;
// without stretching it runs past the cell.
TEST_F(Legend, StretchedCaptionsFitTheirCells) {
  LOGFONTW lf = PaintCanvas::GuiFont();
  lf.lfHeight = -16;
  const std::u16string text = u"WWWWWWWWWW";
  PaintCanvas& canvas = painter.Canvas();
  struct Case {
    bool stretch;
    int right;  // the cell from x = 10
  } cases[] = {{true, 60}, {false, 60}, {true, 14}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.stretch << " " << c.right);
    PatBlt(picture.dc, 0, 0, 300, 120, WHITENESS);
    DrawLegendCellText(canvas, text, 10, 10, c.right, 60, c.stretch, lf, RGB(0, 0, 0), false);
    int first = 300, last = -1;
    for (int y = 0; y < 120; ++y) {
      const auto [a, b] = InkedSpan(picture, y, 0, 300);
      if (a >= 0) first = std::min(first, a), last = std::max(last, b);
    }
    if (c.right == 14) {
      EXPECT_EQ(last, -1);  // 85 % of a 4-pixel fit is under 3 pixels
    } else if (c.stretch) {
      EXPECT_GE(first, 10);
      EXPECT_LT(last, 60);
      EXPECT_GT(last - first, 0.85 * 50 - 8);
    } else {
      EXPECT_GT(last, 100);
    }
  }
}

// Round and square pen ends start half the pen's width further in, so that
// the end stays inside the text inset.
TEST_F(Legend, PenSamplesKeepTheirEndsInside) {
  PaletteWindow w;
  rp.GetPaletteWindow(w);
  w.ArcPen = 1, w.PolBrush = 0, w.Caption = 0, w.Range = 0;
  rp.SetPaletteWindow(w);
  int starts[3] = {0, 0, 0};
  const int caps[3] = {kPenCapFlat, kPenCapRound, kPenCapSquare};
  for (int k = 1; k < 3; ++k) {
    RenderParams one;
    one.SetPaletteWindow(w);
    _ARCPEN pen;
    pen.Range0 = pen.Range1 = 1;
    pen.Color = RGB(255, 0, 0);
    pen.Width = 4;  // 15 pixels
    pen.Style = kPenSolid | caps[k];
    one.AddArcPenWithId(pen);
    PatBlt(picture.dc, 0, 0, 300, 120, WHITENESS);
    // One sample cell 6 units wide over 60 pixels: the pen's row at 60.
    const _FPOINT cell[4] = {{0, 120, 0}, {0, 0, 0}, {60, 0, 0}, {60, 120, 0}};
    ASSERT_EQ(DrawPaletteLegend(painter.DrawContext(), &one, cell, 0), 1);
    starts[k] = InkedSpan(picture, 60, 0, 60).first;
    ASSERT_GE(starts[k], 0) << k;
  }
  // The text inset is 5 pixels here: the round and square ends reach back
  // to it and no further (without the pull, to 2 pixels before it).
  EXPECT_GE(starts[1], 4);
  EXPECT_GE(starts[2], 4);
  EXPECT_LE(starts[1], 7);
  EXPECT_LE(starts[2], 7);
}

namespace {

// Services that take the legend's symbol samples of the line-symbol library.
class SampleServices : public RecordingServices {
public:
  int DrawLineSample(PaintCanvas&, const RECT& cell, int id, const POINT*, int count, int colour) override {
    calls.push_back({"line", id, colour, cell, count});
    return 1;
  }
  int DrawPntSample(PaintCanvas&, const RECT& cell, int id, int colour) override {
    calls.push_back({"point", id, colour, cell, 0});
    return 1;
  }
  int DrawPolSample(PaintCanvas&, const RECT& cell, int id, int colour) override {
    calls.push_back({"polygon", id, colour, cell, 0});
    return 1;
  }
  struct Call {
    std::string kind;
    int id, colour;
    RECT cell;
    int points;
  };
  std::vector<Call> calls;
};

}  // namespace

// Pens, brushes and patterns that name a library symbol have their samples
// drawn by the library: a pen's in its colour, a brush's and a pattern's in
// theirs only when they are transparent.
TEST_F(Legend, LibrarySymbolsDrawTheirOwnSamples) {
  SampleServices services;
  PaletteWindow w;
  rp.GetPaletteWindow(w);
  w.ArcPen = w.PolBrush = w.PntPat = 1, w.Caption = w.Range = 0;
  rp.SetPaletteWindow(w);
  _ARCPEN pen;
  pen.Range0 = pen.Range1 = 1, pen.Color = RGB(1, 2, 3), pen.Line2D = 0x10100001;
  rp.AddArcPenWithId(pen);
  _POLBRUSH brush;
  brush.Range0 = brush.Range1 = 2, brush.Color = RGB(4, 5, 6), brush.ExBrush = 0x40300001, brush.Mode = 1;
  rp.AddPolBrushWithId(brush);
  _PNTPAT pat;
  pat.Range0 = pat.Range1 = 3, pat.ColorTP = RGB(7, 8, 9), pat.ExPat = 0x20200001, pat.tpMode = 0;
  rp.AddPntPatWithId(pat);
  ASSERT_EQ(DrawPaletteLegend(painter.DrawContext(), &rp, kWholePicture, 0), 1);
  ASSERT_EQ(services.calls.size(), 3u);
  std::map<std::string, SampleServices::Call> by;
  for (const auto& c : services.calls) by[c.kind] = c;
  EXPECT_EQ(by["line"].id, 0x10100001);
  EXPECT_EQ(by["line"].colour, static_cast<int>(RGB(1, 2, 3)));
  EXPECT_EQ(by["line"].points, 2);
  EXPECT_EQ(by["polygon"].id, 0x40300001);
  EXPECT_EQ(by["polygon"].colour, static_cast<int>(RGB(4, 5, 6)));
  EXPECT_EQ(by["point"].id, 0x20200001);
  EXPECT_EQ(by["point"].colour, -1);
}

// A pen with a vector pattern shows the pattern, not its plain line.
TEST_F(Legend, APatternPenShowsItsPattern) {
  PaletteWindow w;
  rp.GetPaletteWindow(w);
  w.ArcPen = 1, w.PolBrush = 0, w.Caption = w.Range = 0;
  rp.SetPaletteWindow(w);
  VSymbolBuilder b = TestSymbol(0, 0, 2, 2);
  AddTestPolygon(b, TestPartBrush(RGB(0, 0, 0)), {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}});
  _ARCPEN pen;
  pen.Range0 = pen.Range1 = 1;
  pen.Color = RGB(255, 0, 0);
  pen.VSymbol = StyleBlock::FromBytes(b.Bytes().data(), b.Bytes().size());
  pen.VSymbolSize = static_cast<int32_t>(b.Bytes().size());
  pen.VpatFlags = kVpatAttached | kVpatCapFlat;
  pen.Factor = 3;
  rp.AddArcPenWithId(pen);
  const _FPOINT cell[4] = {{0, 120, 0}, {0, 0, 0}, {120, 0, 0}, {120, 120, 0}};
  ASSERT_EQ(DrawPaletteLegend(painter.DrawContext(), &rp, cell, 0), 1);
  EXPECT_EQ(Count(RGB(255, 0, 0), 0, 0, 120, 120), 0);
  EXPECT_GT(Count(RGB(0, 0, 0), 0, 0, 120, 120), 50);
}

// A point pattern's vector symbol is sampled unturned: a bar lying along x
// stays lying whatever rotation its symbol keeps, and the palette's entry
// keeps that rotation.
TEST_F(Legend, PatternSamplesAreDrawnUnturned) {
  PaletteWindow w;
  rp.GetPaletteWindow(w);
  w.PntPat = 1, w.PolBrush = 0, w.Caption = w.Range = 0;
  rp.SetPaletteWindow(w);
  for (const float rotation : {0.0f, 90.0f, 30.0f}) {
    SCOPED_TRACE(rotation);
    RenderParams palette;
    palette.SetPaletteWindow(w);
    VSymbolBuilder b = TestSymbol(0, 0, 4, 4, rotation);
    AddTestPolygon(b, TestPartBrush(RGB(0, 0, 0)), {{0, 1.5}, {4, 1.5}, {4, 2.5}, {0, 2.5}, {0, 1.5}});
    _PNTPAT pat;
    pat.Range0 = pat.Range1 = 1;
    pat.Factor = 1;
    pat.Image = StyleBlock::FromBytes(b.Bytes().data(), b.Bytes().size());
    pat.ImageSize = static_cast<int32_t>(b.Bytes().size());
    palette.AddPntPatWithId(pat);
    PatBlt(picture.dc, 0, 0, 300, 120, WHITENESS);
    const _FPOINT cell[4] = {{0, 120, 0}, {0, 0, 0}, {120, 0, 0}, {120, 120, 0}};
    ASSERT_EQ(DrawPaletteLegend(painter.DrawContext(), &palette, cell, 0), 1);
    int x1 = 1000, x2 = -1, y1 = 1000, y2 = -1;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 120; ++x)
        if (picture.Pixel(x, y) == RGB(0, 0, 0)) x1 = std::min(x1, x), x2 = std::max(x2, x), y1 = std::min(y1, y), y2 = std::max(y2, y);
    ASSERT_GE(x2, 0);
    EXPECT_GT(x2 - x1, 3 * (y2 - y1));  // lying along x
    _VSYMBOL kept;
    std::memcpy(&kept, palette.PntPatAt(0)->Record.Image.Data(), sizeof kept);
    EXPECT_EQ(kept.Rotation, rotation);
  }
}

// A pattern pen whose width sets the pattern's size (`WidthCtrl`) and whose
// stored width is no number, infinite or far beyond any device draws its
// sample or none, without an overflowed size.
TEST_F(Legend, PatternPensOfHugeStoredWidthsAreHeld) {
  PaletteWindow w;
  rp.GetPaletteWindow(w);
  w.ArcPen = 1, w.PolBrush = 0, w.Caption = w.Range = 0;
  VSymbolBuilder b = TestSymbol(0, 0, 2, 2);
  AddTestPolygon(b, TestPartBrush(RGB(0, 0, 0)), {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}});
  const _FPOINT cell[4] = {{0, 120, 0}, {0, 0, 0}, {120, 0, 0}, {120, 120, 0}};
  for (float width : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e30f}) {
    RenderParams one;
    one.SetPaletteWindow(w);
    _ARCPEN pen;
    pen.Range0 = pen.Range1 = 1;
    pen.Color = RGB(255, 0, 0);
    pen.VSymbol = StyleBlock::FromBytes(b.Bytes().data(), b.Bytes().size());
    pen.VSymbolSize = static_cast<int32_t>(b.Bytes().size());
    pen.VpatFlags = kVpatAttached | kVpatCapSquare;  // the sample keeps room for its caps
    pen.WidthCtrl = 1;
    pen.Width = width;
    one.AddArcPenWithId(pen);
    PatBlt(picture.dc, 0, 0, 300, 120, WHITENESS);
    EXPECT_EQ(DrawPaletteLegend(painter.DrawContext(), &one, cell, 0), 1) << width;
  }
}

// A slave legend never lists arrows or text boxes; without uses recorded it
// lists nothing unless asked for every entry, and with bit 0 its captions
// carry the usage count.
TEST_F(Legend, SlaveLegendsListPensBrushesAndPatternsOnly) {
  PaletteWindow w;
  rp.GetPaletteWindow(w);
  w.TextBox = 1, w.Range = 0;
  rp.SetPaletteWindow(w);
  AddBrush(RGB(255, 0, 0), 1, 1, u"Red");
  _PNTPAT box;
  box.Range0 = box.Range1 = 2;
  SetStyleCaption(box.Caption, u"Box");
  rp.AddTextBoxWithId(box);
  auto captionInk = [&](int slaveFlags) {
    PatBlt(picture.dc, 0, 0, 300, 120, WHITENESS);
    const int r = DrawPaletteLegend(painter.DrawContext(), &rp, kWholePicture, 0, slaveFlags);
    return r ? 300 * 120 - Count(0xFFFFFF, 0, 0, 300, 120) : -1;
  };
  const int plain = captionInk(-1);
  std::vector<int> items;
  int columns = 0, rows = 0;
  std::vector<int> heights;
  ASSERT_TRUE(rp.LayoutPalette(items, columns, rows, heights, 0));
  EXPECT_EQ(items.size(), 2u);  // the brush and the text box
  EXPECT_GT(plain, 0);
  EXPECT_EQ(captionInk(0), -1);  // no uses: nothing listed
  const int listed = captionInk(2);
  const int counted = captionInk(3);
  EXPECT_GT(listed, 0);
  EXPECT_GT(counted, listed);  // "Red (0)"
  // The grid holds the brush alone: one row over the whole height.
  PatBlt(picture.dc, 0, 0, 300, 120, WHITENESS);
  ASSERT_EQ(DrawPaletteLegend(painter.DrawContext(), &rp, kWholePicture, 0, 2), 1);
  EXPECT_GT(Count(RGB(255, 0, 0), 0, 0, 60, 60), 2000);
  EXPECT_GT(Count(RGB(255, 0, 0), 0, 62, 60, 120), 2000);
}

// Pictures of level 3 or more (printed pages) draw a transparent brush's
// sample opaque: a bitmap brush whose red pixels are its transparent colour
// shows them there, and leaves them out below level 3.
TEST_F(Legend, BrushSamplesOfLevelThreeAreOpaque) {
  std::vector<uint8_t> dib(40 + 8 * 24, 0);
  BITMAPINFOHEADER h{};
  h.biSize = 40, h.biWidth = 8, h.biHeight = 8, h.biPlanes = 1, h.biBitCount = 24;
  std::memcpy(dib.data(), &h, sizeof h);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      uint8_t* p = dib.data() + 40 + y * 24 + 3 * x;
      p[0] = x < 4 ? 0 : 255, p[2] = x < 4 ? 255 : 0;  // red left, blue right (b, g, r)
    }
  _POLBRUSH b;
  b.Range0 = b.Range1 = 1;
  b.Pattern = kPatternBitmap;
  b.Mode = kBrushModeTransparent;
  b.ColorTP = RGB(255, 0, 0);
  b.ImageSize = static_cast<int32_t>(dib.size());
  b.Image = StyleBlock::Adopt(std::move(dib));
  rp.AddPolBrushWithId(b);
  for (const int level : {0, 3}) {
    PatBlt(picture.dc, 0, 0, 300, 120, WHITENESS);
    ASSERT_EQ(DrawPaletteLegend(painter.DrawContext(), &rp, kWholePicture, level), 1);
    EXPECT_GT(Count(RGB(0, 0, 255), 0, 0, 60, 120), 100) << level;
    EXPECT_EQ(Count(RGB(255, 0, 0), 0, 0, 60, 120) > 100, level >= 3) << level;
  }
}

// Frame widths and pen widths a style table stores (1e300 mm, or no number)
// are held before they become pixels: the legend draws its cells, its
// brush samples go (their frames leave no room) and nothing overflows.
TEST_F(Legend, HugeStoredWidthsAreHeldBeforeTheyBecomePixels) {
  const _FPOINT corners[4] = {{0, 120, 0}, {0, 0, 0}, {300, 0, 0}, {300, 120, 0}};
  for (double width : {1e300, -1e300, std::numeric_limits<double>::quiet_NaN()}) {
    PaletteWindow w;
    rp.GetPaletteWindow(w);
    w.ArcPen = 1, w.Frame = 1, w.PolFrame = 1;
    w.FrameWidth = width, w.PolFrameWidth = width;
    RenderParams one;
    one.SetPaletteWindow(w);
    _POLBRUSH brush;
    brush.Range0 = brush.Range1 = 1;
    brush.Color = RGB(255, 0, 0);
    one.AddPolBrushWithId(brush);
    _ARCPEN pen;
    pen.Range0 = pen.Range1 = 2;
    pen.Color = RGB(0, 0, 255);
    pen.Style = kPenSolid | kPenCapRound;
    pen.Width = static_cast<float>(width);
    one.AddArcPenWithId(pen);
    PatBlt(picture.dc, 0, 0, 300, 120, WHITENESS);
    EXPECT_EQ(DrawPaletteLegend(painter.DrawContext(), &one, corners, 0), 1) << width;
  }
}

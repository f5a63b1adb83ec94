#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "draw/GdiCanvas.h"
#include "draw/GdipCanvas.h"
#include "draw/HxGdiObjects.h"
#include "draw/HxGdiTestSurface.h"
#include "draw/PaintCanvas.h"
#include "draw/StyleAurora.h"
#include "draw/StyleDrawFixtures.h"
#include "draw/StyleGdiPen.h"
#include "draw/StyleLineDraw.h"
#include "draw/StylePatternLine.h"
#include "draw/StyleRectFill.h"
#include "draw/StyleSymbolDraw.h"
#include "draw/StyleTextFrame.h"
#include "platform/gdi/Gdi.h"

namespace {

// A polyline in a pen entry as the style code strokes it.
void StrokeEntry(PaintCanvas& canvas, const _ARCPEN& pen, const POINT* points, int count, int dpi) {
  DrawPenPolyline(canvas, &pen, points, count, dpi);
}

Gdiplus::ARGB Opaque(COLORREF c) { return 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

_ARCPEN TestPen(COLORREF color, float width) {
  _ARCPEN pen;
  pen.Color = color;
  pen.Width = width;
  return pen;
}

const POINT kZigzag[4] = {{5, 5}, {40, 30}, {60, 8}, {75, 35}};
const POINT kStar[6] = {{40, 2}, {60, 38}, {10, 14}, {70, 14}, {20, 38}, {40, 2}};

// Each canvas operation against the GDI and GDI+ calls it stands for: both
// backends must give the same pixels as those calls made by hand.
struct PrimitiveCase {
  const char* name;
  std::function<void(PaintCanvas&)> viaCanvas;
  std::function<void(HDC)> gdi;
  std::function<void(HxGdiGraphics&)> gdip;
};

std::vector<PrimitiveCase> PrimitiveCases() {
  const COLORREF red = RGB(200, 20, 20);
  return {
      {"thin polyline", [=](PaintCanvas& c) { c.StrokeSolidPolyline(kZigzag, 4, red); },
       [=](HDC dc) {
         HPEN pen = CreatePen(PS_SOLID, 1, red);
         HGDIOBJ old = SelectObject(dc, pen);
         Polyline(dc, kZigzag, 4);
         SelectObject(dc, old);
         DeleteObject(pen);
       },
       [=](HxGdiGraphics& g) {
         Gdiplus::Pen* pen = HxGdiCreatePen(Opaque(red), 1.0f, 0);
         g.DrawPolyline(pen, kZigzag, 4);
         HxGdiDeletePen(pen);
       }},
      {"ellipse outline", [=](PaintCanvas& c) { c.StrokeSolidEllipse(10, 5, 50, 30, red); },
       [=](HDC dc) {
         HPEN pen = CreatePen(PS_SOLID, 1, red);
         HGDIOBJ oldPen = SelectObject(dc, pen);
         HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
         Ellipse(dc, 10, 5, 60, 35);
         SelectObject(dc, oldBrush);
         SelectObject(dc, oldPen);
         DeleteObject(pen);
       },
       [=](HxGdiGraphics& g) {
         Gdiplus::Pen* pen = HxGdiCreatePen(Opaque(red), 1.0f, 0);
         g.DrawEllipseWith(pen, 10, 5, 50, 30);
         HxGdiDeletePen(pen);
       }},
      {"translucent even-odd polygon",
       [=](PaintCanvas& c) { c.FillPath(CanvasPath::Ring(kStar, 6), PaintCanvas::SolidPaint(red, 128)); },
       [=](HDC dc) {
         HBRUSH brush = CreateSolidBrush(red);
         HGDIOBJ old = SelectObject(dc, brush);
         Polygon(dc, kStar, 6);
         SelectObject(dc, old);
         DeleteObject(brush);
       },
       [=](HxGdiGraphics& g) {
         Gdiplus::SolidBrush* brush = HxGdiCreateSolidBrush((Opaque(red) & 0xFFFFFF) | 0x80000000u);
         g.FillPolygonWith(brush, kStar, 6, Gdiplus::FillModeAlternate);
         HxGdiDeleteBrush(brush);
       }},
      {"frame", [=](PaintCanvas& c) { c.FillSolidFrame(5, 5, 70, 35, red, 255); },
       [=](HDC dc) {
         HBRUSH brush = CreateSolidBrush(red);
         HRGN outer = CreateRectRgn(5, 5, 70, 35);
         HRGN inner = CreateRectRgn(6, 6, 69, 34);
         CombineRgn(outer, outer, inner, RGN_DIFF);
         FillRgn(dc, outer, brush);
         DeleteObject(inner);
         DeleteObject(outer);
         DeleteObject(brush);
       },
       [=](HxGdiGraphics& g) {
         const POINT frame[11] = {{5, 5},  {5, 35},  {70, 35}, {70, 5}, {5, 5}, {6, 6},
                                  {69, 6}, {69, 34}, {6, 34},  {6, 6},  {5, 5}};
         Gdiplus::SolidBrush* brush = HxGdiCreateSolidBrush(Opaque(red));
         g.FillPolygonWith(brush, frame, 11, Gdiplus::FillModeAlternate);
         HxGdiDeleteBrush(brush);
       }},
      {"pen entry", [=](PaintCanvas& c) { StrokeEntry(c, TestPen(red, 0.8f), kZigzag, 4, 96); },
       [=](HDC dc) {
         const _ARCPEN pen = TestPen(red, 0.8f);
         HPEN own = CreateArcPenObject(&pen, 96);
         HGDIOBJ old = SelectObject(dc, own);
         Polyline(dc, kZigzag, 4);
         SelectObject(dc, old);
         DeleteObject(own);
       },
       [=](HxGdiGraphics& g) {
         const _ARCPEN pen = TestPen(red, 0.8f);
         Gdiplus::Pen* gp = CreateArcPenGdip(&pen, 96, 0);
         g.DrawPolyline(gp, kZigzag, 4);
         HxGdiDeletePen(gp);
       }},
  };
}

TEST(PaintCanvas, PrimitivesDrawWhatTheirBackendCallsDraw) {
  GdipSwitches on(1, 1);
  for (const PrimitiveCase& c : PrimitiveCases()) {
    HxGdiTestSurface viaGdi(80, 40), byGdi(80, 40);
    GdiCanvas gdiCanvas(viaGdi.dc);
    c.viaCanvas(gdiCanvas);
    c.gdi(byGdi.dc);
    EXPECT_GT(byGdi.CountInked(), 20) << c.name;
    EXPECT_EQ(viaGdi.CountApart(byGdi), 0) << c.name << " (GDI)";

    HxGdiTestSurface viaGdip(80, 40), byGdip(80, 40);
    GdipCanvas gdipCanvas(*viaGdip.g, viaGdip.dc);
    c.viaCanvas(gdipCanvas);
    c.gdip(*byGdip.g);
    EXPECT_GT(byGdip.CountInked(), 20) << c.name;
    EXPECT_EQ(viaGdip.CountApart(byGdip), 0) << c.name << " (GDI+)";
  }
}

// A rectangle is no part of a style drawer's figures: filled between their
// begin and end it is the rectangle filled outside them, on both backends.
TEST(PaintCanvas, ARectangleWithinStyleFiguresIsFilledAsOutsideThem) {
  GdipSwitches on(1, 1);
  using Kind = PaintCanvas::StyleFigures;
  const RECT box{10, 8, 50, 30};
  const CanvasPaint paint = PaintCanvas::SolidPaint(RGB(20, 120, 200), 160);
  for (const Kind kind : {Kind::kSymbolParts, Kind::kPatternCopies, Kind::kFittedParts}) {
    for (const bool smooth : {false, true}) {
      HxGdiTestSurface within(64, 40), outside(64, 40);
      auto canvasOn = [&](HxGdiTestSurface& s) -> std::unique_ptr<PaintCanvas> {
        if (smooth) return std::make_unique<GdipCanvas>(*s.g, s.dc);
        return std::make_unique<GdiCanvas>(s.dc);
      };
      const std::unique_ptr<PaintCanvas> a = canvasOn(within), b = canvasOn(outside);
      a->BeginStyleFigures(kind);
      a->FillPath(CanvasPath::Rect(box), paint);
      a->EndStyleFigures();
      b->FillPath(CanvasPath::Rect(box), paint);
      EXPECT_GT(outside.CountInked(), 600) << int(kind) << " smooth " << smooth;
      EXPECT_EQ(within.CountApart(outside), 0) << int(kind) << " smooth " << smooth;
    }
  }
}

// Pen entries stroked one after another on one canvas, each differing from
// the one before in one field the GDI+ pen is made of (or in none, or in
// fields it is not made of, or in the resolution): the pixels of a fresh
// pen made for every stroke.
TEST(PaintCanvas, PenEntriesInTurnDrawAsWithAFreshPenEach) {
  GdipSwitches on(1, 1);
  const std::vector<uint8_t> dib = TestPackedDib(8, 8, 8, {0x00C00000, 0x000000C0}, 1);
  const StyleBlock pattern = StyleBlock::FromBytes(dib.data(), dib.size());
  const _ARCPEN base = TestPen(RGB(200, 20, 20), 0.8f);
  struct Stroke {
    const char* what;
    _ARCPEN entry;
    int dpi;
  };
  std::vector<Stroke> strokes;
  auto then = [&](const char* what, auto change, int dpi = 96) {
    _ARCPEN e = strokes.empty() ? base : strokes.back().entry;
    change(e);
    strokes.push_back({what, e, dpi});
  };
  then("the first", [](_ARCPEN&) {});
  then("the same again", [](_ARCPEN&) {});
  then("another caption, range and symbol", [](_ARCPEN& e) {
    e.Caption[0] = u'x', e.Range0 = 3, e.Range1 = 9, e.Line2D = 0, e.Factor = 2;
  });
  then("wider", [](_ARCPEN& e) { e.Width = 2.5f; });
  then("another colour", [](_ARCPEN& e) { e.Color = RGB(20, 120, 200); });
  then("translucent", [](_ARCPEN& e) { e.Alpha = 90; });
  then("dashed", [](_ARCPEN& e) { e.Style = kPenDash; });
  then("square caps, bevelled", [](_ARCPEN& e) { e.Style = kPenSolid | 0x200 | 0x1000; });
  then("user dashes", [](_ARCPEN& e) {
    e.Style = kPenUserStyle, e.DashCount = 2, e.DashStyle[0] = 3, e.DashStyle[1] = 1;
  });
  then("other user dashes", [](_ARCPEN& e) { e.DashStyle[1] = 2; });
  then("dashes by width", [](_ARCPEN& e) { e.DashByWidth = 1; });
  then("at another resolution", [](_ARCPEN&) {}, 192);
  then("hatched", [](_ARCPEN& e) {
    e.Style = kPenSolid | kPenGeometric, e.DashCount = 0, e.Alpha = 0, e.Pattern = kPatternBDiagonal;
  });
  then("bitmap pattern", [&](_ARCPEN& e) { e.Pattern = kPatternBitmap, e.PatternDib = pattern; });
  then("another bitmap block", [&](_ARCPEN& e) { e.PatternDib = StyleBlock::FromBytes(dib.data(), dib.size()); });
  then("solid again", [](_ARCPEN& e) { e = TestPen(RGB(200, 20, 20), 0.8f); });

  // The strokes so far on one canvas, and each with a pen of its own.
  HxGdiTestSurface kept(90, 40), fresh(90, 40);
  GdipCanvas canvas(*kept.g, kept.dc);
  for (const Stroke& s : strokes) {
    StrokeEntry(canvas, s.entry, kZigzag, 4, s.dpi);
    Gdiplus::Pen* pen = CreateArcPenGdip(&s.entry, s.dpi, s.entry.Alpha > 0);
    ASSERT_NE(pen, nullptr) << s.what;
    fresh.g->DrawPolyline(pen, kZigzag, 4);
    HxGdiDeletePen(pen);
    EXPECT_GT(fresh.CountInked(), 40) << s.what;
    EXPECT_EQ(kept.CountApart(fresh), 0) << s.what;
  }
}

TEST(PaintCanvas, FactoryChoosesByDrawingObject) {
  HxGdiTestSurface s(4, 4);
  EXPECT_NE(dynamic_cast<GdiCanvas*>(MakePaintCanvas(nullptr, s.dc).get()), nullptr);
  auto canvas = MakePaintCanvas(s.g, s.dc);
  auto* gdip = dynamic_cast<GdipCanvas*>(canvas.get());
  ASSERT_NE(gdip, nullptr);
  EXPECT_EQ(&gdip->Graphics(), s.g);
  EXPECT_NE(dynamic_cast<GdiCanvas*>(&canvas->Aliased()), nullptr);
  EXPECT_EQ(canvas->Aliased().Dc(), s.dc);
}

_PNTPAT TwoPartSymbol() {
  VSymbolBuilder b = TestSymbol(-5, -5, 5, 5);
  AddTestPolygon(b, TestPartBrush(RGB(0, 0, 200)), {{-4, -4}, {4, -4}, {4, 4}, {-4, 4}, {-4, -4}});
  AddTestLine(b, TestPartPen(RGB(200, 0, 0), kPenSolid, 0.3f), {{-5, 0}, {5, 0}});
  return TestSymbolEntry(b);
}

// Drawers given the GDI canvas of an anti-aliased canvas whose device
// context and drawing object paint two different surfaces: all they draw
// lands on the device context's; given the anti-aliased canvas itself,
// the drawing object's surface takes their drawing.
TEST(PaintCanvas, DrawersOnTheGdiCanvasNeverReachGdiPlus) {
  GdipSwitches on(1, 1);
  const _PNTPAT symbol = TwoPartSymbol();
  _POLBRUSH aurora;
  aurora.Pattern = kPatternAurora;
  aurora.Color = RGB(0, 0, 0);
  aurora.ColorTP = RGB(250, 250, 250);
  _POLBRUSH tiles;
  tiles.Pattern = kPatternSymbol;
  tiles.Image = symbol.Image;
  tiles.ImageSize = symbol.ImageSize;
  const POINT line[3] = {{5, 30}, {60, 10}, {95, 50}};
  const _ARCPEN pen = TestPen(RGB(0, 120, 0), 1.0f);
  TextFrameStyle box{};
  box.Size = sizeof box;
  box.Kind = 7;  // a doubled box
  box.LineStyle = kPenSolid;
  box.LineWidth = 0.3f;
  box.FillColor = RGB(250, 230, 0);
  box.Gap = 1.5f;
  TextFrame frame;
  frame.SetStyle(&box, nullptr);
  const POINT corners[4] = {{20, 15}, {80, 15}, {80, 45}, {20, 45}};
  const _PNTPAT bitmap = TestBitmapEntry(TestPackedDib(16, 16, 8, {0x0000C0}, 0), 8, 8);
  struct Case {
    const char* name;
    std::function<void(PaintCanvas&)> draw;
  } cases[] = {
      {"vector symbol",
       [&](PaintCanvas& c) {
         DrawPntPatVector(c, &symbol, _FPOINT(50.3, 30.6), 8, 0.4, nullptr, nullptr, 96, 8, 0.5, 1.0);
       }},
      {"bitmap symbol", [&](PaintCanvas& c) { DrawPntPatSymbol(c, &bitmap, 50, 30, 1.0, 96, 0, 1.0, kNoRecolor, 0); }},
      {"symbol at a point",
       [&](PaintCanvas& c) { DrawPntPatSymbol(c, &symbol, 50, 30, 2.0, 96, 0, 1.0, kNoRecolor, 0); }},
      {"aurora band",
       [&](PaintCanvas& c) { DrawAuroraBand(c, line, 3, 12, RGB(0, 0, 0), RGB(200, 200, 200), 0, 0, 0); }},
      {"aurora frames",
       [&](PaintCanvas& c) {
         FillRectWithPolBrush(c, &aurora, RECT{10, 10, 90, 50});
       }},
      {"symbol tiles",
       [&](PaintCanvas& c) {
         FillRectWithPolBrush(c, &tiles, RECT{3, 3, 97, 57});
       }},
      {"pen line", [&](PaintCanvas& c) { DrawPenPolyline(c, &pen, line, 3, 96); }},
      {"text frame", [&](PaintCanvas& c) { frame.Draw(c, corners, 96); }},
  };
  for (const auto& c : cases) {
    HxGdiTestSurface gdiSide(100, 60), gdipSide(100, 60);
    GdipCanvas split(*gdipSide.g, gdiSide.dc);
    c.draw(split.Aliased());
    EXPECT_GT(gdiSide.CountInked(), 20) << c.name;
    EXPECT_EQ(gdipSide.CountInked(), 0) << c.name;

    HxGdiTestSurface gdiSide2(100, 60), gdipSide2(100, 60);
    GdipCanvas split2(*gdipSide2.g, gdiSide2.dc);
    c.draw(split2);
    EXPECT_GT(gdipSide2.CountInked(), 20) << c.name;
  }
}

}  // namespace

// The device state a style drawer's figures are drawn in, and what the
// device had put back when they end, nested pushes in turn and a push the
// canvas still holds when it goes.
TEST(PaintCanvas, StyleFiguresPutBackWhatTheDeviceHad) {
  using Kind = PaintCanvas::StyleFigures;
  const struct {
    Kind kind;
    int pen;     // the stock pen selected, -1: the caller's kept
    int brush;   // the stock brush selected, -1: the caller's kept
    int fill;    // the fill mode, 0: the caller's kept
  } cases[] = {
      {Kind::kFittedParts, -1, -1, 0},
      {Kind::kSymbolParts, NULL_PEN, NULL_BRUSH, 0},
      {Kind::kAuroraBands, NULL_PEN, -1, ALTERNATE},
      {Kind::kPatternCopies, BLACK_PEN, NULL_BRUSH, 0},
  };
  HxGdiTestSurface s(40, 40);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(200, 0, 0));
  HBRUSH brush = CreateSolidBrush(RGB(0, 0, 200));
  SelectObject(s.dc, pen);
  SelectObject(s.dc, brush);
  SetPolyFillMode(s.dc, WINDING);
  SetBkMode(s.dc, OPAQUE);
  IntersectClipRect(s.dc, 0, 0, 20, 30);
  for (bool smooth : {false, true}) {
    const std::unique_ptr<PaintCanvas> canvas = MakePaintCanvas(smooth ? s.g : nullptr, s.dc);
    for (const auto& c : cases) {
      canvas->BeginStyleFigures(c.kind);
      EXPECT_EQ(GetCurrentObject(s.dc, OBJ_PEN), c.pen < 0 ? pen : GetStockObject(c.pen)) << int(c.kind);
      EXPECT_EQ(GetCurrentObject(s.dc, OBJ_BRUSH), c.brush < 0 ? brush : GetStockObject(c.brush)) << int(c.kind);
      EXPECT_EQ(GetPolyFillMode(s.dc), c.fill ? c.fill : WINDING) << int(c.kind);
      // What the figures change goes when they end.
      SelectObject(s.dc, GetStockObject(WHITE_PEN));
      SetBkMode(s.dc, TRANSPARENT);
      canvas->EndStyleFigures();
      EXPECT_EQ(GetCurrentObject(s.dc, OBJ_PEN), pen) << int(c.kind);
      EXPECT_EQ(GetCurrentObject(s.dc, OBJ_BRUSH), brush) << int(c.kind);
      if (c.kind != Kind::kAuroraBands) EXPECT_EQ(GetBkMode(s.dc), OPAQUE) << int(c.kind);
      SetBkMode(s.dc, OPAQUE);
    }
    // A pattern copy is clipped within the clip the copies began with, which
    // comes back (the drawing object takes the copy's clip on its own).
    canvas->BeginStyleFigures(Kind::kPatternCopies);
    canvas->BeginStyleFigures(Kind::kSymbolParts);
    const POINT rect[5] = {{10, 10}, {35, 10}, {35, 35}, {10, 35}, {10, 10}};
    canvas->ClipPatternCopy(rect, CanvasArea{}, CanvasArea{}, RECT{-64, -64, 104, 104});
    RECT box{};
    GetClipBox(s.dc, &box);
    EXPECT_EQ(box.left, smooth ? 0 : 10);
    EXPECT_EQ(box.right, 20);
    EXPECT_EQ(box.bottom, 30);
    canvas->EndStyleFigures();
    EXPECT_EQ(GetCurrentObject(s.dc, OBJ_PEN), GetStockObject(BLACK_PEN));
    canvas->PopClip();
    canvas->PushClip(CanvasPath::Rect(RECT{2, 2, 8, 8}));
    // The canvas goes with the copies and a clip still held.
  }
  RECT box{};
  GetClipBox(s.dc, &box);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.right, 20);
  EXPECT_EQ(box.bottom, 30);
  EXPECT_EQ(GetCurrentObject(s.dc, OBJ_PEN), pen);
  EXPECT_EQ(GetCurrentObject(s.dc, OBJ_BRUSH), brush);
  SelectObject(s.dc, GetStockObject(BLACK_PEN));
  SelectObject(s.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(pen);
  DeleteObject(brush);
}

// A ring filled with an aliased-only paint and outlined: GDI fills it (the
// inner ring of a doubled frame), the smoothed canvas outlines it and leaves
// the inside as it was; a plain paint fills it on both.
TEST(PaintCanvas, AnAliasedOnlyFillIsFilledByGdiAloneAndDevicePensDrawInWhatTheDeviceHolds) {
  const POINT ring[] = {{10, 10}, {50, 10}, {50, 40}, {10, 40}};
  CanvasStroke outline;
  outline.colour = RGB(0, 0, 0);
  outline.smooth.when = CanvasStroke::kAlways;
  for (const bool aliasedOnly : {false, true}) {
    CanvasPaint red = PaintCanvas::SolidPaint(RGB(255, 0, 0), 255);
    red.aliasedOnly = aliasedOnly;
    GdipSwitches on(1, 1);
    for (const bool antiAliased : {false, true}) {
      HxGdiTestSurface s(64, 64);
      std::unique_ptr<PaintCanvas> canvas = MakePaintCanvas(antiAliased ? s.g : nullptr, s.dc);
      canvas->DrawPath(CanvasPath::Ring(ring, 4), &red, &outline);
      const bool filled = !(aliasedOnly && antiAliased);
      EXPECT_EQ(s.At(30, 25), filled ? 0xFF0000u : 0xFFFFFFu) << aliasedOnly << antiAliased;
      EXPECT_NE(s.At(10, 25), 0xFFFFFFu) << aliasedOnly << antiAliased;
    }
  }
  // The device's pen and brush: what the device context has selected.
  HxGdiTestSurface s(64, 64);
  HPEN green = CreatePen(PS_SOLID, 1, RGB(0, 255, 0));
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  HGDIOBJ oldPen = SelectObject(s.dc, green), oldBrush = SelectObject(s.dc, blue);
  {
    GdiCanvas canvas(s.dc);
    canvas.DeviceRect(RECT{10, 10, 50, 40});
    canvas.StrokePath(CanvasPath::Polyline(ring, 2), CanvasStroke::DevicePen(false));
  }
  EXPECT_EQ(s.At(30, 25), 0x0000FFu);
  EXPECT_EQ(s.At(10, 25), 0x00FF00u);
  EXPECT_EQ(s.At(30, 10), 0x00FF00u);
  SelectObject(s.dc, oldPen), SelectObject(s.dc, oldBrush);
  DeleteObject(green), DeleteObject(blue);
}

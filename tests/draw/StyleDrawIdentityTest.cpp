// The style drawers held to the byte (render/identity/style-drawers.txt):
// symbol-tiled, translucent and aurora rectangle fills, vector and bitmap
// symbols (knocked out too), aurora bands along lines and in ellipses,
// patterned lines with every cap and join, the built-in text frames drawn
// and as regions, and a symbol's region. Each scene is drawn through GDI
// on 24- and 32-bit pictures and anti-aliased through the drawing object;
// the device context comes in with a clip, a pen, a brush and modes of the
// caller's, and the scene draws with them again after the drawer, so what
// the drawer leaves behind shows too.
#include <gtest/gtest.h>

#include <cairo.h>

#include <functional>
#include <string>
#include <vector>

#include "draw/GdiCanvas.h"
#include "draw/HxGdiTestSurface.h"
#include "draw/PaintCanvas.h"
#include "draw/StyleAurora.h"
#include "draw/StyleDrawFixtures.h"
#include "draw/StyleOutline.h"
#include "draw/StylePatternLine.h"
#include "draw/StyleRectFill.h"
#include "draw/StyleSymbolDraw.h"
#include "draw/StyleTextFrame.h"
#include "platform/gdi/GdiTestCanvas.h"
#include "util/PictureDigest.h"

namespace {

constexpr int kSide = 96;
using Scene = std::function<void(PaintCanvas&)>;

// The caller's state: a clip leaving the right-hand strip out, a red pen,
// a blue hatch, an opaque yellow background and winding filling.
struct CallerState {
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(220, 0, 0));
  HBRUSH brush = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 200));
  explicit CallerState(HDC dc) {
    IntersectClipRect(dc, 0, 0, kSide - 6, kSide);
    SelectObject(dc, pen);
    SelectObject(dc, brush);
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(255, 255, 0));
    SetPolyFillMode(dc, WINDING);
  }
  // Drawn after the drawer in what it left: a self-crossing star in the
  // pen and brush (holed when the fill mode went alternate) across the
  // whole picture (cut where the clip stayed).
  static void After(HDC dc) {
    const POINT star[6] = {{2, 90}, {94, 60}, {10, 60}, {90, 90}, {48, 52}, {2, 90}};
    Polygon(dc, star, 6);
  }
  ~CallerState() {
    DeleteObject(pen);
    DeleteObject(brush);
  }
};

void DrawOn(HDC dc, HxGdiGraphics* g, const Scene& scene) {
  CallerState state(dc);
  scene(*MakePaintCanvas(g, dc));
  if (g) g->Flush();
  CallerState::After(dc);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
}

// The device's pixels as a picture, read the way the device answers them.
void CheckPixels(PictureDigestTable& table, const std::string& name, HDC dc) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSide, kSide);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < kSide; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * static_cast<size_t>(stride));
    for (int x = 0; x < kSide; ++x) {
      const COLORREF c = GetPixel(dc, x, y);
      row[x] = uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
    }
  }
  cairo_surface_mark_dirty(s);
  table.Check(name, s);
  cairo_surface_destroy(s);
}

void CheckRoads(PictureDigestTable& table, const std::string& name, const Scene& scene) {
  for (int bpp : {24, 32}) {
    GdiTestCanvas gdi(kSide, kSide, bpp);
    DrawOn(gdi.dc, nullptr, scene);
    CheckPixels(table, name + "-gdi" + std::to_string(bpp), gdi.dc);
  }
  GdipSwitches on(1, 1);
  HxGdiTestSurface gdip(kSide, kSide);
  gdip.g->SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  DrawOn(gdip.dc, gdip.g, scene);
  CheckPixels(table, name + "-gdip", gdip.dc);
}

_POLBRUSH SymbolBrush(uint8_t alpha) {
  VSymbolBuilder b = TestSymbol(0, 0, 4, 4);
  AddTestPolygon(b, TestPartBrush(RGB(60, 140, 60)), {{2, -1}, {3, -2}}, true);
  AddTestLine(b, TestPartPen(RGB(90, 20, 120), kPenSolid, 0.2f), {{0, -4}, {4, 0}});
  return TestSymbolBrush(b, alpha);
}

// A region filled in a colour on the device.
void FillRegion(PaintCanvas& canvas, HRGN region, COLORREF colour) {
  if (!region) return;
  HBRUSH b = CreateSolidBrush(colour);
  FillRgn(canvas.Dc(), region, b);
  DeleteObject(b);
  DeleteObject(region);
}

TEST(StyleDrawIdentity, EveryDrawerOnEveryRoadAsBefore) {
  PictureDigestTable table("style-drawers");

  const _POLBRUSH opaque = SymbolBrush(0), translucent = SymbolBrush(128);
  CheckRoads(table, "fill-symbols", [&](PaintCanvas& c) { FillRectWithPolBrush(c, &opaque, RECT{5, 7, 83, 71}); });
  CheckRoads(table, "fill-symbols-translucent",
             [&](PaintCanvas& c) { FillRectWithPolBrush(c, &translucent, RECT{21, 13, 93, 77}); });
  _POLBRUSH aurora;
  aurora.Pattern = kPatternAurora;
  aurora.Color = RGB(20, 60, 160);
  aurora.ColorTP = RGB(240, 240, 255);
  aurora.Alpha = 255;
  aurora.Alpha2 = 40;
  aurora.GdiplusFlag = 2;
  CheckRoads(table, "fill-aurora", [&](PaintCanvas& c) { FillRectWithPolBrush(c, &aurora, RECT{4, 6, 90, 58}); });

  const _PNTPAT house = TestHouseSymbol(), turned = TestHouseSymbol(25);
  CheckRoads(table, "symbol-vector", [&](PaintCanvas& c) {
    DrawPntPatSymbol(c, &house, 30, 30, 1.5, 96, 0, 1.0, kNoRecolor, 0);
    DrawPntPatSymbol(c, &turned, 66, 34, 1.2, 96, 0, 1.0, RGB(0, 0, 255), 0);
    DrawPntPatSymbol(c, &house, 48, 66, 1.0, 96, 1, 1.0, kNoRecolor, 0);
  });

  CheckRoads(table, "aurora-bands", [&](PaintCanvas& c) {
    const POINT line[4] = {{6, 10}, {50, 30}, {88, 12}, {90, 44}};
    DrawAuroraBand(c, line, 4, 10, RGB(200, 40, 0), RGB(255, 240, 200), 255, 80, 0);
    DrawAuroraEllipse(c, 10, 44, 60, 40, 14, RGB(0, 90, 200), RGB(220, 240, 255), 0, 0, 1);
    _POLBRUSH along;
    along.Pattern = kPatternAurora;
    along.Color = RGB(0, 140, 60);
    along.ColorTP = RGB(240, 255, 240);
    along.AuroraFlag = 2;
    const POINT ring[5] = {{60, 50}, {90, 50}, {90, 80}, {60, 80}, {60, 50}};
    DrawBrushAuroraAlong(c, &along, ring, 5, 6);
  });

  VSymbolBuilder rail = TestSymbol(0, 0, 3, 2);
  AddTestLine(rail, TestPartPen(RGB(40, 40, 160), kPenSolid, 0.25f), {{0, 0}, {3, 0}});
  AddTestLine(rail, TestPartPen(RGB(40, 40, 160), kPenSolid, 0.25f), {{0, 2}, {3, 2}});
  AddTestPolygon(rail, TestPartBrush(RGB(160, 40, 40)), {{1, 0}, {2, 0}, {2, 2}, {1, 2}, {1, 0}});
  AddTestPolygon(rail, TestPartBrush(RGB(40, 160, 40)), {{1.5, 1}, {1.5, 1.6}}, true);
  const StyleBlock railBlock = StyleBlock::FromBytes(rail.Bytes().data(), rail.Bytes().size());
  const struct {
    const char* name;
    int flags;
  } lines[] = {{"round", kVpatCapRound | kVpatJoinRound},
               {"square-bevel", kVpatCapSquare | kVpatJoinBevel},
               {"flat-miter", kVpatCapFlat | kVpatJoinMiter}};
  for (const auto& l : lines)
    CheckRoads(table, std::string("pattern-line-") + l.name, [&](PaintCanvas& c) {
      const POINT line[4] = {{8, 80}, {30, 16}, {60, 60}, {92, 20}};
      double phase = 0;
      DrawPatternLine(c, railBlock, line, 4, 1.5, 1.5, 96, &phase, l.flags);
    });

  const POINT corners[4] = {{22, 36}, {72, 28}, {75, 48}, {25, 56}};
  for (int kind = 1; kind <= 10; ++kind) {
    const TextFrameStyle s = TestFrameStyle(kind, 0.4f, 1.2f, RGB(255, 230, 180), 160);
    CheckRoads(table, "text-frame-" + std::to_string(kind), [&](PaintCanvas& c) {
      TextFrame frame;
      frame.SetStyle(&s, nullptr);
      frame.SetMode(1);
      frame.Draw(c, corners, 96);
      frame.SetMode(0);
      FillRegion(c, GdiAreaRegion(frame.TakeArea()), RGB(200, 255, 200));
      frame.Draw(c, corners, 96);
    });
  }

  CheckRoads(table, "symbol-region", [&](PaintCanvas& c) {
    FillRegion(c, GdiAreaRegion(PntPatSymbolArea(&house, _FPOINT(30, 40), 16, 0, 96, 0, 1.0)), RGB(120, 120, 255));
    FillRegion(c, GdiAreaRegion(PntPatSymbolArea(&house, _FPOINT(66, 44), 14, 0.6, 96, 20, 0)), RGB(255, 120, 120));
  });
  table.ExpectAllSeen();
}

}  // namespace

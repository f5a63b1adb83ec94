// The overlays' canvas operations (figures with pen and brush entries, solid
// figures, held line pens, the painter's polylines, text blocks, dotted
// plain lines): each backend gives the pixels of the calls it stands for,
// the anti-aliased one on its drawing object where its road says so, and
// the device context is left as it was found.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "draw/GdiCanvas.h"
#include "draw/GdipCanvas.h"
#include "draw/HxGdiObjects.h"
#include "draw/HxGdiTestSurface.h"
#include "draw/PaintCanvas.h"
#include "draw/PlainFigures.h"
#include "draw/StyleBrushPaint.h"
#include "draw/StyleDrawFixtures.h"
#include "draw/StyleGdiPen.h"
#include "draw/StylePenStroke.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdiplus/GdipBrush.h"
#include "platform/text/TextGdi.h"
#include "style/StyleRecords.h"

namespace {

// Figures, pen strokes and text are drawn through the canvas and compared with the GDI or drawing
// object calls that should give the same pixels. EntryByGdi and EntryByGdip perform those calls
// for figures made from pen and brush entries, and other cases spell them out. A single table
// feeds one loop, which runs every case on both backends, picks the matching reference and then
// checks the state of the device context. A case without drawing object calls is held to the GDI
// result on both backends.
constexpr int kW = 90, kH = 60;
// The fifth point repeats the first. Five points therefore give a closed outline even as a
// polyline, while the cases that pass 4 draw an open line of three segments.
const POINT kRing[] = {{10, 10}, {70, 14}, {60, 50}, {14, 44}, {10, 10}};
const POINT kZigzag[] = {{8, 8}, {40, 30}, {80, 10}, {12, 50}, {44, 24}, {84, 52}};
// The parts must add up to the six points above. The points 0 to 2 form one line and 3 to 5 the
// other, with no segment from (80, 10) to (12, 50).
const int kZigzagParts[] = {3, 3};

_ARCPEN Pen(COLORREF colour, float widthMm, uint32_t style = kPenGeometric | kPenCapSquare | kPenJoinRound) {
  _ARCPEN pen;
  pen.Style = style;
  pen.Color = colour;
  pen.Width = widthMm;
  return pen;
}

_POLBRUSH Brush(COLORREF colour, uint8_t pattern) {
  _POLBRUSH brush;
  brush.Pattern = pattern;
  brush.Mode = kBrushModeTransparent;
  brush.Color = colour;
  brush.ColorTP = 0xFFFFFF;
  return brush;
}

// The figure keeps a pointer to its points, which is fine to return because kRing lives as long as
// the program.
PaintCanvas::Figure Ring() {
  PaintCanvas::Figure f;
  f.points = kRing;
  f.count = 5;
  return f;
}

PaintCanvas::Figure Box(PaintCanvas::Figure::Kind kind) {
  PaintCanvas::Figure f;
  f.kind = kind;
  f.x = 12, f.y = 8, f.w = 50, f.h = 36;
  // GDI leaves out the right and bottom edge of a box, so its box is one larger than the position
  // and size: 12 + 50 + 1 = 63 and 8 + 36 + 1 = 45.
  f.gdiBox = RECT{12, 8, 63, 45};
  return f;
}

// The GDI calls an entry figure stands for.
void EntryByGdi(HDC dc, const _ARCPEN* pen, const _POLBRUSH* brush, bool transparent,
                const std::function<void(HDC)>& shape) {
  // A missing entry, or one whose object cannot be created, ends up as the stock null pen or null
  // brush, so that part of the shape is simply not drawn.
  HPEN p = pen ? CreateArcPenObject(pen, 96) : nullptr;
  HBRUSH b = brush ? CreatePolBrushObject(brush, kPolBrushScaled, 1.0) : nullptr;
  HGDIOBJ oldPen = SelectObject(dc, p ? static_cast<HGDIOBJ>(p) : GetStockObject(NULL_PEN));
  HGDIOBJ oldBrush = SelectObject(dc, b ? static_cast<HGDIOBJ>(b) : GetStockObject(NULL_BRUSH));
  // SetBkMode returns the old mode, which is not 0 when the call succeeds. That lets 0 mean that
  // the mode was not touched and needs no restoring.
  const int mode = transparent ? SetBkMode(dc, TRANSPARENT) : 0;
  shape(dc);
  if (mode) SetBkMode(dc, mode);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  if (p) DeleteObject(p);
  if (b) DeleteObject(b);
}

// And the drawing object's: the brush fitted to fit, then the pen.
void EntryByGdip(const _ARCPEN* pen, const _POLBRUSH* brush, const POINT* fit, int fitCount,
                 const std::function<void(Gdiplus::Brush*, Gdiplus::Pen*)>& shape) {
  // The shape may be called twice, first with a brush and a null pen, then with a null brush and a
  // pen, so it has to test what it is given. Filling first keeps the outline on top.
  if (brush)
    if (Gdiplus::Brush* b = HxGdiCreateBrush(brush, fit, fitCount, nullptr, 1.0)) {
      shape(b, nullptr);
      HxGdiDeleteBrush(b);
    }
  if (pen)
    if (Gdiplus::Pen* p = CreateArcPenGdip(pen, 96, 1)) {
      shape(nullptr, p);
      HxGdiDeletePen(p);
    }
}

// The name does more than label a failure, because the loop searches it. A name with "leaves" is
// expected to stay blank on GDI, and one with "held" skips the check of the selected pen, so
// renaming a case can change what is checked.
struct FigureCase {
  const char* name;
  std::function<void(PaintCanvas&)> viaCanvas;
  std::function<void(HDC)> byGdi;
  // Null: the anti-aliased canvas draws it through GDI too.
  std::function<void(HxGdiGraphics&, HDC)> byGdip;
};

}  // namespace

TEST(PaintCanvasFigures, EachBackendDrawsWhatItsCallsDraw) {
  GdipSwitches on(1, 1);
  const _ARCPEN blue = Pen(RGB(20, 40, 200), 0.8f), dashed = Pen(RGB(0, 0, 0), 0.0f, PS_DASH);
  const _POLBRUSH hatch = Brush(RGB(0, 150, 0), 3), solid = Brush(RGB(230, 120, 0), 0);
  const LOGFONTW font = [] {
    LOGFONTW lf{};
    lf.lfHeight = -13;
    const char16_t face[] = u"DejaVu Sans";
    std::copy(std::begin(face), std::end(face), lf.lfFaceName);
    return lf;
  }();
  const std::vector<FigureCase> cases = {
      {"ring with a hatch and a pen on the drawing object always",
       [&](PaintCanvas& c) {
         EntryFigureStyle s;
         // The brush is fitted to the ring itself, so the reference passes the same five points as
         // its fit. The transparent flag corresponds to the background mode that EntryByGdi sets
         // around the shape.
         s.brush = &hatch, s.fit = kRing, s.fitCount = 5, s.pen = &blue, s.always = true, s.transparent = true;
         DrawEntryFigure(c, Ring(), s);
       },
       [&](HDC dc) { EntryByGdi(dc, &blue, &hatch, true, [](HDC d) { Polygon(d, kRing, 5); }); },
       [&](HxGdiGraphics& g, HDC) {
         EntryByGdip(&blue, &hatch, kRing, 5, [&](Gdiplus::Brush* b, Gdiplus::Pen* p) {
           if (b) g.FillPolygon(b, kRing, 5);
           if (p) g.DrawPolyline(p, kRing, 5);
         });
       }},
      {"ellipse of a solid brush and a dashed pen as the fill switch says",
       [&](PaintCanvas& c) {
         EntryFigureStyle s;
         s.brush = &solid, s.pen = &dashed;
         DrawEntryFigure(c, Box(PaintCanvas::Figure::kEllipse), s);
       },
       [&](HDC dc) { EntryByGdi(dc, &dashed, &solid, false, [](HDC d) { Ellipse(d, 12, 8, 63, 45); }); },
       [&](HxGdiGraphics& g, HDC) {
         EntryByGdip(&dashed, &solid, nullptr, 0, [&](Gdiplus::Brush* b, Gdiplus::Pen* p) {
           if (b) g.FillEllipseWith(b, 12, 8, 50, 36);
           if (p) g.DrawEllipseWith(p, 12, 8, 50, 36);
         });
       }},
      {"a ring GDI leaves to the painter's fill without a pen",
       [&](PaintCanvas& c) {
         EntryFigureStyle s;
         // The style has no pen, so with gdiNeedsPen set the GDI canvas must draw nothing. The
         // empty GDI reference stands for that.
         s.brush = &solid, s.gdiNeedsPen = true;
         DrawEntryFigure(c, Ring(), s);
       },
       [&](HDC) {},
       [&](HxGdiGraphics& g, HDC) {
         EntryByGdip(nullptr, &solid, nullptr, 0, [&](Gdiplus::Brush* b, Gdiplus::Pen*) { g.FillPolygon(b, kRing, 5); });
       }},
      {"solid rectangle",
       [&](PaintCanvas& c) {
         PaintCanvas::SolidFigureStyle s;
         s.colour = RGB(200, 0, 120);
         c.DrawSolidFigure(Box(PaintCanvas::Figure::kRect), s);
       },
       [&](HDC dc) {
         HBRUSH b = CreateSolidBrush(RGB(200, 0, 120));
         HGDIOBJ oldBrush = SelectObject(dc, b), oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
         // With the null pen, Rectangle covers one pixel less in width and height. The box from 12
         // to 63 and 8 to 45 thus fills 50 by 36 pixels, the same as FillRect below.
         Rectangle(dc, 12, 8, 63, 45);
         SelectObject(dc, oldBrush), SelectObject(dc, oldPen);
         DeleteObject(b);
       },
       [&](HxGdiGraphics& g, HDC) {
         Gdiplus::SolidBrush* b = HxGdiCreateSolidBrush(ColorToArgb(RGB(200, 0, 120)));
         g.FillRect(b, 12, 8, 50, 36);
         HxGdiDeleteBrush(b);
       }},
      {"outlined solid ring two pixels wide",
       [&](PaintCanvas& c) {
         PaintCanvas::SolidFigureStyle s;
         s.colour = RGB(0, 0, 160), s.filled = false, s.width = 2;
         c.DrawSolidFigure(Ring(), s);
       },
       [&](HDC dc) {
         HPEN p = CreatePen(PS_SOLID, 2, RGB(0, 0, 160));
         HGDIOBJ oldPen = SelectObject(dc, p), oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
         Polygon(dc, kRing, 5);
         SelectObject(dc, oldPen), SelectObject(dc, oldBrush);
         DeleteObject(p);
       },
       [&](HxGdiGraphics& g, HDC) {
         Gdiplus::Pen* p = HxGdiCreatePen(ColorToArgb(RGB(0, 0, 160)), 2, 0);
         g.DrawPolyline(p, kRing, 5);
         HxGdiDeletePen(p);
       }},
      {"polyline in a pen held on the drawing object",
       [&](PaintCanvas& c) {
         const CanvasStroke stroke = ArcPenHeldStroke(blue, 96, true);
         // The pen has to be held before the stroke and released after it, and the stroke passed
         // to StrokePath is the one that was held.
         c.HoldLinePen(stroke, true);
         c.StrokePath(CanvasPath::Polyline(kRing, 4), stroke);
         c.ReleaseLinePen();
       },
       [&](HDC dc) {
         HPEN p = CreateArcPenObject(&blue, 96);
         HGDIOBJ old = SelectObject(dc, p);
         const int mode = SetBkMode(dc, TRANSPARENT);
         Polyline(dc, kRing, 4);
         SetBkMode(dc, mode);
         SelectObject(dc, old);
         DeleteObject(p);
       },
       [&](HxGdiGraphics& g, HDC) {
         Gdiplus::Pen* p = CreateArcPenGdip(&blue, 96, 1);
         g.DrawPolyline(p, kRing, 4);
         HxGdiDeletePen(p);
       }},
      {"dashed pen held as the settings say keeps the device's opaque background",
       [&](PaintCanvas& c) {
         // The changed copy goes to the canvas, while the reference uses the plain dashed entry.
         // The flag should thus keep the stroke off the drawing object without altering the GDI
         // pen.
         _ARCPEN gdiOnly = dashed;
         gdiOnly.GdiplusFlag = 1;
         const CanvasStroke stroke = ArcPenHeldStroke(gdiOnly, 96, false);
         c.HoldLinePen(stroke, false);
         c.StrokePath(CanvasPath::Polyline(kRing, 5), stroke);
         c.ReleaseLinePen();
       },
       [&](HDC dc) {
         HPEN p = CreateArcPenObject(&dashed, 96);
         HGDIOBJ old = SelectObject(dc, p);
         // The background mode is left alone here, so the gaps between the dashes take the yellow
         // background that the loop sets.
         Polyline(dc, kRing, 5);
         SelectObject(dc, old);
         DeleteObject(p);
       },
       nullptr},
      {"the painter's polylines in parts in the pen held on the drawing object",
       [&](PaintCanvas& c) {
         c.HoldLinePen(ArcPenHeldStroke(blue, 96, true), true);
         // This stroke names no pen of its own and relies on the one held just before, so the hold
         // must come first.
         c.StrokePath(CanvasPath::Polylines(kZigzag, kZigzagParts, 2), CanvasStroke::DevicePen(true));
         c.ReleaseLinePen();
       },
       [&](HDC dc) {
         HPEN p = CreateArcPenObject(&blue, 96);
         HGDIOBJ old = SelectObject(dc, p);
         const int mode = SetBkMode(dc, TRANSPARENT);
         const DWORD parts[] = {3, 3};
         PolyPolyline(dc, kZigzag, parts, 2);
         SetBkMode(dc, mode);
         SelectObject(dc, old);
         DeleteObject(p);
       },
       [&](HxGdiGraphics& g, HDC) {
         Gdiplus::Pen* p = CreateArcPenGdip(&blue, 96, 1);
         g.DrawPolyline(p, kZigzag, 3);
         // The drawing object's reference has no call for several parts, so the second line starts
         // at the fourth point by hand.
         g.DrawPolyline(p, kZigzag + 3, 3);
         HxGdiDeletePen(p);
       }},
      {"the painter's polyline off the drawing object goes in the device's held pen",
       [&](PaintCanvas& c) {
         _ARCPEN gdiOnly = dashed;
         gdiOnly.GdiplusFlag = 1;
         c.HoldLinePen(ArcPenHeldStroke(gdiOnly, 96, false), false);
         c.StrokePath(CanvasPath::Polyline(kRing, 5), CanvasStroke::DevicePen(false));
         c.ReleaseLinePen();
       },
       [&](HDC dc) {
         HPEN p = CreateArcPenObject(&dashed, 96);
         HGDIOBJ old = SelectObject(dc, p);
         Polyline(dc, kRing, 5);
         SelectObject(dc, old);
         DeleteObject(p);
       },
       nullptr},
      {"two lines of text on an opaque background",
       [&](PaintCanvas& c) {
         const SIZE e = c.TextBlockExtent(FaceOf(font), u"Gate\nNorth");
         // The characters are 13 pixels high, so a height above 20 shows that the line break was
         // counted and not measured as a single line.
         EXPECT_GT(e.cy, 20);
         c.DrawTextInBox(FaceOf(font), RGB(150, 0, 0), RECT{8, 6, 8 + e.cx, 6 + e.cy}, u"Gate\nNorth",
                         {.asWritten = true, .opaque = true, .background = RGB(255, 255, 160)});
       },
       [&](HDC dc) {
         HFONT f = CreateFontIndirectW(&font);
         HGDIOBJ old = SelectObject(dc, f);
         RECT r{8, 6, 8, 6};
         // This call draws nothing. It grows the empty rectangle to the size of the text, whose 10
         // units are 4 and 5 letters and the line break.
         DrawTextW(dc, reinterpret_cast<const WCHAR*>(u"Gate\nNorth"), 10, &r, DT_CALCRECT | DT_NOPREFIX);
         SetTextColor(dc, RGB(150, 0, 0));
         SetBkColor(dc, RGB(255, 255, 160));
         SetBkMode(dc, OPAQUE);
         DrawTextW(dc, reinterpret_cast<const WCHAR*>(u"Gate\nNorth"), 10, &r, DT_NOCLIP | DT_NOPREFIX);
         SelectObject(dc, old);
         DeleteObject(f);
       },
       nullptr},
      {"dotted plain lines",
       [&](PaintCanvas& c) {
         PlainStyle dotted;
         dotted.dash = CanvasStroke::kDot, dotted.penWidth = 1, dotted.pen = RGB(192, 0, 0);
         // The 2 counts lines, not points. Separate lines run from point 0 to 1 and from point 2
         // to 3, as the pairs in the reference loop show.
         PlainLines(c, dotted, kRing, 2);
       },
       [&](HDC dc) {
         HPEN p = CreatePen(PS_DOT, 1, RGB(192, 0, 0));
         HGDIOBJ old = SelectObject(dc, p);
         for (int i = 0; i < 2; ++i) {
           MoveToEx(dc, kRing[2 * i].x, kRing[2 * i].y, nullptr);
           LineTo(dc, kRing[2 * i + 1].x, kRing[2 * i + 1].y);
         }
         SelectObject(dc, old);
         DeleteObject(p);
       },
       nullptr},
  };
  for (const FigureCase& c : cases) {
    for (const bool antiAliased : {false, true}) {
      // The reference is drawn anew for each backend, because smooth edges and GDI edges need not
      // give the same pixels.
      HxGdiTestSurface expected(kW, kH), via(kW, kH);
      // Both surfaces start from the same unusual state. An opaque yellow background makes a wrong
      // background mode visible in the gaps of dashes, and the odd text colour shows whether the
      // canvas puts it back.
      for (HDC dc : {expected.dc, via.dc}) SetBkMode(dc, OPAQUE), SetBkColor(dc, RGB(255, 255, 0)), SetTextColor(dc, RGB(1, 2, 3));
      if (antiAliased && c.byGdip) c.byGdip(*expected.g, expected.dc);
      else c.byGdi(expected.dc);
      // The selected objects are noted before the canvas exists, so a change made while it is
      // being created is caught as well.
      const HGDIOBJ pen = GetCurrentObject(via.dc, OBJ_PEN), brush = GetCurrentObject(via.dc, OBJ_BRUSH);
      const HGDIOBJ font = GetCurrentObject(via.dc, OBJ_FONT);
      std::unique_ptr<PaintCanvas> canvas = MakePaintCanvas(antiAliased ? via.g : nullptr, via.dc);
      c.viaCanvas(*canvas);
      const char* road = antiAliased ? " (GDI+)" : " (GDI)";
      const bool leftAlone = !antiAliased && std::string(c.name).find("leaves") != std::string::npos;
      // The comparison says little if both surfaces are blank, so the reference must hold more
      // than 30 inked pixels, except where GDI is meant to draw nothing.
      EXPECT_EQ(expected.CountInked() > 30, !leftAlone) << c.name << road;
      EXPECT_EQ(via.CountApart(expected), 0) << c.name << road;
      EXPECT_EQ(GetBkMode(via.dc), OPAQUE) << c.name << road;
      EXPECT_EQ(GetTextColor(via.dc), RGB(1, 2, 3)) << c.name << road;
      EXPECT_EQ(GetCurrentObject(via.dc, OBJ_BRUSH), brush) << c.name << road;
      EXPECT_EQ(GetCurrentObject(via.dc, OBJ_FONT), font) << c.name << road;
      // For pens that were held and released, the pen selected afterwards is not compared with the
      // one found at the start.
      if (std::string(c.name).find("held") == std::string::npos)
        EXPECT_EQ(GetCurrentObject(via.dc, OBJ_PEN), pen) << c.name << road;
    }
  }
}

// The fill of the accumulated polygon rings by the kind of brush entry.
#include "render/paint/drawers/PolygonFill.h"

#include <cmath>

#include "draw/HxGdiGraphics.h"
#include "draw/HxGdiObjects.h"
#include "draw/PaintCanvas.h"
#include "draw/StyleAurora.h"
#include "draw/StyleBrushPaint.h"
#include "draw/StyleGdiPen.h"
#include "render/paint/KvtPaintSettings.h"
#include "render/paint/KvtPaintPolState.h"
#include "render/paint/KvtPaintServices.h"
#include "render/paint/PaintView.h"
#include "style/StyleRecords.h"

namespace {

using Rings = PaintCanvas::Rings;

double MapSizeRatio(const PaintDrawContext& p) {
  return (p.view.ScaleDenomiView() > 0 && p.view.LayerScaleDenomi() > 0) ? p.view.LayerScaleDenomi() / p.view.ScaleDenomiView()
                                                                  : 1.0;
}

void FillAurora(const PaintDrawContext& p, const _POLBRUSH& b, const Rings& g) {
  const int dpi = p.view.Dpi() > 0 ? p.view.Dpi() : 96;
  const int width = PolAuroraWidth(b.AuroraWidth, b.SizeFix, dpi, MapSizeRatio(p));
  const POINT* ring = g.points;
  for (int i = 0; i < g.rings; ring += g.counts[i], ++i)
    DrawBrushAuroraAlong(p.canvas, &b, ring, g.counts[i], width);
}

// A symbol tiling over the rings' box, clipped to the rings.
void FillSymbols(const PaintDrawContext& p, const _POLBRUSH& b, const Rings& g) {
  CanvasClipScope clip(p.canvas, CanvasPath::Rings(g.points, g.counts, g.rings));
  const RECT box = g.Bounds();
  KvtPaintGetServices().FillRectWithPolBrush(p.canvas.Aliased(), &b, RECT{box.left, box.top, box.right + 1, box.bottom + 1});
}

double HatchScale(const PaintDrawContext& p) { return p.settings.m_bHatchMagOff ? 1.0 : p.view.LogPixelsRate(); }

// The aliased fill of an entry: hatches and tiles scaled as the view's
// resolution asks, a see-through solid one dithered.
CanvasPaint AliasedPaint(const PaintDrawContext& p, const _POLBRUSH& b) {
  BrushPaintFit fit;
  if (!p.settings.m_bHatchMagOff) fit.gdiFlags = kPolBrushScaled;
  if (b.Mode == kBrushModeTransparent) fit.gdiFlags |= kPolBrushTransparent;
  fit.gdiRatio = p.view.LogPixelsRate();
  return PolBrushPaint(b, fit);
}

}  // namespace

int PolAuroraWidth(float auroraWidthMm, int sizeFix, int dpi, double ratio) {
  double w = std::floor(auroraWidthMm * dpi / 25.4 + 0.5);
  if (!sizeFix && ratio > 0) w = std::floor(w * ratio + 0.5);
  if (!(w >= 1)) return 1;
  return w > 100000 ? 100000 : static_cast<int>(w);
}

int FillPolygonRings(const PaintDrawContext& p, const PolFillState& s, const POINT* points, const INT* counts, int rings) {
  PaintCanvas& canvas = p.canvas;
  if (!canvas.HasDevice() || rings <= 0) return 0;
  const Rings g{points, counts, rings};
  const _POLBRUSH* b = s.pBrush;
  if (PolBrushIsPlain(b)) {
    canvas.DeviceRings(g, PaintCanvas::RingsWith::kPenAndBrush);
    return 1;
  }
  if (b->Pattern == kPatternHollow || !p.view.IsScaleVisible(&b->ScaleDispControl)) return 0;
  bool smoothed = false;  // filled through the drawing object
  if (b->Pattern == kPatternAurora) {
    FillAurora(p, *b, g);
  } else if (b->Pattern == kPatternSymbol) {
    FillSymbols(p, *b, g);
  } else {
    // Smoothed fills only where the lines are smoothed too: beside aliased
    // borders (the GDI road of lines) a smoothed edge lets the ground show
    // between two neighbours, so GDI fills them, aliased like the borders.
    const bool antiAliased = canvas.IsAntiAliased();
    const bool graphics = antiAliased && s.bGdip && HxGdiGraphics::IsPolFill() && HxGdiGraphics::IsLineDraw() &&
                          !(b->GdiplusFlag & 1);
    if (graphics && PolBrushNeedsGdip(b)) {
      // The brush fitted to the outer ring, hatches magnified as the view's resolution asks.
      BrushPaintFit fit;
      fit.figure = g.points;
      fit.count = g.counts[0];
      fit.scale = HatchScale(p);
      smoothed = canvas.FillRingsSmoothly(g, PolBrushPaint(*b, fit));
    }
    if (!smoothed) {
      const CanvasPaint paint = AliasedPaint(p, *b);
      canvas.FillRingsAliased(g, paint, b->Alpha >= 1 && b->Alpha <= 254 && antiAliased);
    }
  }
  if (!(smoothed && canvas.OutlineRingsSmoothly(g))) canvas.DeviceRings(g, PaintCanvas::RingsWith::kPen);
  return 1;
}

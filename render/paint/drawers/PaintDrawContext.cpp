// The steps the element drawers share.
#include "render/paint/drawers/PaintDrawContext.h"

#include "draw/FeatureSource.h"
#include "draw/PaintCanvas.h"
#include "draw/StyleBrushPaint.h"
#include "draw/StylePenStroke.h"
#include "geom/Outcode.h"
#include "render/paint/KvtPaintSettings.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintView.h"
#include "style/RenderParams.h"

_POLBRUSH* PaintFindPolBrush(const PaintDrawContext& ctx, int key) {
  // A session without render parameters gives null too, so callers treat a missing table and a
  // missing entry alike.
  RenderParams* rp = ctx.session.ProjectRenderParams();
  return rp ? RenderParams::FindPolBrush(rp, key, 1) : nullptr;
}

bool PaintBrushPaintForKey(const PaintDrawContext& ctx, int key, int scaledHatch, CanvasPaint* paint) {
  const _POLBRUSH* entry = PaintFindPolBrush(ctx, key);
  if (!entry) return false;
  BrushPaintFit fit;
  // The value starts at 3 for a scaled hatch that is not being printed and at 2 otherwise. With
  // m_bHatchMagOff set, bit 2 is cleared, which leaves 1 or 0.
  fit.gdiFlags = (scaledHatch && !ctx.session.Printing()) ? 3 : 2;
  if (ctx.settings.m_bHatchMagOff) fit.gdiFlags &= ~2;
  fit.gdiRatio = ctx.view.LogPixelsRate();
  *paint = PolBrushPaint(*entry, fit);
  return true;
}

int PaintHoldBrushForKey(const PaintDrawContext& ctx, int key, int scaledHatch, CanvasPaint* paint) {
  CanvasPaint made;
  const int hold = PaintBrushPaintForKey(ctx, key, scaledHatch, &made) ? ctx.canvas.HoldDeviceBrush(made) : 0;
  if (!hold) ctx.canvas.UseDeviceBrush(0);
  // The paint is handed over even when no entry was found, so the caller's old value is replaced
  // by a default one. Test the returned hold, not the paint.
  if (paint) *paint = std::move(made);
  return hold;
}

int PaintHoldPenForKey(const PaintDrawContext& ctx, int key) {
  RenderParams* rp = ctx.session.ProjectRenderParams();
  const _ARCPEN* entry = rp ? RenderParams::FindArcPen(rp, key, 1) : nullptr;
  const int hold = entry ? ctx.canvas.HoldDevicePen(ArcPenStroke(*entry, ctx.view.Dpi(), CanvasStroke::kNever, false)) : 0;
  if (!hold) ctx.canvas.UseDevicePen(0);
  return hold;
}

void PaintAddItemMark(const PaintDrawContext& ctx, int kind, uint32_t flags, const _FPOINT& world) {
  constexpr uint32_t kItemMarkFlags = 0x1 | 0x20000;
  // A nonzero outcode means the point lies outside the map clip, so the mark is dropped before any
  // conversion.
  if (!(flags & kItemMarkFlags) || PointOutcode(world, ctx.view.MapClip())) return;
  int base;
  switch (kind) {
    case KIND_NODE: base = 0; break;
    case KIND_ARC: base = 2; break;
    case KIND_POL: base = 4; break;
    case KIND_PNT: base = 6; break;
    default: return;
  }
  int x, y;
  ctx.view.MapToView(world, &x, &y);
  // Each kind owns a pair of lists, the even one for bit 0 and the odd one for bit 17. An arc with
  // only bit 17 goes to list 2 + 1 = 3; an element with both bits goes to the even list alone.
  ctx.session.MarkPoints()[base + ((flags & 1) ? 0 : 1)].push_back(POINT{x, y});
}

COLORREF PaintResolveSymbolColor(const KvtPaintSettings& settings, int elementKey, COLORREF color) {
  // Both 0 and 0xFFFFFFFF count as "no colour of its own", so a symbol stored as plain black also
  // takes the settings' colour.
  if (color != 0 && color != 0xFFFFFFFF) return color;
  COLORREF out = settings.m_clrSym != 0xFFFFFFFF ? settings.m_clrSym : color;
  // The band sits in bits 20 to 27 of the key: 0x00200005 gives band 2 and so m_clrSym1000. A band
  // colour that is set wins over m_clrSym; when neither is set the colour comes back as it was.
  const unsigned band = (static_cast<unsigned>(elementKey) & 0x0FF00000u) >> 20;
  const COLORREF byBand = band == 1   ? settings.m_clrSym500
                          : band == 2 ? settings.m_clrSym1000
                          : band == 3 ? settings.m_clrSym2500
                                      : 0xFFFFFFFF;
  if (byBand != 0xFFFFFFFF) out = byBand;
  return out;
}

int PaintBoundSymbolSize(const PaintSymbolSizeLimit* limit, int dpi, double* px) {
  if (!px || !limit || !limit->set) return 1;
  const PaintSymbolSizeLimit& lim = *limit;
  // Limits are in millimetres and *px in pixels. At 96 dpi a millimetre is about 3.78 pixels, so
  // with minMm 2 a 5 pixel symbol grows to about 7.56, or is refused with 0 when hideBelow is set.
  const double mm = dpi / 25.4;
  if (lim.minMm > 0 && *px < lim.minMm * mm) {
    if (lim.hideBelow) return 0;
    *px = lim.minMm * mm;
  } else if (lim.maxMm > 0 && *px > lim.maxMm * mm) {
    if (lim.hideAbove) return 0;
    *px = lim.maxMm * mm;
  }
  return 1;
}

void PaintDrawElementCircles(const PaintDrawContext& ctx, const FeatureLabelRow& row, const _FPOINT& world,
                             const _FIELDROLES& roles) {
  // The first negative entry ends the list, so a field placed after a gap is not drawn.
  for (int i = 0; i < 8 && roles.iCircle[i] >= 0; ++i) ctx.host.DrawCircleField(row, world, roles.iCircle[i]);
}

// The steps the element drawers share.
#include "render/paint/drawers/PaintDrawContext.h"

#include "draw/FeatureSource.h"
#include "draw/GdiCanvas.h"
#include "draw/PaintCanvas.h"
#include "draw/StyleGdiPen.h"
#include "geom/Outcode.h"
#include "render/paint/KvtPaintSettings.h"
#include "render/paint/PaintSession.h"
#include "project/KvtSysEnv.h"
#include "render/paint/PaintView.h"
#include "style/RenderParams.h"

_POLBRUSH* PaintFindPolBrush(const PaintDrawContext& ctx, int key) {
  RenderParams* rp = ctx.session.ProjectRenderParams();
  return rp ? RenderParams::FindPolBrush(rp, key, 1) : nullptr;
}

HBRUSH PaintMakeBrushForKey(const PaintDrawContext& ctx, int key, int scaledHatch) {
  const _POLBRUSH* entry = PaintFindPolBrush(ctx, key);
  if (!entry) return nullptr;
  int flags = (scaledHatch && !ctx.session.Printing()) ? 3 : 2;
  if (ctx.settings.m_bHatchMagOff) flags &= ~2;
  return CreatePolBrushObject(entry, flags, ctx.view.LogPixelsRate());
}

HBRUSH PaintCreateBrushForKey(const PaintDrawContext& ctx, int key, int scaledHatch) {
  HBRUSH brush = PaintMakeBrushForKey(ctx, key, scaledHatch);
  if (GdiCanvas* gdi = GdiCanvasOf(ctx.canvas)) gdi->UseDeviceBrush(brush);
  return brush;
}

// A canvas without a GDI backend (the SVG canvas) takes no device pen: none
// is made, as none would be selected or dropped.
HPEN PaintCreatePenForKey(const PaintDrawContext& ctx, int key) {
  GdiCanvas* gdi = GdiCanvasOf(ctx.canvas);
  if (!gdi) return nullptr;
  RenderParams* rp = ctx.session.ProjectRenderParams();
  const _ARCPEN* entry = rp ? RenderParams::FindArcPen(rp, key, 1) : nullptr;
  HPEN pen = entry ? CreateArcPenObject(entry, ctx.view.Dpi()) : nullptr;
  gdi->UseDevicePen(pen);
  return pen;
}

void PaintAddItemMark(const PaintDrawContext& ctx, int kind, uint32_t flags, const _FPOINT& world) {
  constexpr uint32_t kItemMarkFlags = 0x1 | 0x20000;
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
  ctx.session.MarkPoints()[base + ((flags & 1) ? 0 : 1)].push_back(POINT{x, y});
}

COLORREF PaintResolveSymbolColor(const KvtPaintSettings& settings, int elementKey, COLORREF color) {
  if (color != 0 && color != 0xFFFFFFFF) return color;
  COLORREF out = settings.m_clrSym != 0xFFFFFFFF ? settings.m_clrSym : color;
  const unsigned band = (static_cast<unsigned>(elementKey) & 0x0FF00000u) >> 20;
  const COLORREF byBand = band == 1   ? settings.m_clrSym500
                          : band == 2 ? settings.m_clrSym1000
                          : band == 3 ? settings.m_clrSym2500
                                      : 0xFFFFFFFF;
  if (byBand != 0xFFFFFFFF) out = byBand;
  return out;
}

int PaintBoundSymbolSize(const KvtSysEnv* env, int dpi, double* px) {
  if (!px || !env || env->SymbolSizeLimit.Size != 96) return 1;
  const _SYMBOLSIZELIMIT& lim = env->SymbolSizeLimit;
  const double mm = dpi / 25.4;
  if (lim.MinSize > 0 && *px < lim.MinSize * mm) {
    if (lim.BelowMin) return 0;
    *px = lim.MinSize * mm;
  } else if (lim.MaxSize > 0 && *px > lim.MaxSize * mm) {
    if (lim.AboveMax) return 0;
    *px = lim.MaxSize * mm;
  }
  return 1;
}

void PaintDrawElementCircles(const PaintDrawContext& ctx, int id, const _FPOINT& world, KvtDb* table,
                             const _FIELDROLES& roles) {
  for (int i = 0; i < 8 && roles.iCircle[i] >= 0; ++i) ctx.host.DrawCircleField(id, world, table, roles.iCircle[i]);
}

// The steps the element drawers share.
#include "render/paint/drawers/PaintDrawContext.h"

#include "draw/StyleGdiPen.h"
#include "platform/gdi/Gdi.h"
#include "render/paint/KvtPaintSettings.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintView.h"
#include "style/RenderParams.h"

_POLBRUSH* PaintFindPolBrush(const PaintDrawContext& ctx, int key) {
  RenderParams* rp = ctx.session.ProjectRenderParams();
  return rp ? RenderParams::FindPolBrush(rp, key, 1) : nullptr;
}

HBRUSH PaintCreateBrushForKey(const PaintDrawContext& ctx, int key, int scaledHatch) {
  const _POLBRUSH* entry = PaintFindPolBrush(ctx, key);
  HBRUSH brush = nullptr;
  if (entry) {
    int flags = (scaledHatch && !ctx.session.Printing()) ? 3 : 2;
    if (ctx.settings.m_bHatchMagOff) flags &= ~2;
    brush = CreatePolBrushObject(entry, flags, ctx.view.LogPixelsRate());
  }
  SelectObject(ctx.dc, brush ? static_cast<HGDIOBJ>(brush) : GetStockObject(NULL_BRUSH));
  return brush;
}

// The line-symbol library bound to the export painter: the symbols of pens,
// point patterns and their selection outlines go through the services of
// the service record, which draw with this painter's primitives and keep
// their working state in this painter's own session.
#include "geom/Outcode.h"
#include "render/export/KvtAuxDev.h"
#include "render/export/KvtAuxPaint.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/KvtPaintServices.h"
#include "render/paint/drawers/PaintDrawContext.h"
#include "style/StyleRecords.h"

namespace {
// The bits of a style id that name a symbol type of the library.
constexpr uint32_t kSymbolTypeBits = 0x70000000u;
}  // namespace

int KvtAuxPaint::DrawLineSymbol(int id, const _FPOINT* points, int count, int colour) {
  if (id <= 0 || !(static_cast<uint32_t>(id) & kSymbolTypeBits) || !m_lookup || !m_pDev || !points || count < 2)
    return 0;
  const PaintDrawContext ctx = m_lookup->DrawContext();
  return KvtPaintGetServices().DrawLineSymbolAux(ctx, *this, id, points, count, colour) ? 1 : 0;
}

int KvtAuxPaint::DrawLibraryPointSymbol(int id, const _FPOINT& at, double angle, const _ARCPEN* outline, int colour) {
  if (id <= 0 || !(static_cast<uint32_t>(id) & kSymbolTypeBits) || !m_lookup || !m_pDev) return 0;
  const PaintDrawContext ctx = m_lookup->DrawContext();
  KvtPaintServices& services = KvtPaintGetServices();
  _FRECT extent;
  if (services.GetPntSymbolExtentAux(ctx, id, at, extent) != 1) return 0;
  if (RectOutcode(extent, m_rcMapClip) != 0) return 1;
  KvtPaintServices::AuxOutline line;
  if (outline) {
    line.colour = outline->Color;
    // The pen's width and one tenth of a device unit.
    line.width = outline->Width + 0.1 * 25.4 / (m_nDpi > 0 ? m_nDpi : 72);
  }
  return services.DrawPntSymbolAux(ctx, *this, id, at, angle, outline ? &line : nullptr, colour) == 1 ? 1 : 0;
}

int KvtAuxPaint::DrawLibraryPolygonSymbol(int id, int row) {
  if (id <= 0 || !(static_cast<uint32_t>(id) & kSymbolTypeBits) || !m_lookup || !m_pDev) return 0;
  const PaintDrawContext ctx = m_lookup->DrawContext();
  KvtPaintServices& services = KvtPaintGetServices();
  return services.NeedsSymbolDraw(ctx, id) && services.DrawPolSymbolAux(ctx, *this, id, row, 0.0, -1) == 1 ? 1 : 0;
}

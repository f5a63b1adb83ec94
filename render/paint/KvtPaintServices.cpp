#include "render/paint/KvtPaintServices.h"

#include "platform/gdi/Gdi.h"
#include "render/paint/PaintDispMode.h"
#include "render/style/StyleRecords.h"

int KvtPaintServices::ReadProjectDispMode(KvtMgr*, int, PaintDispMode& out) {
  out = PaintDispMode();
  return 1;
}

int KvtPaintServices::ReadDispMode(KvtBase*, PaintDispMode&) { return 0; }

void KvtPaintServices::FillRectWithPolBrush(HxGdiGraphics*, HDC dc, const _POLBRUSH* brush, const RECT& rect) {
  if (!dc || !brush) return;
  HBRUSH solid = CreateSolidBrush(brush->Color & 0xFFFFFF);
  FillRect(dc, &rect, solid);
  DeleteObject(solid);
}

HPEN KvtPaintServices::CreateArcPenObject(const _ARCPEN* pen, int) {
  return pen ? CreatePen(PS_SOLID, 0, pen->Color & 0xFFFFFF) : nullptr;
}

HBRUSH KvtPaintServices::CreatePolBrushObject(const _POLBRUSH* brush, int, double) {
  return brush ? CreateSolidBrush(brush->Color & 0xFFFFFF) : nullptr;
}

int KvtPaintServices::DrawPatternLine(HxGdiGraphics*, HDC, const void*, const POINT*, int, double, double, int, double*,
                                      int) {
  return 0;
}

int KvtPaintServices::GraphicsPolyline(HxGdiGraphics*, const POINT*, int) { return 0; }
int KvtPaintServices::GraphicsPolyPolyline(HxGdiGraphics*, const POINT*, const int*, int) { return 0; }
void KvtPaintServices::GraphicsSetClipRect(HxGdiGraphics*, int, int, int, int) {}
int KvtPaintServices::GraphicsIsPolFill() { return 0; }

std::u16string KvtPaintServices::ExpandPageKeywords(const std::u16string& text, KvtMgr*, double) { return text; }
int KvtPaintServices::GetScreenOverlays(KvtMgr*, std::vector<PaintScreenOverlay*>&) { return 0; }
int KvtPaintServices::CountWvecLayers(KvtMgr*) { return 0; }
int KvtPaintServices::GetWvecMode(KvtMgr*) { return 0; }
int KvtPaintServices::HasVectorTiles(KvtMgr*) { return 0; }
void KvtPaintServices::BindLineSymbols(KvtPaint*) {}

namespace {
KvtPaintServices g_defaultServices;
KvtPaintServices* g_services = &g_defaultServices;
}  // namespace

KvtPaintServices& KvtPaintGetServices() { return *g_services; }
void KvtPaintSetServices(KvtPaintServices* services) { g_services = services ? services : &g_defaultServices; }

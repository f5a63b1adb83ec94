// The network's three drawings. Edges go through the painter's polyline in a
// temporary layer of the network's frame, so that a network in another frame
// is converted as a layer would be; each edge shared by two triangles is
// drawn once, by the lower-numbered triangle. Flat triangles take brush 203
// (GDI+ when the painter fills polygons so) and pen 143; heights are written
// with the mesh display record of the current layer.
#include "render/paint/drawers/TinDrawer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "draw/FeatureSource.h"
#include "draw/HxGdiGraphics.h"
#include "draw/HxGdiObjects.h"
#include "draw/StyleGdiPen.h"
#include "elev/KvtTin.h"
#include "layer/LayerDisp.h"
#include "platform/gdi/Gdi.h"
#include "platform/text/TextGdi.h"
#include "project/KvtMgr.h"
#include "render/paint/DrawCode.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/PaintDrawers.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintView.h"
#include "render/paint/drawers/FrameLayerScope.h"
#include "style/RenderParams.h"
#include "style/StyleRecords.h"
#include "util/HxFormat.h"

namespace {

constexpr int kTinEdges = 1, kTinFlat = 2, kTinHeights = 4;
constexpr int kTinPen = 143, kTinFlatBrush = 203;
constexpr int kTriangleStep = 4096, kPointStep = 256;
const _FRECT kUnitSquare(0, 0, 1000, 1000);

// Cancellation is asked at triangle (point) numbers 1, 1 + step, 1 + 2 step ...
bool Cancelled(KvtPaint& painter, int number, int step) {
  return (number - 1) % step == 0 && painter.IsCancelled();
}

bool CornersValid(const KvtTin& tin, const _TINTRI& t) {
  for (int c : t.corner)
    if (c < 1 || c > tin.m_nPoint) return false;
  return true;
}

void DevicePoints(const KvtPaint& painter, const KvtTin& tin, const _TINTRI& t, POINT out[3]) {
  for (int k = 0; k < 3; ++k) {
    int x, y;
    painter.MapToView(tin.m_pPoint[t.corner[k]], &x, &y);
    out[k] = POINT{x, y};
  }
}

// Calls `draw` for every visible flat triangle; false when the paint was cancelled.
template <class Draw>
bool ForFlatTriangles(KvtPaint& painter, const KvtTin& tin, Draw draw) {
  const _FRECT& clip = painter.GetMapClip();
  for (int i = 1; i <= tin.m_nTri; ++i) {
    if (Cancelled(painter, i, kTriangleStep)) return false;
    const _TINTRI& t = tin.m_pTri[i];
    if (!TinTriangleInClip(t, clip) || !CornersValid(tin, t)) continue;
    const _FPOINT* p = tin.m_pPoint;
    if (!TinTriangleIsFlat(p[t.corner[0]], p[t.corner[1]], p[t.corner[2]])) continue;
    POINT dev[3];
    DevicePoints(painter, tin, t, dev);
    draw(dev);
  }
  return true;
}

void DrawFlatTriangles(const PaintDrawArgs& a, const KvtTin& tin, RenderParams* rp) {
  const _POLBRUSH* brush = RenderParams::FindPolBrush(rp, kTinFlatBrush, 1);
  if (!brush) return;
  KvtPaint& painter = a.painter;
  HDC dc = painter.GetDC();
  const _ARCPEN* penEntry = RenderParams::FindArcPen(rp, kTinPen, 1);
  const int dpi = painter.View().Dpi();
  HxGdiGraphics* graphics = painter.GetGraphics();
  if (graphics && HxGdiGraphics::IsPolFill() && !(brush->GdiplusFlag & 1)) {
    if (Gdiplus::Brush* b = HxGdiCreateBrush(brush, nullptr, 0, nullptr, 1.0)) {
      const int smooth = (brush->GdiplusFlag & 2) ? graphics->SetSmoothingMode(3) : -1;
      const bool done = ForFlatTriangles(painter, tin, [&](const POINT* dev) { graphics->FillPolygon(b, dev, 3); });
      if (smooth >= 0) graphics->SetSmoothingMode(smooth);
      HxGdiDeleteBrush(b);
      if (!done) return;
    }
    if (!penEntry || !dc) return;
    HPEN pen = CreateArcPenObject(penEntry, dpi);
    if (!pen) return;
    SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    SetBkMode(dc, TRANSPARENT);
    ForFlatTriangles(painter, tin, [&](const POINT* dev) { Polygon(dc, dev, 3); });
    SelectObject(dc, oldBrush);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
    return;
  }
  if (!dc) return;
  HBRUSH gdiBrush = CreatePolBrushObject(brush, 0, 0.0);
  HGDIOBJ oldBrush = SelectObject(dc, gdiBrush ? static_cast<HGDIOBJ>(gdiBrush) : GetStockObject(NULL_BRUSH));
  SelectObject(dc, GetStockObject(NULL_PEN));
  HPEN pen = penEntry ? CreateArcPenObject(penEntry, dpi) : nullptr;
  if (pen) SelectObject(dc, pen), SetBkMode(dc, TRANSPARENT);
  ForFlatTriangles(painter, tin, [&](const POINT* dev) { Polygon(dc, dev, 3); });
  SelectObject(dc, oldBrush);
  if (gdiBrush) DeleteObject(gdiBrush);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  if (pen) DeleteObject(pen);
}

void DrawEdges(const PaintDrawArgs& a, const KvtTin& tin, RenderParams* rp) {
  const _ARCPEN* penEntry = RenderParams::FindArcPen(rp, kTinPen, 1);
  KvtPaint& painter = a.painter;
  HDC dc = painter.GetDC();
  if (!penEntry || !dc) return;
  HPEN pen = CreateArcPenObject(penEntry, painter.View().Dpi());
  if (!pen) return;
  SelectObject(dc, pen);
  SetBkMode(dc, TRANSPARENT);
  {
    FrameLayerScope scope(painter, tin);
    const _FRECT& clip = painter.GetMapClip();
    painter.ClearPolyline();
    painter.ResetPenPos();
    for (int i = 1; i <= tin.m_nTri; ++i) {
      if (Cancelled(painter, i, kTriangleStep)) break;
      const _TINTRI& t = tin.m_pTri[i];
      if (!TinTriangleInClip(t, clip) || !CornersValid(tin, t)) continue;
      // Slot k lies across corners k and k + 1.
      for (int k = 0; k < 3; ++k) {
        const int nb = t.nb[k];
        if (nb >= 1 && nb <= i) continue;
        painter.MoveTo(tin.m_pPoint[t.corner[k]]);
        painter.LineTo(tin.m_pPoint[t.corner[(k + 1) % 3]]);
      }
    }
    painter.FlushPolyline();
  }
  SelectObject(dc, GetStockObject(BLACK_PEN));
  DeleteObject(pen);
}

void DrawHeights(const PaintDrawArgs& a, const KvtTin& tin, LOGFONTW lf, COLORREF color) {
  KvtPaint& painter = a.painter;
  HDC dc = painter.GetDC();
  if (!dc) return;
  const int dpi = painter.View().Dpi();
  lf.lfHeight = static_cast<LONG>(std::lround(lf.lfHeight * dpi / 96.0));
  lf.lfWidth = static_cast<LONG>(std::lround(lf.lfWidth * dpi / 96.0));
  HFONT font = CreateFontIndirectW(&lf);
  if (font) SelectObject(dc, font);
  SetTextColor(dc, color);
  SetTextAlign(dc, TA_BASELINE);
  SetBkMode(dc, TRANSPARENT);
  const _FRECT& clip = painter.GetMapClip();
  for (int i = 1; i <= tin.m_nPoint; ++i) {
    if (Cancelled(painter, i, kPointStep)) break;
    const _FPOINT& p = tin.m_pPoint[i];
    if (p.x < clip.x1 || p.x > clip.x2 || p.y < clip.y1 || p.y > clip.y2) continue;
    int x, y;
    painter.MapToView(p, &x, &y);
    const std::u16string text = HxFormat(u"%.2f", p.z);
    TextOutW(dc, x, y, reinterpret_cast<const WCHAR*>(text.c_str()), static_cast<int>(text.size()));
  }
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  SetTextColor(dc, 0);
  if (font) DeleteObject(font);
}

}  // namespace

int TinTriangleIsFlat(const _FPOINT& p0, const _FPOINT& p1, const _FPOINT& p2) {
  // 1e-10 as the heights were written: 10.0000000001 is stored a few units
  // of the last place above 1e-10 from 10, and still counts as flat.
  const auto near = [](double a, double b) {
    const double slack = 4 * std::numeric_limits<double>::epsilon() * std::max(std::fabs(a), std::fabs(b));
    return std::fabs(a - b) < 1e-10 + slack;
  };
  return near(p0.z, p1.z) && near(p1.z, p2.z) && near(p2.z, p0.z) ? 1 : 0;
}

int TinTriangleInClip(const _TINTRI& t, const _FRECT& clip) {
  if (t.key < 0) return 0;
  return (t.x2 < clip.x1 || t.x1 > clip.x2 || t.y2 < clip.y1 || t.y1 > clip.y2) ? 0 : 1;
}

void DrawTin(const PaintDrawArgs& a) {
  KvtPaint& painter = a.painter;
  if (painter.IsCancelled()) return;
  KvtMgr* project = a.session.Mgr();
  const KvtTin* tin = project ? project->GetTin() : nullptr;
  if (!tin || tin->GetDisp() == 0 || tin->m_nTri < 0 || !tin->m_pPoint) return;
  HxRotRect whole;
  _FPOINT corners[4];
  if (!painter.ConvertLayerCoords(tin, whole, corners) || !(whole.width > 0) || !(whole.height > 0)) return;
  _FRECT seen;
  if (!painter.GetProjectedBounds(whole, 0, 0.0, kUnitSquare, seen, nullptr)) return;
  const int flags = tin->GetDisp();
  RenderParams* rp = a.session.ProjectRenderParams();
  if (a.code == draw_code::Value(DrawCode::kTin1)) {
    if ((flags & kTinEdges) && tin->m_pTri) DrawEdges(a, *tin, rp);
  } else if (a.code == draw_code::Value(DrawCode::kTin2)) {
    if ((flags & kTinFlat) && tin->m_pTri) {
      FrameLayerScope scope(painter, *tin);
      DrawFlatTriangles(a, *tin, rp);
    }
  } else if (a.code == draw_code::Value(DrawCode::kTin3) && (flags & kTinHeights)) {
    // The mesh display record is the current layer's; the frame the network's.
    const LayerDisp* disp = painter.GetLayer() ? painter.GetLayerDisp(painter.GetLayer(), KIND_MESH, 0) : nullptr;
    if (!disp) return;
    const LOGFONTW font = disp->Font;
    const COLORREF color = static_cast<COLORREF>(disp->FontColor) & 0xFFFFFF;
    FrameLayerScope scope(painter, *tin);
    DrawHeights(a, *tin, font, color);
  }
}

void RegisterTinDrawer(PaintDrawers& table) { table.Register(PaintOp::kTin, DrawTin); }

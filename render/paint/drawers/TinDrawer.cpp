// The network's three drawings, from the features of its source: triangles
// with their corners and flags, points with their rows. Edges go through
// the painter's polyline in a temporary layer of the network's frame, so
// that a network in another frame is converted as a layer would be; a
// triangle draws the edges its flags give it, so that an edge two share is
// drawn once. The flat triangles are the network's own style: one figure of
// them all in brush 203 (GDI+ when the painter fills polygons so) and pen
// 143, not an area each. Each point's label text (its height) is written
// with the mesh display record of the current layer.
#include "render/paint/drawers/TinDrawer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "draw/FeatureSource.h"
#include "draw/HxGdiGraphics.h"
#include "draw/HxGdiObjects.h"
#include "draw/PaintCanvas.h"
#include "draw/StyleBrushPaint.h"
#include "draw/StyleGdiPen.h"
#include "draw/StylePenStroke.h"
#include "project/KvtMgr.h"
#include "project/TinFeatureSource.h"
#include "render/paint/DrawCode.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/PaintDrawers.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintView.h"
#include "render/paint/drawers/FrameLayerScope.h"
#include "style/RenderParams.h"
#include "style/StyleRecords.h"

namespace {

constexpr int kTinEdges = 1, kTinFlat = 2, kTinHeights = 4;
constexpr int kTinPen = 143, kTinFlatBrush = 203;
constexpr int kTriangleStep = 4096, kPointStep = 256;
const _FRECT kUnitSquare(0, 0, 1000, 1000);

// Cancellation is asked at the 1st, (1 + step)th, (1 + 2 step)th ... element visited.
bool Cancelled(KvtPaint& painter, int& visited, int step) {
  return visited++ % step == 0 && painter.IsCancelled();
}

// Calls `draw` with the device corners of every flat triangle inside the
// map clip; false when the paint was cancelled.
template <class Draw>
bool ForFlatTriangles(KvtPaint& painter, const TinFeatureSource& tin, Draw draw) {
  bool cancelled = false;
  int visited = 0;
  FeatureCursor triangles = tin.Features(kSourceTriangle, painter.GetMapClip(), kFeatureGeometry);
  while (const FeatureView* f = triangles.Next()) {
    if (Cancelled(painter, visited, kTriangleStep)) return !(cancelled = true);
    const _FPOINT* c = f->points;
    if (f->pointCount != 3 || !(f->flags & kTinTriangleFlat)) continue;
    POINT dev[3];
    for (int k = 0; k < 3; ++k) {
      int x, y;
      painter.MapToView(c[k], &x, &y);
      dev[k] = POINT{x, y};
    }
    draw(dev);
  }
  return !cancelled;
}

void DrawFlatTriangles(const PaintDrawArgs& a, const TinFeatureSource& tin, RenderParams* rp) {
  const _POLBRUSH* brush = RenderParams::FindPolBrush(rp, kTinFlatBrush, 1);
  PaintCanvas& canvas = a.canvas;
  if (!brush || !canvas.HasDevice()) return;
  KvtPaint& painter = a.painter;
  const _ARCPEN* penEntry = RenderParams::FindArcPen(rp, kTinPen, 1);
  std::vector<POINT> corners;
  const bool done =
      ForFlatTriangles(painter, tin, [&](const POINT* dev) { corners.insert(corners.end(), dev, dev + 3); });
  PaintCanvas::Figure triangles;
  triangles.points = corners.data();
  triangles.count = 3;
  triangles.rings = static_cast<int>(corners.size() / 3);
  EntryFigureStyle style;
  style.brush = brush;
  style.pen = penEntry;
  style.dpi = painter.View().Dpi();
  style.transparent = penEntry != nullptr;
  if (canvas.IsAntiAliased() && HxGdiGraphics::IsPolFill() && !(brush->GdiplusFlag & 1)) {
    // The fills on the drawing object, then the outlines through GDI.
    EntryFigureStyle fill;
    fill.brush = brush;
    fill.always = true;
    const int smooth = (brush->GdiplusFlag & 2) ? canvas.GetSmoothingMode() : -1;
    if (smooth >= 0) canvas.SetSmoothingMode(3);
    DrawEntryFigure(canvas, triangles, fill);
    if (smooth >= 0) canvas.SetSmoothingMode(smooth);
    if (!done || !penEntry) return;
    style.brush = nullptr;
  } else {
    style.gdiBrushFlags = 0;
    style.gdiRate = 0.0;
  }
  DrawEntryFigure(canvas.Aliased(), triangles, style);
}

void DrawEdges(const PaintDrawArgs& a, const TinFeatureSource& tin, RenderParams* rp) {
  const _ARCPEN* penEntry = RenderParams::FindArcPen(rp, kTinPen, 1);
  KvtPaint& painter = a.painter;
  if (!penEntry || !a.canvas.HasDevice()) return;
  const int pen = a.canvas.HoldDevicePen(ArcPenStroke(*penEntry, painter.View().Dpi(), CanvasStroke::kNever, false));
  if (!pen) return;
  a.canvas.BeginDeviceFigures(PaintCanvas::DeviceFigures::kLines);
  {
    FrameLayerScope scope(painter, *tin.Frame());
    painter.ClearPolyline();
    painter.ResetPenPos();
    int visited = 0;
    FeatureCursor triangles = tin.Features(kSourceTriangle, painter.GetMapClip(), kFeatureGeometry);
    while (const FeatureView* f = triangles.Next()) {
      if (Cancelled(painter, visited, kTriangleStep)) break;
      const _FPOINT* c = f->points;
      if (f->pointCount != 3) continue;
      // Edge k lies across corners k and k + 1.
      for (int k = 0; k < 3; ++k) {
        if (!(f->flags & (static_cast<uint32_t>(kTinTriangleEdge) << k))) continue;
        painter.MoveTo(c[k]);
        painter.SegmentTo(c[(k + 1) % 3]);
      }
    }
    painter.FlushPolyline();
  }
  a.canvas.EndDeviceFigures();
  a.canvas.DropDevicePen(pen);
}

void DrawHeights(const PaintDrawArgs& a, const TinFeatureSource& tin, LOGFONTW lf, COLORREF color) {
  KvtPaint& painter = a.painter;
  if (!a.canvas.HasDevice()) return;
  const int dpi = painter.View().Dpi();
  lf.lfHeight = static_cast<LONG>(std::lround(lf.lfHeight * dpi / 96.0));
  lf.lfWidth = static_cast<LONG>(std::lround(lf.lfWidth * dpi / 96.0));
  int visited = 0;
  FeatureCursor points = tin.Features(kSourcePoint, painter.GetMapClip(), kFeatureGeometry | kFeatureLabelText);
  std::u16string text;
  while (const FeatureView* f = points.Next()) {
    if (Cancelled(painter, visited, kPointStep)) break;
    if (!f->labelRow.LabelText(FeatureLabelAsk{}, text, nullptr)) continue;
    int x, y;
    painter.MapToView(f->points[0], &x, &y);
    a.canvas.DrawAlignedTextRun(FaceOf(lf), color, CanvasTextAnchor{CanvasTextAnchor::kLeft, CanvasTextAnchor::kBaseline}, x,
                                 y, text);
  }
}

}  // namespace

void DrawTin(const PaintDrawArgs& a) {
  KvtPaint& painter = a.painter;
  if (painter.IsCancelled()) return;
  KvtMgr* project = a.session.Mgr();
  const TinFeatureSource tin(project ? project->GetTin() : nullptr);
  const int flags = tin.Display();
  if (flags == 0) return;
  HxRotRect whole;
  _FPOINT corners[4];
  if (!painter.ConvertLayerCoords(tin.Frame(), whole, corners) || !(whole.width > 0) || !(whole.height > 0)) return;
  _FRECT seen;
  if (!painter.GetProjectedBounds(whole, 0, 0.0, kUnitSquare, seen, nullptr)) return;
  RenderParams* rp = a.session.ProjectRenderParams();
  if (a.code == draw_code::Value(DrawCode::kTin1)) {
    if (flags & kTinEdges) DrawEdges(a, tin, rp);
  } else if (a.code == draw_code::Value(DrawCode::kTin2)) {
    if (flags & kTinFlat) {
      FrameLayerScope scope(painter, *tin.Frame());
      DrawFlatTriangles(a, tin, rp);
    }
  } else if (a.code == draw_code::Value(DrawCode::kTin3) && (flags & kTinHeights)) {
    // The mesh display record is the current layer's; the frame the network's.
    const LayerDisp* disp = painter.GetLayer() ? painter.GetLayerDisp(painter.GetLayer(), KIND_MESH, 0) : nullptr;
    if (!disp) return;
    const LOGFONTW font = disp->Font;
    const COLORREF color = static_cast<COLORREF>(disp->FontColor) & 0xFFFFFF;
    FrameLayerScope scope(painter, *tin.Frame());
    DrawHeights(a, tin, font, color);
  }
}

void RegisterTinDrawer(PaintDrawers& table) { table.Register(PaintOp::kTin, DrawTin); }

// The regions the canvas's clips take, made from figures on the device's
// region operations.
#include <vector>

#include "draw/GdiCanvas.h"
#include "draw/PaintCanvas.h"
#include "platform/gdi/Gdi.h"

HRGN PaintCanvas::PolygonRegion(const POINT* points, int count, int fillMode, const RECT* within) {
  if (within) return GdiCreatePolygonRgnIn(points, count, fillMode, *within);
  return CreatePolygonRgn(points, count, fillMode);
}

HRGN PaintCanvas::EllipseRegion(int left, int top, int right, int bottom) {
  return CreateEllipticRgn(left, top, right, bottom);
}

HRGN PaintCanvas::RegionUnion(HRGN a, HRGN b) {
  if (!a) return b;
  if (!b) return a;
  HRGN u = CreateRectRgn(0, 0, 0, 0);
  // Without a new region a takes the union itself.
  CombineRgn(u ? u : a, a, b, RGN_OR);
  if (u) DeleteObject(a);
  DeleteObject(b);
  return u ? u : a;
}

// The union of the figures' regions is taken pairwise, so that an area of
// many large figures (a symbol's parts) costs its total size times the log
// of its figure count, not its figure count times its total size. Figures
// that make no region are passed over.
HRGN GdiAreaRegion(const CanvasArea& area) {
  std::vector<HRGN> regions;
  regions.reserve(area.figures.size());
  for (const CanvasArea::Figure& f : area.figures) {
    const RECT& b = f.box;
    HRGN part = f.ellipse ? PaintCanvas::EllipseRegion(b.left, b.top, b.right, b.bottom)
                          : PaintCanvas::PolygonRegion(f.points.data(), static_cast<int>(f.points.size()),
                                                       f.winding ? WINDING : ALTERNATE, f.within ? &b : nullptr);
    if (part) regions.push_back(part);
  }
  while (regions.size() > 1) {
    size_t out = 0;
    for (size_t i = 0; i < regions.size(); i += 2)
      regions[out++] = i + 1 < regions.size() ? PaintCanvas::RegionUnion(regions[i], regions[i + 1]) : regions[i];
    regions.resize(out);
  }
  return regions.empty() ? nullptr : regions[0];
}

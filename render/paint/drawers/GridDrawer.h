// GridDrawer: the coordinate grid of draw code 2: plane-rectangular metres,
// the longitude/latitude graticule and UTM metres, as lines (curved lines
// densified so that no chord leaves the true line by more than half a pixel)
// or as crosses at the intersections.
#pragma once

#include <vector>

#include "render/paint/PaintDrawers.h"
#include "util/HxRecords.h"

class PaintCanvas;

// Neat spacings: degrees snapped to 1, 2, 5, 10, 15, 30, 60 of degrees,
// minutes or seconds (with `twenty`, the export's, 20 between 15 and 30);
// decimal spacings to 1, 2, 5, 10 of a power of ten (0 below 1e-100).
double GridStepDms(double d, bool twenty = false);
double GridStepDecimal(double d);

// The grid kinds of the line grids.
enum : int { kGridPlane = 1, kGridDegrees = 2, kGridUtm = 3, kGridPaper = 4 };
// The line grid a display mode's grid type draws over a base frame: 1 to 3,
// or 0 for grids not drawn here.
int GridKindFor(int gridType, const class CoordInfo& frame);

// One visible grid line: its clipped device ends and its grid value.
struct GridTick {
  _LPOINT first, second;
  double value = 0.0;
};

// Draws a grid line given as device points, piece by piece, into the
// painter's segment buffer; true, with the clipped ends of its visible part
// in `tick`, when enough of it shows for a label: two pieces of a line the
// frame bends (`curved`), one of a straight line.
bool DrawGridLinePieces(class KvtPaint& painter, const std::vector<_FPOINT>& points, bool curved, GridTick& tick);

// The device points of a grid line from grid point a to b: pieces whose
// middle lies within half a pixel of the true line. toDevice maps a grid
// point to the device and answers false where it cannot.
template <class ToDevice>
void DensifyGridLine(const _FPOINT& a, const _FPOINT& b, ToDevice toDevice, int minPieces, std::vector<_FPOINT>& out);

// The pen of a grid for one drawing: through the drawing object when it
// draws lines, else a GDI pen on a transparent background; the painter's
// segment buffer is emptied on the way in and drawn and emptied on the way out.
class GridPen {
public:
  GridPen(const PaintDrawArgs& a, const struct _ARCPEN& entry);
  ~GridPen();
  GridPen(const GridPen&) = delete;
  GridPen& operator=(const GridPen&) = delete;

private:
  const PaintDrawArgs& m_a;
  PaintCanvas& m_canvas;  // the canvas holding the pen: the aliased one when the line switch is off
  int m_lines = 0;
};

void RegisterGridDrawers(PaintDrawers& table);

// ---- template body ----
#include <cmath>

namespace grid_detail {
template <class ToDevice>
void Split(const _FPOINT& ga, const _FPOINT& gb, const _FPOINT& da, const _FPOINT& db, ToDevice& toDevice, int depth,
           std::vector<_FPOINT>& out) {
  const _FPOINT gm((ga.x + gb.x) / 2, (ga.y + gb.y) / 2, 0);
  _FPOINT dm;
  const double len = std::hypot(db.x - da.x, db.y - da.y);
  if (depth > 0 && len > 1.0 && toDevice(gm, dm)) {
    // The distance of the true middle from the chord.
    const double off = std::fabs((db.x - da.x) * (dm.y - da.y) - (db.y - da.y) * (dm.x - da.x)) / len;
    if (off > 0.5) {
      Split(ga, gm, da, dm, toDevice, depth - 1, out);
      Split(gm, gb, dm, db, toDevice, depth - 1, out);
      return;
    }
  }
  out.push_back(db);
}
}  // namespace grid_detail

template <class ToDevice>
void DensifyGridLine(const _FPOINT& a, const _FPOINT& b, ToDevice toDevice, int minPieces, std::vector<_FPOINT>& out) {
  out.clear();
  const int n = minPieces < 1 ? 1 : minPieces;
  _FPOINT prevGrid = a, prevDev;
  if (!toDevice(a, prevDev)) return;
  out.push_back(prevDev);
  for (int i = 1; i <= n; ++i) {
    const _FPOINT g(a.x + (b.x - a.x) * i / n, a.y + (b.y - a.y) * i / n, 0);
    _FPOINT d;
    if (!toDevice(g, d)) return;
    grid_detail::Split(prevGrid, g, prevDev, d, toDevice, 12, out);
    prevGrid = g, prevDev = d;
  }
}

// Cell grids: the extent in the cell system, the minimum cell, the lines,
// and one label per cell.
#include "render/paint/drawers/CellGridDrawer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "coord/CoordInfo.h"
#include "coord/MeshCode.h"
#include "coord/PlaneRect.h"
#include "coord/SheetNumber.h"
#include "coord/UtmZones.h"
#include "draw/HxGdiGraphics.h"
#include "draw/HxGdiObjects.h"
#include "draw/StyleGdiPen.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintView.h"
#include "render/paint/drawers/GridAxis.h"
#include "render/paint/drawers/GridDrawer.h"
#include "style/RenderParams.h"
#include "util/HxFormat.h"

namespace {
constexpr int kCellPen = 143;
constexpr int kMinCellPx = 16;
constexpr int kMaxSheets = 999;

// One cell system: cell size, conversions both ways and the label of a cell.
struct CellSystem {
  // Cell width and height are in the units toCell produces: degrees for meshes, plane or UTM
  // coordinates for the others.
  double cw = 0, ch = 0;
  std::function<bool(const _FPOINT&, _FPOINT&)> toCell;
  std::function<bool(const _FPOINT&, _FPOINT&)> toMap;
  // Takes the cell's lower-left corner in cell units; an empty string means the cell gets no
  // label.
  std::function<std::u16string(double, double)> label;
  // Extra tests on the snapped extent: false draws nothing.
  std::function<bool(double, double, double, double)> accept;
  // utm and odd choose the label's corner, and sheet shifts the label by two pixels.
  bool utm = false, odd = false, sheet = false;
};

bool CellFinite(const _FPOINT& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Converts the corners to cell units, snaps their extent outward to whole cells, then draws lines
// and labels by mapping cell coordinates back to the device. The corners must be in whatever
// system toCell accepts, which is degrees for the UTM grids and map coordinates for the rest.
void DrawCells(const PaintDrawArgs& a, const PaintDispMode& m, const CellSystem& cs,
               const std::vector<_FPOINT>& corners, _ARCPEN pen) {
  KvtPaint& p = a.painter;
  bool any = false;
  double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  for (const _FPOINT& q : corners) {
    _FPOINT c;
    // A corner that cannot be converted is skipped, and the extent comes from those that remain.
    if (!cs.toCell(q, c) || !CellFinite(c)) continue;
    if (!any) xmin = xmax = c.x, ymin = ymax = c.y, any = true;
    xmin = std::min(xmin, c.x), xmax = std::max(xmax, c.x), ymin = std::min(ymin, c.y), ymax = std::max(ymax, c.y);
  }
  if (!any) return;
  // Snapping goes outward, so the first and last lines enclose the extent. With a cell width of
  // 0.125, 139.7 to 139.8 becomes 139.625 to 139.875.
  xmin = std::floor(xmin / cs.cw) * cs.cw, xmax = std::ceil(xmax / cs.cw) * cs.cw;
  ymin = std::floor(ymin / cs.ch) * cs.ch, ymax = std::ceil(ymax / cs.ch) * cs.ch;
  if (cs.accept && !cs.accept(xmin, xmax, ymin, ymax)) return;
  // Goes from cell to map to device, and fails on a non-finite result at either stage so that no
  // such value reaches the drawing calls or the integer casts below.
  auto toDevice = [&](double x, double y, _FPOINT& d) {
    _FPOINT map;
    if (!cs.toMap(_FPOINT(x, y, 0), map) || !CellFinite(map)) return false;
    a.view.MapToViewF(map, d);
    return CellFinite(d);
  };
  // The first cell decides: under 16 pixels a side, nothing.
  _FPOINT sw, ne;
  if (!toDevice(xmin, ymin, sw) || !toDevice(xmin + cs.cw, ymin + cs.ch, ne)) return;
  // Device y usually runs against map y, so the differences are taken without sign.
  const double cellW = std::fabs(ne.x - sw.x), cellH = std::fabs(ne.y - sw.y);
  if (cellW < kMinCellPx || cellH < kMinCellPx) return;
  // The density bound keeps a huge extent (a view far larger than its cells) finite.
  // The extent runs a whole view width (and height) beyond the view's centre
  // on each side, twice the device: cells of 16 pixels fill it with twice the
  // device's width over 16, plus the two the snapping adds.
  const double nx = (xmax - xmin) / cs.cw, ny = (ymax - ymin) / cs.ch;
  const _FRECT& dev = a.view.DeviceView();
  // For a device 800 pixels wide the bound is 2 * 800 / 16 + 2, or 102 columns. It is tested on
  // the doubles, before the casts to int that a huge quotient would overflow.
  if (nx > 2 * (dev.x2 - dev.x1) / kMinCellPx + 2 || ny > 2 * (dev.y2 - dev.y1) / kMinCellPx + 2) return;
  // The small addend keeps a quotient such as 2.9999999999 from losing a whole column or row.
  const int cols = static_cast<int>(std::floor(nx + 1e-9)), rows = static_cast<int>(std::floor(ny + 1e-9));
  {
    // The block limits the pen to the lines, so its use ends before the text state is set up.
    GridPen use(a, pen);
    // The bound is inclusive because n cells have n + 1 lines. Each position is computed from
    // xmin, so rounding errors do not add up across the grid.
    for (int i = 0; i <= cols; ++i) {
      _FPOINT d0, d1;
      const double x = xmin + i * cs.cw;
      // A line is drawn straight between its two ends, and is left out when either end has no
      // device point.
      if (toDevice(x, ymin, d0) && toDevice(x, ymax, d1)) p.DrawGridLine(d0, d1, nullptr);
    }
    for (int j = 0; j <= rows; ++j) {
      _FPOINT d0, d1;
      const double y = ymin + j * cs.ch;
      if (toDevice(xmin, y, d0) && toDevice(xmax, y, d1)) p.DrawGridLine(d0, d1, nullptr);
    }
  }
  if (!m.GridCoord) return;
  PaintCanvas& canvas = a.canvas;
  // The device keeps the pen's colour and the transparent background for the texts after these.
  const COLORREF colour = pen.Color & 0xFFFFFF;
  canvas.SetTextColour(colour);
  canvas.SetBackgroundMode(TRANSPARENT);
  // The labels' font starts from the one the device has.
  const int height = canvas.TextFont().lfHeight;
  LOGFONTW fitted{};
  bool fittedMade = false;
  const int wc = static_cast<int>(cellW);
  for (int i = 0; i <= cols; ++i)
    for (int j = 0; j <= rows; ++j) {
      const double x = xmin + i * cs.cw, y = ymin + j * cs.ch;
      const std::u16string text = cs.label(x, y);
      if (text.empty()) continue;
      // The font is fitted once, to the first label that is not empty, and shared by the rest so
      // that all labels have one size. If no font fits, labelling ends but the lines stay.
      if (!fittedMade) {
        if (!FitLabelFont(canvas, height, wc, text, m.GridLabelSize, fitted)) return;
        fittedMade = true;
      }
      _FPOINT q[5];
      // The order south-west, north-west, north-east, south-east, centre is what
      // CellLabelPlacement indexes by; changing it here would move the labels. A cell with an
      // unmappable point goes unlabelled.
      if (!toDevice(x, y, q[0]) || !toDevice(x, y + cs.ch, q[1]) || !toDevice(x + cs.cw, y + cs.ch, q[2]) ||
          !toDevice(x + cs.cw, y, q[3]) || !toDevice(x + cs.cw / 2, y + cs.ch / 2, q[4]))
        continue;
      POINT c[5];
      for (int k = 0; k < 5; ++k) c[k] = POINT{static_cast<LONG>(q[k].x), static_cast<LONG>(q[k].y)};
      const SIZE size = canvas.TextRunExtent(FaceOf(fitted), text);
      CellLabelPlace place = CellLabelPlacement(m.GridLabelPos, cs.utm, cs.odd, c, size);
      if (cs.sheet) place.at.x += 2, place.at.y -= 2;
      canvas.DrawAlignedTextRun(FaceOf(fitted), colour, TextAnchorOf(static_cast<UINT>(place.align)), place.at.x, place.at.y, text);
    }
}

std::vector<_FPOINT> ViewCorners(const PaintView& view) {
  // The whole width and height are taken to each side of the centre: a centre of 100 and a width
  // of 40 give 60 to 140. The view's turn plays no part.
  const HxRotRect& r = view.RotView();
  return {{r.cx - r.width, r.cy - r.height, 0}, {r.cx - r.width, r.cy + r.height, 0},
          {r.cx + r.width, r.cy + r.height, 0}, {r.cx + r.width, r.cy - r.height, 0}};
}

void MeshGrid(const PaintDrawArgs& a, const PaintDispMode& m, const CoordInfo& f, const _ARCPEN& pen, int level) {
  CellSystem cs;
  // Level 1 cells are 1 degree by 40 minutes, level 2 cells 7.5 by 5 minutes, and level 3 cells 45
  // by 30 seconds.
  cs.cw = level == 1 ? 1.0 : level == 2 ? 0.125 : 0.0125;
  cs.ch = level == 1 ? 2.0 / 3 : level == 2 ? 1.0 / 12 : 1.0 / 120;
  // Captures of a lambda like toMap are const, so the zone sits behind a pointer to reach
  // FromLonLat as a modifiable int.
  auto zone = std::make_shared<int>(f.GetRectKei());
  cs.toCell = [&f](const _FPOINT& map, _FPOINT& c) { return f.ToLonLat(map, c) != 0; };
  cs.toMap = [&f, zone](const _FPOINT& c, _FPOINT& map) { return f.FromLonLat(c, *zone, map) != 0; };
  cs.label = [level](double x, double y) { return MeshCellLabel(level, x, y); };
  // The snapped extent is tested, not the view: a view reaching 89.9 degrees north snaps to 90 at
  // level 1 and passes, while anything beyond a pole draws no mesh.
  cs.accept = [](double x1, double x2, double y1, double y2) {
    return x1 >= -360 && x2 <= 360 && y1 >= -90 && y2 <= 90;
  };
  DrawCells(a, m, cs, ViewCorners(a.view), pen);
}

void SheetGrid(const PaintDrawArgs& a, const PaintDispMode& m, const CoordInfo& f, const _ARCPEN& pen, int scale) {
  CellSystem cs;
  cs.sheet = true;
  cs.cw = scale == 2500 ? 2000 : scale == 1000 ? 800 : 400;
  cs.ch = scale == 2500 ? 1500 : scale == 1000 ? 600 : 300;
  int zone = 0;
  // The zone comes from the frame itself when its type is 1, or from the view's centre when the
  // frame is in degrees; otherwise it stays 0. One zone serves the whole view, for both the lines
  // and the labels.
  if (f.GetType() == 1) {
    zone = f.GetRectKei();
  } else if (f.IsDeg()) {
    const HxRotRect& r = a.view.RotView();
    zone = PlaneRectSelectKei(_FPOINT(r.cx, r.cy, 0), nullptr, 0);
  }
  cs.toCell = [&f](const _FPOINT& map, _FPOINT& c) { return f.ToPlaneRectPoint(map, c) != 0; };
  cs.toMap = [&f, zone](const _FPOINT& c, _FPOINT& map) { return f.FromPlaneRectPoint(c, map, zone) != 0; };
  cs.label = [zone, scale](double x, double y) {
    char16_t buffer[1024] = {};
    // The corner lies on the border of four sheets, so the lookup point is moved one unit into the
    // cell: corner (-2000, 1500) asks for (-1999, 1501).
    if (!SheetNumberFromPlane(zone, static_cast<int>(x + 1), static_cast<int>(y + 1), scale, buffer))
      return std::u16string();
    return std::u16string(buffer);
  };
  // Holding cs by reference is sound because DrawCells finishes before cs goes out of scope. An
  // extent of no cells is refused, as is one of more than 999 either way.
  cs.accept = [&cs](double x1, double x2, double y1, double y2) {
    const int cols = static_cast<int>((x2 - x1) / cs.cw), rows = static_cast<int>((y2 - y1) / cs.ch);
    return cols >= 1 && cols <= kMaxSheets && rows >= 1 && rows <= kMaxSheets;
  };
  DrawCells(a, m, cs, ViewCorners(a.view), pen);
}

// Draws one UTM zone's share of the box, which is given in degrees. Zone 0 means that a single
// zone serves the view: it is chosen by the view's centre, and the box is not cut at the zone's
// edges.
void GridRefZone(const PaintDrawArgs& a, const PaintDispMode& m, const CoordInfo& f, _ARCPEN pen, int index,
                 int zone, int cell, bool full, double x1, double y1, double x2, double y2) {
  const HxRotRect& r = a.view.RotView();
  _FPOINT centre;
  if (!f.ToLonLat(_FPOINT(r.cx, r.cy, 0), centre)) return;
  int central;
  if (zone == 0) {
    zone = UtmZoneFromLon(centre.x);
    central = UtmBandCentralLon(centre.x);
  } else {
    central = UtmCentralMeridian(zone);
    // A zone spans 3 degrees to each side of its central meridian, so neighbours meet without
    // overlapping: zone 54, centred on 141, is cut to 138 to 144.
    x1 = std::max(x1, central - 3.0), x2 = std::min(x2, central + 3.0);
  }
  y1 = std::max(y1, -80.0), y2 = std::min(y2, 85.0);
  // The pen is a copy, so changing its colour leaves the next zone unaffected. Odd indexes take
  // the second colour, which sets neighbouring zones apart.
  if (index & 1) pen.Color = pen.Color2;
  // White in the low 24 bits serves as the mark for not drawing this zone at all, lines or labels.
  if ((pen.Color & 0xFFFFFF) == 0xFFFFFF) return;
  CellSystem cs;
  cs.utm = true;
  cs.odd = (index & 1) != 0;
  cs.cw = cs.ch = cell;
  cs.toCell = [&f, central](const _FPOINT& deg, _FPOINT& c) { return f.DegToUtm(deg, c, central) != 0; };
  cs.toMap = [&f, zone](const _FPOINT& c, _FPOINT& map) {
    _FPOINT deg;
    if (!f.UtmToDeg(c, deg, zone)) return false;
    // For a frame in degrees the conversion ends here; other frames need the further step from
    // degrees to map coordinates.
    if (f.IsDeg()) return map = deg, true;
    int z = f.GetRectKei();
    return f.FromLonLat(deg, z, map) != 0;
  };
  cs.label = [&f, zone, cell, full](double x, double y) {
    _FPOINT deg;
    if (!f.UtmToDeg(_FPOINT(x, y, 0), deg, zone)) return std::u16string();
    const int band = UtmLatBand(deg.y);
    // The corner is a sum of doubles and may fall a hair under a whole number; rounding keeps it
    // from being labelled as the cell before.
    const int e = static_cast<int>(std::lround(x)), n = static_cast<int>(std::lround(y));
    return full ? MgrsFormatFull(zone, band, e, n, cell) : MgrsFormat(zone, band, e, n, cell);
  };
  DrawCells(a, m, cs, {{x1, y1, 0}, {x1, y2, 0}, {x2, y2, 0}, {x2, y1, 0}}, pen);
}

void GridRefGrid(const PaintDrawArgs& a, const PaintDispMode& m, const CoordInfo& f, const _ARCPEN& pen, int cell,
                 bool full) {
  _FPOINT q[4];
  a.view.RotView().GetCorners(q);
  double x1 = q[0].x, x2 = q[0].x, y1 = q[0].y, y2 = q[0].y;
  // A turned view is replaced by its upright bounding box, since zones are cut along meridians.
  for (const _FPOINT& p : q) x1 = std::min(x1, p.x), x2 = std::max(x2, p.x), y1 = std::min(y1, p.y), y2 = std::max(y2, p.y);
  // Rounding outward to whole degrees brings in a zone whose edge is less than a degree away:
  // 137.2 to 137.8 becomes 137 to 138, which touches zones 53 and 54.
  const int z1 = UtmZoneFromLon(std::floor(x1)), z2 = UtmZoneFromLon(std::ceil(x2));
  if (z1 >= z2) {
    GridRefZone(a, m, f, pen, 0, 0, cell, full, x1, y1, x2, y2);
    return;
  }
  // The index counts from the leftmost zone in view, not from the zone number, so that zone takes
  // the first colour whichever it is.
  for (int z = z1, i = 0; z <= z2; ++z, ++i) {
    GridRefZone(a, m, f, pen, i, z, cell, full, x1, y1, x2, y2);
    if (a.painter.IsCancelled()) break;
  }
}
}  // namespace

std::u16string MeshCellLabel(int level, double lon, double lat) {
  // One second of arc moves the point off the shared corner into its own cell, so rounding cannot
  // yield the neighbour's code. Even the smallest cell, 45 by 30 seconds, is far larger than the
  // shift.
  const double x = lon + 1.0 / 3600, y = lat + 1.0 / 3600;
  if (level == 3) return HxFormat(u"%d", MeshCode3FromLonLat(x, y));
  const int code = MeshCode2FromLonLat(x, y);
  // A first-level code is the second-level one without its last two digits: 533945 becomes 5339.
  return HxFormat(u"%d", level == 1 ? code / 100 : code);
}

CellLabelPlace CellLabelPlacement(int pos, bool utm, bool odd, const POINT c[5], SIZE text) {
  // c: south-west, north-west, north-east, south-east, centre.
  auto at = [](POINT p, int dx, int dy) { return POINT{p.x + dx, p.y + dy}; };
  // Half the text size is taken off the centre to get the text's top left: centre (100, 50) with a
  // text of 40 by 12 gives (80, 44).
  const POINT centred{c[4].x - text.cx / 2, c[4].y - text.cy / 2};
  // Odd zones use the corner opposite to the even ones: position 0 is north-east instead of
  // south-west, and position 2 reaches south-west through the default. This keeps the labels of
  // adjoining zones apart where they meet. The centre position is the same for both.
  if (utm && odd) {
    switch (pos) {
      case 0: return {2, at(c[2], -4, 4)};
      case 1: return {10, at(c[3], -4, -4)};
      case 3: return {0, at(c[1], 4, 4)};
      case 4: return {0, centred};
      default: return {8, at(c[0], 4, -4)};
    }
  }
  switch (pos) {
    case 0: return {8, at(c[0], 4, -4)};
    case 1: return {0, at(c[1], 4, 4)};
    case 2: return {2, at(c[2], -4, 4)};
    case 3: return {10, at(c[3], -4, -4)};
    case 4: return {0, centred};
    // An unknown position falls back to the south-west corner, inset by four pixels for UTM and
    // exactly on the corner for the others.
    default: return utm ? CellLabelPlace{8, at(c[0], 4, -4)} : CellLabelPlace{10, c[0]};
  }
}

bool DrawCellGrid(const PaintDrawArgs& a, const PaintDispMode& m, int type) {
  // False means that the type is not a cell grid. Every later return is true, even when nothing is
  // drawn because the grid is off or its frame or pen is absent.
  if (type < 5 || type > 16) return false;
  KvtMgr* mgr = a.session.Mgr();
  const CoordInfo* base = mgr ? PaintBaseFrame(mgr) : a.session.Source().Frame();
  RenderParams* rp = a.session.ProjectRenderParams();
  const _ARCPEN* pen = rp ? RenderParams::FindArcPen(rp, kCellPen, 1) : nullptr;
  if (!base || !pen || !m.Grid) return true;
  if (type <= 7) {
    if (!a.painter.IsCancelled()) MeshGrid(a, m, *base, *pen, type - 4);
  } else if (type <= 10) {
    if (!a.painter.IsCancelled()) SheetGrid(a, m, *base, *pen, type == 8 ? 2500 : type == 9 ? 1000 : 500);
  } else {
    static constexpr int kCells[] = {100000, 10000, 1000, 100, 10000, 1000};
    // The table is indexed from type 11, and types 15 and 16 repeat two sizes with full labels:
    // type 15 reads entry 4, cells of 10000 with the full reference, while type 12 has the same
    // cells with the shorter one.
    if (!a.painter.IsCancelled()) GridRefGrid(a, m, *base, *pen, kCells[type - 11], type >= 15);
  }
  return true;
}

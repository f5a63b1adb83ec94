// The line grids: spacing, extent, density test, pen, lines or crosses.
#include "render/paint/drawers/GridDrawer.h"

#include <algorithm>
#include <cmath>

#include "coord/CoordInfo.h"
#include "coord/UtmZones.h"
#include "draw/HxGdiGraphics.h"
#include "draw/HxGdiObjects.h"
#include "draw/StyleGdiPen.h"
#include "draw/StylePenStroke.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintView.h"
#include "render/paint/drawers/CellGridDrawer.h"
#include "render/paint/drawers/GridAxis.h"
#include "style/RenderParams.h"

namespace {
constexpr int kPenGridLine = 143, kPenGridCross = 144;

// Grid coordinates of the kind to and from the map of the base frame.
struct GridFrame {
  const CoordInfo& frame;
  int kind;
  int zone = 0;        // plane zone of the view centre; UTM zone
  int centralLon = 0;  // UTM: central longitude of the band

  bool ToGrid(const _FPOINT& map, _FPOINT& g) const {
    switch (kind) {
      case kGridPlane: {
        // The call writes its zone argument, as Draw relies on when it asks for the centre's zone,
        // so it gets a copy and the zone of the grid stays fixed.
        int z = zone;
        return frame.ToPlaneRectKei(map, g, z) != 0;
      }
      case kGridDegrees: return frame.ToLonLat(map, g) != 0;
      case kGridUtm: return frame.DegToUtm(map, g, centralLon) != 0;
      case kGridPaper: return frame.WorldToMm(map, g) != 0;
      default: return false;
    }
  }
  // The way back from ToGrid. For UTM this direction uses the zone and the other the central
  // longitude, so Draw sets both from the same centre longitude before either is called.
  bool ToMap(const _FPOINT& g, _FPOINT& map) const {
    switch (kind) {
      case kGridPlane: return frame.FromPlaneRectPoint(g, map, zone) != 0;
      case kGridDegrees: {
        int z = frame.GetRectKei();
        return frame.FromLonLat(g, z, map) != 0;
      }
      // UtmToDeg answers in the frame's own units: degrees, the frame's
      // plane zone, or UTM metres unchanged.
      case kGridUtm: return frame.UtmToDeg(g, map, zone) != 0;
      case kGridPaper: return frame.MmToWorld(g, map) != 0;
      default: return false;
    }
  }
};

bool Finite(const _FPOINT& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// One object serves one Draw, as the ticks pile up in the members and are not cleared. Zone,
// spacing, extent and lines follow in this order because each step uses the ones before; the
// labels come last, from the collected ticks.
class LineGrid {
public:
  LineGrid(const PaintDrawArgs& a, const PaintDispMode& m, const CoordInfo& frame, int kind)
      : m_a(a), m_p(a.painter), m_m(m), m_g{frame, kind} {}

  void Draw() {
    const PaintView& view = m_a.view;
    const HxRotRect& r = view.RotView();
    const _FPOINT centre(r.cx, r.cy, 0);
    const int dpi = view.Dpi();
    // A centimetre in pixels, cut down: 37 at 96 dpi, hence the c + 1 where it serves as a length.
    const int c = static_cast<int>(dpi * 0.3937007874015748);
    // The grid's zone from the view centre.
    if (m_g.kind == kGridPlane) {
      _FPOINT g;
      int zone = 0;
      if (!m_g.frame.ToPlaneRectKei(centre, g, zone)) return;
      m_g.zone = zone;
    } else if (m_g.kind == kGridUtm) {
      _FPOINT geo;
      if (!m_g.frame.ToLonLat(centre, geo)) return;
      m_g.centralLon = UtmBandCentralLon(geo.x);
      m_g.zone = UtmZoneFromLon(geo.x);
    }
    double sx = m_m.GridSpace.x, sy = m_m.GridSpace.y;
    if (m_g.kind == kGridPaper) sx = std::fabs(sx), sy = std::fabs(sy);
    // A negative spacing ends here for all kinds but the sheet, and so does NaN. Spacing replaces
    // both values, even when one of them was usable.
    if (m_m.GridAuto || !(sx > 0) || !(sy > 0)) Spacing(centre, c, sx, sy);
    m_a.session.GridState().spaceUsed = _FPOINT(sx, sy, 0);
    if (!(sx > 0) || !(sy > 0) || !std::isfinite(sx) || !std::isfinite(sy)) return;
    // The extent in grid coordinates, snapped outwards.
    std::vector<_FPOINT> corners;
    if (m_g.kind == kGridUtm) {
      _FPOINT q[4];
      r.GetCorners(q);
      double x1 = q[0].x, x2 = q[0].x, y1 = q[0].y, y2 = q[0].y;
      for (const _FPOINT& p : q) x1 = std::min(x1, p.x), x2 = std::max(x2, p.x), y1 = std::min(y1, p.y), y2 = std::max(y2, p.y);
      y1 = std::max(y1, -80.0), y2 = std::min(y2, 85.0);
      // On a frame that is not in degrees the latitude limits above mean nothing, so y is taken
      // afresh from the centre.
      if (!m_g.frame.IsDeg()) y1 = r.cy - r.height, y2 = r.cy + r.height;
      corners = {{x1, y1, 0}, {x1, y2, 0}, {x2, y2, 0}, {x2, y1, 0}};
    } else if (m_g.kind == kGridPaper) {
      corners = {{r.cx - r.width, r.cy - r.height, 0}, {r.cx + r.width, r.cy + r.height, 0}};
    } else {
      corners = {{r.cx - r.width, r.cy - r.height, 0}, {r.cx - r.width, r.cy + r.height, 0},
                 {r.cx + r.width, r.cy + r.height, 0}, {r.cx + r.width, r.cy - r.height, 0}};
    }
    bool any = false;
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    for (const _FPOINT& q : corners) {
      _FPOINT g;
      // One usable corner is enough to go on; the others are left out, so that a NaN or infinity
      // does not get into the limits.
      if (!m_g.ToGrid(q, g) || !Finite(g)) continue;
      if (!any) xmin = xmax = g.x, ymin = ymax = g.y, any = true;
      xmin = std::min(xmin, g.x), xmax = std::max(xmax, g.x), ymin = std::min(ymin, g.y), ymax = std::max(ymax, g.y);
    }
    if (!any) return;
    // Parallels stop at the poles: beyond them a view shows no latitude.
    if (m_g.kind == kGridDegrees) ymin = std::max(ymin, -90.0), ymax = std::min(ymax, 90.0);
    // With sx = 20 an extent of 33 to 95 becomes 20 to 100. The lines thus lie on whole multiples
    // of the spacing and keep their coordinates when the view moves.
    xmin = std::floor(xmin / sx) * sx, xmax = std::ceil(xmax / sx) * sx;
    ymin = std::floor(ymin / sy) * sy, ymax = std::ceil(ymax / sy) * sy;
    // The device size bounds the line count: a width of 1,000 pixels allows fewer than 200
    // spacings, or 202 for the sheet grid with its added ones. The tests are written as !(a < b),
    // so a NaN ends the drawing too.
    const _FRECT& dev = view.DeviceView();
    if (m_g.kind == kGridPaper) {
      // A spacing on the sheet at least a centimetre on the device; one more spacing round the view.
      xmin -= sx, xmax += sx, ymin -= sy, ymax += sy;
      _FPOINT o, d;
      if (!m_g.ToMap(_FPOINT(0, 0, 0), o) || !m_g.ToMap(_FPOINT(sx, sy, 0), d)) return;
      const double lx = std::fabs(view.MapLenToView(d.x - o.x, 1)), ly = std::fabs(view.MapLenToView(d.y - o.y, 0));
      m_xLines = lx >= c + 1, m_yLines = ly >= c + 1;
      if (!m_xLines && !m_yLines) return;
      // The same bound on the line count as the other grids keeps a huge extent finite.
      if (!((xmax - xmin) / sx < static_cast<int>((dev.x2 - dev.x1) / 5) + 2) ||
          !((ymax - ymin) / sy < static_cast<int>((dev.y2 - dev.y1) / 5) + 2))
        return;
    } else if (!((xmax - xmin) / sx < static_cast<int>((dev.x2 - dev.x1) / 5)) ||
               !((ymax - ymin) / sy < static_cast<int>((dev.y2 - dev.y1) / 5))) {
      // Lines at least about five pixels apart, else nothing.
      return;
    }
    RenderParams* rp = m_a.session.ProjectRenderParams();
    const _ARCPEN* pen = rp ? RenderParams::FindArcPen(rp, m_m.GridCross ? kPenGridCross : kPenGridLine, 1) : nullptr;
    // Without a pen entry nothing is drawn and typeDrawn keeps its earlier value.
    if (!pen) return;
    {
      // The block ends before the labels, so that the destructor draws the buffered lines and
      // gives the pen back first. The early return for crosses passes through it as well.
      GridPen use(m_a, *pen);
      if (m_m.GridCross) {
        if (!m_xLines || !m_yLines) return;
        const double metric = m_a.session.SysSettings().symbolMetric[0];
        // Half the setting, turned from millimetres into pixels, is the arm of a cross: 10 at 96
        // dpi gives 18.9, cut to 18.
        Crosses(xmin, xmax, ymin, ymax, sx, sy, static_cast<int>(metric / 25.4 * dpi / 2));
      } else {
        Lines(xmin, xmax, ymin, ymax, sx, sy);
      }
    }
    m_a.session.GridState().typeDrawn = m_g.kind;
    // Crosses collect no ticks, so for them DrawGridAxis returns at once even with labels switched
    // on.
    if (!m_m.GridCoord) return;
    // Labels: the even labels of the lines of constant x claim the edges first.
    // The axis labels take this colour when their settings give none.
    m_a.canvas.SetTextColour(pen->Color & 0xFFFFFF);
    // The two enums number UTM and the sheet the other way round, 3 and 4 against 4 and 3, so a
    // plain cast would swap their labels.
    const int kind = m_g.kind == kGridPlane     ? kAxisPlane
                     : m_g.kind == kGridDegrees ? kAxisDegrees
                     : m_g.kind == kGridPaper   ? kAxisPaper
                                                : kAxisUtm;
    // Shared by the four passes, so an earlier pass has the first claim to a place. Even lines go
    // before the odd ones of their family, which lets crowding take the labels in between first.
    std::vector<GridLabelBox> placed;
    const int size = m_m.GridLabelSize;
    DrawGridAxis(m_a, m_xTicks, placed, kind, sx, kAxisLinesOfX, size);
    DrawGridAxis(m_a, m_yTicks, placed, kind, sy, 0x20, size);
    DrawGridAxis(m_a, m_yTicks, placed, kind, sy, 0x20 | kAxisOdd, size);
    DrawGridAxis(m_a, m_xTicks, placed, kind, sx, kAxisLinesOfX | kAxisOdd, size);
  }

  const std::vector<GridTick>& XTicks() const { return m_xTicks; }
  const std::vector<GridTick>& YTicks() const { return m_yTicks; }

private:
  // The computed spacing of the kind for a reference length of 4 cm and a bit.
  void Spacing(const _FPOINT& centre, int c, double& sx, double& sy) const {
    const PaintView& view = m_a.view;
    const double len = view.ViewLenToMap(4 * (c + 1), 1);
    const CoordInfo& f = m_g.frame;
    switch (m_g.kind) {
      case kGridPlane: {
        double m = len, dy = len;
        if (f.IsDeg()) f.DegLengthToMeters(len, &m, &dy, &centre);
        sx = sy = std::max(1.0, GridStepDecimal(m));
        break;
      }
      case kGridDegrees: {
        // On a degree frame the length is already in degrees; elsewhere the centre and a point
        // that far away are converted and compared. A failed conversion gives 0, and Draw then
        // stops at its spacing check.
        auto degrees = [&](double length, bool alongX) {
          // A map length at the view centre in degrees of longitude (along x) or latitude.
          double d = length;
          if (!f.IsDeg()) {
            _FPOINT g0, g1;
            const _FPOINT end = alongX ? _FPOINT(centre.x + length, centre.y, 0) : _FPOINT(centre.x, centre.y + length, 0);
            if (!f.ToLonLat(centre, g0) || !f.ToLonLat(end, g1)) return 0.0;
            d = alongX ? std::fabs(g1.x - g0.x) : std::fabs(g1.y - g0.y);
          }
          // Below a degree the step is neat in minutes or seconds, at least one second: 0.22 is
          // 13.2 minutes and becomes 15, or 0.25 degrees. From a degree up it is decimal: 17
          // becomes 20.
          return d < 1 ? std::max(1.0 / 3600, GridStepDms(d)) : std::max(1.0, GridStepDecimal(d));
        };
        sx = sy = degrees(len, true);
        if (std::fabs(centre.y) > 60) sy = degrees(1.5 * view.ViewLenToMap(4 * (c + 1), 0), false);
        break;
      }
      case kGridUtm: {
        double m = len;
        if (f.IsDeg()) f.DegToMetersAtCentre(len, 1, m);
        sx = sy = std::max(1.0, GridStepDecimal(m));
        break;
      }
      case kGridPaper: {
        double mx = 0, my = 0;
        f.WorldLengthToMm(view.ViewLenToMap(2 * (c + 1), 1), 1, mx);
        f.WorldLengthToMm(view.ViewLenToMap(2 * (c + 1), 0), 0, my);
        sx = GridStepDecimal(mx), sy = GridStepDecimal(my);
        break;
      }
      default: sx = sy = 0; break;
    }
  }

  bool ToDevice(const _FPOINT& g, _FPOINT& d) const {
    _FPOINT map;
    if (!m_g.ToMap(g, map) || !Finite(map)) return false;
    m_a.view.MapToViewF(map, d);
    return Finite(d);
  }

  // One line from grid point a to b, densified; a tick when some of it shows.
  void Line(const _FPOINT& a, const _FPOINT& b, double value, bool alongY, std::vector<GridTick>& ticks) {
    _FPOINT da, db;
    if (!ToDevice(a, da) || !ToDevice(b, db)) return;
    // A piece per 100 device pixels, at most 4,000: a line far longer than any
    // view is cut no finer (the split below still follows its curve).
    const double span = std::min(std::fabs(alongY ? db.y - da.y : db.x - da.x), 400000.0);
    // A span of 1,920 pixels gives 19 pieces. The minimum of two also lets a short bent line reach
    // the two visible pieces its label needs.
    const int n = std::max(2, static_cast<int>(span) / 100);
    // Stops at the first point that cannot be mapped, so the points may cover just the front part
    // of the line.
    DensifyGridLine(a, b, [this](const _FPOINT& g, _FPOINT& d) { return ToDevice(g, d); }, n, m_points);
    GridTick tick;
    if (DrawGridLinePieces(m_p, m_points, Curved(), tick)) {
      // Lines counts upwards, so the ticks stand in rising value; DrawGridAxis takes the range
      // from the first and the last.
      tick.value = value;
      ticks.push_back(tick);
    }
  }

  // Whether the grid's lines bend on the base frame: metres over degrees, degrees over metres.
  bool Curved() const {
    switch (m_g.kind) {
      case kGridPlane:
      case kGridPaper: return m_g.frame.IsDeg();
      case kGridDegrees: return !m_g.frame.IsDeg();
      default: return false;
    }
  }

  void Lines(double xmin, double xmax, double ymin, double ymax, double sx, double sy) {
    if (m_g.kind == kGridUtm) {
      // The UTM loops include the line at the far limit, the others stop before it: 0 to 100 in
      // steps of 20 gives six lines here and five below. Adding 0.5 keeps a quotient such as
      // 4.9999 from losing a line.
      const int nx = static_cast<int>((xmax - xmin) / sx + 0.5), ny = static_cast<int>((ymax - ymin) / sy + 0.5);
      for (int i = 0; i <= nx; ++i) {
        const double x = xmin + i * sx;
        Line(_FPOINT(x, ymin, 0), _FPOINT(x, ymax, 0), x, true, m_xTicks);
      }
      for (int i = 0; i <= ny; ++i) {
        const double y = ymin + i * sy;
        Line(_FPOINT(xmin, y, 0), _FPOINT(xmax, y, 0), y, false, m_yTicks);
      }
      return;
    }
    const int nx = m_xLines ? static_cast<int>(std::ceil((xmax - xmin) / sx)) : 0;
    const int ny = m_yLines ? static_cast<int>(std::ceil((ymax - ymin) / sy)) : 0;
    for (int i = 0; i < nx; ++i) {
      // Multiplied out from xmin, not summed up, so that rounding errors do not grow from line to
      // line.
      const double x = xmin + i * sx;
      Line(_FPOINT(x, ymin, 0), _FPOINT(x, ymax, 0), x, true, m_xTicks);
    }
    for (int i = 0; i < ny; ++i) {
      const double y = ymin + i * sy;
      Line(_FPOINT(xmin, y, 0), _FPOINT(xmax, y, 0), y, false, m_yTicks);
    }
  }

  void Crosses(double xmin, double xmax, double ymin, double ymax, double sx, double sy, int l) {
    // (s, c) and (c, -s) are at right angles, so the arms turn with the view. Passing nullptr for
    // the ends means no tick comes from a cross.
    const double t = m_a.view.Rotation(), s = std::sin(t), c = std::cos(t);
    const int nx = static_cast<int>(std::ceil((xmax - xmin) / sx)), ny = static_cast<int>(std::ceil((ymax - ymin) / sy));
    for (int i = 0; i < nx; ++i)
      for (int j = 0; j < ny; ++j) {
        _FPOINT d;
        if (!ToDevice(_FPOINT(xmin + i * sx, ymin + j * sy, 0), d)) continue;
        if (t != 0) {
          m_p.DrawGridLine(_FPOINT(d.x + l * s, d.y + l * c, 0), _FPOINT(d.x - l * s, d.y - l * c, 0), nullptr);
          m_p.DrawGridLine(_FPOINT(d.x + l * c, d.y - l * s, 0), _FPOINT(d.x - l * c, d.y + l * s, 0), nullptr);
        } else {
          m_p.DrawGridLine(_FPOINT(d.x - l, d.y, 0), _FPOINT(d.x + l + 1, d.y, 0), nullptr);
          m_p.DrawGridLine(_FPOINT(d.x, d.y - l, 0), _FPOINT(d.x, d.y + l + 1, 0), nullptr);
        }
      }
  }

  const PaintDrawArgs& m_a;
  KvtPaint& m_p;
  const PaintDispMode& m_m;
  GridFrame m_g;
  std::vector<_FPOINT> m_points;
  std::vector<GridTick> m_xTicks, m_yTicks;
  bool m_xLines = true, m_yLines = true;  // the sheet grid leaves out a family closer than a centimetre
};

void DrawGrid(const PaintDrawArgs& a) {
  const PaintDispMode* m = a.session.DispMode();
  const CoordInfo* base = a.session.Source().Frame();
  if (a.painter.IsCancelled() || !m || !m->Grid || !base || !a.canvas.HasDevice()) return;
  if (DrawCellGrid(a, *m, m->GridType)) return;
  const int kind = GridKindFor(m->GridType, *base);
  if (kind == 0) return;
  LineGrid(a, *m, *base, kind).Draw();
}
}  // namespace

// Hidden pieces are passed over, so the tick runs from the start of the first visible piece to the
// end of the last, across any gap. Fewer than two points give false. On false the tick may be
// partly filled, and the caller must drop it.
bool DrawGridLinePieces(KvtPaint& painter, const std::vector<_FPOINT>& points, bool curved, GridTick& tick) {
  int visible = 0;
  for (size_t i = 1; i < points.size(); ++i) {
    _LPOINT ends[2];
    if (!painter.DrawGridLine(points[i - 1], points[i], ends)) continue;
    if (visible++ == 0) tick.first = ends[0];
    tick.second = ends[1];
  }
  // A line the frame bends needs two visible pieces for its label; a straight one, any.
  return visible >= (curved ? 2 : 1);
}

double GridStepDms(double d, bool twenty) {
  const double a = std::fabs(d);
  if (!std::isfinite(a)) return 0;
  // The unit is the largest one that d exceeds, and the result goes back to degrees: 0.3 is 18
  // minutes, snapped to 15, or to 20 with `twenty`, so 0.25 or a third of a degree. Zero gives one
  // second.
  const double u = a > 1 ? 1 : a > 1.0 / 60 ? 60 : 3600;
  const double v = a * u;
  const double snapped = v >= 45 ? 60 : v >= 25 ? 30 : (twenty && v >= 17) ? 20 : v >= 12 ? 15 : v >= 8 ? 10 : v >= 3 ? 5 : v >= 1.5 ? 2 : 1;
  return snapped / u;
}

double GridStepDecimal(double d) {
  double a = std::fabs(d), m = 1;
  if (!std::isfinite(a)) return 0;
  if (a < 1) {
    // Brings a into the range of 1 to 10 and keeps the factor in m: 0.03 becomes 3 with m = 100,
    // snaps to 2 and returns 0.02; 730 becomes 7.3 with m = 0.01 and returns 500. Zero never
    // grows, so the bounded loop ends and 0 comes back.
    for (int i = 0; i < 100 && !(a > 1); ++i) a *= 10, m *= 10;
    if (a < 1) return 0;
  } else if (a > 10) {
    for (int i = 0; i < 1000 && !(a < 10); ++i) a /= 10, m /= 10;
  }
  const double snapped = a >= 9 ? 10 : a >= 4 ? 5 : a >= 1.5 ? 2 : 1;
  return snapped / m;
}

int GridKindFor(int gridType, const CoordInfo& frame) {
  switch (gridType) {
    case 1: return kGridPlane;
    case 2: return kGridDegrees;
    case 3: return kGridUtm;
    case 4: return kGridPaper;
    // Types 1 to 4 hold whatever the frame is; type 0 follows the frame, and the first test that
    // fits decides.
    case 0:
      if (frame.IsRectNoKei()) return kGridUtm;
      if (frame.IsDeg()) return kGridDegrees;
      if (frame.GetType() == 1) return kGridPlane;
      if (frame.IsPaper()) return kGridPaper;
      return 0;
    default: return 0;
  }
}

// The session's line switch is saved before the body overwrites it. The canvas chosen here is kept
// as a member because the destructor must release the pen on the same one. Clearing the buffer
// keeps earlier segments from being drawn with this pen.
GridPen::GridPen(const PaintDrawArgs& a, const _ARCPEN& entry)
    : m_a(a), m_canvas(HxGdiGraphics::IsLineDraw() ? a.canvas : a.canvas.Aliased()), m_lines(a.session.GdipLines()) {
  const bool smooth = m_canvas.HoldLinePen(ArcPenHeldStroke(entry, a.view.Dpi(), true), true);
  a.session.SetGdipLines(smooth ? 1 : 0);
  a.painter.ClearPolyline();
}

// The flush must come first, while the pen is held and the line switch still has this grid's
// value; releasing or restoring earlier would draw the buffered lines with another state.
GridPen::~GridPen() {
  m_a.painter.FlushPolyline();
  m_a.painter.ClearPolyline();
  m_canvas.ReleaseLinePen();
  m_a.session.SetGdipLines(m_lines);
}

void RegisterGridDrawers(PaintDrawers& table) { table.Register(PaintOp::kGrid, DrawGrid); }

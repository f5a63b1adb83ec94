// The coordinate grid of the export painter (code 2): lines, or crosses at
// the intersections, at whole multiples of a spacing of the current layer's
// plane or degree coordinates, of the sheet's millimetres for a paper frame,
// or of UTM metres of the view centre's zone; the coordinate written at
// both ends of each line's visible part. Spacings and lengths on the page
// are millimetres. The spacing drawn is kept by the painter
// (GridSpaceUsed); the display mode is read only.
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "coord/CoordInfo.h"
#include "coord/UtmZones.h"
#include "draw/PaintCanvas.h"
#include "project/KvtMgr.h"
#include "project/KvtSysEnv.h"
#include "project/LayerFeatureSource.h"
#include "render/export/KvtAuxDev.h"
#include "render/export/KvtAuxPaint.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/PaintDispMode.h"
#include "render/paint/drawers/GridAxis.h"
#include "render/paint/drawers/GridDrawer.h"
#include "style/RenderParams.h"

namespace {
constexpr double kMinSpacing = 10;      // page mm: a closer family of lines is not drawn
constexpr double kAutoLength = 20;      // page mm the automatic spacing starts from
constexpr double kUtmAutoLength = 40;
constexpr double kEdge = 3;             // page mm: a line end this near an edge is on it
constexpr int kMaxLines = 100000;       // lines of one family at most
// Full width of a grid cross when the manager has no KvtSysEnv to give SymbolMetric[0]; GridCross
// halves it to an arm of 1.25.
constexpr double kNoSize = 2.5;

bool Finite(double v) { return std::isfinite(v); }
}  // namespace

// The align bits depend on which page edge the end lies on. On a page from x 0 to 210, an end at
// 208.5 is 1.5 from x2 and gets bit 2, while one at 1 gets none. The x1 test comes first, so an
// end near both sides counts as being at x1.
_FPOINT KvtAuxPaint::GridLabelAnchor(const _FPOINT& end, const _FRECT& page, int& align) {
  align = 0;
  if (!(std::fabs(end.x - page.x1) < kEdge) && std::fabs(end.x - page.x2) < kEdge) align |= 2;
  if (std::fabs(end.y - page.y1) < kEdge) align |= 8;
  return _FPOINT(end.x, end.y, 0);
}

// Goes through view pixels: page mm times m_fPxPerUnit, then the view's own scale along the chosen
// axis. MapLenToDeviceMm is the way back, so the two must keep using the same factor.
double KvtAuxPaint::ViewLenToMapMm(double mm, int alongX) const {
  return m_lookup ? m_lookup->View().ViewLenToMap(mm * m_fPxPerUnit, alongX) : 0.0;
}

double KvtAuxPaint::MapLenToDeviceMm(double len, int alongX) const {
  return m_lookup ? m_lookup->View().MapLenToView(len, alongX) / m_fPxPerUnit : 0.0;
}

// Crosses and lines have separate pen keys. Null means there are no render parameters or no such
// pen, and the device is then untouched, so callers give up before drawing. The returned pen is
// needed again later, as its colour is also the label colour.
const _ARCPEN* KvtAuxPaint::SelectGridPen(const PaintDispMode& m) {
  RenderParams* rp = m_pMgr ? m_pMgr->GetRenderParams() : nullptr;
  const _ARCPEN* pen = rp ? RenderParams::FindArcPen(rp, m.GridCross ? 144 : 143, 1) : nullptr;
  if (!pen) return nullptr;
  m_pDev->SetArcPen(pen, nullptr);
  m_pDev->SetBkMode(1);
  return pen;
}

// The cross is centred on a point already in device coordinates, and its arms turn with the view
// so that they stay parallel to the grid directions. Each arm is clipped by itself, so a cross at
// the edge is drawn in part.
void KvtAuxPaint::GridCross(const _FPOINT& d) {
  const KvtSysEnv* env = m_pMgr ? m_pMgr->GetSysEnv() : nullptr;
  const double r = (env ? env->SymbolMetric[0] : kNoSize) / 2;
  const double angle = m_lookup->View().RotationDeg();
  if (angle == 0) {
    ClipSegmentToDevice(_FPOINT(d.x - r, d.y, 0), _FPOINT(d.x + r, d.y, 0), nullptr);
    ClipSegmentToDevice(_FPOINT(d.x, d.y - r, 0), _FPOINT(d.x, d.y + r, 0), nullptr);
    return;
  }
  // At 90 degrees c is 0 and s is r, so the first stroke runs from d.x - r to d.x + r and the
  // second from d.y + r to d.y - r.
  const double t = angle * std::numbers::pi / 180, c = r * std::cos(t), s = r * std::sin(t);
  ClipSegmentToDevice(_FPOINT(d.x - s, d.y + c, 0), _FPOINT(d.x + s, d.y - c, 0), nullptr);
  ClipSegmentToDevice(_FPOINT(d.x + c, d.y + s, 0), _FPOINT(d.x - c, d.y - s, 0), nullptr);
}

// Only a line with a visible part leaves a tick, and the tick holds the clipped ends rather than a
// and b. Labels therefore stand where the line enters and leaves the visible area.
void KvtAuxPaint::GridLine(const _FPOINT& a, const _FPOINT& b, double value, std::vector<GridTickF>& ticks) {
  _FPOINT seg[2];
  if (!ClipSegmentToDevice(a, b, seg)) return;
  ticks.push_back(GridTickF{seg[0], seg[1], value});
}

// Shared by the plane and paper grids, which differ only in toDevice and in the units of lo, hi
// and step. Both steps must be above zero, since the loops advance by them; the callers check this
// first. dx and dy are the same steps measured in page mm.
void KvtAuxPaint::GridLines(const _FPOINT& lo, const _FPOINT& hi, const _FPOINT& step, int cross,
                            const std::function<bool(double, double, _FPOINT&)>& toDevice, double dx, double dy,
                            std::vector<GridTickF>& xt, std::vector<GridTickF>& yt) {
  auto count = [](double from, double to, double s) { return s > 0 ? (to - from) / s : 0.0; };
  // Written as a negated comparison so that a NaN count is refused too. Too many lines in one
  // direction refuses both families.
  if (!(count(lo.x, hi.x, step.x) < kMaxLines) || !(count(lo.y, hi.y, step.y) < kMaxLines)) return;
  _FPOINT a, b;
  if (cross) {
    // Crosses need both directions wide enough, whereas lines are judged family by family: with dx
    // 12 and dy 8 no cross is drawn, but in line mode the constant-x lines still are.
    if (!(dx >= kMinSpacing && dy >= kMinSpacing)) return;
    for (double x = lo.x; x < hi.x; x += step.x)
      for (double y = lo.y; y < hi.y; y += step.y)
        if (toDevice(x, y, a)) GridCross(a);
    m_gridSpaceUsed = _FPOINT(std::fabs(step.x), std::fabs(step.y), 0);
    return;
  }
  if (dx >= kMinSpacing) {
    // The upper bound is left out. The callers put hi at least one step past the area they cover,
    // so no line inside it is lost.
    for (double x = lo.x; x < hi.x; x += step.x)
      if (toDevice(x, lo.y, a) && toDevice(x, hi.y, b)) GridLine(a, b, x, xt);
    m_gridSpaceUsed.x = std::fabs(step.x);
  }
  if (dy >= kMinSpacing) {
    for (double y = lo.y; y < hi.y; y += step.y)
      if (toDevice(lo.x, y, a) && toDevice(hi.x, y, b)) GridLine(a, b, y, yt);
    m_gridSpaceUsed.y = std::fabs(step.y);
  }
}

void KvtAuxPaint::GridLabels(const _ARCPEN& pen, const std::vector<GridTickF>& xt, double sx,
                             const std::vector<GridTickF>& yt, double sy, int kind) {
  LOGFONTW lf = PaintCanvas::GuiFont();
  // The GUI font height is taken as a 96 dpi size and scaled to the device. The result is
  // negative, which GDI reads as character height, and the 0.5 turns the cast's truncation into
  // rounding: a height of 12 at 300 dpi gives 37.5 and becomes -38.
  lf.lfHeight = static_cast<LONG>(-std::abs(static_cast<double>(lf.lfHeight)) * m_nDpi / 96 - 0.5);
  // Zero lets the font mapper choose the width that suits the new height.
  lf.lfWidth = 0;
  m_pDev->SetFontSpec(&lf);
  m_pDev->SetTextColor(pen.Color & 0xFFFFFF, nullptr);
  m_pDev->SetBkMode(1);
  DrawGridAxis(xt, 0, kind, sx);
  DrawGridAxis(yt, 1, kind, sy);
}

// Thins the labels in two ways: the stride skips ticks by position, then ticks whose level is
// below the threshold are dropped. The values are passed in tick order, so levels[i] belongs to
// ticks[i].
void KvtAuxPaint::DrawGridAxis(const std::vector<GridTickF>& ticks, int axis, int kind, double f) {
  if (ticks.empty()) return;
  std::vector<double> values;
  values.reserve(ticks.size());
  for (const GridTickF& t : ticks) values.push_back(t.value);
  const GridLabelCut cut = GridLabelLevels(values, f);
  // The lower limit of 1 keeps the loop below moving forward.
  const size_t stride = static_cast<size_t>(std::max(1, cut.stride));
  for (size_t i = 0; i < ticks.size(); i += stride) {
    if (cut.levels[i] < cut.threshold) continue;
    const GridTickF& t = ticks[i];
    const std::u16string text = GridLabelText(kind, t.value, f, false, axis == 0);
    // A visible piece of 10 page mm or less gets no label, as the texts at its two ends would
    // crowd each other.
    if (text.empty() || !(std::hypot(t.p2.x - t.p1.x, t.p2.y - t.p1.y) > kMinSpacing)) continue;
    for (const _FPOINT& end : {t.p1, t.p2}) {
      int align = 0;
      const _FPOINT at = GridLabelAnchor(end, m_rcPage, align);
      m_pDev->SetTextAlign(align);
      m_pDev->TextOut(at, text, 0, 0.0);
    }
  }
}

void KvtAuxPaint::DrawGrid() {
  const PaintDispMode* m = m_lookup ? m_lookup->GetDispMode() : nullptr;
  KvtLayer* base = m_pMgr ? KvtPaint::BaseLayerOf(m_pMgr) : nullptr;
  // Cleared before the early returns, so a grid that is switched off or cancelled reports a
  // spacing of zero.
  m_gridSpaceUsed = _FPOINT(0, 0, 0);
  if (IsCancelled() || !m || !m->Grid || !base) return;
  m_lookup->BeginLayer(base);
  // Read after BeginLayer, so that the clip is the one in force for the base layer; the segment
  // clipping that follows works against this state.
  m_rcMapClip = m_lookup->GetMapClip();
  const CoordInfo& frame = *FrameOf(base);
  // A negative x spacing is the mark for a UTM grid and is tested before the frame type. Its size
  // is not used: (-1, 1000) asks for lines every 1000 m.
  if (m->GridSpace.x < 0) DrawUtmGrid(*m, frame);
  else if (frame.GetType() == 3) DrawPaperGrid(*m, frame);
  else DrawPlaneGrid(*m, frame.GetType());
}

void KvtAuxPaint::DrawPlaneGrid(const PaintDispMode& m, int type) {
  double sx = std::fabs(m.GridSpace.x), sy = std::fabs(m.GridSpace.y);
  // A zero in either direction makes both automatic.
  if (m.GridAuto || sx == 0 || sy == 0) {
    sx = ViewLenToMapMm(kAutoLength, 1);
    sy = ViewLenToMapMm(kAutoLength, 0);
    // In a degree frame a step below one degree is rounded by GridStepDms instead of decimally.
    // The y step then takes over the x step already rounded here, so this line must come first.
    sx = sx < 1 && type == 2 ? GridStepDms(sx, true) : GridStepDecimal(sx);
    sy = sy < 1 && type == 2 ? sx : GridStepDecimal(sy);
    // An automatic spacing is stored before the checks below, so it is reported even when its
    // lines turn out too close to draw.
    m_gridSpaceUsed = _FPOINT(sx, sy, 0);
  }
  const double dx = MapLenToDeviceMm(sx, 1), dy = MapLenToDeviceMm(sy, 0);
  if (!(sx > 0) || !(sy > 0) || (dx < kMinSpacing && dy < kMinSpacing)) return;
  const _ARCPEN* pen = SelectGridPen(m);
  if (!pen) return;
  const HxRotRect& v = m_lookup->View().RotView();
  // Snapping to multiples of the step keeps lines at round coordinates wherever the view is. With
  // cx 105, width 50 and step 20, lo is 2 * 20 - 20 = 20 and hi is 8 * 20 + 20 = 180.
  const _FPOINT lo(std::floor((v.cx - v.width) / sx) * sx - sx, std::floor((v.cy - v.height) / sy) * sy - sy, 0);
  const _FPOINT hi(std::ceil((v.cx + v.width) / sx) * sx + sx, std::ceil((v.cy + v.height) / sy) * sy + sy, 0);
  std::vector<GridTickF> xt, yt;
  ClearPolyline();
  GridLines(lo, hi, _FPOINT(sx, sy, 0), m.GridCross, [&](double x, double y, _FPOINT& d) {
    MapToDevice(_FPOINT(x, y, 0), d);
    return Finite(d.x) && Finite(d.y);
  }, dx, dy, xt, yt);
  // Pending segments must go out before the pen changes, or they would lose the grid pen.
  FlushPolyline();
  m_pDev->SelectStockObject(BLACK_PEN);
  if (m.GridCoord) GridLabels(*pen, xt, sx, yt, sy, type == 2 ? kAxisDegrees : kAxisPlane);
}

void KvtAuxPaint::DrawPaperGrid(const PaintDispMode& m, const CoordInfo& frame) {
  double sx = std::fabs(m.GridSpace.x), sy = std::fabs(m.GridSpace.y);
  const HxRotRect& v = m_lookup->View().RotView();
  if (sx == 0 || sy == 0) {
    const _FPOINT centre(v.cx, v.cy, 0);
    double ax = 0, ay = 0, bx = 0, by = 0;
    // The page length becomes a map length and then sheet millimetres, measured at the view
    // centre. Only the x part of the first result and the y part of the second are used.
    frame.WorldLengthToMmXY(ViewLenToMapMm(kAutoLength, 1), &ax, &ay, &centre);
    frame.WorldLengthToMmXY(ViewLenToMapMm(kAutoLength, 0), &bx, &by, &centre);
    sx = GridStepDecimal(ax);
    sy = GridStepDecimal(by);
    m_gridSpaceUsed = _FPOINT(sx, sy, 0);
  }
  if (!(sx > 0) || !(sy > 0)) return;
  _FPOINT o, s;
  // The page distance of one step is found by mapping two sheet points a step apart into the world
  // and measuring their difference.
  frame.MmToWorld(_FPOINT(0, 0, 0), o);
  frame.MmToWorld(_FPOINT(sx, sy, 0), s);
  const double dx = MapLenToDeviceMm(std::fabs(s.x - o.x), 1), dy = MapLenToDeviceMm(std::fabs(s.y - o.y), 0);
  if (dx < kMinSpacing && dy < kMinSpacing) return;
  const _ARCPEN* pen = SelectGridPen(m);
  if (!pen) return;
  _FPOINT a, b;
  frame.WorldToMm(_FPOINT(v.cx - v.width, v.cy - v.height, 0), a);
  frame.WorldToMm(_FPOINT(v.cx + v.width, v.cy + v.height, 0), b);
  // The minimum and maximum are taken because the sheet axes may run against the map axes. With
  // a.x 130, b.x -10 and step 20, lo is -40 and hi is 160.
  const _FPOINT lo(std::floor(std::min(a.x, b.x) / sx) * sx - sx, std::floor(std::min(a.y, b.y) / sy) * sy - sy, 0);
  const _FPOINT hi(std::ceil(std::max(a.x, b.x) / sx) * sx + sx, std::ceil(std::max(a.y, b.y) / sy) * sy + sy, 0);
  std::vector<GridTickF> xt, yt;
  ClearPolyline();
  GridLines(lo, hi, _FPOINT(sx, sy, 0), m.GridCross, [&](double x, double y, _FPOINT& d) {
    _FPOINT w;
    if (!frame.MmToWorld(_FPOINT(x, y, 0), w)) return false;
    MapToDevice(w, d);
    return Finite(d.x) && Finite(d.y);
  }, dx, dy, xt, yt);
  FlushPolyline();
  m_pDev->SelectStockObject(BLACK_PEN);
  if (m.GridCoord) GridLabels(*pen, xt, sx, yt, sy, kAxisPaper);
}

// One spacing, taken from GridSpace.y, serves eastings and northings alike. All corners must
// convert to UTM, otherwise nothing is drawn.
void KvtAuxPaint::DrawUtmGrid(const PaintDispMode& m, const CoordInfo& frame) {
  double s = std::fabs(m.GridSpace.y);
  if (!(s > 0)) {
    double metres = 0;
    if (!frame.DegToMetersAtCentre(ViewLenToMapMm(kUtmAutoLength, 1), 1, metres)) return;
    s = std::max(1.0, GridStepDecimal(metres));
    m_gridSpaceUsed = _FPOINT(s, s, 0);
  }
  if (!(s > 0) || !Finite(s)) return;
  const bool straight = frame.IsRectNoKei() != 0;
  const HxRotRect& v = m_lookup->View().RotView();
  // The zone is fixed once from the view centre. The corners are projected with its central
  // longitude and the lines come back through the same zone, so both directions agree even if the
  // view reaches into a neighbouring zone.
  const int centralLon = UtmBandCentralLon(v.cx);
  const int zone = UtmZoneFromLon(centralLon);
  const _FPOINT corners[4] = {{v.cx - v.width, v.cy - v.height, 0},
                              {v.cx - v.width, v.cy + v.height, 0},
                              {v.cx + v.width, v.cy + v.height, 0},
                              {v.cx + v.width, v.cy - v.height, 0}};
  double emin = 0, nmin = 0, emax = 0, nmax = 0;
  for (int i = 0; i < 4; ++i) {
    _FPOINT u;
    if (!frame.DegToUtm(corners[i], u, centralLon) || !Finite(u.x) || !Finite(u.y)) return;
    if (i == 0 || u.x < emin) emin = u.x;
    if (i == 0 || u.x > emax) emax = u.x;
    if (i == 0 || u.y < nmin) nmin = u.y;
    if (i == 0 || u.y > nmax) nmax = u.y;
  }
  // With s 1000, eastings from 500320 to 503700 widen to 500000 and 504000; the loops stop short
  // of the maximum, so the last line is 503000.
  emin = std::floor(emin / s) * s, nmin = std::floor(nmin / s) * s;
  emax = std::ceil(emax / s) * s, nmax = std::ceil(nmax / s) * s;
  const _ARCPEN* pen = SelectGridPen(m);
  if (!pen) return;
  // The way back from UTM metres: through a frame in degrees on the map's
  // own datum, so that the lines stand where the corners were measured.
  CoordInfo back;
  _COORDINFO block = back.GetCoordInfo();
  block.CoordType = 2;
  block.JGD = frame.Info().JGD;
  back.SetData(block);
  auto toDevice = [&](double e, double n, _FPOINT& d) {
    _FPOINT g;
    if (!back.UtmToDeg(_FPOINT(e, n, 0), g, zone)) return false;
    MapToDevice(g, d);
    return Finite(d.x) && Finite(d.y);
  };
  // A page takes a line for every 5 mm at most.
  const int nx = static_cast<int>(m_rcPage.Width() / 5), ny = static_cast<int>(m_rcPage.Height() / 5);
  // Also bounds the loops below. A page 210 mm wide gives nx 42, so 50 eastings are refused, and
  // with them the whole grid.
  if (!(nx > (emax - emin) / s) || !(ny > (nmax - nmin) / s)) return;
  std::vector<GridTickF> et, nt;
  ClearPolyline();
  _FPOINT a, b;
  if (m.GridCross) {
    for (double e = emin; e < emax; e += s)
      for (double n = nmin; n < nmax; n += s)
        if (toDevice(e, n, a)) GridCross(a);
  } else {
    // One family: lines of constant easting (alongY) or northing, traced in pieces unless straight.
    auto family = [&](bool eastings) {
      // from and to span the coordinate that names each line, lo and hi the one that runs along
      // it; the at lambda puts the pair back into easting and northing order.
      const double from = eastings ? emin : nmin, to = eastings ? emax : nmax;
      const double lo = eastings ? nmin : emin, hi = eastings ? nmax : emax;
      auto at = [&](double value, double along, _FPOINT& d) {
        return eastings ? toDevice(value, along, d) : toDevice(along, value, d);
      };
      std::vector<GridTickF>& ticks = eastings ? et : nt;
      for (double value = from; value < to; value += s) {
        if (!at(value, lo, a) || !at(value, hi, b)) continue;
        if (straight) {
          GridLine(a, b, value, ticks);
          continue;
        }
        const double L = std::floor(std::fabs(eastings ? b.y - a.y : b.x - a.x));
        // At least ten pieces, so that a curved line bends visibly: a length of 250 with s 1000
        // gives 0.25 and is raised to 10.
        const int k = static_cast<int>(std::min<double>(std::max(10.0, L / s), kMaxLines));
        TraceGridLine([&](double along, _FPOINT& d) { return at(value, along, d); }, value, lo, hi, k, ticks);
      }
    };
    family(true);
    family(false);
  }
  FlushPolyline();
  m_pDev->SelectStockObject(BLACK_PEN);
  if (m.GridCoord) GridLabels(*pen, et, s, nt, s, kAxisUtm);
}

// Draws the line piece by piece but leaves a single tick, from the start of the first visible
// piece to the end of the last. If pieces 3, 4 and 7 are visible, the labels go to the start of 3
// and the end of 7.
void KvtAuxPaint::TraceGridLine(const std::function<bool(double, _FPOINT&)>& at, double value, double lo, double hi,
                                int pieces, std::vector<GridTickF>& ticks) {
  _FPOINT prev, seg[2];
  if (pieces < 1 || !at(lo, prev)) return;
  const double step = (hi - lo) / pieces;
  GridTickF tick{prev, prev, value};
  int state = 0;
  for (int i = 1; i <= pieces; ++i) {
    _FPOINT q;
    // A point that cannot be converted is skipped and prev stays, so the next good point is joined
    // straight across the gap.
    if (!at(lo + i * step, q)) continue;
    const int visible = ClipSegmentToDevice(prev, q, seg);
    prev = q;
    if (!visible) continue;
    if (state == 0) tick.p1 = seg[0], state = 1;
    else tick.p2 = seg[1], state = 2;
  }
  // State 2 needs a second visible piece; a line seen in only one piece is drawn but gets no
  // label.
  if (state == 2) ticks.push_back(tick);
}

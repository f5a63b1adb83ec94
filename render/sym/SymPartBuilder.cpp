// Units, items, repeat fitting and the shape parts drawn along a line.
#include "render/sym/SymPartBuilder.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

#include "coord/CoordInfo.h"
#include "geom/Outcode.h"

// ---- units ----

double SymPartBuilder::MmToWorld(double mm) const {
  // Gives one length for both axes by taking the larger, with the sign of mm put back. If 1 mm is
  // 10 units in x and 12 in y, 1 gives 12 and -1 gives -12. Without a layer, or when a conversion
  // fails, millimetres pass as map units.
  if (!m_pLayer) return mm;
  double x = 0, y = 0;
  if (!m_pLayer->MmToWorldLength(mm, 1, x) || !m_pLayer->MmToWorldLength(mm, 0, y)) return mm;
  const double m = std::max(std::fabs(x), std::fabs(y));
  return mm < 0 ? -m : m;
}

void SymPartBuilder::MmToWorldXY(double mm, double& x, double& y) const {
  x = y = mm;
  if (!m_pLayer) return;
  double ax = 0, ay = 0;
  // Both axes are set or neither is, so a failure on one cannot leave a pair of mixed units.
  if (m_pLayer->MmToWorldLength(mm, 1, ax) && m_pLayer->MmToWorldLength(mm, 0, ay)) {
    x = ax;
    y = ay;
  }
}

void SymPartBuilder::MmToWorldXYStretch(double mm, double& x, double& y) const {
  MmToWorldXY(mm, x, y);
  x *= m_fStretch;
  y *= m_fStretch;
}

_FPOINT SymPartBuilder::MmVecToWorld(double dx, double dy) const {
  double sx = 1, sy = 1;
  MmToWorldXY(1, sx, sy);
  return _FPOINT{dx * sx, dy * sy, 0};
}

_FPOINT SymPartBuilder::MmVecToWorldStretch(double dx, double dy) const {
  const _FPOINT v = MmVecToWorld(dx, dy);
  return _FPOINT{v.x * m_fStretch, v.y * m_fStretch, 0};
}

double SymPartBuilder::Unit() const {
  const double mm = std::fabs(MmToWorld(1));
  // Where 1 mm is 0.01 units the result is 0.01; where it is 10 units the result is 1. Zero or a
  // value that is not a number also gives 1, so callers can divide by it.
  return mm > 0 && mm < 1 ? mm : 1.0;
}

double SymPartBuilder::MinStep() const {
  constexpr double kFraction = 0.25;
  // Without a usable pixel size, a pixel of 1/96 inch on the sheet is assumed. A result of 0 turns
  // merging off, since no positive step is below it.
  const double pixel = m_fPixel > 0 && std::isfinite(m_fPixel) ? m_fPixel : std::fabs(MmToWorld(25.4 / 96));
  return std::isfinite(pixel) ? kFraction * pixel : 0;
}

double SymPartBuilder::MergedSteps(double step) const {
  // Samples of a curve keep its shape down to a sixteenth of a pixel.
  const double least = MinStep() / 4;
  // Answers how many samples to take as one. With a 16 unit pixel the least step is 16 / 4 / 4 =
  // 1, so a step of 0.3 gives ceil(3.33) = 4. Steps that are zero, negative or not a number give
  // 1.
  if (!(step > 0) || !(step < least)) return 1;
  return std::min(std::ceil(least / step), static_cast<double>(kSymMaxWavePoints));
}

// ---- items ----

_SYMARC& SymPartBuilder::NewArc(const PART& part, double width, unsigned style, int pi, int tag) {
  _SYMARC& a = m_pItems->NewArc();
  a.nKind = ItemKind(part);
  a.nPart = pi;
  a.nTag = tag;
  a.fWidth = width;
  a.nPenStyle = style ? style : kSymPenSquare;
  return a;
}

_SYMPNT& SymPartBuilder::NewPnt(const PART& part, double width, double rx, double ry, int pi, int tag) {
  _SYMPNT& p = m_pItems->NewPnt();
  p.nKind = ItemKind(part);
  p.nPart = pi;
  p.nTag = tag;
  p.fWidth = width;
  p.fHalfX = rx;
  p.fHalfY = ry;
  return p;
}

_SYMPOL& SymPartBuilder::NewPol(const PART& part, int pi, int tag) {
  _SYMPOL& p = m_pItems->NewPol();
  p.nKind = ItemKind(part);
  p.nPart = pi;
  p.nTag = tag;
  return p;
}

double SymPartBuilder::RepeatFit(const _SYMARC& line, const SLINE& sl, double repeat, double* usable,
                                 double* remainder, int* count) const {
  // The usable length is the line without its start and end gaps, and can be negative on a short
  // line. The return value is the factor for the repeat length: 0 for no fit, 1 for unchanged,
  // otherwise a stretch that makes whole repeats fill the line.
  const double u = line.GetLength() - MmToWorld(sl.STP_LEN) - MmToWorld(sl.EDP_LEN);
  if (usable) *usable = u;
  // A repeat of -1 is a marker and not a length; count and remainder are left untouched, so the
  // caller must not read them in this case.
  if (repeat == -1) return 1;
  const double r = MmToWorld(repeat);
  if (!(r > 0)) {
    if (remainder) *remainder = 0;
    if (count) *count = 0;
    return 0;
  }
  const double q = u / r;
  if (!std::isfinite(q)) {
    if (remainder) *remainder = 0;
    if (count) *count = 0;
    return 0;
  }
  double n = std::floor(q);
  // Taken from the rounded-down number, before fitting may raise it: a usable length of 105 and a
  // repeat of 10 give 10 repeats and a remainder of 5.
  if (remainder) *remainder = (q - n) * r;
  if (!(sl.DRAWMODE & kSymModeKahen)) {
    if (count) *count = SymTrunc(n, 0, 2000000000);
    return 1;
  }
  // A usable 106 with repeat 10 rounds up to 11 and returns 106 / 110 = 0.96, while 105 stays at
  // 10 and returns 1.05. At least one repeat is kept, so on a short line it is shrunk to fit.
  if (q - n > 0.5) n += 1;
  if (n <= 0) n = 1;
  if (count) *count = SymTrunc(n, 0, 2000000000);
  return u / (r * n);
}

// The ring needs room for five points, since they are written even when the answer is 0. Either
// pointer may be null.
int SymPartBuilder::GetItemsBox(_FPOINT* ring, _FRECT* box) const {
  _FRECT b;
  const bool any = m_pItems && m_pItems->ItemsBox(b);
  if (!any) b = _FRECT();
  if (box) *box = b;
  // Without items the ring is the zero box too: five points at the origin.
  if (ring) {
    ring[0] = {b.x1, b.y1, 0};
    ring[1] = {b.x1, b.y2, 0};
    ring[2] = {b.x2, b.y2, 0};
    ring[3] = {b.x2, b.y1, 0};
    ring[4] = {b.x1, b.y1, 0};
  }
  return any ? 5 : 0;
}

_FPOINT RotatePointAbout(const _FPOINT& p, const _FPOINT& c, double angle) {
  // The centre itself is returned exactly, without rounding from the trigonometry. Otherwise a
  // positive angle in radians turns x towards y, so (1, 0) about the origin by a quarter turn
  // becomes (0, 1). z is carried along, which keeps the end marks.
  if (p.x == c.x && p.y == c.y) return p;
  const double cs = std::cos(angle), sn = std::sin(angle), dx = p.x - c.x, dy = p.y - c.y;
  return _FPOINT{c.x + dx * cs - dy * sn, c.y + dx * sn + dy * cs, p.z};
}

// Turns points and circle centres only. The half axes and the rcBox of the items keep their
// values, so boxes have to be taken after the turn to match.
void SymPartBuilder::RotateItems(double angle, const _FPOINT& c) {
  auto turn = [&](std::vector<_FPOINT>& pts) {
    for (_FPOINT& p : pts) p = RotatePointAbout(p, c, angle);
  };
  for (_SYMARC& a : m_pItems->arcs) turn(a.points);
  for (_SYMPNT& a : m_pItems->pnts) turn(a.points);
  for (_SYMPOL& a : m_pItems->pols) turn(a.points);
}

namespace {

// Lines up to this many vertices are scanned; longer ones get a grid of their vertices.
constexpr int kScanVertices = 64;

bool GridCell(double x, double y, double u, long long& cx, long long& cy) {
  const double fx = std::floor(x / u), fy = std::floor(y / u);
  // Written as a negated test so that a value that is not a number is refused too. The limit keeps
  // cell numbers within the 32 bits that GridKey has for each axis.
  if (!(std::fabs(fx) < 1e9 && std::fabs(fy) < 1e9)) return false;
  cx = static_cast<long long>(fx), cy = static_cast<long long>(fy);
  return true;
}

long long GridKey(long long x, long long y) { return (x << 32) ^ (y & 0xFFFFFFFF); }

}  // namespace

int SymPartBuilder::IsNearVertex(const _SYMARC& line, const _SYMPOS& pos) const {
  const double u = Unit();
  auto near = [&](const _FPOINT& v) { return std::fabs(v.x - pos.x) < u && std::fabs(v.y - pos.y) < u; };
  long long cx, cy;
  if (line.Count() <= kScanVertices || !GridCell(pos.x, pos.y, u, cx, cy)) {
    for (const _FPOINT& v : line.points)
      if (near(v)) return 1;
    return 0;
  }
  // The grid is recognised by the address and number of the points and by the unit, not by their
  // coordinates, so a line's points must not be changed in place between calls. It is refilled
  // inside a const method, so one builder must not be used from two threads at once.
  if (m_gridPoints != line.points.data() || m_gridCount != line.Count() || m_gridUnit != u) {
    m_vertexGrid.clear();
    m_gridPoints = line.points.data();
    m_gridCount = line.Count();
    m_gridUnit = u;
    for (int i = 0; i < line.Count(); ++i) {
      long long gx, gy;
      const _FPOINT& v = line.points[static_cast<size_t>(i)];
      // A vertex too far out for the grid is kept apart and always tested.
      if (!GridCell(v.x, v.y, u, gx, gy)) gx = gy = INT32_MIN;
      m_vertexGrid[GridKey(gx, gy)].push_back(i);
    }
  }
  // Within one unit in x and y: the position's cell and its eight neighbours.
  for (long long dx = -1; dx <= 1; ++dx)
    for (long long dy = -1; dy <= 1; ++dy)
      if (auto it = m_vertexGrid.find(GridKey(cx + dx, cy + dy)); it != m_vertexGrid.end())
        for (int i : it->second)
          if (near(line.points[static_cast<size_t>(i)])) return 1;
  // A vertex just past the grid limit can still be within one unit of a position just inside it,
  // so the far ones are tested as well.
  if (auto it = m_vertexGrid.find(GridKey(INT32_MIN, INT32_MIN)); it != m_vertexGrid.end())
    for (int i : it->second)
      if (near(line.points[static_cast<size_t>(i)])) return 1;
  return 0;
}

void SymPartBuilder::PlaceAll(std::vector<_FPOINT>& out, const std::vector<_FPOINT>& local, double x, double y,
                              double angle, double sx, double sy) const {
  // The output is emptied before the input is read, so the two must not be the same vector.
  out.clear();
  out.reserve(local.size());
  for (const _FPOINT& p : local) out.push_back(PlaceVector(p, x, y, angle, sx, sy));
}

// ---- generators ----

int CurveSegments(double v, double a, double b) {
  // The angles stay in degrees here: C x 57.3 samples for a full turn of a cycle C.
  const double raw = std::fabs(v * 2 * (a - b)) / (4 * std::numbers::pi);
  // A cycle of 1 over 360 degrees gives 1 * 2 * 360 / 12.57 = 57 samples; a cycle of 0.2 gives 11
  // and is raised to 16.
  return SymTrunc(raw, 16, 1440);
}

// Moves the sides out by d and finds where they meet again. For hl = 2, vl = 1 and d = 0.1 the
// base angle is 45 degrees, the height becomes 1 + 0.1 + 0.141 = 1.241 and the base 2 + 0.2 *
// 2.414 = 2.483, so the proportions stay. Modes 0 and 1 put the origin a third of the height above
// the base, the others on the unwidened base; 1 and the default point down.
std::vector<_FPOINT> TriangleVertices(double hl, double vl, double d, int mode) {
  const double a = std::atan2(vl, hl / 2);
  const double h = vl + d + d / std::sin((std::numbers::pi - 2 * a) / 2);
  const double b = hl + 2 * d * std::cos(a / 2) / std::sin(a / 2);
  double base, apex;
  switch (mode) {
    case 0: base = -vl / 3 - d; apex = h - vl / 3 - d; break;
    case 1: base = vl / 3 + d; apex = -(h - vl / 3 - d); break;
    case 2: base = -d; apex = h - d; break;
    default: base = d; apex = -(h - d); break;
  }
  return {{-b / 2, base, 0}, {b / 2, base, 0}, {0, apex, 0}, {-b / 2, base, 0}};
}

// With hl = 4, vl = 2 and d = 0.5 the box spans -2.5 to 2.5 in x. In y the default is centred,
// -1.5 to 1.5, mode 1 stands on the axis, -0.5 to 2.5, and mode 2 hangs below it. The first point
// is repeated to close the ring.
std::vector<_FPOINT> BoxVertices(double hl, double vl, double d, int mode) {
  const double x1 = -(hl / 2 + d), x2 = hl / 2 + d;
  double y1, y2;
  switch (mode) {
    case 1: y1 = -d; y2 = vl + d; break;
    case 2: y1 = d; y2 = -(vl + d); break;
    default: y1 = -(vl / 2 + d); y2 = vl / 2 + d; break;
  }
  return {{x1, y1, 0}, {x2, y1, 0}, {x2, y2, 0}, {x1, y2, 0}, {x1, y1, 0}};
}

// Joins two contours into one ring: from the inner start over to the outer contour, around it, and
// back to run the inner one in reverse. If both are closed and wound alike, the two crossings
// coincide and the reversed part leaves the hole open.
std::vector<_FPOINT> OutlineRing(const std::vector<_FPOINT>& outer, const std::vector<_FPOINT>& inner) {
  std::vector<_FPOINT> ring;
  if (inner.empty()) return outer;
  ring.push_back(inner.front());
  ring.insert(ring.end(), outer.begin(), outer.end());
  ring.insert(ring.end(), inner.rbegin(), inner.rend());
  return ring;
}

void ArcPoints(std::vector<_FPOINT>& out, const _FPOINT& c, double r, int n, double s, double e) {
  if (!std::isfinite(s) || !std::isfinite(e) || !std::isfinite(r)) return;
  const double turn = 2 * std::numbers::pi;
  // The count comes from the angles as given, before the end is moved on.
  if (n < 8) n = SymTrunc(std::fabs(r * 2 * (e - s)) / (4 * std::numbers::pi), 16, 1440);
  if (s > e) {
    // Whole turns at once, so that no angle takes a loop of its own size.
    e += std::floor((s - e) / turn) * turn;
    for (int k = 0; k < 4 && e <= s + 1e-10; ++k) e += turn;
    // Angles so large that adding a turn is lost in rounding end here without points.
    if (e <= s + 1e-10) return;
  }
  for (int i = 0; i <= n; ++i) {
    const double t = s + i * (e - s) / n;
    const _FPOINT p{c.x + r * std::cos(t), c.y + r * std::sin(t), 0};
    // The check also sees points that were in the output before the call, so an arc that continues
    // a line does not repeat the joint.
    if (!out.empty() && out.back().x == p.x && out.back().y == p.y) continue;
    out.push_back(p);
  }
}

void EllipsePoints(std::vector<_FPOINT>& out, const _FPOINT& c, const _FPOINT& axisEnd, double ratio, int n, double s,
                   double e) {
  const double a = PlaneDistance(c, axisEnd), b = ratio * a;
  const double theta = std::atan2(axisEnd.y - c.y, axisEnd.x - c.x);
  const double sd = s * 57.29577951308232, ed0 = e * 57.29577951308232;
  const bool closed = sd == ed0 || (std::fabs(sd) < 0.01 && std::fabs(ed0 - 360) < 0.01) ||
                      (std::fabs(sd - 360) < 0.01 && std::fabs(ed0) < 0.01);
  // Moves the end on by one turn if it is not past the start: 300 to 30 becomes 300 to 390, a
  // sweep of 90. Equal angles therefore give the full ellipse, which is why they count as closed
  // above.
  const double ed = sd >= ed0 ? ed0 + 360 : ed0;
  const double v = ed - sd;
  if (n < 8) {
    const double w = (a + b) * (2 * std::numbers::pi) * v / 360;
    n = SymTrunc(w / (4 * std::numbers::pi) + 1, 17, 361);
  }
  const size_t first = out.size();
  for (int i = 0; i <= n; ++i) {
    const double phi = SymRad(sd + i * v / n);
    const double x = a * std::cos(phi), y = b * std::sin(phi);
    out.push_back({x * std::cos(theta) - y * std::sin(theta) + c.x, x * std::sin(theta) + y * std::cos(theta) + c.y,
                   c.z});
  }
  // The sine and cosine after a full turn may differ from the start in the last digits, so the
  // first point is repeated exactly to close the ring.
  if (closed && out.size() > first && (out.back().x != out[first].x || out.back().y != out[first].y))
    out.push_back(out[first]);
}

std::vector<_FPOINT> SineWavePoints(const PART& p, int n) {
  const double vl = p.P[0], cicle = p.P[1], hl = p.P[2], w = p.P[3], sang = SymRad(p.P[4]);
  std::vector<_FPOINT> out;
  if (!(vl / 2 > 0) || !(cicle > 0) || !(w > 0)) return out;
  if (n <= 0) n = CurveSegments(cicle, 0, 360);
  // The wave is centred on the origin in x, from -hl / 2 to hl / 2, with vl / 2 to either side of
  // the axis. With hl = 20 and cicle = 10 it runs through two full periods, starting at the phase
  // in P[4].
  for (int i = 0; i <= n; ++i)
    out.push_back({-hl / 2 + i * hl / n, vl / 2 * std::sin(sang + i * (hl / cicle) * (2 * std::numbers::pi) / n), 0});
  return out;
}

namespace {

double Wrap(double a) {
  const double turn = 2 * std::numbers::pi;
  if (!std::isfinite(a)) return 0;
  a = std::fmod(a, turn);
  if (a < 0) a += turn;
  // Adding a turn to a tiny negative angle can round to the turn itself, which is outside the
  // range that Triangle works on.
  return a >= turn ? 0 : a;
}

// Expects a phase from 0 up to a full turn, as Wrap returns it. The value climbs from 0 to a at 90
// degrees, falls to -a at 270 and returns to 0.
double Triangle(double a, double phi) {
  if (phi < std::numbers::pi / 2) return a * phi / (std::numbers::pi / 2);
  if (phi < 3 * std::numbers::pi / 2) return a - 2 * a * (phi - std::numbers::pi / 2) / std::numbers::pi;
  return 2 * a * (phi - 3 * std::numbers::pi / 2) / std::numbers::pi - a;
}

}  // namespace

std::vector<_FPOINT> ZigzagPoints(const PART& p) {
  const double a = p.P[0] / 2, cicle = p.P[1], hl = p.P[2], w = p.P[3];
  std::vector<_FPOINT> out;
  if (!(a > 0) || !(cicle > 0) || w == 0) return out;
  // Never more peaks than the length holds (plus the two ends).
  const double peaks = hl / (cicle / 4);
  // Counts quarter cycles: a length of 8 with a cycle of 4 gives 8. The negated test also stops a
  // ratio that is not a number.
  if (!(peaks < static_cast<double>(kSymMaxWavePoints))) return out;
  const double f = hl / cicle;
  const double g = Wrap(SymRad(p.P[4]));
  const double h = Wrap(g + (2 * std::numbers::pi) * f);
  out.push_back({-hl / 2, Triangle(a, g), 0});
  double peakPhase, r;
  if (g < std::numbers::pi / 2) {
    peakPhase = std::numbers::pi / 2;
    r = -hl / 2 + (std::numbers::pi / 2 - g) / (2 * std::numbers::pi) * cicle;
  } else if (g < 3 * std::numbers::pi / 2) {
    peakPhase = 3 * std::numbers::pi / 2;
    r = -hl / 2 + (3 * std::numbers::pi / 2 - g) / (2 * std::numbers::pi) * cicle;
  } else {
    peakPhase = std::numbers::pi / 2;
    // Past 270 degrees the next peak is the upper one of the following cycle, hence 5/2 pi.
    r = -hl / 2 + (5 * std::numbers::pi / 2 - g) / (2 * std::numbers::pi) * cicle;
  }
  const double q = cicle / 4;
  for (long t = 0;; ++t) {
    const double u = Wrap(peakPhase + t * std::numbers::pi / 2);
    const double x = r + t * q;
    bool added = false;
    if (std::fabs(u - std::numbers::pi / 2) < 0.01) {
      out.push_back({x, a, 0});
      added = true;
    } else if (std::fabs(u - 3 * std::numbers::pi / 2) < 0.01) {
      out.push_back({x, -a, 0});
      added = true;
    }
    // Quarter steps land on a peak at every second t and on the axis between. With hl = 8, cicle =
    // 4 and phase 0, r is -3 and q is 1; peaks come at -3, -1, 1 and 3, where 3 + 1 > 3 ends the
    // loop.
    if ((added && x + q > -r) || t > 2 * kSymMaxWavePoints) break;
  }
  out.push_back({hl / 2, Triangle(a, h), 0});
  // Shifts the result to run from 0 to hl, unlike the sine wave, which stays centred. In the
  // example above x becomes 0, 1, 3, 5, 7, 8.
  for (_FPOINT& pt : out) pt.x += hl / 2;
  return out;
}

/*
 * Maps points from a four-cornered cell of one layer into the matching cell of another.
 * AddCellPair collects the corners of both cells and SetCell stores them, with the vanishing
 * points of the first cell's opposite sides; this must happen before MapPoint is called for that
 * row. MapPoint turns a point into ratios along the four sides and rebuilds it from the same
 * ratios in the second cell. Corner i of one cell must therefore correspond to corner i of the
 * other.
 */
#include "geom/QuadCellWarp.h"

#include <algorithm>
#include <cmath>

#include "geom/SegmentCross.h"

int CellCorners(const CellLayer& layer, int id, _FPOINT out[4]) {
  if (id < 0 || id > layer.LastPolygonId()) return 0;
  std::vector<int> arcs = layer.BoundaryArcs(id);
  const bool onlyCorners = arcs.size() > 4;
  int found = 0;
  for (auto it = arcs.rbegin(); it != arcs.rend() && found < 4; ++it) {
    int from, to;
    if (!layer.ArcNodes(std::abs(*it), from, to)) continue;
    _FPOINT pos;
    unsigned char corner;
    // A positive arc id gives its to node, a negative one its from node. With more than four arcs
    // only nodes marked as corners count; the result may be below 4, and then only that many
    // entries of out are set.
    if (!layer.Node(*it > 0 ? to : from, pos, corner)) continue;
    if (onlyCorners && corner != 1) continue;
    out[found++] = _FPOINT(pos.x, pos.y);
  }
  return found;
}

_FPOINT FootOnLine(const _FPOINT& p, const _FPOINT& a, const _FPOINT& b) {
  if (a.x == b.x) return _FPOINT(a.x, p.y);
  if (a.y == b.y) return _FPOINT(p.x, a.y);
  double s = (b.y - a.y) / (b.x - a.x);
  // For p = (0, 2) and the line from (0, 0) to (1, 1), s is 1, w is 1 and the foot is (1, 1).
  double w = -(s * p.x - p.y - s * a.x + a.y) / (s * s + 1);
  return _FPOINT(p.x + s * w, p.y - w);
}

_FRECT QuadBounds(const _FPOINT q[4]) {
  _FRECT b(q[0].x, q[0].y, q[0].x, q[0].y);
  for (int i = 1; i < 4; ++i)
    b = _FRECT(std::min(b.x1, q[i].x), std::min(b.y1, q[i].y), std::max(b.x2, q[i].x), std::max(b.y2, q[i].y));
  return b;
}

double PointDistance(const _FPOINT& a, const _FPOINT& b) { return std::hypot(a.x - b.x, a.y - b.y); }

int QuadCellWarp::AddCellPair(int id, const CellLayer* layerA, const CellLayer* layerB) {
  if (!layerA || !layerB) return 0;
  _FPOINT A[4], B[4];
  if (CellCorners(*layerA, id, A) != 4 || CellCorners(*layerB, id, B) != 4) return 0;
  SetCell(id, A, B);
  return 1;
}

namespace {

// The vanishing point of lines p-q and r-s, invalid (z 0) when missing or
// farther than 1e9 times the longer side from the corners.
_FPOINT Vanishing(const _FPOINT a[4], int p, int q, int r, int s) {
  _FPOINT v;
  if (!LinesCrossAt(a[p], a[q], a[r], a[s], v)) return _FPOINT(0, 0, 0);
  double far = 0;
  for (int i = 0; i < 4; ++i) far = std::max(far, PointDistance(v, a[i]));
  double side = std::max(PointDistance(a[p], a[q]), PointDistance(a[r], a[s]));
  // z serves as a flag, not a height. Sides that are nearly parallel get 0, and SideRatio then
  // uses the perpendicular foot.
  v.z = far > 1e9 * side ? 0 : 1;
  return v;
}

// The point where the line through r (towards v, or perpendicular) meets side s0-s1, as a ratio along it.
double SideRatio(const _FPOINT& r, const _FPOINT& v, const _FPOINT& s0, const _FPOINT& s1) {
  _FPOINT e;
  if (!(v.z == 1 && LinesCrossAt(s0, s1, r, v, e))) e = FootOnLine(r, s0, s1);
  double len = PointDistance(s1, s0);
  // The ratio is an unsigned distance, so it places the point correctly only when the crossing
  // lies on the s1 side of s0. A side of length 0 gives 0.
  return len > 0 ? PointDistance(e, s0) / len : 0;
}

_FPOINT Along(const _FPOINT& a, const _FPOINT& b, double s) {
  return _FPOINT(a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s);
}

}  // namespace

void QuadCellWarp::SetCell(int row, const _FPOINT A[4], const _FPOINT B[4]) {
  if (row < 0) return;
  // Grows with room to spare: row 50 in an empty table makes 150 entries. The reference e is taken
  // afterwards, since resizing can move them.
  if (row >= Count()) entries.resize(static_cast<size_t>(row) + entries.size() + 100);
  Entry& e = entries[row];
  e.status = 1;
  _FRECT ba = QuadBounds(A), bb = QuadBounds(B);
  e.originA = _FPOINT(ba.x1, ba.y1);
  e.originB = _FPOINT(bb.x1, bb.y1);
  for (int i = 0; i < 4; ++i) {
    // Coordinates relative to the cell's own bounds stay small, which keeps precision in the
    // crossings when the layer's coordinates are large.
    e.a[i] = _FPOINT(A[i].x - ba.x1, A[i].y - ba.y1);
    e.b[i] = _FPOINT(B[i].x - bb.x1, B[i].y - bb.y1);
  }
  e.v1 = Vanishing(e.a, 0, 1, 2, 3);
  e.v2 = Vanishing(e.a, 0, 3, 1, 2);
}

int QuadCellWarp::MapPoint(int row, const _FPOINT& p, _FPOINT& out) const {
  if (row < 0 || row >= Count() || entries[row].status != 1) return 0;
  const Entry& e = entries[row];
  _FPOINT r(p.x - e.originA.x, p.y - e.originA.y);
  // For a square of side 10 with corners (0, 0), (10, 0), (10, 10), (0, 10), the point (3, 4)
  // gives s1 = s2 = 0.4 and s3 = s4 = 0.3. In a square of side 20 the lines joining those ratios
  // cross at (6, 8).
  double s1 = SideRatio(r, e.v1, e.a[0], e.a[3]);
  double s2 = SideRatio(r, e.v1, e.a[1], e.a[2]);
  double s3 = SideRatio(r, e.v2, e.a[0], e.a[1]);
  double s4 = SideRatio(r, e.v2, e.a[3], e.a[2]);
  _FPOINT x;
  LinesCrossAt(Along(e.b[0], e.b[3], s1), Along(e.b[1], e.b[2], s2), Along(e.b[0], e.b[1], s3),
               Along(e.b[3], e.b[2], s4), x);
  out = _FPOINT(x.x + e.originB.x, x.y + e.originB.y, 0);
  return 1;
}

int QuadCellWarp::MapPointInt(int row, const _FPOINT& p, _LPOINT& out) const {
  _FPOINT f;
  if (!MapPoint(row, p, f)) return 0;
  // Clamping comes first because converting a double outside the int32_t range is undefined. The
  // cast then cuts towards zero: 2.9 becomes 2 and -2.9 becomes -2.
  out = _LPOINT(static_cast<int32_t>(std::clamp(f.x, -2147483648.0, 2147483647.0)),
                static_cast<int32_t>(std::clamp(f.y, -2147483648.0, 2147483647.0)));
  return 1;
}

#include "geom/ClipPolygonRings.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "geom/ClipPolygon.h"
#include "geom/Orientation.h"
#include "geom/RayCrossingCounter.h"

namespace {

// The ring clipped, without spikes and closed; empty when fewer than three points are left.
std::vector<_FPOINT> ClippedRing(const std::vector<_FPOINT>& ring, const _FRECT& box) {
  std::vector<_FPOINT> out;
  if (ClipPolygonToRect(ring.data(), static_cast<int>(ring.size()), box, out) <= 3) return {};
  DropClipSpikes(out);
  if (out.size() < 3) return {};
  out.push_back(out.front());
  return out;
}

// Which sides of the box a point lies on, within the margin (the clip puts
// its crossing points on a side's line, within rounding of its corners).
enum : unsigned { kBottom = 1, kRight = 2, kTop = 4, kLeft = 8 };

struct Frame {
  double x1, y1, x2, y2, w, h, perimeter, margin;

  unsigned Sides(const _FPOINT& p) const {
    const bool inX = p.x >= x1 - margin && p.x <= x2 + margin, inY = p.y >= y1 - margin && p.y <= y2 + margin;
    return (inX && std::fabs(p.y - y1) <= margin ? kBottom : 0u) |
           (inY && std::fabs(p.x - x2) <= margin ? kRight : 0u) | (inX && std::fabs(p.y - y2) <= margin ? kTop : 0u) |
           (inY && std::fabs(p.x - x1) <= margin ? kLeft : 0u);
  }
  bool InsideByMargin(const _FPOINT& p) const {
    return p.x > x1 + margin && p.x < x2 - margin && p.y > y1 + margin && p.y < y2 - margin;
  }
  // Position along the boundary, anticlockwise from the lower left corner.
  double Along(const _FPOINT& p, unsigned sides) const {
    if (sides & kBottom) return p.x - x1;
    if (sides & kRight) return w + (p.y - y1);
    if (sides & kTop) return w + h + (x2 - p.x);
    return w + h + w + (y2 - p.y);
  }
  // Signed travel, anticlockwise positive, along the side both ends share.
  static double Travel(const _FPOINT& a, const _FPOINT& b, unsigned shared) {
    if (shared & kBottom) return b.x - a.x;
    if (shared & kRight) return b.y - a.y;
    if (shared & kTop) return a.x - b.x;
    return a.y - b.y;
  }
};

struct Run {
  double start, length;
};

// The runs of a closed ring (last point = first) along the box's sides;
// false when a vertex off the sides is not inside by the margin, a run
// turns back or goes once round, or the ring lies wholly on the sides.
bool RunsOfRing(const std::vector<_FPOINT>& ring, const Frame& f, std::vector<Run>& runs) {
  const size_t n = ring.size() - (ring.front().x == ring.back().x && ring.front().y == ring.back().y ? 1 : 0);
  std::vector<unsigned> sides(n);
  size_t onSides = 0;
  for (size_t i = 0; i < n; ++i) {
    sides[i] = f.Sides(ring[i]);
    if (!sides[i] && !f.InsideByMargin(ring[i])) return false;
    onSides += sides[i] != 0;
  }
  if (!onSides) return true;
  auto along = [&](size_t i) { return (sides[i] & sides[(i + 1) % n]) != 0; };
  // Start after a segment off the sides, so that no run is split at the start.
  size_t first = n;
  for (size_t i = 0; i < n && first == n; ++i)
    if (!along(i)) first = (i + 1) % n;
  if (first == n) return false;
  for (size_t k = 0; k < n;) {
    const size_t i = (first + k) % n;
    if (!sides[i]) {
      ++k;
      continue;
    }
    double travel = 0;
    size_t j = i, steps = 0;
    while (along(j)) {
      const size_t next = (j + 1) % n;
      const double d = Frame::Travel(ring[j], ring[next], sides[j] & sides[next]);
      if (d == 0 || (travel != 0 && (d > 0) != (travel > 0))) return false;
      travel += d;
      j = next;
      ++steps;
    }
    if (std::fabs(travel) >= f.perimeter - f.margin) return false;
    double start = f.Along(ring[travel >= 0 ? i : j], sides[travel >= 0 ? i : j]);
    if (start >= f.perimeter) start -= f.perimeter;
    runs.push_back({start, std::fabs(travel)});
    k += steps + 1;
  }
  return true;
}

}  // namespace

PolygonRings ClipPolygonRingsToRect(const PolygonRings& polygon, const _FRECT& box) {
  PolygonRings out;
  out.shell = ClippedRing(polygon.shell, box);
  if (out.shell.empty()) return out;
  for (const auto& hole : polygon.holes)
    if (std::vector<_FPOINT> h = ClippedRing(hole, box); !h.empty()) out.holes.push_back(std::move(h));
  return out;
}

namespace {

// The frame of the box with its margin; false for a box of no area.
bool FrameOf(const _FRECT& box, Frame& f) {
  if (!(box.x1 < box.x2 && box.y1 < box.y2)) return false;
  const double magnitude =
      std::max({std::fabs(box.x1), std::fabs(box.x2), std::fabs(box.y1), std::fabs(box.y2), box.x2 - box.x1,
                box.y2 - box.y1});
  f = Frame{box.x1, box.y1, box.x2, box.y2, box.x2 - box.x1, box.y2 - box.y1, 0, 64 * DBL_EPSILON * magnitude};
  f.perimeter = 2 * (f.w + f.h);
  return f.margin > 0 && std::isfinite(f.perimeter);
}

bool HolesInside(const PolygonRings& clipped, const Frame& f) {
  for (const auto& hole : clipped.holes)
    for (const _FPOINT& p : hole)
      if (!f.InsideByMargin(p)) return false;
  return true;
}

// The shell's runs are apart by twice the margin and none goes round.
bool RunsKeepApart(const std::vector<_FPOINT>& shell, const Frame& f) {
  std::vector<Run> runs;
  if (shell.size() < 4 || !RunsOfRing(shell, f, runs)) return false;
  if (runs.size() < 2) return true;
  std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.start < b.start; });
  for (size_t i = 0; i < runs.size(); ++i) {
    const Run& a = runs[i];
    const double next = i + 1 < runs.size() ? runs[i + 1].start : runs[0].start + f.perimeter;
    if (next - (a.start + a.length) <= 2 * f.margin) return false;
  }
  return true;
}

// Twice the signed area of a closed ring, about its first point.
double TwiceArea(const std::vector<_FPOINT>& ring) {
  double sum = 0;
  const _FPOINT& o = ring.front();
  for (size_t i = 1; i + 1 < ring.size(); ++i)
    sum += (ring[i].x - o.x) * (ring[i + 1].y - o.y) - (ring[i + 1].x - o.x) * (ring[i].y - o.y);
  return sum;
}

// A stretch of the clipped shell inside the box between two vertices on
// its sides (none between): a piece of the polygon's own shell.
struct Stretch {
  size_t from, to;  // vertex indices in the shell, to after from (mod n)
  double in, out;   // their places along the boundary
};

// Whether the anticlockwise shell C (n vertices) covers the box's side just
// anticlockwise after its vertex i on that side, where it comes from inside
// the box and goes back: 1 when the side's direction there lies in the
// shell's inner angle at i, 0 when not, -1 when that cannot be told.
int CoversSideAfter(const std::vector<_FPOINT>& C, size_t n, size_t i, unsigned sides) {
  const _FPOINT& p = C[i];
  const _FPOINT& prev = C[(i + n - 1) % n];
  const _FPOINT& next = C[(i + 1) % n];
  // The side's direction anticlockwise (at a corner, the next side's) as an axis and a sign.
  int axis = 0, dir = 1;
  if ((sides & kBottom) && !(sides & kRight)) axis = 0, dir = 1;
  else if ((sides & kRight) && !(sides & kTop)) axis = 1, dir = 1;
  else if ((sides & kTop) && !(sides & kLeft)) axis = 0, dir = -1;
  else axis = 1, dir = -1;
  // Sign of cross(q - p, d) for the unit direction d.
  auto crossWithSide = [&](const _FPOINT& q) {
    const double along = axis == 0 ? q.y - p.y : q.x - p.x;
    const int s = along > 0 ? 1 : along < 0 ? -1 : 0;
    return axis == 0 ? -dir * s : dir * s;
  };
  const int turn = OrientationSign(p, next, prev);  // the inner angle from next round to prev
  const int vd = crossWithSide(next), wd = crossWithSide(prev);
  if (turn == 0 || vd == 0 || wd == 0) return -1;
  const bool inside = turn > 0 ? (vd > 0 && wd < 0) : (vd > 0 || wd < 0);
  return inside ? 1 : 0;
}

}  // namespace

bool ClipOfValidPolygonIsValid(const PolygonRings& clipped, const _FRECT& box) {
  Frame f{};
  return FrameOf(box, f) && HolesInside(clipped, f) && RunsKeepApart(clipped.shell, f);
}

bool SplitClipOfValidPolygon(const PolygonRings& clipped, const _FRECT& box, std::vector<PolygonRings>& pieces) {
  pieces.clear();
  Frame f{};
  if (!FrameOf(box, f) || !HolesInside(clipped, f) || clipped.shell.size() < 4) return false;
  // Anticlockwise, so that each piece goes on along the boundary anticlockwise.
  const double area = TwiceArea(clipped.shell);
  if (!(area != 0) || !std::isfinite(area)) return false;
  std::vector<_FPOINT> C = clipped.shell;
  if (C.front().x != C.back().x || C.front().y != C.back().y) C.push_back(C.front());
  if (area < 0) std::reverse(C.begin(), C.end());
  const size_t n = C.size() - 1;
  std::vector<unsigned> sides(n);
  for (size_t i = 0; i < n; ++i) {
    sides[i] = f.Sides(C[i]);
    if (!sides[i] && !f.InsideByMargin(C[i])) return false;
  }
  // The stretches inside: from each vertex on a side whose next segment
  // leaves the sides, to the next vertex on a side.
  std::vector<Stretch> stretches;
  for (size_t i = 0; i < n; ++i) {
    if (!sides[i] || (sides[i] & sides[(i + 1) % n])) continue;
    size_t j = (i + 1) % n, steps = 1;
    while (!sides[j] && steps <= n) j = (j + 1) % n, ++steps;
    if (steps > n) return false;
    stretches.push_back({i, j, f.Along(C[i], sides[i]), f.Along(C[j], sides[j])});
  }
  if (stretches.empty()) return false;
  // Entries in order along the boundary.
  std::vector<size_t> byEntry(stretches.size());
  for (size_t k = 0; k < byEntry.size(); ++k) byEntry[k] = k;
  std::sort(byEntry.begin(), byEntry.end(), [&](size_t a, size_t b) { return stretches[a].in < stretches[b].in; });
  const double corners[4] = {0, f.w, f.w + f.h, f.w + f.h + f.w};
  const _FPOINT cornerPoints[4] = {_FPOINT(f.x1, f.y1), _FPOINT(f.x2, f.y1), _FPOINT(f.x2, f.y2), _FPOINT(f.x1, f.y2)};
  std::vector<char> used(stretches.size(), 0);
  double pieceArea = 0;
  for (size_t start = 0; start < stretches.size(); ++start) {
    if (used[start]) continue;
    PolygonRings piece;
    size_t k = start;
    for (size_t guard = 0; guard <= stretches.size(); ++guard) {
      if (used[k]) return false;
      used[k] = 1;
      const Stretch& s = stretches[k];
      for (size_t v = s.from; v != s.to; v = (v + 1) % n) piece.shell.push_back(C[v]);
      piece.shell.push_back(C[s.to]);
      // The next entry anticlockwise from this exit (the same place first).
      auto next = std::lower_bound(byEntry.begin(), byEntry.end(), s.out,
                                   [&](size_t e, double t) { return stretches[e].in < t; });
      if (next != byEntry.end() && stretches[*next].from == s.to) {
        // The shell touches the side here and goes back in: go on along
        // the side when the polygon covers it there, else back in at once.
        const int covered = CoversSideAfter(C, n, s.to, sides[s.to]);
        if (covered < 0) return false;
        if (covered) ++next;
      }
      const size_t e = next == byEntry.end() ? byEntry.front() : *next;
      double gap = stretches[e].in - s.out;
      if (gap < 0) gap += f.perimeter;
      for (int c = 0; c < 8; ++c) {  // the corners passed, in order
        double at = corners[c % 4] + (c >= 4 ? f.perimeter : 0) - s.out;
        if (at > 0 && at < gap) piece.shell.push_back(cornerPoints[c % 4]);
      }
      k = e;
      if (k == start) break;
      if (C[stretches[k].from].x != piece.shell.back().x || C[stretches[k].from].y != piece.shell.back().y) continue;
      piece.shell.pop_back();  // the entry is the exit's own place
    }
    if (k != start) return false;
    if (piece.shell.front().x == piece.shell.back().x && piece.shell.front().y == piece.shell.back().y)
      piece.shell.pop_back();
    piece.shell.push_back(piece.shell.front());
    const double a = TwiceArea(piece.shell);
    if (!(a > 0) || !RunsKeepApart(piece.shell, f)) return false;
    pieceArea += a;
    pieces.push_back(std::move(piece));
  }
  // Each stretch is in one piece, so the pieces' outlines differ from the
  // shell's only by whole turns round the box: equal areas leave none, and
  // the simple anticlockwise pieces then cover what the shell covers, once.
  if (!(std::fabs(pieceArea - std::fabs(area)) < 0.5 * f.w * f.h)) return false;
  // Each hole goes to the piece that holds a vertex of it (looked up only in the pieces whose box holds it).
  std::vector<_FRECT> boxes;
  if (!clipped.holes.empty())
    for (const PolygonRings& piece : pieces) {
      _FRECT b(piece.shell[0].x, piece.shell[0].y, piece.shell[0].x, piece.shell[0].y);
      for (const _FPOINT& q : piece.shell)
        b.x1 = std::min(b.x1, q.x), b.y1 = std::min(b.y1, q.y), b.x2 = std::max(b.x2, q.x), b.y2 = std::max(b.y2, q.y);
      boxes.push_back(b);
    }
  for (const auto& hole : clipped.holes) {
    size_t owner = pieces.size();
    for (size_t v = 0; v + 1 < hole.size() && owner == pieces.size(); ++v)
      for (size_t p = 0; p < pieces.size(); ++p) {
        const _FPOINT& q = hole[v];
        if (q.x < boxes[p].x1 || q.x > boxes[p].x2 || q.y < boxes[p].y1 || q.y > boxes[p].y2) continue;
        const int at = LocatePointInRing(q, pieces[p].shell.data(), pieces[p].shell.size());
        if (at == 0) break;  // on a piece's outline: try the next vertex
        if (at > 0) {
          owner = p;
          break;
        }
      }
    if (owner == pieces.size()) return false;
    pieces[owner].holes.push_back(hole);
  }
  if (area < 0)
    for (auto& piece : pieces) std::reverse(piece.shell.begin(), piece.shell.end());
  return true;
}

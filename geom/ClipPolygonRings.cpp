#include "geom/ClipPolygonRings.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "geom/ClipPolygon.h"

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
    return (inX && std::fabs(p.y - y1) <= margin ? kBottom : 0u) | (inY && std::fabs(p.x - x2) <= margin ? kRight : 0u) |
           (inX && std::fabs(p.y - y2) <= margin ? kTop : 0u) | (inY && std::fabs(p.x - x1) <= margin ? kLeft : 0u);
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

bool ClipOfValidPolygonIsValid(const PolygonRings& clipped, const _FRECT& box) {
  if (!(box.x1 < box.x2 && box.y1 < box.y2) || clipped.shell.size() < 4) return false;
  const double magnitude =
      std::max({std::fabs(box.x1), std::fabs(box.x2), std::fabs(box.y1), std::fabs(box.y2), box.x2 - box.x1,
                box.y2 - box.y1});
  Frame f{box.x1, box.y1, box.x2, box.y2, box.x2 - box.x1, box.y2 - box.y1, 0, 64 * DBL_EPSILON * magnitude};
  f.perimeter = 2 * (f.w + f.h);
  if (!(f.margin > 0) || !std::isfinite(f.perimeter)) return false;
  for (const auto& hole : clipped.holes)
    for (const _FPOINT& p : hole)
      if (!f.InsideByMargin(p)) return false;
  std::vector<Run> runs;
  if (!RunsOfRing(clipped.shell, f, runs)) return false;
  if (runs.size() < 2) return true;
  std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.start < b.start; });
  for (size_t i = 0; i < runs.size(); ++i) {
    const Run& a = runs[i];
    const double next = i + 1 < runs.size() ? runs[i + 1].start : runs[0].start + f.perimeter;
    if (next - (a.start + a.length) <= 2 * f.margin) return false;
  }
  return true;
}

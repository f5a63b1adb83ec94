/*
 * Cuts a closed ring against the sides of a box, one side per pass, with the same templates for
 * floating-point and integer points. ClipRing hands the output of one ClipPass to the next. In
 * between it drops equal neighbours and closes the ring again, because ClipPass walks the segments
 * between stored neighbours and would miss the last segment of an open ring. DropClipSpikes is a
 * separate step that callers run on the result.
 */
#include "geom/ClipPolygon.h"

#include <algorithm>

namespace {

// The unused pointer picks the overload by point type.
inline _FPOINT MakeCrossing(double x, double y, const _FPOINT*) { return _FPOINT(x, y); }
inline _LPOINT MakeCrossing(double x, double y, const _LPOINT*) { return _LPOINT(HxRound(x), HxRound(y)); }

template <typename P>
inline bool SameXY(const P& a, const P& b) { return a.x == b.x && a.y == b.y; }

// Removes consecutive duplicates: the first point of each run of equal ones
// stays, in one pass.
template <typename P>
void RemoveConsecutiveDuplicates(std::vector<P>& ring) {
  ring.erase(std::unique(ring.begin(), ring.end(), [](const P& a, const P& b) { return SameXY(a, b); }), ring.end());
}

template <typename P>
void CloseRing(std::vector<P>& ring) {
  if (!ring.empty() && !SameXY(ring.front(), ring.back())) ring.push_back(ring.front());
}

// One side of the box: axis 0 tests x, 1 tests y; keepAbove keeps values >= edge.
template <typename P, typename B>
void ClipPass(const std::vector<P>& in, int axis, B edge, bool keepAbove, std::vector<P>& out) {
  out.clear();
  auto coord = [axis](const P& p) { return axis == 0 ? p.x : p.y; };
  auto inside = [&](const P& p) { return keepAbove ? coord(p) >= edge : coord(p) <= edge; };
  auto crossing = [&](const P& I, const P& O) {
    // From the inside end: a segment along the other axis crosses at its own coordinate exactly.
    double e = static_cast<double>(edge);
    if (axis == 0) {
      double f = (static_cast<double>(I.x) - e) / (static_cast<double>(I.x) - static_cast<double>(O.x));
      return MakeCrossing(e, I.y + f * (static_cast<double>(O.y) - I.y), &I);
    }
    double f = (static_cast<double>(I.y) - e) / (static_cast<double>(I.y) - static_cast<double>(O.y));
    return MakeCrossing(I.x + f * (static_cast<double>(O.x) - I.x), e, &I);
  };
  if (in.empty()) return;
  if (inside(in[0])) out.push_back(in[0]);
  for (size_t i = 1; i < in.size(); ++i) {
    const P& prev = in[i - 1];
    const P& cur = in[i];
    bool pin = inside(prev), cin = inside(cur);
    if (pin && cin) {
      out.push_back(cur);
    } else if (pin) {
      // If prev lies on the edge itself, f is 0 and the crossing repeats prev; the duplicate
      // removal after the pass takes it out.
      out.push_back(crossing(prev, cur));
    } else if (cin) {
      out.push_back(crossing(cur, prev));
      out.push_back(cur);
    }
  }
}

template <typename P, typename B>
int ClipRing(const P* points, int count, B x1, B y1, B x2, B y2, std::vector<P>& out) {
  // Emptied before points is read, so points must not lie in out.
  out.clear();
  if (count <= 0) return 0;
  // A ring wholly inside the box passes every side unchanged: it comes out
  // without its repeated points and closed, as the passes would give it.
  bool inside = true;
  for (int i = 0; i < count && inside; ++i)
    inside = points[i].x >= x1 && points[i].y >= y1 && points[i].x <= x2 && points[i].y <= y2;
  if (inside) {
    out.assign(points, points + count);
    RemoveConsecutiveDuplicates(out);
    if (out.size() < 2) {
      out.clear();
      return 0;
    }
    CloseRing(out);
    return static_cast<int>(out.size());
  }
  // The first pass sees the ring as given, so the caller must repeat the first point at the end
  // for the closing segment to be cut.
  std::vector<P> work(points, points + count), next;
  RemoveConsecutiveDuplicates(work);
  if (work.size() < 2) return 0;
  struct Side { int axis; B edge; bool keepAbove; };
  const Side sides[4] = {{0, x1, true}, {1, y1, true}, {0, x2, false}, {1, y2, false}};
  for (int s = 0; s < 3; ++s) {
    ClipPass(work, sides[s].axis, sides[s].edge, sides[s].keepAbove, next);
    work.swap(next);
    RemoveConsecutiveDuplicates(work);
    if (work.size() < 2) return 0;
    CloseRing(work);
  }
  ClipPass(work, sides[3].axis, sides[3].edge, sides[3].keepAbove, out);
  RemoveConsecutiveDuplicates(out);
  if (out.size() < 2) return 0;
  CloseRing(out);
  // At least 3 here: a ring reduced to two points comes back as a b a.
  return static_cast<int>(out.size());
}

}  // namespace

int ClipPolygonToRect(const _FPOINT* points, int count, const _FRECT& box, std::vector<_FPOINT>& out) {
  return ClipRing(points, count, box.x1, box.y1, box.x2, box.y2, out);
}

int ClipPointsToRect(const std::vector<_FPOINT>& in, const _FRECT& box, std::vector<_FPOINT>& out) {
  return ClipPolygonToRect(in.data(), static_cast<int>(in.size()), box, out);
}

int ClipLPolygonToRect(const _LPOINT* points, int count, const _FRECT& box, std::vector<_LPOINT>& out) {
  // The edges need not be whole numbers: a crossing at x = 2.5 is stored as 3.
  return ClipRing(points, count, box.x1, box.y1, box.x2, box.y2, out);
}

int ClipLPolygonToIntRect(const _LPOINT* points, int count, const RECT& rect, std::vector<_LPOINT>& out) {
  return ClipRing<_LPOINT, int32_t>(points, count, rect.left, rect.top, rect.right, rect.bottom, out);
}

int ClipLPointsToIntRect(const std::vector<_LPOINT>& in, const RECT& rect, std::vector<_LPOINT>& out) {
  return ClipLPolygonToIntRect(in.data(), static_cast<int>(in.size()), rect, out);
}

void DropClipSpikes(std::vector<_FPOINT>& ring) {
  if (ring.size() > 1 && ring.front().x == ring.back().x && ring.front().y == ring.back().y) ring.pop_back();
  bool changed = true;
  // Removing a tip can turn its neighbour into a new one, so passes repeat until one removes
  // nothing. Fewer than three points may be left, which the caller has to check.
  while (changed && ring.size() >= 3) {
    changed = false;
    for (size_t i = 0; i < ring.size() && ring.size() >= 3; ++i) {
      const size_t n = ring.size();
      const _FPOINT& a = ring[i == 0 ? n - 1 : i - 1];
      const _FPOINT& b = ring[i];
      const _FPOINT& c = ring[i + 1 == n ? 0 : i + 1];
      const double ux = b.x - a.x, uy = b.y - a.y, vx = c.x - b.x, vy = c.y - b.y;
      const bool repeat = ux == 0 && uy == 0;
      // A zero cross product puts a, b and c on one line; a dot product of at most 0 means the
      // path does not go on past b. (0,0), (5,0), (2,0) gives -15 and b goes; with c = (8,0) it
      // gives 25 - 10 = 15 and b stays.
      if (repeat || (ux * vy - uy * vx == 0 && ux * vx + uy * vy <= 0)) {
        ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i));
        changed = true;
        // The next vertex has moved into place i and is tested next; at i = 0 the unsigned wrap is
        // undone by ++i.
        --i;
      }
    }
  }
}

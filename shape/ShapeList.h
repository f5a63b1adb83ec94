// The 1-based lookups both drawing layers answer over their owned element
// lists (status 1 marks a live element), and the way both write their KML
// into a project stream.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "geom/Outcode.h"
#include "geom/PointInPolygon.h"
#include "util/HxRecords.h"

class CFile;

template <class E>
E* ShapeElementAt(const std::vector<std::unique_ptr<E>>& list, int i) {
  if (i < 1 || i > static_cast<int>(list.size())) return nullptr;
  return list[static_cast<size_t>(i - 1)].get();
}

template <class E>
E* ShapeLiveElementAt(const std::vector<std::unique_ptr<E>>& list, int i) {
  E* e = ShapeElementAt(list, i);
  return e && e->m_nStatus == 1 ? e : nullptr;
}

template <class E>
int ShapeCountLive(const std::vector<std::unique_ptr<E>>& list, bool anyOne) {
  int n = 0;
  for (const auto& e : list)
    if (e->m_nStatus == 1 && (++n, anyOne)) return 1;
  return n;
}

// What `writeKml` writes, made in memory and copied to the target at its
// position; 1 when written.
int ShapeWriteMember(CFile* target, const std::function<int(CFile*)>& writeKml);

// ---- list edits shared by both layers (1-based; the callers mark the layer) ----

// Moves element i to the end (top) or the start (bottom); false when out of range.
template <class E>
bool ShapeMoveElement(std::vector<std::unique_ptr<E>>& list, int i, bool toTop) {
  if (i < 1 || i > static_cast<int>(list.size())) return false;
  auto at = list.begin() + (i - 1);
  if (toTop) std::rotate(at, at + 1, list.end());
  else std::rotate(list.begin(), at, at + 1);
  return true;
}

// The union of the boxes from the last element down; 0 as soon as one is not
// live (the box keeps what was merged so far).
template <class E>
int ShapeExtent(const std::vector<std::unique_ptr<E>>& list, _FRECT& box) {
  int n = 0;
  for (size_t k = list.size(); k-- > 0;) {
    const E& e = *list[k];
    if (e.m_nStatus != 1) return 0;
    _FRECT b(0, 0, 0, 0);
    e.GetBox(b);
    box = n ? _FRECT(std::min(box.x1, b.x1), std::min(box.y1, b.y1), std::max(box.x2, b.x2), std::max(box.y2, b.y2))
            : b;
    ++n;
  }
  return n;
}

// The hit test of both layers: walking from the top element down, the live
// element with the vertex nearest to the point inside the tolerance ellipse
// (tx, ty) (equal distances keep the higher index), else the lowest area
// holding the point while no vertex was hit. `vertices(e, visit)` visits the
// element's candidate vertices; `ring(e)` gives an area's ring or null.
template <class E, class Vertices, class Ring>
int ShapeHitTest(const std::vector<std::unique_ptr<E>>& list, const _FPOINT& point, double tx, double ty,
                 Vertices&& vertices, Ring&& ring) {
  const _FRECT search(point.x - tx, point.y - ty, point.x + tx, point.y + ty);
  int best = 0, inside = 0;
  double bestDist = 1e10;
  for (int i = static_cast<int>(list.size()); i >= 1; --i) {
    const E& e = *list[static_cast<size_t>(i - 1)];
    if (e.m_nStatus != 1) continue;
    _FRECT box(0, 0, 0, 0);
    e.GetBox(box);
    if (RectOutcode(box, search) != 0) continue;
    vertices(e, [&](const _FPOINT& c) {
      const double dx = c.x - point.x, dy = c.y - point.y;
      if (std::sqrt(dx * dx / (tx * tx) + dy * dy / (ty * ty)) <= 1 && dx * dx + dy * dy < bestDist) {
        best = i;
        bestDist = dx * dx + dy * dy;
      }
    });
    if (const std::vector<_FPOINT>* r = ring(e); r && !best && PointInPolygon(point, *r) == 1) inside = i;
  }
  return best ? best : inside;
}

// Visits the points of a list but its last one.
template <class Visit>
void ShapeVisitButLast(const std::vector<_FPOINT>& pts, Visit&& visit) {
  for (size_t k = 0; k + 1 < pts.size(); ++k) visit(pts[k]);
}

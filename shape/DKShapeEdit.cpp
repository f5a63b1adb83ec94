// The list edits, transparency, boxes and hit test of a DKShape layer, and
// the circle rings.
#include <cmath>
#include <numbers>

#include "coord/Geodesic.h"
#include "shape/DKShape.h"
#include "shape/ShapeKml.h"
#include "shape/ShapeList.h"
#include "shape/ShapeUndo.h"

// Builds circle rings and carries out edits on the element list of a DKShape. Positions count from
// 1 for callers and become zero-based offsets here. Deletion can take two steps: DeleteElement may
// only clear an element's status, leaving it in its slot, and Compact later erases such entries,
// which shifts the positions after them. SetAlpha and GetAlpha work on the top byte of the stored
// colours, and HitTest hands the geometry of each kind to a shared routine through two small
// callbacks.
int MakeCircleRing(const _FPOINT& centre, double r, std::vector<_FPOINT>& ring, int n, int mode) {
  if (!(mode & 1)) return MakeGeodesicCircleRing(centre, r, n, ring);
  if (n < 1) {
    ring.clear();
    return 0;
  }
  ring.resize(static_cast<size_t>(n) + 1);
  const double step = 2 * std::numbers::pi / n;
  for (int k = 0; k < n; ++k) {
    ring[static_cast<size_t>(k)].x = centre.x + r * std::cos(k * step);
    ring[static_cast<size_t>(k)].y = centre.y + r * std::sin(k * step);
  }
  // The ring is closed by copying the first point, not by computing the angle 2 pi, so both ends
  // are exactly equal. With n = 4 the ring holds 5 points.
  ring[static_cast<size_t>(n)] = ring[0];
  return static_cast<int>(ring.size());
}

int MakeCircleRingThrough(const _FPOINT& centre, const _FPOINT& through, std::vector<_FPOINT>& ring, int n, int mode) {
  // The low bit of mode picks the unit of r: plain coordinate units when set, otherwise a geodesic
  // distance. The same mode must go on to MakeCircleRing, which reads r in that unit.
  // GeodesicDistance takes y before x.
  const double r = (mode & 1) ? std::hypot(through.x - centre.x, through.y - centre.y)
                              : GeodesicDistance(centre.y, centre.x, through.y, through.x, 1);
  return MakeCircleRing(centre, r, ring, n, mode);
}

// The flag outlives the ring through KML: WriteKml names the folder CIRCLE and ReadKmlPlacemark
// sets the flag again from that name.
int DKShape::DKPolygon::MakeCircle(const _FPOINT& centre, double metres) {
  m_bCircle = 1;
  return MakeGeodesicCircleRing(centre, metres, 180, m_pts);
}

// The pointer is moved from only when the position is accepted, so after a refused call the caller
// still owns the element.
int DKShape::InsertElement(int i, std::unique_ptr<DKElm>& element) {
  if (i < 1 || !element) return 0;
  // Any position past the end appends: with 3 elements, 4 and 9 do the same.
  if (i > GetElementCount()) return AddElement(std::move(element));
  m_elements.insert(m_elements.begin() + (i - 1), std::move(element));
  SetModified(1);
  return GetElementCount();
}

int DKShape::ReplaceElement(int i, std::unique_ptr<DKElm>& element) {
  if (i < 1 || !element) return 0;
  if (i > GetElementCount()) return AddElement(std::move(element));
  // The assignment destroys the element that held this slot, so no pointer to it may be kept.
  m_elements[static_cast<size_t>(i - 1)] = std::move(element);
  SetModified(1);
  return i;
}

int DKShape::DeleteElement(int i, int remove) {
  DKElm* e = GetElement(i);
  if (!e) return 0;
  // Without remove the element keeps its slot with status 0, so the positions of the others hold
  // and WriteKml passes over it.
  e->m_nStatus = 0;
  if (remove) m_elements.erase(m_elements.begin() + (i - 1));
  SetModified(1);
  return 1;
}

int DKShape::MoveToTop(int i) {
  if (!ShapeMoveElement(m_elements, i, true)) return 0;
  SetModified(1);
  return 1;
}

int DKShape::MoveToBottom(int i) {
  if (!ShapeMoveElement(m_elements, i, false)) return 0;
  SetModified(1);
  return 1;
}

int DKShape::RemoveAll() {
  if (m_elements.empty()) return 0;
  m_elements.clear();
  ClearUndo();
  SetModified(1);
  return 1;
}

void DKShape::RemoveAllIfLive() {
  if (HasLiveElement()) RemoveAll();
  SetModified(1);
}

void DKShape::Compact() {
  // The test comes before the decrement, so an empty list ends at once without wrapping. Going
  // backwards, an erase shifts only entries already checked.
  for (size_t k = m_elements.size(); k-- > 0;)
    if (m_elements[k]->m_nStatus != 1) m_elements.erase(m_elements.begin() + static_cast<long>(k));
  ClearUndo();
}

namespace {
// Only the low 8 bits of alpha count: 0xFF112233 with alpha 128 becomes 0x80112233.
uint32_t WithAlpha(uint32_t colour, int alpha) { return (colour & 0xFFFFFFu) | (static_cast<uint32_t>(alpha & 255) << 24); }
}  // namespace

int DKShape::SetAlpha(int alpha) {
  if (m_elements.empty()) return 1;
  for (const auto& e : m_elements) {
    if (auto* p = dynamic_cast<DKPoint*>(e.get())) {
      p->m_crLabel = WithAlpha(p->m_crLabel, alpha);
      p->m_nIconAlpha = alpha;
    } else if (auto* l = dynamic_cast<DKLine*>(e.get())) {
      l->m_crLine = WithAlpha(l->m_crLine, alpha);
    } else if (auto* m = dynamic_cast<DKMLine*>(e.get())) {
      m->m_crLine = WithAlpha(m->m_crLine, alpha);
      m->m_crLineB = WithAlpha(m->m_crLineB, alpha);
    } else if (auto* g = dynamic_cast<DKPolygon*>(e.get())) {
      g->m_crLine = WithAlpha(g->m_crLine, alpha);
      g->m_crFill = WithAlpha(g->m_crFill, alpha);
    }
  }
  SetModified(1);
  return 1;
}

// The first element of a known kind answers for the whole layer. A polygon reports its fill, not
// its outline, and -1 means no such element exists.
int DKShape::GetAlpha() const {
  for (const auto& e : m_elements) {
    if (auto* p = dynamic_cast<const DKPoint*>(e.get())) return p->m_nIconAlpha;
    if (auto* l = dynamic_cast<const DKLine*>(e.get())) return static_cast<int>(l->m_crLine >> 24);
    if (auto* m = dynamic_cast<const DKMLine*>(e.get())) return static_cast<int>(m->m_crLine >> 24);
    if (auto* g = dynamic_cast<const DKPolygon*>(e.get())) return static_cast<int>(g->m_crFill >> 24);
  }
  return -1;
}

int DKShape::GetElementBox(int i, _FRECT& box) const {
  const DKElm* e = GetLiveElement(i);
  return e ? e->GetBox(box) : 0;
}

int DKShape::GetExtent(_FRECT& box) const { return ShapeExtent(m_elements, box); }

int DKShape::HitTest(const _FPOINT& point, double tx, double ty) const {
  // Only polygons hand over a ring; the other kinds give null.
  auto ringOf = [](const DKElm& e) -> const std::vector<_FPOINT>* {
    auto* g = dynamic_cast<const DKPolygon*>(&e);
    return g ? &g->m_pts : nullptr;
  };
  auto vertices = [&](const DKElm& e, auto&& visit) {
    if (auto* p = dynamic_cast<const DKPoint*>(&e)) visit(p->m_pt);
    else if (auto* l = dynamic_cast<const DKLine*>(&e)) ShapeVisitButLast(l->m_pts, visit);
    else if (auto* m = dynamic_cast<const DKMLine*>(&e))
      for (const auto& part : m->m_parts) ShapeVisitButLast(part, visit);
    else if (const auto* r = ringOf(e)) ShapeVisitButLast(*r, visit);
  };
  return ShapeHitTest(m_elements, point, tx, ty, vertices, ringOf);
}

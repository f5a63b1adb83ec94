// The list edits, extent and hit test of a CJShape layer, and its
// whole-layer copies.
#include <algorithm>
#include <cmath>

#include "geom/Outcode.h"
#include "geom/PointInPolygon.h"
#include "shape/CJShape.h"
#include "util/HxMemFile.h"

int CJShape::InsertElement(int i, std::unique_ptr<CJElm>& element) {
  if (i < 1 || !element) return 0;
  if (i > GetElementCount()) return AddElement(std::move(element));
  m_elements.insert(m_elements.begin() + (i - 1), std::move(element));
  SetModified(1);
  return GetElementCount();
}

int CJShape::ReplaceElement(int i, std::unique_ptr<CJElm>& element) {
  if (i < 1 || !element) return 0;
  if (i > GetElementCount()) {
    AddElement(std::move(element));
    return i;
  }
  m_elements[static_cast<size_t>(i - 1)] = std::move(element);
  SetModified(1);
  return i;
}

int CJShape::DeleteElement(int i, std::unique_ptr<CJElm>* taken) {
  if (i < 1 || i > GetElementCount()) return 0;
  auto at = m_elements.begin() + (i - 1);
  if (taken) *taken = std::move(*at);
  m_elements.erase(at);
  SetModified(1);
  return 1;
}

int CJShape::MoveToTop(int i) {
  if (i < 1 || i > GetElementCount()) return 0;
  std::rotate(m_elements.begin() + (i - 1), m_elements.begin() + i, m_elements.end());
  SetModified(1);
  return 1;
}

int CJShape::MoveToBottom(int i) {
  if (i < 1 || i > GetElementCount()) return 0;
  std::rotate(m_elements.begin(), m_elements.begin() + (i - 1), m_elements.begin() + i);
  SetModified(1);
  return 1;
}

int CJShape::RemoveAll() {
  if (m_elements.empty()) return 0;
  m_elements.clear();
  SetModified(1);
  return 1;
}

int CJShape::GetExtent(_FRECT& box) const {
  int n = 0;
  for (int i = GetElementCount(); i >= 1; --i) {
    const CJElm* e = GetLiveElement(i);
    if (!e) return 0;
    _FRECT b(0, 0, 0, 0);
    e->GetBox(b);
    box = n ? _FRECT(std::min(box.x1, b.x1), std::min(box.y1, b.y1), std::max(box.x2, b.x2), std::max(box.y2, b.y2))
            : b;
    ++n;
  }
  return n;
}

int CJShape::GetElementBox(int i, _FRECT& box) const {
  const CJElm* e = GetLiveElement(i);
  return e ? e->GetBox(box) : 0;
}

int CJShape::HitTest(const _FPOINT& point, double tx, double ty) const {
  const _FRECT search(point.x - tx, point.y - ty, point.x + tx, point.y + ty);
  int best = 0, inside = 0;
  double bestDist = 1e10;
  auto candidate = [&](const _FPOINT& c, int i) {
    const double dx = c.x - point.x, dy = c.y - point.y;
    if (std::sqrt(dx * dx / (tx * tx) + dy * dy / (ty * ty)) <= 1 && dx * dx + dy * dy < bestDist) {
      best = i;
      bestDist = dx * dx + dy * dy;
    }
  };
  for (int i = GetElementCount(); i >= 1; --i) {
    const CJElm* e = GetLiveElement(i);
    if (!e) continue;
    _FRECT box(0, 0, 0, 0);
    e->GetBox(box);
    if (RectOutcode(box, search) != 0) continue;
    const std::vector<_FPOINT>* pts = nullptr;
    bool area = false;
    if (auto* p = dynamic_cast<const CJPoint*>(e)) candidate(p->m_pt, i);
    else if (auto* t = dynamic_cast<const CJText*>(e)) candidate(t->m_pt, i);
    else if (auto* l = dynamic_cast<const CJLine*>(e)) pts = &l->m_pts;
    else if (auto* g = dynamic_cast<const CJPolygon*>(e)) pts = &g->m_pts, area = true;
    else if (auto* c = dynamic_cast<const CJCircle*>(e)) pts = &c->m_pts, area = true;
    if (pts)
      for (size_t k = 0; k + 1 < pts->size(); ++k) candidate((*pts)[k], i);
    if (area && !best && PointInPolygon(point, *pts) == 1) inside = i;
  }
  return best ? best : inside;
}

std::unique_ptr<CJShape> CJShape::Duplicate() {
  HxMemFile memory;
  WriteKml(&memory);
  auto copy = std::make_unique<CJShape>();
  copy->ReadKmlMemory(memory.GetBufferPtr(), static_cast<size_t>(memory.GetLength()));
  return copy;
}

int CJShape::TakeElementsFrom(CJShape& source) {
  const int n = source.GetElementCount();
  std::vector<int> moved;
  for (int i = 1; i <= n; ++i)
    if (source.GetLiveElement(i)) moved.push_back(i);
  for (int i : moved) AddElement(std::move(source.m_elements[static_cast<size_t>(i - 1)]));
  for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
    source.m_elements.erase(source.m_elements.begin() + (*it - 1));
    source.SetModified(1);
  }
  return static_cast<int>(moved.size());
}

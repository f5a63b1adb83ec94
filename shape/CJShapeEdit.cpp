// The list edits, extent and hit test of a CJShape layer, and its
// whole-layer copies.
#include <algorithm>
#include <cmath>

#include "shape/CJShape.h"
#include "shape/ShapeList.h"
#include "util/HxMemFile.h"

int CJShape::InsertElement(int i, std::unique_ptr<CJElm>& element) {
  // The element comes by reference so that a refusal leaves it with the caller. Once it is
  // accepted, the caller's pointer is null.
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
  // The assignment destroys the old element, so pointers to it from GetElement dangle afterwards.
  // Undo needs RecordModify before this call.
  m_elements[static_cast<size_t>(i - 1)] = std::move(element);
  SetModified(1);
  return i;
}

int CJShape::DeleteElement(int i, std::unique_ptr<CJElm>* taken) {
  if (i < 1 || i > GetElementCount()) return 0;
  auto at = m_elements.begin() + (i - 1);
  // Moving out leaves a null in the slot, which the erase then removes. Later elements move down
  // by one index.
  if (taken) *taken = std::move(*at);
  m_elements.erase(at);
  SetModified(1);
  return 1;
}

int CJShape::MoveToTop(int i) {
  if (!ShapeMoveElement(m_elements, i, true)) return 0;
  SetModified(1);
  return 1;
}

int CJShape::MoveToBottom(int i) {
  if (!ShapeMoveElement(m_elements, i, false)) return 0;
  SetModified(1);
  return 1;
}

int CJShape::RemoveAll() {
  if (m_elements.empty()) return 0;
  m_elements.clear();
  // The recorded steps refer to elements by index, which means nothing once the list is gone.
  // Clearing the layer therefore cannot be undone.
  ClearUndo();
  SetModified(1);
  return 1;
}

int CJShape::GetExtent(_FRECT& box) const { return ShapeExtent(m_elements, box); }

int CJShape::GetElementBox(int i, _FRECT& box) const {
  const CJElm* e = GetLiveElement(i);
  // An element that is out of range or not live gives 0 and leaves the box untouched.
  return e ? e->GetBox(box) : 0;
}

int CJShape::HitTest(const _FPOINT& point, double tx, double ty) const {
  // Gives the ring for the inside test. Points, texts and lines return null, so they can be hit
  // only near their geometry.
  auto ringOf = [](const CJElm& e) -> const std::vector<_FPOINT>* {
    if (auto* g = dynamic_cast<const CJPolygon*>(&e)) return &g->m_pts;
    if (auto* c = dynamic_cast<const CJCircle*>(&e)) return &c->m_pts;
    return nullptr;
  };
  auto vertices = [&](const CJElm& e, auto&& visit) {
    if (auto* p = dynamic_cast<const CJPoint*>(&e)) visit(p->m_pt);
    else if (auto* t = dynamic_cast<const CJText*>(&e)) visit(t->m_pt);
    else if (auto* l = dynamic_cast<const CJLine*>(&e)) ShapeVisitButLast(l->m_pts, visit);
    else if (const auto* r = ringOf(e)) ShapeVisitButLast(*r, visit);
  };
  return ShapeHitTest(m_elements, point, tx, ty, vertices, ringOf);
}

std::unique_ptr<CJShape> CJShape::Duplicate() {
  // Copies through KML in memory, so the copy holds what that form keeps: coordinates to ten
  // decimals, and no elements with an empty point list. It has its own id, undo history and icon
  // settings, and ends unmodified.
  HxMemFile memory;
  WriteKml(&memory);
  auto copy = std::make_unique<CJShape>();
  copy->ReadKmlMemory(memory.GetBufferPtr(), static_cast<size_t>(memory.GetLength()));
  return copy;
}

int CJShape::TakeElementsFrom(CJShape& source) {
  const int n = source.GetElementCount();
  // The indices are gathered first and the elements moved next, leaving nulls in their slots, so
  // that no index shifts during the moves.
  std::vector<int> moved;
  for (int i = 1; i <= n; ++i)
    if (source.GetLiveElement(i)) moved.push_back(i);
  for (int i : moved) AddElement(std::move(source.m_elements[static_cast<size_t>(i - 1)]));
  // Erases from the back so that the remaining indices stay right. With 1 and 3 moved, erasing 1
  // first would put the slot of 3 at index 2. Elements that are not live stay in the source.
  for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
    source.m_elements.erase(source.m_elements.begin() + (*it - 1));
    source.SetModified(1);
  }
  return static_cast<int>(moved.size());
}

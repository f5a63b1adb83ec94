// Boxes of the layer, of a kind, of selected elements and of element lists,
// accumulated into the caller's box with the caller's count (count 0: the
// next contribution replaces the box); rectangle tests and anchor points.
#include "geom/Outcode.h"
#include "layer/KvtLayer.h"
#include "layer/topology/Rings.h"
#include "layer/topology/RingHelpers.h"

namespace {

// At count 0 the old contents of box are never read, so they need not be set. Later boxes widen it
// by the smaller x1, y1 and the larger x2, y2, which relies on both boxes having x1 <= x2 and y1
// <= y2.
void MergeBox(_FRECT& box, unsigned& count, const _FRECT& b) {
  if (count == 0) {
    box = b;
  } else {
    box.x1 = std::min(box.x1, b.x1);
    box.y1 = std::min(box.y1, b.y1);
    box.x2 = std::max(box.x2, b.x2);
    box.y2 = std::max(box.y2, b.y2);
  }
  ++count;
}

void MergePoint(_FRECT& box, unsigned& count, const _FPOINT& p) {
  if (count == 0) {
    box = _FRECT(p.x, p.y, p.x, p.y);
  } else {
    // The else-if is enough because x1 <= x2 holds from the first point on: a point left of x1
    // cannot also be right of x2. With x from 2 to 5, a point at 7 only moves x2 to 7.
    if (p.x < box.x1) box.x1 = p.x;
    else if (p.x > box.x2) box.x2 = p.x;
    if (p.y < box.y1) box.y1 = p.y;
    else if (p.y > box.y2) box.y2 = p.y;
  }
  ++count;
}

}  // namespace

int KvtLayer::AddElementBounds(int kind, int id, _FRECT& box, unsigned& count) const {
  switch (kind) {
    case KIND_ARC:
      // MergeBox returns void, so the comma runs the merge first and the value returned is the 1.
      // When the getter gives null, box and count stay as they were.
      if (const _ARC* a = GetArc(id, 0)) return MergeBox(box, count, a->Box), 1;
      return 0;
    case KIND_POL:
      if (const _POL* p = GetPol(id, 0)) return MergeBox(box, count, p->Box), 1;
      return 0;
    case KIND_NODE:
      if (const _NODE* n = GetNode(id, 0)) return MergePoint(box, count, n->P), 1;
      return 0;
    case KIND_PNT:
      if (const _PNT* p = GetPnt(id, 0)) return MergePoint(box, count, p->GetP()), 1;
      return 0;
    case KIND_MESH: {
      const _MESHCELL* cell = GetMeshCell(id);
      _FRECT b;
      if (!cell || !GetMeshCellBox(*cell, b)) return 0;
      MergeBox(box, count, b);
      return 1;
    }
    default:
      // A union kind is its member kind plus 20, so taking 20 off gives the kind of the elements
      // whose boxes are merged.
      if (kind >= KIND_UNION_ARC && kind <= KIND_UNION_PNT) return AddUnionBounds(kind - 20, id, box, count);
      return 1;
  }
}

int KvtLayer::AddUnionBounds(int memberKind, int id, _FRECT& box, unsigned& count) const {
  if (memberKind < 1 || memberKind > 4) return 0;
  const LayerTable<_UNION>* table = UnionTable(memberKind);
  // Records are numbered from 1, so count itself is the last valid id.
  if (id < 1 || id > table->count || !table->rec) return 0;
  const _UNION& un = table->rec[id];
  for (int i = 0; i < un.nMember && un.Member; ++i)
    AddElementBounds(memberKind, static_cast<int>(un.Member[i]), box, count);
  return count > 0 ? 1 : 0;
}

unsigned KvtLayer::AddBoundsOfIds(int kind, const int* ids, int n, _FRECT& box) const {
  unsigned count = 0;
  // The count starts at 0, so the first element found replaces what box held. With ids null or n 0
  // the box stays untouched and the result is 0.
  for (int i = 0; i < n && ids; ++i) AddElementBounds(kind, ids[i], box, count);
  return count;
}

unsigned KvtLayer::AddBoundsOfIdArray(int kind, const HxArray<int>& ids, _FRECT& box) const {
  return AddBoundsOfIds(kind, ids.GetData(), static_cast<int>(ids.GetSize()), box);
}

unsigned KvtLayer::AddBoundsOfItems(const std::vector<_ITEMID>& items, _FRECT& box) const {
  unsigned count = 0;
  for (const _ITEMID& item : items) AddElementBounds(item.Type, item.ID, box, count);
  return count;
}

unsigned KvtLayer::GetExtent(int kind, int selectedOnly, unsigned start, _FRECT& box) const {
  unsigned count = start;
  // A start count with an all-zero box is taken as empty, or the origin would be pulled into the
  // extent. With start 1 and a first element from 100 to 200, x becomes 100 to 200 and not 0 to
  // 200.
  if (count > 0 && box.x1 == 0.0 && box.y1 == 0.0 && box.x2 == 0.0 && box.y2 == 0.0) count = 0;
  auto addKind = [&](int k) {
    if (k >= KIND_ARC && k <= KIND_PNT) {
      const int n = GetTableCount(k);
      for (int i = 1; i <= n; ++i)
        if (!selectedOnly || (GetFlag(k, i) & ELEM_SELECTED)) AddElementBounds(k, i, box, count);
    } else if (k == KIND_MESH) {
      // The selection filter applies to the element tables above; mesh cells and unions are merged
      // whether selected or not.
      for (int i = 1; i <= m_Mesh.count; ++i) AddElementBounds(KIND_MESH, i, box, count);
    } else if (k >= KIND_UNION_ARC && k <= KIND_UNION_PNT) {
      const int n = UnionTable(k - 20)->count;
      for (int i = 1; i <= n; ++i) AddUnionBounds(k - 20, i, box, count);
    }
  };
  // Kind 0 leaves out mesh cells and unions, which have to be asked for by their own kind.
  if (kind == 0)
    for (int k : {KIND_ARC, KIND_NODE, KIND_POL, KIND_PNT}) addKind(k);
  else
    addKind(kind);
  return count;
}

int KvtLayer::IntersectsRect(int kind, int selectedOnly, const _FRECT& rect) const {
  auto wanted = [&](int k, int id) { return !selectedOnly || (GetFlag(k, id) & ELEM_SELECTED); };
  switch (kind) {
    case 0:
      // Nodes take no part in the kind 0 test; they are tested only under KIND_NODE.
      for (int k : {KIND_PNT, KIND_ARC, KIND_POL})
        if (IntersectsRect(k, selectedOnly, rect)) return 1;
      return 0;
    case KIND_ARC:
      for (int i = 1; i <= m_Arcs.count; ++i) {
        const _ARC* a = GetArc(i, 0);
        if (!a || !a->AP || !wanted(KIND_ARC, i) || RectOutcode(a->Box, rect) != 0) continue;
        for (int k = 0; k < a->nAP; ++k)
          if (PointOutcode(a->AP[k], rect) == 0) return 1;
        // An arc can cross the rectangle with no vertex inside it: for a rectangle from 0 to 10,
        // the segment (-5,5) to (15,5) does. The outcode test comes first so that the crossing
        // test runs only for segments it cannot rule out.
        for (int k = 0; k + 1 < a->nAP; ++k)
          if (SegmentOutcode(a->AP[k], a->AP[k + 1], rect) == 0 && SegmentCrossesBox(a->AP[k], a->AP[k + 1], rect))
            return 1;
      }
      return 0;
    case KIND_NODE:
      for (int i = 1; i <= m_Nodes.count; ++i) {
        const _NODE* n = GetNode(i, 0);
        if (n && wanted(KIND_NODE, i) && PointOutcode(n->P, rect) == 0) return 1;
      }
      return 0;
    case KIND_PNT:
      for (int i = 1; i <= m_Pnts.count; ++i) {
        const _PNT* p = GetPnt(i, 0);
        if (p && wanted(KIND_PNT, i) && PointOutcode(p->GetP(), rect) == 0) return 1;
      }
      return 0;
    case KIND_POL: {
      // The first corner is repeated as the fifth point, so the ring is closed.
      const _FPOINT corners[5] = {
          {rect.x1, rect.y1}, {rect.x1, rect.y2}, {rect.x2, rect.y2}, {rect.x2, rect.y1}, {rect.x1, rect.y1}};
      for (int i = 1; i <= m_Pols.count; ++i) {
        const _POL* p = GetPol(i, 0);
        if (!p || !wanted(KIND_POL, i) || RectOutcode(p->Box, rect) != 0) continue;
        HxArray<_FPOINT> ring;
        if (!GetPolPoints(*this, i, ring, 0, 0)) continue;
        if (PolygonsIntersect(corners, 5, ring.GetData(), static_cast<int>(ring.GetSize()))) return 1;
      }
      return 0;
    }
    default:
      return 0;
  }
}

int KvtLayer::GetElementPoint(int kind, int id, _FPOINT& out) const {
  switch (kind) {
    case KIND_NODE:
      if (const _NODE* n = GetNode(id, 0)) return out = n->P, 1;
      return 0;
    case KIND_PNT:
      if (const _PNT* p = GetPnt(id, 0)) return out = p->GetP(), 1;
      return 0;
    case KIND_ARC: {
      const _ARC* a = GetArc(id, 0);
      if (!a) return 0;
      // A z above 0 marks the stored CP as usable. Otherwise the point is computed, and the result
      // of that call decides whether out was found.
      if (a->CP.z > 0) return out = a->CP, 1;
      return GetArcLabelPoint(id, &out, nullptr, nullptr, 0);
    }
    case KIND_POL: {
      const _POL* p = GetPol(id, 0);
      if (!p) return 0;
      if (p->CP.z > 0) return out = p->CP, 1;
      return GetPolInnerPoint(id, out, 0, 0);
    }
    default:
      return 0;
  }
}

// Boxes of the layer, of a kind, of selected elements and of element lists,
// accumulated into the caller's box with the caller's count (count 0: the
// next contribution replaces the box); rectangle tests and anchor points.
#include "geom/Outcode.h"
#include "layer/LayerBounds.h"
#include "layer/KvtLayer.h"
#include "layer/mesh/MeshGrid.h"
#include "layer/topology/ArcLabelPoints.h"
#include "layer/topology/Rings.h"
#include "layer/topology/RingHelpers.h"
#include "layer/topology/Topology.h"

namespace {

// Gathers boxes by passing one box and one running count through every step: AddElementBounds
// turns an element into a box or point, AddUnionBounds feeds it a union's members, and the list
// and extent functions loop over them. The count decides whether the next contribution replaces
// the box or widens it, so the two must travel together and a box with count 0 may hold anything.
// IntersectsRect and GetElementPoint stand apart from this: the first stops at the first element
// that meets the rectangle, the second gives a single anchor point.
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
    // Once the count is above 0 the box has x1 <= x2 and y1 <= y2, so a point can lie beyond only
    // one side on each axis. With x from 2 to 5, a point at 7 moves only x2.
    if (p.x < box.x1) box.x1 = p.x;
    else if (p.x > box.x2) box.x2 = p.x;
    if (p.y < box.y1) box.y1 = p.y;
    else if (p.y > box.y2) box.y2 = p.y;
  }
  ++count;
}

}  // namespace

// An element that is not live leaves box and count alone. The callers here ignore the result and
// go by the count.
int AddElementBounds(const KvtLayer& layer, int kind, int id, _FRECT& box, unsigned& count) {
  switch (kind) {
    case KIND_ARC:
      if (const _ARC* a = layer.GetArc(id, 0)) return MergeBox(box, count, a->Box), 1;
      return 0;
    case KIND_POL:
      if (const _POL* p = layer.GetPol(id, 0)) return MergeBox(box, count, p->Box), 1;
      return 0;
    case KIND_NODE:
      if (const _NODE* n = layer.GetNode(id, 0)) return MergePoint(box, count, n->P), 1;
      return 0;
    case KIND_PNT:
      if (const _PNT* p = layer.GetPnt(id, 0)) return MergePoint(box, count, p->GetP()), 1;
      return 0;
    case KIND_MESH: {
      const _MESHCELL* cell = layer.GetMeshCell(id);
      _FRECT b;
      // A cell's box is worked out from the grid on request, unlike those of arcs and polygons,
      // which are read from the record.
      if (!cell || !GetMeshCellBox(layer, *cell, b)) return 0;
      MergeBox(box, count, b);
      return 1;
    }
    default:
      // A union kind is its members' kind plus 20, so 21 stands for unions of kind 1.
      if (kind >= KIND_UNION_ARC && kind <= KIND_UNION_PNT) return AddUnionBounds(layer, kind - 20, id, box, count);
      return 1;
  }
}

int AddUnionBounds(const KvtLayer& layer, int memberKind, int id, _FRECT& box, unsigned& count) {
  if (memberKind < 1 || memberKind > 4) return 0;
  // Ids run from 1 to the table's count, both ends included.
  if (id < 1 || id > layer.GetTableCount(memberKind + 20)) return 0;
  const _UNION* stored = layer.GetUnion(memberKind, id, 1);
  if (!stored) return 0;
  const _UNION& un = *stored;
  for (int i = 0; i < un.nMember && un.Member; ++i)
    AddElementBounds(layer, memberKind, static_cast<int>(un.Member[i]), box, count);
  // The count includes what the caller had gathered before, so 1 means that the box holds
  // something, not that this union added to it.
  return count > 0 ? 1 : 0;
}

unsigned AddBoundsOfIds(const KvtLayer& layer, int kind, const int* ids, int n, _FRECT& box) {
  // Counting from 0 means the first element found replaces whatever the caller's box held. If none
  // is found, the box stays untouched and the result is 0.
  unsigned count = 0;
  for (int i = 0; i < n && ids; ++i) AddElementBounds(layer, kind, ids[i], box, count);
  return count;
}

unsigned AddBoundsOfIdArray(const KvtLayer& layer, int kind, const HxArray<int>& ids, _FRECT& box) {
  return AddBoundsOfIds(layer, kind, ids.GetData(), static_cast<int>(ids.GetSize()), box);
}

unsigned AddBoundsOfItems(const KvtLayer& layer, const std::vector<_ITEMID>& items, _FRECT& box) {
  unsigned count = 0;
  for (const _ITEMID& item : items) AddElementBounds(layer, item.Type, item.ID, box, count);
  return count;
}

unsigned GetExtent(const KvtLayer& layer, int kind, int selectedOnly, unsigned start, _FRECT& box) {
  unsigned count = start;
  // A box of zeros is taken as empty even when a count comes with it. Otherwise, an element
  // spanning 500 to 600 would give an extent from 0 to 600, stretched to the origin.
  if (count > 0 && box.x1 == 0.0 && box.y1 == 0.0 && box.x2 == 0.0 && box.y2 == 0.0) count = 0;
  auto addKind = [&](int k) {
    // The selection filter applies to this branch; mesh cells and unions are added whether
    // selected or not.
    if (k >= KIND_ARC && k <= KIND_PNT) {
      const int n = layer.GetTableCount(k);
      for (int i = 1; i <= n; ++i)
        if (!selectedOnly || (layer.GetFlag(k, i) & ELEM_SELECTED)) AddElementBounds(layer, k, i, box, count);
    } else if (k == KIND_MESH) {
      for (int i = 1; i <= layer.GetTableCount(KIND_MESH); ++i) AddElementBounds(layer, KIND_MESH, i, box, count);
    } else if (k >= KIND_UNION_ARC && k <= KIND_UNION_PNT) {
      const int n = layer.GetTableCount(k);
      for (int i = 1; i <= n; ++i) AddUnionBounds(layer, k - 20, i, box, count);
    }
  };
  // Kind 0 covers these four kinds only; mesh cells and unions have to be asked for by their own
  // kind.
  if (kind == 0)
    for (int k : {KIND_ARC, KIND_NODE, KIND_POL, KIND_PNT}) addKind(k);
  else
    addKind(kind);
  return count;
}

int IntersectsRect(const KvtLayer& layer, int kind, int selectedOnly, const _FRECT& rect) {
  auto wanted = [&](int k, int id) { return !selectedOnly || (layer.GetFlag(k, id) & ELEM_SELECTED); };
  switch (kind) {
    case 0:
      // Nodes are not tested for kind 0, only under their own kind.
      for (int k : {KIND_PNT, KIND_ARC, KIND_POL})
        if (IntersectsRect(layer, k, selectedOnly, rect)) return 1;
      return 0;
    case KIND_ARC:
      for (int i = 1; i <= layer.GetTableCount(KIND_ARC); ++i) {
        const _ARC* a = layer.GetArc(i, 0);
        // The stored box rules out distant arcs before their vertices are read, so it must be up
        // to date or a crossing arc is missed.
        if (!a || !a->AP || !wanted(KIND_ARC, i) || RectOutcode(a->Box, rect) != 0) continue;
        for (int k = 0; k < a->nAP; ++k)
          if (PointOutcode(a->AP[k], rect) == 0) return 1;
        // Catches arcs that pass through with no vertex inside. For a rectangle from 0 to 10 on
        // both axes, the segment from (-5,5) to (15,5) is found only here.
        for (int k = 0; k + 1 < a->nAP; ++k)
          if (SegmentOutcode(a->AP[k], a->AP[k + 1], rect) == 0 && SegmentCrossesBox(a->AP[k], a->AP[k + 1], rect))
            return 1;
      }
      return 0;
    case KIND_NODE:
      for (int i = 1; i <= layer.GetTableCount(KIND_NODE); ++i) {
        const _NODE* n = layer.GetNode(i, 0);
        if (n && wanted(KIND_NODE, i) && PointOutcode(n->P, rect) == 0) return 1;
      }
      return 0;
    case KIND_PNT:
      for (int i = 1; i <= layer.GetTableCount(KIND_PNT); ++i) {
        const _PNT* p = layer.GetPnt(i, 0);
        if (p && wanted(KIND_PNT, i) && PointOutcode(p->GetP(), rect) == 0) return 1;
      }
      return 0;
    case KIND_POL: {
      // The first corner is repeated at the end to close the rectangle, hence five points.
      const _FPOINT corners[5] = {
          {rect.x1, rect.y1}, {rect.x1, rect.y2}, {rect.x2, rect.y2}, {rect.x2, rect.y1}, {rect.x1, rect.y1}};
      for (int i = 1; i <= layer.GetTableCount(KIND_POL); ++i) {
        const _POL* p = layer.GetPol(i, 0);
        if (!p || !wanted(KIND_POL, i) || RectOutcode(p->Box, rect) != 0) continue;
        HxArray<_FPOINT> ring;
        // A polygon whose ring cannot be built is passed over and the search goes on with the next
        // one.
        if (!GetPolPoints(layer, i, ring, 0, 0)) continue;
        if (PolygonsIntersect(corners, 5, ring.GetData(), static_cast<int>(ring.GetSize()))) return 1;
      }
      return 0;
    }
    default:
      return 0;
  }
}

int GetElementPoint(const KvtLayer& layer, int kind, int id, _FPOINT& out) {
  switch (kind) {
    case KIND_NODE:
      if (const _NODE* n = layer.GetNode(id, 0)) return out = n->P, 1;
      return 0;
    case KIND_PNT:
      if (const _PNT* p = layer.GetPnt(id, 0)) return out = p->GetP(), 1;
      return 0;
    case KIND_ARC: {
      const _ARC* a = layer.GetArc(id, 0);
      if (!a) return 0;
      // A positive CP.z marks a label point that is already set, and that point is returned with
      // its z. Otherwise one is computed for this call and not stored in the arc.
      if (a->CP.z > 0) return out = a->CP, 1;
      return GetArcLabelPoint(layer, id, &out, nullptr, nullptr, 0);
    }
    case KIND_POL: {
      const _POL* p = layer.GetPol(id, 0);
      if (!p) return 0;
      // The same rule as for arcs: a set label point wins, and an inner point is computed only
      // when there is none.
      if (p->CP.z > 0) return out = p->CP, 1;
      return GetPolInnerPoint(layer, id, out, 0, 0);
    }
    default:
      return 0;
  }
}

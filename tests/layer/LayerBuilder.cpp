/*
 * Appends live elements to a layer's tables and links them as the arc-node network needs. Each new
 * element reserves room, takes the next ID, raises the table count and the record count of its
 * database together, and only then fills its record. Arc finds or makes its end nodes and enters
 * itself in their lists; Pol marks its side of each boundary arc and enters itself in its parent's
 * child list. The lists are allocated and freed through the layer's own memory calls.
 */
#include "LayerBuilder.h"

#include <cstdlib>
#include <cstring>

#include "db/KvtDb.h"

int LayerBuilder::Node(double x, double y) {
  L.ReserveNodes(1);
  // IDs start at 1, so the first node of an empty layer gets ID 1.
  const int id = L.GetTableCount(KIND_NODE) + 1;
  L.SetTableCount(KIND_NODE, id);
  L.GetDb(KIND_NODE)->SetRecordCount(id);
  _NODE* n = L.GetNode(id, 1);
  n->Status = 1;
  n->P = _FPOINT(x, y, 0);
  return id;
}

// Matches x and y exactly, without tolerance and without z; the lowest matching live ID wins.
int LayerBuilder::NodeAt(const _FPOINT& p) {
  for (int i = 1; i <= L.GetTableCount(KIND_NODE); ++i)
    if (const _NODE* n = L.GetNode(i, 0); n && n->P.x == p.x && n->P.y == p.y) return i;
  return Node(p.x, p.y);
}

void LayerBuilder::AddToNode(int node, int ref) {
  _NODE* n = L.GetNode(node, 1);
  n->A = static_cast<int32_t*>(L.ReallocMem(n->A, n->nA * 4, (n->nA + 1) * 4));
  n->A[n->nA++] = ref;
}

int LayerBuilder::Arc(std::initializer_list<_FPOINT> points) { return Arc(std::vector<_FPOINT>(points)); }

// Needs at least one point, since both ends are read at once. A closed ring finds the same node
// twice, and that node then lists the arc as both +id and -id.
int LayerBuilder::Arc(const std::vector<_FPOINT>& points) {
  const int n1 = NodeAt(points.front());
  const int n2 = NodeAt(points.back());
  L.ReserveArcs(1);
  const int id = L.GetTableCount(KIND_ARC) + 1;
  L.SetTableCount(KIND_ARC, id);
  L.GetDb(KIND_ARC)->SetRecordCount(id);
  _ARC* a = L.GetArc(id, 1);
  a->Status = 1;
  a->N1 = n1;
  a->N2 = n2;
  a->nAP = static_cast<int>(points.size());
  // A point takes 24 bytes, so three vertices need 72.
  a->AP = static_cast<_FPOINT*>(L.ReallocMem(nullptr, 0, a->nAP * 24));
  std::memcpy(a->AP, points.data(), points.size() * 24);
  L.UpdateArcBounds(a);
  AddToNode(n1, id);
  AddToNode(n2, -id);
  return id;
}

int LayerBuilder::Pol(std::initializer_list<int> boundary, int parent) {
  L.ReservePols(1);
  const int id = L.GetTableCount(KIND_POL) + 1;
  L.SetTableCount(KIND_POL, id);
  L.GetDb(KIND_POL)->SetRecordCount(id);
  _POL* p = L.GetPol(id, 1);
  p->Status = 1;
  p->PAR = parent;
  p->nPBA = static_cast<int>(boundary.size());
  p->PBA = static_cast<int32_t*>(L.ReallocMem(nullptr, 0, p->nPBA * 4));
  int i = 0;
  for (int ref : boundary) p->PBA[i++] = ref;
  for (int ref : boundary) {
    _ARC* a = L.GetArc(std::abs(ref), 1);
    // A positive entry has the polygon on the arc's right, a negative one on its left: {-1, 2}
    // sets LA of arc 1 and RA of arc 2. Entries for dead arcs stay in PBA but mark no side.
    if (a && a->Status == 1) (ref > 0 ? a->RA : a->LA) = id;
  }
  L.UpdatePolBounds(p);
  // Parent 0 is a record too, the root, so top-level polygons are listed in the same way.
  _POL* up = L.GetPol(parent, 1);
  up->PCH = static_cast<int32_t*>(L.ReallocMem(up->PCH, up->nPCH * 4, (up->nPCH + 1) * 4));
  up->PCH[up->nPCH++] = id;
  return id;
}

int LayerBuilder::Pnt(double x, double y) {
  L.ReservePnts(1);
  const int id = L.GetTableCount(KIND_PNT) + 1;
  L.SetTableCount(KIND_PNT, id);
  L.GetDb(KIND_PNT)->SetRecordCount(id);
  _PNT* p = L.GetPnt(id, 1);
  p->Status = 1;
  p->SetP(_FPOINT(x, y, 0));
  return id;
}

int LayerBuilder::Union(int kind, std::initializer_list<int> members) {
  std::vector<int> ids(members);
  return L.AddUnion(kind, 1, static_cast<int>(ids.size()), ids.data());
}

void LayerBuilder::Delete(int kind, int id) {
  // As the editing code deletes: the lists go with the status.
  if (_ARC* a = kind == KIND_ARC ? L.GetArc(id, 1) : nullptr) {
    L.FreeMem(a->AP);
    a->AP = nullptr;
    a->nAP = 0;
    a->Status = 0;
  } else if (_NODE* n = kind == KIND_NODE ? L.GetNode(id, 1) : nullptr) {
    L.FreeMem(n->A);
    n->A = nullptr;
    n->nA = 0;
    n->Status = 0;
  } else if (kind == KIND_POL) {
    L.DeletePol(id);
  } else if (_PNT* p = kind == KIND_PNT ? L.GetPnt(id, 1) : nullptr) {
    p->Status = 0;
  }
}

// The first point is repeated at the end, so Arc gives the ring a single node. For (0, 0, 10) the
// ring runs (0,0), (0,10), (10,10), (10,0), (0,0).
std::vector<_FPOINT> SquareRing(double x, double y, double s) {
  return {{x, y}, {x, y + s}, {x + s, y + s}, {x + s, y}, {x, y}};
}

/*
 * Files the triangles of a network in a quad tree, then answers which triangle holds a point and
 * which triangles have given corners. An item carries just a triangle number; corners are fetched
 * afresh through GetTriangle, and the centre of the resulting circle decides the node. Build keeps
 * pointers to the caller's points and triangle source, so both must stay alive until Clear or the
 * next Build. Queries walk the node extents and run the triangle tests at the leaves.
 */
#include "geom/TRIANGLEQuadTree.h"

#include <algorithm>

#include "geom/Tolerance.h"

QuadTreeNode* TRIANGLEQuadTree::DescendToPoint(const _FPOINT& p, QuadTreeNode* start) {
  return DescendByCell(p, start ? start : root);
}

QuadTreeNode* TRIANGLEQuadTree::DescendByExtent(const _FPOINT& p, QuadTreeNode* start) {
  return QuadTreeBase::DescendByExtent(_FRECT(p.x, p.y, p.x, p.y), start ? start : root);
}

QuadTreeNode* TRIANGLEQuadTree::FindNode(QuadTreeItem* item, QuadTreeNode* start) {
  QuadCircle c;
  if (!GetItemTriangle(item, nullptr, nullptr, nullptr, &c)) return nullptr;
  return DescendToPoint(c.centre, start);
}

QuadTreeNode* TRIANGLEQuadTree::FindNodeByExtent(QuadTreeItem* item, QuadTreeNode* start) {
  QuadCircle c;
  if (!GetItemTriangle(item, nullptr, nullptr, nullptr, &c)) return nullptr;
  return DescendByExtent(c.centre, start);
}

// Vertex numbers index points directly, which is why element 0 goes unread. The outputs are
// optional and are written only after all checks pass, so a result of 0 leaves them untouched.
int TRIANGLEQuadTree::GetTriangle(int i, _FPOINT* v0, _FPOINT* v1, _FPOINT* v2, QuadCircle* circle) const {
  if (!triangles || i < 1 || i > triangleCount) return 0;
  int v[3];
  if (!triangles->GetVertexNumbers(i, v)) return 0;
  for (int k : v)
    if (k < 1 || k > pointCount) return 0;
  if (v0) *v0 = points[v[0]];
  if (v1) *v1 = points[v[1]];
  if (v2) *v2 = points[v[2]];
  if (circle) *circle = TriangleBoxCircle(points[v[0]], points[v[1]], points[v[2]]);
  return 1;
}

int TRIANGLEQuadTree::GetItemTriangle(QuadTreeItem* item, _FPOINT* v0, _FPOINT* v1, _FPOINT* v2,
                                      QuadCircle* circle) const {
  return item ? GetTriangle(item->index, v0, v1, v2, circle) : 0;
}

// A null item gives 1 with box untouched. The box comes from the same circle whose centre FindNode
// descends by, so placement and bounds agree.
int TRIANGLEQuadTree::GetItemBounds(QuadTreeItem* item, _FRECT* box) {
  if (!item) return 1;
  QuadCircle c;
  if (!GetItemTriangle(item, nullptr, nullptr, nullptr, &c)) return 0;
  if (box) *box = c.Square();
  return 1;
}

int TRIANGLEQuadTree::Build(int n, const _FPOINT* pts, int t, const TinTriangleSource* tris, FPOINTQuadTree* ptree,
                            int cap) {
  if (n <= 0 || !pts || t <= 0 || !tris) return 0;
  pointCount = n;
  points = pts;
  triangleCount = t;
  triangles = tris;
  pointTree = ptree;
  // Numbering starts at 1, so the bounds must skip element 0.
  _FRECT bounds = BoundsOfPoints(pts + 1, n);
  if (!Init(bounds, t + 10, cap) || !root) return 0;
  for (int i = 1; i <= t; ++i) {
    QuadTreeItem* item = NewItem();
    if (!item) return 0;
    item->index = i;
    // A triangle with a vertex number outside 1..n gets no node; it is left out and the build goes
    // on.
    if (QuadTreeNode* node = FindNode(item, root)) AddItem(node, item, 1, 1);
  }
  return 1;
}

// The codes -2 and -3 concern the start node alone: in the recursion a child's negative result
// just moves the search on, and a miss in all children becomes -1.
int TRIANGLEQuadTree::FindTriangle(const _FPOINT& p, QuadTreeNode* node) {
  if (!node) node = DescendByExtent(p, root);
  if (!node) return -2;
  if (PointInCellTol(p, node->extent) == -1) return -3;
  if (!node->IsLeaf()) {
    for (QuadTreeNode* c : node->child) {
      int r = c ? FindTriangle(p, c) : -1;
      if (r > 0) return r;
    }
    return -1;
  }
  for (QuadTreeItem* it = node->first; it; it = it->next) {
    _FPOINT a, b, c;
    if (!GetItemTriangle(it, &a, &b, &c, nullptr)) continue;
    // The box test spares most of the exact tests; the -1.0 below selects the network's default
    // tolerance.
    if (PointOutcodeEps(p, triangles->GetBox(it->index)) != 0) continue;
    if (triangles->PointInTriangle(p, a, b, c, -1.0) == 1) return it->index;
  }
  return -1;
}

// Appends to head the triangles that have each given point as a corner, so two points select the
// triangles on the edge between them. A null point sets no condition, but with both null nothing
// is collected. A branch is entered when either point lies in it, and the sum of AppendResult over
// the leaves is returned.
int TRIANGLEQuadTree::CollectAtPoints(QuadTreeNode* node, const _FPOINT* a, const _FPOINT* b, QuadTreeNode* head) {
  if (!node) node = root;
  if (!node) return 0;
  bool ain = a && PointInCellTol(*a, node->extent) == 1;
  bool bin = b && PointInCellTol(*b, node->extent) == 1;
  if (!ain && !bin) return 0;
  int added = 0;
  if (!node->IsLeaf()) {
    for (QuadTreeNode* c : node->child)
      if (c) added += CollectAtPoints(c, a, b, head);
    return added;
  }
  auto hasVertex = [](const _FPOINT& p, const _FPOINT v[3]) {
    for (int k = 0; k < 3; ++k)
      if (NearlyEqual(v[k].x, p.x) && NearlyEqual(v[k].y, p.y)) return true;
    return false;
  };
  for (QuadTreeItem* it = node->first; it; it = it->next) {
    _FPOINT v[3];
    if (!GetItemTriangle(it, &v[0], &v[1], &v[2], nullptr)) continue;
    _FRECT box = triangles->GetBox(it->index);
    bool ok = true;
    for (const _FPOINT* p : {a, b})
      if (p && (PointOutcodeEps(*p, box) != 0 || !hasVertex(*p, v))) ok = false;
    if (ok) added += AppendResult(head, it);
  }
  return added;
}

int TRIANGLEQuadTree::TriangleBounds(int i, _FRECT* box) const {
  _FPOINT a, b, c;
  if (!box || !GetTriangle(i, &a, &b, &c, nullptr)) return 0;
  *box = BoxOfPoints(a, b);
  box->x1 = std::min(box->x1, c.x), box->y1 = std::min(box->y1, c.y);
  box->x2 = std::max(box->x2, c.x), box->y2 = std::max(box->y2, c.y);
  return 1;
}

void TRIANGLEQuadTree::Clear() {
  points = nullptr;
  pointCount = triangleCount = 0;
  triangles = nullptr;
  pointTree = nullptr;
  Reset();
}

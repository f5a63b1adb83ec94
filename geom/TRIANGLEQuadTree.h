// Quad tree over the triangles of a triangulated network: the triangle
// holding a point and the triangles having given vertices.
#pragma once

#include "geom/FPOINTQuadTree.h"
#include "geom/QuadTreeShapes.h"

// What the tree reads of a network's triangles (numbered 1..count).
class TinTriangleSource {
public:
  virtual ~TinTriangleSource() = default;
  // The three 1-based vertex numbers of triangle i.
  virtual bool GetVertexNumbers(int i, int v[3]) const = 0;
  // The triangle's bounding box, kept current by the network.
  virtual _FRECT GetBox(int i) const = 0;
  // 1 when p lies in the triangle (edges and vertices within tol count);
  // a negative tol selects the network's default tolerance.
  virtual int PointInTriangle(const _FPOINT& p, const _FPOINT& a, const _FPOINT& b, const _FPOINT& c,
                              double tol) const = 0;
};

class TRIANGLEQuadTree : public QuadTreeBase {
public:
  QuadTreeNode* FindNode(QuadTreeItem* item, QuadTreeNode* start) override;
  int GetItemBounds(QuadTreeItem* item, _FRECT* box) override;
  virtual QuadTreeNode* DescendToPoint(const _FPOINT& p, QuadTreeNode* start);
  virtual QuadTreeNode* FindNodeByExtent(QuadTreeItem* item, QuadTreeNode* start);
  virtual QuadTreeNode* DescendByExtent(const _FPOINT& p, QuadTreeNode* start);

  // points are numbered 1..n (element 0 is not read).
  int Build(int n, const _FPOINT* points, int t, const TinTriangleSource* triangles, FPOINTQuadTree* pointTree,
            int capacity);
  int GetTriangle(int i, _FPOINT* v0, _FPOINT* v1, _FPOINT* v2, QuadCircle* circle) const;
  int GetItemTriangle(QuadTreeItem* item, _FPOINT* v0, _FPOINT* v1, _FPOINT* v2, QuadCircle* circle) const;
  // Triangle number, -1 none, -2 no start node, -3 outside the start node's extent.
  int FindTriangle(const _FPOINT& p, QuadTreeNode* node);
  int CollectAtPoints(QuadTreeNode* node, const _FPOINT* a, const _FPOINT* b, QuadTreeNode* head);
  int TriangleBounds(int i, _FRECT* box) const;
  void Clear();

private:
  int pointCount = 0;
  const _FPOINT* points = nullptr;
  int triangleCount = 0;
  const TinTriangleSource* triangles = nullptr;
  FPOINTQuadTree* pointTree = nullptr;
};

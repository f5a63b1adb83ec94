// Quad tree over an array of points: equal-point look-up within epsilon,
// appending points, radius and nearest-point searches.
#pragma once

#include <vector>

#include "geom/QuadTreeBase.h"

class FPOINTQuadTree : public QuadTreeBase {
public:
  ~FPOINTQuadTree() override;
  FPOINTQuadTree() = default;
  FPOINTQuadTree(const FPOINTQuadTree&) = delete;
  FPOINTQuadTree& operator=(const FPOINTQuadTree&) = delete;

  QuadTreeNode* FindNode(QuadTreeItem* item, QuadTreeNode* start) override;
  virtual const _FPOINT* GetItemPoint(QuadTreeItem* item) const;
  virtual QuadTreeNode* DescendToPoint(const _FPOINT& p, QuadTreeNode* start) const;

  // Indexes the caller's points in place (not owned).
  int Build(int n, _FPOINT* pts, int capacity);
  // An owned, empty array of m points within bounds.
  int BuildEmpty(const _FRECT& bounds, int m, int capacity);
  // Mode 0: |dx|, |dy| <= epsilon; mode 1: single precision within 0.002.
  int FindPoint(const _FPOINT& p, int mode);
  int FindOrAddPoint(const _FPOINT& p);
  int GetCount() const { return count; }
  // With handOver 1 the caller owns the array (delete[]) and the tree forgets it.
  _FPOINT* GetPoints(int handOver);
  int IndexOf(const _FPOINT& p) { return FindPoint(p, 0); }
  int Contains(const _FPOINT& p) { return IndexOf(p) >= 0 ? 1 : 0; }
  QuadTreeItem* FindPointItem(const _FPOINT& p);
  int RemovePoint(const _FPOINT& p);
  void Clear();
  int CollectEqual(const _FPOINT& p, std::vector<int>& out);

  QuadTreeNode* FindEnclosingNode(const _FPOINT& p, double r) const;
  int AddCandidate(QuadTreeNode* head, QuadTreeItem* item, const _FPOINT& centre, double r, int sorted);
  int CollectWithin(QuadTreeNode* node, const _FPOINT& centre, double r, QuadTreeNode* head, int sorted, int limit);
  int CountWithin(const _FPOINT& p, double r, int limit);
  int NearestPoints(const _FPOINT& p, double r0, double rmax, int k, std::vector<_FPOINT>& out);
  unsigned QuadrantOccupancy(const _FPOINT& p, double r, int mode);

private:
  QuadTreeItem* MatchInNode(const _FPOINT& p, int mode);

  int capacity = 0;
  int count = 0;
  _FPOINT* points = nullptr;
  int ownsPoints = 0;
};

// Quad tree over segments between points: each distinct segment is stored
// once whatever its direction (keyed by its bit-identical midpoint); its
// own point tree numbers the segment ends.
#pragma once

#include <memory>
#include <vector>

#include "geom/FPOINTQuadTree.h"
#include "geom/QuadTreeShapes.h"

// first and second are numbers in the point tree, in the direction the segment was first added.
// The circle is saved with them so that a descent needs no end coordinates.
struct LineSegmentRecord {
  int first;
  int second;
  QuadCircle circle;
};

// first and second are the ends of the stored segment that was met, not of the query segment.
struct CrossingRecord {
  _FPOINT first, second, crossing;
};

class LINEQuadTree : public QuadTreeBase {
public:
  LINEQuadTree() = default;
  // Not copyable: segments may point into ownedSegments, and a copied pointer would still refer to
  // the source's table.
  LINEQuadTree(const LINEQuadTree&) = delete;
  LINEQuadTree& operator=(const LINEQuadTree&) = delete;

  QuadTreeNode* FindNode(QuadTreeItem* item, QuadTreeNode* start) override;
  int GetItemBounds(QuadTreeItem* item, _FRECT* box) override;
  virtual int GetItemSegment(QuadTreeItem* item, _FPOINT* a, _FPOINT* b, QuadCircle* circle);
  virtual QuadTreeNode* DescendToPoint(const _FPOINT& p, QuadTreeNode* start);
  virtual QuadTreeNode* FindNodeByExtent(QuadTreeItem* item, QuadTreeNode* start);
  virtual QuadTreeNode* DescendByExtent(const _FPOINT& p, QuadTreeNode* start);

  // Segments come later through AddSegment when segments is null.
  int Build(int n, _FPOINT* points, int s, LineSegmentRecord* segments, int capacity);
  // Takes bounds in place of points, since later insertions have no point array to derive them
  // from. Returns 0 when either count is not positive.
  int BuildEmpty(const _FRECT& bounds, int pointCapacity, int s, int capacity);
  int AddSegment(const _FPOINT& a, const _FPOINT& b);
  QuadTreeItem* FindSegmentItem(const _FPOINT& a, const _FPOINT& b);
  int FindSegment(const _FPOINT& a, const _FPOINT& b);
  int IndexOf(const _FPOINT& a, const _FPOINT& b) { return FindSegment(a, b); }
  int HasSegment(const _FPOINT& a, const _FPOINT& b) { return FindSegment(a, b) >= 0 ? 1 : 0; }
  int RemoveSegment(const _FPOINT& a, const _FPOINT& b);
  int GetSegment(int index, _FPOINT* a, _FPOINT* b, QuadCircle* circle);
  // Null when out of range; otherwise a pointer into the table, which Clear or another build makes
  // stale.
  const LineSegmentRecord* GetSegmentRecord(int index) const;
  // Counts records, including those whose item RemoveSegment has taken out, so it is the upper
  // limit for indices and not the number of live segments.
  int GetSegmentCount() const { return segmentCount; }
  // Null until AddSegment has first needed it, and again after Clear.
  FPOINTQuadTree* GetPointTree() const { return pointTree.get(); }
  void Clear();

  // Segments with an end within tol of the query centre (leaves only).
  int CollectAtPoint(QuadTreeNode* node, const QuadCircle& query, QuadTreeNode* head, double tol);
  int CollectNearCircle(QuadTreeNode* node, const QuadCircle& query, QuadTreeNode* head);
  QuadTreeItem* FindSegmentThrough(QuadTreeNode* node, const _FPOINT& p);
  int CollectCrossings(const _FPOINT& a, const _FPOINT& b, std::vector<CrossingRecord>* out);
  int HasCrossing(const _FPOINT& a, const _FPOINT& b) { return CollectCrossings(a, b, nullptr) > 0 ? 1 : 0; }

private:
  template <typename Accept>
  int CollectLeaves(QuadTreeNode* node, const QuadCircle& query, QuadTreeNode* head, Accept accept);

  // The number of points given to Build, or the capacity given to BuildEmpty.
  int pointCount = 0;
  _FPOINT* points = nullptr;
  int segmentCapacity = 0;
  int segmentCount = 0;
  // Either the caller's array or ownedSegments.data(). Resizing ownedSegments without setting this
  // again would leave it dangling.
  LineSegmentRecord* segments = nullptr;
  std::vector<LineSegmentRecord> ownedSegments;
  std::unique_ptr<FPOINTQuadTree> pointTree;
  _FRECT bounds;
};

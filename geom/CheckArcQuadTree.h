// Quad tree over the segments of a vector layer's arcs, for crossing checks.
#pragma once

#include "geom/QuadTreeBase.h"

struct ArcSegmentRecord {
  int arc;
  int vertex;
  int flag;  // the caller's
  _FRECT box;
};

// What the tree reads of the layer: the vertices v and v + 1 of an arc in use.
class ArcVertexSource {
public:
  virtual ~ArcVertexSource() = default;
  // false when the arc's status is not 1 or the vertices do not exist.
  virtual bool GetArcSegment(int arc, int vertex, _FPOINT& a, _FPOINT& b) const = 0;
};

class CheckArcQuadTree : public QuadTreeBase {
public:
  QuadTreeNode* FindNode(QuadTreeItem* item, QuadTreeNode* start) override;
  int GetItemBounds(QuadTreeItem* item, _FRECT* box) override;
  QuadTreeNode* DescendToPoint(const _FPOINT& p, QuadTreeNode* start) const;
  QuadTreeNode* DescendByBox(const _FRECT& box, QuadTreeNode* start) const;
  QuadTreeNode* FindNodeByBox(QuadTreeItem* item, QuadTreeNode* start) const;

  // Records whose box centre lies outside the root stay in the root's list.
  int Build(const ArcVertexSource* layer, const _FRECT& bounds, int m, const ArcSegmentRecord* records,
            int capacity);
  int GetRecord(int j, ArcSegmentRecord* out) const;
  int GetItemRecord(QuadTreeItem* item, ArcSegmentRecord* out) const;
  int GetSegmentEnds(const ArcSegmentRecord& record, _FPOINT* a, _FPOINT* b) const;

private:
  const ArcVertexSource* layer = nullptr;
  int count = 0;
  const ArcSegmentRecord* records = nullptr;
};

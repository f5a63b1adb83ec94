/*
 * Files each segment in the leaf that holds its midpoint and answers lookups, removals and circle,
 * point or crossing queries from those leaf lists. A record holds two point numbers and a circle,
 * so end coordinates are read through GetItemSegment and GetSegment from the point tree. Build or
 * BuildEmpty comes first; AddSegment then creates the point tree on first need, numbers both ends,
 * writes the record and hangs an item on its leaf. Queries gather their hits in a list that starts
 * at a caller's head node.
 */
#include "geom/LINEQuadTree.h"

#include <algorithm>
#include <cmath>

#include "geom/SegmentCross.h"

QuadTreeNode* LINEQuadTree::DescendToPoint(const _FPOINT& p, QuadTreeNode* start) {
  return DescendByCell(p, start ? start : root);
}

QuadTreeNode* LINEQuadTree::DescendByExtent(const _FPOINT& p, QuadTreeNode* start) {
  return QuadTreeBase::DescendByExtent(_FRECT(p.x, p.y, p.x, p.y), start ? start : root);
}

// Descends by the midpoint saved in the record, the same key FindSegmentItem computes from the
// ends. The two must agree, or a stored segment would be looked for in the wrong leaf.
QuadTreeNode* LINEQuadTree::FindNode(QuadTreeItem* item, QuadTreeNode* start) {
  QuadCircle c;
  if (!GetItemSegment(item, nullptr, nullptr, &c)) return nullptr;
  return DescendToPoint(c.centre, start);
}

QuadTreeNode* LINEQuadTree::FindNodeByExtent(QuadTreeItem* item, QuadTreeNode* start) {
  QuadCircle c;
  if (!GetItemSegment(item, nullptr, nullptr, &c)) return nullptr;
  return DescendByExtent(c.centre, start);
}

// Each output may be null and is then skipped. On 0 the outputs are not all untouched: a is
// already written when the second index proves out of range.
int LINEQuadTree::GetSegment(int index, _FPOINT* a, _FPOINT* b, QuadCircle* circle) {
  if (index < 0 || index >= segmentCount || !pointTree) return 0;
  const _FPOINT* pts = pointTree->GetPoints(0);
  const int n = pointTree->GetCount();
  if (!pts) return 0;
  const LineSegmentRecord& r = segments[index];
  if (a) {
    if (r.first < 0 || r.first >= n) return 0;
    *a = pts[r.first];
  }
  if (b) {
    if (r.second < 0 || r.second >= n) return 0;
    *b = pts[r.second];
  }
  if (circle) *circle = r.circle;
  return 1;
}

int LINEQuadTree::GetItemSegment(QuadTreeItem* item, _FPOINT* a, _FPOINT* b, QuadCircle* circle) {
  return item ? GetSegment(item->index, a, b, circle) : 0;
}

// A null item gives 1 and leaves box alone; 0 means that the ends of a real item could not be
// read.
int LINEQuadTree::GetItemBounds(QuadTreeItem* item, _FRECT* box) {
  if (!item) return 1;
  _FPOINT a, b;
  if (!GetItemSegment(item, &a, &b, nullptr)) return 0;
  if (box) *box = BoxOfPoints(a, b);
  return 1;
}

const LineSegmentRecord* LINEQuadTree::GetSegmentRecord(int index) const {
  return (index >= 0 && index < segmentCount) ? &segments[index] : nullptr;
}

// Both arrays are kept by pointer, not copied, so they must outlive their use here. With segs
// given the table counts as full from the start, and AddSegment can then find segments but not
// append any.
int LINEQuadTree::Build(int n, _FPOINT* pts, int s, LineSegmentRecord* segs, int cap) {
  if (n <= 0 || !pts || s <= 0) return 0;
  pointCount = n;
  points = pts;
  bounds = BoundsOfPoints(pts, n);
  _FRECT b = bounds;
  if (!Init(b, s + 10, cap) || !root) return 0;
  if (segs) {
    segments = segs;
    segmentCapacity = segmentCount = s;
    for (int j = 0; j < s; ++j) {
      QuadTreeItem* item = NewItem();
      if (!item) return 0;
      item->index = j;
      if (QuadTreeNode* node = FindNode(item, root)) AddItem(node, item, 1, 1);
    }
  } else {
    // Slots beyond s leave room for AddSegment, which stops one short of the capacity: s = 5 gives
    // 15 slots, of which 14 can be filled.
    ownedSegments.assign(static_cast<size_t>(s) + 10, LineSegmentRecord{});
    segments = ownedSegments.data();
    segmentCapacity = s + 10;
    segmentCount = 0;
  }
  return 1;
}

int LINEQuadTree::BuildEmpty(const _FRECT& bx, int pointCapacity, int s, int cap) {
  if (pointCapacity <= 0 || s <= 0) return 0;
  pointCount = pointCapacity;
  points = nullptr;
  bounds = bx;
  _FRECT b = bx;
  if (!Init(b, s + 10, cap) || !root) return 0;
  ownedSegments.assign(static_cast<size_t>(s) + 10, LineSegmentRecord{});
  segments = ownedSegments.data();
  segmentCapacity = s + 10;
  segmentCount = 0;
  return 1;
}

// Returns the index of the segment, old or new, or -1 on failure. A segment already present in
// either direction gives its existing index and adds nothing.
int LINEQuadTree::AddSegment(const _FPOINT& a, const _FPOINT& b) {
  int found = FindSegment(a, b);
  if (found >= 0) return found;
  if (!pointTree) {
    auto tree = std::make_unique<FPOINTQuadTree>();
    // After BuildEmpty points is null, so the point tree starts empty and pointCount serves as its
    // capacity.
    int ok = points ? tree->Build(pointCount, points, 50) : tree->BuildEmpty(bounds, pointCount, 50);
    if (!ok) return -1;
    pointTree = std::move(tree);
  }
  // Tested before the ends are numbered, so that a full table does not add points for a segment it
  // refuses.
  if (segmentCount + 1 >= segmentCapacity) return -1;
  LineSegmentRecord& r = segments[segmentCount];
  r.first = pointTree->FindOrAddPoint(a);
  r.second = pointTree->FindOrAddPoint(b);
  if (r.first < 0 || r.second < 0) return -1;
  // The count has to rise and the circle has to be stored before FindNode runs: GetSegment rejects
  // an index at or above segmentCount, and the descent reads the saved circle.
  ++segmentCount;
  r.circle = SegmentCircle(a, b);
  QuadTreeItem* item = NewItem();
  if (!item) return -1;
  item->index = segmentCount - 1;
  QuadTreeNode* node = FindNode(item, root);
  if (!node) return -1;
  AddItem(node, item, 1, 1);
  return item->index;
}

// Looks in a single leaf, the one its midpoint leads to. The epsilon test on the ends chooses
// among the items of that leaf and does not widen the search to neighbours.
QuadTreeItem* LINEQuadTree::FindSegmentItem(const _FPOINT& a, const _FPOINT& b) {
  QuadTreeNode* node = DescendToPoint(SegmentCircle(a, b).centre, root);
  if (!node) return nullptr;
  auto same = [this](const _FPOINT& p, const _FPOINT& q) {
    return std::fabs(p.x - q.x) <= epsilon && std::fabs(p.y - q.y) <= epsilon;
  };
  for (QuadTreeItem* it = node->first; it; it = it->next) {
    _FPOINT p, q;
    if (!GetItemSegment(it, &p, &q, nullptr)) continue;
    if ((same(p, a) && same(q, b)) || (same(p, b) && same(q, a))) return it;
  }
  return nullptr;
}

int LINEQuadTree::FindSegment(const _FPOINT& a, const _FPOINT& b) {
  QuadTreeItem* it = FindSegmentItem(a, b);
  return it ? it->index : -1;
}

// Takes only the item out of its leaf. The record keeps its slot and segmentCount stays, so the
// indices of other segments do not shift.
int LINEQuadTree::RemoveSegment(const _FPOINT& a, const _FPOINT& b) {
  QuadTreeItem* it = FindSegmentItem(a, b);
  return it ? RemoveItem(it->node, it, 0) : 0;
}

void LINEQuadTree::Clear() {
  points = nullptr;
  pointCount = 0;
  segments = nullptr;
  ownedSegments.clear();
  segmentCount = segmentCapacity = 0;
  pointTree.reset();
  Reset();
}

// Shared walk of the Collect methods: prunes by extent, then offers each item of a reached leaf to
// accept. A null node means the root. The result is head->count, the running total and not the
// yield of this subtree, so head must start zeroed and may gather several calls.
template <typename Accept>
int LINEQuadTree::CollectLeaves(QuadTreeNode* node, const QuadCircle& query, QuadTreeNode* head, Accept accept) {
  if (!node) node = root;
  if (!node || !CircleTouchesBox(query, node->extent)) return head->count;
  if (!node->IsLeaf()) {
    for (QuadTreeNode* c : node->child)
      if (c) CollectLeaves(c, query, head, accept);
    return head->count;
  }
  for (QuadTreeItem* it = node->first; it; it = it->next)
    if (accept(it)) AppendResult(head, it);
  return head->count;
}

// The query circle only decides which leaves are visited, while tol decides the match. A radius
// smaller than tol can therefore miss ends in leaves the circle does not touch.
int LINEQuadTree::CollectAtPoint(QuadTreeNode* node, const QuadCircle& query, QuadTreeNode* head, double tol) {
  return CollectLeaves(node, query, head, [&](QuadTreeItem* it) {
    _FPOINT a, b;
    return GetItemSegment(it, &a, &b, nullptr) &&
           (PointsWithin(a, query.centre, tol) || PointsWithin(b, query.centre, tol));
  });
}

// Compares circles only, so a hit may still lie clear of the query; CollectCrossings tests each
// one further.
int LINEQuadTree::CollectNearCircle(QuadTreeNode* node, const QuadCircle& query, QuadTreeNode* head) {
  return CollectLeaves(node, query, head, [&](QuadTreeItem* it) {
    QuadCircle c;
    return GetItemSegment(it, nullptr, nullptr, &c) && CirclesOverlap(c, query);
  });
}

// Returns the first hit in child and list order, not the best of several. The tiny radius just
// lets the box test accept a point lying on a cell's edge.
QuadTreeItem* LINEQuadTree::FindSegmentThrough(QuadTreeNode* node, const _FPOINT& p) {
  if (!node) node = root;
  QuadCircle q;
  q.centre = _FPOINT(p.x, p.y, 0);
  q.radius = 1e-10;
  if (!node || !CircleTouchesBox(q, node->extent)) return nullptr;
  if (!node->IsLeaf()) {
    for (QuadTreeNode* c : node->child)
      if (QuadTreeItem* r = c ? FindSegmentThrough(c, p) : nullptr) return r;
    return nullptr;
  }
  for (QuadTreeItem* it = node->first; it; it = it->next) {
    _FPOINT a, b;
    if (GetItemSegment(it, &a, &b, nullptr) && PointOnSegment(a, b, p) == 1) return it;
  }
  return nullptr;
}

// Counts crossings away from the ends of a-b; out may be null and is otherwise emptied first, even
// when nothing is found. For a = (0,0), b = (4,4) the stored segment (0,4)-(4,0) counts with
// crossing (2,2), while (4,4)-(8,0) is skipped because it shares b.
int LINEQuadTree::CollectCrossings(const _FPOINT& a, const _FPOINT& b, std::vector<CrossingRecord>* out) {
  if (out) out->clear();
  QuadTreeNode head{};
  if (CollectNearCircle(root, SegmentCircle(a, b), &head) == 0) return 0;
  auto differ = [this](const _FPOINT& p, const _FPOINT& q) {
    return std::fabs(p.x - q.x) > epsilon || std::fabs(p.y - q.y) > epsilon;
  };
  int n = 0;
  // The hits are chained through nextResult inside the tree's own items, so this list must be used
  // up before another collection relinks them.
  for (QuadTreeItem* it = head.first; it; it = it->nextResult) {
    _FPOINT p, q;
    if (!GetItemSegment(it, &p, &q, nullptr)) continue;
    if (RectOutcodeEps(BoxOfPoints(a, b), BoxOfPoints(p, q)) != 0) continue;
    if (!(differ(a, p) && differ(a, q) && differ(b, p) && differ(b, q))) continue;
    _FPOINT x;
    if (SegmentCrossPoint(a, b, p, q, &x) != 0 && differ(x, a) && differ(x, b)) {
      ++n;
      if (out) out->push_back(CrossingRecord{p, q, x});
    }
  }
  return n;
}

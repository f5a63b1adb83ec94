/*
 * Indexes an array of points by a quad tree whose items hold array indices, so each look-up goes
 * from a position down to a node, through the node's item list to an index, and from there to the
 * coordinates. The array is either the caller's or one the tree owns, and ownsPoints decides who
 * frees it. Radius searches climb from the node of the centre to a cell that encloses the search
 * square, then walk down again and chain the hits to a temporary head node through nextResult.
 * Each hit's distance is stored in the item itself, so a later search overwrites it.
 */
#include "geom/FPOINTQuadTree.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "geom/QuadTreeShapes.h"

FPOINTQuadTree::~FPOINTQuadTree() {
  if (ownsPoints) delete[] points;
}

// Checks the index against count, not capacity. Once GetPoints(1) or Clear has set count to 0, an
// item still in the tree yields null instead of a read through the dropped array.
const _FPOINT* FPOINTQuadTree::GetItemPoint(QuadTreeItem* item) const {
  if (!item || item->index < 0 || item->index >= count) return nullptr;
  return &points[item->index];
}

QuadTreeNode* FPOINTQuadTree::DescendToPoint(const _FPOINT& p, QuadTreeNode* start) const {
  return DescendByCell(p, start ? start : root);
}

QuadTreeNode* FPOINTQuadTree::FindNode(QuadTreeItem* item, QuadTreeNode* start) {
  const _FPOINT* p = GetItemPoint(item);
  return p ? DescendToPoint(*p, start) : nullptr;
}

int FPOINTQuadTree::Build(int n, _FPOINT* pts, int cap) {
  if (n <= 0 || !pts) return 0;
  // count must be set before the loop: FindNode reaches the coordinates through GetItemPoint,
  // which refuses an index that is not below count.
  capacity = count = n;
  points = pts;
  ownsPoints = 0;
  _FRECT bounds = BoundsOfPoints(pts, n);
  if (!Init(bounds, n + 10, cap) || !root) return 0;
  for (int i = 0; i < n; ++i) {
    QuadTreeItem* item = NewItem();
    if (!item) return 0;
    item->index = i;
    if (QuadTreeNode* node = FindNode(item, root)) AddItem(node, item, 1, 1);
  }
  return 1;
}

int FPOINTQuadTree::BuildEmpty(const _FRECT& bounds, int m, int cap) {
  if (m <= 0) return 0;
  _FRECT b = bounds;
  if (!Init(b, m + 10, cap) || !root) return 0;
  _FPOINT* pts = new (std::nothrow) _FPOINT[static_cast<size_t>(m)];
  if (!pts) return 0;
  if (ownsPoints) delete[] points;
  points = pts;
  ownsPoints = 1;
  // capacity is fixed here; the array does not grow, and FindOrAddPoint returns -1 once m points
  // are in it.
  capacity = m;
  count = 0;
  return 1;
}

// Compares the items of the one node p descends to and returns the first match in list order, not
// the nearest. A mode other than 0 and 1 matches nothing.
QuadTreeItem* FPOINTQuadTree::MatchInNode(const _FPOINT& p, int mode) {
  QuadTreeNode* node = DescendToPoint(p, root);
  if (!node) return nullptr;
  for (QuadTreeItem* it = node->first; it; it = it->next) {
    const _FPOINT* q = GetItemPoint(it);
    if (!q) continue;
    if (mode == 0) {
      if (std::fabs(q->x - p.x) <= epsilon && std::fabs(q->y - p.y) <= epsilon) return it;
    } else if (mode == 1) {
      // Both coordinates are rounded to float before the subtraction. Near 1,000,000 floats lie
      // 0.0625 apart, so 1000000.00 and 1000000.03 become the same value and match although they
      // differ by more than 0.002.
      float dx = static_cast<float>(q->x) - static_cast<float>(p.x);
      float dy = static_cast<float>(q->y) - static_cast<float>(p.y);
      if (std::fabs(dx) <= 0.002f && std::fabs(dy) <= 0.002f) return it;
    }
  }
  return nullptr;
}

int FPOINTQuadTree::FindPoint(const _FPOINT& p, int mode) {
  QuadTreeItem* it = MatchInNode(p, mode);
  return it ? it->index : -1;
}

QuadTreeItem* FPOINTQuadTree::FindPointItem(const _FPOINT& p) { return MatchInNode(p, 0); }

int FPOINTQuadTree::FindOrAddPoint(const _FPOINT& p) {
  int found = FindPoint(p, 0);
  if (found >= 0) return found;
  if (count >= capacity || !points) return -1;
  points[count] = p;
  // Raised before FindNode, because GetItemPoint would reject the new index otherwise.
  ++count;
  QuadTreeItem* item = NewItem();
  if (!item) return -1;
  item->index = count - 1;
  QuadTreeNode* node = FindNode(item, root);
  if (!node) return -1;
  AddItem(node, item, 1, 1);
  return count - 1;
}

_FPOINT* FPOINTQuadTree::GetPoints(int handOver) {
  _FPOINT* p = points;
  // capacity keeps its value after the hand-over; it is the null array that makes FindOrAddPoint
  // refuse new points.
  if (handOver == 1) {
    points = nullptr;
    count = 0;
    ownsPoints = 0;
  }
  return p;
}

// Takes the item out of the tree but leaves the array and count as they are, so the indices of the
// other points stay valid.
int FPOINTQuadTree::RemovePoint(const _FPOINT& p) {
  QuadTreeItem* it = FindPointItem(p);
  return it ? RemoveItem(it->node, it, 0) : 0;
}

void FPOINTQuadTree::Clear() {
  if (ownsPoints) delete[] points;
  points = nullptr;
  ownsPoints = 0;
  count = capacity = 0;
  Reset();
}

// Exact comparison, without epsilon. Indices are appended to out, which is not emptied, so the
// returned size includes whatever it held before.
int FPOINTQuadTree::CollectEqual(const _FPOINT& p, std::vector<int>& out) {
  if (QuadTreeNode* node = DescendToPoint(p, root))
    for (QuadTreeItem* it = node->first; it; it = it->next)
      if (const _FPOINT* q = GetItemPoint(it); q && q->x == p.x && q->y == p.y) out.push_back(it->index);
  return static_cast<int>(out.size());
}

// Climbs until the square of half-width r around p fits in the cell. At the root the climb ends
// even if the square sticks out.
QuadTreeNode* FPOINTQuadTree::FindEnclosingNode(const _FPOINT& p, double r) const {
  QuadTreeNode* node = DescendToPoint(p, root);
  if (!node) node = root;
  while (node && SquareInCell(node->cell, p, r) != 2 && node->parent) node = node->parent;
  return node;
}

// Returns 0 for an item without a point. A return of 1 does not mean that the item was added: one
// beyond r, or one that no child of a divided head encloses, gives 1 as well. A distance of
// exactly r is accepted.
int FPOINTQuadTree::AddCandidate(QuadTreeNode* head, QuadTreeItem* item, const _FPOINT& centre, double r,
                                 int sorted) {
  const _FPOINT* p = GetItemPoint(item);
  if (!p) return 0;
  if (!head->IsLeaf()) {
    QuadTreeNode* target = nullptr;
    for (QuadTreeNode* c : head->child)
      if (c && SquareInCell(c->cell, *p, 0) == 2) {
        target = c;
        break;
      }
    if (!target) return 1;
    head = target;
  }
  item->distance = Distance2D(*p, centre);
  if (item->distance > r) return 1;
  // Stops at the first result strictly farther away, so equal distances keep their order of
  // arrival: with 2, 5, 5 in the list, another 5 is appended.
  if (sorted == 1 && head->first) {
    for (QuadTreeItem* it = head->first; it; it = it->nextResult)
      if (it->distance > item->distance) return InsertResult(head, it, item, 1);
  }
  return AppendResult(head, item);
}

int FPOINTQuadTree::CollectWithin(QuadTreeNode* node, const _FPOINT& centre, double r, QuadTreeNode* head,
                                  int sorted, int limit) {
  if (!node) return head->count;
  for (QuadTreeItem* it = node->first; it; it = it->next) {
    AddCandidate(head, it, centre, r, sorted);
    if (limit > 0 && head->count > limit) return head->count;
  }
  for (QuadTreeNode* c : node->child) {
    // The recursion passes no limit, so a child's subtree is collected whole before the count is
    // tested here. With a limit, the result can exceed it by more than one and then just tells
    // that there are more.
    if (c && SquareInCell(c->cell, centre, r) != 0) CollectWithin(c, centre, r, head, sorted, -1);
    if (limit > 0 && head->count > limit) return head->count;
  }
  return head->count;
}

int FPOINTQuadTree::CountWithin(const _FPOINT& p, double r, int limit) {
  if (!root) return 0;
  QuadTreeNode head{};
  return CollectWithin(FindEnclosingNode(p, r), p, r, &head, 0, limit);
}

// Searches with a growing radius until k points are found or rmax is reached: r0 = 5 and rmax =
// 100 give 5, 10, 20, 40, 80, 100.
int FPOINTQuadTree::NearestPoints(const _FPOINT& p, double r0, double rmax, int k, std::vector<_FPOINT>& out) {
  out.clear();
  if (!root) return 0;
  // An rmax below r0 means no bound of the caller's: the distance to the farthest corner of the
  // root cell takes its place, which covers the whole tree.
  if (r0 > rmax) {
    _FPOINT c[4];
    root->cell.GetCorners(c);
    rmax = 0;
    for (const _FPOINT& q : c) rmax = std::max(rmax, Distance2D(p, q));
  }
  double r = r0;
  QuadTreeNode head{};
  for (;;) {
    // The wider circle meets the same items again, so each pass starts from an empty result list.
    head = QuadTreeNode{};
    QuadTreeNode* node = FindEnclosingNode(p, r);
    if (!node) break;
    CollectWithin(node, p, r, &head, 0, -1);
    if (head.count >= k || r >= rmax) break;
    r = std::min(2 * r, rmax);
    if (!(r > 0)) break;  // a zero start radius never grows
  }
  std::vector<_FPOINT> found;
  for (QuadTreeItem* it = head.first; it; it = it->nextResult) found.push_back(*GetItemPoint(it));
  auto nearer = [&p](const _FPOINT& a, const _FPOINT& b) {
    double da = (a.x - p.x) * (a.x - p.x) + (a.y - p.y) * (a.y - p.y);
    double db = (b.x - p.x) * (b.x - p.x) + (b.y - p.y) * (b.y - p.y);
    return da < db;
  };
  std::stable_sort(found.begin(), found.end(), nearer);
  // Cut to k only if the radius grew. When the first pass at r0 finds 7 points for k = 3, all 7
  // are returned.
  if (r != r0 && k >= 0 && static_cast<size_t>(k) < found.size()) found.resize(static_cast<size_t>(k));
  out = found;
  return static_cast<int>(out.size());
}

// Sets one bit per occupied sector around p: four quadrants in mode 4, each halved at |dy| = r/2
// in mode 8. For r = 10 in mode 8, the offset (3, -7) sets 4 and (3, -2) sets 8. An offset on an
// axis goes to the first branch that takes it, and points equal to p do not count.
unsigned FPOINTQuadTree::QuadrantOccupancy(const _FPOINT& p, double r, int mode) {
  if (!root || (mode != 4 && mode != 8)) return 0;
  QuadTreeNode head{};
  CollectWithin(FindEnclosingNode(p, r), p, r, &head, 0, -1);
  unsigned bits = 0;
  const unsigned all = mode == 4 ? 15u : 255u;
  for (QuadTreeItem* it = head.first; it; it = it->nextResult) {
    const _FPOINT* q = GetItemPoint(it);
    double dx = q->x - p.x, dy = q->y - p.y;
    if (dx == 0 && dy == 0) continue;
    bool far = std::fabs(dy) > r / 2;
    if (dx >= 0 && dy >= 0) bits |= mode == 4 ? 1u : (dy > r / 2 ? 1u : 2u);
    else if (dx >= 0 && dy <= 0) bits |= mode == 4 ? 2u : (far ? 4u : 8u);
    else if (dx <= 0 && dy >= 0) bits |= mode == 4 ? 4u : (dy > r / 2 ? 16u : 32u);
    else bits |= mode == 4 ? 8u : (far ? 64u : 128u);
    if (bits == all) return all;
  }
  return bits;
}

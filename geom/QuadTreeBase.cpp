/*
 * Stores items in a quad tree whose nodes and items come from reusable pools. Init makes the root;
 * AddItem then links an item into a node, widens extents up through the parents and may call
 * SplitNode, which asks the virtual FindNode where each item goes. A node's cell is its fixed
 * share of the plane, while its extent also covers items that stick out; there is one descent for
 * each. Result lists use their own pair of links in the same items, so an item can sit in a node
 * and in one result list at once.
 */
#include "geom/QuadTreeBase.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "geom/Outcode.h"
#include "util/HxFormat.h"

namespace {
constexpr double kCellTol = 1e-10;
constexpr int kFirstBlock = 64;
constexpr int kLargestBlock = 1 << 16;
// Cells at this limit keep more items than nodeCapacity; without it, coincident points could drive
// splitting ever deeper.
constexpr double kSmallestHalfCell = 0.001;

void Widen(_FRECT& r, const _FRECT& b) {
  r.x1 = std::min(r.x1, b.x1);
  r.y1 = std::min(r.y1, b.y1);
  r.x2 = std::max(r.x2, b.x2);
  r.y2 = std::max(r.y2, b.y2);
}
}  // namespace

template <typename T>
T* TreeRecordPool<T>::New() {
  if (used >= capacity) {
    // A new block is as large as all earlier ones together: 64, 64, 128, 256, up to 65536 records.
    int size = sizes.empty() ? kFirstBlock : std::min(capacity, kLargestBlock);
    T* block = new (std::nothrow) T[size];
    if (!block) return nullptr;
    blocks.emplace_back(block);
    sizes.push_back(size);
    capacity += size;
  }
  T* r = At(used++);
  // Records come round again after Rewind, so each is cleared when handed out, not just when its
  // block is allocated.
  std::memset(static_cast<void*>(r), 0, sizeof(T));
  return r;
}

template <typename T>
T* TreeRecordPool<T>::At(int k) const {
  // The limit is used, not capacity, so records given back by Rewind can't be reached. With blocks
  // of 64 and 64, k = 100 becomes entry 36 of the second.
  if (k < 0 || k >= used) return nullptr;
  for (size_t b = 0; b < blocks.size(); ++b) {
    if (k < sizes[b]) return &blocks[b][k];
    k -= sizes[b];
  }
  return nullptr;
}

template class TreeRecordPool<QuadTreeItem>;
template class TreeRecordPool<QuadTreeNode>;

int TreeBase::SetRoot(QuadTreeNode* node) {
  // A tree that already has a root refuses another; Reset has to come first.
  if (root) return 0;
  root = node;
  return 1;
}

// Pointers to items and nodes taken before this call must be dropped, since the pools hand the
// same records out again.
int TreeBase::Reset() {
  root = nullptr;
  items.Rewind();
  nodes.Rewind();
  return 1;
}

// Both answers are nonzero, so compare with 1 instead of testing for truth.
int PointInCellTol(const _FPOINT& p, const _FRECT& b) {
  return (b.x1 - kCellTol <= p.x && p.x <= b.x2 + kCellTol && b.y1 - kCellTol <= p.y && p.y <= b.y2 + kCellTol)
             ? 1
             : -1;
}

unsigned PointOutcodeXYEps(double x, double y, const _FRECT& b) {
  return OutcodeOf(x, y, b.x1 - kCellTol, b.y1 - kCellTol, b.x2 + kCellTol, b.y2 + kCellTol);
}
unsigned PointOutcodeEps(const _FPOINT& p, const _FRECT& b) { return PointOutcodeXYEps(p.x, p.y, b); }
unsigned RectOutcodeEps(const _FRECT& a, const _FRECT& b) { return RectOutcodeTol(a, b, kCellTol); }

int QuadTreeBase::Init(_FRECT& bounds, int expectedItems, int capacity) {
  (void)expectedItems;  // pools grow on demand
  if (capacity <= 10) nodeCapacity = capacity;
  QuadTreeNode* node = NewNode();
  if (!node) return 0;
  // Both margins are taken before the bounds change, so opposite sides move equally: 0 to 200
  // becomes -2 to 202.
  double dx = (bounds.x2 - bounds.x1) / 100, dy = (bounds.y2 - bounds.y1) / 100;
  bounds.x1 -= dx, bounds.y1 -= dy, bounds.x2 += dx, bounds.y2 += dy;
  node->extent = node->cell = bounds;
  return SetRoot(node);
}

// The item must not be linked in a node already, as its old links are overwritten. With a capacity
// of 50, the 51st item triggers the split.
int QuadTreeBase::AddItem(QuadTreeNode* node, QuadTreeItem* item, int update, int split) {
  if (!item || !node) return 0;
  item->next = nullptr;
  item->prev = node->last;
  if (node->last) node->last->next = item;
  else node->first = item;
  node->last = item;
  ++node->count;
  item->node = node;
  if (update == 1) UpdateBounds(node, item, 1);
  if (split == 1 && node->count > nodeCapacity) return SplitNode(node);
  return 1;
}

// The node must be the one holding the item; this isn't checked. Extents and item->node stay as
// they were, so a caller that needs a tighter extent calls UpdateBounds afterwards.
int QuadTreeBase::RemoveItem(QuadTreeNode* node, QuadTreeItem* item, int /*flag*/) {
  if (!node || !item) return 0;
  if (item->prev) item->prev->next = item->next;
  else node->first = item->next;
  if (item->next) item->next->prev = item->prev;
  else node->last = item->prev;
  --node->count;
  item->next = item->prev = nullptr;
  return 1;
}

// y grows upwards: for the cell (0, 0, 8, 8), quadrant 0 is (0, 4, 4, 8).
_FRECT QuadTreeBase::QuadrantCell(const _FRECT& c, int j) {
  double xm = (c.x2 + c.x1) / 2, ym = (c.y2 + c.y1) / 2, hx = (c.x2 - c.x1) / 2, hy = (c.y2 - c.y1) / 2;
  switch (j) {
    case 0: return _FRECT(xm - hx, ym, xm, ym + hy);
    case 1: return _FRECT(xm, ym, xm + hx, ym + hy);
    case 2: return _FRECT(xm - hx, ym - hy, xm, ym);
    default: return _FRECT(xm, ym - hy, xm + hx, ym);
  }
}

// Splits one level only: items move down with splitting off, so a crowded child waits for a later
// insertion. The result is 1 even when the node stays whole.
int QuadTreeBase::SplitNode(QuadTreeNode* node) {
  if (!node->IsLeaf()) return 1;
  const _FRECT& c = node->cell;
  if ((c.x2 - c.x1) / 2 <= kSmallestHalfCell || (c.y2 - c.y1) / 2 <= kSmallestHalfCell) return 1;
  for (int j = 0; j < 4; ++j) {
    QuadTreeNode* child = NewNode();
    if (!child) {
      // Clearing the links makes the node a leaf again with its items intact; children already
      // taken stay in the pool until Reset.
      for (QuadTreeNode*& k : node->child) k = nullptr;
      return 1;
    }
    child->parent = node;
    child->cell = child->extent = QuadrantCell(c, j);
    node->child[j] = child;
  }
  for (QuadTreeItem* it = node->first; it;) {
    // Read before the move, because AddItem resets the item's next link.
    QuadTreeItem* next = it->next;
    QuadTreeNode* target = FindNode(it, node);
    if (target && target != node) {
      RemoveItem(node, it, 0);
      AddItem(target, it, 0, 0);
    }
    it = next;
  }
  // The items moved without updating extents. The parent is reset first and the children then
  // widen it again; the other order would discard what they added.
  UpdateBounds(node, nullptr, 1);
  for (QuadTreeNode* child : node->child) UpdateBounds(child, nullptr, 1);
  return 1;
}

int QuadTreeBase::UpdateBounds(QuadTreeNode* node, QuadTreeItem* item, int mode) {
  // A tree without item bounds answers 0 here, and its extents remain equal to the cells.
  if (!GetItemBounds(nullptr, nullptr)) return 0;
  _FRECT box;
  if (item) {
    if (!GetItemBounds(item, &box)) return 0;
    if (mode == 1) {
      Widen(node->extent, box);
      PropagateExtent(node);
      return 1;
    }
    const _FRECT& e = node->extent;
    // Widen copies coordinates unchanged, so exact comparison shows whether this item's box
    // reaches a side of the extent. If it touches none, it didn't shape the extent and no rebuild
    // is needed.
    if (box.x1 != e.x1 && box.y1 != e.y1 && box.x2 != e.x2 && box.y2 != e.y2) return 0;
  }
  node->extent = node->cell;
  for (QuadTreeItem* it = node->first; it; it = it->next)
    if (GetItemBounds(it, &box)) Widen(node->extent, box);
  PropagateExtent(node);
  return 1;
}

QuadTreeNode* QuadTreeBase::PropagateExtent(QuadTreeNode* node) {
  for (QuadTreeNode* a = node->parent; a; a = a->parent) {
    const _FRECT &n = node->extent;
    _FRECT& e = a->extent;
    // Stopping here relies on every ancestor already covering its children; the ancestor returned
    // needed no change.
    if (n.x1 >= e.x1 && e.x2 >= n.x2 && n.y1 >= e.y1 && e.y2 >= n.y2) return a;
    Widen(e, n);
  }
  return nullptr;
}

QuadTreeNode* QuadTreeBase::DescendByCell(const _FPOINT& p, QuadTreeNode* start) {
  if (!start || PointInCellTol(p, start->cell) != 1) return nullptr;
  // A point on a shared edge passes for several children and the lowest number wins: (4, 4) in a
  // cell from 0 to 8 goes to child 0.
  for (QuadTreeNode* c : start->child)
    if (QuadTreeNode* r = DescendByCell(p, c)) return r;
  return start;
}

// Widened sibling extents can overlap, so a box may reach several children; their parent is then
// the lowest node that covers all the answers.
QuadTreeNode* QuadTreeBase::DescendByExtent(const _FRECT& box, QuadTreeNode* start) {
  if (!start || RectOutcodeEps(box, start->extent) != 0) return nullptr;
  QuadTreeNode* only = nullptr;
  int answers = 0;
  for (QuadTreeNode* c : start->child) {
    if (QuadTreeNode* r = DescendByExtent(box, c)) {
      only = r;
      ++answers;
    }
  }
  return answers == 1 ? only : start;
}

int QuadTreeBase::AppendResult(QuadTreeNode* head, QuadTreeItem* item) {
  if (!item) return 0;
  item->nextResult = nullptr;
  item->prevResult = head->last;
  if (head->last) head->last->nextResult = item;
  else head->first = item;
  head->last = item;
  ++head->count;
  return 1;
}

// The anchor must already be in head's list. Any value of before other than 1 inserts after it.
int QuadTreeBase::InsertResult(QuadTreeNode* head, QuadTreeItem* anchor, QuadTreeItem* item, int before) {
  if (!anchor || !item) return 0;
  if (before == 1) {
    item->nextResult = anchor;
    item->prevResult = anchor->prevResult;
    // The old neighbour is relinked while anchor->prevResult still points to it.
    if (anchor->prevResult) anchor->prevResult->nextResult = item;
    else head->first = item;
    anchor->prevResult = item;
  } else {
    item->prevResult = anchor;
    item->nextResult = anchor->nextResult;
    if (anchor->nextResult) anchor->nextResult->prevResult = item;
    else head->last = item;
    anchor->nextResult = item;
  }
  ++head->count;
  return 1;
}

int QuadTreeBase::RemoveResult(QuadTreeNode* head, QuadTreeItem* item) {
  if (!head || !item) return 0;
  if (item->prevResult) item->prevResult->nextResult = item->nextResult;
  else head->first = item->nextResult;
  if (item->nextResult) item->nextResult->prevResult = item->prevResult;
  else head->last = item->prevResult;
  --head->count;
  item->nextResult = item->prevResult = nullptr;
  return 1;
}

// n counts from 0; a position past the end gives null, and a negative one gives the first item.
QuadTreeItem* QuadTreeBase::ItemAtPosition(QuadTreeNode* node, int n) {
  QuadTreeItem* it = node ? node->first : nullptr;
  for (; it && n > 0; --n) it = it->next;
  return it;
}

QuadTreeItem* QuadTreeBase::ResultAtPosition(QuadTreeNode* head, int n) {
  QuadTreeItem* it = head ? head->first : nullptr;
  for (; it && n > 0; --n) it = it->nextResult;
  return it;
}

QuadTreeItem* QuadTreeBase::FirstItem(QuadTreeNode* node) const {
  if (!node) node = root;
  if (!node) return nullptr;
  if (node->count > 0) return node->first;
  for (QuadTreeNode* c : node->child)
    if (c)
      if (QuadTreeItem* it = FirstItem(c)) return it;
  return nullptr;
}

void QuadTreeBase::GetBounds(_FRECT& box) const { box = root ? root->cell : _FRECT(); }

// Counters and text accumulate over the recursion, so the caller sets them up once. Items left in
// a node with children count as an error, as does a stored count that differs from the linked
// items.
int QuadTreeBase::CheckTree(QuadTreeNode* node, int depth, int childNumber, int& maxDepth, int& nodeCount,
                            int& errors, std::u16string& text) const {
  if (!node) return errors;
  int n = 0;
  for (QuadTreeItem* it = node->first; it; it = it->next) ++n;
  if (!node->IsLeaf() && node->count > 0) {
    HxAppendFormat(text, u"TREE ERROR %3d-%d nNode:%d nPtr:%d\r\n", depth, childNumber, node->count, n);
    ++errors;
  }
  if (node->count != n) {
    HxAppendFormat(text, u"PTR ERROR  %3d-%d nNode:%d nPtr:%d\r\n", depth, childNumber, node->count, n);
    ++errors;
  }
  for (int j = 0; j < 4; ++j)
    if (node->child[j]) CheckTree(node->child[j], depth + 1, j + 1, maxDepth, nodeCount, errors, text);
  if (maxDepth < depth) maxDepth = depth;
  ++nodeCount;
  return errors;
}

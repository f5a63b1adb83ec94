// The common core of the quad trees over elements kept in arrays owned by
// someone else: record pools, node and item records, insertion, splitting
// at more than the node capacity, node extents, result lists and the
// consistency check. Items carry only an element index; the concrete trees
// give positions and extents through virtual operations.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "util/HxRecords.h"

struct QuadTreeNode;

struct QuadTreeItem {
  QuadTreeItem* next;
  QuadTreeItem* prev;
  QuadTreeItem* nextResult;
  QuadTreeItem* prevResult;
  QuadTreeNode* node;
  int index;
  double distance;
};

// A node, also used (zero-filled by the caller) as the head of a result list.
struct QuadTreeNode {
  QuadTreeNode* parent;
  int count;
  QuadTreeItem* first;
  QuadTreeItem* last;
  QuadTreeNode* child[4];  // 0 upper-left, 1 upper-right, 2 lower-left, 3 lower-right
  _FRECT extent;           // the cell widened to the elements stored beneath
  _FRECT cell;

  bool IsLeaf() const { return child[0] == nullptr; }
};

// Fixed records handed out from blocks that never move and are freed together.
// Blocks start small and grow geometrically.
template <typename T>
class TreeRecordPool {
public:
  // A zero-filled record, or null when memory runs out.
  T* New();
  void Rewind() { used = 0; }
  int Used() const { return used; }
  T* At(int k) const;

private:
  std::vector<std::unique_ptr<T[]>> blocks;
  std::vector<int> sizes;
  int capacity = 0;
  int used = 0;
};

class TreeBase {
public:
  virtual ~TreeBase() = default;
  virtual int UpdateBounds(QuadTreeNode* /*node*/, QuadTreeItem* /*item*/, int /*mode*/) { return 0; }
  virtual int SplitNode(QuadTreeNode* /*node*/) { return 1; }

  QuadTreeItem* NewItem() { return items.New(); }
  QuadTreeNode* NewNode() { return nodes.New(); }
  int SetRoot(QuadTreeNode* node);
  // Empties the tree for reuse; the pool blocks stay.
  int Reset();
  int GetItemCount() const { return items.Used(); }
  int GetNodeCount() const { return nodes.Used(); }
  QuadTreeItem* ItemAt(int k) const { return items.At(k); }
  QuadTreeNode* NodeAt(int k) const { return nodes.At(k); }

  int nodeCapacity = 50;
  QuadTreeNode* root = nullptr;
  double epsilon = 1e-10;

private:
  TreeRecordPool<QuadTreeItem> items;
  TreeRecordPool<QuadTreeNode> nodes;
};

class QuadTreeBase : public TreeBase {
public:
  int UpdateBounds(QuadTreeNode* node, QuadTreeItem* item, int mode) override;
  int SplitNode(QuadTreeNode* node) override;
  // The node an item belongs to, searching from start (the root when null).
  virtual QuadTreeNode* FindNode(QuadTreeItem* /*item*/, QuadTreeNode* /*start*/) { return nullptr; }
  // Asked with a null item: 1 when the tree keeps item bounds.
  virtual int GetItemBounds(QuadTreeItem* /*item*/, _FRECT* /*box*/) { return 0; }

  QuadTreeNode* GetRoot() const { return root; }
  // Widens bounds by 1% on every side (written back) and makes the root.
  int Init(_FRECT& bounds, int expectedItems, int capacity);
  int AddItem(QuadTreeNode* node, QuadTreeItem* item, int update, int split);
  int RemoveItem(QuadTreeNode* node, QuadTreeItem* item, int flag);

  static QuadTreeItem* NextItem(QuadTreeItem* item) { return item ? item->next : nullptr; }
  static QuadTreeItem* PrevItem(QuadTreeItem* item) { return item ? item->prev : nullptr; }
  static QuadTreeItem* NextResult(QuadTreeItem* item) { return item ? item->nextResult : nullptr; }
  static QuadTreeItem* PrevResult(QuadTreeItem* item) { return item ? item->prevResult : nullptr; }
  static int AppendResult(QuadTreeNode* head, QuadTreeItem* item);
  static int InsertResult(QuadTreeNode* head, QuadTreeItem* anchor, QuadTreeItem* item, int before);
  static int RemoveResult(QuadTreeNode* head, QuadTreeItem* item);
  static QuadTreeItem* ItemAtPosition(QuadTreeNode* node, int n);
  static QuadTreeItem* ResultAtPosition(QuadTreeNode* head, int n);
  QuadTreeItem* FirstItem(QuadTreeNode* node) const;
  void GetBounds(_FRECT& box) const;
  // Appends "TREE ERROR" / "PTR ERROR" lines for inconsistent nodes.
  int CheckTree(QuadTreeNode* node, int depth, int childNumber, int& maxDepth, int& nodeCount, int& errors,
                std::u16string& text) const;

  static QuadTreeNode* PropagateExtent(QuadTreeNode* node);
  // The deepest node from start whose cell holds p within 1e-10 (children 0..3 first).
  static QuadTreeNode* DescendByCell(const _FPOINT& p, QuadTreeNode* start);
  // From start: null outside the extent; the one child's answer when exactly
  // one child answers, otherwise start itself.
  static QuadTreeNode* DescendByExtent(const _FRECT& box, QuadTreeNode* start);
  static _FRECT QuadrantCell(const _FRECT& cell, int j);
};

// The family's fixed 1e-10 tests.
int PointInCellTol(const _FPOINT& p, const _FRECT& box);  // 1 inside, -1 outside
unsigned PointOutcodeXYEps(double x, double y, const _FRECT& box);
unsigned PointOutcodeEps(const _FPOINT& p, const _FRECT& box);
unsigned RectOutcodeEps(const _FRECT& a, const _FRECT& b);

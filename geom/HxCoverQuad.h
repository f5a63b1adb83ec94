// Quad-tree covers: (id, box) or (id, point) entries stored in every leaf
// whose cell they touch; a leaf splits at its 33rd entry unless at depth 8,
// or unless half or more of its entries reach over its middle (a split would
// store those in all four children again and part nothing).
// Searches mark ids in a byte flag buffer (indexes beyond it are skipped)
// or collect them.
#pragma once

#include <memory>
#include <set>
#include <vector>

#include "platform/win/WinTypes.h"
#include "util/HxRecords.h"

constexpr int kCoverQuadMaxDepth = 8;
constexpr size_t kCoverQuadLeafCapacity = 32;

struct HxCoverQuadItem {
  int id;
  _FRECT box;
};
struct HxCoverPointItem {
  int id;
  _FPOINT point;
};

// A node of either tree; children lower-left, upper-left, lower-right, upper-right.
template <typename Item>
struct HxCoverQuadNodeT {
  _FRECT cell;
  std::unique_ptr<HxCoverQuadNodeT> child[4];
  std::vector<Item> items;
  int depth = 0;
  size_t overMiddle = 0;  // entries of a leaf that touch its middle point

  bool IsLeaf() const { return !child[0]; }
  int Add(const Item& item);
  // Visits the leaves whose cell the query touches; returns the sum of visit's counts.
  template <typename Touches, typename Visit>
  int Walk(Touches touches, Visit visit) const;
};

using HxCoverQuadNode = HxCoverQuadNodeT<HxCoverQuadItem>;
using HxCoverPointNode = HxCoverQuadNodeT<HxCoverPointItem>;

class HxCoverQuad {
public:
  HxCoverQuad() = default;
  HxCoverQuad(const _FRECT& box, size_t length) { Init(box, length); }
  virtual ~HxCoverQuad() = default;

  void Init(const _FRECT& box, size_t length);
  int IsReady() const { return root ? 1 : 0; }
  int Add(int id, const _FRECT& box);
  // flags null: the own buffer, cleared first (when it has a length).
  int Search(const _FRECT& box, std::vector<BYTE>* flags);
  int SearchAtPoint(const _FPOINT& p, std::vector<BYTE>* flags);
  int SearchPoint(const _FPOINT& p, std::vector<int>& ids) const;
  int SearchRect(const _FRECT& box, std::vector<int>& ids) const;
  int SearchPointSet(const _FPOINT& p, std::set<int>& ids);
  int SearchRectSet(const _FRECT& box, std::set<int>& ids);
  // Entries whose id lies in lo..hi: box search marks flags[id - lo], point search flags[id].
  int MarkRectInRange(const _FRECT& box, std::vector<BYTE>& flags, int lo, int hi) const;
  int MarkPointInRange(const _FPOINT& p, std::vector<BYTE>& flags, int lo, int hi) const;
  std::vector<BYTE>& Flags() { return flags; }

private:
  int SetFromOwnFlags(std::set<int>& ids);
  std::vector<BYTE>* ChooseFlags(std::vector<BYTE>* given);

  std::unique_ptr<HxCoverQuadNode> root;
  std::vector<BYTE> flags;
};

class HxCoverQuadP {
public:
  HxCoverQuadP() = default;
  explicit HxCoverQuadP(const _FRECT& box) { Init(box); }
  virtual ~HxCoverQuadP() = default;

  void Init(const _FRECT& box);
  int IsReady() const { return root ? 1 : 0; }
  int Add(int id, const _FPOINT& p);
  int Search(const _FRECT& box, std::vector<BYTE>* flags) const;
  // Every entry of the leaves whose cell holds p, without testing the entries.
  int SearchAtPoint(const _FPOINT& p, std::vector<BYTE>* flags) const;

private:
  std::unique_ptr<HxCoverPointNode> root;
};

/*
 * Stores entries in a quad tree and answers point and box queries by walking down to the leaves
 * the query touches. Add copies an entry into each leaf whose cell it touches and splits crowded
 * leaves; Walk visits leaf entries, and the searches pass it a cell test and an exact entry test.
 * Because an entry can sit in several leaves, returned counts are visits, not distinct ids. Init
 * has to come first: without a root, adds and searches return 0.
 */
#include "geom/HxCoverQuad.h"

#include <algorithm>

#include "geom/Outcode.h"

namespace {

bool Touches(const _FRECT& cell, const HxCoverQuadItem& e) { return RectOutcode(e.box, cell) == 0; }
bool Touches(const _FRECT& cell, const HxCoverPointItem& e) { return PointOutcode(e.point, cell) == 0; }

// Whether an entry of a cell touches the cell's middle point, and so all four
// of its children.
bool OverMiddle(const _FRECT& cell, const HxCoverQuadItem& e) {
  const _FPOINT middle(cell.x1 + (cell.x2 - cell.x1) / 2, cell.y1 + (cell.y2 - cell.y1) / 2);
  return PointOutcode(middle, e.box) == 0;
}
// Only a point exactly on the middle touches all four children; one on a single middle line
// touches two.
bool OverMiddle(const _FRECT& cell, const HxCoverPointItem& e) {
  return e.point.x == cell.x1 + (cell.x2 - cell.x1) / 2 && e.point.y == cell.y1 + (cell.y2 - cell.y1) / 2;
}

// The middle is computed exactly as in OverMiddle, so neighbouring children share their edge
// without a gap. For a cell 0..8 by 0..8, child 1 is x 0..4, y 4..8.
_FRECT ChildCell(const _FRECT& c, int j) {
  double xm = c.x1 + (c.x2 - c.x1) / 2, ym = c.y1 + (c.y2 - c.y1) / 2;
  switch (j) {
    case 0: return _FRECT(c.x1, c.y1, xm, ym);
    case 1: return _FRECT(c.x1, ym, xm, c.y2);
    case 2: return _FRECT(xm, c.y1, c.x2, ym);
    default: return _FRECT(xm, ym, c.x2, c.y2);
  }
}

// Ids that cannot be marked are skipped silently, yet the searches still count their entries.
void Mark(std::vector<BYTE>* flags, int id) {
  if (flags && id >= 0 && static_cast<size_t>(id) < flags->size()) (*flags)[id] = 1;
}

}  // namespace

template <typename Item>
int HxCoverQuadNodeT<Item>::Add(const Item& item) {
  // At the root this drops an entry outside the tree's box, since the box never grows; in a child
  // it filters what the parent hands to all four.
  if (!Touches(cell, item)) return 0;
  if (!IsLeaf()) {
    for (auto& c : child) c->Add(item);
    return 1;
  }
  items.push_back(item);
  if (OverMiddle(cell, item)) ++overMiddle;
  // The depth limit also ends the recursion for many equal points, which no split can part.
  if (depth >= kCoverQuadMaxDepth || items.size() <= kCoverQuadLeafCapacity) return 1;
  // Entries over the middle go into every child: when they are half or more,
  // splitting would multiply them down to the lowest depth and part few.
  if (overMiddle * 2 >= items.size()) return 1;
  // With 33 entries, 16 over the middle lead to a split (32 < 33) and 17 do not (34 >= 33). A leaf
  // that stays whole is tested again at its next entry. All four children must exist before
  // entries are handed down.
  for (int j = 0; j < 4; ++j) {
    child[j] = std::make_unique<HxCoverQuadNodeT>();
    child[j]->cell = ChildCell(cell, j);
    child[j]->depth = depth + 1;
  }
  for (auto& c : child)
    for (auto it = items.rbegin(); it != items.rend(); ++it) c->Add(*it);
  // Inner nodes hold no entries; Walk reads items in leaves only, so anything left here would
  // never be found.
  items.clear();
  items.shrink_to_fit();
  overMiddle = 0;
  return 1;
}

template <typename Item>
template <typename TouchesQuery, typename Visit>
int HxCoverQuadNodeT<Item>::Walk(TouchesQuery touches, Visit visit) const {
  if (!touches(cell)) return 0;
  if (!IsLeaf()) {
    int n = 0;
    for (const auto& c : child) n += c->Walk(touches, visit);
    return n;
  }
  int n = 0;
  // Reads back to front. As a split hands entries down in reverse, those are then visited in the
  // order they were added.
  for (auto it = items.rbegin(); it != items.rend(); ++it) n += visit(*it);
  return n;
}

// The header only declares Add, so other files link to the bodies made here. Walk is a template of
// its own, instantiated by the searches below.
template struct HxCoverQuadNodeT<HxCoverQuadItem>;
template struct HxCoverQuadNodeT<HxCoverPointItem>;

// Replaces the whole tree, dropping earlier entries. Flags may keep old marks until the next
// search that uses the own buffer.
void HxCoverQuad::Init(const _FRECT& box, size_t length) {
  root = std::make_unique<HxCoverQuadNode>();
  root->cell = box;
  flags.resize(length, 0);
}

int HxCoverQuad::Add(int id, const _FRECT& box) { return root ? root->Add(HxCoverQuadItem{id, box}) : 0; }

// A given buffer is not cleared, so marks from several searches can gather in it.
std::vector<BYTE>* HxCoverQuad::ChooseFlags(std::vector<BYTE>* given) {
  if (given) return given;
  if (flags.empty()) return nullptr;
  std::fill(flags.begin(), flags.end(), 0);
  return &flags;
}

int HxCoverQuad::Search(const _FRECT& box, std::vector<BYTE>* given) {
  if (!root) return 0;
  std::vector<BYTE>* f = ChooseFlags(given);
  // A box stored in three leaves that the query touches adds 3 to the result but sets one flag.
  return root->Walk([&](const _FRECT& cell) { return RectOutcode(box, cell) == 0; },
                    [&](const HxCoverQuadItem& e) {
                      if (RectOutcode(e.box, box) != 0) return 0;
                      Mark(f, e.id);
                      return 1;
                    });
}

int HxCoverQuad::SearchAtPoint(const _FPOINT& p, std::vector<BYTE>* given) {
  if (!root) return 0;
  std::vector<BYTE>* f = ChooseFlags(given);
  return root->Walk([&](const _FRECT& cell) { return PointOutcode(p, cell) == 0; },
                    [&](const HxCoverQuadItem& e) {
                      if (PointOutcode(p, e.box) != 0) return 0;
                      Mark(f, e.id);
                      return 1;
                    });
}

// Appends to ids without clearing them. An id can repeat when p lies on an edge shared by leaves.
int HxCoverQuad::SearchPoint(const _FPOINT& p, std::vector<int>& ids) const {
  if (!root) return 0;
  return root->Walk([&](const _FRECT& cell) { return PointOutcode(p, cell) == 0; },
                    [&](const HxCoverQuadItem& e) {
                      if (PointOutcode(p, e.box) != 0) return 0;
                      ids.push_back(e.id);
                      return 1;
                    });
}

int HxCoverQuad::SearchRect(const _FRECT& box, std::vector<int>& ids) const {
  if (!root) return 0;
  return root->Walk([&](const _FRECT& cell) { return RectOutcode(box, cell) == 0; },
                    [&](const HxCoverQuadItem& e) {
                      if (RectOutcode(e.box, box) != 0) return 0;
                      ids.push_back(e.id);
                      return 1;
                    });
}

// Passing the ids through the flags removes repeats, so n counts distinct flagged ids, including
// ones the set already held.
int HxCoverQuad::SetFromOwnFlags(std::set<int>& ids) {
  int n = 0;
  for (size_t i = flags.size(); i-- > 0;)
    if (flags[i]) {
      ids.insert(static_cast<int>(i));
      ++n;
    }
  return n;
}

// Without a flag buffer there is nowhere to gather ids, so the tree is not searched.
int HxCoverQuad::SearchPointSet(const _FPOINT& p, std::set<int>& ids) {
  if (flags.empty()) return 0;
  SearchAtPoint(p, nullptr);
  return SetFromOwnFlags(ids);
}

int HxCoverQuad::SearchRectSet(const _FRECT& box, std::set<int>& ids) {
  if (flags.empty()) return 0;
  Search(box, nullptr);
  return SetFromOwnFlags(ids);
}

int HxCoverQuad::MarkRectInRange(const _FRECT& box, std::vector<BYTE>& out, int lo, int hi) const {
  if (!root) return 0;
  return root->Walk([&](const _FRECT& cell) { return RectOutcode(box, cell) == 0; },
                    [&](const HxCoverQuadItem& e) {
                      if (RectOutcode(e.box, box) != 0 || e.id < lo || e.id > hi) return 0;
                      // With lo 100 and hi 149, id 120 marks out[20], and 50 bytes hold the whole
                      // range.
                      Mark(&out, e.id - lo);
                      return 1;
                    });
}

int HxCoverQuad::MarkPointInRange(const _FPOINT& p, std::vector<BYTE>& out, int lo, int hi) const {
  if (!root) return 0;
  return root->Walk([&](const _FRECT& cell) { return PointOutcode(p, cell) == 0; },
                    [&](const HxCoverQuadItem& e) {
                      if (PointOutcode(p, e.box) != 0 || e.id < lo || e.id > hi) return 0;
                      Mark(&out, e.id);
                      return 1;
                    });
}

void HxCoverQuadP::Init(const _FRECT& box) {
  root = std::make_unique<HxCoverPointNode>();
  root->cell = box;
}

int HxCoverQuadP::Add(int id, const _FPOINT& p) { return root ? root->Add(HxCoverPointItem{id, p}) : 0; }

int HxCoverQuadP::Search(const _FRECT& box, std::vector<BYTE>* flags) const {
  if (!root) return 0;
  return root->Walk([&](const _FRECT& cell) { return RectOutcode(box, cell) == 0; },
                    [&](const HxCoverPointItem& e) {
                      if (PointOutcode(e.point, box) != 0) return 0;
                      Mark(flags, e.id);
                      return 1;
                    });
}

// The result depends on how far the tree has split: up to 32 points stay in the root, so any p
// inside its box returns them all.
int HxCoverQuadP::SearchAtPoint(const _FPOINT& p, std::vector<BYTE>* flags) const {
  if (!root) return 0;
  return root->Walk([&](const _FRECT& cell) { return PointOutcode(p, cell) == 0; },
                    [&](const HxCoverPointItem& e) {
                      Mark(flags, e.id);
                      return 1;
                    });
}

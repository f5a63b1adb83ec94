// The boxes of a layer's elements in a grid, one for each kind (arcs,
// polygons, nodes, points), so that a view reads only the elements whose
// boxes can meet it. Each grid is made on the first question after a change
// and answers for the layer as it stood then; what it was made from is kept
// as a change stamp (the layer's change serial, which every edit, undo and
// redo renews; the count of arc and polygon boxes the layer's bounds steps
// changed; and the table's array, counts and generation, which every
// growth, load, pack and freeing renews), and a question under another
// stamp makes it again. Readers may ask at once: a grid is made under the
// kind's lock, and a grid in use is never changed. The polygons' paint
// order (their places in the walk of the polygon tree) is kept the same way,
// under the polygons' stamp.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "util/HxRecords.h"

class KvtLayer;
class SegmentBoxGrid;

// A layer's polygons in paint order, as a walk of the polygon tree gives them:
// order[k] = (ID, level); the places of ID in order are
// places[start[ID]] up to places[start[ID + 1]] (one place at most but in
// a damaged tree, where a polygon listed twice may come at two levels).
struct LayerPaintOrder {
  std::vector<std::pair<int, int>> order;
  std::vector<int> start;
  std::vector<int> places;
  // The places of ID (none for an ID out of range).
  std::pair<const int*, const int*> PlacesOf(int id) const {
    if (id < 0 || static_cast<size_t>(id) + 1 >= start.size()) return {nullptr, nullptr};
    return {places.data() + start[static_cast<size_t>(id)], places.data() + start[static_cast<size_t>(id) + 1]};
  }
};

class LayerSpatialIndex {
public:
  // What a grid is made from: the table as it stands.
  struct Stamp {
    int64_t serial = -1;
    const void* records = nullptr;
    int count = -1;
    int capacity = -1;
    int stored = -1;
    uint32_t generation = 0;
    uint64_t boxWrites = 0;
    bool operator==(const Stamp&) const = default;
  };
  // Writes the box of every ID 1..n into boxes[ID - 1] (n = boxes.size() on return).
  using BoxesOf = std::function<void(std::vector<_FRECT>& boxes)>;

  // Writes the walk's (ID, level) pairs in paint order into order.
  using PaintOrderOf = std::function<void(std::vector<std::pair<int, int>>& order)>;


  LayerSpatialIndex();
  ~LayerSpatialIndex();
  LayerSpatialIndex(const LayerSpatialIndex&) = delete;
  LayerSpatialIndex& operator=(const LayerSpatialIndex&) = delete;

  // The IDs (1..n, ascending, dead and hidden ones among them) of the
  // elements of the kind (table index 0-3) whose boxes may meet the box,
  // into ids (emptied first): every element whose box meets it is among
  // them. The grid is made again from `boxes` when the stamp is not the
  // one it was made under. false when the grid would give no fewer than
  // the whole table (a box over the whole extent, a small table): then ids
  // is empty and the caller reads every ID.
  bool Candidates(int index, const Stamp& stamp, const BoxesOf& boxes, const _FRECT& box,
                  std::vector<int>& ids) const;

  // The paint order, walked again with `walk` when the stamp is not the
  // one it was walked under; kept unchanged while in use.
  std::shared_ptr<const LayerPaintOrder> PolygonPaintOrder(const Stamp& stamp, const PaintOrderOf& walk) const;

  // An arc's or polygon's box changed (the layer's bounds steps tell).
  void BoxChanged() { m_boxWrites.fetch_add(1, std::memory_order_relaxed); }
  uint64_t BoxWrites() const { return m_boxWrites.load(std::memory_order_relaxed); }

private:
  struct Slot {
    std::mutex lock;
    Stamp stamp;
    std::shared_ptr<const SegmentBoxGrid> grid;  // null for a table too small to list
    _FRECT extent;
    bool hasExtent = false;
  };
  mutable std::array<Slot, 4> m_slots;
  struct OrderSlot {
    std::mutex lock;
    Stamp stamp;
    std::shared_ptr<const LayerPaintOrder> order;
  };
  mutable OrderSlot m_paintOrder;
  std::atomic<uint64_t> m_boxWrites{0};
};

// The IDs of the kind's elements (arcs, nodes, polygons, points) whose boxes
// may meet the box, ascending, from the layer's index (made on the first
// question after a change): every element whose box meets it is among them,
// dead and hidden ones may be. false when the index gives no fewer than the
// whole table: ids is then empty and the caller reads every ID. Readers may
// ask at once.
bool ElementsInBox(const KvtLayer& layer, int kind, const _FRECT& box, std::vector<int>& ids);

// The layer's polygons in paint order as `walk` gives them (a walk of the
// polygon tree), kept by the index until the layer changes (walked again on
// the first question after); null for a layer without an index.
std::shared_ptr<const LayerPaintOrder> PolygonPaintOrder(const KvtLayer& layer,
                                                         const LayerSpatialIndex::PaintOrderOf& walk);

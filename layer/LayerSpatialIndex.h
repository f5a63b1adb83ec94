// The boxes of a layer's elements in a grid, one for each kind (arcs,
// polygons, nodes, points), so that a view reads only the elements whose
// boxes can meet it. Each grid is made on the first question after a change
// and answers for the layer as it stood then; what it was made from is kept
// as a change stamp (the layer's change serial, which every edit, undo and
// redo renews; the count of arc and polygon boxes the layer's bounds steps
// changed; and the table's array, counts and generation, which every
// growth, load, pack and freeing renews), and a question under another
// stamp makes it again. Readers may ask at once: a grid is made under the
// kind's lock, and a grid in use is never changed.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "util/HxRecords.h"

class SegmentBoxGrid;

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
  std::atomic<uint64_t> m_boxWrites{0};
};

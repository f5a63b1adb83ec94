/*
 * Answers box queries from one grid per element kind, and keeps the polygons' paint order beside
 * them. A query builds a stamp from the layer and table, and the slot rebuilds its grid under its
 * lock only when that stamp differs from the one it holds. The search itself runs outside the lock
 * on a shared pointer. Small tables and boxes covering the whole extent are refused, which sends
 * the caller to a full walk.
 */
#include "layer/LayerSpatialIndex.h"

#include <algorithm>

#include "geom/SegmentBoxGrid.h"
#include "layer/KvtLayer.h"
#include "layer/LayerElementTables.h"

namespace {

// Below this many elements a walk over the table is as quick as a grid.
constexpr int kSmallTable = 64;

}  // namespace

LayerSpatialIndex::LayerSpatialIndex() = default;
LayerSpatialIndex::~LayerSpatialIndex() = default;

bool LayerSpatialIndex::Candidates(int index, const Stamp& stamp, const BoxesOf& boxesOf, const _FRECT& box,
                                   std::vector<int>& ids) const {
  ids.clear();
  if (index < 0 || index >= static_cast<int>(m_slots.size())) return false;
  Slot& slot = m_slots[static_cast<size_t>(index)];
  std::shared_ptr<const SegmentBoxGrid> grid;
  _FRECT extent;
  {
    // The lock spans the rebuild, so readers asking at once wait for one build instead of each
    // making their own. boxesOf must not query the same slot, because the mutex is not recursive.
    const std::lock_guard<std::mutex> hold(slot.lock);
    if (!(slot.stamp == stamp)) {
      std::vector<_FRECT> boxes;
      boxesOf(boxes);
      slot.grid.reset();
      slot.hasExtent = false;
      if (static_cast<int>(boxes.size()) >= kSmallTable) {
        auto made = std::make_shared<const SegmentBoxGrid>(boxes);
        slot.hasExtent = made->Extent(slot.extent);
        slot.grid = std::move(made);
      }
      // Stamped for a small table too, so its boxes are not gathered again until something
      // changes.
      slot.stamp = stamp;
    }
    if (!slot.grid || !slot.hasExtent) return false;
    // The copied pointer keeps this grid alive after the unlock, even if another reader replaces
    // the slot's grid meanwhile.
    grid = slot.grid;
    extent = slot.extent;
  }
  // A box over the whole extent reads the whole table.
  const double qx0 = std::min(box.x1, box.x2), qx1 = std::max(box.x1, box.x2);
  const double qy0 = std::min(box.y1, box.y2), qy1 = std::max(box.y1, box.y2);
  // With an extent of 0 to 10 on both axes, a box from -1 to 11 is refused, while one from 2 to 11
  // goes on because its low edge lies past 0.
  if (!(qx0 > extent.x1 || qx1 < extent.x2 || qy0 > extent.y1 || qy1 < extent.y2)) return false;
  grid->BoxCandidates(box, ids);
  // The grid numbers its boxes from 0, the elements from 1.
  for (int& id : ids) ++id;
  return true;
}

// The walk runs under the lock and must not ask this index for the paint order again. A new object
// is made for each new stamp, so an order still held by a caller stays as it was.
std::shared_ptr<const LayerPaintOrder> LayerSpatialIndex::PolygonPaintOrder(
    const Stamp& stamp, const PaintOrderOf& walk) const {
  OrderSlot& slot = m_paintOrder;
  const std::lock_guard<std::mutex> hold(slot.lock);
  if (slot.order && slot.stamp == stamp) return slot.order;
  auto made = std::make_shared<LayerPaintOrder>();
  walk(made->order);
  // Each ID's places, by ID (counted, then filled in place order).
  int top = 0;
  for (const auto& [id, level] : made->order) top = std::max(top, id);
  // Two entries past the top ID leave room for the end of its range. For the IDs 2, 1, 2 the sums
  // give start 0, 0, 1, 3 and places 1, 0, 2: ID 1 stands at place 1, ID 2 at places 0 and 2.
  made->start.assign(static_cast<size_t>(top) + 2, 0);
  for (const auto& entry : made->order)
    if (entry.first >= 0) ++made->start[static_cast<size_t>(entry.first) + 1];
  for (size_t i = 1; i < made->start.size(); ++i) made->start[i] += made->start[i - 1];
  made->places.resize(static_cast<size_t>(made->start.back()));
  // A working copy of the range starts, because filling advances them and start itself must stay
  // intact for PlacesOf.
  std::vector<int> next(made->start.begin(), made->start.end() - 1);
  for (size_t k = 0; k < made->order.size(); ++k) {
    const int id = made->order[k].first;
    if (id >= 0) made->places[static_cast<size_t>(next[static_cast<size_t>(id)]++)] = static_cast<int>(k);
  }
  slot.order = std::move(made);
  slot.stamp = stamp;
  return slot.order;
}

namespace {

// The boxes of the IDs 1..n, n the stored or the live count, whichever is more.
template <class R, class BoxOf>
LayerSpatialIndex::BoxesOf TableBoxes(const ConstLayerTableView<R>& table, BoxOf boxOf) {
  // The returned function holds the table by reference, so it may run only while that view lives.
  const int n = std::max(table.stored, table.count);
  return [&table, n, boxOf](std::vector<_FRECT>& boxes) {
    boxes.resize(static_cast<size_t>(std::max(0, n)));
    for (int id = 1; id <= n; ++id) {
      // Records past the table's capacity are no elements (the readers
      // skip them); a box at the origin stands in.
      boxes[static_cast<size_t>(id - 1)] = id < table.capacity && table.rec ? boxOf(table.rec[id]) : _FRECT();
    }
  };
}

template <class R>
LayerSpatialIndex::Stamp StampOf(const KvtLayer& layer, const LayerSpatialIndex& index, const ConstLayerTableView<R>& table) {
  LayerSpatialIndex::Stamp s;
  s.serial = layer.GetChangeSerial64();
  s.records = table.rec;
  s.count = table.count;
  s.capacity = table.capacity;
  s.stored = table.stored;
  s.generation = table.generation;
  s.boxWrites = index.BoxWrites();
  return s;
}

}  // namespace

// The numbers 0 to 3 pick the slot and must stay distinct per kind, or two tables would share one
// stamp. Nodes and points enter as boxes without width or height.
bool ElementsInBox(const KvtLayer& layer, int kind, const _FRECT& box, std::vector<int>& ids) {
  ids.clear();
  const ConstLayerElementTables t = ElementTables(layer);
  if (!t.spatialIndex) return false;
  const LayerSpatialIndex& index = *t.spatialIndex;
  auto point = [](const _FPOINT& p) { return _FRECT(p.x, p.y, p.x, p.y); };
  switch (kind) {
    case KIND_ARC:
      return index.Candidates(0, StampOf(layer, index, t.arcs),
                              TableBoxes(t.arcs, [](const _ARC& a) { return a.Box; }), box, ids);
    case KIND_NODE:
      return index.Candidates(1, StampOf(layer, index, t.nodes),
                              TableBoxes(t.nodes, [&](const _NODE& p) { return point(p.P); }), box, ids);
    case KIND_POL:
      return index.Candidates(2, StampOf(layer, index, t.pols),
                              TableBoxes(t.pols, [](const _POL& p) { return p.Box; }), box, ids);
    case KIND_PNT:
      return index.Candidates(3, StampOf(layer, index, t.pnts),
                              TableBoxes(t.pnts, [&](const _PNT& p) { return point(p.GetP()); }), box, ids);
    default: return false;
  }
}

std::shared_ptr<const LayerPaintOrder> PolygonPaintOrder(const KvtLayer& layer,
                                                         const LayerSpatialIndex::PaintOrderOf& walk) {
  const ConstLayerElementTables t = ElementTables(layer);
  if (!t.spatialIndex) return nullptr;
  return t.spatialIndex->PolygonPaintOrder(StampOf(layer, *t.spatialIndex, t.pols), walk);
}

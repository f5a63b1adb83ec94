// The arcs one paint has drawn and labelled, known by their geometry, so
// that with the setting MultiArcId on an arc that several layers share (the
// same vertices, in either direction) is drawn and labelled once: by the
// first layer that draws or labels it. Layer and arc are remembered, not the
// vertices, and read again through the reader the set is made with (the
// paint's session hands out a source for any layer); the paint never changes
// a layer, and the set is emptied when a paint begins and ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>

#include "layer/LayerRecords.h"

class KvtLayer;

class PaintSharedArcs {
public:
  // What a layer did with an arc.
  enum Use { kDrawn = 1, kLabelled = 2 };
  // Arcs remembered at most; beyond them arcs are drawn and labelled as without the setting.
  static constexpr size_t kMaxArcs = 1000000;
  // The live arc of that ID in a layer; null when the layer or the arc is gone.
  using ArcReader = std::function<const _ARC*(const KvtLayer* layer, int id)>;

  explicit PaintSharedArcs(ArcReader arcOf) : m_arcOf(std::move(arcOf)) {}

  void Clear();
  size_t Size() const { return m_entries.size(); }
  // True when an arc of another layer with this arc's vertices had `use` in this paint.
  bool IsTakenByOther(const KvtLayer* layer, const _ARC& arc, Use use) const;
  // Records that arc `id` of `layer` had `use` (nothing once the set is full).
  void Remember(const KvtLayer* layer, int id, const _ARC& arc, Use use);
  // The hash of the vertex sequence, the same for both directions.
  static uint64_t GeometryHash(const _ARC& arc);
  // True when the vertices are the same, in the same or the opposite direction (x and y exactly).
  static bool SameGeometry(const _ARC& a, const _ARC& b);

private:
  struct Entry {
    const KvtLayer* layer;
    int id;
    int uses;
  };
  // The remembered arc of an entry; null when its layer or arc is gone.
  const _ARC* ArcOf(const Entry& e) const { return m_arcOf ? m_arcOf(e.layer, e.id) : nullptr; }

  ArcReader m_arcOf;
  std::unordered_multimap<uint64_t, Entry> m_entries;
};

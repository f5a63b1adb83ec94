// The arcs one paint has drawn and labelled, known by their geometry, so
// that with the setting MultiArcId on an arc that several layers share (the
// same vertices, in either direction) is drawn and labelled once: by the
// first layer that draws or labels it. Layer and arc are remembered, not the
// vertices; the paint never changes a layer, and the set is emptied when a
// paint begins and ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "layer/LayerRecords.h"

class KvtLayer;

class PaintSharedArcs {
public:
  // What a layer did with an arc.
  enum Use { kDrawn = 1, kLabelled = 2 };
  // Arcs remembered at most; beyond them arcs are drawn and labelled as without the setting.
  static constexpr size_t kMaxArcs = 1000000;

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
  static const _ARC* ArcOf(const Entry& e);

  std::unordered_multimap<uint64_t, Entry> m_entries;
};

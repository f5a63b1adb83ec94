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

#include "draw/FeatureSource.h"

class KvtLayer;

class PaintSharedArcs {
public:
  // What a layer did with an arc.
  enum Use { kDrawn = 1, kLabelled = 2 };
  // Arcs remembered at most; beyond them arcs are drawn and labelled as without the setting.
  static constexpr size_t kMaxArcs = 1000000;
  // The vertices of the live arc of that ID in a layer; false when the
  // layer or the arc is gone.
  using ArcReader = std::function<bool(const KvtLayer* layer, int id, FeatureArc& out)>;

  explicit PaintSharedArcs(ArcReader arcOf) : m_arcOf(std::move(arcOf)) {}

  void Clear();
  size_t Size() const { return m_entries.size(); }
  // True when an arc of another layer with these vertices had `use` in this paint.
  bool IsTakenByOther(const KvtLayer* layer, const FeatureArc& arc, Use use) const;
  // Records that arc `id` of `layer`, of these vertices, had `use` (nothing once the set is full).
  void Remember(const KvtLayer* layer, int id, const FeatureArc& arc, Use use);
  // The hash of the vertex sequence, the same for both directions.
  static uint64_t GeometryHash(const FeatureArc& arc);
  // True when the vertices are the same, in the same or the opposite direction (x and y exactly).
  static bool SameGeometry(const FeatureArc& a, const FeatureArc& b);

private:
  struct Entry {
    const KvtLayer* layer;
    int id;
    int uses;
  };
  // The remembered arc of an entry; false when its layer or arc is gone.
  bool ArcOf(const Entry& e, FeatureArc& out) const { return m_arcOf && m_arcOf(e.layer, e.id, out); }

  ArcReader m_arcOf;
  std::unordered_multimap<uint64_t, Entry> m_entries;
};

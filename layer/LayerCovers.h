// The spatial indexes (covers) of a layer's nodes, arcs, polygons and
// points, and the view of the layer they are built from. A cover answers
// only for the kind it was built for.
#pragma once

#include <array>
#include <memory>

class KvtLayer;
class KvtLayerCoverQuad;
class LayerCoverAdapter;

class LayerCovers {
public:
  explicit LayerCovers(KvtLayer& layer);
  ~LayerCovers();
  LayerCovers(const LayerCovers&) = delete;
  LayerCovers& operator=(const LayerCovers&) = delete;

  // Builds the cover of a node, arc, polygon or point kind; 0 for other kinds.
  int Build(int kind, int selectedOnly);
  // The cover built for the kind, null when none.
  KvtLayerCoverQuad* Get(int kind) const;
  // Drops the kind's cover (0: all of them).
  void Drop(int kind);

private:
  std::unique_ptr<LayerCoverAdapter> m_view;
  std::array<std::unique_ptr<KvtLayerCoverQuad>, 4> m_covers;  // by table index
};

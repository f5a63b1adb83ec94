/*
 * Holds one cover per table index, built from a view that refers to the layer, so the layer must
 * outlive this object. Build replaces a slot, Get reads it and Drop empties it; a change of the
 * layer does not by itself refresh a cover.
 */
#include "layer/LayerCovers.h"

#include "geom/KvtLayerCover.h"
#include "layer/LayerCoverAdapter.h"
#include "layer/LayerRecords.h"

LayerCovers::LayerCovers(KvtLayer& layer) : m_view(std::make_unique<LayerCoverAdapter>(layer)) {}

LayerCovers::~LayerCovers() = default;

int LayerCovers::Build(int kind, int selectedOnly) {
  const int index = KindToIndex(kind);
  if (index < 0 || index > 3) return 0;
  auto cover = std::make_unique<KvtLayerCoverQuad>();
  cover->Build(m_view.get(), kind, selectedOnly);
  // Stored only once built, so the previous cover stays in its slot until then.
  m_covers[index] = std::move(cover);
  return 1;
}

KvtLayerCoverQuad* LayerCovers::Get(int kind) const {
  const int index = KindToIndex(kind);
  if (index < 0 || index > 3 || !m_covers[index] || !m_covers[index]->IsKind(kind)) return nullptr;
  return m_covers[index].get();
}

void LayerCovers::Drop(int kind) {
  if (kind == 0) {
    for (auto& cover : m_covers) cover.reset();
    return;
  }
  const int index = KindToIndex(kind);
  if (index >= 0 && index < 4) m_covers[index].reset();
}

// The view of a layer that the element covers (spatial indexes) read.
#pragma once

#include <cstdint>
#include <vector>

#include "geom/CoverLayer.h"

class KvtLayer;
class KvtLayerCoverQuad;
class PolPointLocator;

class LayerCoverAdapter : public CoverLayer {
public:
  explicit LayerCoverAdapter(KvtLayer& layer) : m_layer(layer) {}

  int Count(int kind) const override;
  bool IsLive(int kind, int id) const override;
  bool IsSelected(int kind, int id) const override;
  int PolygonParent(int id) const override;
  _FRECT Box(int kind, int id) const override;
  _FPOINT Position(int kind, int id) const override;
  std::vector<_FPOINT> ArcVertices(int id) const override;
  _FRECT GetExtent(int kind, int selectedOnly) const override;
  _FRECT FrameBounds() const override;
  double Epsilon() const override;
  int IsSamePoint(const _FPOINT& p, const _FPOINT& q) const override;
  std::vector<int> TopLevelPolygons() const override;
  int FindPolAtPointFrom(const _FPOINT& p, int polygon, int options) override;
  int FindPolAtPointMarked(const _FPOINT& p, int polygon, int options, const BYTE* flags) override;

private:
  KvtLayer& m_layer;
};

// The candidate flags of one nesting insert: the flags the previous call set
// are cleared (never the whole buffer, which would cost a pass over every
// polygon per insert), then each polygon whose box meets `box` is marked.
void MarkCoverCandidates(const KvtLayerCoverQuad& cover, const _FRECT& box, std::vector<BYTE>& flags,
                         std::vector<int>& marked);

// The order of the root's child list during a nesting rebuild (the append
// number of each polygon in it, 0 when not in it), so that an insert visits
// only the candidates among the root's children, last appended first,
// instead of the whole list. `marked` is the candidate list of the insert.
struct NestRootIndex {
  NestRootIndex(int count, const std::vector<int>& candidates)
      : rootSeq(static_cast<size_t>(count) + 1, 0), marked(&candidates) {}
  std::vector<int64_t> rootSeq;
  int64_t next = 0;
  const std::vector<int>* marked;
  std::vector<int> order;  // scratch
  // The point tests of the rebuild, when the caller keeps one for it.
  PolPointLocator* locator = nullptr;
};

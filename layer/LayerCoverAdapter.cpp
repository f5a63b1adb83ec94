/*
 * Answers the queries of the element covers by forwarding them to the layer, which must outlive
 * the adapter. A lookup that finds no element gives a default value instead of failing. Vertex and
 * child lists are returned as copies, independent of the layer's own arrays. MarkCoverCandidates
 * works in the other direction: it searches a built cover and turns the hits into byte flags
 * indexed by id.
 */
#include "layer/LayerCoverAdapter.h"

#include "geom/KvtLayerCover.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBounds.h"
#include "layer/topology/Topology.h"

int LayerCoverAdapter::Count(int kind) const { return std::max(0, m_layer.GetTableCount(kind)); }

bool LayerCoverAdapter::IsLive(int kind, int id) const { return m_layer.IsLive(kind, id, 0) != 0; }

bool LayerCoverAdapter::IsSelected(int kind, int id) const { return (m_layer.GetFlag(kind, id) & ELEM_SELECTED) != 0; }

int LayerCoverAdapter::PolygonParent(int id) const {
  const _POL* pol = m_layer.GetPol(id, 1);
  return pol ? pol->PAR : 0;
}

// Kinds other than arcs and polygons get a box of no size at their position: a node at (3, 4)
// gives (3, 4, 3, 4).
_FRECT LayerCoverAdapter::Box(int kind, int id) const {
  if (kind == KIND_ARC) {
    if (const _ARC* arc = m_layer.GetArc(id, 1)) return arc->Box;
  } else if (kind == KIND_POL) {
    if (const _POL* pol = m_layer.GetPol(id, 1)) return pol->Box;
  } else {
    _FPOINT p = Position(kind, id);
    return _FRECT(p.x, p.y, p.x, p.y);
  }
  return _FRECT();
}

_FPOINT LayerCoverAdapter::Position(int kind, int id) const {
  if (kind == KIND_NODE) {
    if (const _NODE* node = m_layer.GetNode(id, 1)) return node->P;
  } else if (kind == KIND_PNT) {
    if (const _PNT* pnt = m_layer.GetPnt(id, 1)) return pnt->GetP();
  }
  return _FPOINT();
}

std::vector<_FPOINT> LayerCoverAdapter::ArcVertices(int id) const {
  const _ARC* arc = m_layer.GetArc(id, 1);
  if (!arc || arc->nAP <= 0 || !arc->AP) return {};
  return std::vector<_FPOINT>(arc->AP, arc->AP + arc->nAP);
}

// The free function is called with :: because this method hides its name. It starts from count 0,
// so the first element's box replaces the default one.
_FRECT LayerCoverAdapter::GetExtent(int kind, int selectedOnly) const {
  _FRECT box;
  ::GetExtent(m_layer, kind, selectedOnly, 0, box);
  return box;
}

_FRECT LayerCoverAdapter::FrameBounds() const {
  _FRECT box;
  m_layer.GetBounds(box);
  return box;
}

double LayerCoverAdapter::Epsilon() const { return m_layer.GetEpsilon(); }

int LayerCoverAdapter::IsSamePoint(const _FPOINT& p, const _FPOINT& q) const { return m_layer.IsSamePoint(p, q); }

// Polygon 0 is the root, and its child list holds the top-level polygons.
std::vector<int> LayerCoverAdapter::TopLevelPolygons() const {
  const _POL* root = m_layer.GetPol(0, 1);
  if (!root || root->nPCH <= 0 || !root->PCH) return {};
  return std::vector<int>(root->PCH, root->PCH + root->nPCH);
}

int LayerCoverAdapter::FindPolAtPointFrom(const _FPOINT& p, int polygon, int options) {
  return FindPolUnder(m_layer, p, polygon, options);
}

int LayerCoverAdapter::FindPolAtPointMarked(const _FPOINT& p, int polygon, int options, const BYTE* flags) {
  return FindPolUnderMasked(m_layer, p, polygon, options, flags);
}

// Pass the same two buffers on every call, since `marked` tells which flags to clear. If 2 and 5
// were marked before and the search finds 1 and 5, flag 2 ends as 0 and flags 1 and 5 as 1. Ids
// outside the buffer stay in `marked` but set no flag.
void MarkCoverCandidates(const KvtLayerCoverQuad& cover, const _FRECT& box, std::vector<BYTE>& flags,
                         std::vector<int>& marked) {
  for (int id : marked)
    if (id >= 0 && static_cast<size_t>(id) < flags.size()) flags[static_cast<size_t>(id)] = 0;
  marked.clear();
  if (!cover.IsReady()) return;
  cover.SearchRect(box, marked);
  for (int id : marked)
    if (id >= 0 && static_cast<size_t>(id) < flags.size()) flags[static_cast<size_t>(id)] = 1;
}

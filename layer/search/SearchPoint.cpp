// KvtLayer::SearchAtPoint: what lies under a map position for one element
// kind (nodes and points within the pick tolerance, arc segments reaching
// it, the polygons holding it, the mesh cell it falls in), filed into a
// nearest-hit list. Reads the layer only; safe on a shared project.
#include <cmath>

#include "geom/Outcode.h"
#include "geom/SegmentCross.h"
#include "layer/mesh/MeshGrid.h"
#include "layer/search/HitList.h"
#include "layer/search/Search.h"
#include "layer/search/SearchSetup.h"
#include "layer/topology/Topology.h"
#include "layer/topology/TopologySteps.h"

namespace {

// All-hits mode ends once the list holds more than this.
constexpr int kMaxAllHits = 10000;

// One search: the state the element loops share.
struct PointSearch {
  PointSearch(const KvtLayer& l, const _FPOINT& at, HitList& list, unsigned o, double s)
      : layer(l), p(at), hits(list), options(o), scale(s) {}
  const KvtLayer& layer;
  const _FPOINT p;
  HitList& hits;
  unsigned options;
  double scale;
  // Tolerance in x and y, half the size of the box around p. The constructor leaves this and the
  // members below at their defaults, so SearchAtPoint must fill them before it calls an element
  // loop.
  double tx = 0, ty = 0;
  _FRECT box{};
  // 1 tests against the ellipse inscribed in the box, 0 against the whole box.
  int ellipse = 0;
  int visibility = 0;
  LayerSearchSetup setup;

  // Files the hit; 1 when all-hits mode is to end the search.
  int File(int kind, int id, double dist, const _FPOINT& pos) {
    const _ITEMID item(layer.GetId(), kind, id);
    if (!(options & kPickAllHits)) {
      hits.AddNearest(item, dist, pos, 0);
      return 0;
    }
    hits.Add(item, dist, pos, 0);
    // The count covers hits the caller's list already held, so a list that starts with 10000
    // entries ends the search at the first one added.
    return hits.GetCount() > kMaxAllHits ? 1 : 0;
  }
  template <class R>
  int Pass(const R& e) const {
    return SearchFlagsPass(e, options & kPickSelected, options & kPickNotHidden);
  }
  // A position within the pick tolerance: its distance, or -1.
  double Reach(const _FPOINT& q) const {
    // The box test comes first and serves both shapes. With tx = ty = 5, an offset of (4, 4)
    // passes the box and gives about 5.66, beyond either tolerance; with the ellipse set, 16/25 +
    // 16/25 exceeds 1 and the result is -1.
    if (PointOutcode(q, box)) return -1;
    const double dx = q.x - p.x, dy = q.y - p.y;
    if (ellipse && !InsideEllipse(dx, dy, tx, ty)) return -1;
    return std::sqrt(dx * dx + dy * dy);
  }

  void Positions(int kind);
  void Arcs();
  int Polygons();
  void MeshCell();
  int PolPasses(int id) const;
  int ContainmentOptions() const;
};

void PointSearch::Positions(int kind) {
  const int n = layer.GetTableCount(kind);
  for (int id = 1; id <= n; ++id) {
    _FPOINT q;
    if (kind == KIND_NODE) {
      const _NODE* node = layer.GetNode(id);
      if (!node || !Pass(*node)) continue;
      q = node->P;
    } else {
      const _PNT* pnt = layer.GetPnt(id);
      if (!pnt || !Pass(*pnt)) continue;
      q = pnt->GetP();
    }
    const double d = Reach(q);
    if (d < 0) continue;
    // Asked only for positions already in reach, so the row's render key is not looked up for the
    // rest of the table.
    if (visibility && !SearchRowVisible(setup, kind, id, scale)) continue;
    if (File(kind, id, d, q)) return;
  }
}

void PointSearch::Arcs() {
  const double r = SearchAspect(layer, tx, p);
  const int n = layer.GetTableCount(KIND_ARC);
  for (int id = 1; id <= n; ++id) {
    const _ARC* arc = layer.GetArc(id);
    if (!arc || !arc->AP || !Pass(*arc) || RectOutcode(arc->Box, box)) continue;
    // Stays -1 when visibility is off, so the break below, which needs 0, is then not taken.
    int visible = -1;  // asked once, at the first segment in reach
    for (int i = 0; i + 1 < arc->nAP; ++i) {
      _FPOINT offset, nearest;
      SegmentNearestToRectCentreScaled(&offset, arc->AP[i], arc->AP[i + 1], box, r, &nearest);
      // The ellipse test takes the offset from p, the box test the nearest point in map
      // coordinates.
      if (ellipse ? !InsideEllipse(offset.x, offset.y, tx, ty) : PointOutcode(nearest, box) != 0) continue;
      if (visibility && visible < 0) visible = SearchRowVisible(setup, KIND_ARC, id, scale);
      if (visible == 0) break;
      // Filed for each segment in reach, not once per arc, because a later segment may pass closer
      // to p than the first one found.
      if (File(KIND_ARC, id, std::sqrt(offset.x * offset.x + offset.y * offset.y), nearest)) return;
    }
  }
}

int PointSearch::ContainmentOptions() const {
  const unsigned locate = ((options & kPickBoundary) ? kLocateBoundary : LocateOption{}) |
                          ((options & kPickWinding) ? kLocateWinding : LocateOption{}) |
                          ((options & kPickExcluded) ? kLocateExcludedOrdinary : LocateOption{});
  return static_cast<int>(locate);
}

int PointSearch::PolPasses(int id) const {
  const _POL* pol = layer.GetPol(id);
  if (!pol || !Pass(*pol)) return 0;
  return (pol->Flag & ELEM_EXCLUDED) && !(options & kPickExcluded) ? 0 : 1;
}

// Returns 0 only when there is nothing to search, which SearchAtPoint passes on as its own result.
// A search that finds no polygon at p still returns 1, so the caller gets the list's count.
int PointSearch::Polygons() {
  const int count = layer.GetTableCount(KIND_POL);
  if (count <= 0) return 0;
  const int cont = ContainmentOptions();
  const _POL* root = layer.GetPol(0, 1);
  if (layer.GetPolType()) {
    // One polygon per cell: the top level, each holding the point by itself.
    if (!root) return 0;
    auto fileIfHolds = [&](int id, int childTest) {
      if (id < 1 || id > count || !PolPasses(id) || !PolContainsPoint(layer, p, id, cont)) return;
      const _POL* pol = layer.GetPol(id);
      if (childTest && pol->nPCH > 0) {
        // A polygon with children counts only if the point belongs to it directly: any other id
        // found beneath it means that a child holds the point.
        const int under = FindPolUnder(layer, p, id, cont);
        if (under != 0 && under != id) return;
      }
      hits.AddNearest(_ITEMID(layer.GetId(), KIND_POL, id), 0.0, p, 0);
    };
    // Without a child list on the root, every id is tried and the child test is dropped.
    if (root->nPCH > 0 && root->PCH)
      for (int c = 0; c < root->nPCH; ++c) fileIfHolds(root->PCH[c], 1);
    else
      for (int id = 1; id <= count; ++id) fileIfHolds(id, 0);
    return 1;
  }
  const int found = LayerTopologySteps::FindPolAtPoint(layer, p, 0, cont);
  if (found <= 0) return 1;
  // When the polygon found fails the flag tests it is not filed, but its siblings are still
  // examined below.
  if (PolPasses(found)) hits.AddNearest(_ITEMID(layer.GetId(), KIND_POL, found), 0.0, p, 0);
  if (!(options & kPickSameLevel)) return 1;
  const int parentId = layer.GetPol(found)->PAR;
  // Parent 0 is the root record fetched above, whose children are the top level.
  const _POL* parent = parentId == 0 ? root : layer.GetPol(parentId);
  for (int c = 0; parent && parent->PCH && c < parent->nPCH; ++c) {
    const int q = parent->PCH[c];
    if (q == found || q < 1 || q > count) continue;
    const _POL* pol = layer.GetPol(q);
    // Excluded siblings are skipped here even with kPickExcluded, unlike in PolPasses.
    if (!pol || !Pass(*pol) || (pol->Flag & ELEM_EXCLUDED)) continue;
    if (!PolContainsPoint(layer, p, q, cont)) continue;
    // Searches below q with excluded polygons counted as ordinary, so a point in an excluded child
    // of q is not credited to q.
    const int under = LayerTopologySteps::FindPolAtPoint(layer, p, q, cont | kLocateExcludedOrdinary);
    if (under == 0 || under == q) hits.Add(_ITEMID(layer.GetId(), KIND_POL, q), 0.0, p, 0);
  }
  return 1;
}

void PointSearch::MeshCell() {
  int column = 0, row = 0;
  if (!PointToCell(layer, p, column, row)) return;
  const int id = LayerMeshSteps::FindCell(layer, column, row);
  if (id > 0) hits.AddNearest(_ITEMID(layer.GetId(), KIND_MESH, id), 0.0, p, 0);
}

}  // namespace

int SearchAtPoint(const KvtLayer& layer, const _FPOINT& p, int kind, HitList& hits, int options, double scale,
                  const LayerSearchMode* mode) {
  PointSearch s(layer, p, hits, static_cast<unsigned>(options), scale);
  s.tx = hits.Tolerance.x;
  s.ty = hits.Tolerance.y;
  // Must precede the box, which is built from these values; hits already in the list are kept and
  // counted.
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(s.tx) || !std::isfinite(s.ty))
    return hits.GetCount();
  s.box = _FRECT(p.x - s.tx, p.y - s.ty, p.x + s.tx, p.y + s.ty);
  PrepareLayerSearch(layer, kind, scale, mode, s.setup);
  s.ellipse = s.setup.project.HasProject && s.setup.project.ApertureMode == 1 ? 1 : 0;
  // Has to follow PrepareLayerSearch, which fills the setup, and precede the loops, which read the
  // option through Pass.
  if (!s.setup.switches) s.options &= ~kPickNotHidden;
  s.visibility = (s.options & kPickVisibleKeys) && !(s.options & kPickIgnoreDisplay) && s.setup.canTestKeys;
  // A kind that is not shown gives 0 even if the list already holds hits.
  if (!(s.options & kPickIgnoreDisplay) && s.setup.switches && !SearchKindShown(kind, *s.setup.switches, s.setup.disp))
    return 0;
  switch (kind) {
    case KIND_NODE:
    case KIND_PNT: s.Positions(kind); break;
    case KIND_ARC: s.Arcs(); break;
    case KIND_POL:
      if (!s.Polygons()) return 0;
      break;
    case KIND_MESH: s.MeshCell(); break;
    default: break;
  }
  return hits.GetCount();
}

int SearchAtPointPlain(const KvtLayer& layer, const _FPOINT& p, int kind, HitList& hits) {
  // With no option bits the search files through AddNearest and skips the render-key test, but the
  // check that the kind is shown still applies.
  return SearchAtPoint(layer, p, kind, hits, 0, 0.0, nullptr);
}

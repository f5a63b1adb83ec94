// Tying a point to a node of an arc network: the nearest arc vertex or arc
// segment within a tolerance that grows tenfold over three attempts; a hit
// inside an arc splits it there and the new node is the answer.
#include <cmath>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/edit/EditSteps.h"
#include "layer/measure/Areas.h"
#include "layer/route/NetworkPrepare.h"
#include "layer/search/Snap.h"

int SnapToNetworkNode(KvtLayer& layer, const _FPOINT& p, double t, int& node, int field) {
  std::vector<_ITEMID> hits;
  const double tol[3] = {t, t, 0};
  _FPOINT at = p;
  const int options = kSnapVertices | kSnapSegments | kSnapByDistanceAndPlace;
  const int r = SearchNearPointList(layer, p, options, tol, hits, 0, &at, nullptr, 0, 0, 0, 0, 0.0);
  if (r == 0 || hits.empty()) return 0;
  const int arc = hits[0].ID, index = hits[0].Index;
  const _ARC* a = layer.GetArc(arc, 0);
  if (!a) return 0;
  node = 0;
  if (r == kSnapVertex && index == 0) {
    node = a->N1;
    return 1;
  }
  if (r == kSnapVertex && index == a->nAP - 1) {
    node = a->N2;
    return 1;
  }
  int added = 0;
  node = LayerEditSteps::SplitArc(layer, arc, index, r == kSnapSegment ? &at : nullptr, &added, 0);
  KvtDb* table = layer.GetDb(KIND_ARC);
  if (node && added > 0 && field >= 0 && table) {
    const double value = table->GetDouble(field, arc, 10);
    double l1 = 0, l2 = 0;
    GetArcLength(layer, arc, l1, nullptr);
    GetArcLength(layer, added, l2, nullptr);
    if (l1 + l2 > 0) {
      table->SetDouble(field, arc, value * l1 / (l1 + l2));
      table->SetDouble(field, added, value * l2 / (l1 + l2));
    }
  }
  // A refused split ties the point to no node: not a success.
  return node > 0 ? 1 : 0;
}

int FindOrMakeNetworkNode(KvtLayer& layer, const _FPOINT& p, int& node, int field) {
  _FRECT bounds;
  if (!layer.GetBounds(bounds)) return 0;
  const double w = bounds.x2 - bounds.x1;
  if (!(w > 0) || !std::isfinite(w)) return 0;
  double t = w / 10000;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (SnapToNetworkNode(layer, p, t, node, field)) return 1;
    t *= 10;
    if (t >= w) break;
  }
  return 0;
}

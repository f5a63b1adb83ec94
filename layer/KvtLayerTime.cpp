// Element time stamps, and the appending of an arc's vertices to point
// arrays.
#include <ctime>

#include "layer/LayerFlagView.h"
#include "layer/LayerTimes.h"
#include "layer/SplineFitMap.h"
#include "layer/topology/Rings.h"

namespace {

int32_t Now() { return static_cast<int32_t>(std::time(nullptr)); }

bool StampedKind(int kind) {
  return (kind >= KIND_ARC && kind <= KIND_PNT) || kind == KIND_NRMPNT || kind == KIND_SPLINE ||
         (kind >= KIND_UNION_ARC && kind <= KIND_UNION_PNT);
}

}  // namespace

int KvtLayer::GetTime(int kind, int id) const {
  if (id < 1 || !StampedKind(kind)) return 0;
  if (kind == KIND_SPLINE) {
    const SplineFit* fit = Store().splineFits ? Store().splineFits->Lookup(id) : nullptr;
    return fit ? fit->TM : 0;
  }
  FlagView v = FlagTable(kind);
  if (!v.InRange(id)) return 0;
  return v.TM(id);
}

int KvtLayer::SetTime(int kind, int id, int time) {
  if (id < 1 || !StampedKind(kind)) return 0;
  const int32_t stamp = time == 0 ? Now() : time;
  if (kind == KIND_SPLINE) {
    if (SplineFit* fit = Store().splineFits ? Store().splineFits->Lookup(id) : nullptr) fit->TM = stamp;
    return 1;
  }
  FlagView v = FlagTable(kind);
  if (v.InRange(id)) v.TM(id) = stamp;
  return 1;
}

int SetItemTime(KvtLayer& layer, const _ITEMID& item, int time) {
  return item.LayerID == layer.GetId() ? layer.SetTime(item.Type, item.ID, time) : 0;
}

int SetItemsTime(KvtLayer& layer, const std::vector<_ITEMID>& items, int time) {
  int n = 0;
  for (const _ITEMID& item : items)
    if (SetItemTime(layer, item, time)) ++n;
  return n;
}

int SetKindTime(KvtLayer& layer, int kind, int time) {
  if (!StampedKind(kind)) return 0;
  const int32_t stamp = time == 0 ? Now() : time;
  if (kind == KIND_SPLINE) {
    if (SplineFitMap* fits = layer.GetSplineFits()) fits->SetAllTimes(stamp);
    return 1;
  }
  KvtLayer::FlagView v = layer.FlagTable(kind);
  for (int i = 1; i <= v.count; ++i) v.TM(i) = stamp;
  return 1;
}

int KvtLayer::SetAllTimes(int time) {
  const int32_t stamp = time == 0 ? Now() : time;
  int result = 0;
  for (int kind : {2, 1, 3, 4, 8, 11, 22, 21, 23, 24}) result |= SetKindTime(*this, kind, stamp);
  return result;
}

// ---- vertices of an arc --------------------------------------------------------------------------------

namespace {

template <class Point, class Convert>
int AppendVertices(const _ARC* arc, int signedId, HxArray<Point>& points, Convert convert) {
  if (!arc || !arc->AP) return 0;
  const int n = arc->nAP;
  if (n > 0) {
    // One growth step, then the vertices written in place.
    const auto from = points.GetSize();
    points.SetSize(from + n);
    Point* to = points.GetData() + from;
    if (signedId > 0) {
      for (int i = 0; i < n; ++i) to[i] = convert(arc->AP[i]);
    } else {
      for (int i = 0; i < n; ++i) to[i] = convert(arc->AP[n - 1 - i]);
    }
  }
  return points.GetSize() > 1 ? 1 : 0;
}

}  // namespace

int KvtLayer::AppendArcPoints(int signedId, HxArray<_FPOINT>& points) const {
  return AppendVertices(GetArc(ArcNumber(signedId), 0), signedId, points, [](const _FPOINT& p) { return p; });
}

int AppendArcPoints2D(const KvtLayer& layer, int signedId, HxArray<_FPOINT2D>& points) {
  return AppendVertices(layer.GetArc(ArcNumber(signedId), 0), signedId, points,
                        [](const _FPOINT& p) { return _FPOINT2D(p.x, p.y); });
}

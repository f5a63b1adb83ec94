// Four-corner rectification of a layer: the four corner control points
// (marked -1 to -4 by their weight, or picked by position) and the bilinear
// map that takes their measured positions onto their reference positions.
#include <algorithm>
#include <cmath>

#include "geom/FitParam.h"
#include "geom/QuadCornerMap.h"
#include "layer/KvtLayer.h"
#include "layer/ops/CoordWalk.h"
#include "layer/ops/WholeLayerOps.h"

// Puts the four corner points first in out, any others after them. Marks win only when all four
// are present; otherwise corners are picked by position. Returns 0 with out empty for fewer than
// two points, but 1 for two or three, so callers must still check the size.
int PickCornerControlPoints(const std::vector<ControlPair>& live, std::vector<ControlPair>& out) {
  out.assign(4, ControlPair{});
  bool found[4] = {false, false, false, false};
  for (const ControlPair& c : live) {
    const int w = HxRound(c.W);
    if (w >= -4 && w <= -1) {
      // Weight -3 goes to slot 2. When a mark occurs twice, the later point replaces the earlier.
      out[static_cast<size_t>(-w - 1)] = c;
      found[-w - 1] = true;
    }
  }
  if (found[0] && found[1] && found[2] && found[3]) {
    for (const ControlPair& c : live)
      if (c.W >= 0) out.push_back(c);
    return 1;
  }
  out.clear();
  if (live.size() < 2) return 0;
  // The box corners are cut to whole numbers towards zero: 12.7 becomes 12, -3.5 becomes -3.
  double x1 = std::trunc(live[0].P.x), y1 = std::trunc(live[0].P.y), x2 = x1, y2 = y1;
  for (const ControlPair& c : live) {
    x1 = std::trunc(std::min(x1, c.P.x)), y1 = std::trunc(std::min(y1, c.P.y));
    x2 = std::trunc(std::max(x2, c.P.x)), y2 = std::trunc(std::max(y2, c.P.y));
  }
  std::vector<int> order(live.size());
  std::vector<uint8_t> taken(live.size(), 0);
  // Returns the nearest point not yet taken, so no point serves two corners; at equal distance the
  // earlier one in the list wins. The size checks below keep it from running out of points.
  auto nearest = [&](double x, double y) {
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      return std::hypot(live[a].P.x - x, live[a].P.y - y) < std::hypot(live[b].P.x - x, live[b].P.y - y);
    });
    for (int i : order)
      if (!taken[static_cast<size_t>(i)]) {
        taken[static_cast<size_t>(i)] = 1;
        return i;
      }
    return -1;
  };
  out.push_back(live[static_cast<size_t>(nearest(x1, y1))]);
  out.push_back(live[static_cast<size_t>(nearest(x2, y2))]);
  // Inserted between the first two, so that the corners run (x1,y1), (x1,y2), (x2,y2), (x2,y1),
  // whatever the order of picking.
  if (live.size() > 2) out.insert(out.begin() + 1, live[static_cast<size_t>(nearest(x1, y2))]);
  if (live.size() > 3) out.push_back(live[static_cast<size_t>(nearest(x2, y1))]);
  if (live.size() > 4)
    for (int i : order)
      if (!taken[static_cast<size_t>(i)]) out.push_back(live[static_cast<size_t>(i)]);
  return 1;
}

namespace {

// The layer's normal points by ID, as the grid-line expansion reads them.
class NrmPntRecords : public ControlPointSource {
public:
  explicit NrmPntRecords(const KvtLayer& layer) : m_layer(layer) {}
  int FirstNumber() const override { return 1; }
  int LastNumber() const override { return m_layer.GetTableCount(KIND_NRMPNT); }
  bool GetRecord(int number, FitControlPoint& out) override {
    const _NRMPNT* n = m_layer.GetNrmPnt(number, 0);
    if (!n) return false;
    out.status = n->Status;
    out.kind = n->CoordType;
    out.P = n->GetP();
    out.R = PackedPointGet(&n->R);
    out.W = n->W;
    return true;
  }

private:
  const KvtLayer& m_layer;
};

}  // namespace

int PickCornerNrmPnts(const KvtLayer& layer, std::vector<ControlPair>& out) {
  // Points on grid lines count through the crossings of their lines.
  NrmPntRecords records(layer);
  std::vector<FitControlPoint> list;
  ExpandLayerGridPoints(records, list, nullptr);
  std::vector<ControlPair> live;
  for (const FitControlPoint& r : list) live.push_back({r.P, r.R, r.W});
  return PickCornerControlPoints(live, out);
}

namespace {

// Moves the layer's coordinates and the points' measured positions by the map from the first four
// points. Returns 0 with layer and points as before when there are fewer than four points or the
// aligned map can't be set; failures is then not written.
int Rectify(KvtLayer& layer, std::vector<ControlPair>& points, const _COORDINFO& frame, HxProgress* progress,
            int* failures, bool aligned, bool worldTargets) {
  if (points.size() < 4) return 0;
  const _COORDINFO old = layer.Info();
  _FPOINT src[4], dst[4];
  for (int k = 0; k < 4; ++k) src[k] = points[static_cast<size_t>(k)].P;
  // The new frame must be in place first, because IsPaper and MmToWorld below work with it.
  layer.SetData(frame);
  for (int k = 0; k < 4; ++k) {
    dst[k] = points[static_cast<size_t>(k)].R;
    if (layer.IsPaper() && !worldTargets) layer.MmToWorld(points[static_cast<size_t>(k)].R, dst[k]);
  }
  QuadCornerMap map;
  if (aligned) {
    if (!map.SetCornersAligned(src, dst)) {
      // The coordinates have not moved yet, so putting the old frame back undoes everything.
      layer.SetData(old);
      return 0;
    }
  } else {
    map.SetCorners(src);
  }
  // Counts from here on, the control points moved below included.
  map.failures = 0;
  auto move = [&](_FPOINT& p) {
    _FPOINT q;
    map.MapPoint(p, dst, q);
    p.x = q.x;
    p.y = q.y;
  };
  WalkLayerCoords(layer, 0, progress, move);
  // All points move, not just the corners, so that they stay with the layer; their reference
  // positions R are kept.
  for (ControlPair& c : points) move(c.P);
  layer.UpdateAllBounds();
  layer.SetAllTimes(0);
  layer.SetModified(TRUE);
  if (failures) *failures = map.failures;
  return 1;
}

}  // namespace

int RectifyFourCorner(KvtLayer& layer, std::vector<ControlPair>& points, const _COORDINFO& frame,
                      HxProgress* progress, int* failures) {
  return Rectify(layer, points, frame, progress, failures, true, false);
}

// Bit 0x1 of options says that the reference positions are world coordinates already, so a paper
// frame does not convert them from millimetres.
int RectifyFourCornerEx(KvtLayer& layer, std::vector<ControlPair>& points, const _COORDINFO& frame,
                        HxProgress* progress, int* failures, int options) {
  return Rectify(layer, points, frame, progress, failures, false, (options & 1) != 0);
}

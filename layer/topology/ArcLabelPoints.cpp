// Label points of arcs: the stored label point (CP with z > 0) or the point
// at half the arc's length, with its segment and direction angle; placing a
// label point back onto its arc after the arc changed.
#include "layer/LayerElementTables.h"
#include "layer/topology/ArcLabelPoints.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "layer/KvtLayer.h"
#include "layer/topology/TopologySteps.h"

namespace {

using std::numbers::pi;

// The direction of (dx, dy) in the convention of the angle type: 1 in
// [0, 2pi), 2 in [-pi, pi], others folded into [-pi/2, pi/2].
double SegmentAngle(double dx, double dy, int type) {
  double a = dx == 0.0 ? (dy >= 0 ? pi / 2 : -pi / 2) : std::atan2(dy, dx);
  if (type == 1) return a < 0 ? a + 2 * pi : a;
  if (type == 2) return a > pi ? a - pi : (a < -pi ? a + pi : a);
  if (a > pi / 2) return a - pi;
  if (a < -pi / 2) return a + pi;
  return a;
}

// The foot of the perpendicular from the box's centre onto segment a-b when
// it lies on the segment, with its squared distance.
int SegmentFootFromRectCentre(const _FPOINT& a, const _FPOINT& b, const _FRECT& box, _FPOINT& foot, double& d2) {
  if (a == b) return 0;
  const double cx = (box.x1 + box.x2) / 2, cy = (box.y1 + box.y2) / 2;
  const double bx = b.x - a.x, by = b.y - a.y;
  const double t = (by * (cy - a.y) + bx * (cx - a.x)) / (bx * bx + by * by);
  if (t < 0 || t > 1) return 0;
  foot = _FPOINT((1 - t) * a.x + t * b.x, (1 - t) * a.y + t * b.y, 0);
  d2 = (foot.x - cx) * (foot.x - cx) + (foot.y - cy) * (foot.y - cy);
  return 1;
}

// The segment (0-based) whose foot from the CP is nearest; -1 when none.
// The first foot is compared with the diagonal itself, not its square.
int NearestSegment(const _ARC& arc, const _FPOINT& cp, _FPOINT* foot) {
  const double d = std::hypot(arc.Box.x2 - arc.Box.x1, arc.Box.y2 - arc.Box.y1);
  const _FRECT box(cp.x - d, cp.y - d, cp.x + d, cp.y + d);
  double best = d;
  int found = -1;
  for (int j = 0; j + 1 < arc.nAP; ++j) {
    _FPOINT f;
    double d2;
    if (!SegmentFootFromRectCentre(arc.AP[j], arc.AP[j + 1], box, f, d2) || !(best > d2)) continue;
    best = d2;
    found = j;
    if (foot) *foot = f;
  }
  return found;
}

}  // namespace

double ArcSegmentAngle(const KvtLayer& layer, const _ARC& arc, int j, int type) {
  double fx = 1, fy = 1;
  layer.GetUnitMeters(&fx, &fy);
  const _FPOINT& a = arc.AP[j];
  const _FPOINT& b = arc.AP[j + 1];
  return SegmentAngle((b.x - a.x) * fx, (b.y - a.y) * fy, type);
}

int FindCPSegment(const KvtLayer& layer, int id) {
  const _ARC* arc = layer.GetArc(id, 0);
  return (arc && arc->AP) ? NearestSegment(*arc, arc->CP, nullptr) + 1 : 0;
}

int GetArcMidPoint(const KvtLayer& layer, int id, _FPOINT* point, int* segment, double* angle, int type) {
  const _ARC* arc = layer.GetArc(id, 0);
  if (!arc || !arc->AP || arc->nAP <= 0) return 0;
  double fx = 1, fy = 1;
  layer.GetUnitMeters(&fx, &fy);
  auto segLength = [&](int j) {
    return std::hypot((arc->AP[j + 1].x - arc->AP[j].x) * fx, (arc->AP[j + 1].y - arc->AP[j].y) * fy);
  };
  double total = 0;
  for (int j = 0; j + 1 < arc->nAP; ++j) total += segLength(j);
  if (total == 0.0) {
    if (point) *point = arc->AP[0];
    if (segment) *segment = 0;
    return 0;
  }
  const double half = total / 2;
  double before = 0;
  for (int j = 0; j + 1 < arc->nAP; ++j) {
    const double len = segLength(j);
    if (half < before + len) {
      const double t = (half - before) / len;
      const _FPOINT& a = arc->AP[j];
      const _FPOINT& b = arc->AP[j + 1];
      if (point) {
        point->x = a.x + (b.x - a.x) * t;
        point->y = a.y + (b.y - a.y) * t;
      }
      if (angle) *angle = SegmentAngle((b.x - a.x) * fx, (b.y - a.y) * fy, type);
      if (segment) *segment = j;
      return 1;
    }
    before += len;
  }
  return 0;
}

int GetArcLabelPoint(const KvtLayer& layer, int id, _FPOINT* point, int* segment, double* angle, int type) {
  const _ARC* arc = layer.GetArc(id, 0);
  if (!arc) return 0;
  if (arc->CP.z <= 0) {
    int k = 0;
    const int r = GetArcMidPoint(layer, id, point, &k, angle, type);
    if (r == 1 && segment) *segment = k;
    return r;
  }
  if (point) {
    point->x = arc->CP.x;
    point->y = arc->CP.y;
  }
  if (segment || angle) {
    const int k = FindCPSegment(layer, id);
    if (segment) *segment = k - 1;
    if (angle && k > 0) *angle = ArcSegmentAngle(layer, *arc, k - 1, type);
  }
  return 1;
}

bool GetArcAngle(const KvtLayer* layer, int id, double* angle, int mode) {
  if (!layer || !angle || mode < 0 || mode > 2) return false;
  static constexpr int kTypeOfMode[3] = {0, 2, 1};
  double a = 0;
  if (GetArcLabelPoint(*layer, id, nullptr, nullptr, &a, kTypeOfMode[mode]) != 1) return false;
  *angle = a;
  return true;
}

int SnapArcPoint(KvtLayer& layer, int id, const _FPOINT& p) {
  _ARC* arc = layer.GetArc(id, 0);
  if (!arc) return 0;
  _FPOINT foot;
  if (!arc->AP || NearestSegment(*arc, p, &foot) < 0) {
    arc->CP.z = 0;
    return 0;
  }
  arc->CP = _FPOINT(foot.x, foot.y, 1.0);
  return 1;
}

int UpdateArcPoint(KvtLayer& layer, int id) {
  const _ARC* arc = layer.GetArc(id, 0);
  if (!arc || arc->CP.z <= 0) return 0;
  const _FPOINT cp = arc->CP;
  return SnapArcPoint(layer, id, cp);
}

void LayerTopologySteps::SetArcLabelSegments(KvtLayer& layer, std::vector<int> table) {
  ElementTables(layer).arcLabelSegments = std::move(table);
}

int LayerTopologySteps::GetArcLabelAngle(const KvtLayer& layer, int id, double* angle, int type) {
  const _ARC* arc = layer.GetArc(id, 0);
  if (!arc) return 0;
  // The renderer's table, only while it is current for the arc count.
  int s = -1;
  const std::vector<int>& segments = ElementTables(layer).arcLabelSegments;
  if (!segments.empty() && segments[0] == ArcTable(layer).count && static_cast<size_t>(id) < segments.size())
    s = segments[static_cast<size_t>(id)];
  if (s < 0 && arc->CP.z <= 0) return GetArcMidPoint(layer, id, nullptr, nullptr, angle, type) == 1 ? 1 : 0;
  if (s < 0) s = FindCPSegment(layer, id) - 1;
  if (angle && s >= 0 && s + 1 < arc->nAP && arc->AP) *angle = ArcSegmentAngle(layer, *arc, s, type);
  return 1;
}

int ClearArcPoint(KvtLayer& layer, int id) {
  _ARC* arc = layer.GetArc(id, 0);
  if (!arc || arc->CP.z <= 0) return 0;
  arc->CP.z = 0;
  return 1;
}

namespace {

// Applies one label-point operation to every live arc (the selected ones
// only when asked); 1 when it succeeded for at least one.
template <typename Op>
int ForLiveArcs(KvtLayer& layer, int selectedOnly, Op op) {
  int any = 0;
  for (int id = 1; id <= layer.GetTableCount(KIND_ARC); ++id) {
    const _ARC* arc = layer.GetArc(id, 0);
    if (!arc || (selectedOnly && !(arc->Flag & ELEM_SELECTED))) continue;
    if (op(id)) any = 1;
  }
  return any;
}

}  // namespace

int ClearArcPoints(KvtLayer& layer, int selectedOnly) {
  return ForLiveArcs(layer, selectedOnly, [&layer](int id) { return ClearArcPoint(layer, id); });
}

int UpdateArcPoints(KvtLayer& layer, int selectedOnly) {
  return ForLiveArcs(layer, selectedOnly, [&layer](int id) { return UpdateArcPoint(layer, id); });
}

// The road-network adapter of the genetic tour engine. Leg lengths come
// from one shortest-route search without a target per source stop: with
// costs that are never negative its labels at the other stops are the
// per-pair route costs, so n + 1 searches fill the whole cache.
#include "layer/route/HxTspGaRoad.h"

#include <algorithm>
#include <cmath>

#include "geom/SegmentCross.h"
#include "layer/KvtLayer.h"
#include "layer/route/Route.h"
#include "util/HxProgress.h"

int SvTspGaImpl::GetStopNode(int stop, int& node) const {
  const auto it = StopNodes.find(stop);
  if (it == StopNodes.end()) return 0;
  node = it->second;
  return 1;
}

int SvTspGaImpl::GetStopPoint(int stop, _FPOINT& out) const {
  if (stop < 0 || stop >= m_Points.GetSize()) return 0;
  out = m_Points[stop];
  return 1;
}

double SvTspGaImpl::RouteLength(int a, int b, HxArray<int>* route, HxArray<int>* arcs) {
  if (route) route->RemoveAll();
  if (arcs) arcs->RemoveAll();
  if (a == b) return 0;
  if (!m_pNetwork) return kRouteNoLabel;
  HxArray<int> nodes;
  double length = 0;
  const int found = FindRoute(*m_pNetwork, a, b, nodes, &length, Route.costField, Route.costMode, Route.arcRule,
                              Route.nodeRule, Route.direction, 0, nullptr, nullptr, arcs);
  if (route) *route = nodes;
  return found ? length : kRouteNoLabel;
}

double SvTspGaImpl::GetDistance(int a, int b) {
  if (m_pNetwork) {
    int na = 0, nb = 0;
    if (!GetStopNode(a, na) || !GetStopNode(b, nb)) return kRouteNoLabel;
    return RouteLength(na, nb, nullptr);
  }
  // Without a network: straight across the stops' plane.
  _FPOINT p, q;
  if (!GetStopPoint(a, p) || !GetStopPoint(b, q)) return kRouteNoLabel;
  if (p.x == q.x && p.y == q.y) return 0;
  const double d = std::hypot(q.x - p.x, q.y - p.y);
  return std::isfinite(d) ? d : kRouteNoLabel;
}

int SvTspGaImpl::OnGeneration(int generation) {
  if (m_pProgress && m_pProgress->Step(generation, m_nGenerations)) return 0;
  return 1;
}

int SvTspGaImpl::Crosses(int a, int b, int c, int d) {
  // Asked for every two legs of every tour untangled: the four stops are
  // checked at once and their points read where they are kept.
  if (std::min({a, b, c, d}) < 0 || std::max({a, b, c, d}) >= m_Points.GetSize()) return 0;
  const _FPOINT* p = m_Points.GetData();
  double s = 0, t = 0;
  if (!SegmentCrossParams(p[a], p[b], p[c], p[d], s, t)) return 0;
  return s > 0 && s < 1 && t > 0 && t < 1 ? 1 : 0;
}

int SvTspGaImpl::FillDistances(HxProgress* progress) {
  const int n = GetStopCount();
  std::vector<double> labels;
  for (int from = 0; from < n; ++from) {
    if (progress && progress->Step(from, n)) return 0;
    int source = 0;
    if (!GetStopNode(from, source)) continue;  // asked one by one later (1e30)
    RouteCostsFrom(*m_pNetwork, source, Route, labels, nullptr);
    for (int to = 0; to <= n; ++to) {
      int target = 0;
      if (to == from || !GetStopNode(to, target) || target < 0 || target >= static_cast<int>(labels.size())) continue;
      SetCachedDistance(from, to, target == source ? 0.0 : labels[target]);
    }
  }
  return 1;
}

int SvTspGaImpl::Setup(KvtLayer* network, const HxArray<_FPOINT>& points, int generations, HxProgress* progress) {
  m_pNetwork = network;
  m_Points = points;
  m_pProgress = nullptr;
  const int n = points.GetSize();
  if (n < 3 || !Init(n)) return 0;
  if (progress) progress->SetText(u"巡回ルート検索 初期化中(1)...");
  if (m_pNetwork) {
    // The legs from the start first, from one search: an unreachable stop
    // shows before any other leg is computed.
    std::vector<double> labels;
    int start = 0, haveStart = 0, unreachable = 0;
    for (int i = 0; i < n; ++i) {
      if (progress && progress->Step(i, n)) return 0;
      if (i == 0) haveStart = GetStopNode(-1, start) && RouteCostsFrom(*m_pNetwork, start, Route, labels, nullptr);
      int node = 0;
      if (haveStart && GetStopNode(i, node) && node >= 1 && node < static_cast<int>(labels.size()))
        SetCachedDistance(-1, i, node == start ? 0.0 : labels[node]);
      if (CachedDistance(-1, i) >= kRouteNoLabel) unreachable = 1;
    }
    // The end point too: the last leg must have a route.
    int endNode = 0;
    if (n > 0 && haveStart && GetStopNode(n, endNode) && endNode != start &&
        (endNode < 1 || endNode >= static_cast<int>(labels.size()) || labels[endNode] >= kRouteNoLabel))
      unreachable = 1;
    if (unreachable) return -1;
  }
  if (progress) progress->SetText(u"巡回ルート検索 初期化中(2)...");
  if (m_pNetwork && !FillDistances(progress)) return 0;
  const int P = GetPopulationSize();
  const int total = static_cast<int>(std::pow(static_cast<double>(P), 0.6) * 100);
  for (int k = 0; k < P; ++k) {
    if (progress && progress->Step(static_cast<int>(std::pow(static_cast<double>(k), 0.6) * 100), total)) return 0;
    TourLength(GetTour(k));
  }
  if (progress) progress->SetText(u"巡回ルート検索中...");
  m_pProgress = progress;
  m_nGenerations = generations;
  Run(generations);
  return 1;
}

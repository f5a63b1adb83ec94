/*
 * Builds seeded random arc networks in a layer and solves them with a plain Dijkstra, so that a
 * route search has something to be compared with. Both builders add the two arc fields first and
 * then draw all arcs from one generator, so a seed fixes shape, direction and cost together. The
 * solver reads the finished layer back, turns its arcs into directed edges under the given
 * settings and searches from the start node. Node ids serve as indexes from 1, which leaves 0 free
 * to mean no node.
 */
#include "layer/route/RouteNetworks.h"

#include <cstdlib>
#include <functional>
#include <queue>
#include <random>

#include "layer/LayerBuilder.h"
#include "db/KvtDb.h"
#include "layer/measure/Areas.h"

namespace {

// Call this before the first RouteArc, which writes its values by field position: 0 for Dir and 1
// for Cost.
void AddRouteFields(KvtLayer& layer) {
  KvtDb* table = layer.GetDb(KIND_ARC);
  table->AddFieldNamed(1, u"Dir", 0, 0);
  table->AddFieldNamed(4, u"Cost", 0, 0);
}

void RouteArc(KvtLayer& layer, LayerBuilder& b, std::mt19937& rng, _FPOINT p, _FPOINT q) {
  std::uniform_real_distribution<double> jitter(-0.3, 0.3), cost(0.5, 3.0);
  if (rng() % 3 == 0) std::swap(p, q);
  // Drawn one by one, y first, so that every compiler builds the same network.
  const double jy = jitter(rng), jx = jitter(rng);
  // The middle moves only across the arc: from (0,0) to (1,0) with jy = 0.2 it is (0.5, 0.2),
  // which makes the arc about 1.077 long.
  const _FPOINT mid((p.x + q.x) / 2 + jx * (p.y != q.y), (p.y + q.y) / 2 + jy * (p.x != q.x), 0);
  const int id = b.Arc({p, mid, q});
  KvtDb* table = layer.GetDb(KIND_ARC);
  const int r = static_cast<int>(rng() % 6);
  // One draw in six gives -1 and one gives 1, so about two thirds of the arcs stay open both ways.
  table->SetInt(0, id, r == 0 ? -1 : (r == 1 ? 1 : 0));
  table->SetDouble(1, id, cost(rng));
}

}  // namespace

void MakeRouteGrid(KvtLayer& layer, int w, int h, uint32_t seed) {
  AddRouteFields(layer);
  LayerBuilder b(layer);
  std::mt19937 rng(seed);
  // Nodes go in before any arc, row by row, so that the tests can name the corners as 1 and w * h.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.Node(x, y);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (x + 1 < w) RouteArc(layer, b, rng, {double(x), double(y)}, {double(x + 1), double(y)});
      if (y + 1 < h) RouteArc(layer, b, rng, {double(x), double(y)}, {double(x), double(y + 1)});
    }
}

void MakeRouteLadder(KvtLayer& layer, int n, uint32_t seed) {
  AddRouteFields(layer);
  LayerBuilder b(layer);
  std::mt19937 rng(seed);
  for (int k = 0; k < n; ++k) {
    if (k + 1 < n) {
      RouteArc(layer, b, rng, {double(k), 0}, {double(k + 1), 0});
      RouteArc(layer, b, rng, {double(k), 2}, {double(k + 1), 2});
    }
    // The first rung is always built, so the two rails are joined at least once. The draw comes
    // first in the test and so is made for k = 0 too.
    if (rng() % 2 == 0 || k == 0) RouteArc(layer, b, rng, {double(k), 0}, {double(k), 2});
  }
}

OracleRoute DijkstraRoute(KvtLayer& layer, int start, int end, const RouteSettings& s) {
  const int nodes = layer.GetTableCount(KIND_NODE);
  struct Edge {
    int to;
    double cost;
  };
  std::vector<std::vector<Edge>> out(static_cast<size_t>(nodes) + 1);
  KvtDb* table = layer.GetDb(KIND_ARC);
  for (int a = 1; a <= layer.GetTableCount(KIND_ARC); ++a) {
    const _ARC* arc = layer.GetArc(a, 0);
    if (!arc) continue;
    double length = 0;
    GetArcLength(layer, a, length, nullptr);
    double cost = length;
    if (s.costField >= 0 && s.costMode != 0) {
      const double x = table->GetDouble(s.costField, a, 10);
      if (s.costMode == 1) {
        // Written as a negated comparison so that NaN is dropped as well. Zero closes the arc
        // here, while the other two modes accept it as a free arc.
        if (!(x > 0)) continue;
        cost = length / x;
      } else if (s.costMode == 2) {
        if (!(x >= 0)) continue;
        cost = length * x;
      } else {
        if (!(x >= 0)) continue;
        cost = x;
      }
    }
    // From 2 upwards the setting names a field, so 2 reads field 0. Only the sign of the result
    // counts, and 0 adds an edge each way.
    const int d = s.direction >= 2 ? table->GetInt(s.direction - 2, a, 1) : s.direction;
    if (d >= 0) out[arc->N1].push_back({arc->N2, cost});
    if (d <= 0) out[arc->N2].push_back({arc->N1, cost});
  }
  std::vector<double> dist(static_cast<size_t>(nodes) + 1, kRouteNoLabel);
  std::vector<int> pred(static_cast<size_t>(nodes) + 1, 0);
  using Item = std::pair<double, int>;
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
  dist[start] = 0;
  heap.push({0, start});
  while (!heap.empty()) {
    const auto [d, p] = heap.top();
    heap.pop();
    // An improved node is pushed again and its older entry stays in the heap, so an entry worse
    // than the current label is stale.
    if (d > dist[p]) continue;
    for (const Edge& e : out[p])
      if (d + e.cost < dist[e.to]) {
        dist[e.to] = d + e.cost;
        pred[e.to] = p;
        heap.push({dist[e.to], e.to});
      }
  }
  OracleRoute r;
  r.cost = dist[end];
  if (r.cost >= kRouteNoLabel) return r;
  // Walks back from the end and stops at the start, so equal start and end give that one node.
  for (int q = end; q != 0; q = q == start ? 0 : pred[q]) r.nodes.insert(r.nodes.begin(), q);
  return r;
}

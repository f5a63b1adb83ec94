// Random arc networks for the route tests: grids and ladders with a
// direction field (0) and a cost field (1) on their arcs, and a plain
// Dijkstra over the same network to check the route search against.
#pragma once

#include <cstdint>
#include <vector>

#include "layer/KvtLayer.h"
#include "layer/route/Route.h"

// A W x H grid of nodes one unit apart, joined right and up; about a third
// of the arcs digitised backwards, lengths jittered by bent middles. Field 0
// (integer) holds -1, 0 or 1, field 1 (real) a cost from 0.5 to 3.
void MakeRouteGrid(KvtLayer& layer, int w, int h, uint32_t seed);
// Two rails of n nodes joined by rungs.
void MakeRouteLadder(KvtLayer& layer, int n, uint32_t seed);

struct OracleRoute {
  double cost = kRouteNoLabel;
  std::vector<int> nodes;
};
// Binary-heap Dijkstra with the search's cost and direction rules (no relief).
OracleRoute DijkstraRoute(KvtLayer& layer, int start, int end, const RouteSettings& settings);

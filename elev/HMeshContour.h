// The working graph of one contour level: crossing edges on the lattice of
// cell corners (node (u, v) is the corner shared by cells (u - 1, v - 1) to
// (u, v)), with the marks and saddle pairs that tracing uses.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "util/HxRecords.h"

class KvtLayer;

struct HMeshContourEdge {
  int a = 0, b = 0;       // lattice nodes
  _FPOINT world;          // the crossing point, z the level in metres
  bool used = false;      // taken by a trace
  int pair[2] = {0, 0};   // saddle partners (0 free, -1 consumed)
};

struct HMeshContourNode {
  int u = 0, v = 0;
  std::vector<int> arcs;  // +edge when the edge starts here, -edge when it ends here
  bool start = false, visited = false;
  // A saddle's pairing, fixed by the mean of its four cells against the
  // level: 1 cuts off the north-west and south-east cells, 2 the south-west
  // and north-east ones; 0 not a saddle.
  int8_t saddle = 0;
};

struct HMeshContourLevel {
  double level = 0;  // stored units
  std::vector<HMeshContourEdge> edges{1};  // from 1
  std::vector<HMeshContourNode> nodes{1};  // from 1
  std::unordered_map<uint64_t, int> lookup;

  int NodeAt(int u, int v, bool create);
  void AddEdge(int ua, int va, int ub, int vb, const _FPOINT& world);
  void ResetMarks();
  int FarNode(int edge, int node) const;
  // 1, 3, 5 or 7: the way the edge leaves the node; 0 when it does not touch it.
  int EdgeDirection(int node, int edge) const;
  // Pairs the four edges of a saddle node the way its `saddle` says.
  int ResolveSaddle(int node);
  // Takes edge e and answers the edge after it (startEdge again for a closed line), 0 at the end.
  int NextEdge(int e, int previous, bool firstStep, int startEdge);
  // One polyline from edge s into the output; 1 when it had two points.
  int TraceLine(KvtLayer* output, int s);
  // Every line of the level into the output.
  int Join(KvtLayer* output);
};

// 1 when segment PQ crosses an arc of the layer whose first vertex lies at
// the height (every arc for -9999).
int HMeshLayerCrossesArcAtHeight(const KvtLayer* layer, double height, const _FPOINT& p, const _FPOINT& q);
// The same over arcs whose first vertex's height z0 is not a and lies in
// a + b ... a + c (b < c), or equals a + b (b >= c).
int HMeshLayerCrossesArcInBand(const KvtLayer* layer, double a, double b, double c, const _FPOINT& p,
                               const _FPOINT& q);
// Deletes the two-edge loops that close over an edge between two four-edge
// nodes of a level layer (a saddle traced both ways): when the edges beyond
// the loops' middle nodes form exactly two records of two leading edges each,
// those edges go. The layer's arc count.
int RemoveSaddleLoops(KvtLayer* layer);

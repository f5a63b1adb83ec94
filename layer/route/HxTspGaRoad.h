// SvTspGaImpl: the genetic tour engine over a road network. Stops are nodes
// of an arc layer, each leg the length of the shortest route between them;
// legs cross when the stops' straight segments do.
#pragma once

#include <map>
#include <vector>

#include "layer/route/HxTspGa.h"
#include "layer/route/Route.h"
#include "util/HxArray.h"
#include "util/HxRecords.h"

class HxProgress;
class KvtLayer;

class SvTspGaImpl : public HxTspGa {
public:
  SvTspGaImpl() = default;
  ~SvTspGaImpl() override = default;

  // 1 the genetic run was made (also when the progress object stopped it),
  // 0 refused or stopped before it, -1 a stop (or the end point) cannot be
  // reached from the start.
  int Setup(KvtLayer* network, const HxArray<_FPOINT>& points, int generations, HxProgress* progress);
  // The route length from node a to node b (0 for a = b, 1e30 when there is
  // none); route and arcs (may be null) receive its nodes and signed arcs.
  double RouteLength(int a, int b, HxArray<int>* route, HxArray<int>* arcs = nullptr);
  int GetStopNode(int stop, int& node) const;
  int GetStopPoint(int stop, _FPOINT& out) const;

  double GetDistance(int a, int b) override;
  int OnGeneration(int generation) override;
  int Crosses(int a, int b, int c, int d) override;

  RouteSettings Route;
  // Stop number (-1 the start, n the end) to node ID of the network.
  std::map<int, int> StopNodes;

private:
  // Every leg's length from one search per source stop.
  int FillDistances(HxProgress* progress);

  HxArray<_FPOINT> m_Points;
  KvtLayer* m_pNetwork = nullptr;
  HxProgress* m_pProgress = nullptr;
  int m_nGenerations = 0;
};

// NetRoute: the road-route search of a project. Its network is a working
// layer assembled from the layer files of one slot set around the points
// asked about (or a layer of the project), made routable and kept between
// calls while requests stay inside its extent. Routes found accumulate as
// one polyline in the frame of the project's base layer.
#pragma once

#include <memory>
#include <string>

#include "layer/route/Route.h"
#include "util/HxArray.h"
#include "util/HxRecords.h"

class HxProgress;
class KvtLayer;
class KvtMgr;
class NetSlotSet;

class NetRoute {
public:
  NetRoute();
  ~NetRoute();
  NetRoute(const NetRoute&) = delete;
  NetRoute& operator=(const NetRoute&) = delete;

  // With a layer name of the project: bind mode below 2 works on a private
  // copy, 2 or more on the layer itself. Otherwise the slot set (a
  // non-empty name replaces the stored one) must exist. 0 for no project, a
  // missing slot set or paper coordinates.
  int Open(KvtMgr* project, const std::u16string& slotSetName, const std::u16string& layerName, int bindMode);
  // The x and y half-widths for snapping points to the network.
  void SetPoint(const _FPOINT& tolerance) { m_SnapTolerance = tolerance; }
  // 1 when an arc of the network lies near the point (base-layer frame).
  int CheckPos(const _FPOINT& p, HxProgress* progress);
  // 1 found; 0 stopped; -1 the area needs more than MaxArc arcs in more than
  // MaxMesh entries; -2 start, -3 end not near the network; -4 no route.
  int Search(const _FPOINT& start, const _FPOINT& end, double* length, const RouteCostFunction* fn,
             HxProgress* progress);
  int GetCoordKind();
  NetSlotSet* FindSlotSet();
  KvtLayer* GetSlotLayer(int index);
  int ListSlotsInBox(const _FRECT& box, HxArray<int>& out, int& arcSum);
  // The node at the point (an arc split there when it lies inside one);
  // arcs collects the arc hit. 0 when no arc is near.
  int SnapPoint(KvtLayer* network, const _FPOINT& p, int& arc, int& vertex, int& kind, int& node,
                HxArray<int>& arcs);
  int SplitArcAt(KvtLayer* network, int arc, int vertex, const _FPOINT& p, int kind);

  // The arc and slot-entry budgets of a working layer (settings "MaxArc", "MaxMesh").
  void SetBudgets(int maxArc, int maxMesh) {
    MaxArc = maxArc;
    MaxMesh = maxMesh;
  }
  // A slot set to use instead of the project's (not owned; null: the project's).
  void SetSlotSet(NetSlotSet* set) { m_pSlotSet = set; }
  const HxArray<_FPOINT>& GetRoutePoints() const { return m_RoutePoints; }
  void ClearRoutePoints() { m_RoutePoints.RemoveAll(); }
  const HxArray<int>& GetRouteArcs() const { return m_RouteArcs; }
  KvtLayer* GetNetwork() const { return m_pNetwork; }
  int GetMode() const { return m_nMode; }

private:
  // 1 built, 0 stopped, -1 over the budgets (searches only).
  int BuildNetwork(const _FRECT& box, int forSearch, HxProgress* progress);
  void DropNetwork();
  // The first snap hit within the tolerance, twice and four times it; 0 none.
  int FindSnapHit(KvtLayer* network, const _FPOINT& p, int& arc, int& vertex, _FPOINT& at);
  _FRECT SearchBox(const _FPOINT& a, const _FPOINT& b, int step) const;
  void AssembleRoute(const HxArray<int>& arcs, double* length);

  HxArray<_FPOINT> m_RoutePoints;
  HxArray<int> m_RouteArcs;
  RouteSettings m_Route;
  KvtMgr* m_pMgr = nullptr;
  _FPOINT m_SnapTolerance;
  KvtLayer* m_pNetwork = nullptr;
  std::unique_ptr<KvtLayer> m_pOwnedNetwork;  // m_pNetwork when the route made or copied it
  _FRECT m_NetworkExtent;
  int MaxArc = 100000;
  int MaxMesh = 1024;
  std::u16string m_strSlotSet;
  std::u16string m_strLayer;
  int m_nCoordKind = 2;
  int m_nMode = 0;
  NetSlotSet* m_pSlotSet = nullptr;
  int m_nMergedEntries = 0;  // slot entries the working layer was built from
  int m_nRunningArcs = 0;
};

// TspGaOptions: round trips over the road network. The settings of the
// search and SolveTour, which assembles a working network from the slot
// set's layer files around the stops, ties every point to a node of it,
// lets the genetic tour engine order the stops and returns the order, the
// route polyline and the length of every leg.
#pragma once

#include <cstdint>
#include <string>

#include "layer/route/Route.h"
#include "util/HxArray.h"
#include "util/HxRecords.h"

class HxProgress;
class KvtLayer;
class KvtMgr;
class NetSlotSet;

class TspGaOptions {
public:
  // A null or empty name takes the setting "Wvec" of section "NetRoute".
  explicit TspGaOptions(const char16_t* slotSetName = nullptr);
  ~TspGaOptions() = default;

  // 1 done; 0 nothing done (two stops, the engine refused, a stop request);
  // -2 fewer than 2 stops; -3 more than WarnPoint; -4 more than MaxPoint;
  // -5 the area is over both budgets; -6 a point has no network nearby;
  // -7 a stop stays unreachable, or a leg has no route. Order and leg
  // lengths are appended to, the route replaced, only on success.
  int SolveTour(KvtMgr* project, const _FPOINT& start, const _FPOINT& end, const HxArray<_FPOINT>& stops,
                HxArray<int>& order, HxArray<_FPOINT>& route, HxArray<double>& legs, HxProgress* progress);
  KvtLayer* GetLayer(KvtMgr* project, int index);
  int ListSlotsInBox(KvtMgr* project, const _FRECT& box, HxArray<int>& out, int& arcSum);

  // A slot set to use instead of the project's (not owned), and a fixed
  // seed for the engine (tests).
  void SetSlotSet(NetSlotSet* set) { m_pSlotSet = set; }
  void SetSeed(uint32_t seed) {
    m_bSeed = 1;
    m_nSeed = seed;
  }

  HxArray<_FPOINT> Stops;
  std::u16string SlotSetName;
  int Loop = 100;
  int Chromo = 100;
  int Elite = 20;
  int Mutant = 10;
  int WarnPoint = 50;
  int MaxPoint = 256;
  int MaxArc = 100000;
  int MaxMesh = 1024;
  RouteSettings Route;

private:
  NetSlotSet* FindSlotSet(KvtMgr* project);

  NetSlotSet* m_pSlotSet = nullptr;
  int m_bSeed = 0;
  uint32_t m_nSeed = 0;
  int m_nCoordKind = 2;
};

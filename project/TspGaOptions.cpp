// Round trips: the attempts over ever wider working networks, tying the
// points to nodes, the genetic run and the route assembly.
#include "project/TspGaOptions.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "layer/route/HxTspGaRoad.h"
#include "layer/KvtLayer.h"
#include "layer/route/NetSlotSet.h"
#include "project/KvtMgr.h"
#include "util/HxConf.h"
#include "util/HxProgress.h"

namespace {

std::u16string DecimalText(int value) {
  const std::string s = std::to_string(value);
  // Digits and the minus sign are ASCII, so widening char by char is enough.
  return std::u16string(s.begin(), s.end());
}

// The stop's number as z carries it, rounded half away from zero.
int StopNumber(const _FPOINT& p) {
  const double r = std::round(p.z);
  // The 2e9 limit lies below the largest int (2147483647), which keeps the cast defined; NaN,
  // infinities and larger values give 0.
  return std::isfinite(r) && std::fabs(r) < 2e9 ? static_cast<int>(r) : 0;
}

void TellProgress(HxProgress* progress, const std::u16string& text) {
  if (progress) progress->AddMessage(text);
}

}  // namespace

TspGaOptions::TspGaOptions(const char16_t* slotSetName) {
  Loop = HxConfGetInt(u"TspGa", u"Loop", 100);
  Chromo = HxConfGetInt(u"TspGa", u"Chromo", 100);
  Elite = HxConfGetInt(u"TspGa", u"Elite", 20);
  Mutant = HxConfGetInt(u"TspGa", u"Mutant", 10);
  WarnPoint = HxConfGetInt(u"NetRoute", u"WarnPoint", 50);
  MaxPoint = HxConfGetInt(u"NetRoute", u"MaxPoint", 256);
  MaxArc = HxConfGetInt(u"NetRoute", u"MaxArc", 100000);
  MaxMesh = HxConfGetInt(u"NetRoute", u"MaxMesh", 1024);
  // A null or empty name falls back to the configured set.
  SlotSetName = slotSetName && *slotSetName ? std::u16string(slotSetName)
                                            : HxConfGetString(u"NetRoute", u"Wvec", u"@NetRoute@");
}

NetSlotSet* TspGaOptions::FindSlotSet(KvtMgr* project) {
  // A set given directly wins over the lookup by name, and one without entries counts as none.
  NetSlotSet* set = m_pSlotSet ? m_pSlotSet : (project ? project->FindSlotSet(SlotSetName) : nullptr);
  return set && set->GetEntryCount() > 0 ? set : nullptr;
}

KvtLayer* TspGaOptions::GetLayer(KvtMgr* project, int index) {
  NetSlotSet* set = FindSlotSet(project);
  return set ? set->LoadLayer(index) : nullptr;
}

int TspGaOptions::ListSlotsInBox(KvtMgr* project, const _FRECT& box, HxArray<int>& out, int& arcSum) {
  return ListNetSlotsInBox(FindSlotSet(project), -1, box, out, arcSum);
}

namespace {

// The box of the points doubled about its centre, widened by `step` cells.
_FRECT TourBox(const _FPOINT& start, const _FPOINT& end, const HxArray<_FPOINT>& stops, int coordKind, int step) {
  _FRECT b(start.x, start.y, start.x, start.y);
  auto take = [&](const _FPOINT& p) {
    b.x1 = std::min(b.x1, p.x);
    b.y1 = std::min(b.y1, p.y);
    b.x2 = std::max(b.x2, p.x);
    b.y2 = std::max(b.y2, p.y);
  };
  take(end);
  for (int i = 0; i < stops.GetSize(); ++i) take(stops[i]);
  return NetSearchBox(b, coordKind, step);
}

// Everything one attempt builds, released when it ends.
struct TourAttempt {
  // Owned here, so every return and every further round of SolveTour frees the working network.
  std::unique_ptr<KvtLayer> network;
  int runningArcs = 0;
  int listed = 0;
};

}  // namespace

// Returns 1 with the tour, 0 when cancelled or when Setup gives 0, -2 for fewer than two stops, -3
// or -4 for too many, -5 when the search area is too heavy, -6 when a point finds no node, and -7
// when no route is found.
int TspGaOptions::SolveTour(KvtMgr* project, const _FPOINT& start, const _FPOINT& end,
                            const HxArray<_FPOINT>& stops, HxArray<int>& order, HxArray<_FPOINT>& route,
                            HxArray<double>& legs, HxProgress* progress) {
  Stops = stops;
  SvTspGaImpl ga;
  ga.Route = Route;
  ga.SetParams(Chromo, Elite, Mutant);
  if (m_bSeed) ga.SetSeed(m_nSeed);
  const int n = stops.GetSize();
  if (n < 2) return -2;
  // This test comes before MaxPoint, so with the defaults both 60 and 300 stops give -3; -4 needs
  // a WarnPoint raised above MaxPoint.
  if (n > WarnPoint) return -3;
  if (n > MaxPoint) return -4;
  // Kind 2 stands unless the first entry loads; it must be settled before TourBox uses it.
  m_nCoordKind = 2;
  for (int attempt = 0; attempt < 100; ++attempt)
    if (KvtLayer* first = GetLayer(project, 0)) {
      m_nCoordKind = first->GetType();
      break;
    }

  for (int step = 0;;) {
    const _FRECT box = TourBox(start, end, stops, m_nCoordKind, step);
    TourAttempt at;
    HxArray<int> entries;
    int arcSum = 0;
    at.listed = ListSlotsInBox(project, box, entries, arcSum);
    // Both limits must be exceeded: by the defaults, 150000 arcs in 900 entries still go ahead.
    if (arcSum > MaxArc && at.listed > MaxMesh) return -5;
    at.network = std::make_unique<KvtLayer>();
    KvtLayer& net = *at.network;
    SetNetworkFrame(net, m_nCoordKind, box);
    if (progress) progress->SetText(u"ネットワーク初期化中...");
    for (int k = 0; k < entries.GetSize(); ++k) {
      if (progress && progress->Step(k, entries.GetSize())) break;
      KvtLayer* slot = GetLayer(project, entries[k]);
      // An entry that does not load is left out of the network but still counts in listed.
      if (!slot) continue;
      at.runningArcs += slot->GetTableCount(KIND_ARC);
      net.MergeLayer(slot, 1, nullptr);
    }
    if (progress && progress->IsCancelled()) return 0;
    double tolerance = 0;
    net.MmToWorldLength(0.1, 1, tolerance);
    net.PrepareNetwork(0, tolerance, 0, 0, nullptr, progress);
    if (progress && progress->IsCancelled()) return 0;

    int missing = 0, node = 0;
    // ga outlives the round while node numbers belong to this round's network, so the old ties
    // must go. Keys are -1 for the start, 0 to n - 1 for the stops and n for the end.
    ga.StopNodes.clear();
    if (net.FindOrMakeNetworkNode(start, node, -1))
      ga.StopNodes[-1] = node;
    else {
      // The failure is only noted, so that one run reports every point without a node before
      // returning -6.
      missing = 1;
      TellProgress(progress, u"起点ポイント付近に道路ネットワークが見つかりません");
    }
    for (int i = 0; i < n; ++i) {
      if (net.FindOrMakeNetworkNode(stops[i], node, -1)) {
        ga.StopNodes[i] = node;
        continue;
      }
      missing = 1;
      TellProgress(progress, u"ポイント[ID:" + DecimalText(StopNumber(stops[i])) + u"] 付近に道路ネットワークが見つかりません");
    }
    if (net.FindOrMakeNetworkNode(end, node, -1))
      ga.StopNodes[n] = node;
    else {
      missing = 1;
      TellProgress(progress, u"終点ポイント付近に道路ネットワークが見つかりません");
    }
    if (missing) return -6;

    std::unique_ptr<HxProgress> child(progress ? progress->CreateChild() : nullptr);
    const int r = ga.Setup(&net, stops, Loop, child.get());
    if (child && child->IsCancelled()) return 0;
    child.reset();
    if (r == 0) return 0;
    if (r > 0) {
      // The legs along the order; a leg without a route fails the call.
      HxArray<int> best;
      best.SetSize(n);
      ga.GetBest(best.GetData());
      if (progress) progress->SetText(u"巡回経路構成中...");
      HxArray<_FPOINT> line;
      HxArray<int> legOrder;
      HxArray<double> legLengths;
      HxArray<int> path, arcs;
      HxArray<_FPOINT> points;
      // n stops make n + 1 legs. With best = {2, 0, 1} the legs run -1 to 2, 2 to 0, 0 to 1 and 1
      // to 3, and legOrder becomes 0, 3, 1, 2: the start as 0, stops counted from 1.
      for (int k = -1; k < n; ++k) {
        if (progress) progress->Step(k + 1, n + 1);
        const int from = k < 0 ? -1 : best[k];
        const int to = k == n - 1 ? n : best[k + 1];
        int a = 0, b = 0;
        ga.GetStopNode(from, a);
        ga.GetStopNode(to, b);
        const double length = ga.RouteLength(a, b, &path, &arcs);
        // Results gather in locals until all legs are found, so this return leaves the caller's
        // arrays as they were.
        if (length >= kRouteNoLabel) return -7;
        for (int i = 0; i < arcs.GetSize(); ++i) {
          points.RemoveAll();
          net.AppendArcPoints(std::abs(arcs[i]), points);
          // A negative arc number means the arc is travelled against its stored direction.
          if (arcs[i] < 0) points.Reverse();
          // Consecutive arcs meet at a point, also across legs, so the last one is dropped before
          // the next arc repeats it: arcs of 3 and 4 points give 6.
          if (line.GetSize() > 0) line.RemoveAt(line.GetSize() - 1);
          line.Append(points);
        }
        legLengths.Add(length);
        legOrder.Add(k < 0 ? 0 : best[k] + 1);
      }
      // route is replaced, but order and legs are appended to, so a caller reusing them must empty
      // them first.
      route = line;
      order.Append(legOrder);
      legs.Append(legLengths);
      return 1;
    }
    // A stop unreachable: widen, while that brings in further entries and
    // the arc budget allows.
    if (step == 0)
      step = at.runningArcs < MaxArc / 10 ? 2 : 1;
    else if (at.runningArcs < MaxArc / 5)
      step *= 4;
    else if (at.runningArcs < MaxArc)
      step *= 2;
    else
      return -7;
    // With MaxArc 100000, a first round of 8000 arcs sets step to 2; a second of 15000 makes it 8,
    // one of 50000 makes it 4.
    HxArray<int> wider;
    int widerSum = 0;
    // A list no longer than the last one would bring nothing new to the network, so the search
    // ends here instead of looping on.
    if (ListSlotsInBox(project, TourBox(start, end, stops, m_nCoordKind, step), wider, widerSum) <= at.listed)
      return -7;
  }
}

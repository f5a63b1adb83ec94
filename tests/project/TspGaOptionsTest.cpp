/*
 * Solves small tours on a made-up road network and compares lengths, result codes and messages
 * with values worked out by hand or by trying each order of the stops. FillGridTiles lays the
 * roads so that the way between two grid points is as long as their Manhattan distance, which
 * gives the expected lengths without a path search. Each test hands the network to the options
 * before it calls SolveTour, which fills order, route and legs. Messages takes the place of a
 * progress display: it keeps the texts and can ask for a stop.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "NetSlotFixture.h"
#include "project/KvtMgr.h"
#include "project/TspGaOptions.h"
#include "util/HxProgress.h"

namespace {

// Entry 0: a full grid of roads 500 apart over 0..4000; entry 1: an island road at y = 10000.
void FillGridTiles(FileSlotSet& set) {
  std::vector<std::pair<_FPOINT, _FPOINT>> roads;
  // i picks one of 9 lines and j one of its 8 pieces, so 144 roads meet end to end at the
  // junctions. For i = 2, j = 3 they run from (1500, 1000) to (2000, 1000) and from (1000, 1500)
  // to (1000, 2000).
  for (int i = 0; i <= 8; ++i)
    for (int j = 0; j < 8; ++j) {
      roads.push_back({{j * 500.0, i * 500.0}, {(j + 1) * 500.0, i * 500.0}});
      roads.push_back({{i * 500.0, j * 500.0}, {i * 500.0, (j + 1) * 500.0}});
    }
  set.AddLayer(RoadLayer(roads));
  set.AddLayer(RoadLayer({{{0, 10000}, {4000, 10000}}}));
}

double Manhattan(const _FPOINT& a, const _FPOINT& b) { return std::fabs(a.x - b.x) + std::fabs(a.y - b.y); }

struct Messages : HxProgress {
  std::vector<std::u16string> texts;
  int stopAtStep = -1, steps = 0, stopped = 0;
  void AddMessage(const std::u16string& text) override { texts.push_back(text); }
  int Step(int, int) override {
    // At -1 nothing is counted and the run goes on. From 0 up, that many calls pass and the next
    // one sets stopped, which then stays set, so Step and IsCancelled agree.
    if (stopAtStep >= 0 && steps++ >= stopAtStep) stopped = 1;
    return stopped;
  }
  int IsCancelled() override { return stopped; }
};

}  // namespace

TEST(TspGaOptions, SixStopsGiveTheBruteForceOptimum) {
  KvtMgr project;
  FileSlotSet set;
  FillGridTiles(set);
  TspGaOptions options;
  options.SetSlotSet(&set);
  options.SetSeed(42);
  HxArray<_FPOINT> stops;
  for (_FPOINT p : {_FPOINT(3500, 500, 1), _FPOINT(1000, 3000, 2), _FPOINT(2500, 2500, 3), _FPOINT(500, 1500, 4),
                    _FPOINT(4000, 4000, 5), _FPOINT(2000, 0, 6)})
    stops.Add(p);
  const _FPOINT home(0, 0);
  HxArray<int> order;
  HxArray<_FPOINT> route;
  HxArray<double> legs;
  order.Add(99);  // appended to
  ASSERT_EQ(options.SolveTour(&project, home, home, stops, order, route, legs, nullptr), 1);
  // The 99 put in before, 0 for the start, then six stop numbers counted from 1; the end has no
  // entry. The 7 legs are home to the first stop, five between stops, and the last stop to home.
  ASSERT_EQ(order.GetSize(), 8);
  ASSERT_EQ(legs.GetSize(), 7);
  EXPECT_EQ(order[1], 0);
  std::vector<int> perm(6);
  std::iota(perm.begin(), perm.end(), 0);
  double best = 1e300;
  // Tries all 720 orders. next_permutation reaches them all only from a sorted start, which iota
  // gives.
  do {
    double length = Manhattan(home, stops[perm[0]]) + Manhattan(stops[perm[5]], home);
    for (int k = 0; k + 1 < 6; ++k) length += Manhattan(stops[perm[k]], stops[perm[k + 1]]);
    best = std::min(best, length);
  } while (std::next_permutation(perm.begin(), perm.end()));
  double total = 0;
  for (int k = 0; k < legs.GetSize(); ++k) total += legs[k];
  EXPECT_NEAR(total, best, 1e-6);
  // Each leg from its stop: the legs follow the order.
  for (int k = 1; k < 7; ++k) {
    // Two entries stand before the stops, so leg k starts at order[k + 1], less 1 to index stops.
    // Leg 1 runs from order[2] to order[3]; leg 6 goes home.
    const _FPOINT from = stops[order[k + 1] - 1];
    const _FPOINT to = k < 6 ? stops[order[k + 2] - 1] : home;
    EXPECT_NEAR(legs[k], Manhattan(from, to), 1e-6) << k;
  }
  ASSERT_GE(route.GetSize(), 2);
  EXPECT_DOUBLE_EQ(route[0].x, 0);
  EXPECT_DOUBLE_EQ(route[route.GetSize() - 1].y, 0);
  double along = 0;
  // The roads run along x or y, so the Manhattan steps add up to the true length of the line.
  for (int k = 0; k + 1 < route.GetSize(); ++k) along += Manhattan(route[k], route[k + 1]);
  EXPECT_NEAR(along, best, 1e-6);  // one polyline, each junction once
}

TEST(TspGaOptions, ResultsForStopCountsAndMissingNetwork) {
  KvtMgr project;
  FileSlotSet set;
  FillGridTiles(set);
  TspGaOptions options;
  options.SetSlotSet(&set);
  options.SetSeed(1);
  HxArray<int> order;
  HxArray<_FPOINT> route;
  HxArray<double> legs;
  HxArray<_FPOINT> stops;
  stops.Add({1000, 1000, 1});
  // One stop gives -2, two give 0 and 51 give -3. The calls share the result arrays, so the size
  // checks further down cover these calls too.
  EXPECT_EQ(options.SolveTour(&project, {0, 0}, {0, 0}, stops, order, route, legs, nullptr), -2);
  stops.Add({2000, 1000, 2});
  EXPECT_EQ(options.SolveTour(&project, {0, 0}, {0, 0}, stops, order, route, legs, nullptr), 0);
  HxArray<_FPOINT> many;
  for (int i = 0; i < 51; ++i) many.Add({500.0 * (i % 8), 500.0 * (i / 8 % 8), double(i + 1)});
  EXPECT_EQ(options.SolveTour(&project, {0, 0}, {0, 0}, many, order, route, legs, nullptr), -3);
  // y = 7000 is 3000 away from both the grid's upper edge and the island road. The third
  // coordinate is the ID told in the message, rounded: 18.5 becomes 19.
  stops.Add({2000, 7000, 17});  // far from every road
  stops.Add({2500, 7000, 18.5});
  Messages progress;
  EXPECT_EQ(options.SolveTour(&project, {0, 0}, {0, 0}, stops, order, route, legs, &progress), -6);
  const std::vector<std::u16string> told = {u"ポイント[ID:17] 付近に道路ネットワークが見つかりません",
                                            u"ポイント[ID:19] 付近に道路ネットワークが見つかりません"};
  EXPECT_EQ(progress.texts, told);
  EXPECT_EQ(order.GetSize(), 0);
  EXPECT_EQ(route.GetSize(), 0);
  // The start and end far from the roads are both told, each in its words.
  Messages far;
  EXPECT_EQ(options.SolveTour(&project, {2000, 7000}, {2500, 7000}, stops, order, route, legs, &far), -6);
  // One text for the start, one for each of the two far stops and one for the end.
  ASSERT_EQ(far.texts.size(), 4u);
  EXPECT_EQ(far.texts.front(), u"起点ポイント付近に道路ネットワークが見つかりません");
  EXPECT_EQ(far.texts.back(), u"終点ポイント付近に道路ネットワークが見つかりません");
}

TEST(TspGaOptions, UnreachableStopEndsWithMinusSeven) {
  KvtMgr project;
  FileSlotSet set;
  FillGridTiles(set);
  TspGaOptions options;
  options.SetSlotSet(&set);
  options.SetSeed(1);
  HxArray<_FPOINT> stops;
  stops.Add({1000, 1000, 1});
  stops.Add({2000, 1000, 2});
  // This stop lies on a road, so the result is not -6 as for far points, but no road joins the
  // island to the grid.
  stops.Add({2000, 10000, 3});  // on the island
  HxArray<int> order;
  HxArray<_FPOINT> route;
  HxArray<double> legs;
  EXPECT_EQ(options.SolveTour(&project, {0, 0}, {0, 0}, stops, order, route, legs, nullptr), -7);
  EXPECT_EQ(legs.GetSize(), 0);
}

TEST(TspGaOptions, StopDuringMergingGivesZero) {
  KvtMgr project;
  FileSlotSet set;
  FillGridTiles(set);
  TspGaOptions options;
  options.SetSlotSet(&set);
  HxArray<_FPOINT> stops;
  // Three stops are needed: two give 0 even without a stop request, which would hide the effect
  // tested here.
  for (int i = 1; i <= 3; ++i) stops.Add({500.0 * i, 500.0, double(i)});
  Messages progress;
  // The very first call of Step asks for the stop.
  progress.stopAtStep = 0;
  HxArray<int> order;
  HxArray<_FPOINT> route;
  HxArray<double> legs;
  EXPECT_EQ(options.SolveTour(&project, {0, 0}, {0, 0}, stops, order, route, legs, &progress), 0);
  EXPECT_EQ(order.GetSize(), 0);
}

// Two stops at one place tie to one node: their leg, once the order puts
// them side by side, has length 0 and adds no point; a stop in the middle of
// an arc splits it and the route passes through the stop.
TEST(TspGaOptions, StopsAtOnePlaceAndInTheMiddleOfAnArc) {
  KvtMgr project;
  FileSlotSet set;
  FillGridTiles(set);
  TspGaOptions options;
  options.SetSlotSet(&set);
  options.SetSeed(7);
  HxArray<_FPOINT> stops;
  stops.Add({1000, 1000, 1});
  stops.Add({1000, 1000, 2});
  stops.Add({3000, 250, 3});  // half way along the road from (3000, 0) to (3000, 500)
  const _FPOINT home(0, 0);
  HxArray<int> order;
  HxArray<_FPOINT> route;
  HxArray<double> legs;
  ASSERT_EQ(options.SolveTour(&project, home, home, stops, order, route, legs, nullptr), 1);
  ASSERT_EQ(legs.GetSize(), 4);
  int zero = 0;
  double total = 0;
  for (int k = 0; k < legs.GetSize(); ++k) {
    // Counts legs of exactly 0; there is one only if the order puts the two equal stops side by
    // side.
    zero += legs[k] == 0;
    total += legs[k];
  }
  EXPECT_EQ(zero, 1);
  // Home, both stops, the middle of the arc, home (or the other way round);
  // the two stops apart would cost 1500 more.
  EXPECT_NEAR(total, 2000 + 2750 + 3250, 1e-6);
  bool through = false;
  for (int k = 0; k < route.GetSize(); ++k) {
    through = through || (std::fabs(route[k].x - 3000) < 1e-9 && std::fabs(route[k].y - 250) < 1e-9);
    if (k > 0) EXPECT_FALSE(route[k].x == route[k - 1].x && route[k].y == route[k - 1].y) << k;
  }
  EXPECT_TRUE(through);
}

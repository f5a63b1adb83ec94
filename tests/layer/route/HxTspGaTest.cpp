/*
 * Runs the genetic tour search on stops in a plane and on small road networks, and checks its
 * tours against exhaustive permutation, a 2-opt search and routes measured one pair at a time.
 * PlaneTour supplies straight distances to the engine and records what the engine asks; the later
 * tests drive the road adapter instead. In both, stops are 0..n-1, the start is -1 and the end is
 * n. Parameters and seed are set before Init, which fills the population that Run then improves.
 * The adapter's Setup does all of this itself, so its best tour can be read as soon as it returns
 * 1.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <set>

#include "layer/LayerBuilder.h"
#include "layer/route/RouteNetworks.h"
#include "layer/route/HxTspGaRoad.h"
#include "util/HxProgress.h"

namespace {

// Stops on a plane: start, stops 0..n-1, end; straight distances.
class PlaneTour : public HxTspGa {
public:
  PlaneTour(std::vector<_FPOINT> stops, _FPOINT start, _FPOINT end) : pts(std::move(stops)), s(start), e(end) {}
  // With six stops, At(-1) is the start and At(6) the end. With no stops at all, every index from
  // 0 up gives the end point.
  _FPOINT At(int k) const { return k < 0 ? s : (k >= static_cast<int>(pts.size()) ? e : pts[k]); }
  double GetDistance(int a, int b) override {
    const int n = static_cast<int>(pts.size());
    // A tour never leaves the end, never enters the start and never goes from a stop to itself.
    // Such requests are counted here so that a test can check the number after the run.
    if (a == b || a == n || b == -1) badAsks++;
    asks++;
    return std::hypot(At(a).x - At(b).x, At(a).y - At(b).y);
  }
  // A nonzero return lets the run go on. The default stopAt of -1 never stops it, while 0 already
  // stops it at generation 0.
  int OnGeneration(int g) override {
    bests.push_back(GetBest(nullptr));
    return stopAt < 0 || g < stopAt;
  }
  // Answering 0 means that no two legs cross, so only the number of questions matters to the
  // tests.
  int Crosses(int, int, int, int) override {
    ++crossAsks;
    return 0;
  }
  void SelectNow(int elite) { Select(elite); }
  // Returns a copy, so a tour taken before a selection can still be compared after the population
  // has changed.
  std::vector<int> TourAt(int i) const { return std::vector<int>(GetTour(i), GetTour(i) + GetStopCount()); }
  std::vector<_FPOINT> pts;
  _FPOINT s, e;
  int asks = 0, badAsks = 0, stopAt = -1, crossAsks = 0;
  std::vector<double> bests;
};

std::vector<_FPOINT> RandomStops(int n, uint32_t seed, double size) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, size);
  std::vector<_FPOINT> v;
  for (int i = 0; i < n; ++i) v.push_back({u(rng), u(rng)});
  return v;
}

// The shortest order by trying every permutation.
double BruteForceTour(HxTspGa& ga, int n) {
  // next_permutation visits every order only when it starts from the sorted one. The work grows as
  // n!: 720 tours for six stops.
  std::vector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  double best = 1e300;
  do best = std::min(best, ga.TourLength(order.data()));
  while (std::next_permutation(order.begin(), order.end()));
  return best;
}

// A 2-opt path (fixed ends) from the identity order over the engine's distances.
double TwoOptTour(HxTspGa& ga, int n) {
  std::vector<int> t(n);
  std::iota(t.begin(), t.end(), 0);
  double best = ga.TourLength(t.data());
  for (bool improved = true; improved;) {
    improved = false;
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j) {
        // Reverses stops i..j and measures the whole tour again, which stays right even where a
        // leg's length depends on its direction.
        std::reverse(t.begin() + i, t.begin() + j + 1);
        const double length = ga.TourLength(t.data());
        // The margin keeps rounding noise between equal tours from counting as an improvement,
        // which could keep the outer loop running.
        if (length < best - 1e-12) {
          best = length;
          improved = true;
        } else {
          // Reversing the same range a second time restores the order.
          std::reverse(t.begin() + i, t.begin() + j + 1);
        }
      }
  }
  return best;
}

}  // namespace

TEST(HxTspGa, InitAcceptsThreeTo4096Stops) {
  PlaneTour ga({}, {0, 0}, {0, 0});
  ga.SetParams(2, 1, 0);
  EXPECT_EQ(ga.Init(2), 0);
  EXPECT_EQ(ga.Init(4097), 0);
  EXPECT_EQ(ga.Init(3), 1);
  EXPECT_EQ(ga.Init(4096), 1);
}

TEST(HxTspGa, SixStopsReachTheBruteForceOptimum) {
  PlaneTour ga(RandomStops(6, 4, 100), {0, 0}, {100, 0});
  ga.SetSeed(12345);
  ASSERT_EQ(ga.Init(6), 1);
  ASSERT_EQ(ga.Run(30), 1);
  // Lengths are compared, not orders, so another tour of the same length passes too.
  EXPECT_NEAR(ga.GetBest(nullptr), BruteForceTour(ga, 6), 1e-9);
}

TEST(HxTspGa, BestNeverGrowsAndDistancesAreAskedOnceInTheirDirection) {
  PlaneTour ga(RandomStops(25, 9, 100), {50, 50}, {50, 50});
  ga.SetSeed(7);
  ASSERT_EQ(ga.Init(25), 1);
  ASSERT_EQ(ga.Run(40), 1);
  for (size_t k = 1; k < ga.bests.size(); ++k) EXPECT_LE(ga.bests[k], ga.bests[k - 1] + 1e-12) << k;
  EXPECT_EQ(ga.badAsks, 0);
  // 25 stops with the start and the end make 27 points, hence at most 729 ordered pairs. Staying
  // under that over 40 generations requires distances to be kept, not asked for again with each
  // tour.
  EXPECT_LE(ga.asks, 27 * 27);
  std::vector<int> best(25);
  ga.GetBest(best.data());
  EXPECT_EQ(std::set<int>(best.begin(), best.end()).size(), 25u);
}

TEST(HxTspGa, SameSeedGivesTheSameTour) {
  std::vector<int> first;
  for (int run = 0; run < 2; ++run) {
    // A new engine for each run leaves the seed as the only thing that can make the results agree.
    PlaneTour ga(RandomStops(20, 3, 100), {0, 0}, {100, 100});
    ga.SetSeed(99);
    ASSERT_EQ(ga.Init(20), 1);
    ga.Run(20);
    std::vector<int> best(20);
    ga.GetBest(best.data());
    if (run == 0)
      first = best;
    else
      EXPECT_EQ(best, first);
  }
}

TEST(HxTspGa, StopAtGenerationZeroKeepsTheBestOfTheRandomPopulation) {
  PlaneTour ga(RandomStops(10, 5, 100), {0, 0}, {0, 0});
  ga.SetSeed(1);
  ga.stopAt = 0;
  ASSERT_EQ(ga.Init(10), 1);
  // Taken before Run, because the random population made by Init is what the stopped run has to
  // report on.
  double best = 1e300;
  for (int i = 0; i < ga.GetPopulationSize(); ++i) best = std::min(best, ga.TourLength(ga.GetTour(i)));
  EXPECT_EQ(ga.Run(10), 0);
  EXPECT_DOUBLE_EQ(ga.GetBest(nullptr), best);
}

// Elite of one: no child is bred, so no leg is ever asked whether it
// crosses another (that is asked only of children); an elite of two breeds.
TEST(HxTspGa, EliteOfOneOnlyMutates) {
  for (const int elite : {1, 2}) {
    SCOPED_TRACE(elite);
    PlaneTour ga(RandomStops(12, 6, 100), {0, 0}, {0, 0});
    ga.SetSeed(2);
    ga.SetParams(10, elite, 3);
    ASSERT_EQ(ga.Init(12), 1);
    EXPECT_EQ(ga.Run(15), 1);
    for (size_t k = 1; k < ga.bests.size(); ++k) EXPECT_LE(ga.bests[k], ga.bests[k - 1] + 1e-12);
    EXPECT_EQ(ga.crossAsks > 0, elite > 1);
  }
}

// Three stops have six orders, so a population of 30 repeats them: the
// selection takes each distinct tour once, shortest first, and the places
// between the last one chosen and the elite count keep the tours they held.
TEST(HxTspGa, SelectionTakesDistinctToursAndLeavesTheRestInPlace) {
  PlaneTour ga({{10, 0}, {20, 5}, {30, -5}}, {0, 0}, {40, 0});
  ga.SetSeed(5);
  ga.SetParams(30, 20, 0);
  ASSERT_EQ(ga.Init(3), 1);
  std::vector<std::vector<int>> before;
  for (int i = 0; i < 30; ++i) before.push_back(ga.TourAt(i));
  const size_t distinct = std::set<std::vector<int>>(before.begin(), before.end()).size();
  // At most six distinct tours exist, so an elite of 20 cannot be filled and the leftover places
  // are really exercised.
  ASSERT_LT(distinct, 20u);
  ga.SelectNow(20);
  std::set<std::vector<int>> chosen;
  for (size_t i = 0; i < distinct; ++i) {
    chosen.insert(ga.TourAt(static_cast<int>(i)));
    if (i > 0) {
      EXPECT_LE(ga.TourLength(ga.GetTour(static_cast<int>(i - 1))), ga.TourLength(ga.GetTour(static_cast<int>(i))));
    }
  }
  EXPECT_EQ(chosen.size(), distinct);
  for (int i = static_cast<int>(distinct); i < 30; ++i) EXPECT_EQ(ga.TourAt(i), before[static_cast<size_t>(i)]) << i;
  EXPECT_DOUBLE_EQ(ga.GetBest(nullptr), ga.TourLength(ga.GetTour(0)));
}

// ---- the road-network adapter ------------------------------------------------------------

namespace {

// Stops on nodes of a grid: start node 1, stops at random nodes, end at the last node.
struct GridTour {
  KvtLayer layer;
  SvTspGaImpl ga;
  HxArray<_FPOINT> points;
  // The keys of StopNodes are the tour's indices, and points must be filled in the same order as
  // stops 0..n-1.
  GridTour(int w, int h, int n, uint32_t seed) {
    MakeRouteGrid(layer, w, h, seed);
    std::mt19937 rng(seed);
    const int nodes = layer.GetTableCount(KIND_NODE);
    ga.StopNodes[-1] = 1;
    ga.StopNodes[n] = nodes;
    for (int i = 0; i < n; ++i) {
      // Node ids start at 1, hence the offset. The draw may repeat a node or hit the start, so
      // legs of length zero can occur.
      const int node = 1 + static_cast<int>(rng() % nodes);
      ga.StopNodes[i] = node;
      points.Add(layer.GetNode(node, 0)->P);
    }
  }
};

}  // namespace

TEST(SvTspGaImpl, CacheFromOneSearchPerStopEqualsPerPairRoutes) {
  GridTour t(9, 9, 8, 21);
  t.ga.SetSeed(5);
  ASSERT_EQ(t.ga.Setup(&t.layer, t.points, 5, nullptr), 1);
  for (int a = -1; a < 8; ++a)
    for (int b = 0; b <= 8; ++b) {
      // Start to end directly is no leg of a tour that has stops. Of the 81 pairs, 8 are a stop
      // with itself and one is this leg, leaving 72 to compare.
      if (a == b || (a == -1 && b == 8)) continue;
      int na = 0, nb = 0;
      ASSERT_TRUE(t.ga.GetStopNode(a, na) && t.ga.GetStopNode(b, nb));
      const double want = t.ga.RouteLength(na, nb, nullptr);
      // The 1 keeps the allowance above zero when two stops share a node and the wanted length is
      // 0.
      EXPECT_NEAR(t.ga.CachedDistance(a, b), want, 1e-9 * (1 + want)) << a << "->" << b;
    }
}

TEST(SvTspGaImpl, FortyStopsOnAGridBeatTwoOptWithinFifteenPercentAndRepeat) {
  std::vector<int> first;
  for (int run = 0; run < 2; ++run) {
    GridTour t(15, 15, 40, 8);
    t.ga.SetParams(100, 20, 10);
    t.ga.SetSeed(2024);
    ASSERT_EQ(t.ga.Setup(&t.layer, t.points, 100, nullptr), 1);
    std::vector<int> best(40);
    const double length = t.ga.GetBest(best.data());
    if (run == 0) {
      // The 2-opt tour is measured over the same engine's distances, so both lengths are on one
      // scale: against a 2-opt tour of 100, up to 115 passes.
      EXPECT_LE(length, 1.15 * TwoOptTour(t.ga, 40));
      first = best;
    } else {
      EXPECT_EQ(best, first);
    }
  }
}

// A stop or the end point on an island of the network: refused with -1
// after the reachability steps, before the run.
TEST(SvTspGaImpl, UnreachableStopFailsBeforeTheRun) {
  KvtLayer layer;
  LayerBuilder b(layer);
  b.Arc({{0, 0}, {1, 0}});
  b.Arc({{1, 0}, {2, 0}});
  b.Arc({{5, 0}, {6, 0}});  // an island: nodes 4 and 5
  const struct {
    const char* name;
    int stop2, end;
  } cases[] = {{"a stop on the island", 5, 1}, {"the end on the island", 2, 4}};
  for (const auto& c : cases) {
    SvTspGaImpl ga;
    // Keys are tour indices and values are node ids: -1 is the start, 3 the end. Nodes 1 to 3 form
    // the connected part, so each case puts exactly one index on the island.
    ga.StopNodes = {{-1, 1}, {0, 2}, {1, 3}, {2, c.stop2}, {3, c.end}};
    HxArray<_FPOINT> points;
    for (double x : {1.0, 2.0, 6.0}) points.Add({x, 0});
    struct Gens : HxProgress {
      int steps = 0;
      int Step(int, int) override { return ++steps, 0; }
    } progress;
    EXPECT_EQ(ga.Setup(&layer, points, 10, &progress), -1) << c.name;
    EXPECT_EQ(progress.steps, 3) << c.name;  // the reachability test only
  }
}

TEST(SvTspGaImpl, StopAtTheFirstStepComesBeforeAnySearch) {
  struct Stop : HxProgress {
    int Step(int, int) override { return 1; }
  } progress;
  GridTour t(5, 5, 4, 1);
  // A nonzero Step means stop, and Setup then returns 0, distinct from -1 for an unreachable stop
  // and 1 for success.
  EXPECT_EQ(t.ga.Setup(&t.layer, t.points, 10, &progress), 0);
}

TEST(SvTspGaImpl, StopsOnOneNodeAndCrossingLegs) {
  KvtLayer layer;
  LayerBuilder b(layer);
  b.Arc({{0, 0}, {10, 0}});
  b.Arc({{10, 0}, {10, 10}});
  SvTspGaImpl ga;
  // Stops 0 and 1 share node 2, so the leg between them must cost nothing.
  ga.StopNodes = {{-1, 1}, {0, 2}, {1, 2}, {2, 3}, {3, 1}};
  HxArray<_FPOINT> points;
  points.Add({10, 0});
  points.Add({10, 0});
  points.Add({10, 10});
  ga.SetSeed(3);
  ASSERT_EQ(ga.Setup(&layer, points, 3, nullptr), 1);
  EXPECT_EQ(ga.CachedDistance(0, 1), 0);
  HxArray<int> route;
  // The stale entry shows that RouteLength empties the array even when both ends are the same
  // node.
  route.Add(9);
  EXPECT_EQ(ga.RouteLength(2, 2, &route), 0);
  EXPECT_EQ(route.GetSize(), 0);
  // Crossing is tested on the stops' positions; the start and end never take part.
  SvTspGaImpl plane;
  HxArray<_FPOINT> square;
  for (_FPOINT p : {_FPOINT(0, 0), _FPOINT(10, 10), _FPOINT(0, 10), _FPOINT(10, 0)}) square.Add(p);
  // Without a layer there are no routes; the checks below rely only on the stored positions.
  plane.Setup(nullptr, square, 0, nullptr);
  // Legs 0-1 and 2-3 are the square's diagonals, which cross at (5, 5).
  EXPECT_EQ(plane.Crosses(0, 1, 2, 3), 1);
  EXPECT_EQ(plane.Crosses(0, 2, 2, 1), 0);  // legs meeting at a stop
  EXPECT_EQ(plane.Crosses(-1, 1, 2, 3), 0);
  EXPECT_EQ(plane.Crosses(0, 1, 2, 4), 0);
  EXPECT_DOUBLE_EQ(plane.GetDistance(0, 3), 10);
  // The start has no position among the points, so its distance is at least the value that marks
  // an unreached node.
  EXPECT_GE(plane.GetDistance(-1, 0), kRouteNoLabel);
}

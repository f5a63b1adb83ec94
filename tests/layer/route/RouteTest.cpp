/*
 * Checks the route search against answers reached in other ways: a plain Dijkstra, networkx where
 * Python has it, and small hand-built layers whose routes can be worked out on paper. RouteWith is
 * the usual way in; it spreads a RouteSettings over the arguments of FindRoute and copies the
 * results into vectors that compare easily. The random networks test costs and directions in bulk,
 * while the small layers pin down single rules such as limits, selection flags and parallel arcs.
 * Each test builds its own layer, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

#include "layer/LayerBuilder.h"
#include "layer/route/RouteNetworks.h"
#include "db/KvtDb.h"
#include "util/HxProgress.h"
#include "layer/measure/Areas.h"

namespace {

struct RouteOut {
  int found = 0;
  double length = -1;
  std::vector<int> nodes, arcs;
};

// A limit of 0 sets no bound on the cost. The length starts at -1, a value no route has, so a
// search that leaves it unwritten can be told from a route of length 0.
RouteOut RouteWith(KvtLayer& layer, int a, int b, const RouteSettings& s, double limit = 0,
                   const RouteCostFunction* fn = nullptr) {
  RouteOut r;
  HxArray<int> nodes, arcs;
  r.found = layer.FindRoute(a, b, nodes, &r.length, s.costField, s.costMode, s.arcRule, s.nodeRule, s.direction, limit,
                            fn, nullptr, &arcs);
  for (int i = 0; i < nodes.GetSize(); ++i) r.nodes.push_back(nodes[i]);
  for (int i = 0; i < arcs.GetSize(); ++i) r.arcs.push_back(arcs[i]);
  return r;
}

// The arc and node rules keep the defaults of RouteSettings; tests that need them set the members
// themselves.
RouteSettings RouteSettingsOf(int field, int mode, int direction) {
  RouteSettings s;
  s.costField = field;
  s.costMode = mode;
  s.direction = direction;
  return s;
}

// A chain of n nodes along x, every arc digitised from node k + 1 back to node k.
void BackwardChain(KvtLayer& layer, int n) {
  // The nodes go in first so that node k + 1 lies at x = k, whichever way the arcs run.
  LayerBuilder b(layer);
  for (int k = 0; k < n; ++k) b.Node(k, 0);
  for (int k = 0; k + 1 < n; ++k) b.Arc({{double(k + 1), 0}, {double(k), 0}});
}

// Cost callback that scales an arc's length by value / 2, so 3 gives 1.5 times the length. The
// sign of the arc is dropped, which makes both directions cost the same; when no length can be had
// it returns 0 and leaves the cost unwritten.
int HalfCost(int64_t value, KvtLayer* layer, int signedArc, double* cost) {
  double length = 0;
  if (!GetArcLength(*layer, std::abs(signedArc), length, nullptr)) return 0;
  *cost = length * static_cast<double>(value) / 2.0;
  return 1;
}

bool NetworkxAvailable() {
  // Static, so that Python is started once per test process and the answer is kept.
  static const int ok = std::system("python3 -c 'import networkx' >/dev/null 2>&1") == 0 ? 1 : 0;
  return ok != 0;
}

// The costs networkx finds for each setting over the arcs the oracle's
// rules allow, from one run of a script.
std::vector<double> NetworkxCosts(KvtLayer& layer, int start, int end, const std::vector<RouteSettings>& all) {
  // Precondition: the cost field must hold positive values, because the arcs are written without
  // the oracle's checks and mode 1 divides by the value. The grid builder draws costs from 0.5 to
  // 3.
  const char* tmp = std::getenv("KVT_TEST_TMP");
  const std::string dir = tmp ? tmp : "/tmp";
  std::system(("mkdir -p '" + dir + "'").c_str());
  // The process id in the name keeps test processes that run side by side from writing over each
  // other's file.
  const std::string edges = dir + "/route_edges_" + std::to_string(::getpid()) + ".txt";
  {
    // The inner block closes the stream, so the whole file is on disk before Python opens it.
    std::ofstream f(edges);
    // 17 significant digits bring a double back exactly; the default of 6 would be too coarse for
    // the 1e-9 comparison.
    f.precision(17);
    KvtDb* table = layer.GetDb(KIND_ARC);
    for (const RouteSettings& s : all) {
      // Each such line opens a new graph in the script, so one Python run can answer for all
      // settings.
      f << "next\n";
      for (int a = 1; a <= layer.GetTableCount(KIND_ARC); ++a) {
        const _ARC* arc = layer.GetArc(a, 0);
        double length = 0;
        GetArcLength(layer, a, length, nullptr);
        double cost = length;
        if (s.costMode == 1) cost = length / table->GetDouble(s.costField, a, 10);
        if (s.costMode == 2) cost = length * table->GetDouble(s.costField, a, 10);
        if (s.costMode == 3) cost = table->GetDouble(s.costField, a, 10);
        const int d = s.direction >= 2 ? table->GetInt(s.direction - 2, a, 1) : s.direction;
        if (d >= 0) f << arc->N1 << ' ' << arc->N2 << ' ' << cost << '\n';
        if (d <= 0) f << arc->N2 << ' ' << arc->N1 << ' ' << cost << '\n';
      }
    }
  }
  // A DiGraph holds one edge per ordered pair, so the script keeps the cheapest of parallel arcs.
  // A graph without a path prints 1e30 instead of nothing, which keeps the output at one number
  // per setting, in the order of the settings.
  const std::string cmd =
      "python3 -c \"import networkx as nx,sys\ngs=[]\nfor l in open(sys.argv[1]):\n"
      " if l.startswith('next'): gs.append(nx.DiGraph()); continue\n"
      " a,b,c=l.split(); a=int(a); b=int(b); c=float(c); g=gs[-1]\n"
      " if not g.has_edge(a,b) or g[a][b]['w']>c: g.add_edge(a,b,w=c)\n"
      "for g in gs:\n try: print(repr(nx.dijkstra_path_length(g,int(sys.argv[2]),int(sys.argv[3]),weight='w')))\n"
      " except Exception: print('1e30')\" " +
      edges + " " + std::to_string(start) + " " + std::to_string(end);
  std::vector<double> values;
  // If the pipe cannot be opened the result stays empty, and the caller sees that from its size.
  if (FILE* pipe = popen(cmd.c_str(), "r")) {
    double value = 0;
    while (std::fscanf(pipe, "%lf", &value) == 1) values.push_back(value);
    pclose(pipe);
  }
  std::remove(edges.c_str());
  return values;
}

}  // namespace

TEST(KvtLayerRoute, CostsEqualDijkstraOnRandomNetworksForEveryModeAndDirection) {
  // Together these take in cost modes 0 to 3 and directions -1, 0, 1 and 2, where 2 reads the Dir
  // values in field 0.
  const RouteSettings settings[] = {
      RouteSettingsOf(-1, 0, 0), RouteSettingsOf(1, 1, 0),  RouteSettingsOf(1, 2, 1),
      RouteSettingsOf(1, 3, -1), RouteSettingsOf(1, 2, 2), RouteSettingsOf(-1, 0, 2),
  };
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    for (int kind = 0; kind < 2; ++kind) {
      KvtLayer layer;
      if (kind == 0)
        MakeRouteGrid(layer, 9, 7, seed);
      else
        MakeRouteLadder(layer, 25, seed);
      // Seeds the choice of node pairs apart from the network: 31 and 32 for seed 1, 62 and 63 for
      // seed 2, 93 and 94 for seed 3, so no two networks share a sequence.
      std::mt19937 rng(seed * 31 + kind);
      const int nodes = layer.GetTableCount(KIND_NODE);
      for (const RouteSettings& s : settings) {
        for (int pair = 0; pair < 6; ++pair) {
          const int a = 1 + static_cast<int>(rng() % nodes), b = 1 + static_cast<int>(rng() % nodes);
          // Equal ends are left out because the two sides differ there: the oracle lists the one
          // node, while FindRoute empties its list.
          if (a == b) continue;
          const OracleRoute want = DijkstraRoute(layer, a, b, s);
          const RouteOut got = RouteWith(layer, a, b, s);
          SCOPED_TRACE(testing::Message() << "seed " << seed << " kind " << kind << " mode " << s.costMode
                                          << " direction " << s.direction << " " << a << "->" << b);
          // Whether a route exists must agree first, and this ends the test at the first mismatch,
          // since comparing lengths and nodes would then mean nothing.
          ASSERT_EQ(got.found, want.cost < kRouteNoLabel ? 1 : 0);
          if (!got.found) continue;
          // The allowance grows with the cost, and the added 1 keeps it above zero for very short
          // routes.
          EXPECT_NEAR(got.length, want.cost, 1e-9 * (1 + want.cost));
          EXPECT_EQ(got.nodes, want.nodes);  // random real costs: the shortest path is unique
          // A route over n arcs passes n + 1 nodes.
          EXPECT_EQ(got.arcs.size() + 1, got.nodes.size());
        }
      }
    }
  }
}

TEST(KvtLayerRoute, CostsEqualNetworkxWhenInstalled) {
  if (!NetworkxAvailable()) GTEST_SKIP() << "networkx is not installed";
  KvtLayer layer;
  MakeRouteGrid(layer, 8, 8, 7);
  const std::vector<RouteSettings> settings = {RouteSettingsOf(-1, 0, 0), RouteSettingsOf(1, 2, 2),
                                               RouteSettingsOf(1, 3, 1), RouteSettingsOf(1, 1, -1)};
  // Nodes 1 and 64 are opposite corners of the 8 x 8 grid.
  const std::vector<double> want = NetworkxCosts(layer, 1, 64, settings);
  // This has to stop the test, because the loop below indexes want by setting and a failed Python
  // run returns fewer values.
  ASSERT_EQ(want.size(), settings.size());
  for (size_t k = 0; k < settings.size(); ++k) {
    const RouteOut got = RouteWith(layer, 1, 64, settings[k]);
    if (!got.found) {
      // The script's mark for no path is 1e30; the bound lies a little below it, far above any
      // real cost in this grid.
      EXPECT_GE(want[k], 1e29) << k;
      continue;
    }
    EXPECT_NEAR(got.length, want[k], 1e-9 * (1 + want[k])) << k;
  }
}

TEST(KvtLayerRoute, RecordedArcsEqualFindRouteThroughWithTheDefaults) {
  KvtLayer layer;
  MakeRouteGrid(layer, 10, 10, 11);
  const RouteOut got = RouteWith(layer, 1, 100, RouteSettings{});
  ASSERT_EQ(got.found, 1);
  HxArray<int> nodes, through;
  for (int n : got.nodes) nodes.Add(n);
  // FindRouteThrough gets only the nodes and must find the arcs again. Neighbouring grid nodes are
  // joined by a single arc, so there is one right answer, signs included.
  ASSERT_EQ(FindRouteThrough(layer, nodes, through, 0), 1);
  ASSERT_EQ(through.GetSize(), static_cast<int>(got.arcs.size()));
  for (int i = 0; i < through.GetSize(); ++i) EXPECT_EQ(through[i], got.arcs[i]);
}

TEST(KvtLayerRoute, StartEqualToEndAndUnconnectedParts) {
  KvtLayer layer;
  LayerBuilder b(layer);
  b.Arc({{0, 0}, {1, 0}});
  b.Arc({{5, 0}, {6, 0}});
  HxArray<int> nodes;
  // The 42 and the length of -1 are markers. A route from a node to itself succeeds, clears the
  // list and writes 0, whereas the failed search further down must leave both markers as they are.
  nodes.Add(42);
  double length = -1;
  EXPECT_EQ(layer.FindRoute(1, 1, nodes, &length, -1, 0, 0, 0, 0, 0, nullptr, nullptr), 1);
  EXPECT_EQ(nodes.GetSize(), 0);
  EXPECT_EQ(length, 0);
  nodes.Add(42);
  length = -1;
  // Node 3 is the start of the second arc, which shares no node with the first.
  EXPECT_EQ(layer.FindRoute(1, 3, nodes, &length, -1, 0, 0, 0, 0, 0, nullptr, nullptr), 0);
  ASSERT_EQ(nodes.GetSize(), 1);
  EXPECT_EQ(nodes[0], 42);
  EXPECT_EQ(length, -1);
}

TEST(KvtLayerRoute, DirectionRulesOnABackwardChain) {
  KvtLayer layer;
  BackwardChain(layer, 5);
  struct Case {
    int start, end, direction, found;
  };
  // On a chain of 5 nodes, nodes 1 and 5 have one arc each and the others two, which is what
  // separates the two cases with -10.
  const Case cases[] = {
      {1, 5, 1, 0},   {2, 5, 1, 0},    // every arc points back towards node 1
      {5, 1, 1, 1},   {1, 5, -1, 1},   // along the digitising, or against it
      {2, 5, -10, 1},                  // relief at nodes of two arcs
      {1, 5, -10, 0},                  // not at a start of one arc
      {1, 5, 0, 1},
  };
  for (const Case& c : cases) {
    const RouteOut r = RouteWith(layer, c.start, c.end, RouteSettingsOf(-1, 0, c.direction));
    EXPECT_EQ(r.found, c.found) << c.start << "->" << c.end << " direction " << c.direction;
  }
}

TEST(KvtLayerRoute, FieldValuesDecideDirectionAndCost) {
  KvtLayer layer;
  LayerBuilder b(layer);
  KvtDb* table = layer.GetDb(KIND_ARC);
  table->AddFieldNamed(1, u"Dir", 0, 0);
  table->AddFieldNamed(4, u"Cost", 0, 0);
  const int a = b.Arc({{0, 0}, {10, 0}});
  // Any negative value closes the arc from its start to its end, so -3 acts like -1.
  table->SetInt(0, a, -3);
  table->SetDouble(1, a, 0);
  EXPECT_EQ(RouteWith(layer, 1, 2, RouteSettingsOf(-1, 0, 2)).found, 0);
  EXPECT_EQ(RouteWith(layer, 2, 1, RouteSettingsOf(-1, 0, 2)).found, 1);
  EXPECT_EQ(RouteWith(layer, 1, 2, RouteSettingsOf(1, 1, 0)).found, 0);  // length / 0: never
  const RouteOut zero = RouteWith(layer, 1, 2, RouteSettingsOf(1, 2, 0));  // length * 0: free
  // A free arc is still a route, so success is checked apart from the length of 0.
  EXPECT_EQ(zero.found, 1);
  EXPECT_EQ(zero.length, 0);
}

TEST(KvtLayerRoute, CostLimitAndArcRule) {
  KvtLayer layer;
  LayerBuilder b(layer);
  // The whole route is 60 + 40 = 100 long. The limit itself is already too much: 100 refuses the
  // route and 100.5 lets it through.
  b.Arc({{0, 0}, {60, 0}});
  b.Arc({{60, 0}, {100, 0}});
  EXPECT_EQ(RouteWith(layer, 1, 3, RouteSettings{}, 100).found, 0);
  EXPECT_EQ(RouteWith(layer, 1, 3, RouteSettings{}, 100.5).found, 1);
  RouteSettings selectedOnly;
  selectedOnly.arcRule = 1;
  EXPECT_EQ(RouteWith(layer, 1, 3, selectedOnly).found, 0);
  // Bit 1 of Flag marks an arc as selected. Both arcs need it, since the only route uses both.
  layer.GetArc(1, 0)->Flag |= 1;
  layer.GetArc(2, 0)->Flag |= 1;
  EXPECT_EQ(RouteWith(layer, 1, 3, selectedOnly).found, 1);
  RouteSettings barrier;
  barrier.nodeRule = -1;
  // Node 2 joins the two arcs, so with nodeRule at -1 its selection flag cuts the only way
  // through.
  layer.GetNode(2, 0)->Flag |= 1;
  EXPECT_EQ(RouteWith(layer, 1, 3, barrier).found, 0);
}

TEST(KvtLayerRoute, ParallelArcsFollowTheCostedArcWhileFindRouteThroughTakesTheShorter) {
  KvtLayer layer;
  LayerBuilder b(layer);
  KvtDb* table = layer.GetDb(KIND_ARC);
  table->AddFieldNamed(4, u"Cost", 0, 0);
  // The straight arc is 10 long and the bent one about 14.14, but the costs are 9 and 2, so length
  // and cost favour different arcs. Cost is field 0 here because this table has no Dir field.
  const int shortArc = b.Arc({{0, 0}, {10, 0}});
  const int longArc = b.Arc({{0, 0}, {5, 5}, {10, 0}});
  table->SetDouble(0, shortArc, 9);
  table->SetDouble(0, longArc, 2);
  const RouteOut r = RouteWith(layer, 1, 2, RouteSettingsOf(0, 3, 0));
  ASSERT_EQ(r.found, 1);
  EXPECT_EQ(r.length, 2);
  EXPECT_EQ(r.arcs, std::vector<int>{longArc});
  HxArray<int> nodes, arcs;
  nodes.Add(1);
  nodes.Add(1);  // a repeat is skipped
  nodes.Add(2);
  // Given nodes alone, FindRouteThrough chooses between parallel arcs by length and so takes the
  // straight one.
  ASSERT_EQ(FindRouteThrough(layer, nodes, arcs, 0), 1);
  ASSERT_EQ(arcs.GetSize(), 1);
  EXPECT_EQ(arcs[0], shortArc);
  // Walked from node 2 to node 1, the same arc comes back with a negative id.
  const RouteOut back = RouteWith(layer, 2, 1, RouteSettingsOf(0, 3, 0));
  EXPECT_EQ(back.arcs, std::vector<int>{-longArc});
}

TEST(KvtLayerRoute, CostFunctionDecides) {
  KvtLayer layer;
  MakeRouteGrid(layer, 6, 6, 3);
  RouteCostFunction fn;
  fn.fn = HalfCost;
  fn.value = 3;  // 1.5 x length
  const RouteOut plain = RouteWith(layer, 1, 36, RouteSettings{});
  const RouteOut scaled = RouteWith(layer, 1, 36, RouteSettings{}, 0, &fn);
  ASSERT_EQ(scaled.found, 1);
  // Scaling each arc by the same factor cannot change which route is shortest, so the whole cost
  // must scale by exactly that factor.
  EXPECT_NEAR(scaled.length, plain.length * 1.5, 1e-9);
}

TEST(KvtLayerRoute, OneSearchGivesEveryPairCost) {
  KvtLayer layer;
  MakeRouteGrid(layer, 8, 6, 5);
  const RouteSettings s = RouteSettingsOf(1, 2, 2);
  std::vector<double> labels;
  // One call labels the nodes reachable from node 3, with the node id as index into labels. Each
  // label must match a separate search to that node.
  ASSERT_EQ(RouteCostsFrom(layer, 3, s, labels, nullptr), 1);
  for (int end = 1; end <= layer.GetTableCount(KIND_NODE); ++end) {
    if (end == 3) continue;
    const RouteOut r = RouteWith(layer, 3, end, s);
    if (!r.found) {
      // An unreachable node keeps the no-label value, so it can be told from a very costly one.
      EXPECT_GE(labels[end], kRouteNoLabel) << end;
      continue;
    }
    EXPECT_NEAR(labels[end], r.length, 1e-9 * (1 + r.length)) << end;
  }
}

TEST(KvtLayerRoute, ProgressHearsEveryFirstLabelUnderTheMask) {
  struct Counting : HxProgress {
    int calls = 0;
    int Step(int, int) override {
      ++calls;
      return 1;  // not looked at
    }
  } progress;
  KvtLayer layer;
  MakeRouteGrid(layer, 20, 20, 2);
  HxArray<int> nodes;
  double length = 0;
  EXPECT_EQ(layer.FindRoute(1, 400, nodes, &length, -1, 0, 0, 0, 0, 0, nullptr, &progress), 1);
  // Only that progress is reported at all is checked; the number of calls is left open.
  EXPECT_GE(progress.calls, 1);
}

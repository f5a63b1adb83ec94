// The grid-backed point tests give PolContainsPoint's answer everywhere:
// on vertices, within the tolerance of them, beside vertical sides (the
// two-ray rule, whose rays step aside at vertices), on sides, with
// boundaries of several arcs in either direction and with a dead arc.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "layer/LayerBuilder.h"
#include "layer/topology/PolPointLocator.h"
#include "layer/topology/Topology.h"
#include "layer/topology/TopologySteps.h"

namespace {

// A ring on a coarse lattice (shared x values, vertical sides and repeated
// points are common), cut into `arcs` arcs.
std::vector<std::vector<_FPOINT>> LatticeRingArcs(std::mt19937& rng, int corners, int arcs, double step,
                                                  double offset) {
  std::uniform_int_distribution<int> d(0, 16);
  std::vector<_FPOINT> ring;
  for (int i = 0; i < corners; ++i) ring.emplace_back(offset + d(rng) * step, offset + d(rng) * step);
  ring.push_back(ring.front());
  std::vector<std::vector<_FPOINT>> out;
  const int n = static_cast<int>(ring.size());
  for (int a = 0; a < arcs; ++a) {
    const int from = a * (n - 1) / arcs, to = (a + 1) * (n - 1) / arcs;
    out.emplace_back(ring.begin() + from, ring.begin() + to + 1);
  }
  return out;
}

}  // namespace

TEST(PolPointLocator, AnswersAsTheStraightTestOnLatticeRings) {
  std::mt19937 rng(104);
  std::uniform_int_distribution<int> coin(0, 1);
  // Tolerances far below, near and above the lattice step: with the last,
  // the rays beside a vertical side run through vertices.
  struct Frame {
    double step, epsilon;
  };
  const Frame frames[] = {{0.5, 1e-10}, {0.5, 0.01}, {0.0625, 0.125}};
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE(round);
    const Frame& f = frames[round % 3];
    const double step = f.step, offset = round % 4 == 3 ? 1e6 : 0.0;
    KvtLayer layer;
    layer.SetEpsilon(f.epsilon);
    const double s = layer.GetEpsilon();
    LayerBuilder b(layer);
    const int arcs = 1 + round % 4;
    std::vector<int> refs, ids;
    for (const auto& arc : LatticeRingArcs(rng, 64 + round * 4, arcs, step, offset)) {
      ids.push_back(b.Arc(arc));
      refs.push_back(coin(rng) ? ids.back() : -ids.back());
    }
    int pol = 0;
    switch (refs.size()) {
      case 1: pol = b.Pol({refs[0]}); break;
      case 2: pol = b.Pol({refs[0], refs[1]}); break;
      case 3: pol = b.Pol({refs[0], refs[1], refs[2]}); break;
      default: pol = b.Pol({refs[0], refs[1], refs[2], refs[3]}); break;
    }
    if (round % 10 == 9) b.Delete(KIND_ARC, ids.back());  // a boundary naming a dead arc
    std::vector<_FPOINT> queries;
    std::uniform_int_distribution<int> d(-1, 34);
    std::uniform_real_distribution<double> u(-step, 17 * step);
    for (int q = 0; q < 100; ++q) {
      const double x = offset + d(rng) * step / 2, y = offset + d(rng) * step / 2;
      queries.emplace_back(x, y);                    // on vertices and halfway
      queries.emplace_back(x + s / 2, y);            // within the tolerance of them
      queries.emplace_back(x - s, y + step / 3);     // a ray beside a vertical side hits vertices
      queries.emplace_back(x + 1.5 * s, y - s / 3);  // just outside the tolerance
      queries.emplace_back(offset + u(rng), offset + u(rng));
    }
    PolPointLocator locator(layer);
    for (int flags : {0, 1, 0x10000})
      for (const _FPOINT& p : queries)
        ASSERT_EQ(locator.Contains(p, pol, flags), PolContainsPoint(layer, p, pol, flags))
            << "flags " << flags << " at " << p.x << " " << p.y;
  }
}

TEST(PolPointLocator, StartsInAsTheLayerSays) {
  KvtLayer layer;
  LayerBuilder b(layer);
  std::vector<_FPOINT> big;
  for (int i = 0; i < 200; ++i) big.emplace_back(i * 0.1, (i % 2) * 0.01);
  big.emplace_back(20, 30);
  big.emplace_back(0, 30);
  big.push_back(big.front());
  const int outer = b.Pol({b.Arc(big)});
  std::vector<int> islands;
  for (int k = 0; k < 12; ++k) islands.push_back(b.Pol({b.Arc(SquareRing(1 + k * 1.6, 5, 1))}));
  islands.push_back(b.Pol({b.Arc(SquareRing(40, 5, 1))}));
  PolPointLocator locator(layer);
  for (int round = 0; round < 2; ++round)
    for (int c : islands) {
      EXPECT_EQ(locator.StartsIn(c, outer), LayerTopologySteps::PolStartsInPol(layer, c, outer)) << c;
      EXPECT_EQ(locator.StartsIn(outer, c), LayerTopologySteps::PolStartsInPol(layer, outer, c)) << c;
    }
  EXPECT_EQ(locator.StartsIn(islands.front(), outer), 1);
  EXPECT_EQ(locator.StartsIn(islands.back(), outer), 0);
  EXPECT_EQ(locator.StartsIn(0, outer), 0);
  EXPECT_EQ(locator.StartsIn(outer, 99), 0);
}

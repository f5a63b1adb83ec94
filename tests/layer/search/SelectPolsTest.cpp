/*
 * Checks the selection steps that work inside a single layer: neighbours, boundary arcs, connected
 * arcs, child rings, points in polygons, crossings and nearness. Tests build a small layer, flag a
 * starting element and run one step, either directly or by mode number through SelectByRelation.
 * They then read back the flags, since the returned count does not equal the number of flagged
 * elements in every mode. The final test runs the steps twice and watches the layer's change
 * serial.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "layer/LayerBuilder.h"
#include "layer/KvtLayer.h"
#include "layer/flags/ElementFlags.h"
#include "layer/search/ConnectedArcs.h"
#include "layer/search/SelectRelation.h"

namespace {

// A grid of unit cells, one arc per cell edge; cell (i, j) is polygon cell[{i, j}].
struct Grid {
  // Look up only keys inside the grid: operator[] on a missing key inserts 0, which would then be
  // used as an id.
  std::map<std::pair<int, int>, int> h, v, cell;
  Grid(LayerBuilder& b, int columns, int rows) {
    for (int j = 0; j <= rows; ++j)
      for (int i = 0; i < columns; ++i) h[{i, j}] = b.Arc({_FPOINT(i, j, 0), _FPOINT(i + 1, j, 0)});
    for (int i = 0; i <= columns; ++i)
      for (int j = 0; j < rows; ++j) v[{i, j}] = b.Arc({_FPOINT(i, j, 0), _FPOINT(i, j + 1, 0)});
    // A ring goes up the left side, along the top, down the right and back along the bottom. A
    // negative id means the arc is followed against its own direction, which lets neighbouring
    // cells share one arc.
    for (int j = 0; j < rows; ++j)
      for (int i = 0; i < columns; ++i)
        cell[{i, j}] = b.Pol({v[{i, j}], h[{i, j + 1}], -v[{i + 1, j}], -h[{i, j}]});
  }
};

std::vector<int> Flagged(const KvtLayer& layer, int kind) {
  HxArray<int> ids;
  layer.CollectByFlags(kind, 1, ids);
  return std::vector<int>(ids.GetData(), ids.GetData() + ids.GetSize());
}

}  // namespace

TEST(KvtLayerSelectPolsTest, NeighboursOfOneGridCell) {
  for (int byNode : {0, 1}) {
    KvtLayer layer;
    LayerBuilder b(layer);
    Grid g(b, 3, 3);
    layer.ChangeFlags(KIND_POL, g.cell[{1, 1}], 0, 1);
    // The middle cell of a 3 by 3 grid shares edges with 4 cells and corners with 4 more. Without
    // keep it loses its own flag.
    EXPECT_EQ(SelectNeighbourPols(layer, 0, 0, byNode), byNode ? 8 : 4);
    EXPECT_FALSE(layer.TestPolygonFlags(g.cell[{1, 1}], 1));
    EXPECT_TRUE(layer.TestPolygonFlags(g.cell[{0, 1}], 1));
    // Cell (0, 0) meets the middle cell only at the node (1, 1), so it is selected only when nodes
    // count.
    EXPECT_EQ(layer.TestPolygonFlags(g.cell[{0, 0}], 1), byNode);
  }
}

TEST(KvtLayerSelectPolsTest, BoundaryArcsNotBorderingUnselectedPolygons) {
  KvtLayer layer;
  LayerBuilder b(layer);
  Grid g(b, 3, 1);
  layer.ChangeFlags(KIND_POL, g.cell[{0, 0}], 0, 1);
  layer.ChangeFlags(KIND_POL, g.cell[{1, 0}], 0, 1);
  EXPECT_EQ(SelectByRelation(layer, 1, 15, nullptr, 0, 0), 2);
  EXPECT_TRUE(layer.TestArcFlags(g.v[{1, 0}], 1));   // shared by two selected cells
  EXPECT_TRUE(layer.TestArcFlags(g.v[{0, 0}], 1));   // outer edge
  EXPECT_FALSE(layer.TestArcFlags(g.v[{2, 0}], 1));  // borders the unselected cell
  // The two cells have 7 distinct arcs, the middle one being shared. Leaving out the arc that
  // borders the third cell gives 6, whereas the call itself returned 2.
  EXPECT_EQ(layer.CountFlaggedElements(KIND_ARC, 1), 6);
}

TEST(KvtLayerSelectPolsTest, NeighboursParentsAndChildrenKeepArcFlags) {
  KvtLayer layer;
  LayerBuilder b(layer);
  Grid g(b, 2, 1);
  const int lone = b.Arc({_FPOINT(9, 9, 0), _FPOINT(10, 10, 0)});
  // An arc away from the grid, flagged to show that a mode selecting polygons leaves the arc flags
  // as they were.
  layer.ChangeFlags(KIND_ARC, lone, 0, 1);
  layer.ChangeFlags(KIND_POL, g.cell[{0, 0}], 0, 1);
  EXPECT_GT(SelectByRelation(layer, 1, 13, nullptr, 0, 0), 0);
  EXPECT_TRUE(layer.TestPolygonFlags(g.cell[{1, 0}], 1));
  EXPECT_EQ(Flagged(layer, KIND_ARC), std::vector<int>{lone});
}

TEST(KvtLayerSelectPolsTest, ConnectedArcsOfANetwork) {
  KvtLayer layer;
  LayerBuilder b(layer);
  for (int i = 0; i < 5; ++i) b.Arc({_FPOINT(i, 0, 0), _FPOINT(i + 1, 0, 0)});
  b.Arc({_FPOINT(0, 5, 0), _FPOINT(1, 5, 0)});
  layer.ChangeFlags(KIND_ARC, 3, 0, 1);
  // The return counts newly flagged arcs: the selection spreads from arc 3 to the other four of
  // the chain. A second run therefore returns 0.
  EXPECT_EQ(SelectByRelation(layer, 1, 14, nullptr, 0, 0), 4);
  EXPECT_EQ(Flagged(layer, KIND_ARC), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(SelectByRelation(layer, 1, 14, nullptr, 0, 0), 0);
}

TEST(KvtLayerSelectPolsTest, ChildRingsOfSelectedPolygons) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int ring = b.Arc(SquareRing(0, 0, 50));
  const int hole = b.Arc(SquareRing(10, 10, 5));
  const int stray = b.Arc({_FPOINT(90, 90, 0), _FPOINT(91, 91, 0)});
  const int outer = b.Pol({ring});
  b.Pol({hole}, outer);
  layer.ChangeFlags(KIND_ARC, stray, 0, 1);
  layer.ChangeFlags(KIND_POL, outer, 0, 1);
  EXPECT_EQ(SelectByRelation(layer, 1, 16, nullptr, 0, 0), 1);
  // Only the child's arc remains. The stray arc lost its flag because keep is 0, and the outer
  // ring belongs to the selected polygon, not to its child.
  EXPECT_EQ(Flagged(layer, KIND_ARC), std::vector<int>{hole});
  // Mode 6 then 16 with keep: the outer ring stays.
  SelectByRelation(layer, 1, 6, nullptr, 0, 0);
  SelectByRelation(layer, 1, 16, nullptr, 1, 0);
  EXPECT_EQ(Flagged(layer, KIND_ARC), (std::vector<int>{ring, hole}));
}

TEST(KvtLayerSelectPolsTest, PolygonArcsIncludeHoleArcsFacingThePolygon) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int ring = b.Arc(SquareRing(0, 0, 50));
  const int hole = b.Arc(SquareRing(10, 10, 5));
  const int outer = b.Pol({ring});
  b.Pol({hole}, outer);
  layer.ChangeFlags(KIND_POL, outer, 0, 1);
  // Only the outer polygon is flagged, yet the hole's arc counts too, since it bounds that polygon
  // from within.
  EXPECT_EQ(FlagPolArcs(layer, 1), 2);
  EXPECT_EQ(Flagged(layer, KIND_ARC), (std::vector<int>{ring, hole}));
}

TEST(KvtLayerSelectPolsTest, PointsInFlaggedPolygons) {
  // Both polygon types must give the same result.
  for (int polType : {0, 1}) {
    KvtLayer layer;
    layer.SetPolType(polType);
    LayerBuilder b(layer);
    const int p1 = b.Pol({b.Arc(SquareRing(0, 0, 10))});
    b.Pol({b.Arc(SquareRing(20, 0, 10))});
    const int in = b.Pnt(5, 5);
    b.Pnt(25, 5);
    b.Pnt(50, 50);
    layer.ChangeFlags(KIND_PNT, 3, 0, 1);  // loses it: the list applies without keep
    layer.ChangeFlags(KIND_POL, p1, 0, 1);
    // Keep is passed as 1 here, and the point at (50, 50) is still dropped.
    EXPECT_EQ(SelectByRelation(layer, 1, 7, nullptr, 1, 0), 1);
    EXPECT_EQ(Flagged(layer, KIND_PNT), std::vector<int>{in});
  }
}

TEST(KvtLayerSelectPolsTest, CrossingArcsAreFlagged) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int a = b.Arc({_FPOINT(0, 0, 0), _FPOINT(10, 10, 0)});
  const int cross = b.Arc({_FPOINT(0, 10, 0), _FPOINT(10, 0, 0)});
  // The line of the first arc meets height 11.5 at (11.5, 11.5), about 2.12 past its end. It
  // misses with no lengthening and crosses with 3.
  const int near = b.Arc({_FPOINT(11, 11.5, 0), _FPOINT(20, 11.5, 0)});
  b.Arc({_FPOINT(50, 50, 0), _FPOINT(60, 60, 0)});
  layer.ChangeFlags(KIND_ARC, a, 0, 1);
  // The count of 2 includes the starting arc itself.
  EXPECT_EQ(FlagCrossingArcs(layer, 1, 0), 2);
  EXPECT_EQ(Flagged(layer, KIND_ARC), (std::vector<int>{a, cross}));
  // Lengthened segments reach the near arc.
  layer.ChangeAllFlags(-1, 0);
  layer.ChangeFlags(KIND_ARC, a, 0, 1);
  FlagCrossingArcs(layer, 1, 3);
  EXPECT_TRUE(layer.TestArcFlags(near, 1));
}

TEST(KvtLayerSelectPolsTest, PointsAndArcsWithinTheTolerance) {
  KvtLayer layer;
  LayerBuilder b(layer);
  double dx = 0, dy = 0;
  const double tolerance = 1.0;
  layer.MmToDegLength(tolerance, &dx, &dy, nullptr);
  // With a zero length the arcs would shrink to points and the distances below would mean nothing.
  ASSERT_GT(dx, 0);
  ASSERT_GT(dy, 0);
  const int a1 = b.Arc({_FPOINT(0, 0, 0), _FPOINT(100 * dx, 0, 0)});
  const int a2 = b.Arc({_FPOINT(0, 3 * dy, 0), _FPOINT(100 * dx, 3 * dy, 0)});
  const int near1 = b.Pnt(50 * dx, 0.9 * dy);
  // At height 2.2 this point is too far from a1 but 0.8 from a2, which lies at 3. It is left out
  // of mode 17 and brings a2 in for mode 18.
  const int near2 = b.Pnt(50 * dx, 2.2 * dy);
  b.Pnt(50 * dx, 10 * dy);
  layer.ChangeFlags(KIND_ARC, a1, 0, 1);
  // A null tolerance selects nothing.
  EXPECT_EQ(SelectByRelation(layer, 1, 17, nullptr, 0, 0), 0);
  EXPECT_EQ(SelectByRelation(layer, 1, 17, &tolerance, 0, 0), 1);
  EXPECT_EQ(Flagged(layer, KIND_PNT), std::vector<int>{near1});
  layer.ChangeFlags(KIND_PNT, near2, 0, 1);
  EXPECT_EQ(SelectByRelation(layer, 1, 18, &tolerance, 0, 0), 2);
  EXPECT_EQ(Flagged(layer, KIND_ARC), (std::vector<int>{a1, a2}));
}

// The selection steps write their flags through the flag module: the
// layer's change serial is renewed when a step changes a flag, and kept
// when the step run again finds every flag set already.
TEST(KvtLayerSelectPolsTest, StepsRenewTheChangeSerialOnlyWhenTheyChangeAFlag) {
  KvtLayer layer;
  LayerBuilder b(layer);
  Grid g(b, 3, 1);
  const int islandArc = b.Arc(SquareRing(0.25, 0.25, 0.5));
  const int island = b.Pol({islandArc}, g.cell[{0, 0}]);
  const int a = b.Arc({_FPOINT(20, 20, 0), _FPOINT(30, 30, 0)});
  const int cross = b.Arc({_FPOINT(20, 30, 0), _FPOINT(30, 20, 0)});
  // The returned function outlives this call, so kind and id are captured by value; the layer is
  // captured by reference.
  const auto select = [&](int kind, int id) {
    return [&layer, kind, id] { ChangeFlags(layer, kind, id, 0, ELEM_SELECTED); };
  };
  // One step to run twice: first makes the starting selection, and kind with flagged name an
  // element the step must have flagged.
  struct Case {
    const char* name;
    std::function<void()> first;
    std::function<int()> step;
    int kind, flagged;
  };
  const std::vector<Case> cases = {
      {"arcs of the selected polygons", select(KIND_POL, g.cell[{0, 0}]),
       [&] { return FlagPolArcs(layer, ELEM_SELECTED); }, KIND_ARC, islandArc},
      {"arcs crossing a selected arc", select(KIND_ARC, a),
       [&] { return FlagCrossingArcs(layer, ELEM_SELECTED, 0); }, KIND_ARC, cross},
      {"arcs connected to a node", [] {},
       [&] {
         // The step is run twice, so the node marks are cleared to let the second run start from
         // the same state as the first.
         ClearNodeMarks(layer);
         return MarkConnectedArcs(layer, layer.GetArc(a)->N1);
       },
       KIND_ARC, a},
      {"polygons by their arcs", select(KIND_ARC, islandArc), [&] { return FlagPolsByArcs(layer, ELEM_SELECTED, 1); },
       KIND_POL, island},
      {"children of the selected polygons", select(KIND_POL, g.cell[{0, 0}]),
       [&] { return SelectChildPols(layer, ELEM_SELECTED, 1); }, KIND_POL, island},
      {"neighbours of the selected polygons", select(KIND_POL, g.cell[{1, 0}]),
       [&] { return SelectNeighbourPols(layer, ELEM_SELECTED, 1, 0); }, KIND_POL, g.cell[{2, 0}]},
      {"arcs of the children of the selected polygons", select(KIND_POL, g.cell[{0, 0}]),
       [&] { return SelectByRelationMore(layer, ELEM_SELECTED, kRelChildPolArcs, nullptr, 1, 0); }, KIND_ARC,
       islandArc},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChangeAllFlags(layer, ELEM_SELECTED, 0);
    c.first();
    // Read after the starting selection is made, because that changes flags too and must not be
    // mistaken for the step's own change.
    const int64_t before = layer.GetChangeSerial64();
    EXPECT_GT(c.step(), 0);
    EXPECT_NE(layer.TestElementFlags(c.kind, c.flagged, ELEM_SELECTED), 0);
    const int64_t changed = layer.GetChangeSerial64();
    EXPECT_NE(changed, before);
    // The steps that take a keep argument get 1, so the starting selection survives. The neighbour
    // case starts from the middle cell for the same reason: the first run selects both outer cells
    // and leaves the second nothing to add.
    c.step();
    EXPECT_EQ(layer.GetChangeSerial64(), changed);
  }
}

/*
 * Checks the selection of elements in a target layer by their relation to flagged elements of a
 * source layer. Tests flag source elements with bit 1, call SelectByLayerRelation with a mode
 * number, then compare its count and the flags left in the target. Most start from a fixture with
 * one selected and one unselected square in the source. Later tests cover tolerances, a source in
 * another coordinate frame, and progress calls that can stop the work.
 */
#include <gtest/gtest.h>

#include <vector>

#include "layer/LayerBuilder.h"
#include "layer/KvtLayer.h"
#include "layer/search/SelectRelation.h"
#include "util/HxProgress.h"
#include "util/HxProgressLog.h"

namespace {

std::vector<int> Flagged(const KvtLayer& layer, int kind) {
  HxArray<int> ids;
  layer.CollectByFlags(kind, 1, ids);
  return std::vector<int>(ids.GetData(), ids.GetData() + ids.GetSize());
}

// Keeps the count passed at each poll and asks for a stop by returning 1. The default of -1
// matches no count, so the run goes to its end.
struct Recorder : HxProgress {
  std::vector<int> polls;
  int stopAt = -1;
  int Step(int done, int) override {
    polls.push_back(done);
    return done == stopAt ? 1 : 0;
  }
};

// Source: a selected square (0,0)-(10,10) and an unselected one beside it.
struct Fixture {
  // The layers are declared before the builders because members are initialised in that order and
  // the builders refer to them.
  KvtLayer S, T;
  LayerBuilder s{S}, t{T};
  int sel = 0;
  Fixture() {
    // The arcs of the two squares get ids 1 and 2 in build order; the tests refer to them by those
    // numbers.
    sel = s.Pol({s.Arc(SquareRing(0, 0, 10))});
    s.Pol({s.Arc(SquareRing(20, 0, 10))});
    // The last two arguments are the bits to clear and the bits to set.
    S.ChangeFlags(KIND_POL, sel, 0, 1);
  }
};

}  // namespace

TEST(KvtLayerSelectLayersTest, TargetPointsAndNodesInFlaggedSourcePolygons) {
  Fixture f;
  const int in = f.t.Pnt(5, 5);
  f.t.Pnt(25, 5);
  const int out = f.t.Pnt(50, 5);
  // Flagged beforehand although it lies outside both squares, to show that a run without keep
  // drops old flags.
  f.T.ChangeFlags(KIND_PNT, out, 0, 1);
  EXPECT_EQ(SelectByLayerRelation(f.T, 1, 3, nullptr, 0, &f.S, 0, nullptr), 1);
  EXPECT_EQ(Flagged(f.T, KIND_PNT), std::vector<int>{in});
  EXPECT_EQ(SelectByLayerRelation(f.T, 1, 3, nullptr, 0, nullptr, 0, nullptr), 0);
  // An empty result still clears the mask on every target point.
  f.S.ChangeFlags(KIND_POL, f.sel, 1, 0);
  EXPECT_EQ(SelectByLayerRelation(f.T, 1, 3, nullptr, 0, &f.S, 0, nullptr), 0);
  EXPECT_TRUE(Flagged(f.T, KIND_PNT).empty());
  EXPECT_EQ(SelectByLayerRelation(f.T, 1, 99, nullptr, 0, &f.S, 0, nullptr), 0);
}

TEST(KvtLayerSelectLayersTest, TargetPolygonsHoldingSourceNodesAndPoints) {
  Fixture f;
  // Spans -100 to 100 on both axes and so holds all of the source, whichever node has id 1.
  const int tp = f.t.Pol({f.t.Arc(SquareRing(-100, -100, 200))});
  f.t.Pol({f.t.Arc(SquareRing(500, 500, 10))});
  f.S.ChangeFlags(KIND_NODE, 1, 0, 1);
  EXPECT_EQ(SelectByLayerRelation(f.T, 1, 0, nullptr, 0, &f.S, 0, nullptr), 1);
  EXPECT_EQ(Flagged(f.T, KIND_POL), std::vector<int>{tp});
  f.T.ChangeAllFlags(-1, 0);
  // Mode 2 looks at source points, and there are none yet; the node that is still flagged does not
  // count.
  EXPECT_EQ(SelectByLayerRelation(f.T, 1, 2, nullptr, 0, &f.S, 0, nullptr), 0);
  f.s.Pnt(1, 1);
  f.S.ChangeFlags(KIND_PNT, 1, 0, 1);
  EXPECT_EQ(SelectByLayerRelation(f.T, 1, 2, nullptr, 0, &f.S, 0, nullptr), 1);
}

TEST(KvtLayerSelectLayersTest, CrossingArcsAndEmptyResultLeavesFlags) {
  Fixture f;
  // Runs from x = -5 to x = 5 at height 5, crossing the side of the square at x = 0.
  const int cross = f.t.Arc({_FPOINT(-5, 5, 0), _FPOINT(5, 5, 0)});
  const int away = f.t.Arc({_FPOINT(100, 5, 0), _FPOINT(105, 5, 0)});
  f.T.ChangeFlags(KIND_ARC, away, 0, 1);
  f.S.ChangeFlags(KIND_ARC, 1, 0, 1);
  EXPECT_EQ(SelectByLayerRelation(f.T, 1, 4, nullptr, 0, &f.S, 0, nullptr), 1);
  EXPECT_EQ(Flagged(f.T, KIND_ARC), std::vector<int>{cross});
  // Nothing crosses the second square: flags stay even without keep.
  f.S.ChangeAllFlags(-1, 0);
  f.S.ChangeFlags(KIND_ARC, 2, 0, 1);
  // Unlike the point mode above, which clears the mask on an empty result, the arc mode leaves the
  // earlier selection as it was.
  EXPECT_EQ(SelectByLayerRelation(f.T, 1, 4, nullptr, 0, &f.S, 0, nullptr), 0);
  EXPECT_EQ(Flagged(f.T, KIND_ARC), std::vector<int>{cross});
}

TEST(KvtLayerSelectLayersTest, LabelPointsOfTargetPolygonsAndArcs) {
  Fixture f;
  // Spans 2 to 5 on both axes, well inside the selected square.
  const int inside = f.t.Pol({f.t.Arc(SquareRing(2, 2, 3))});
  f.t.Pol({f.t.Arc(SquareRing(40, 0, 3))});
  EXPECT_EQ(SelectByLayerRelation(f.T, 1, 5, nullptr, 0, &f.S, 0, nullptr), 1);
  EXPECT_EQ(Flagged(f.T, KIND_POL), std::vector<int>{inside});
  EXPECT_EQ(SelectByLayerRelation(f.T, 1, 6, nullptr, 0, &f.S, 0, nullptr), 1);
  EXPECT_EQ(Flagged(f.T, KIND_ARC), std::vector<int>{1});
}

TEST(KvtLayerSelectLayersTest, AreaModes) {
  Fixture f;
  const int in = f.t.Pol({f.t.Arc(SquareRing(2, 2, 3))});
  // Spans x from 8 to 12, across the side at x = 10. Modes 7 and 12 leave it out; modes 8 and 13
  // take it in.
  const int across = f.t.Pol({f.t.Arc(SquareRing(8, 2, 4))});
  f.t.Pol({f.t.Arc(SquareRing(40, 0, 3))});
  struct Case {
    int mode;
    int kind;
    std::vector<int> expected;
  };
  for (const Case& c : {Case{7, KIND_ARC, {1}}, Case{8, KIND_ARC, {1, 2}}, Case{12, KIND_POL, {in}},
                        Case{13, KIND_POL, {in, across}}}) {
    // The modes write to different kinds, so flags from the previous case must be removed first.
    f.T.ChangeAllFlags(-1, 0);
    EXPECT_EQ(SelectByLayerRelation(f.T, 1, c.mode, nullptr, 0, &f.S, 0, nullptr),
              static_cast<int>(c.expected.size()))
        << c.mode;
    EXPECT_EQ(Flagged(f.T, c.kind), c.expected) << c.mode;
  }
  // Target polygons holding a flagged source arc, entirely or across.
  Fixture g;
  // Spans -1 to 11 and encloses the source ring, while the next one, from (5, -5) to (15, 5), only
  // cuts across it.
  const int big = g.t.Pol({g.t.Arc(SquareRing(-1, -1, 12))});
  const int half = g.t.Pol({g.t.Arc(SquareRing(5, -5, 10))});
  g.S.ChangeFlags(KIND_ARC, 1, 0, 1);
  EXPECT_EQ(SelectByLayerRelation(g.T, 1, 10, nullptr, 0, &g.S, 0, nullptr), 1);
  EXPECT_EQ(Flagged(g.T, KIND_POL), std::vector<int>{big});
  EXPECT_EQ(SelectByLayerRelation(g.T, 1, 11, nullptr, 0, &g.S, 0, nullptr), 2);
  EXPECT_EQ(Flagged(g.T, KIND_POL), (std::vector<int>{big, half}));
}

TEST(KvtLayerSelectLayersTest, NearestArcsWithinTheTolerance) {
  Fixture f;
  double dx = 0, dy = 0;
  const double tol = 1.0;
  // Positions are given as multiples of the converted tolerance, so the test does not depend on
  // the layer's scale: 0.5 is within reach and 3 is not.
  f.T.MmToDegLength(tol, &dx, &dy, nullptr);
  const int near = f.t.Pnt(-0.5 * dx, 5);
  f.t.Pnt(-3 * dx, 5);
  const int nodeNear = f.t.Node(-0.5 * dx, 6);
  f.S.ChangeFlags(KIND_ARC, 1, 0, 1);
  // Without a tolerance the nearness modes find nothing.
  EXPECT_EQ(SelectByLayerRelation(f.T, 1, 14, nullptr, 0, &f.S, 0, nullptr), 0);
  EXPECT_EQ(SelectByLayerRelation(f.T, 1, 14, &tol, 0, &f.S, 0, nullptr), 1);
  EXPECT_EQ(Flagged(f.T, KIND_PNT), std::vector<int>{near});
  EXPECT_EQ(SelectByLayerRelation(f.T, 1, 16, &tol, 0, &f.S, 0, nullptr), 1);
  EXPECT_EQ(Flagged(f.T, KIND_NODE), std::vector<int>{nodeNear});
  const int arc = f.t.Arc({_FPOINT(50, 0, 0), _FPOINT(50, 10, 0)});
  // The roles are turned round for mode 15: a flagged source point half a tolerance from the
  // target arc selects that arc.
  f.s.Pnt(50 + 0.5 * dx, 3);
  f.S.ChangeFlags(KIND_PNT, 1, 0, 1);
  EXPECT_EQ(SelectByLayerRelation(f.T, 1, 15, &tol, 0, &f.S, 0, nullptr), 1);
  EXPECT_EQ(Flagged(f.T, KIND_ARC), std::vector<int>{arc});
}

TEST(KvtLayerSelectLayersTest, SourceInAnotherFrameIsConverted) {
  KvtLayer S, T;
  S.SetCoordType(1);
  S.InfoForEdit().RectKei = 9;
  S.Update();
  T.SetCoordType(2);
  T.Update();
  LayerBuilder s(S), t(T);
  const int pol = s.Pol({s.Arc(SquareRing(-1000, -1000, 2000))});
  S.ChangeFlags(KIND_POL, pol, 0, 1);
  t.Pnt(139.0 + 50.0 / 60.0, 36.0);  // the zone's origin
  t.Pnt(139.0 + 50.0 / 60.0 + 0.1, 36.0);
  // Compared again after the call to show that the conversion leaves no extra layer behind. The
  // source's own coordinates are checked as well, since they must not be converted in place.
  const int layers = KvtLayer::GetLayerCount();
  HxProgressLog progress;
  EXPECT_EQ(SelectByLayerRelation(T, 1, 3, nullptr, 0, &S, 0, &progress), 1);
  EXPECT_EQ(Flagged(T, KIND_PNT), std::vector<int>{1});
  // Stops the test here if nothing was recorded, because back() on an empty vector is undefined.
  ASSERT_FALSE(progress.starts.empty());
  EXPECT_EQ(progress.starts.back(), 0) << "the bar starts again after the conversion";
  EXPECT_EQ(KvtLayer::GetLayerCount(), layers);
  EXPECT_EQ(S.GetArc(1)->AP[0].x, -1000);
}

TEST(KvtLayerSelectLayersTest, ProgressPollsEverySixtyFourAndCanStop) {
  Fixture f;
  for (int i = 0; i < 200; ++i) f.t.Pnt(1 + i * 0.01, 1);
  Recorder progress;
  EXPECT_EQ(SelectByLayerRelation(f.T, 1, 3, nullptr, 0, &f.S, 0, &progress), 200);
  // Counts start at 1, and a poll comes when the count less one is a multiple of 64.
  EXPECT_EQ(progress.polls, (std::vector<int>{1, 65, 129, 193}));
  progress.polls.clear();
  progress.stopAt = 129;
  // The poll comes before the element is tested: stopping at 129 leaves 128 points handled, and
  // their flags and count are kept.
  EXPECT_EQ(SelectByLayerRelation(f.T, 1, 3, nullptr, 0, &f.S, 0, &progress), 128);
  EXPECT_EQ(f.T.CountFlaggedElements(KIND_PNT, 1), 128);
}

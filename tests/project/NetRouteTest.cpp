#include <gtest/gtest.h>

#include <cmath>

#include "NetSlotFixture.h"
#include "layer/KvtLayer.h"
#include "layer/route/NetSlotSet.h"
#include "project/KvtMgr.h"
#include "project/NetRoute.h"

namespace {

using Roads = std::vector<std::pair<_FPOINT, _FPOINT>>;

// A project whose base layer is a ladder of roads 0..4000 along y = 0 and
// y = 100 with rungs at x = 0 and 4000, and an island road at y = 900.
KvtLayer* AddRoadsLayer(KvtMgr& project) {
  Roads roads;
  for (int k = 0; k < 4; ++k) {
    roads.push_back({{k * 1000.0, 0}, {(k + 1) * 1000.0, 0}});
    roads.push_back({{k * 1000.0, 100}, {(k + 1) * 1000.0, 100}});
  }
  roads.push_back({{0, 0}, {0, 100}});
  roads.push_back({{4000, 0}, {4000, 100}});
  roads.push_back({{0, 900}, {4000, 900}});
  KvtLayer* layer = RoadLayer(roads).release();
  layer->SetTitle(u"Roads");
  project.AddLayer(layer);
  return layer;
}

// Tiles of 1000 along x: roads on y = 0 and y = 3000, one rung at x = 2500
// (in tile 2), and a road at y = 6000 that nothing joins.
void FillTiles(FileSlotSet& set, int tiles) {
  for (int k = 0; k < tiles; ++k) {
    const double x0 = k * 1000.0, x1 = x0 + 1000;
    Roads roads;
    for (double y : {0.0, 3000.0}) {
      if (k == 2) {
        roads.push_back({{x0, y}, {2500, y}});
        roads.push_back({{2500, y}, {x1, y}});
      } else {
        roads.push_back({{x0, y}, {x1, y}});
      }
    }
    if (k == 2) roads.push_back({{2500, 0}, {2500, 3000}});
    roads.push_back({{x0, 6000}, {x1, 6000}});
    set.AddLayer(RoadLayer(roads));
  }
}

// A route over ten tiles of the slot set, snapping within 20.
struct TiledRoute {
  KvtMgr project;
  FileSlotSet set;
  NetRoute route;
  explicit TiledRoute(int tiles = 10) {
    FillTiles(set, tiles);
    route.SetSlotSet(&set);
    route.SetPoint({20, 20});
  }
};

}  // namespace

TEST(NetRoute, ProjectLayerResultsAndTwoPolylines) {
  KvtMgr project;
  KvtLayer* roads = AddRoadsLayer(project);
  const int arcsBefore = roads->GetTableCount(KIND_ARC);
  for (int bind : {0, 2}) {
    NetRoute route;
    ASSERT_EQ(route.Open(&project, u"", u"Roads", bind), 1);
    EXPECT_EQ(route.GetMode(), bind | 1);
    route.SetPoint({20, 20});
    double length = -1;
    EXPECT_EQ(route.Search({500, 5000}, {1500, 0}, &length, nullptr, nullptr), -2);
    EXPECT_EQ(route.Search({500, 0}, {1500, 5000}, &length, nullptr, nullptr), -3);
    EXPECT_EQ(route.Search({500, 0}, {1500, 900}, &length, nullptr, nullptr), -4);
    EXPECT_EQ(length, -1);
    EXPECT_EQ(route.GetRoutePoints().GetSize(), 0);
    ASSERT_EQ(route.Search({500, 0}, {1500, 0}, &length, nullptr, nullptr), 1);
    const int first = route.GetRoutePoints().GetSize();
    EXPECT_GE(first, 2);
    // The copy is split at both points; the layer itself is not, and its
    // route runs between the arc ends nearer along the arcs (0 and 1000).
    EXPECT_NEAR(length, 1000, 1e-6);
    ASSERT_EQ(route.Search({1000, 0}, {1000, 100}, &length, nullptr, nullptr), 1);
    EXPECT_GT(route.GetRoutePoints().GetSize(), first);  // appended
    EXPECT_NEAR(length, 1000 + 100 + 1000, 1e-6);       // round the rung at x = 0
  }
  EXPECT_EQ(roads->GetTableCount(KIND_ARC), arcsBefore);  // the project's layer was never edited
}

TEST(NetRoute, SlotSetAreaNeedingOneEnlargement) {
  TiledRoute t;
  ASSERT_EQ(t.route.Open(&t.project, u"", u"", 0), 1);
  double length = 0;
  ASSERT_EQ(t.route.Search({1000, 0}, {1000, 3000}, &length, nullptr, nullptr), 1);
  EXPECT_NEAR(length, 1500 + 3000 + 1500, 1e-6);
  EXPECT_LE(t.set.loads, 5);  // tiles 0 to 3 (and the first one for the frame)
}

// The search box: the points' box doubled about its centre, then widened by
// whole steps: cells of 7.5 by 5 minutes in degrees, 1000 units otherwise.
TEST(NetRoute, SearchBoxesDoubleThePointsBoxAndWidenByCells) {
  const _FRECT points(135, 35, 135.1, 35.06);
  const struct {
    int kind, step;
    double grow_x, grow_y;
  } cases[] = {{2, 0, 0, 0}, {2, 1, 7.5 / 60, 5.0 / 60}, {2, 2, 15.0 / 60, 10.0 / 60}, {1, 0, 0, 0}, {1, 4, 4000, 4000}};
  for (const auto& c : cases) {
    const _FRECT box = NetSearchBox(points, c.kind, c.step);
    EXPECT_NEAR(box.x1, 134.95 - c.grow_x, 1e-9) << c.kind << " " << c.step;
    EXPECT_NEAR(box.y1, 34.97 - c.grow_y, 1e-9) << c.kind << " " << c.step;
    EXPECT_NEAR(box.x2, 135.15 + c.grow_x, 1e-9) << c.kind << " " << c.step;
    EXPECT_NEAR(box.y2, 35.09 + c.grow_y, 1e-9) << c.kind << " " << c.step;
  }
}

// Two points on one node: a route with nothing in it (no point appended,
// length 0); a later search appends after it as usual.
TEST(NetRoute, BothPointsOnOneNodeGiveAnEmptyRoute) {
  TiledRoute t;
  ASSERT_EQ(t.route.Open(&t.project, u"", u"", 0), 1);
  double length = -1;
  ASSERT_EQ(t.route.Search({1000, 0}, {1000, 5}, &length, nullptr, nullptr), 1);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(t.route.GetRoutePoints().GetSize(), 0);
  ASSERT_EQ(t.route.Search({500, 0}, {1500, 0}, &length, nullptr, nullptr), 1);
  EXPECT_NEAR(length, 1000, 1e-6);
  EXPECT_GE(t.route.GetRoutePoints().GetSize(), 2);
}

TEST(NetRoute, OverBothBudgetsAnswersMinusOne) {
  TiledRoute t;
  t.route.SetBudgets(2, 1);
  ASSERT_EQ(t.route.Open(&t.project, u"", u"", 0), 1);
  EXPECT_EQ(t.route.Search({500, 0}, {1500, 0}, nullptr, nullptr, nullptr), -1);
  t.route.SetBudgets(2, 100);  // over the arcs but not the entries: still built
  EXPECT_EQ(t.route.Search({500, 0}, {1500, 0}, nullptr, nullptr, nullptr), 1);
}

// The arcs merged into the working layer decide the widening: tile 0 holds 3
// arcs, tiles 0 and 1 hold 6. With a budget of 6 the first widening is one
// cell (3 is not below 6 / 10) and, the layer then at the budget, the search
// ends; the rung that joins the two roads lies in tile 2, which a budget that
// lets the widening go on reaches.
TEST(NetRoute, TheArcBudgetEndsTheWidening) {
  TiledRoute t;
  ASSERT_EQ(t.route.Open(&t.project, u"", u"", 0), 1);
  t.route.SetBudgets(6, 1024);
  EXPECT_EQ(t.route.Search({500, 0}, {500, 3000}, nullptr, nullptr, nullptr), -4);
  t.route.SetBudgets(100000, 1024);
  EXPECT_EQ(t.route.Search({500, 0}, {500, 3000}, nullptr, nullptr, nullptr), 1);
}

TEST(NetRoute, UnconnectedIslandEndsAfterBoundedEnlargements) {
  TiledRoute t;
  ASSERT_EQ(t.route.Open(&t.project, u"", u"", 0), 1);
  EXPECT_EQ(t.route.Search({1000, 0}, {1000, 6000}, nullptr, nullptr, nullptr), -4);
  EXPECT_EQ(t.route.GetRoutePoints().GetSize(), 0);
}

TEST(NetRoute, OpenNeedsASlotSetWithEntries) {
  KvtMgr project;
  NetRoute route;
  EXPECT_EQ(route.Open(nullptr, u"", u"", 0), 0);
  EXPECT_EQ(route.Open(&project, u"@NetRoute@", u"", 0), 0);  // the project has no line catalogue
  FileSlotSet empty;
  route.SetSlotSet(&empty);
  EXPECT_EQ(route.Open(&project, u"", u"", 0), 0);
}

TEST(NetRoute, CheckPosNearAndFar) {
  TiledRoute t(4);
  ASSERT_EQ(t.route.Open(&t.project, u"", u"", 0), 1);
  EXPECT_EQ(t.route.CheckPos({1500, 30}, nullptr), 1);
  EXPECT_EQ(t.route.CheckPos({1500, 1500}, nullptr), 0);
}

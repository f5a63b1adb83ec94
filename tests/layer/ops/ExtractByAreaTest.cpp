#include <gtest/gtest.h>

#include "db/KvtDb.h"
#include "layer/LayerBuilder.h"
#include "layer/ops/OpsTestKit.h"
#include "layer/ops/WholeLayerOps.h"

namespace {

// Arcs: one inside the area, one crossing its edge (3 of 10 inside), one outside.
struct AreaSample {
  KvtLayer layer;
  AreaSample() {
    layer.SetCoordInfo(OpsPlaneFrame(0, 0, 100, 100));
    LayerBuilder b(layer);
    b.Arc({{2, 2}, {8, 2}});
    b.Arc({{7, 5}, {17, 5}});
    b.Arc({{50, 50}, {60, 50}});
    b.Pnt(5, 5);
    b.Pnt(70, 70);
    layer.UpdateAllBounds();
  }
};

const std::vector<_FPOINT> kArea = SquareRing(0, 0, 10);

}  // namespace

TEST(LayerExtractByArea, SelectionModes) {
  struct Case {
    int mode;
    double minSize;
    int arcs, points;
  } cases[] = {
      {0, -1, 1, 1},  // inside
      {1, -1, 2, 1},  // touching counts
      {2, -1, 1, 1},  // outside: not touching
      {3, -1, 2, 1},  // not wholly inside
      {5, 0.5, 1, 1}, // touching with at least half the length inside
  };
  for (const Case& c : cases) {
    AreaSample s;
    s.layer.ChangeFlags(KIND_ARC, 3, 0, ELEM_SELECTED);  // the source's selection comes back
    auto out = ExtractByArea(s.layer, kArea, c.mode, c.minSize, 0);
    ASSERT_TRUE(out) << c.mode;
    EXPECT_EQ(OpsLiveCount(*out, KIND_ARC), c.arcs) << c.mode;
    EXPECT_EQ(OpsLiveCount(*out, KIND_PNT), c.points) << c.mode;
    EXPECT_TRUE(out->GetPathName().empty());
    EXPECT_TRUE(s.layer.TestArcFlags(3, ELEM_SELECTED));
    EXPECT_FALSE(s.layer.TestArcFlags(1, ELEM_SELECTED));
  }
}

TEST(LayerExtractByArea, NothingFoundGivesAnEmptyCopy) {
  AreaSample s;
  s.layer.ChangeFlags(KIND_ARC, 3, 0, ELEM_SELECTED);
  auto out = ExtractByArea(s.layer, SquareRing(80, 10, 5), 0, -1, 0);
  ASSERT_TRUE(out);
  EXPECT_EQ(OpsLiveCount(*out, KIND_ARC), 0);  // not the arc selected before
}

TEST(LayerExtractByArea, RectangleOfTheFirstAndThirdPoints) {
  AreaSample s;
  // Only points 0 and 2 count: (0, 0) and (20, 10).
  const std::vector<_FPOINT> area{{0, 0}, {99, 99}, {20, 10}, {-50, 80}};
  auto out = ExtractByArea(s.layer, area, 40, -1, 0);
  ASSERT_TRUE(out);
  EXPECT_EQ(OpsLiveCount(*out, KIND_ARC), 2);
  _FRECT b;
  out->GetBounds(b);
  EXPECT_EQ(b.x2, 20);
  EXPECT_EQ(b.y2, 10);
}

TEST(LayerExtractByArea, UnionsCarriedAndModeFourNotAvailable) {
  AreaSample s;
  LayerBuilder b(s.layer);
  b.Union(KIND_ARC, {1, 2});
  auto out = ExtractByArea(s.layer, kArea, 1, -1, 0);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->CountUnions(KIND_ARC), 1);
  EXPECT_EQ(s.layer.GetDb(KIND_ARC)->GetFieldCount(), 0);  // the temporary fields are gone
  EXPECT_EQ(out->GetDb(KIND_ARC)->GetFieldCount(), 0);
  EXPECT_FALSE(ExtractByArea(s.layer, kArea, 4, -1, 2));
  EXPECT_FALSE(ExtractByArea(s.layer, kArea, 6, -1, 0));
}

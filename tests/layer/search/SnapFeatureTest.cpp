#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "layer/LayerBuilder.h"
#include "layer/SplineFitMap.h"
#include "layer/search/SnapFeature.h"
#include "util/HxProgress.h"

namespace {

// An arc (0, 0) - (4, 0) - (4, 4), a node-only corner at its ends, a point
// at (2, 3) and a polygon-free frame of (-10, -10) - (10, 10).
void FeatureLayer(KvtLayer& layer) {
  LayerBuilder b(layer);
  b.Arc({{0, 0}, {4, 0}, {4, 4}});
  b.Arc({{1, -1}, {1, 1}});  // crosses the first arc at (1, 0)
  b.Pnt(2, 3);
  layer.SetBounds(_FRECT(-10, -10, 10, 10));
}

}  // namespace

TEST(LayerSnapFeature, TargetsByOptionBits) {
  KvtLayer layer;
  FeatureLayer(layer);
  struct Case {
    const char* name;
    int options;
    _FPOINT at;
    double tol;
    int result;
    int type, id, index, flag;
    _FPOINT pos;
  } cases[] = {
      {"inner vertex", kSnapFeatureVertices, {3.8, 0.3}, 1, 1, KIND_ARC, 1, 1, 0, {4, 0}},
      {"segment point", kSnapFeatureSegments, {2.5, 0.4}, 1, 1, KIND_ARC, 1, 0, 0, {2.5, 0}},
      {"midpoint", kSnapFeatureMidpoints, {2.2, 0.1}, 1, 1, KIND_ARC, 1, 0, 1, {2, 0}},
      {"node", kSnapFeatureNodes, {4.1, 3.9}, 1, 1, KIND_NODE, 2, 0, 0, {4, 4}},
      {"point", kSnapFeaturePoints, {2.1, 2.8}, 1, 1, KIND_PNT, 1, 0, 0, {2, 3}},
      {"crossing", kSnapFeatureCrossings, {1.2, 0.2}, 1, 1, KIND_ARC, 0, 0, 0, {1, 0}},
      {"frame", kSnapFeatureFrame, {9.5, 0}, 1, 1, 0, 0, 2, 0, {10, 0}},
      {"nothing in reach", kSnapFeaturePoints | kSnapFeatureNodes, {7, 7}, 1, 0, 0, 0, 0, 0, {0, 0}},
  };
  for (const Case& c : cases) {
    _FPOINT pos{};
    double d = -1;
    _ITEMID item;
    EXPECT_EQ(SnapToFeature(layer, c.options, c.at, c.tol, c.tol, 0, &pos, &d, &item, 0), c.result) << c.name;
    if (!c.result) continue;
    EXPECT_EQ(item.Type, c.type) << c.name;
    EXPECT_EQ(item.ID, c.id) << c.name;
    EXPECT_EQ(item.Index, c.index) << c.name;
    EXPECT_EQ(item.Flag, c.flag) << c.name;
    EXPECT_EQ(item.LayerID, layer.GetId()) << c.name;
    EXPECT_NEAR(pos.x, c.pos.x, 1e-12) << c.name;
    EXPECT_NEAR(pos.y, c.pos.y, 1e-12) << c.name;
  }
  // Vertex against segment: the vertex stays within twice the segment's
  // distance or within a third of the tolerance's diagonal.
  _FPOINT pos{};
  ASSERT_EQ(SnapToFeature(layer, kSnapFeatureVertices | kSnapFeatureSegments, {3.8, 0.3}, 1, 1, 0, &pos, nullptr,
                          nullptr, 0),
            1);
  EXPECT_EQ(pos.x, 4);  // vertex at 0.36, segment at 0.2
  EXPECT_EQ(pos.y, 0);
  ASSERT_EQ(SnapToFeature(layer, kSnapFeatureVertices | kSnapFeatureSegments, {3.0, 0.05}, 1.5, 1.5, 0, &pos,
                          nullptr, nullptr, 0),
            1);
  EXPECT_EQ(pos.x, 3);  // vertex at 1.0, segment at 0.05, a third of the diagonal 0.71
  EXPECT_EQ(pos.y, 0);
  // The points of an arc's shape record (a circle by its centre and a point
  // on it), flagged 1 with the point's index; none without a record.
  _ITEMID item;
  EXPECT_EQ(SnapToFeature(layer, kSnapFeatureShapePoints, {3.4, 1.1}, 1, 1, 0, &pos, nullptr, &item, 0), 0);
  ASSERT_TRUE(layer.GetSplineFits()->SetShape(1, {_FPOINT(3, 1, 0), _FPOINT(3.5, 1, 0)}, 10, 0));
  ASSERT_EQ(SnapToFeature(layer, kSnapFeatureShapePoints, {3.4, 1.1}, 1, 1, 0, &pos, nullptr, &item, 0), 1);
  EXPECT_EQ(pos.x, 3.5);
  EXPECT_EQ(pos.y, 1);
  EXPECT_EQ(item.Type, KIND_ARC);
  EXPECT_EQ(item.ID, 1);
  EXPECT_EQ(item.Index, 1);
  EXPECT_EQ(item.Flag, 1);
}

TEST(LayerSnapFeature, UnmatchedElementsOfALayerAndItsCopy) {
  KvtLayer layer;
  LayerBuilder b(layer);
  b.Arc({{0, 0}, {1, 0}});
  b.Arc({{0, 1}, {1, 1}, {2, 1}});
  b.Arc({{5, 5}, {6, 5}, {6, 6}, {5, 5}});
  b.Pnt(3, 3);
  std::unique_ptr<KvtLayer> copy(layer.Dup(KvtLayer::kDupWhole));
  ASSERT_TRUE(copy);
  EXPECT_EQ(SelectUnmatched(layer, *copy, KIND_ARC, 0, nullptr), 0);
  copy->GetArc(2)->AP[1].y = 1.5;
  EXPECT_EQ(SelectUnmatched(layer, *copy, KIND_ARC, 0, nullptr), 1);
  EXPECT_TRUE(layer.TestArcFlags(2, ELEM_SELECTED));
  EXPECT_FALSE(layer.TestArcFlags(1, ELEM_SELECTED));
  // Reversed and rotated forms count only with their options.
  _ARC* a = copy->GetArc(1);
  std::swap(a->AP[0], a->AP[1]);
  _ARC* ring = copy->GetArc(3);
  const _FPOINT rotated[4] = {{6, 5}, {6, 6}, {5, 5}, {6, 5}};
  for (int i = 0; i < 4; ++i) ring->AP[i] = rotated[i];
  EXPECT_EQ(SelectUnmatched(layer, *copy, KIND_ARC, 0, nullptr), 3);
  EXPECT_EQ(SelectUnmatched(layer, *copy, KIND_ARC, kUnmatchedReversed | kUnmatchedRotated, nullptr), 1);
  EXPECT_EQ(SelectUnmatched(layer, *copy, KIND_PNT, 0, nullptr), 0);
  EXPECT_EQ(SelectUnmatched(layer, *copy, KIND_NODE, 0, nullptr), 0);
  copy->GetNode(1)->P.x = 9;
  EXPECT_EQ(SelectUnmatched(layer, *copy, KIND_NODE, 0, nullptr), 1);
  EXPECT_TRUE(layer.TestNodeFlags(1, ELEM_SELECTED));
  struct Stop : HxProgress {
    int Step(int, int) override { return 1; }
  } stop;
  EXPECT_EQ(SelectUnmatched(layer, *copy, KIND_ARC, 0, &stop), -1);
}

// Label points: an arc's stored label point (z above 0; the arc is looked at
// when its box reaches the search box) and a polygon's; a polygon whose label
// point is unplaced (z 0) is no target.
TEST(LayerSnapFeature, LabelPointsOfArcsAndPolygons) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int arc = b.Arc({{0, 0}, {10, 0}});
  layer.GetArc(arc)->CP = _FPOINT(5, 1, 1);
  const int ring = b.Arc(SquareRing(20, 20, 10));
  const int pol = b.Pol({ring});
  layer.GetPol(pol)->CP = _FPOINT(25, 25, 1);
  _FPOINT pos{};
  _ITEMID item;
  ASSERT_EQ(SnapToFeature(layer, kSnapFeatureArcLabels, {5.2, 0.8}, 1, 1, 0, &pos, nullptr, &item, 0), 1);
  EXPECT_EQ(item.Type, KIND_ARC);
  EXPECT_EQ(item.ID, arc);
  EXPECT_EQ(item.Flag, 1);
  EXPECT_EQ(item.Index, 0);
  EXPECT_DOUBLE_EQ(pos.x, 5);
  EXPECT_DOUBLE_EQ(pos.y, 1);
  ASSERT_EQ(SnapToFeature(layer, kSnapFeaturePolLabels, {25.4, 24.8}, 1, 1, 0, &pos, nullptr, &item, 0), 1);
  EXPECT_EQ(item.Type, KIND_POL);
  EXPECT_EQ(item.ID, pol);
  EXPECT_DOUBLE_EQ(pos.x, 25);
  layer.GetPol(pol)->CP.z = 0;
  EXPECT_EQ(SnapToFeature(layer, kSnapFeaturePolLabels, {25.4, 24.8}, 1, 1, 0, &pos, nullptr, &item, 0), 0);
}

// Polygons by their boundary points, and the attribute and selection options.
TEST(LayerSnapFeature, UnmatchedPolygonsAttributesAndSelection) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int first = b.Pol({b.Arc(SquareRing(0, 0, 10))});
  const int second = b.Pol({b.Arc(SquareRing(20, 0, 10))});
  KvtDb* arcs = layer.GetDb(KIND_ARC);
  arcs->AddFieldNamed(kFtString, u"Name", 0, 16);
  arcs->SetText(0, 1, u"a");
  arcs->SetText(0, 2, u"b");
  std::unique_ptr<KvtLayer> copy(layer.Dup(KvtLayer::kDupWhole));
  ASSERT_TRUE(copy);
  EXPECT_EQ(SelectUnmatched(layer, *copy, KIND_POL, 0, nullptr), 0);
  copy->GetArc(2)->AP[1].x += 0.5;  // the second polygon's ring moves
  EXPECT_EQ(SelectUnmatched(layer, *copy, KIND_POL, 0, nullptr), 1);
  EXPECT_TRUE((layer.GetPol(second)->Flag & ELEM_SELECTED) != 0);
  EXPECT_FALSE((layer.GetPol(first)->Flag & ELEM_SELECTED) != 0);
  // Equal shapes with other attributes match only without 0x2.
  copy->GetDb(KIND_ARC)->SetText(0, 1, u"changed");
  EXPECT_EQ(SelectUnmatched(layer, *copy, KIND_ARC, 0, nullptr), 1);  // arc 2 moved
  EXPECT_EQ(SelectUnmatched(layer, *copy, KIND_ARC, kUnmatchedAttributes, nullptr), 2);
  // Only the selected arcs are looked at with 0x1: arc 1 alone.
  layer.ChangeKindFlags(KIND_ARC, ELEM_SELECTED, 0);
  layer.ChangeFlags(KIND_ARC, 1, 0, ELEM_SELECTED);
  EXPECT_EQ(SelectUnmatched(layer, *copy, KIND_ARC, kUnmatchedSelectedOnly, nullptr), 0);
  layer.ChangeFlags(KIND_ARC, 1, 0, ELEM_SELECTED);
  EXPECT_EQ(SelectUnmatched(layer, *copy, KIND_ARC, kUnmatchedSelectedOnly | kUnmatchedAttributes, nullptr), 1);
}

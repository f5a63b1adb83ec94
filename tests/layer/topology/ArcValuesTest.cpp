// Arc generalisation, selection by value ranges and element heights.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerEditChecks.h"
#include "layer/SplineFitMap.h"
#include "layer/flags/ElementFlags.h"
#include "layer/topology/Generalize.h"
#include "layer/topology/Heights.h"
#include "layer/topology/ValueSelect.h"

TEST(GeneralizeArc, EndsStayExactAndTheBoxFollows) {
  for (int mode : {4, 0}) {
    SCOPED_TRACE(mode);
    KvtLayer L;
    LayerBuilder b(L);
    const int two = b.Arc({{0, 0, 1}, {10, 0, 2}});
    EXPECT_EQ(GeneralizeArc(L, two, mode, 1.0), 0);
    EXPECT_EQ(L.GetArc(two)->nAP, 2);
    std::vector<_FPOINT> wiggle;
    for (int i = 0; i <= 20; ++i) wiggle.emplace_back(i, (i % 2) * 0.01 + (i == 10 ? 5 : 0), i * 0.5);
    const int w = b.Arc(wiggle);
    EXPECT_EQ(GeneralizeArc(L, w, mode, 0.1), 1);
    const _ARC* a = L.GetArc(w);
    EXPECT_LT(a->nAP, 21);
    EXPECT_EQ(a->AP[0].x, 0);
    EXPECT_EQ(a->AP[0].z, 0);
    EXPECT_EQ(a->AP[a->nAP - 1].x, 20);
    EXPECT_EQ(a->AP[a->nAP - 1].z, 10);
    EXPECT_NEAR(a->Box.y2, 5, 1e-9);
    EXPECT_EQ(LayerEditFault(L), "");
  }
  EXPECT_EQ(GeneralizeArc(*std::make_unique<KvtLayer>(), 1, 4, 1.0), 0);
}

TEST(GeneralizeArc, AClosedArcCollapsingToOnePointIsLeftAndNotLogged) {
  KvtLayer L;
  AttachStandInProject(L);
  RecordingLayerServices hooks;
  const int a = LayerBuilder(L).Arc({{0, 0}, {0.001, 0.001}, {0.002, 0}, {0, 0}});
  hooks.calls.clear();
  EXPECT_EQ(GeneralizeArc(L, a, 4, 10.0), 0);
  EXPECT_EQ(L.GetArc(a)->nAP, 4);
  EXPECT_TRUE(hooks.calls.empty());
}

TEST(ValueSelect, TheTwelveSelectors) {
  KvtLayer L;
  LayerBuilder b(L);
  const int a5 = b.Arc({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1}});
  const int a3 = b.Arc({{4, 1}, {2, 3}, {0, 0}});
  const int pol = b.Pol({a5, a3});
  const int pnt = b.Pnt(1, 1);
  L.SetTime(KIND_ARC, a5, static_cast<int>(0x90000000u));
  L.SetTime(KIND_ARC, a3, 100);
  L.SetTime(KIND_POL, pol, 50);
  L.SetTime(KIND_PNT, pnt, 60);
  L.SetTime(KIND_NODE, 1, 70);
  L.SetTime(KIND_NODE, 2, 80);
  struct Case {
    const char* name;
    LayerMeasure m;
    double low, high;
    int kind, expectSelected;
  };
  const Case cases[] = {
      {"arc stamps above 2^31", LayerMeasure::kArcTime, 0x80000000u, 0xFFFFFFFFu, KIND_ARC, 1},
      {"node stamps", LayerMeasure::kNodeTime, 75, 90, KIND_NODE, 1},
      {"polygon stamps", LayerMeasure::kPolTime, 0, 60, KIND_POL, 1},
      {"point stamps", LayerMeasure::kPntTime, 61, 70, KIND_PNT, 0},
      {"arc vertices", LayerMeasure::kArcVertices, 3, 4, KIND_ARC, 1},
      {"polygon vertices 1 + 4 + 2", LayerMeasure::kPolVertices, 7, 7, KIND_POL, 1},
      {"node arcs", LayerMeasure::kNodeArcs, 2, 2, KIND_NODE, 2},
      {"polygon arcs", LayerMeasure::kPolArcs, 3, 9, KIND_POL, 0},
      {"polygon children", LayerMeasure::kPolChildren, 0, 0, KIND_POL, 1},
      {"arc length", LayerMeasure::kArcLength, 4, 5, KIND_ARC, 1},
      {"polygon perimeter", LayerMeasure::kPolPerimeter, 0, 1, KIND_POL, 0},
      {"low above high", LayerMeasure::kPolArea, 10, 1, KIND_POL, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearAllKindFlags(L, ELEM_SELECTED);
    EXPECT_EQ(SelectByMeasure(L, c.m, c.low, c.high, 0), c.expectSelected ? 1 : 0);
    EXPECT_EQ(L.CountFlaggedElements(c.kind, ELEM_SELECTED), c.expectSelected);
    // Again: nothing more to select, so no change.
    EXPECT_EQ(SelectByMeasure(L, c.m, c.low, c.high, 0), 0);
    // Narrowing by a range holding nothing deselects them all.
    EXPECT_EQ(SelectByMeasure(L, c.m, 1, -1, 1), c.expectSelected ? 1 : 0);
    EXPECT_EQ(L.CountFlaggedElements(c.kind, ELEM_SELECTED), 0);
  }
  EXPECT_EQ(SelectArcsByVertexCount(L, 5, 5, 0), 1);
  EXPECT_TRUE(L.TestArcFlags(a5, ELEM_SELECTED));
  // An excluded polygon is passed over by every polygon measure but the
  // vertex count; the area is the ring's, 6.5.
  ChangeFlags(L, KIND_POL, pol, 0, ELEM_EXCLUDED);
  for (LayerMeasure m : {LayerMeasure::kPolTime, LayerMeasure::kPolArcs, LayerMeasure::kPolChildren,
                         LayerMeasure::kPolPerimeter, LayerMeasure::kPolArea})
    EXPECT_EQ(SelectByMeasure(L, m, -1e30, 1e30, 0), 0) << static_cast<int>(m);
  EXPECT_EQ(SelectPolsByVertexCount(L, 7, 7, 0), 1);
  ChangeFlags(L, KIND_POL, pol, ELEM_EXCLUDED | ELEM_SELECTED, 0);
  EXPECT_EQ(SelectPolsByArea(L, 6.49, 6.51, 0), 1);
}

TEST(Heights, ElementsVerticesAndFields) {
  KvtLayer L;
  LayerBuilder b(L);
  const int loop = b.Arc({{0, 0, 1}, {5, 5, 1}, {10, 0, 1}, {0, 0, 1}});
  const int a2 = b.Arc({{20, 0, 0}, {30, 0, 0}});
  const int a3 = b.Arc({{30, 0, 0}, {25, 5, 0}, {20, 0, 0}});
  const int pol = b.Pol({a2, a3});
  // Op 0 with nothing to change, op 3 writes anyway.
  EXPECT_EQ(SetElementZ(L, KIND_ARC, loop, 1, 0, 0), 0);
  EXPECT_EQ(SetElementZ(L, KIND_ARC, loop, 1, 3, 0), 1);
  // A loop's ends change together and the node follows.
  EXPECT_EQ(SetArcVertexZ(L, loop, 0, 7, 0, 1), 1);
  EXPECT_EQ(L.GetArc(loop)->AP[3].z, 7);
  EXPECT_EQ(L.GetNode(L.GetArc(loop)->N1)->P.z, 7);
  // Node to arc ends, with op 0 and an unchanged z.
  const int n = L.GetArc(a2)->N1;
  L.GetNode(n)->P.z = 4;
  EXPECT_EQ(SetElementZ(L, KIND_NODE, n, 4, 0, 1), 0);
  EXPECT_EQ(L.GetArc(a2)->AP[0].z, 4);
  EXPECT_EQ(L.GetArc(a3)->AP[2].z, 4);
  // Adding to a polygon's arcs; five values averaged into a field.
  EXPECT_EQ(SetPolsZ(L, 1, 0, 1), 1);
  const int f = AddEditField(L.GetDb(KIND_POL), 4, u"z");
  EXPECT_EQ(ZToField(L, KIND_POL, f, 0), 1);
  EXPECT_NEAR(L.GetDb(KIND_POL)->GetDouble(f, pol), (5 + 1 + 1 + 1 + 5) / 5.0, 1e-12);
  // Field to z passes over null rows.
  const int g = AddEditField(L.GetDb(KIND_ARC), 4, u"h");
  L.GetDb(KIND_ARC)->SetDouble(g, a2, 0);
  KvtDbField* h = L.GetDb(KIND_ARC)->GetField(g);
  h->Nullable = 1;
  h->NullFlags.assign(static_cast<size_t>(L.GetTableCount(KIND_ARC)) + 1, 0);
  h->SetNull(a3, 1);
  h->SetNull(loop, 1);
  ASSERT_EQ(h->IsNull(a3), 1);
  EXPECT_EQ(FieldToZ(L, KIND_ARC, g, 0), 1);
  EXPECT_EQ(L.GetArc(a2)->AP[1].z, 0);
  EXPECT_EQ(L.GetArc(a3)->AP[1].z, 1);
  const int p = b.Pnt(1, 1);
  EXPECT_EQ(SetPntsZ(L, 2, 0, 2), 1);
  EXPECT_EQ(SetElementZ(L, KIND_PNT, p, 0, 0, 0), 0);
}

// Setting the heights of arcs keeps their shape records fresh: a record
// stamped with its arc's old time goes with the next purge of stale records
// unless the height setting moved its stamp (and its points' heights) along.
TEST(Heights, ArcHeightsKeepTheShapeRecordFresh) {
  KvtLayer L;
  LayerBuilder b(L);
  const int a = b.Arc({{0, 0, 1}, {5, 5, 1}, {10, 0, 1}});
  L.GetArc(a)->TM = 100;
  L.GetSplineFits()->Set(a, std::make_unique<SplineFit>(SplineFit{{_FPOINT(2, 3, 1), _FPOINT(7, 3, 1)}, a, 10, 100}));
  ASSERT_EQ(SetArcsZ(L, 8, 0, 0), 1);
  EXPECT_EQ(L.GetArc(a)->AP[1].z, 8);
  L.GetSplineFits()->PurgeStale();
  const SplineFit* fit = L.GetSplineFits()->Lookup(a);
  ASSERT_NE(fit, nullptr);
  EXPECT_EQ(fit->TM, L.GetArc(a)->TM);
  EXPECT_EQ(fit->points[0].z, 8);
}

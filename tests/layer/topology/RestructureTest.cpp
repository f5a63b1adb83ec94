// Promoting polygons and turning polygons into a layer of outline arcs.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerEditChecks.h"
#include "layer/topology/Restructure.h"
#include "layer/topology/Topology.h"
#include "layer/topology/TopologySteps.h"

namespace {

// Three nested squares: 1 outermost, 2 inside it, 3 inside 2.
void ThreeDeep(KvtLayer& L) {
  LayerBuilder b(L);
  b.Arc(SquareRing(0, 0, 30));
  b.Arc(SquareRing(5, 5, 20));
  b.Arc(SquareRing(10, 10, 10));
  _POLBUILDSTAT st{};
  ASSERT_EQ(BuildPolygons(L, 0, 1, 1, &st, 1, nullptr), 1);
}

int Depth(const KvtLayer& L, int id) {
  int d = 0;
  for (int p = L.GetPol(id)->PAR; p > 0 && d < 10; p = L.GetPol(p)->PAR) ++d;
  return d;
}

}  // namespace

TEST(Restructure, PromotionMovesOneLevel) {
  KvtLayer L;
  ThreeDeep(L);
  const int outer = L.FindPolAtPoint(_FPOINT(1, 1), 0, 0);
  const int middle = L.FindPolAtPoint(_FPOINT(6, 6), 0, 0);
  const int inner = L.FindPolAtPoint(_FPOINT(15, 15), 0, 0);
  ASSERT_EQ(Depth(L, inner), 2);
  EXPECT_EQ(PromotePol(L, outer, 0), 0);  // its parent is the root
  EXPECT_EQ(PromotePol(L, 99, 0), 0);
  for (int id : {middle, inner}) L.ChangeFlags(KIND_POL, id, 0, ELEM_SELECTED);
  EXPECT_EQ(PromoteSelectedPols(L, 0), 2);
  EXPECT_EQ(Depth(L, middle), 0);
  EXPECT_EQ(Depth(L, inner), 1);
  EXPECT_EQ(L.GetPol(inner)->PAR, outer);
  EXPECT_EQ(L.GetPol(0, 1)->nPCH, 2);
}

TEST(Restructure, PolygonsToOutlineArcs) {
  for (int options : {0, 0x4, 0x1}) {
    SCOPED_TRACE(options);
    KvtLayer L;
    LayerBuilder b(L);
    b.Arc(SquareRing(0, 0, 30));
    b.Arc(SquareRing(10, 10, 10));
    _POLBUILDSTAT st{};
    ASSERT_EQ(BuildPolygons(L, 0, 1, 1, &st, 1, nullptr), 1);
    const int f = AddEditField(L.GetDb(KIND_POL), 0, u"name");
    const int outer = L.FindPolAtPoint(_FPOINT(1, 1), 0, 0);
    L.GetDb(KIND_POL)->SetText(f, outer, u"ring");
    std::unique_ptr<KvtLayer> r = PolygonsToArcLayer(L, options, nullptr);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->GetPolType(), 1);
    EXPECT_EQ(r->CountArcs(), 2);
    EXPECT_EQ(r->CountPolygons(), 2);
    EXPECT_EQ(LayerEditFault(*r, false), "");
    // The outer polygon's arc is the widest.
    int longest = 0, ringArc = 0;
    for (int i = 1; i <= r->GetTableCount(KIND_ARC); ++i)
      if (r->GetArc(i)->Box.Width() > 25) longest = r->GetArc(i)->nAP, ringArc = i;
    // With the hole joined in the outline runs round both squares.
    EXPECT_EQ(longest > 5, !(options & 0x4));
    KvtDb* arcs = r->GetDb(KIND_ARC);
    const int field = (options & 0x1) ? 0 : arcs->GetFieldCount() - 1;
    char16_t buf[32] = {};
    arcs->GetText(field, ringArc, buf, 32, 0);
    EXPECT_EQ(std::u16string(buf), u"ring");
  }
}

// The polygons' render key goes to the polygons of the result, not to its
// outline arcs, which keep their own fields as the layer's arcs had them.
TEST(Restructure, RenderKeyOfThePolygonsMarksTheResultsPolygons) {
  KvtLayer L;
  LayerBuilder b(L);
  b.Arc(SquareRing(0, 0, 30));
  _POLBUILDSTAT st{};
  ASSERT_EQ(BuildPolygons(L, 0, 1, 1, &st, 1, nullptr), 1);
  const int arcKey = AddEditField(L.GetDb(KIND_ARC), 0, u"road");
  L.GetDb(KIND_ARC)->GetField(arcKey)->RenderMainKey = 1;
  const int polKey = AddEditField(L.GetDb(KIND_POL), 0, u"zone");
  L.GetDb(KIND_POL)->GetField(polKey)->RenderMainKey = 1;
  std::unique_ptr<KvtLayer> r = PolygonsToArcLayer(L, 0, nullptr);
  ASSERT_TRUE(r);
  KvtDb* arcs = r->GetDb(KIND_ARC);
  KvtDb* pols = r->GetDb(KIND_POL);
  ASSERT_TRUE(arcs && pols);
  const int zoneArc = arcs->FindField(u"zone");
  ASSERT_GE(zoneArc, 0);
  EXPECT_EQ(arcs->GetField(zoneArc)->RenderMainKey, 0);
  ASSERT_GE(arcs->FindField(u"road"), 0);
  EXPECT_EQ(arcs->GetField(arcs->FindField(u"road"))->RenderMainKey, 1);
  ASSERT_GT(pols->GetFieldCount(), zoneArc);
  for (int f = 0; f < pols->GetFieldCount(); ++f)
    EXPECT_EQ(pols->GetField(f)->RenderMainKey, f == zoneArc ? 1 : 0) << f;
}

TEST(Restructure, LoopPolygonLayersAreNotTurnedAgain) {
  KvtLayer loops;
  LayerBuilder(loops).Arc(SquareRing(0, 0, 1));
  ASSERT_EQ(LayerTopologySteps::BuildLoopPolygons(loops, 0, 0, nullptr, nullptr), 1);
  EXPECT_FALSE(PolygonsToArcLayer(loops, 0, nullptr));
}

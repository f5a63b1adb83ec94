// Rebuilding the polygons around some arcs only.
#include <gtest/gtest.h>

#include <vector>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerEditChecks.h"
#include "layer/topology/LocalRebuild.h"
#include "layer/topology/Topology.h"
#include "layer/edit/EditSteps.h"
#include "layer/topology/TopologySteps.h"

namespace {

// Record 0 is left out of the count. GetPol may give null for an ID within the table count, so the
// pointer is tested before Status is read.
int LivePols(const KvtLayer& L) {
  int n = 0;
  for (int i = 1; i <= L.GetTableCount(KIND_POL); ++i) n += L.GetPol(i) && L.GetPol(i)->Status == 1;
  return n;
}

// A 10 by 10 square of four arcs, built into one polygon with a named row.
struct Square {
  // The name is written to row 1 because a fresh layer gives its first polygon ID 1.
  Square() {
    LayerBuilder b(L);
    b.Arc({{0, 0}, {0, 10}});
    b.Arc({{0, 10}, {10, 10}});
    b.Arc({{10, 10}, {10, 0}});
    b.Arc({{10, 0}, {0, 0}});
    _POLBUILDSTAT st{};
    // EXPECT is used because the ASSERT macros return from the function, which a constructor does
    // not allow.
    EXPECT_EQ(BuildPolygons(L, 0, 1, 1, &st, 1, nullptr), 1);
    field = AddEditField(L.GetDb(KIND_POL), 0, u"name");
    L.GetDb(KIND_POL)->SetText(field, 1, u"old");
  }
  std::u16string Name(int id) {
    char16_t buf[64] = {};
    L.GetDb(KIND_POL)->GetText(field, id, buf, 64, 0);
    return buf;
  }
  KvtLayer L;
  int field = -1;
};

}  // namespace

TEST(LocalRebuild, ANewArcAcrossAPolygonGivesTwoHalvesWithTheOldRow) {
  Square s;
  ASSERT_EQ(LivePols(s.L), 1);
  // The ends lie on two opposite corners of the square, so the bent arc splits the one face into
  // two.
  LayerBuilder(s.L).Arc({{0, 0}, {5, 6}, {10, 10}});
  EXPECT_EQ(UpdatePolygons(s.L, 0), 2);
  EXPECT_EQ(LivePols(s.L), 2);
  EXPECT_EQ(LayerEditFault(s.L), "");
  for (int id = 2; id <= s.L.GetTableCount(KIND_POL); ++id) {
    if (!s.L.GetPol(id) || s.L.GetPol(id)->Status != 1) continue;
    EXPECT_EQ(s.Name(id), u"old") << id;
  }
  // Nothing left to do: every arc is used by a sound polygon.
  EXPECT_EQ(UpdatePolygons(s.L, 0), 0);
}

TEST(LocalRebuild, APolygonListingADeletedArcIsRebuilt) {
  Square s;
  const int diagonal = LayerBuilder(s.L).Arc({{0, 0}, {10, 10}});
  ASSERT_EQ(UpdatePolygons(s.L, 0), 2);
  // The diagonal dies under the polygons' feet.
  LayerEditSteps::DropArc(s.L, diagonal);
  // Both halves listed the dropped arc. They give way to a single square, so one polygon is built
  // and one is live.
  EXPECT_EQ(UpdatePolygons(s.L, 0), 1);
  EXPECT_EQ(LivePols(s.L), 1);
  EXPECT_EQ(LayerEditFault(s.L), "");
}

TEST(LocalRebuild, NothingSelectedChangesNothing) {
  Square s;
  LayerBuilder(s.L).Arc({{0, 0}, {10, 10}});
  // The second argument 1 limits the work to selected arcs. The new diagonal is not selected, so
  // polygon 1 keeps its four arcs.
  EXPECT_EQ(UpdatePolygons(s.L, 1), 0);
  EXPECT_EQ(LivePols(s.L), 1);
  EXPECT_EQ(s.L.GetPol(1)->nPBA, 4);
}

TEST(LocalRebuild, LoopLayerRebuildsOneArcPolygonsOfTheListedArcs) {
  KvtLayer L;
  LayerBuilder b(L);
  b.Arc(SquareRing(0, 0, 10));
  b.Arc(SquareRing(20, 0, 10));
  ASSERT_EQ(LayerTopologySteps::BuildLoopPolygons(L, 0, 0, nullptr, nullptr), 2);
  const int third = b.Arc(SquareRing(40, 0, 10));
  L.ChangeFlags(KIND_ARC, third, 0, ELEM_SELECTED);
  // Only the third ring is selected: one polygon is built beside the two from before, which makes
  // three.
  EXPECT_EQ(UpdatePolygons(L, 1), 1);
  EXPECT_EQ(LivePols(L), 3);
}

TEST(LocalRebuild, ANewFaceApartLeavesTheOtherPolygonsAlone) {
  Square s;
  // A marker set by hand: finding x still 3 afterwards shows that polygon 1 was left alone and not
  // replaced by an equal one.
  s.L.GetPol(1, 0)->CP = _FPOINT(3, 3, 1);
  LayerBuilder(s.L).Arc(SquareRing(20, 0, 5));
  EXPECT_EQ(UpdatePolygons(s.L, 0), 1);
  EXPECT_EQ(LivePols(s.L), 2);
  const _POL* kept = s.L.GetPol(1, 0);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->nPBA, 4);
  EXPECT_EQ(kept->CP.x, 3);
  EXPECT_EQ(s.Name(1), u"old");
  ASSERT_NE(s.L.GetPol(2, 0), nullptr);
  // The new face is bounded by one closed arc, against the four of the square.
  EXPECT_EQ(s.L.GetPol(2, 0)->nPBA, 1);
  EXPECT_EQ(LayerEditFault(s.L), "");
}

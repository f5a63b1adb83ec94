// Polygons cut at the border of an area, keeping their rows.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerEditChecks.h"
#include "layer/measure/Areas.h"
#include "layer/ops/AreaCut.h"
#include "layer/ops/OpsTestKit.h"
#include "layer/topology/Topology.h"

namespace area_cut_test {

HxArray<_FPOINT> Box(double x1, double y1, double x2, double y2) {
  HxArray<_FPOINT> r;
  for (const _FPOINT& p : std::vector<_FPOINT>{{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}}) r.Add(p);
  return r;  // left open: the cut closes it
}

// Name -> area of the live, not excluded polygons.
std::map<std::u16string, double> Pieces(KvtLayer& L) {
  std::map<std::u16string, double> out;
  KvtDb* db = L.GetDb(KIND_POL);
  const int f = db->FindField(u"name");
  for (int i = 1; i <= L.GetTableCount(KIND_POL); ++i) {
    const _POL* p = L.GetPol(i);
    if (!p || (p->Flag & ELEM_EXCLUDED)) continue;
    char16_t buf[32] = {};
    if (f >= 0) db->GetText(f, i, buf, 32, 0);
    out[buf] += std::fabs(GetPolPlaneArea(L, i, 1, 0));
  }
  return out;
}

}  // namespace area_cut_test

using area_cut_test::Box;
using area_cut_test::Pieces;

TEST(CutArcNodePolygonsByArea, StraddlingPolygonsAreCutAndKeepTheirRows) {
  KvtLayer L;
  ASSERT_EQ(OpsTwoSquares(L, 1), 1);
  KvtDb* db = L.GetDb(KIND_POL);
  const int name = AddEditField(db, 0, u"name");
  for (int i = 1; i <= L.GetTableCount(KIND_POL); ++i)
    if (const _POL* p = L.GetPol(i)) db->SetText(name, i, p->CP.x < 1 ? u"west" : u"east");
  std::unique_ptr<KvtLayer> r(CutArcNodePolygonsByArea(L, Box(0.5, -1, 3, 2)));
  ASSERT_NE(r, nullptr);
  const auto pieces = Pieces(*r);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_NEAR(pieces.at(u"west"), 0.5, 1e-9);
  EXPECT_NEAR(pieces.at(u"east"), 1.0, 1e-9);
  EXPECT_EQ(L.CountPolygons(), 2);  // the source is left whole
}

// An island cut by its own outline: the area's ring meets no arc of the
// layer and lies on the island's own arc, so the overlay holds the ring
// twice; the island is kept once, not once of each arc.
TEST(CutArcNodePolygonsByArea, IslandCutByItsOwnOutlineIsKeptOnce) {
  KvtLayer L;
  LayerBuilder b(L);
  b.Arc({{0, 0}, {0, 2}, {3, 2}, {3, 0}, {0, 0}});
  b.Arc({{5, 0}, {5, 1}, {6, 1}, {6, 0}, {5, 0}});
  _POLBUILDSTAT st{};
  ASSERT_EQ(BuildPolygons(L, 0, 1, 1, &st, 1, nullptr), 1);
  KvtDb* db = L.GetDb(KIND_POL);
  const int name = AddEditField(db, 0, u"name");
  for (int i = 1; i <= L.GetTableCount(KIND_POL); ++i)
    if (const _POL* p = L.GetPol(i)) db->SetText(name, i, p->CP.x < 4 ? u"island" : u"islet");
  for (const HxArray<_FPOINT>& area : {Box(0, 0, 3, 2), Box(3, 0, 0, 2)}) {
    std::unique_ptr<KvtLayer> r(CutArcNodePolygonsByArea(L, area));
    ASSERT_NE(r, nullptr);
    const auto pieces = Pieces(*r);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_NEAR(pieces.at(u"island"), 6.0, 1e-9);
    EXPECT_EQ(r->CountPolygons(), 1);
  }
}

TEST(CutLoopPolygonsByArea, RingIsCutToThePartInsideTheArea) {
  KvtLayer L;
  L.SetPolType(1);
  LayerBuilder b(L);
  b.Pol({b.Arc(SquareRing(0, 0, 2))});
  KvtDb* db = L.GetDb(KIND_POL);
  db->SetText(AddEditField(db, 0, u"name"), 1, u"lot");
  std::unique_ptr<KvtLayer> r(CutLoopPolygonsByArea(L, Box(1, 1, 3, 3)));
  ASSERT_NE(r, nullptr);
  const auto pieces = Pieces(*r);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_NEAR(pieces.at(u"lot"), 1.0, 1e-9);
}

// Union of the polygons of a layer, with GEOS judging area and holes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerEditChecks.h"
#include "layer/measure/Areas.h"
#include "layer/ops/Union.h"

#include "layer/LayerGeosKit.h"

namespace union_test {

struct Summary {
  int covered = 0;   // live polygons that are not excluded
  int excluded = 0;  // gaps and holes
  double area = 0;   // of the covered polygons, holes taken off
};

Summary Summarise(const KvtLayer& L) {
  Summary s;
  for (int i = 1; i <= L.GetTableCount(KIND_POL); ++i) {
    const _POL* p = L.GetPol(i);
    if (!p) continue;
    if (p->Flag & ELEM_EXCLUDED) {
      ++s.excluded;
      continue;
    }
    ++s.covered;
    s.area += std::fabs(GetPolPlaneArea(L, i, 1, 0));
  }
  return s;
}

void AddRingPolygons(KvtLayer& L, const std::vector<std::vector<_FPOINT>>& rings) {
  LayerBuilder b(L);
  for (const auto& r : rings) b.Pol({b.Arc(r)});
}

}  // namespace union_test

using union_test::AddRingPolygons;
using union_test::Summarise;

TEST(UnionLayerPolygons, NeighboursBecomeOnePolygonAndTheSourceStays) {
  KvtLayer L;
  AddRingPolygons(L, {SquareRing(0, 0, 1), SquareRing(1, 0, 1)});
  for (int options : {0, 1}) {
    SCOPED_TRACE(options);
    std::unique_ptr<KvtLayer> r(UnionLayerPolygons(L, options, nullptr));
    ASSERT_NE(r, nullptr);
    const auto s = Summarise(*r);
    EXPECT_EQ(s.covered, 1);
    EXPECT_NEAR(s.area, 2, 1e-9);
    EXPECT_EQ(L.CountPolygons(), 2);
  }
}

TEST(UnionLayerPolygons, EnclosedGapStaysExcludedAndLooseLineGoes) {
  // Four frames around a hole of 1 x 1.
  KvtLayer L;
  AddRingPolygons(L, {{{0, 0}, {0, 1}, {3, 1}, {3, 0}, {0, 0}},
                      {{0, 2}, {0, 3}, {3, 3}, {3, 2}, {0, 2}},
                      {{0, 1}, {0, 2}, {1, 2}, {1, 1}, {0, 1}},
                      {{2, 1}, {2, 2}, {3, 2}, {3, 1}, {2, 1}}});
  LayerBuilder(L).Arc({{5, 5}, {6, 6}});
  // The loose line goes in the attribute mode too; there the gap's face,
  // a polygon of the rebuild, loses its borders like every other face and
  // the outline holds it.
  for (int options : {0, 1}) {
    SCOPED_TRACE(options);
    std::unique_ptr<KvtLayer> r(UnionLayerPolygons(L, options, nullptr));
    ASSERT_NE(r, nullptr);
    const auto s = Summarise(*r);
    EXPECT_EQ(s.covered, 1);
    EXPECT_EQ(s.excluded, options ? 0 : 1);
    EXPECT_NEAR(s.area, options ? 9 : 8, 1e-9);
    for (int i = 1; i <= r->GetTableCount(KIND_ARC); ++i)
      if (const _ARC* a = r->GetArc(i)) EXPECT_LT(a->Box.x2, 4) << i;
  }
}

TEST(UnionLayerPolygons, AttributeModeTakesTheRowUnderTheLabelPoint) {
  KvtLayer L;
  AddRingPolygons(L, {SquareRing(0, 0, 1), SquareRing(5, 0, 1)});
  KvtDb* db = L.GetDb(KIND_POL);
  const int name = AddEditField(db, 0, u"name");
  db->SetText(name, 1, u"west");
  db->SetText(name, 2, u"east");
  std::unique_ptr<KvtLayer> r(UnionLayerPolygons(L, 1, nullptr));
  ASSERT_NE(r, nullptr);
  KvtDb* out = r->GetDb(KIND_POL);
  int seen = 0;
  for (int i = 1; i <= r->GetTableCount(KIND_POL); ++i) {
    const _POL* p = r->GetPol(i);
    if (!p || (p->Flag & ELEM_EXCLUDED)) continue;
    char16_t buf[32] = {};
    out->GetText(out->FindField(u"name"), i, buf, 32, 0);
    EXPECT_EQ(std::u16string(buf), p->CP.x < 3 ? u"west" : u"east");
    ++seen;
  }
  EXPECT_EQ(seen, 2);
}

TEST(UnionGeos, RandomOverlappingStarsUniteAsGeosUnites) {
  for (int seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    // Metres at the default sheet scale, where borders closer than 0.1 mm
    // (0.25 m) count as shared: rings kilometres wide.
    std::uniform_real_distribution<double> c(0, 20000);
    std::vector<std::vector<_FPOINT>> rings;
    for (int k = 0; k < 4; ++k) rings.push_back(RandomStarRing(rng, _FPOINT(c(rng), c(rng)), 3000, 9000, 9));
    KvtLayer L;
    AddRingPolygons(L, rings);
    std::unique_ptr<KvtLayer> r(UnionLayerPolygons(L, 0, nullptr));
    ASSERT_NE(r, nullptr);
    LayerGeosKit g;
    std::vector<GEOSGeometry*> parts;
    for (const auto& ring : rings) parts.push_back(g.Polygon(ring));
    GEOSGeometry* all =
        GEOSGeom_createCollection_r(g.h, GEOS_MULTIPOLYGON, parts.data(), static_cast<unsigned>(parts.size()));
    GEOSGeometry* u = GEOSUnaryUnion_r(g.h, all);
    double area = 0;
    GEOSArea_r(g.h, u, &area);
    int holes = 0;
    for (int i = 0; i < GEOSGetNumGeometries_r(g.h, u); ++i)
      holes += GEOSGetNumInteriorRings_r(g.h, GEOSGetGeometryN_r(g.h, u, i));
    const auto s = Summarise(*r);
    EXPECT_NEAR(s.area, area, 1e-7 * area);
    EXPECT_EQ(s.excluded, holes);
    EXPECT_EQ(s.covered, GEOSGetNumGeometries_r(g.h, u));
    GEOSGeom_destroy_r(g.h, u);
    GEOSGeom_destroy_r(g.h, all);
  }
}

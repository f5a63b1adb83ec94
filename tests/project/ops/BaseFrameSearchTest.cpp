// A point search given in the frame of the project's base layer finds the
// elements of a layer in another frame and gives the hits back in the base's frame.
#include <gtest/gtest.h>

#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "layer/ops/OpsTestKit.h"
#include "layer/ops/WholeLayerOps.h"
#include "layer/search/HitList.h"
#include "project/KvtMgr.h"

namespace {

// (139.7, 35.6) on GRS80 in plane zones 9 and 8, recorded with PROJ's cs2cs
// (EPSG:4612 to EPSG:2451 and EPSG:2450).
const _FPOINT kZone9(-12081.035775, -44369.498504, 0);
const _FPOINT kZone8(108731.874861, -43714.797537, 0);

_COORDINFO ZoneFrame(int zone) {
  _COORDINFO c = OpsPlaneFrame(-200000, -200000, 200000, 200000, 1e-6);
  c.RectKei = static_cast<uint32_t>(zone);
  return c;
}

struct TwoFrameProject {
  KvtMgr project;
  KvtLayer* base = new KvtLayer;
  KvtLayer* layer = new KvtLayer;
  TwoFrameProject(const _COORDINFO& baseFrame, const _COORDINFO& layerFrame, const _FPOINT& pnt) {
    base->SetCoordInfo(baseFrame);
    layer->SetCoordInfo(layerFrame);
    project.AddLayer(base);
    project.AddLayer(layer);
    EXPECT_EQ(project.SetBaseLayer(base->GetId(), 0), 1);
    LayerBuilder(*layer).Pnt(pnt.x, pnt.y);
    layer->UpdateAllBounds();
  }
};

}  // namespace

TEST(BaseFrameSearch, DegreeBaseOverAPlaneZoneLayer) {
  TwoFrameProject t(OpsDegFrame(139, 35, 141, 37), ZoneFrame(9), kZone9);
  ASSERT_EQ(t.project.GetBaseLayer(), t.base);
  HitList hits;
  hits.Tolerance.Set(1e-4, 1e-4);  // about ten metres
  ASSERT_EQ(SearchAtPointInBaseFrame(t.layer, _FPOINT(139.70002, 35.60001, 0), KIND_PNT, hits, 0x10000000, 0,
                                     nullptr),
            1);
  ASSERT_EQ(hits.GetCount(), 1);
  EXPECT_EQ(hits[0].ID, 1);
  EXPECT_NEAR(hits[0].Pos.x, 139.7, 1e-8);
  EXPECT_NEAR(hits[0].Pos.y, 35.6, 1e-8);
  EXPECT_EQ(hits.Tolerance.x, 1e-4);  // the caller's tolerances come back
  EXPECT_EQ(hits.Tolerance.y, 1e-4);
  // Twenty metres away is outside ten metres.
  HitList none;
  none.Tolerance.Set(1e-4, 1e-4);
  EXPECT_EQ(SearchAtPointInBaseFrame(t.layer, _FPOINT(139.7, 35.6002, 0), KIND_PNT, none, 0x10000000, 0, nullptr),
            0);
  // Searched directly in its own frame the degree point misses the plane layer.
  HitList plain;
  plain.Tolerance.Set(1e-4, 1e-4);
  EXPECT_EQ(t.layer->SearchAtPoint(_FPOINT(139.7, 35.6, 0), KIND_PNT, plain, 0x10000000, 0, nullptr), 0);
}

TEST(BaseFrameSearch, TwoPlaneZones) {
  TwoFrameProject t(ZoneFrame(8), ZoneFrame(9), kZone9);
  HitList hits;
  hits.Tolerance.Set(3, 3);
  ASSERT_EQ(SearchAtPointInBaseFrame(t.layer, _FPOINT(kZone8.x + 1, kZone8.y - 1, 0), KIND_PNT, hits, 0x10000000, 0,
                                     nullptr),
            1);
  ASSERT_EQ(hits.GetCount(), 1);
  EXPECT_NEAR(hits[0].Pos.x, kZone8.x, 1e-3);
  EXPECT_NEAR(hits[0].Pos.y, kZone8.y, 1e-3);
}

TEST(BaseFrameSearch, SameFrameOrNoProjectIsThePlainSearch) {
  TwoFrameProject t(ZoneFrame(9), ZoneFrame(9), kZone9);
  HitList hits;
  hits.Tolerance.Set(3, 3);
  EXPECT_EQ(SearchAtPointInBaseFrame(t.layer, kZone9, KIND_PNT, hits, 0x10000000, 0, nullptr), 1);
  EXPECT_NEAR(hits[0].Pos.x, kZone9.x, 1e-9);
  KvtLayer alone;
  alone.SetCoordInfo(ZoneFrame(9));
  LayerBuilder(alone).Pnt(kZone9.x, kZone9.y);
  alone.UpdateAllBounds();
  HitList own;
  own.Tolerance.Set(3, 3);
  EXPECT_EQ(SearchAtPointInBaseFrame(&alone, kZone9, KIND_PNT, own, 0x10000000, 0, nullptr), 1);
  HitList empty;
  EXPECT_EQ(SearchAtPointInBaseFrame(nullptr, kZone9, KIND_PNT, empty, 0x10000000, 0, nullptr), 0);
}

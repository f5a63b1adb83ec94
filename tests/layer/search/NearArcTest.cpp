#include <gtest/gtest.h>

#include <cmath>

#include "layer/LayerBuilder.h"
#include "layer/SearchServicesStub.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "layer/KvtLayer.h"
#include "style/RenderParams.h"
#include "style/StyleRecords.h"
#include "layer/search/NearArc.h"
#include "layer/search/Snap.h"

namespace {

struct Hit {
  int found = 0, arc = -1, seg = -1;
  _FPOINT at{-1, -1, -1};
  double dist = -1;
};

// The line end at (0,0) coming from (-1,0): it extends along +x.
Hit Search(const KvtLayer& layer, double rx, double ry, int selectedOnly = 0) {
  Hit h;
  h.found = SearchNearArc(layer, {0, 0}, {-1, 0}, {rx, ry}, h.arc, h.seg, h.at, h.dist, 1, 1, 0, selectedOnly, 0);
  return h;
}

}  // namespace

TEST(LayerNearArc, NearestAheadWithTiesToTheLowerId) {
  KvtLayer layer;
  LayerBuilder b(layer);
  b.Arc({{-0.5, -5}, {-0.5, 5}});                // behind the end: never hit
  const int far = b.Arc({{5, -5}, {5, 5}});
  const int nearA = b.Arc({{3, -5, 7}, {3, 0, 7}, {3, 5, 7}});
  b.Arc({{3, -5}, {3, 5}});                      // the same place, a higher ID
  Hit h = Search(layer, 10, 10);
  ASSERT_EQ(h.found, 1);
  EXPECT_EQ(h.arc, nearA);
  EXPECT_EQ(h.seg, 0);  // the hit lies on both segments' shared vertex: the earlier wins
  EXPECT_DOUBLE_EQ(h.at.x, 3);
  EXPECT_DOUBLE_EQ(h.at.y, 0);
  EXPECT_DOUBLE_EQ(h.at.z, 0);
  EXPECT_DOUBLE_EQ(h.dist, 3);
  layer.GetArc(far, 0)->Flag |= 1;
  h = Search(layer, 10, 10, 1);
  EXPECT_EQ(h.arc, far);
}

TEST(LayerNearArc, ParallelCandidateHitsOnANeighbourInsideTheBoxOnly) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int a = b.Arc({{3, 1}, {8, 1}, {8, -2}});
  Hit h = Search(layer, 10, 10);
  ASSERT_EQ(h.found, 1);
  EXPECT_EQ(h.arc, a);
  EXPECT_EQ(h.seg, 1);
  EXPECT_DOUBLE_EQ(h.at.x, 8);
  EXPECT_DOUBLE_EQ(h.dist, 8);
  // With radius 5 the nearest point (3,1) is inside, the hit (8,0) is not.
  EXPECT_EQ(Search(layer, 5, 5).found, 0);
}

TEST(LayerNearArc, BadRadiiLeaveTheOutputsAlone) {
  KvtLayer layer;
  LayerBuilder b(layer);
  b.Arc({{3, -5}, {3, 5}});
  // Radii that are not positive, and a box the arc lies wholly outside of.
  for (double r : {0.0, -1.0, std::nan(""), 1.0}) {
    Hit h = Search(layer, r, 10);
    EXPECT_EQ(h.found, 0);
    EXPECT_EQ(h.arc, -1);
    EXPECT_DOUBLE_EQ(h.dist, -1);
  }
}

// The operation itself on a small layer, no service installed: the member
// only hands over to it.
TEST(LayerNearArc, OperationAnswersAsTheMember) {
  KvtLayer layer;
  LayerBuilder b(layer);
  b.Arc({{4, -2}, {4, 2}});
  const int nearer = b.Arc({{2, -2}, {2, 2}});
  int arc = -1, seg = -1;
  _FPOINT at{-1, -1, -1};
  double dist = -1;
  ASSERT_EQ(SearchNearArc(layer, {0, 0}, {-1, 0}, {5, 5}, arc, seg, at, dist, 1, 1, 0, 0, 0), 1);
  EXPECT_EQ(arc, nearer);
  EXPECT_EQ(seg, 0);
  EXPECT_DOUBLE_EQ(at.x, 2);
  EXPECT_DOUBLE_EQ(dist, 2);
  const Hit h = Search(layer, 5, 5);
  EXPECT_EQ(h.arc, arc);
  EXPECT_EQ(h.seg, seg);
  EXPECT_DOUBLE_EQ(h.dist, dist);
  // Nothing within a radius short of the first arc: outputs untouched.
  arc = -7;
  EXPECT_EQ(SearchNearArc(layer, {0, 0}, {-1, 0}, {1, 1}, arc, seg, at, dist, 1, 1, 0, 0, 0), 0);
  EXPECT_EQ(arc, -7);
}

// A hook: the arc whose end (0, 0) is extended curls round in front of it.
// Without the switches its own segments are hits; each switch leaves out
// what the layer's snap exclusion names and the search goes on to the next arc.
TEST(LayerNearArc, TheSkipOriginSwitchesLeaveTheExtendedArcOut) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int hook = b.Arc({{3, -1}, {3, 1}, {-1, 1}, {-1, 0}, {0, 0}});
  const int other = b.Arc({{6, -5}, {6, 5}});
  auto search = [&](int skipOrigin, int skipOriginEnd) {
    Hit h;
    h.found = SearchNearArc(layer, {0, 0}, {-1, 0}, {10, 10}, h.arc, h.seg, h.at, h.dist, skipOrigin, skipOriginEnd,
                            0, 0, 0);
    return h;
  };
  EXPECT_EQ(search(0, 0).arc, hook);
  SetSnapExclusion(layer, -1, hook, 4, 0);  // the whole arc
  EXPECT_EQ(search(0, 0).arc, hook);
  EXPECT_EQ(search(0, 1).arc, hook);
  Hit h = search(1, 0);
  EXPECT_EQ(h.arc, other);
  EXPECT_DOUBLE_EQ(h.dist, 6);
  SetSnapExclusion(layer, 0, 0, 0, 0);
  SetSnapExclusionEnd(layer, hook, -1);  // every vertex of the arc
  EXPECT_EQ(search(1, 0).arc, hook);
  h = search(0, 1);
  EXPECT_EQ(h.arc, other);
  EXPECT_EQ(h.seg, 0);
  EXPECT_DOUBLE_EQ(h.at.y, 0);
}

// With a display scale, an arc whose render key has pens and none of them
// shown at that scale is passed over; scale 0 searches every arc.
TEST(LayerNearArc, ArcsTheMapHidesAtTheScaleAreNoCandidates) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int nearArc = b.Arc({{3, -5}, {3, 5}});
  const int farArc = b.Arc({{5, -5}, {5, 5}});
  KvtDb* table = layer.GetDb(KIND_ARC);
  ASSERT_TRUE(table->AddField(kFtInteger, 0, 16));
  const int key = table->GetFieldCount() - 1;
  table->GetField(key)->RenderMainKey = 1;
  table->SetInt(key, nearArc, 5);  // pens shown only up to 1:30,000
  table->SetInt(key, farArc, 9);   // no pen: always drawn
  RenderParams rp;
  _ARCPEN pen;
  pen.Range0 = pen.Range1 = 5;
  pen.ScaleDispControl.Ctrl = 1;
  pen.ScaleDispControl.MinDenomi = 30000;
  rp.AddArcPens(&pen, 1, 0);
  SearchServicesStub stub;
  stub.styles[u"Arcs"] = &rp;
  stub.project.HasProject = 1;
  layer.SetRenderName(KIND_ARC, u"Arcs");
  ASSERT_EQ(layer.GetRenderParams(KIND_ARC), &rp);
  const struct {
    double scale;
    int arc;
  } cases[] = {{0, nearArc}, {25000, nearArc}, {60000, farArc}};
  for (const auto& c : cases) {
    Hit h;
    h.found = SearchNearArc(layer, {0, 0}, {-1, 0}, {10, 10}, h.arc, h.seg, h.at, h.dist, 1, 1, 0, 0, c.scale);
    ASSERT_EQ(h.found, 1) << c.scale;
    EXPECT_EQ(h.arc, c.arc) << c.scale;
  }
}

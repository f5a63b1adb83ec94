#include <gtest/gtest.h>

#include <cmath>

#include "layer/LayerBuilder.h"
#include "layer/SearchServicesStub.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "layer/mesh/MeshGrid.h"
#include "layer/search/HitList.h"
#include "layer/search/Search.h"
#include "layer/KvtLayer.h"
#include "style/RenderParams.h"
#include "style/StyleRecords.h"

namespace {

std::vector<int> PickIds(const HitList& hits) {
  std::vector<int> ids;
  for (int i = 0; i < hits.GetCount(); ++i) ids.push_back(hits[i].ID);
  return ids;
}

HitList PickList(double tx, double ty) {
  HitList hits;
  hits.Tolerance.Set(tx, ty);
  return hits;
}

// Shapes and labels of every kind switched on in both roles.
LayerSearchMode PickModeAllOn() {
  LayerSearchMode m;
  for (LayerSearchSwitches& s : m.Role) s = {1, 1, 1, 1, 1, 1, 1, 1};
  return m;
}

}  // namespace

TEST(LayerPick, NodesWithinTheToleranceAndTheEllipse) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int n1 = b.Node(3, 4);
  const int n2 = b.Node(104, 104);
  HitList hits = PickList(5, 5);
  EXPECT_EQ(SearchAtPointPlain(layer, _FPOINT(0, 0), KIND_NODE, hits), 1);
  EXPECT_EQ(hits[0].ID, n1);
  EXPECT_DOUBLE_EQ(hits[0].Dist, 5.0);
  hits.RemoveAll();
  EXPECT_EQ(SearchAtPointPlain(layer, _FPOINT(100, 100), KIND_NODE, hits), 1);
  EXPECT_EQ(hits[0].ID, n2);
  EXPECT_DOUBLE_EQ(hits[0].Dist, std::sqrt(32.0));
  EXPECT_EQ(hits[0].Pos, _FPOINT(104, 104));

  // With the project's aperture mode 1 the offset (4, 4) lies outside the ellipse.
  SearchServicesStub stub;
  stub.project.HasProject = 1;
  stub.project.ApertureMode = 1;
  hits.RemoveAll();
  EXPECT_EQ(SearchAtPointPlain(layer, _FPOINT(100, 100), KIND_NODE, hits), 0);
  EXPECT_EQ(SearchAtPointPlain(layer, _FPOINT(0, 0), KIND_NODE, hits), 1);
}

TEST(LayerPick, UnequalTolerancesAcrossAndUp) {
  // Tolerances 6 across and 2 up: the box and the ellipse (aperture mode 1)
  // are three times as wide as they are high.
  const struct { double dx, dy; int aperture, found; } cases[] = {
      {4, 1, 0, 1}, {4, 1, 1, 1},     // 16/36 + 1/4 <= 1
      {1, 3, 0, 0}, {1, 3, 1, 0},     // above the box
      {5.5, 1.5, 0, 1}, {5.5, 1.5, 1, 0},  // in the box's corner, outside the ellipse
      {-6, 0, 1, 1}, {0, -2, 1, 1},   // on the ellipse's ends
  };
  for (const auto& c : cases) {
    KvtLayer layer;
    LayerBuilder b(layer);
    b.Node(200 + c.dx, 300 + c.dy);
    SearchServicesStub stub;
    stub.project.HasProject = 1;
    stub.project.ApertureMode = c.aperture;
    HitList hits = PickList(6, 2);
    EXPECT_EQ(SearchAtPointPlain(layer, _FPOINT(200, 300), KIND_NODE, hits), c.found)
        << c.dx << " " << c.dy << " aperture " << c.aperture;
  }
}

TEST(LayerPick, NearestOnlyKeepsTiesWithinATenthOfAPercent) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int a = b.Node(2.0, 0), c = b.Node(0, 2.001);
  b.Node(-2.1, 0);
  HitList hits = PickList(5, 5);
  EXPECT_EQ(SearchAtPointPlain(layer, _FPOINT(0, 0), KIND_NODE, hits), 2);
  EXPECT_EQ(PickIds(hits), (std::vector<int>{a, c}));
  // All hits on request, and hits of earlier calls stay.
  EXPECT_EQ(layer.SearchAtPoint(_FPOINT(0, 0), KIND_NODE, hits, 0x10000000, 0, nullptr), 5);
}

TEST(LayerPick, AllHitsModeStopsAboveTenThousand) {
  KvtLayer layer;
  LayerBuilder b(layer);
  for (int i = 0; i < 10050; ++i) b.Pnt(0, 0);
  HitList hits = PickList(1, 1);
  EXPECT_EQ(layer.SearchAtPoint(_FPOINT(0, 0), KIND_PNT, hits, 0x10000000, 0, nullptr), 10001);
  hits.RemoveAll();
  EXPECT_EQ(layer.SearchAtPoint(_FPOINT(0, 0), KIND_PNT, hits, 0, 0, nullptr), 10050);
}

TEST(LayerPick, ArcSegmentsGiveOneMergedHitPerArc) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int zig = b.Arc({{-3, 1}, {0, 1}, {3, 1}, {3, 10}});
  const int far = b.Arc({{-3, 20}, {3, 20}});
  const int single = b.Arc({{0, 0.5}});  // one vertex: never found
  (void)far, (void)single;
  HitList hits = PickList(2, 2);
  EXPECT_EQ(layer.SearchAtPoint(_FPOINT(0, 0), KIND_ARC, hits, 0x10000000, 0, nullptr), 1);
  EXPECT_EQ(hits[0].ID, zig);
  EXPECT_DOUBLE_EQ(hits[0].Dist, 1.0);
  EXPECT_DOUBLE_EQ(hits[0].Pos.y, 1.0);
  // Selected-only and hidden elements.
  hits.RemoveAll();
  EXPECT_EQ(layer.SearchAtPoint(_FPOINT(0, 0), KIND_ARC, hits, 0x4, 0, nullptr), 0);
  layer.GetArc(zig)->Flag |= 0x2;
  EXPECT_EQ(layer.SearchAtPoint(_FPOINT(0, 0), KIND_ARC, hits, 0x2, 0, nullptr), 1);  // no display mode: 0x2 dropped
  const LayerSearchMode mode = PickModeAllOn();
  LayerDisp shown;
  shown.LDShape[0] = 1;
  layer.SetLayerDisp(KIND_ARC, 0, shown);
  hits.RemoveAll();
  EXPECT_EQ(layer.SearchAtPoint(_FPOINT(0, 0), KIND_ARC, hits, 0x2, 0, &mode), 0);
  EXPECT_EQ(layer.SearchAtPoint(_FPOINT(0, 0), KIND_ARC, hits, 0, 0, &mode), 1);
}

TEST(LayerPick, BadPositionsAndTolerancesFindNothing) {
  KvtLayer layer;
  LayerBuilder b(layer);
  b.Node(0, 0);
  b.Arc({{-1, 0}, {1, 0}});
  b.Pol({b.Arc(SquareRing(-5, -5, 10))});
  for (int kind : {KIND_NODE, KIND_ARC, KIND_POL}) {
    HitList hits = PickList(1, 1);
    EXPECT_EQ(SearchAtPointPlain(layer, _FPOINT(NAN, 0), kind, hits), 0);
    EXPECT_EQ(SearchAtPointPlain(layer, _FPOINT(0, INFINITY), kind, hits), 0);
    hits.Tolerance.Set(NAN, 1);
    EXPECT_EQ(SearchAtPointPlain(layer, _FPOINT(0, 0), kind, hits), 0);
  }
}

TEST(LayerPick, DisplayCheckUnlessIgnored) {
  KvtLayer layer;
  LayerBuilder b(layer);
  b.Node(0, 0);
  SearchServicesStub stub;
  stub.project.HasProject = 1;
  stub.project.HasMode = 1;
  stub.project.Mode = PickModeAllOn();
  // The node records show neither shapes nor labels.
  LayerDisp none;
  for (BYTE& v : none.LDShape) v = 0;
  for (BYTE& v : none.LDAttrib) v = 0;
  layer.SetLayerDisp(KIND_NODE, 0, none);
  layer.SetLayerDisp(KIND_NODE, 1, none);
  HitList hits = PickList(1, 1);
  EXPECT_EQ(SearchAtPointPlain(layer, _FPOINT(0, 0), KIND_NODE, hits), 0);
  EXPECT_EQ(layer.SearchAtPoint(_FPOINT(0, 0), KIND_NODE, hits, 0x8, 0, nullptr), 1);
  // Labels on in the record and in the mode: pickable.
  LayerDisp labels;
  labels.LDAttrib[1] = 1;
  layer.SetLayerDisp(KIND_NODE, 0, labels);
  hits.RemoveAll();
  EXPECT_EQ(SearchAtPointPlain(layer, _FPOINT(0, 0), KIND_NODE, hits), 1);
  // A background layer reads the other role's record and switches.
  stub.project.Role = 1;
  hits.RemoveAll();
  EXPECT_EQ(SearchAtPointPlain(layer, _FPOINT(0, 0), KIND_NODE, hits), 0);
  // A caller's display mode with node labels off.
  LayerSearchMode off = PickModeAllOn();
  off.Role[0].NodeAttrib = 0;
  stub.project.Role = 0;
  EXPECT_EQ(layer.SearchAtPoint(_FPOINT(0, 0), KIND_NODE, hits, 0, 0, &off), 0);
}

TEST(LayerPick, PolygonsHolesAndTheSameLevel) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int outer = b.Pol({b.Arc(SquareRing(0, 0, 100))});
  const int hole = b.Pol({b.Arc(SquareRing(10, 10, 20))}, outer);
  layer.GetPol(hole)->Flag |= ELEM_EXCLUDED;
  const int other = b.Pol({b.Arc(SquareRing(50, 50, 100))});  // overlaps outer at the top level
  HitList hits = PickList(1, 1);
  EXPECT_EQ(SearchAtPointPlain(layer, _FPOINT(15, 15), KIND_POL, hits), 0);
  EXPECT_EQ(layer.SearchAtPoint(_FPOINT(15, 15), KIND_POL, hits, 0x80000000, 0, nullptr), 1);
  EXPECT_EQ(hits[0].ID, hole);
  EXPECT_EQ(hits[0].Dist, 0.0);
  hits.RemoveAll();
  EXPECT_EQ(SearchAtPointPlain(layer, _FPOINT(60, 60), KIND_POL, hits), 1);
  EXPECT_EQ(hits[0].ID, outer);
  hits.RemoveAll();
  EXPECT_EQ(layer.SearchAtPoint(_FPOINT(60, 60), KIND_POL, hits, 0x40000000, 0, nullptr), 2);
  EXPECT_EQ(PickIds(hits), (std::vector<int>{outer, other}));
  // A point within the tolerance of a vertex holds only with 0x1.
  layer.SetEpsilon(0.01);
  hits.RemoveAll();
  EXPECT_EQ(SearchAtPointPlain(layer, _FPOINT(99.995, 0.005), KIND_POL, hits), 0);
  EXPECT_EQ(layer.SearchAtPoint(_FPOINT(99.995, 0.005), KIND_POL, hits, 0x1, 0, nullptr), 1);
  EXPECT_EQ(hits[0].ID, outer);
  // A layer without polygons answers 0 and leaves the list alone.
  KvtLayer empty;
  EXPECT_EQ(SearchAtPointPlain(empty, _FPOINT(0, 0), KIND_POL, hits), 0);
  EXPECT_EQ(hits.GetCount(), 1);
}

// A boundary that runs twice around its square: the crossing test says
// outside (an even count), the winding test of 0x20000000 finds the full
// turns around the point and takes it as inside.
TEST(LayerPick, AFullWindingCountsWithItsOption) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int twice = b.Pol({b.Arc({{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}, {100, 0}, {100, 100}, {0, 100},
                                  {0, 0}})});
  HitList hits = PickList(1, 1);
  EXPECT_EQ(SearchAtPointPlain(layer, _FPOINT(50, 50), KIND_POL, hits), 0);
  EXPECT_EQ(layer.SearchAtPoint(_FPOINT(50, 50), KIND_POL, hits, 0x20000000, 0, nullptr), 1);
  EXPECT_EQ(hits[0].ID, twice);
  hits.RemoveAll();
  EXPECT_EQ(layer.SearchAtPoint(_FPOINT(150, 50), KIND_POL, hits, 0x20000000, 0, nullptr), 0);
}

TEST(LayerPick, OnePolygonPerCellLayers) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int a = b.Pol({b.Arc(SquareRing(0, 0, 10))});
  const int c = b.Pol({b.Arc(SquareRing(5, 5, 10))});
  layer.SetPolType(1);
  HitList hits = PickList(1, 1);
  EXPECT_EQ(SearchAtPointPlain(layer, _FPOINT(7, 7), KIND_POL, hits), 2);
  EXPECT_EQ(PickIds(hits), (std::vector<int>{a, c}));
  // An excluded cell polygon without children is passed over unless
  // excluded polygons are asked for.
  layer.GetPol(c)->Flag |= ELEM_EXCLUDED;
  hits.RemoveAll();
  EXPECT_EQ(SearchAtPointPlain(layer, _FPOINT(7, 7), KIND_POL, hits), 1);
  EXPECT_EQ(PickIds(hits), (std::vector<int>{a}));
  hits.RemoveAll();
  EXPECT_EQ(layer.SearchAtPoint(_FPOINT(7, 7), KIND_POL, hits, 0x80000000, 0, nullptr), 2);
  EXPECT_EQ(PickIds(hits), (std::vector<int>{a, c}));
  // Hidden and unselected cells likewise, only when asked.
  layer.GetPol(c)->Flag &= ~ELEM_EXCLUDED;
  hits.RemoveAll();
  EXPECT_EQ(layer.SearchAtPoint(_FPOINT(7, 7), KIND_POL, hits, 0x4, 0, nullptr), 0);
  layer.GetPol(a)->Flag |= ELEM_SELECTED;
  EXPECT_EQ(layer.SearchAtPoint(_FPOINT(7, 7), KIND_POL, hits, 0x4, 0, nullptr), 1);
  EXPECT_EQ(PickIds(hits), (std::vector<int>{a}));
}

TEST(LayerPick, OnePolygonPerCellWithNestedCells) {
  // Only the top-level cells are picked, each where it is the innermost
  // polygon: a point in the outer ring files the outer cell; a point in the
  // cell nested inside it files nothing (the outer one is not innermost there).
  KvtLayer layer;
  LayerBuilder b(layer);
  const int outer = b.Pol({b.Arc(SquareRing(0, 0, 40))});
  b.Pol({b.Arc(SquareRing(10, 10, 10))}, outer);
  layer.SetPolType(1);
  HitList hits = PickList(1, 1);
  EXPECT_EQ(SearchAtPointPlain(layer, _FPOINT(30, 5), KIND_POL, hits), 1);
  EXPECT_EQ(PickIds(hits), (std::vector<int>{outer}));
  hits.RemoveAll();
  EXPECT_EQ(SearchAtPointPlain(layer, _FPOINT(15, 15), KIND_POL, hits), 0);
}

TEST(LayerPick, OneMeshCellAtMost) {
  KvtLayer layer;
  layer.SetMeshGrid(4, 4);
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) {
      const _MESHCELL cell{col, row};
      LayerMeshSteps::AddCell(layer, &cell);
    }
  _FPOINT centre;
  ASSERT_EQ(GetCellCentre(layer, _MESHCELL{1, 2}, centre), 1);
  _FRECT frame;
  ASSERT_EQ(layer.GetBounds(frame), 1);
  HitList hits = PickList(frame.x2 - frame.x1, frame.y2 - frame.y1);
  EXPECT_EQ(SearchAtPointPlain(layer, centre, KIND_MESH, hits), 1);
  EXPECT_EQ(hits[0].ID, LayerMeshSteps::FindCell(layer, 1, 2));
  EXPECT_EQ(hits[0].Kind, KIND_MESH);
  hits.RemoveAll();
  EXPECT_EQ(SearchAtPointPlain(layer, _FPOINT(frame.x2 + 1, centre.y), KIND_MESH, hits), 0);
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "layer/LayerBuilder.h"
#include "layer/SplineFitMap.h"
#include "layer/edit/EditSteps.h"

namespace {

_COORDINFO RectFrame(double x1, double y1, double x2, double y2) {
  _COORDINFO c;
  std::memset(&c, 0, sizeof c);
  c.CoordType = 1;
  c.RectQP[0] = _FPOINT(x1, y1, 0);
  c.RectQP[1] = _FPOINT(x1, y2, 0);
  c.RectQP[2] = _FPOINT(x2, y2, 0);
  c.RectQP[3] = _FPOINT(x2, y1, 0);
  return c;
}

}  // namespace

TEST(LayerFrameChange, CornersGoOntoCorners) {
  KvtLayer layer;
  layer.SetCoordInfo(RectFrame(0, 0, 100, 50));
  LayerBuilder b(layer);
  const int lowLeft = b.Node(0, 0);
  const int upRight = b.Node(100, 50);
  const int dead = b.Node(50, 25);
  const int arc = b.Arc({{0, 0}, {50, 25}, {100, 50}});
  const int gone = b.Arc({{10, 10}, {20, 20}});
  const int pnt = b.Pnt(50, 25);
  b.Delete(KIND_ARC, gone);
  layer.GetArc(arc, 0)->CP = _FPOINT(1, 1, 0);  // no label point: stays
  layer.GetNode(dead, 1)->Status = 0;
  layer.SetModified(FALSE);
  // Doubled in x, shifted by 10 in y.
  ASSERT_EQ(LayerEditSteps::ChangeCoordInfo(layer, RectFrame(0, 10, 200, 60)), 1);
  EXPECT_TRUE(layer.IsModified());
  auto at = [&](const _FPOINT& p, double x, double y) {
    EXPECT_DOUBLE_EQ(p.x, x);
    EXPECT_DOUBLE_EQ(p.y, y);
  };
  at(layer.GetNode(lowLeft, 0)->P, 0, 10);
  at(layer.GetNode(upRight, 0)->P, 200, 60);
  at(layer.GetNode(dead, 1)->P, 100, 35);  // deleted nodes move too
  at(layer.GetArc(arc, 0)->AP[1], 100, 35);
  at(layer.GetArc(arc, 0)->CP, 1, 1);
  at(layer.GetPnt(pnt, 0)->GetP(), 100, 35);
  layer.GetNode(dead, 1)->Status = 1;
  // The same frame again: nothing moves, the flag stays.
  layer.SetModified(FALSE);
  const _COORDINFO same = layer.Info();
  LayerEditSteps::ChangeCoordInfo(layer, same);
  EXPECT_FALSE(layer.IsModified());
  at(layer.GetNode(upRight, 0)->P, 200, 60);
}

TEST(LayerFrameChange, ZeroWidthOldExtentShiftsOnly) {
  KvtLayer layer;
  layer.SetCoordInfo(RectFrame(5, 0, 5, 10));
  LayerBuilder b(layer);
  const int n = b.Node(5, 4);
  LayerEditSteps::ChangeCoordInfo(layer, RectFrame(0, 0, 10, 20));
  const _FPOINT p = layer.GetNode(n, 0)->P;
  EXPECT_TRUE(std::isfinite(p.x));
  EXPECT_DOUBLE_EQ(p.x, 0);
  EXPECT_DOUBLE_EQ(p.y, 8);
}

// Of arcs and polygons only the live ones move, and of label points only
// those that are set; normal points move their measured position, not the
// reference one; shape records move with their arcs. The plain assignment
// moves nothing and always marks the layer.
TEST(LayerFrameChange, WhatMovesAndWhatStays) {
  KvtLayer layer;
  layer.SetCoordInfo(RectFrame(0, 0, 100, 50));
  LayerBuilder b(layer);
  const int ring = b.Arc({{10, 10}, {10, 20}, {20, 20}, {20, 10}, {10, 10}});
  const int gone = b.Arc({{30, 30}, {40, 40}});
  const int shaped = b.Arc({{50, 10}, {60, 20}});
  const int pol = b.Pol({ring});
  const int unset = b.Pol({b.Arc({{70, 10}, {70, 20}, {80, 20}, {70, 10}})});
  layer.GetPol(pol, 0)->CP = _FPOINT(15, 15, 1);
  layer.GetPol(unset, 0)->CP = _FPOINT(75, 15, 0);
  layer.GetArc(gone, 0)->Status = 0;  // deleted, its vertices still held
  const _FPOINT p(40, 20, 0), r(1000, 2000, 0);
  const int nrm = LayerEditSteps::AddNrmPnt(layer, p, &r);
  ASSERT_TRUE(layer.GetSplineFits()->SetShape(shaped, {{50, 10}, {55, 16}, {60, 20}}, 10,
                                              static_cast<uint32_t>(layer.GetArc(shaped, 0)->TM)));
  layer.UpdateAllBounds();
  // The plain assignment: nothing moves, the flag is set.
  layer.SetModified(FALSE);
  ASSERT_EQ(layer.SetCoordInfo(RectFrame(0, 0, 200, 100)), 1);
  EXPECT_TRUE(layer.IsModified());
  EXPECT_EQ(layer.GetArc(ring, 0)->AP[2].x, 20);
  EXPECT_EQ(layer.GetPol(pol, 0)->CP.x, 15);
  // Carried along: doubled on both axes.
  layer.SetCoordInfo(RectFrame(0, 0, 100, 50));
  ASSERT_EQ(LayerEditSteps::ChangeCoordInfo(layer, RectFrame(0, 0, 200, 100)), 1);
  EXPECT_EQ(layer.GetArc(ring, 0)->AP[2].x, 40);
  EXPECT_EQ(layer.GetArc(gone, 1)->AP[1].x, 40);  // deleted: as it was
  EXPECT_EQ(layer.GetPol(pol, 0)->CP.x, 30);
  EXPECT_EQ(layer.GetPol(pol, 0)->CP.z, 1);
  EXPECT_EQ(layer.GetPol(unset, 0)->CP.x, 75);
  const _NRMPNT* n = layer.GetNrmPnt(nrm, 0);
  ASSERT_TRUE(n);
  EXPECT_EQ(n->GetP().x, 80);
  EXPECT_EQ(PackedPointGet(&n->R).x, 1000);
  const SplineFit* fit = layer.GetSplineFits()->Lookup(shaped);
  ASSERT_TRUE(fit);
  EXPECT_EQ(fit->points[1].x, 110);
  EXPECT_EQ(fit->points[1].y, 32);
  layer.GetArc(gone, 1)->Status = 1;  // its vertices are freed with the layer
}

namespace {

// What a change of frame must keep, found again from the records: every
// live arc starts and ends on its nodes, its bounds are those of its
// vertices, and a shape record made on the arc's own vertices still lies
// on them. Empty when all holds.
std::string FrameFault(const KvtLayer& L, int shaped) {
  std::string fault;
  const auto same = [](const _FPOINT& a, const _FPOINT& b) {
    return std::abs(a.x - b.x) <= 1e-9 * (1 + std::abs(a.x)) && std::abs(a.y - b.y) <= 1e-9 * (1 + std::abs(a.y));
  };
  for (int id = 1; id <= L.GetTableCount(KIND_ARC); ++id) {
    const _ARC* a = L.GetArc(id, 0);
    if (!a || !a->AP || a->nAP < 1) continue;
    const _NODE* n1 = L.GetNode(a->N1, 0);
    const _NODE* n2 = L.GetNode(a->N2, 0);
    if (!n1 || !same(n1->P, a->AP[0])) fault += "arc " + std::to_string(id) + " starts off its node; ";
    if (!n2 || !same(n2->P, a->AP[a->nAP - 1])) fault += "arc " + std::to_string(id) + " ends off its node; ";
    _FRECT box(a->AP[0].x, a->AP[0].y, a->AP[0].x, a->AP[0].y);
    for (int k = 1; k < a->nAP; ++k) {
      box.x1 = std::min(box.x1, a->AP[k].x);
      box.y1 = std::min(box.y1, a->AP[k].y);
      box.x2 = std::max(box.x2, a->AP[k].x);
      box.y2 = std::max(box.y2, a->AP[k].y);
    }
    if (!same(_FPOINT(box.x1, box.y1, 0), _FPOINT(a->Box.x1, a->Box.y1, 0)) ||
        !same(_FPOINT(box.x2, box.y2, 0), _FPOINT(a->Box.x2, a->Box.y2, 0)))
      fault += "arc " + std::to_string(id) + " has stale bounds; ";
  }
  const _ARC* a = L.GetArc(shaped, 0);
  const SplineFit* fit = a && L.GetSplineFits() ? L.GetSplineFits()->LookupCurrent(shaped, static_cast<uint32_t>(a->TM)) : nullptr;
  if (!fit || fit->GetCount() != a->nAP) return fault + "the shape record is gone; ";
  for (int k = 0; k < a->nAP; ++k)
    if (!same(fit->points[static_cast<size_t>(k)], a->AP[k]))
      return fault + "the shape record left its arc at point " + std::to_string(k) + "; ";
  return fault;
}

}  // namespace

// A new frame carries the shape records along with their arcs, whether the
// layer's own frame changes or a copy is made in the frame of another layer
// (plane coordinates of zone 9 into degrees).
TEST(LayerFrameChange, EverythingThatLiesTogetherMovesTogether) {
  struct Case {
    const char* name;
    bool copy;  // DupInFrameOf into a degree layer; otherwise ChangeCoordInfo
  };
  for (const Case& c : {Case{"own frame", false}, Case{"copy in a degree frame", true}}) {
    SCOPED_TRACE(c.name);
    KvtLayer source, target;
    if (c.copy) {
      source.SetCoordType(1);
      source.InfoForEdit().RectKei = 9;
      source.Update();
      target.SetCoordType(2);
      target.Update();
    } else {
      source.SetCoordInfo(RectFrame(0, 0, 5000, 4000));
    }
    LayerBuilder b(source);
    const int shaped = b.Arc({{0, 0}, {1000, 2000}, {3000, 2500}, {5000, 4000}});
    b.Arc({{5000, 4000}, {4000, 0}});
    b.Pol({b.Arc(SquareRing(100, 100, 800))});
    const _ARC* a = source.GetArc(shaped, 0);
    ASSERT_TRUE(source.GetSplineFits()->SetShape(shaped, std::vector<_FPOINT>(a->AP, a->AP + a->nAP), 1,
                                                 static_cast<uint32_t>(a->TM)));
    source.UpdateAllBounds();
    ASSERT_EQ(FrameFault(source, shaped), "");
    std::unique_ptr<KvtLayer> copy;
    if (c.copy) {
      copy.reset(KvtLayer::DupInFrameOf(&source, &target, 0, nullptr));
      ASSERT_NE(copy, nullptr);
      ASSERT_TRUE(copy->IsDeg());
    } else {
      ASSERT_EQ(LayerEditSteps::ChangeCoordInfo(source, RectFrame(-100, 50, 9900, 2050)), 1);
    }
    const KvtLayer& moved = c.copy ? *copy : source;
    EXPECT_NE(moved.GetArc(shaped, 0)->AP[2].x, 3000);
    EXPECT_EQ(FrameFault(moved, shaped), "");
  }
}

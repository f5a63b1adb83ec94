// The documents that are not vector layers read as feature sources: the
// elements of drawing layers, quick shapes, editing shapes and a network's
// triangles and points inside a box, with deleted, hidden and broken ones
// left out, and a source without a document read as an empty one.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <vector>

#include "elev/KvtTin.h"
#include "elev/TinRecords.h"
#include "project/ShapeFeatureSources.h"
#include "project/TinFeatureSource.h"
#include "shape/EShapeElm.h"
#include "shape/EShapeLine.h"
#include "shape/KvtEShape.h"
#include "shape/QShape.h"

namespace {

std::vector<int> IdsIn(const FeatureSource& source, int kind, const _FRECT& box) {
  std::vector<int> ids;
  FeatureCursor cursor = source.Features(kind, box, kFeatureGeometry);
  while (const FeatureView* f = cursor.Next()) ids.push_back(f->id);
  return ids;
}

std::vector<int> IdsShown(const FeatureSource& source, int kind) { return IdsIn(source, kind, FeatureBoxEverywhere()); }

struct BoxCase {
  _FRECT box;
  std::vector<int> ids;
};

std::unique_ptr<CJShape::CJLine> CjLine(std::vector<_FPOINT> pts) {
  auto l = std::make_unique<CJShape::CJLine>();
  l->m_pts = std::move(pts);
  return l;
}

std::unique_ptr<DKShape::DKLine> DkLine(std::vector<_FPOINT> pts) {
  auto l = std::make_unique<DKShape::DKLine>();
  l->m_pts = std::move(pts);
  return l;
}

std::unique_ptr<KvtEShapeElmLine> EsLine(std::vector<_FPOINT> pts, uint32_t layer) {
  auto l = std::make_unique<KvtEShapeElmLine>(1, false);
  l->m_Points = std::move(pts);
  l->Layer = layer;
  return l;
}

// In each document: 1 inside (10..40, 10), 2 outside (200..240, 200), 3
// crossing the left edge (-20..20, 30), 4 deleted or hidden (10..40, 60).
const _FRECT kBox(0, 0, 100, 100);
const std::vector<BoxCase> kShapeCases = {
    {kBox, {1, 3}},
    {_FRECT(0, 0, 5, 5), {}},
    {_FRECT(40, 10, 41, 11), {1}},   // touching at an end counts
    {_FRECT(-25, 25, -15, 35), {3}},  // only the part outside the picture
    {_FRECT(-1e9, -1e9, 1e9, 1e9), {1, 2, 3}},
};

}  // namespace

TEST(DocumentFeatureSources, DrawingLayerElementsInsideABox) {
  CJShape cj;
  DKShape dk;
  for (auto pts : {std::vector<_FPOINT>{{10, 10, 0}, {40, 10, 0}}, std::vector<_FPOINT>{{200, 200, 0}, {240, 200, 0}},
                   std::vector<_FPOINT>{{-20, 30, 0}, {20, 30, 0}}, std::vector<_FPOINT>{{10, 60, 0}, {40, 60, 0}}}) {
    cj.AddElement(CjLine(pts));
    dk.AddElement(DkLine(pts));
  }
  cj.GetLiveElement(4)->SetStatus(0);
  dk.GetLiveElement(4)->SetStatus(0);
  const CjShapeFeatureSource cjSource(&cj);
  const DkShapeFeatureSource dkSource(&dk);
  for (const BoxCase& c : kShapeCases) {
    EXPECT_EQ(IdsIn(cjSource, kSourceShape, c.box), c.ids) << c.box.x1 << " " << c.box.y1;
    EXPECT_EQ(IdsIn(dkSource, kSourceShape, c.box), c.ids) << c.box.x1 << " " << c.box.y1;
  }
  EXPECT_EQ(cjSource.Element(4), nullptr);
  EXPECT_EQ(cjSource.Element(1)->m_nType, 3);
  EXPECT_EQ(IdsShown(cjSource, kSourceShape), (std::vector<int>{1, 2, 3}));
  // Only its own kind: the layer kinds read as empty.
  EXPECT_TRUE(IdsIn(cjSource, KIND_ARC, kBox).empty());
  EXPECT_TRUE(cjSource.Count(kSourceShape, FeatureCount::kAny));
  for (auto* e : {cj.GetLiveElement(1), cj.GetLiveElement(2), cj.GetLiveElement(3)}) e->SetStatus(0);
  EXPECT_FALSE(cjSource.Count(kSourceShape, FeatureCount::kAny));
}

TEST(DocumentFeatureSources, QuickShapesNotHiddenWhateverTheirBoxes) {
  KvtQShape set;
  for (auto pts : {std::vector<_FPOINT>{{10, 10}, {40, 10}}, std::vector<_FPOINT>{{200, 200}, {240, 200}},
                   std::vector<_FPOINT>{{-20, 30}, {20, 30}}, std::vector<_FPOINT>{{10, 60}, {40, 60}}}) {
    auto v = std::make_unique<QShapeV>();
    v->Type = 1;
    v->Points = pts;
    set.AddElmNoUndo(std::move(v));
  }
  auto spot = std::make_unique<QShapeS>();
  spot->Type = 11;
  spot->Pos = _FPOINT(500, 500);
  set.AddElmNoUndo(std::move(spot));
  set.GetElm(4)->Hide = 1;
  const QShapeFeatureSource source(&set);
  EXPECT_EQ(IdsShown(source, kSourceShape), (std::vector<int>{1, 2, 3, 5}));
  EXPECT_EQ(source.Element(4), nullptr);
  ASSERT_NE(source.Element(5), nullptr);
  EXPECT_TRUE(source.Element(5)->IsS());
  // Inside a box: the lines by their boxes.
  const std::vector<int> inside = IdsIn(source, kSourceShape, kBox);
  for (int id : {1, 3}) EXPECT_EQ(std::count(inside.begin(), inside.end(), id), 1) << id;
  for (int id : {2, 4}) EXPECT_EQ(std::count(inside.begin(), inside.end(), id), 0) << id;
}

TEST(DocumentFeatureSources, EditingShapesOnShownLayersInsideABox) {
  KvtEShape doc;
  EShapeLayer* shown = doc.AddLayer(1, u"shown");
  EShapeLayer* hidden = doc.AddLayer(2, u"hidden");
  ASSERT_TRUE(shown && hidden);
  hidden->SetHidden(1);
  doc.AddElm(EsLine({{10, 10, 0}, {40, 10, 0}}, 1));
  doc.AddElm(EsLine({{200, 200, 0}, {240, 200, 0}}, 1));
  doc.AddElm(EsLine({{-20, 30, 0}, {20, 30, 0}}, 1));
  doc.AddElm(EsLine({{10, 60, 0}, {40, 60, 0}}, 2));  // on the hidden layer
  const EShapeFeatureSource source(&doc);
  for (const BoxCase& c : kShapeCases)
    EXPECT_EQ(IdsIn(source, kSourceShape, c.box), c.ids) << c.box.x1 << " " << c.box.y1;
  EXPECT_EQ(source.Element(4), nullptr);
  ASSERT_NE(source.Element(1), nullptr);
  EXPECT_EQ(source.LayerOf(*source.Element(1)), shown);
  hidden->SetHidden(0);
  EXPECT_EQ(IdsIn(source, kSourceShape, kBox), (std::vector<int>{1, 3, 4}));
}

TEST(DocumentFeatureSources, NetworkTrianglesAndPointsInsideABox) {
  KvtTin tin;
  const int a = tin.AddPoint(10, 10, 5), b = tin.AddPoint(30, 10, 5), c = tin.AddPoint(10, 30, 5);
  const int d = tin.AddPoint(30, 30, 9), e = tin.AddPoint(210, 210, 1), f = tin.AddPoint(240, 210, 1);
  const int g = tin.AddPoint(210, 240, 1);
  tin.AddTriangle(a, b, c, 0);  // 1: flat, inside
  tin.AddTriangle(b, d, c, 0);  // 2: sloped, inside
  tin.AddTriangle(e, f, g, 0);  // 3: outside
  tin.AddTriangle(a, b, d, 0);  // 4: removed
  tin.AddTriangle(a, c, d, 0);  // 5: a corner that is no point of the network
  tin.m_pTri[4].key = -1;
  tin.m_pTri[5].corner[2] = tin.m_nPoint + 1;
  tin.SetDisp(1);
  const TinFeatureSource source(&tin);
  const std::vector<BoxCase> triangles = {
      {kBox, {1, 2}},
      {_FRECT(30, 30, 40, 40), {1, 2}},  // touching the corner of their boxes
      {_FRECT(0, 0, 9, 100), {}},
      {_FRECT(-1e9, -1e9, 1e9, 1e9), {1, 2, 3}},
  };
  for (const BoxCase& t : triangles) EXPECT_EQ(IdsIn(source, kSourceTriangle, t.box), t.ids) << t.box.x1;
  EXPECT_EQ(IdsIn(source, kSourcePoint, kBox), (std::vector<int>{a, b, c, d}));
  EXPECT_EQ(IdsIn(source, kSourcePoint, _FRECT(30, 30, 30, 30)), (std::vector<int>{d}));
  EXPECT_TRUE(source.IsFlat(1));
  EXPECT_FALSE(source.IsFlat(2));
  EXPECT_EQ(source.Triangle(4), nullptr);
  EXPECT_EQ(source.Triangle(5), nullptr);
  EXPECT_EQ(source.Count(kSourceTriangle, FeatureCount::kLive), 3);
  EXPECT_EQ(source.Count(kSourceTriangle, FeatureCount::kRecords), 5);
  EXPECT_EQ(source.Frame(), &tin);
  EXPECT_EQ(source.Display(), 1);
  EXPECT_TRUE(source.Describe().shown);
  // A triangle's geometry is its three corners.
  FeatureCursor flat = source.Features(kSourceTriangle, _FRECT(30, 30, 40, 40), kFeatureGeometry);
  const FeatureView* first = flat.Next();
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->pointCount, 3);
  _FPOINT corners[3];
  ASSERT_TRUE(source.Corners(first->id, corners));
  for (int k = 0; k < 3; ++k) EXPECT_EQ(first->points[k].x, corners[k].x) << k;
  tin.SetDisp(0);
  EXPECT_FALSE(source.Describe().shown);
}

// Flat: each corner's height within 1e-10 of the next, allowing for the
// rounding of the stored heights.
TEST(DocumentFeatureSources, FlatMeansEveryCornerWithin1e10OfTheNext) {
  const struct {
    double z0, z1, z2;
    bool flat;
  } cases[] = {
      {10.0, 10.0, 10.0, true}, {10.0, 10.0, 10.0000000001, true}, {10.0, 10.0, 10.001, false},
      {10.0, 10.0 + 2e-10, 10.0, false}, {-5.0, -5.0, -5.0, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TinFeatureSource::FlatCorners(_FPOINT(0, 0, c.z0), _FPOINT(1, 0, c.z1), _FPOINT(0, 1, c.z2)), c.flat)
        << c.z0 << " " << c.z1 << " " << c.z2;
}

TEST(DocumentFeatureSources, WithoutADocumentEverythingIsEmpty) {
  const CjShapeFeatureSource cj(nullptr);
  const DkShapeFeatureSource dk(nullptr);
  const QShapeFeatureSource quick(nullptr);
  const EShapeFeatureSource edit(nullptr);
  const TinFeatureSource tin(nullptr);
  const _FRECT all(-1e9, -1e9, 1e9, 1e9);
  for (const FeatureSource* s : std::initializer_list<const FeatureSource*>{&cj, &dk, &quick, &edit, &tin}) {
    for (int kind : {int(kSourceShape), int(kSourceTriangle), int(kSourcePoint), int(KIND_ARC), int(KIND_PNT)}) {
      EXPECT_TRUE(IdsIn(*s, kind, all).empty()) << kind;
      EXPECT_TRUE(IdsShown(*s, kind).empty()) << kind;
      EXPECT_EQ(s->Count(kind, FeatureCount::kStored), 0);
      EXPECT_EQ(s->Count(kind, FeatureCount::kAny), 0);
    }
    EXPECT_FALSE(s->Describe().shown);
    EXPECT_EQ(s->LayerSource(), nullptr);
  }
  EXPECT_EQ(cj.Element(1), nullptr);
  EXPECT_EQ(quick.Element(1), nullptr);
  EXPECT_EQ(edit.Element(1), nullptr);
  EXPECT_EQ(tin.Triangle(1), nullptr);
  EXPECT_EQ(tin.NetPoint(1), nullptr);
  EXPECT_EQ(tin.Frame(), nullptr);
}

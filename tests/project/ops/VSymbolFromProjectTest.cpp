/*
 * Builds small projects of plane layers and checks the byte block that MakeVSymbolFromProject
 * makes of them. The block is validated as a whole first, then its header is read, then its
 * segments are walked in order with VSymbolFirstSegment and VSymbolNextSegment. Expected sizes are
 * not fixed numbers: they are derived from the scale of the frame the project reports for its
 * layers. The second test covers the inputs that must give an empty block.
 */
#include "project/ops/VSymbolFromProject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "coord/CoordInfo.h"
#include "layer/KvtLayer.h"
#include "project/KvtMgr.h"
#include "style/VSymbol.h"
#include "tests/layer/LayerBuilder.h"

namespace {

// Returns a layer not yet owned by anything; the caller passes it to AddLayer. The layers share
// one coordinate setup and differ in bounds and visibility alone.
KvtLayer* PlaneLayer(const _FRECT& bounds, BOOL visible) {
  auto* layer = new KvtLayer;
  layer->SetCoordType(1);
  layer->InfoForEdit().RectKei = 9;
  layer->SetJgd(2);
  layer->Update();
  layer->SetBounds(bounds);
  layer->SetVisible(visible);
  return layer;
}

// Sums the cross products of neighbouring points and halves the total. The ring must be closed,
// its last point repeating the first: five points of a square give the four edges. fabs makes the
// direction of the ring irrelevant.
double ShoelaceArea(const uint8_t* segment, int n) {
  double twice = 0;
  for (int i = 0; i + 1 < n; ++i) {
    const _FPOINT a = VSymbolGetPoint(segment, i), b = VSymbolGetPoint(segment, i + 1);
    twice += a.x * b.y - b.x * a.y;
  }
  return std::fabs(twice) / 2;
}

}  // namespace

// Polygons first, then lines, every point at (world - corner) / scale in
// metres on the sheet: a square of 1000 m at 1:S is a square of 1e6 / S mm.
TEST(VSymbolFromProject, PolygonsThenLinesOnTheSheet) {
  KvtMgr project;
  KvtLayer* lines = PlaneLayer(_FRECT(0, 0, 2000, 1000), TRUE);
  LayerBuilder(*lines).Arc({_FPOINT(0, 500), _FPOINT(2000, 500)});
  KvtLayer* areas = PlaneLayer(_FRECT(0, 0, 2000, 1000), TRUE);
  LayerBuilder a(*areas);
  a.Pol({a.Arc(SquareRing(0, 0, 1000))});
  KvtLayer* hidden = PlaneLayer(_FRECT(0, 0, 2000, 1000), FALSE);
  LayerBuilder h(*hidden);
  h.Pol({h.Arc(SquareRing(500, 0, 200))});
  project.AddLayer(lines);
  project.AddLayer(areas);
  project.AddLayer(hidden);

  const std::vector<uint8_t> symbol = MakeVSymbolFromProject(&project);
  ASSERT_EQ(VSymbolCheck(symbol.data(), symbol.size()), symbol.size());
  const _VSYMBOL head = VSymbolGetHeader(symbol.data());
  // Three layers go in but two segments come out, as the hidden layer's polygon must not count.
  ASSERT_EQ(head.SegCount, 2);

  _COORDINFO block;
  ASSERT_EQ(project.GetAllCoordInfo(block), 1);
  CoordInfo frame;
  frame.SetData(block);
  const double scale = frame.GetScaleDenomi();
  ASSERT_GT(scale, 0);
  // Sheet millimetres per metre of ground: at a scale of 1:10000 this is 0.1, so the 2000 m width
  // becomes 200 mm.
  const double mmPerMetre = 1000.0 / scale;
  EXPECT_NEAR(head.Rect.x1, 0, 1e-9);
  EXPECT_NEAR(head.Rect.y1, 0, 1e-9);
  EXPECT_NEAR(head.Rect.x2, 2000 * mmPerMetre, 1e-9);
  EXPECT_NEAR(head.Rect.y2, 1000 * mmPerMetre, 1e-9);

  const uint8_t* first = VSymbolFirstSegment(symbol.data());
  const _VPATSEGMENT polygon = VSymbolGetSegment(first);
  EXPECT_EQ(polygon.Kind, static_cast<uint32_t>(kVPatPolygon));
  ASSERT_EQ(polygon.Count, 5);
  EXPECT_NEAR(ShoelaceArea(first, 5), 1e6 * mmPerMetre * mmPerMetre, 1e-6);

  // The line layer was added to the project before the polygon layer, so finding the line second
  // shows that the kind decides the order.
  const uint8_t* second = VSymbolNextSegment(first);
  const _VPATSEGMENT line = VSymbolGetSegment(second);
  EXPECT_EQ(line.Kind, static_cast<uint32_t>(kVPatLine));
  ASSERT_EQ(line.Count, 2);
  EXPECT_NEAR(VSymbolGetPoint(second, 0).y, 500 * mmPerMetre, 1e-9);
  EXPECT_NEAR(VSymbolGetPoint(second, 1).x, 2000 * mmPerMetre, 1e-9);
}

TEST(VSymbolFromProject, NothingWithoutABaseLayerOrParts) {
  EXPECT_TRUE(MakeVSymbolFromProject(nullptr).empty());
  KvtMgr empty;
  EXPECT_TRUE(MakeVSymbolFromProject(&empty).empty());
  KvtMgr bare;
  bare.AddLayer(PlaneLayer(_FRECT(0, 0, 10, 10), TRUE));  // no elements
  KvtLayer* hidden = PlaneLayer(_FRECT(0, 0, 10, 10), FALSE);
  LayerBuilder(*hidden).Arc({_FPOINT(0, 0), _FPOINT(10, 10)});
  bare.AddLayer(hidden);
  EXPECT_TRUE(MakeVSymbolFromProject(&bare).empty());
}

// The oblique grid of normal points: lines of equal X and equal Y values and
// the points to mark, with a made point at each crossing.
#include <gtest/gtest.h>

#include "layer/KvtLayer.h"
#include "layer/ObliqueGrid.h"
#include "layer/edit/EditSteps.h"

namespace {
int AddPoint(KvtLayer& layer, _FPOINT p, _FPOINT r, int kind) {
  const int id = LayerEditSteps::AddNrmPnt(layer, p, &r);
  layer.GetNrmPnt(id)->CoordType = static_cast<uint8_t>(kind);
  return id;
}
}  // namespace

TEST(ObliqueGrid, LinesOfEqualValuesAndTheirCrossings) {
  KvtLayer layer;
  layer.SetCoordType(1);
  AddPoint(layer, _FPOINT(10, 90, 0), _FPOINT(100, 9, 0), 4);   // X line 100, later along it
  AddPoint(layer, _FPOINT(10, 10, 0), _FPOINT(100, 1, 0), 4);
  AddPoint(layer, _FPOINT(0, 50, 0), _FPOINT(0, 200, 0), 5);    // Y line 200
  AddPoint(layer, _FPOINT(100, 50, 0), _FPOINT(10, 200, 0), 5);
  AddPoint(layer, _FPOINT(60, 60, 0), _FPOINT(1, 2, 0), 1);     // an ordinary point
  AddPoint(layer, _FPOINT(70, 70, 0), _FPOINT(300, 3, 0), 4);   // alone on X 300: no line
  const int gone = AddPoint(layer, _FPOINT(80, 80, 0), _FPOINT(1, 2, 0), 2);
  layer.GetNrmPnt(gone)->Flag |= 0x2;
  std::vector<_NRMPNT> points;
  std::vector<std::pair<_FPOINT, _FPOINT>> segments;
  EXPECT_EQ(LayerObliqueGrid(layer, points, segments), 2);
  ASSERT_EQ(segments.size(), 2u);
  // The X line runs in the order of its points' Y values.
  EXPECT_EQ(segments[0].first.y, 10);
  EXPECT_EQ(segments[0].second.y, 90);
  EXPECT_EQ(segments[1].first.x, 0);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0].GetP().x, 60);
  const _FPOINT at = points[1].GetP(), r = PackedPointGet(&points[1].R);
  EXPECT_EQ(points[1].CoordType, 1);
  EXPECT_DOUBLE_EQ(at.x, 10);
  EXPECT_DOUBLE_EQ(at.y, 50);
  EXPECT_EQ(r.x, 100);
  EXPECT_EQ(r.y, 200);
}

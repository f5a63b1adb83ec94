// Grids made from a layer's points: the widened bounds, one cell a point,
// the no-data and absent ranges, the single-gap fill and the degree cell size.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "db/KvtDb.h"
#include "elev/KvtHMeshPnt.h"
#include "layer/KvtLayer.h"

namespace {

// A plane layer whose stored z turns into metres by the factor.
std::unique_ptr<KvtLayer> PlaneLayer(const std::vector<_FPOINT>& points, double zFactor = 1.0) {
  auto layer = std::make_unique<KvtLayer>();
  layer->SetCoordType(1);
  layer->InfoForEdit().Factor = zFactor;
  for (const _FPOINT& p : points) layer->NewPnt(1, &p, -1);
  return layer;
}

constexpr int32_t A = kHMeshAbsent;
constexpr int32_t N = kHMeshNoData;

// The cells row by row from the south.
std::vector<int32_t> Cells(const KvtHMesh& m) {
  return std::vector<int32_t>(m.GetData(), m.GetData() + static_cast<size_t>(m.GetWidth()) * m.GetHeight());
}

}  // namespace

TEST(GridFromPoints, CellsWorkedByHand) {
  // Points at 0..4 x 0..2 with 1 m cells: the bounds widened by half a cell
  // give 5 x 3 cells from (-0.5, -0.5); z 12.34 m in centimetres is 1234.
  auto layer = PlaneLayer({_FPOINT(0, 0, 12.34), _FPOINT(4, 2, 7), _FPOINT(2.4, 1.4, -3.456), _FPOINT(2.6, 0.6, 5),
                           _FPOINT(0.2, 1.9, -9999.5), _FPOINT(4.1, 0.1, -19999.5)},
                          0.01);
  const _FPOINT dead(1, 1, 99);
  layer->NewPnt(0, &dead, -1);  // not live
  std::unique_ptr<KvtHMeshPnt> m = NewHMeshFromPoints(layer.get(), 1, 1, -1, 0);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->GetWidth(), 5);
  EXPECT_EQ(m->GetHeight(), 3);
  EXPECT_DOUBLE_EQ(m->Extent().x1, -0.5);
  EXPECT_DOUBLE_EQ(m->Extent().y1, -0.5);
  EXPECT_DOUBLE_EQ(m->Extent().x2, 4.6);  // (4.1, 0.1) widens the bounds
  EXPECT_DOUBLE_EQ(m->Extent().y2, 2.5);
  EXPECT_DOUBLE_EQ(m->GetHeightFactor(), 0.01);
  EXPECT_DOUBLE_EQ(m->GetUPP(), 1);
  // (2.4, 1.4) and (2.6, 0.6) fall in cells (2, 1) and (3, 1); -3.456 m is
  // -345 (truncated toward zero); (0.2, 1.9) is no data, (4.1, 0.1) absent.
  const std::vector<int32_t> want = {1234, A, A, A, A,  //
                                     A,    A, -345, 500, A,  //
                                     N,    A, A, A, 700};
  EXPECT_EQ(Cells(*m), want);
  EXPECT_EQ(m->GetMin(), -345);
  EXPECT_EQ(m->GetMax(), 1234);
}

TEST(GridFromPoints, SingleGapsFilledInOnePass) {
  // 5 x 3 cells; the middle row {10, unset, 20, unset, -21}: the first gap
  // takes 15, the second the mean of 20 and -21 truncated toward zero (0);
  // the gaps of the south and north rows lie on the border and stay absent.
  auto layer = PlaneLayer({_FPOINT(0, 1, 10), _FPOINT(2, 1, 20), _FPOINT(4, 1, -21), _FPOINT(0, 0, 1),
                           _FPOINT(4, 2, 2)});
  std::unique_ptr<KvtHMeshPnt> m = NewHMeshFromPoints(layer.get(), 1, 1, -1, kHMeshPntFillGaps);
  ASSERT_TRUE(m);
  const std::vector<int32_t> want = {1, A, A, A, A,  //
                                     10, 15, 20, 0, -21,  //
                                     A, A, A, A, 2};
  EXPECT_EQ(Cells(*m), want);
  // Without the flag the gaps stay absent.
  std::unique_ptr<KvtHMeshPnt> plain = NewHMeshFromPoints(layer.get(), 1, 1, -1, 0);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->Cell(1, 1), A);
  EXPECT_EQ(plain->Cell(3, 1), A);
}

TEST(GridFromPoints, FilledCellsCountForLaterOnes) {
  // A column of gaps: (1, 1) fills from west/east, then (1, 2) has no
  // west/east pair but its south neighbour (1, 1) now holds a height.
  auto layer = PlaneLayer({_FPOINT(0, 1, 10), _FPOINT(2, 1, 30), _FPOINT(1, 3, 40), _FPOINT(0, 0, 0),
                           _FPOINT(2, 4, 0)});
  std::unique_ptr<KvtHMeshPnt> m = NewHMeshFromPoints(layer.get(), 1, 1, -1, kHMeshPntFillGaps);
  ASSERT_TRUE(m);
  ASSERT_EQ(m->GetHeight(), 5);
  EXPECT_EQ(m->Cell(1, 1), 20);
  EXPECT_EQ(m->Cell(1, 2), 30) << "south 20 (filled this pass) and north 40";
}

TEST(GridFromPoints, MarkerRanges) {
  struct Case {
    double z;
    int32_t cell;
  };
  const Case cases[] = {{-10000.0, N}, {-9999.0, N},   {-9999.5, N},   {-9998.9, -9998}, {-10000.1, -10000},
                        {-20000.0, A}, {-19999.0, A},  {-19998.5, -19998}, {-20000.5, -20000}, {0.7, 0},
                        // Heights that a cell cannot hold as themselves.
                        {-268435455.0, N}, {-268435453.5, N}, {-3e9, N}, {3e9, 2147483647}};
  for (const Case& c : cases) {
    auto layer = PlaneLayer({_FPOINT(0, 0, c.z), _FPOINT(1, 0, 5)});
    std::unique_ptr<KvtHMeshPnt> m = NewHMeshFromPoints(layer.get(), 1, 1, -1, 0);
    ASSERT_TRUE(m) << c.z;
    EXPECT_EQ(m->Cell(0, 0), c.cell) << c.z;
  }
  // The ranges switched off: the values are heights.
  auto layer = PlaneLayer({_FPOINT(0, 0, -9999.5), _FPOINT(1, 0, -19999.5)});
  KvtHMeshPnt m;
  m.m_bNoDataRange = 0;
  m.m_bAbsentRange = 0;
  ASSERT_EQ(m.Build(layer.get(), 1, 1, -1, 0), 1);
  EXPECT_EQ(m.Cell(0, 0), -9999);
  EXPECT_EQ(m.Cell(1, 0), -19999);
}

TEST(GridFromPoints, DegenerateBoundsAndOneRow) {
  // Every live point on one spot spans nothing.
  auto spot = PlaneLayer({_FPOINT(3, 3, 1), _FPOINT(3, 3, 2)});
  EXPECT_EQ(NewHMeshFromPoints(spot.get(), 1, 1, -1, 0), nullptr);
  auto empty = PlaneLayer({});
  EXPECT_EQ(NewHMeshFromPoints(empty.get(), 1, 1, -1, 0), nullptr);
  EXPECT_EQ(NewHMeshFromPoints(spot.get(), 0, 1, -1, 0), nullptr);
  // Points along one horizontal line make a grid one row high.
  auto line = PlaneLayer({_FPOINT(0, 5, 1), _FPOINT(10, 5, 2)});
  std::unique_ptr<KvtHMeshPnt> m = NewHMeshFromPoints(line.get(), 2, 2, -1, 0);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->GetHeight(), 1);
  EXPECT_EQ(m->GetWidth(), 6);
  EXPECT_EQ(m->Cell(0, 0), 1);
  EXPECT_EQ(m->Cell(5, 0), 2);
  // A grid far beyond every cap is refused, not allocated.
  auto far = PlaneLayer({_FPOINT(0, 0, 1), _FPOINT(1e9, 1e9, 2)});
  EXPECT_EQ(NewHMeshFromPoints(far.get(), 0.001, 0.001, -1, 0), nullptr);
}

TEST(GridFromPoints, CellsAreBoundedByTheLivePoints) {
  // (0, 0) to (200, 200) in 1 m cells is 201 x 201 = 40401 cells: 4096 a
  // point takes ten live points; a point that is not live does not count.
  struct Case {
    int live, dead;
    bool built;
  };
  const Case cases[] = {{2, 0, false}, {9, 1, false}, {10, 0, true}};
  for (const Case& c : cases) {
    std::vector<_FPOINT> points = {_FPOINT(0, 0, 1), _FPOINT(200, 200, 2)};
    for (int i = 2; i < c.live; ++i) points.emplace_back(10.0 * i, 5, 3);
    auto layer = PlaneLayer(points);
    for (int i = 0; i < c.dead; ++i) {
      const _FPOINT dead(50, 50, 4);
      layer->NewPnt(0, &dead, -1);
    }
    std::unique_ptr<KvtHMeshPnt> m = NewHMeshFromPoints(layer.get(), 1, 1, -1, 0);
    EXPECT_EQ(m != nullptr, c.built) << c.live << " live, " << c.dead << " dead";
    if (m) EXPECT_EQ(m->GetWidth() * m->GetHeight(), 40401);
  }
}

TEST(GridFromPoints, ValueFromAPointField) {
  auto layer = PlaneLayer({_FPOINT(0, 0, 1), _FPOINT(1, 0, 2)}, 0.1);
  KvtDb* table = layer->GetDb(KIND_PNT);
  ASSERT_TRUE(table);
  table->AddField(kFtReal, 0, 1);
  table->SetRecordCount(2);
  table->SetDouble(0, 1, 12.5);
  table->SetDouble(0, 2, -9999.2);
  std::unique_ptr<KvtHMeshPnt> m = NewHMeshFromPoints(layer.get(), 1, 1, 0, 0);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Cell(0, 0), 125);
  EXPECT_EQ(m->Cell(1, 0), N);
}

TEST(GridFromPoints, DegreeCellSizeInMetres) {
  auto layer = std::make_unique<KvtLayer>();
  layer->SetCoordType(2);
  layer->SetBounds(_FRECT(139, 35, 140, 36));
  layer->InfoForEdit().Factor = 1;
  for (const _FPOINT& p : {_FPOINT(139.1, 35.1, 1), _FPOINT(139.9, 35.9, 2)}) layer->NewPnt(1, &p, -1);
  layer->SetTitle(u"points");
  std::unique_ptr<KvtHMeshPnt> m = NewHMeshFromPoints(layer.get(), 0.1, 0.1, -1, 0);
  ASSERT_TRUE(m);
  double metres = 0;
  layer->DegLengthToMeters(0.1, &metres, nullptr, nullptr);
  EXPECT_GT(metres, 8000);
  EXPECT_DOUBLE_EQ(m->GetUPP(), HxRound(metres * 100) / 100.0);
  EXPECT_EQ(m->GetCoordType(), 2);
  EXPECT_EQ(m->GetTitle(), u"points");
}

// Surface point grids: the extent of a point text, the running means, the
// survey's no-data values and the gap filling.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>

#include "HMeshTestKit.h"
#include "coord/SheetNumber.h"
#include "util/HxRecords.h"
#include "elev/KvtHMeshPoints.h"
#include "db/KvtDb.h"
#include "layer/KvtLayer.h"

TEST(SurfacePoints, ExtentMeansAndNoData) {
  HMeshScratch dir;
  const std::string text =
      "1,12.3,20.5,10.000\n"
      "2,12.9,20.9,10.003\n"  // same 2 m cell: 10001 mm
      "3,97.8,29.0,-9999\n"
      "4,97.9,29.1,5.0\n"     // replaces the cell's -9999
      "5,13.0,21.0,-1111\n"   // ignored in a cell with data
      "6,50.0,25.0,-9999\n"
      "short,line\n";
  KvtGsiMeshDSM m(2.0);
  ASSERT_EQ(m.Load(dir.Write("dsm.txt", text)), 1);
  EXPECT_EQ(m.GetTitle(), u"dsm");
  EXPECT_DOUBLE_EQ(m.Extent().x1, 10);
  EXPECT_DOUBLE_EQ(m.Extent().x2, 100);
  EXPECT_DOUBLE_EQ(m.Extent().y1, 20);
  EXPECT_DOUBLE_EQ(m.Extent().y2, 30);
  EXPECT_EQ(m.GetWidth(), 45);
  EXPECT_EQ(m.GetHeight(), 5);
  EXPECT_EQ(m.GetHeightFactor(), 0.001);
  EXPECT_EQ(m.Cell(1, 0), 10001);
  EXPECT_EQ(m.Cell(43, 4), 5000);
  EXPECT_EQ(m.Cell(20, 2), -9999) << "the survey's no-data value stays unscaled";
  // Radius 1: the neighbours of a cell with data take its value, farther cells stay absent.
  EXPECT_EQ(m.Cell(2, 1), 10001);
  EXPECT_EQ(m.Cell(21, 3), -9999) << "a neighbour holding -9999 enters the mean";
  EXPECT_EQ(m.Cell(10, 3), kHMeshAbsent);
  // A text whose points share one x on a multiple of 5 has no width.
  KvtGsiMeshDSM flat;
  EXPECT_EQ(flat.Load(dir.Write("flat.txt", "1,15,1,2\n2,15,9,3\n")), 0);
  EXPECT_EQ(flat.GetData(), nullptr);
  // Points spread beyond the cell cap are refused.
  KvtGsiMeshDSM wide(0.01);
  EXPECT_EQ(wide.Load(dir.Write("wide.txt", "1,0,0,1\n2,1000000,1000000,2\n")), 0);
  // Within the cell cap but far more cells than two points can fill.
  KvtGsiMeshDSM far(2.0);
  EXPECT_EQ(far.Load(dir.Write("far.txt", "1,0,0,1\n2,7000,7000,2\n")), 0);
  EXPECT_EQ(far.GetData(), nullptr);
}

TEST(SurfacePoints, RadiusFollowsTheCellSize) {
  HMeshScratch dir;
  // One point; with 0.5 m cells the radius is 4 cells.
  KvtGsiMeshDSM m(0.5);
  ASSERT_EQ(m.Load(dir.Write("one.txt", "1,0.1,0.1,1\n2,9.9,9.9,2\n")), 1);
  EXPECT_EQ(m.Cell(4, 4), 1000);
  EXPECT_EQ(m.Cell(5, 5), kHMeshAbsent);
}

TEST(SurfacePoints, LayerPointsWithAStatusTable) {
  KvtLayer layer;
  layer.SetCoordType(1);
  layer.InfoForEdit().RectKei = 9;
  layer.SetBounds(_FRECT(0, 0, 10, 4));
  for (const _FPOINT& p : {_FPOINT(1, 1, 3.5), _FPOINT(1.5, 1.5, 4.5), _FPOINT(9, 3, 7)}) layer.NewPnt(1, &p, -1);
  const _FPOINT dead(5, 1, 100);
  layer.NewPnt(0, &dead, -1);  // not live: left out
  auto* table = new KvtDb;
  table->AddField(1, 0, 1);
  table->AddField(1, 0, 1);
  KvtHMesh m;
  ASSERT_EQ(GridLayerPoints(&m, &layer, 2.0, 1, table, nullptr), 1);
  EXPECT_EQ(m.GetWidth(), 5);
  EXPECT_EQ(m.GetHeight(), 2);
  EXPECT_EQ(m.GetKei(), 9);
  EXPECT_EQ(m.Cell(0, 0), 4000);
  EXPECT_EQ(m.Cell(4, 1), 7000);
  EXPECT_EQ(m.Cell(2, 0), kHMeshAbsent) << "the dead point's cell stays empty";
  ASSERT_EQ(m.GetDb(), table);
  EXPECT_EQ(table->GetInt(0, 1), 0);
  EXPECT_EQ(table->GetInt(1, 1), 1);
  EXPECT_EQ(table->GetInt(0, 3), 5);
  EXPECT_EQ(table->GetInt(1, 3), 0);
}

// Sparse points, one per cell at most, gridded with several radii: every empty
// cell holds the rounded mean of the smallest square around it that holds a
// point, as a plain search of growing squares finds it.
TEST(SurfacePoints, GapFillingEqualsTheSearchOfGrowingSquares) {
  std::mt19937 random(7);
  for (int round = 0; round < 12; ++round) {
    const int width = 5 + round * 3, height = 4 + round * 2;
    std::vector<int32_t> known(static_cast<size_t>(width) * height, kHMeshAbsent);
    KvtLayer layer;
    layer.SetCoordType(1);
    layer.SetBounds(_FRECT(0, 0, width * 2.0, height * 2.0));
    for (int k = 0; k < 1 + round; ++k) {
      const int c = static_cast<int>(random() % width), r = static_cast<int>(random() % height);
      int32_t& v = known[static_cast<size_t>(r) * width + c];
      if (v != kHMeshAbsent) continue;
      v = static_cast<int32_t>(random() % 2000) * 1000 - 1000000;
      const _FPOINT p(c * 2.0 + 1, r * 2.0 + 1, v / 1000.0);
      layer.NewPnt(1, &p, -1);
    }
    for (int radius : {1, 2, 5, 1000}) {
      KvtHMesh m;
      ASSERT_EQ(GridLayerPoints(&m, &layer, 2.0, radius, nullptr, nullptr), 1);
      ASSERT_EQ(m.GetWidth(), width);
      ASSERT_EQ(m.GetHeight(), height);
      for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
          int32_t expected = known[static_cast<size_t>(r) * width + c];
          for (int k = 1; expected == kHMeshAbsent && k <= radius; ++k) {
            double sum = 0, number = 0;
            for (int rr = std::max(0, r - k); rr <= std::min(height - 1, r + k); ++rr)
              for (int cc = std::max(0, c - k); cc <= std::min(width - 1, c + k); ++cc) {
                const int32_t v = known[static_cast<size_t>(rr) * width + cc];
                if (v != kHMeshAbsent) sum += v, ++number;
              }
            if (number > 0) expected = HxRound(sum / number);
          }
          ASSERT_EQ(m.Cell(c, r), expected) << "round " << round << " radius " << radius << " at " << c << "," << r;
        }
    }
  }
}

// A text named by a map sheet number (up to an underscore) takes the
// sheet's extent and zone; the same single point under another name has no
// extent of its own and is refused.
TEST(SurfacePoints, ASheetNumberNameGivesTheSheetsExtent) {
  _FRECT sheet;
  int zone = 0, scale = 0;
  ASSERT_EQ(ParseSheetNumber(u"09LD162", sheet, &zone, &scale), 1);
  const double cx = (sheet.x1 + sheet.x2) / 2, cy = (sheet.y1 + sheet.y2) / 2;
  const std::string text = "1," + std::to_string(cx) + "," + std::to_string(cy) + ",12.5\n";
  HMeshScratch dir;
  KvtGsiMeshDSM named(10.0);
  ASSERT_EQ(named.Load(dir.Write("09LD162_dsm.txt", text)), 1);
  EXPECT_EQ(named.Extent().x1, sheet.x1);
  EXPECT_EQ(named.Extent().y1, sheet.y1);
  EXPECT_EQ(named.Extent().x2, sheet.x2);
  EXPECT_EQ(named.Extent().y2, sheet.y2);
  EXPECT_EQ(named.GetKei(), zone);
  EXPECT_EQ(named.GetWidth(), HxRound((sheet.x2 - sheet.x1) / 10));
  EXPECT_EQ(named.GetHeight(), HxRound((sheet.y2 - sheet.y1) / 10));
  EXPECT_EQ(named.Cell(named.GetWidth() / 2, named.GetHeight() / 2), 12500);
  KvtGsiMeshDSM unnamed(10.0);
  EXPECT_EQ(unnamed.Load(dir.Write("dsm_09LD162.txt", text)), 0);
}

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "HMeshTestKit.h"
#include "TinTestKit.h"
#include "tests/elev/HMeshMgrTestKit.h"
#include "elev/KvtHMesh.h"
#include "elev/KvtTin.h"
#include "util/HxProgress.h"

namespace {

// A network over random points of the surface z = 0.3 x - 0.2 y + 10 (a
// plane, so every triangle's interpolation is the plane itself), in a plane
// frame over (0, 0)-(100, 80).
std::unique_ptr<KvtTin> FromTinTestNetwork(double zShift = 0) {
  std::vector<_FPOINT> points = TinTestRandomPoints(60, 5, 10, 10, 80, 60);
  for (auto& p : points) p.z = 0.3 * p.x - 0.2 * p.y + 10 + zShift;
  auto layer = TinTestPointLayer(points);
  auto tin = std::make_unique<KvtTin>();
  if (tin->BuildFromLayer(layer.get(), 1, 0, 0.0, nullptr) != 1) return nullptr;
  tin->SetBounds(_FRECT(0, 0, 100, 80));
  tin->SetTitle(u"surface");
  return tin;
}

class FromTinTestStop : public HxProgress {
public:
  int Step(int done, int) override { return done >= 3 ? 1 : 0; }
};

}  // namespace

// Every cell centre inside the network takes the network's height there
// (rounded to the frame's height factor); centres outside its hull are absent.
TEST(KvtHMeshFromTin, CellsTakeTheNetworksHeightsAtTheirCentres) {
  auto tin = FromTinTestNetwork();
  ASSERT_TRUE(tin);
  KvtHMesh mesh;
  ASSERT_EQ(mesh.FromTin(tin.get(), 0, 50, 40, 0, 0, 0, 0, nullptr), 1);
  ASSERT_EQ(mesh.GetWidth(), 50);
  ASSERT_EQ(mesh.GetHeight(), 40);
  EXPECT_EQ(mesh.GetTitle(), u"surface");
  EXPECT_EQ(mesh.GetCoordType(), 1);
  const double factor = tin->Info().Factor;
  EXPECT_EQ(mesh.GetHeightFactor(), factor);
  EXPECT_DOUBLE_EQ(mesh.GetUPP(), 2.0);
  const _FRECT& e = mesh.Extent();
  EXPECT_EQ(e.x1, 0);
  EXPECT_EQ(e.y2, 80);
  int inside = 0, outside = 0;
  for (int r = 0; r < 40; ++r)
    for (int c = 0; c < 50; ++c) {
      const _FPOINT centre((c + 0.5) * 2, (r + 0.5) * 2);
      double z = 0;
      if (tin->HeightAt(centre, &z)) {
        ++inside;
        ASSERT_EQ(mesh.Cell(c, r), HxRound(z / mesh.GetHeightFactor())) << c << ", " << r;
        EXPECT_NEAR(mesh.Cell(c, r) * mesh.GetHeightFactor(), 0.3 * centre.x - 0.2 * centre.y + 10, 0.001);
      } else {
        ++outside;
        EXPECT_EQ(mesh.Cell(c, r), kHMeshAbsent) << c << ", " << r;
      }
    }
  EXPECT_GT(inside, 500);
  EXPECT_GT(outside, 500);
  double lo = 0, hi = 0;
  mesh.GetHeightRange(&lo, &hi);
  EXPECT_EQ(mesh.GetMin(), HxRound(lo / mesh.GetHeightFactor()));
  EXPECT_EQ(mesh.GetMax(), HxRound(hi / mesh.GetHeightFactor()));
}

TEST(KvtHMeshFromTin, HeightsBelowTheFloorHaveNoDataWithFlagZero) {
  auto tin = FromTinTestNetwork(-15);  // heights from about -13 to 19
  ASSERT_TRUE(tin);
  for (int flags : {0, 1}) {
    SCOPED_TRACE(flags);
    KvtHMesh mesh;
    ASSERT_EQ(mesh.FromTin(tin.get(), 0, 25, 20, 0, 0, flags, 0.0, nullptr), 1);
    int noData = 0, negative = 0;
    for (int r = 0; r < 20; ++r)
      for (int c = 0; c < 25; ++c) {
        noData += mesh.Cell(c, r) == kHMeshNoData;
        negative += !HMeshIsMarker(mesh.Cell(c, r)) && mesh.Cell(c, r) < 0;
      }
    EXPECT_EQ(noData > 0, flags == 1);
    EXPECT_EQ(negative > 0, flags == 0);
  }
}

TEST(KvtHMeshFromTin, CellSizeInMetres) {
  auto tin = FromTinTestNetwork();
  ASSERT_TRUE(tin);
  KvtHMesh mesh;
  ASSERT_EQ(mesh.FromTin(tin.get(), 1, 0, 0, 7, 5, 0, 0, nullptr), 1);
  EXPECT_EQ(mesh.GetWidth(), 14);  // trunc(100 / 7)
  EXPECT_EQ(mesh.GetHeight(), 16);
  EXPECT_EQ(mesh.GetUPP(), 7);
  // The extent is centred on the frame: 98 x 80 around (50, 40).
  EXPECT_DOUBLE_EQ(mesh.Extent().x1, 1);
  EXPECT_DOUBLE_EQ(mesh.Extent().x2, 99);
  EXPECT_DOUBLE_EQ(mesh.Extent().y1, 0);
  // Each cell holds the network's height at its own centre.
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 14; ++c) {
      const _FPOINT centre(1 + (c + 0.5) * 7, (r + 0.5) * 5);
      double z = 0;
      if (tin->HeightAt(centre, &z)) {
        EXPECT_EQ(mesh.Cell(c, r), HxRound(z / mesh.GetHeightFactor())) << c << ", " << r;
      } else {
        EXPECT_EQ(mesh.Cell(c, r), kHMeshAbsent) << c << ", " << r;
      }
    }
  EXPECT_EQ(mesh.FromTin(tin.get(), 1, 0, 0, 0, 5, 0, 0, nullptr), 0);
}

TEST(KvtHMeshFromTin, RefusalsAndStops) {
  KvtHMesh mesh;
  EXPECT_EQ(mesh.FromTin(nullptr, 0, 10, 10, 0, 0, 0, 0, nullptr), 0);
  auto tin = FromTinTestNetwork();
  ASSERT_TRUE(tin);
  EXPECT_EQ(mesh.FromTin(tin.get(), 0, 0, 10, 0, 0, 0, 0, nullptr), 0);
  FromTinTestStop stop;
  EXPECT_EQ(mesh.FromTin(tin.get(), 0, 10, 10, 0, 0, 0, 0, &stop), 0);
  // Cells too many to hold: refused before any sampling.
  EXPECT_EQ(mesh.FromTin(tin.get(), 0, 1 << 20, 1 << 20, 0, 0, 0, 0, nullptr), 0);
  EXPECT_EQ(mesh.FromTin(tin.get(), 1, 0, 0, 1e-9, 1e-9, 0, 0, nullptr), 0);
  EXPECT_EQ(mesh.FromTin(tin.get(), 1, 0, 0, 0, 10, 0, 0, nullptr), 0) << "a cell width of 0";
  EXPECT_EQ(mesh.FromTin(tin.get(), 1, 0, 0, 10, -1, 0, 0, nullptr), 0) << "a negative cell height";
}

// A grid turned into a network point by cell and sampled back at the same
// cells gives the grid again: the reverse of the full conversion.
TEST(KvtHMeshFromTin, GridThroughTheFullConversionAndBack) {
  auto grid = HMeshFromNorthRows({{12, 15, 11, 9}, {30, 31, 28, 20}, {41, 45, 39, 33}}, 0.001);
  MeshProjectOver over({grid.get()});
  KvtHMeshMgr& project = over.project;
  KvtTin tin;
  ASSERT_EQ(tin.FromMeshGrid(&project, nullptr), 1);
  KvtHMesh back;
  ASSERT_EQ(back.FromTin(&tin, 0, 4, 3, 0, 0, 0, 0, nullptr), 1);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(back.Cell(c, r), grid->Cell(c, r)) << c << ", " << r;
}

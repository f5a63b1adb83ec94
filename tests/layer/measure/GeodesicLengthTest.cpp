// Ground lengths of degree layers judged by GeographicLib's GeodSolve: the
// same square measures the same wherever it lies in the layer's frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "coord/Ellipsoids.h"
#include "coord/ToolRunner.h"
#include "layer/LayerBuilder.h"
#include "layer/measure/Areas.h"

namespace {

// The geodesic lengths GeodSolve gives for the segments of the polyline on
// the ellipsoid; empty when it did not run.
std::vector<double> GeodSolveLengths(const Ellipsoid& e, const std::vector<_FPOINT>& line) {
  std::string input;
  char buf[160], a[40];
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%.17g %.17g %.17g %.17g\n", line[i].y, line[i].x, line[i + 1].y, line[i + 1].x);
    input += buf;
  }
  bool ok = false;
  std::snprintf(a, sizeof a, "%.17g", e.a);
  std::snprintf(buf, sizeof buf, "1/%.17g", e.invF);
  const std::string out = RunTool({"GeodSolve", "-i", "-p", "9", "-e", a, buf}, input, ok);
  std::vector<double> lengths;
  if (!ok) return lengths;
  std::istringstream in(out);
  double azi1 = 0, azi2 = 0, s12 = 0;
  while (in >> azi1 >> azi2 >> s12) lengths.push_back(s12);
  return lengths;
}

double Sum(const std::vector<double>& v) {
  double s = 0;
  for (double d : v) s += d;
  return s;
}

}  // namespace

// A 1°×1° square at 40°N in a layer whose frame is the whole world, at 0°,
// 30°, 90° and 179° of longitude from the frame's centre (and as far west):
// its perimeter is the sum of GeodSolve's geodesics on the layer's ellipsoid.
TEST(GeodesicLength, DegreeSquarePerimeterIsTheGeodesicsWhereverItLies) {
  ASSERT_TRUE(ToolAvailable("GeodSolve")) << "geographiclib-tools is needed (scripts/install-deps.sh)";
  struct Datum {
    int jgd, wgs84;
    const Ellipsoid& e;
  };
  for (const Datum& d : {Datum{1, 1, kWgs84}, Datum{1, 0, kGrs80}, Datum{0, 0, kBessel1841}}) {
    for (double from : {0.0, 30.0, 90.0, 179.0, -31.0, -91.0, -180.0}) {
      KvtLayer layer;
      layer.SetCoordType(2);
      layer.SetJgd(d.jgd);
      layer.InfoForEdit().Wgs84 = static_cast<uint8_t>(d.wgs84);
      layer.SetRotRect(HxRotRect(_FRECT(-180, -90, 180, 90)));
      LayerBuilder b(layer);
      const std::vector<_FPOINT> ring{{from, 40}, {from + 1, 40}, {from + 1, 41}, {from, 41}, {from, 40}};
      const int arc = b.Arc(ring);
      const int p = b.Pol({arc});
      const std::vector<double> want = GeodSolveLengths(d.e, ring);
      ASSERT_EQ(want.size(), 4u);
      double perimeter = 0;
      ASSERT_EQ(GetPolPerimeter(layer, p, perimeter), 1);
      EXPECT_NEAR(perimeter, Sum(want), 1e-9 * Sum(want)) << "square at " << from << " datum " << d.jgd;
      HxArray<double> segments;
      double length = 0;
      ASSERT_EQ(GetArcLength(layer, arc, length, &segments), 1);
      ASSERT_EQ(segments.GetSize(), 4);
      for (int i = 0; i < 4; ++i) EXPECT_NEAR(segments[i], want[static_cast<size_t>(i)], 1e-9 * want[0]) << i;
    }
  }
}

// Segments GeodSolve alone gets right: nearly antipodal points, a pole,
// a step over the antimeridian, and the 3D length with a rise.
TEST(GeodesicLength, HardSegmentsAreGeodSolves) {
  ASSERT_TRUE(ToolAvailable("GeodSolve")) << "geographiclib-tools is needed (scripts/install-deps.sh)";
  KvtLayer layer;
  layer.SetCoordType(2);
  layer.SetJgd(1);
  layer.SetRotRect(HxRotRect(_FRECT(-180, -90, 180, 90)));
  LayerBuilder b(layer);
  const std::vector<_FPOINT> line{{0, 0.5}, {179.7, -0.5}, {179.7, 89.99}, {170, 90}, {-10, 60}, {-10.000001, 60}};
  const int a = b.Arc(line);
  const std::vector<double> want = GeodSolveLengths(kGrs80, line);
  ASSERT_EQ(want.size(), line.size() - 1);
  double length = 0;
  ASSERT_EQ(GetArcLength(layer, a, length, nullptr), 1);
  EXPECT_NEAR(length, Sum(want), 1e-9 * Sum(want));
  std::vector<_FPOINT> risen{{139, 35, 0}, {139.01, 35, 300}};
  const int r = b.Arc(risen);
  ASSERT_EQ(GetArcLength3D(layer, r, length, nullptr), 1);
  const double ground = Sum(GeodSolveLengths(kGrs80, risen));
  EXPECT_NEAR(length, std::hypot(ground, 300.0), 1e-9 * ground);
}

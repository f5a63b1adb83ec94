// The label point search, its arrays kept between scans, gives the point of
// the sweep as first written (PolyScanReference.h), bit for bit, from points
// with skip flags and from rings of device points: on random rings (holes,
// crossings, skipped edges, repeated and horizontal points, points off the
// number line) and on every polygon of the world's countries at 1:110m and
// 1:50m (and 1:10m, see below), read by GDAL and judged inside by GEOS.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "PolyScanReference.h"
#include "geom/PolyScanner.h"
#include "layer/LayerGeosKit.h"
#include "support/ChildProcess.h"

namespace {

struct Parts {
  std::vector<_FPOINT> pts;
  std::vector<uint8_t> skip;
};

// The parts as rings of device points, a ring ending at each skip flag;
// false when a point is no whole number or the last point has no flag.
bool AsDeviceRings(const Parts& p, std::vector<POINT>& points, std::vector<int32_t>& counts) {
  if (p.skip.empty() || !p.skip.back()) return false;
  int32_t n = 0;
  for (size_t i = 0; i < p.pts.size(); ++i) {
    const double x = p.pts[i].x, y = p.pts[i].y;
    if (!(std::fabs(x) < 1e9 && std::fabs(y) < 1e9) || x != std::round(x) || y != std::round(y)) return false;
    points.push_back(POINT{static_cast<int32_t>(x), static_cast<int32_t>(y)});
    ++n;
    if (p.skip[i]) counts.push_back(n), n = 0;
  }
  return true;
}

// The search against the oracle: the same answer and the same bits, from the
// points with their skip flags and, where they are whole, from device rings.
void ExpectSameAsOracle(const Parts& p, const std::string& what) {
  _FPOINT ours(-7, -7), theirs(-7, -7);
  const int n = static_cast<int>(p.pts.size());
  const uint8_t* skip = p.skip.empty() ? nullptr : p.skip.data();
  const int found = LargestTrapezoidCentre(p.pts.data(), skip, n, ours);
  ASSERT_EQ(found, poly_scan_reference::LargestTrapezoidCentre(p.pts.data(), skip, n, theirs)) << what;
  if (found) {
    EXPECT_EQ(std::memcmp(&ours.x, &theirs.x, sizeof ours.x), 0) << what << ": x " << ours.x << " vs " << theirs.x;
    EXPECT_EQ(std::memcmp(&ours.y, &theirs.y, sizeof ours.y), 0) << what << ": y " << ours.y << " vs " << theirs.y;
  }
  std::vector<POINT> points;
  std::vector<int32_t> counts;
  if (!AsDeviceRings(p, points, counts)) return;
  _FPOINT rings(-7, -7);
  ASSERT_EQ(LargestTrapezoidCentre(points.data(), counts.data(), static_cast<int>(counts.size()), rings), found)
      << what << " as device rings";
  if (!found) return;
  EXPECT_EQ(std::memcmp(&rings.x, &theirs.x, sizeof rings.x), 0) << what << " as device rings: x " << rings.x;
  EXPECT_EQ(std::memcmp(&rings.y, &theirs.y, sizeof rings.y), 0) << what << " as device rings: y " << rings.y;
}

// A random ring of `n` points about (cx, cy): star-shaped, or wild (points
// anywhere, so that edges cross), on whole pixels where `grid`.
void AddRing(std::mt19937& rng, Parts& p, double cx, double cy, double r, int n, bool wild, bool grid) {
  std::uniform_real_distribution<double> u(0, 1);
  const size_t from = p.pts.size();
  for (int i = 0; i < n; ++i) {
    double x, y;
    if (wild) {
      x = cx + r * (2 * u(rng) - 1), y = cy + r * (2 * u(rng) - 1);
    } else {
      const double a = (i + 0.8 * u(rng)) * 2 * M_PI / n, rr = r * (0.2 + 0.8 * u(rng));
      x = cx + rr * std::cos(a), y = cy + rr * std::sin(a);
    }
    if (grid) x = std::round(x), y = std::round(y);
    // Now and then the last point again, or one at its height.
    if (i > 0 && u(rng) < 0.05) x = p.pts.back().x, y = p.pts.back().y;
    if (i > 0 && u(rng) < 0.05) y = p.pts.back().y;
    p.pts.emplace_back(x, y, u(rng));
  }
  p.pts.push_back(p.pts[from]);
  p.skip.resize(p.pts.size(), 0);
  p.skip.back() = 1;  // no edge from this ring to the next
}

}  // namespace

TEST(TrapezoidCentreKept, RandomRingsGiveTheOraclesPoint) {
  std::mt19937 rng(99);
  std::uniform_real_distribution<double> u(0, 1);
  for (int trial = 0; trial < 2000; ++trial) {
    Parts p;
    const int rings = 1 + trial % 4;
    const bool grid = trial % 3 == 0;
    const double scale = trial % 5 == 0 ? 1e6 : 100;
    for (int k = 0; k < rings; ++k) {
      // Wild or overlapping rings cross at about the square of their points.
      const bool wild = u(rng) < 0.3;
      const int n = 3 + static_cast<int>(u(rng) * (wild ? 24 : rings == 1 && trial % 7 == 0 ? 400 : 40));
      AddRing(rng, p, scale * u(rng), scale * u(rng), scale * (0.05 + u(rng)), n, wild, grid);
    }
    if (trial % 11 == 0) p.skip.clear();  // every edge, the rings joined
    if (trial % 97 == 0) p.pts[p.pts.size() / 2].x = std::numeric_limits<double>::quiet_NaN();
    if (trial % 89 == 0) p.pts[1].y = std::numeric_limits<double>::infinity();
    ExpectSameAsOracle(p, "trial " + std::to_string(trial));
    if (HasFatalFailure()) return;
  }
}

// A huge polygon between small ones (the kept arrays let go) and the scan
// that shares the arrays keep to the oracle too.
TEST(TrapezoidCentreKept, AHugePolygonBetweenSmallOnes) {
  std::mt19937 rng(7);
  Parts small, huge;
  AddRing(rng, small, 0, 0, 50, 30, true, false);
  for (int i = 0; i < 100000; ++i) {  // a circle: two edges in every slab
    const double a = i * 2 * M_PI / 100000;
    huge.pts.emplace_back(std::round(1e5 * std::cos(a)), std::round(1e5 * std::sin(a)));
  }
  std::vector<_FPOINT> traps, again;
  const int n = static_cast<int>(small.pts.size());
  ASSERT_GT(PolyScanner::Scan(small.pts.data(), small.skip.data(), n, traps), 0);
  ExpectSameAsOracle(small, "small");
  ExpectSameAsOracle(huge, "huge");
  ExpectSameAsOracle(small, "small after huge");
  ASSERT_EQ(PolyScanner::Scan(small.pts.data(), small.skip.data(), n, again), static_cast<int>(traps.size() / 5));
  EXPECT_EQ(std::memcmp(again.data(), traps.data(), traps.size() * sizeof(_FPOINT)), 0);
}

namespace {

// The polygons of a TopoJSON file of countries, as GDAL's ogr2ogr reads them,
// collected by GEOS.
// `path`: the file, by default the test data's world/<name>.json.
GEOSGeometry* ReadCountries(LayerGeosKit& g, const std::string& name, std::string path = {}) {
  const char* data = std::getenv("KVT_TEST_DATA");
  const char* tmp = std::getenv("KVT_TEST_TMP");
  if (!data || !tmp) ADD_FAILURE() << "KVT_TEST_DATA and KVT_TEST_TMP must be set";
  if (!data || !tmp) return nullptr;
  const std::filesystem::path dir = std::filesystem::path(tmp) / "trapezoid-centre";
  std::filesystem::create_directories(dir);
  const std::filesystem::path json = dir / (name + ".geojson"), log = dir / (name + ".log");
  std::filesystem::remove(json);
  if (path.empty()) path = std::string(data) + "/world/" + name + ".json";
  const int rc = testproc::Run({"/usr/bin/ogr2ogr", "-f", "GeoJSON", json.string(), path, "countries"}, log);
  if (rc != 0) ADD_FAILURE() << "ogr2ogr of " << name << " failed (" << rc << "): is gdal-bin installed?";
  if (rc != 0) return nullptr;
  std::ifstream in(json);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  GEOSGeoJSONReader* reader = GEOSGeoJSONReader_create_r(g.h);
  GEOSGeometry* all = GEOSGeoJSONReader_readGeometry_r(g.h, reader, text.c_str());
  GEOSGeoJSONReader_destroy_r(g.h, reader);
  if (!all) ADD_FAILURE() << "GEOS read none of " << json;
  return all;
}

void AddGeosRing(LayerGeosKit& g, const GEOSGeometry* ring, double k, double dx, double dy, bool device,
                 Parts& p) {
  const GEOSCoordSequence* s = GEOSGeom_getCoordSeq_r(g.h, ring);
  unsigned n = 0;
  GEOSCoordSeq_getSize_r(g.h, s, &n);
  for (unsigned i = 0; i < n; ++i) {
    double x = 0, y = 0;
    GEOSCoordSeq_getXY_r(g.h, s, i, &x, &y);
    // In degrees, or as the painter's device points of a 1024 x 512 world.
    if (device) x = std::round((x + dx) * k), y = std::round((dy - y) * k);
    p.pts.emplace_back(x, y);
  }
  p.skip.resize(p.pts.size(), 0);
  if (!p.skip.empty()) p.skip.back() = 1;
}

}  // namespace

TEST(TrapezoidCentreKept, EveryCountryPolygonGivesTheOraclesPointInsideIt) {
  LayerGeosKit g;
  // 1:10m (some minutes under the sanitizers) when KVT_WORLD_10M names
  // countries-10m.json of world-atlas 2.0.2.
  std::vector<std::pair<std::string, std::string>> levels{{"countries-110m", ""}, {"countries-50m", ""}};
  const char* tenth = std::getenv("KVT_WORLD_10M");
  if (tenth && *tenth) levels.emplace_back("countries-10m", tenth);
  else std::printf("the countries at 1:10m are searched too with KVT_WORLD_10M naming countries-10m.json\n");
  for (const auto& [name, path] : levels) {
    GEOSGeometry* all = ReadCountries(g, name, path);
    ASSERT_NE(all, nullptr) << name;
    int polygons = 0, inside = 0;
    for (int f = 0; f < GEOSGetNumGeometries_r(g.h, all); ++f) {
      const GEOSGeometry* country = GEOSGetGeometryN_r(g.h, all, f);
      for (int k = 0; k < GEOSGetNumGeometries_r(g.h, country); ++k) {
        const GEOSGeometry* poly = GEOSGetGeometryN_r(g.h, country, k);
        if (GEOSGeomTypeId_r(g.h, poly) != GEOS_POLYGON || GEOSisEmpty_r(g.h, poly) == 1) continue;
        for (const bool device : {false, true}) {
          Parts p;
          AddGeosRing(g, GEOSGetExteriorRing_r(g.h, poly), 1024 / 360.0, 180, 90, device, p);
          for (int h = 0; h < GEOSGetNumInteriorRings_r(g.h, poly); ++h)
            AddGeosRing(g, GEOSGetInteriorRingN_r(g.h, poly, h), 1024 / 360.0, 180, 90, device, p);
          const std::string what = std::string(name) + " feature " + std::to_string(f) + " part " +
                                   std::to_string(k) + (device ? " in pixels" : " in degrees");
          ExpectSameAsOracle(p, what);
          double area = 0;
          GEOSArea_r(g.h, poly, &area);
          if (device || !(area > 0)) continue;  // the atlas has parts of one point
          ++polygons;
          _FPOINT at;
          ASSERT_EQ(LargestTrapezoidCentre(p.pts.data(), p.skip.data(), static_cast<int>(p.pts.size()), at), 1)
              << what;
          GEOSGeometry* pt = g.Point(at);
          if (GEOSCovers_r(g.h, poly, pt) == 1) ++inside;
          else ADD_FAILURE() << what << ": " << at.x << ", " << at.y << " is outside the polygon";
          GEOSGeom_destroy_r(g.h, pt);
        }
      }
    }
    EXPECT_GT(polygons, 200) << name;
    EXPECT_EQ(inside, polygons) << name;
    GEOSGeom_destroy_r(g.h, all);
  }
}

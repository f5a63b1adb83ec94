// The label point of every country polygon of world-atlas at 1:110m, 1:50m
// and 1:10m, as a fill hands its rings: device points of a 1024 x 512 world,
// each polygon's outer ring and holes one after another. The TopoJSON files
// are read by GDAL's ogr2ogr and GEOS; 1:110m is in the tree's test data,
// 1:50m and 1:10m in $KVT_BENCH_DATA (scripts/make-bench-data.sh).
#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BenchTools.h"
#include "geom/PolyScanner.h"

namespace {

// Times LargestTrapezoidCentre over country polygons, with all reading done before the timed loop.
// CountryPolygons turns a TopoJSON file into GeoJSON with ogr2ogr, parses that with GEOS and has
// AddRing flatten each polygon into one of these records: the points of its rings end to end, and
// one count per ring, outer ring first. Only the counts tell where a ring ends, so both vectors
// must grow together.
struct DeviceRings {
  std::vector<POINT> points;
  std::vector<int32_t> counts;
};

// Both axes use 1024/360 pixels a degree, with y growing southwards: 10°E 50°N gives 190 * 2.844 =
// 540 and 40 * 2.844 = 114. GEOS rings are closed, so the first point comes again at the end and
// is counted.
void AddRing(GEOSContextHandle_t h, const GEOSGeometry* ring, DeviceRings& out) {
  const GEOSCoordSequence* s = GEOSGeom_getCoordSeq_r(h, ring);
  unsigned n = 0;
  GEOSCoordSeq_getSize_r(h, s, &n);
  const double k = 1024 / 360.0;
  for (unsigned i = 0; i < n; ++i) {
    double x = 0, y = 0;
    GEOSCoordSeq_getXY_r(h, s, i, &x, &y);
    out.points.push_back(POINT{static_cast<LONG>(std::lround((x + 180) * k)), static_cast<LONG>(std::lround((90 - y) * k))});
  }
  out.counts.push_back(static_cast<int32_t>(n));
}

// The polygons of a level; empty when its file is missing or unread.
std::vector<DeviceRings> CountryPolygons(const std::string& level) {
  const char* dir = std::getenv("KVT_BENCH_DATA");
  std::string json = (dir && *dir ? std::string(dir) : std::string(KVT_SOURCE_DIR) + "/build/bench-data") +
                     "/countries-" + level + ".json";
  if (level == "110m") json = std::string(KVT_SOURCE_DIR) + "/tests/data/world/countries-110m.json";
  const std::filesystem::path out = std::filesystem::temp_directory_path() / ("kvt-trapezoid-" + level + ".geojson");
  // ogr2ogr's GeoJSON driver does not overwrite an existing file, so a leftover would fail the
  // run.
  std::filesystem::remove(out);
  std::vector<DeviceRings> polygons;
  if (BenchRunTool({"ogr2ogr", "-f", "GeoJSON", out.string(), json, "countries"}, true) != 0) return polygons;
  std::ifstream in(out);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(out);
  GEOSContextHandle_t h = GEOS_init_r();
  GEOSGeoJSONReader* reader = GEOSGeoJSONReader_create_r(h);
  GEOSGeometry* all = GEOSGeoJSONReader_readGeometry_r(h, reader, text.c_str());
  GEOSGeoJSONReader_destroy_r(h, reader);
  // Text that does not parse gives a null geometry, and the list stays empty.
  for (int f = 0; all && f < GEOSGetNumGeometries_r(h, all); ++f) {
    const GEOSGeometry* country = GEOSGetGeometryN_r(h, all, f);
    // GEOS treats a plain polygon as a collection of one, so polygons and multipolygons take the
    // same path.
    for (int p = 0; p < GEOSGetNumGeometries_r(h, country); ++p) {
      const GEOSGeometry* poly = GEOSGetGeometryN_r(h, country, p);
      if (GEOSGeomTypeId_r(h, poly) != GEOS_POLYGON || GEOSisEmpty_r(h, poly) == 1) continue;
      DeviceRings rings;
      AddRing(h, GEOSGetExteriorRing_r(h, poly), rings);
      for (int r = 0; r < GEOSGetNumInteriorRings_r(h, poly); ++r) AddRing(h, GEOSGetInteriorRingN_r(h, poly, r), rings);
      polygons.push_back(std::move(rings));
    }
  }
  // The parts and rings above are borrowed from this geometry, so it alone is destroyed, before
  // its context.
  if (all) GEOSGeom_destroy_r(h, all);
  GEOS_finish_r(h);
  return polygons;
}

void BM_CountryLabelPoints(benchmark::State& state, const char* level) {
  const std::vector<DeviceRings> polygons = CountryPolygons(level);
  if (polygons.empty()) {
    state.SkipWithError("no countries: is gdal-bin installed and $KVT_BENCH_DATA made?");
    return;
  }
  size_t points = 0;
  for (const DeviceRings& p : polygons) points += p.points.size();
  for (auto _ : state) {
    double sum = 0;
    for (const DeviceRings& p : polygons) {
      _FPOINT at;
      // The point is read only after a true return; the sum gives the results a use, which keeps
      // the calls from being optimised away.
      if (LargestTrapezoidCentre(p.points.data(), p.counts.data(), static_cast<int>(p.counts.size()), at))
        sum += at.x + at.y;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["polygons"] = static_cast<double>(polygons.size());
  // Items are ring points, closing points included, so the rate reads as points per second.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(points));
}
BENCHMARK_CAPTURE(BM_CountryLabelPoints, 110m, "110m")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CountryLabelPoints, 50m, "50m")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CountryLabelPoints, 10m, "10m")->Unit(benchmark::kMicrosecond);

}  // namespace

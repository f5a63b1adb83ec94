// Our projections and geodesics against PROJ (cs2cs) and GeographicLib
// (GeodSolve): the check points stored in tests/data/coord/checkpoints.csv,
// and the same points run through the tools again when they are installed.
#include "ToolRunner.h"

#include "coord/EpsgCrs.h"
#include "coord/Geodesic.h"
#include "coord/Mercator.h"
#include "coord/PlaneRect.h"
#include "coord/ProjectionEntry.h"
#include "coord/TokyoJgd.h"
#include "coord/UtmZones.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

constexpr double kMetre = 0.001;       // projections agree to 1 mm
constexpr double kGeodesicRel = 1e-9;  // geodesics to 1e-9 relative...
// ...but never finer than what the iteration resolves: it stops when the
// longitude difference changes by at most 5e-12 rad, 3e-5 m on the ground.
constexpr double kGeodesicFloor = 5e-5;
constexpr double kDegreeMm = 1e-8;     // about 1 mm in degrees

// A geod row holds latitude, longitude, latitude, longitude in in[]; the other kinds hold
// longitude, then latitude, and use two slots. The code is an EPSG number for tm and utm, and the
// number of an ellipsoid, 1 to 3, for geod.
struct Row {
  std::string kind;
  int code = 0;
  double in[4] = {};
  double out[2] = {};
};

std::vector<Row> Rows() {
  std::vector<Row> rows;
  for (const auto& f : ReadCsv("coord/checkpoints.csv")) {
    // The first output is field 6, so a row needs seven fields; the second may be missing, as a
    // distance is a single number.
    if (f.size() < 7) continue;
    Row r;
    r.kind = f[0];
    r.code = std::stoi(f[1]);
    for (int i = 0; i < 4; ++i) r.in[i] = f[2 + i].empty() ? 0.0 : std::stod(f[2 + i]);
    r.out[0] = std::stod(f[6]);
    r.out[1] = f.size() > 7 && !f[7].empty() ? std::stod(f[7]) : 0.0;
    rows.push_back(r);
  }
  return rows;
}

// Our answer for a row, in the order of the stored outputs.
void Ours(const Row& r, double out[2]) {
  if (r.kind == "tm") {
    EpsgCrs crs(r.code);
    _FPOINT plane;
    PlaneRectConverter::Get().Forward(crs.Kei, crs.Datum ? 1 : 0, _FPOINT(r.in[0], r.in[1]), plane);
    out[0] = plane.y;  // the EPSG plane systems give northing first
    out[1] = plane.x;
  } else if (r.kind == "utm") {
    EpsgCrs crs(r.code);
    _FPOINT utm;
    LonLatToUtmAt(_FPOINT(r.in[0], r.in[1]), utm, UtmCentralMeridian(crs.Zone), 1, nullptr);
    out[0] = utm.x;
    out[1] = r.in[1] < 0 ? utm.y + 10000000.0 : utm.y;  // our UTM has no southern false northing
  } else if (r.kind == "merc") {
    MercatorParams m;
    // Two equal axes make this the spherical form, which is what EPSG:3857 uses.
    m.Set(6378137.0, 6378137.0, 0.0, 0.0, 0.0, 0.0, nullptr);
    _FPOINT xy;
    m.Forward(_FPOINT(r.in[0], r.in[1]), xy);
    out[0] = xy.x;
    out[1] = xy.y;
  } else if (r.kind == "helmert") {
    double lat, lon;
    TokyoToJgd2000Helmert(r.in[1], r.in[0], &lat, &lon);
    out[0] = lon;
    out[1] = lat;
  } else if (r.kind == "geod") {
    out[0] = GeodesicDistance(r.in[0], r.in[1], r.in[2], r.in[3], r.code);
    out[1] = 0.0;
  }
}

void ExpectAgree(const Row& r, const double ours[2], const double theirs[2], const char* source) {
  // The relative bound takes over from the floor at 50 km (5e-5 / 1e-9): 1 km is held to 0.05 mm,
  // 250 km to 0.25 mm.
  if (r.kind == "geod") {
    EXPECT_NEAR(ours[0], theirs[0], std::max(theirs[0] * kGeodesicRel, kGeodesicFloor)) << source << " code " << r.code;
  } else if (r.kind == "helmert") {
    EXPECT_NEAR(ours[0], theirs[0], kDegreeMm) << source;
    EXPECT_NEAR(ours[1], theirs[1], kDegreeMm) << source;
  } else {
    EXPECT_NEAR(ours[0], theirs[0], kMetre) << source << " " << r.kind << " " << r.code << " " << r.in[0];
    EXPECT_NEAR(ours[1], theirs[1], kMetre) << source << " " << r.kind << " " << r.code << " " << r.in[0];
  }
}

std::vector<double> Numbers(const std::string& line) {
  std::vector<double> v;
  std::stringstream s(line);
  std::string token;
  while (s >> token) {
    try {
      v.push_back(std::stod(token));
    } catch (...) {
      // A token that is not a number, such as the * cs2cs prints for a failed point, keeps its
      // place as NAN, which then fails any EXPECT_NEAR; dropping it would shift later values into
      // the wrong slot.
      v.push_back(NAN);
    }
  }
  return v;
}

// Fixed notation with twelve decimals hands the tools degrees to about 0.1 micrometre, where the
// stream's default of six significant digits would lose tens of metres.
std::string Fixed(double x) {
  std::ostringstream s;
  s.precision(12);
  s << std::fixed << x;
  return s.str();
}

// The tool's answer for one row, or false when the tool is missing or failed.
bool Theirs(const Row& r, double out[2]) {
  std::vector<std::string> argv;
  std::string input;
  if (r.kind == "geod") {
    if (!ToolAvailable("GeodSolve")) return false;
    // Slot 0 is a filler, since ellipsoid codes count from 1; each text is the semi-major axis
    // followed by the flattening, split into two arguments below.
    const char* ell[4] = {"", "6378137 0.0033528106811823189", "6378137 0.0033528106647474805",
                          "6377397.155 0.0033427731799399794"};
    std::stringstream e(ell[r.code]);
    std::string a, f;
    e >> a >> f;
    argv = {"GeodSolve", "-i", "-e", a, f, "-p", "9"};
    input = Fixed(r.in[0]) + " " + Fixed(r.in[1]) + " " + Fixed(r.in[2]) + " " + Fixed(r.in[3]) + "\n";
  } else {
    if (!ToolAvailable("cs2cs")) return false;
    argv = {"cs2cs", "-f", "%.10f"};
    if (r.kind == "tm") {
      // The geographic system has the same datum as the plane system, so that no datum shift
      // enters the comparison: 2451 pairs with 4612, 6677 with 6668 and 30169 with 4301.
      const char* geo = r.code >= 30000 ? "EPSG:4301" : (r.code < 3000 ? "EPSG:4612" : "EPSG:6668");
      argv.insert(argv.end(), {geo, "EPSG:" + std::to_string(r.code)});
      // EPSG geographic systems take latitude first, so the stored longitude and latitude change
      // places.
      input = Fixed(r.in[1]) + " " + Fixed(r.in[0]) + "\n";
    } else if (r.kind == "utm") {
      argv.insert(argv.end(), {(r.code >= 6688 && r.code <= 6692) ? "EPSG:6668" : "EPSG:4326",
                               "EPSG:" + std::to_string(r.code)});
      input = Fixed(r.in[1]) + " " + Fixed(r.in[0]) + "\n";
    } else if (r.kind == "merc") {
      argv.insert(argv.end(), {"EPSG:4326", "EPSG:3857"});
      input = Fixed(r.in[1]) + " " + Fixed(r.in[0]) + "\n";
    } else {
      argv.insert(argv.end(), {"+proj=longlat", "+ellps=bessel", "+towgs84=-146.414,507.337,680.507", "+to",
                               "+proj=longlat", "+ellps=GRS80", "+towgs84=0,0,0"});
      // Plain +proj=longlat strings take longitude first, unlike the EPSG systems above, and give
      // it first too, as Ours does.
      input = Fixed(r.in[0]) + " " + Fixed(r.in[1]) + "\n";
    }
  }
  bool ok = false;
  const std::vector<double> v = Numbers(RunTool(argv, input, ok));
  if (!ok) return false;
  if (r.kind == "geod") {
    // With -i GeodSolve prints the two azimuths and then the distance, which is why the third
    // number is taken.
    if (v.size() < 3) return false;
    out[0] = v[2];
    out[1] = 0.0;
  } else {
    if (v.size() < 2) return false;
    out[0] = v[0];
    out[1] = v[1];
  }
  return true;
}

}  // namespace

TEST(Oracle, storedCheckPointsAgreeWithinOneMillimetre) {
  const auto rows = Rows();
  // Without this count an empty or shortened file would pass, as the loop would have little or
  // nothing to compare.
  ASSERT_GT(rows.size(), 150u);
  for (const Row& r : rows) {
    double ours[2];
    Ours(r, ours);
    ExpectAgree(r, ours, r.out, "stored");
  }
}

TEST(Oracle, toolsAgreeOnTheSamePoints) {
  if (!ToolAvailable("cs2cs") || !ToolAvailable("GeodSolve")) GTEST_SKIP() << "cs2cs or GeodSolve not installed";
  int compared = 0;
  const auto rows = Rows();
  // Every fifth point keeps the run short; each kind is still reached.
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    // The thinning touches tm rows alone, by their index in the whole table; rows of the other
    // kinds all run.
    if (r.kind == "tm" && i % 5 != 0) continue;
    double ours[2], theirs[2];
    Ours(r, ours);
    ASSERT_TRUE(Theirs(r, theirs)) << r.kind << " " << r.code;
    ExpectAgree(r, ours, theirs, "tool");
    ++compared;
  }
  EXPECT_GT(compared, 40);
}

TEST(Oracle, geodesicDestinationsLieAtTheirDistance) {
  if (!ToolAvailable("GeodSolve")) GTEST_SKIP() << "GeodSolve not installed";
  struct Case { double lat, lon, dist, az; } cases[] = {
      {35.0, 135.0, 10000.0, 30.0}, {43.0, 141.3, 250000.0, 200.0}, {26.2, 127.7, 1000.0, 90.0}, {-33.9, 151.2, 50000.0, 315.0}};
  for (auto c : cases) {
    double lat, lon;
    // Our destination goes back through GeodSolve's inverse on the same ellipsoid, and the
    // distance has to come out as asked; the azimuth is not compared.
    GeodesicDestination(c.lat, c.lon, c.dist, c.az, &lat, &lon, 1);
    bool ok = false;
    const std::string out = RunTool({"GeodSolve", "-i", "-e", "6378137", "0.0033528106811823189", "-p", "9"},
                                    Fixed(c.lat) + " " + Fixed(c.lon) + " " + Fixed(lat) + " " + Fixed(lon) + "\n", ok);
    ASSERT_TRUE(ok);
    const auto v = Numbers(out);
    ASSERT_GE(v.size(), 3u);
    EXPECT_NEAR(v[2], c.dist, std::max(c.dist * kGeodesicRel, kGeodesicFloor));
  }
}

// What the process-wide measuring switches change: GeodesicEllipsoid turns
// ground lengths of degree frames from UTM plane lengths into ellipsoidal
// ones (reference values from PROJ's geod and proj, GRS80 and Bessel), and
// LayerGeometryMode stays 0 (nothing sets it).
#include "coord/CoordInfo.h"
#include "coord/FrameConvert.h"
#include "coord/Geodesic.h"
#include "coord/ProjectionEntry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A degree frame over the grid square 5339 (Tokyo), on JGD2000 or on the
// Tokyo datum (Bessel).
CoordInfo TokyoFrame(int jgd) {
  CoordInfo f;
  EXPECT_EQ(f.SetFromSheetName(u"5339"), 1);
  f.SetJgd(jgd);
  f.Update();
  return f;
}

struct GeodesicScope {
  explicit GeodesicScope(int code) { SetGeodesicEllipsoid(code); }
  ~GeodesicScope() { SetGeodesicEllipsoid(0); }
};

}  // namespace

TEST(GeodesicSetting, GroundDistanceFollowsTheSwitch) {
  const _FPOINT a(139.70, 35.68), b(139.72, 35.69);
  struct Case {
    int geodesic;
    int jgd;
    double metres;  // geod -I / proj +proj=utm +zone=54
  } cases[] = {
      {0, 1, 2122.870770},  // UTM zone 54 on GRS80
      {1, 1, 2123.363589},  // ellipsoidal, GRS80
      {5, 1, 2123.363589},
      {1, 0, 2123.117762},  // ellipsoidal, Bessel
      {-1, 1, 2122.870770},  // only values above 0 switch
  };
  for (const Case& c : cases) {
    GeodesicScope scope(c.geodesic);
    const CoordInfo f = TokyoFrame(c.jgd);
    double d = 0;
    ASSERT_EQ(f.GroundDistance(a, b, d), 1);
    EXPECT_NEAR(d, c.metres, 1e-3) << c.geodesic << " " << c.jgd;
  }
}

TEST(GeodesicSetting, PolylineLengthTakesTheSwitchAsItsEllipsoid) {
  HxArray<_FPOINT> line;
  line.Add(_FPOINT(139.70, 35.68));
  line.Add(_FPOINT(139.72, 35.69));
  const CoordInfo f = TokyoFrame(1);
  struct Case {
    int geodesic;
    int ellipsoid;  // passed by the caller
    double metres;
  } cases[] = {
      {1, 0, 2123.363589},  // the switch's code: GRS80
      {3, 0, 2123.117762},  // the switch's code: Bessel
      {3, 1, 2123.363589},  // the caller's code wins
  };
  for (const Case& c : cases) {
    GeodesicScope scope(c.geodesic);
    double total = 0;
    ASSERT_EQ(PolylineLength(f, line, total, nullptr, c.ellipsoid), 1);
    EXPECT_NEAR(total, c.metres, 1e-3) << c.geodesic << " " << c.ellipsoid;
  }
}

TEST(GeodesicSetting, MetresToDegreesCoverTheLengthTheSwitchMeasures) {
  const CoordInfo f = TokyoFrame(1);
  const _FPOINT p(139.71, 35.685);
  for (int geodesic : {0, 1}) {
    GeodesicScope scope(geodesic);
    double dx = 0, dy = 0;
    ASSERT_EQ(f.MetersToDegLength(1000.0, &dx, &dy, &p), 1);
    const _FPOINT w(p.x - dx / 2, p.y), e(p.x + dx / 2, p.y), s(p.x, p.y - dy / 2), n(p.x, p.y + dy / 2);
    double across = 0, along = 0;
    if (geodesic) {
      across = GeodesicDistance(w.y, w.x, e.y, e.x, 1);
      along = GeodesicDistance(s.y, s.x, n.y, n.x, 1);
    } else {
      _FPOINT a, b;
      f.DegToUtm(w, a, -1);
      f.DegToUtm(e, b, -1);
      across = std::hypot(a.x - b.x, a.y - b.y);
      f.DegToUtm(s, a, -1);
      f.DegToUtm(n, b, -1);
      along = std::hypot(a.x - b.x, a.y - b.y);
    }
    EXPECT_NEAR(across, 1000.0, 1e-6) << geodesic;
    EXPECT_NEAR(along, 1000.0, 1e-6) << geodesic;
  }
  // The two ways differ by the UTM scale near the zone's edge.
  double plain = 0, ellipsoidal = 0;
  f.MetersToDegLength(1000.0, &plain, nullptr, &p);
  {
    GeodesicScope scope(1);
    f.MetersToDegLength(1000.0, &ellipsoidal, nullptr, &p);
  }
  EXPECT_GT(std::fabs(plain - ellipsoidal), 1e-8);
}

TEST(GeodesicSetting, LayerGeometryModeStaysZero) {
  EXPECT_EQ(GetLayerGeometryMode(), 0);
  ResetLayerGeometryMode();
  EXPECT_EQ(GetLayerGeometryMode(), 0);
}

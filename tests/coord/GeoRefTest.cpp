/*
 * Checks both ways between GeoTIFF georeferencing and a CoordInfo frame. Reading starts with a
 * GeoRefInfo that holds a tie point with pixel size or a matrix, plus codes and texts; ToCoordInfo
 * takes the image size in pixels, fills the frame and returns flags, or 0 when it cannot place the
 * image. It also writes back into the record, for instance the model type it guessed. Writing
 * starts with a frame given to GeoTiffCrsInfo::FromCoordInfo, after which SetPlaneRectParams can
 * add the projection's parameters. The writer's citations also depend on a setting in the
 * configuration file.
 */
#include "coord/GeoRef.h"
#include "coord/WebMercator.h"
#include "util/HxConf.h"
#include "util/HxTestDir.h"

#include <gtest/gtest.h>

#include "PackedValue.h"

namespace {

// Builds a record whose tie point is the upper-left corner of the image unless rasterType says
// otherwise. The scale is positive on both axes although rows run downwards: from y = 36, 1000
// rows of 0.001 reach 35.
GeoRefInfo Tie(double x, double y, double scale) {
  GeoRefInfo g;
  g.hasTiePoint = g.hasPixelScale = 1;
  g.modelPoint = _FPOINT(x, y);
  g.pixelScale = _FPOINT(scale, scale, 0);
  return g;
}

}  // namespace

TEST(GeoRef, modelTypeGuessedFromExtent) {
  GeoRefInfo deg = Tie(139.0, 36.0, 0.001);
  CoordInfo f;
  EXPECT_EQ(deg.ToCoordInfo(f, 1000, 1000), 1);
  EXPECT_EQ(deg.modelType, 2);
  _FRECT b;
  f.GetBounds(b);
  EXPECT_NEAR(b.x1, 139.0, 1e-12);
  EXPECT_NEAR(b.y1, 35.0, 1e-12);
  EXPECT_NEAR(b.x2, 140.0, 1e-12);
  EXPECT_NEAR(b.y2, 36.0, 1e-12);

  // No model type is given, and -30000 cannot be a longitude, so the frame becomes a plane. Bit 4
  // stays clear because nothing in the record names a projection.
  GeoRefInfo plane = Tie(-30000, -20000, 1.0);
  CoordInfo p;
  const int flags = plane.ToCoordInfo(p, 1000, 1000);
  EXPECT_EQ(flags & 4, 0);
  EXPECT_EQ(p.GetType(), 1);
  p.GetBounds(b);
  EXPECT_EQ(b.x1, -30000.0);
  EXPECT_EQ(b.y1, -21000.0);
  GeoRefInfo none;
  EXPECT_EQ(none.ToCoordInfo(p, 10, 10), 0);
}

TEST(GeoRef, projectedCodesAndOrigins) {
  // 32767 is GeoTIFF's user-defined code, so the zone has to come from the natural origin.
  // 139.8333, 36 is the origin of zone 9 (139 degrees 50 minutes) within a small tolerance. 139.5
  // belongs to no zone and gives kei 0, yet bit 4 and zoneByOrigin are still set: neither proves
  // that a zone was found.
  struct Case { int pcs; double olon, olat; int kei, datum, flag4, byOrigin; } cases[] = {
      {6677, 0, 0, 9, 2, 4, 0}, {2451, 0, 0, 9, 1, 4, 0}, {30169, 0, 0, 9, 0, 4, 0},
      {32767, 139.8333, 36.0, 9, 0, 4, 1}, {32767, 139.5, 36.0, 0, 0, 4, 1}};
  for (auto c : cases) {
    GeoRefInfo g = Tie(-30000, -20000, 1.0);
    g.modelType = 1;
    g.projectedCsType = c.pcs;
    g.natOriginLon = c.olon;
    g.natOriginLat = c.olat;
    CoordInfo f;
    const int flags = g.ToCoordInfo(f, 100, 100);
    EXPECT_EQ(f.GetRectKei(), c.kei) << c.pcs;
    EXPECT_EQ(f.GetDatum(), c.datum) << c.pcs;
    EXPECT_EQ(flags & 4, c.flag4) << c.pcs;
    EXPECT_EQ(g.zoneByOrigin, c.byOrigin) << c.pcs;
  }
  GeoRefInfo utm = Tie(400000, 3900000, 1.0);
  utm.modelType = 1;
  // The projection code alone is enough for the zone: 16054 gives UTM zone 54.
  utm.projection = 16054;
  CoordInfo f;
  EXPECT_NE(utm.ToCoordInfo(f, 100, 100) & 4, 0);
  EXPECT_EQ(f.GetUtmZone(), 54);
}

TEST(GeoRef, datumTextsAndMercatorMarker) {
  GeoRefInfo g = Tie(139.0, 36.0, 0.001);
  g.paramText = u"JGD2011 / Japan Plane Rectangular CS IX";
  CoordInfo f;
  g.ToCoordInfo(f, 100, 100);
  EXPECT_EQ(f.GetDatum(), 2);
  GeoRefInfo h = Tie(139.0, 36.0, 0.001);
  h.paramText = u"GCS_JGD_2000";
  // The datum comes from the parameter text, not from "Tokyo" here. The marker after the @ is cut
  // off once it has set the Web Mercator flag, so pageText changes during the call.
  h.pageText = u"Tokyo@Pseudo-Mercator";
  CoordInfo m;
  h.ToCoordInfo(m, 100, 100);
  EXPECT_EQ(m.GetDatum(), 1);
  EXPECT_EQ(m.IsWebMercator(), 1);
  EXPECT_EQ(h.pageText, u"Tokyo");
  // The same frame given a file without the marker is no longer drawn in Web Mercator.
  GeoRefInfo plain = Tie(139.0, 36.0, 0.001);
  plain.ToCoordInfo(m, 100, 100);
  EXPECT_EQ(m.IsWebMercator(), 0);
}

TEST(GeoRef, transformMatrix) {
  GeoRefInfo g;
  g.modelType = 1;
  g.hasTransform = 1;
  // The matrix is stored by rows, with the offsets in elements 3 and 7. Column 100 lies at 1000 +
  // 2 * 100 = 1200 and row 50 at 5000 - 2 * 50 = 4900.
  g.transform[0] = 2.0;
  g.transform[3] = 1000.0;
  g.transform[5] = -2.0;
  g.transform[7] = 5000.0;
  CoordInfo f;
  ASSERT_NE(g.ToCoordInfo(f, 100, 50), 0);
  _FRECT b;
  f.GetBounds(b);
  EXPECT_EQ(b.x1, 1000.0);
  EXPECT_EQ(b.x2, 1200.0);
  EXPECT_EQ(b.y1, 4900.0);
  EXPECT_EQ(b.y2, 5000.0);
  EXPECT_EQ(V(f.Info().RectRotated), 0);
  EXPECT_EQ(g.GetRotation(), 0.0);
}

TEST(GeoRef, writerRecords) {
  GeoTiffCrsInfo w;
  CoordInfo paper;
  w.FromCoordInfo(&paper, 100, 100);
  EXPECT_EQ(w.HasFrame(), 0);
  CoordInfo plane;
  plane.SetCoordType(1);
  plane.SetJgd(1);
  w.FromCoordInfo(&plane, 100, 100);
  EXPECT_EQ(w.HasFrame(), 1);
  EXPECT_EQ(w.geodeticDatum, 6612);
  EXPECT_STREQ(w.citation, "Transverse Mercator; Japan Geodetic Datum 2000; GRS80|");
  // Needs the record already filled by FromCoordInfo. The zone is then written as a user-defined
  // system (32767) with its origin and scale spelled out.
  w.SetPlaneRectParams(1);
  EXPECT_EQ(w.tmSet, 1);
  EXPECT_EQ(w.projectedCs, 32767);
  EXPECT_NEAR(w.natOriginLon, 139.8333333333, 1e-9);
  EXPECT_EQ(w.scaleAtNatOrigin, 0.9999);
  // A rotated frame gets a transformation matrix.
  CoordInfo turned;
  turned.SetCoordType(1);
  // A reference, so that the edits reach the frame itself; Update follows once they are complete.
  // The corners run from lower left through upper left and upper right to lower right, which makes
  // (-50, 50) the place of pixel (0, 0) and the image turned by 45 degrees.
  _COORDINFO& c = turned.InfoForEdit();
  c.CornersFree = 1;
  c.RectQP[0] = _FPOINT(0, 0);
  c.RectQP[1] = _FPOINT(-50, 50);
  c.RectQP[2] = _FPOINT(50, 150);
  c.RectQP[3] = _FPOINT(100, 100);
  turned.Update();
  GeoTiffCrsInfo t;
  t.FromCoordInfo(&turned, 100, 50);
  EXPECT_EQ(t.hasTransform, 1);
  EXPECT_NEAR(t.transform[3], -50.0, 1e-9);  // pixel (0, 0) is the upper-left corner
  EXPECT_EQ(t.transform[15], 1.0);
}

TEST(GeoRef, pixelIsPointNamesThePixelCentre) {
  // GDAL's reading: the tie point is the centre of pixel (0, 0), whose corner
  // lies half a pixel to the left and half a pixel up.
  GeoRefInfo g = Tie(-9999.5, -39000.5, 1.0);
  g.modelType = 1;
  g.rasterType = 2;
  g.projectedCsType = 6677;
  CoordInfo f;
  ASSERT_NE(g.ToCoordInfo(f, 600, 500), 0);
  _FRECT b;
  f.GetBounds(b);
  EXPECT_EQ(b.x1, -10000.0);
  EXPECT_EQ(b.y2, -39000.0);
  EXPECT_EQ(b.y1, -39500.0);
  EXPECT_EQ(b.x2, -9400.0);
}

TEST(GeoRef, webMercatorMetresBecomeADegreeFrameDrawnInWebMercator) {
  GeoRefInfo g = Tie(15540000.0, 4300000.0, 100.0);
  g.modelType = 1;
  g.projectedCsType = 3857;
  CoordInfo f;
  const int flags = g.ToCoordInfo(f, 60, 40);
  EXPECT_EQ(flags & 4, 4);
  EXPECT_EQ(f.GetType(), 2);
  EXPECT_EQ(f.IsWebMercator(), 1);
  EXPECT_EQ(f.GetDatum(), 1);
  _FRECT b;
  f.GetBounds(b);
  // The degree bounds are projected back to metres to compare them with the input: 60 columns of
  // 100 m end at 15546000, and 40 rows at 4296000.
  _FPOINT upperLeft, lowerRight;
  MercatorMetersAt(_FPOINT(b.x1, b.y2), upperLeft, 0.0);
  MercatorMetersAt(_FPOINT(b.x2, b.y1), lowerRight, 0.0);
  EXPECT_NEAR(upperLeft.x, 15540000.0, 1e-6);
  EXPECT_NEAR(upperLeft.y, 4300000.0, 1e-6);
  EXPECT_NEAR(lowerRight.x, 15546000.0, 1e-6);
  EXPECT_NEAR(lowerRight.y, 4296000.0, 1e-6);
}

TEST(GeoRef, wgs84CodesMarkTheFrame) {
  struct Case { int model, geographic, projected, wgs84; } cases[] = {
      {2, 4326, 0, 1}, {2, 4612, 0, 0}, {1, 0, 32654, 1}, {1, 0, 3100, 0}, {1, 0, 6677, 0}};
  for (const Case& c : cases) {
    // The tie point has to suit the model type: degrees for 2, metres for 1.
    GeoRefInfo g = c.model == 2 ? Tie(139.0, 36.0, 0.001) : Tie(380000, 3950000, 1.0);
    g.modelType = c.model;
    g.geographicType = c.geographic;
    g.projectedCsType = c.projected;
    CoordInfo f;
    ASSERT_NE(g.ToCoordInfo(f, 10, 10), 0) << c.projected;
    EXPECT_EQ(int(f.Info().Wgs84), c.wgs84) << c.geographic << " " << c.projected;
  }
}

// The writer's datum code and citation of plane zone 9, a UTM zone and a
// degree frame on each datum, with the "GeoTiff" "JGD2011" setting off and
// on: a JGD2000 frame takes the 2011 names under the setting but keeps its
// datum code; a JGD2011 frame names its own datum (1128, as GDAL reads it).
TEST(GeoRef, writerCitationsFollowTheDatumAndTheSetting) {
  HxTestDir dir;
  const std::u16string ini = dir.WPath("geotiff.ini");
  HxConfSetTarget(ini.c_str());
  struct Case {
    int type, kei, zone, datum, setting;
    int geodetic;
    const char* citation;
  } cases[] = {
      {1, 9, 0, 1, 0, 6612, "Transverse Mercator; Japan Geodetic Datum 2000; GRS80|"},
      {1, 9, 0, 1, 1, 6612, "Transverse Mercator; Japan Geodetic Datum 2011; GRS80|"},
      {1, 9, 0, 2, 0, 1128, "Transverse Mercator; Japan Geodetic Datum 2011; GRS80|"},
      {1, 9, 0, 0, 1, 6301, ""},
      {1, 0, 54, 1, 0, 6612,
       "PCS Name = JGD_2000_UTM_Zone_54N|GCS Name = GCS_JGD_2000|Datum = JGD_2000| Ellipsoid = GRS_1980|Primem = "
       "Greenwich||"},
      {1, 0, 54, 1, 1, 6612,
       "PCS Name = JGD_2011_UTM_Zone_54N|GCS Name = GCS_JGD_2011|Datum = JGD_2011| Ellipsoid = GRS_1980|Primem = "
       "Greenwich||"},
      {2, 0, 0, 1, 0, 6612, "GCS Name = GCS_JGD_2000|Datum = JGD_2000|Ellipsoid = GRS_1980|Primem = Greenwich||"},
      {2, 0, 0, 1, 1, 6612, "GCS Name = GCS_JGD_2011|Datum = JGD_2011|Ellipsoid = GRS_1980|Primem = Greenwich||"},
      {2, 0, 0, 0, 0, 6301, ""},
  };
  for (const Case& c : cases) {
    // Written before FromCoordInfo runs, because the writer takes its names from the setting. The
    // Tokyo row with the setting on shows that this datum ignores it.
    ASSERT_TRUE(HxConfWriteInt(u"GeoTiff", u"JGD2011", c.setting));
    CoordInfo f;
    f.SetCoordType(c.type);
    f.SetJgd(c.datum);
    f.InfoForEdit().RectKei = static_cast<uint32_t>(c.kei);
    f.InfoForEdit().UtmZone = static_cast<uint32_t>(c.zone);
    f.Update();
    GeoTiffCrsInfo w;
    w.FromCoordInfo(&f, 10, 10);
    EXPECT_EQ(w.geodeticDatum, c.geodetic) << c.type << " " << c.kei << " " << c.datum << " " << c.setting;
    EXPECT_STREQ(w.citation, c.citation) << c.type << " " << c.kei << " " << c.datum << " " << c.setting;
    // Adding the plane parameters must leave the datum code and citation as FromCoordInfo set
    // them.
    if (c.type == 1 && c.kei == 9) {
      w.SetPlaneRectParams(1);
      EXPECT_EQ(w.tmSet, 1);
      EXPECT_EQ(w.geodeticDatum, c.geodetic);
      EXPECT_STREQ(w.citation, c.citation);
    }
  }
  // Turns the settings away from the file in the test directory, as the target is shared by later
  // tests.
  HxConfSetTarget(u"@None");
}

/*
 * Checks how a coordinate frame answers for its extent, lengths and points, and how points, boxes
 * and polylines pass from one frame to another. The tests mostly start from a default frame
 * switched to plane (type 1) or degrees (type 2), whose extent is known: 2000 by 1500 m, or
 * 0:07:30 by 0:05:00. Edits go straight into the frame's block, and Update then renews the values
 * derived from it. Two tests take their expected values from PROJ's command line tools, geod and
 * cs2cs, so the projection is not judged by its own arithmetic.
 */
#include "coord/CoordInfo.h"
#include "coord/FrameConvert.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "PackedValue.h"
#include "ToolRunner.h"

#include <cmath>

namespace {

// SetCoordType starts from the default frame's values, so type 1 gives plane zone 9 and type 2 the
// degree box from 139 E, 35:20 N. Update comes last so that the derived values follow the datum
// too.
CoordInfo Frame(int type) {
  CoordInfo f;
  f.SetCoordType(type);
  f.SetJgd(1);
  f.Update();
  return f;
}

}  // namespace

// The default sheet is 800 by 600 mm at 1:2500, so its bounds end at 0.8 x 2500 = 2000 m and 0.6 x
// 2500 = 1500 m.
TEST(CoordInfoExtent, paperCornersAndBounds) {
  CoordInfo f;
  _FRECT b;
  ASSERT_EQ(f.GetBounds(b), 1);
  EXPECT_EQ(b.x2, 2000.0);
  EXPECT_EQ(b.y2, 1500.0);
  _COORDINFO none = ZeroCoordInfo();
  CoordInfo n;
  n.SetData(none);
  EXPECT_EQ(n.GetBounds(b), 0);
  _FPOINT q[4];
  EXPECT_EQ(n.GetUtmCorners(54, q), 1);
  double out = 0;
  EXPECT_EQ(n.DegLengthToMeters(2.0, &out, nullptr, nullptr), 1);
  EXPECT_EQ(out, 2.0);
}

// A frame of no mode (type 0): the length operations hand the length back,
// the corner forms in other systems write nothing, and everything that needs
// a mode's extent or projection answers 0.
TEST(CoordInfoExtent, frameOfNoModeAnswersByOperation) {
  CoordInfo n;
  n.SetData(ZeroCoordInfo());
  EXPECT_EQ(n.GetScaleDenomi(), 1.0);
  struct Length {
    const char* what;
    int (*op)(const CoordInfo&, double, double&);
  };
  // The four operations differ in their parameters; the lambdas bring them to one signature so
  // that one loop can hold them to the same rule. Without captures they convert to plain function
  // pointers.
  const Length lengths[] = {
      {"DegLengthToMeters", [](const CoordInfo& f, double v, double& o) { return f.DegLengthToMeters(v, &o, nullptr, nullptr); }},
      {"MetersToDegLength", [](const CoordInfo& f, double v, double& o) { return f.MetersToDegLength(v, &o, nullptr, nullptr); }},
      {"DegToMetersAtCentre", [](const CoordInfo& f, double v, double& o) { return f.DegToMetersAtCentre(v, 1, o); }},
      {"DegLengthToPlaneAtCentre", [](const CoordInfo& f, double v, double& o) { return f.DegLengthToPlaneAtCentre(v, 0, o); }},
  };
  for (const Length& l : lengths) {
    double out = 0;
    EXPECT_EQ(l.op(n, 2.5, out), 1) << l.what;
    EXPECT_EQ(out, 2.5) << l.what;
  }
  // These two calls answer 1 although they write nothing, so the return value alone cannot show
  // it. The marker, a value no corner would have here, reveals a stray write.
  const _FPOINT marker(-7, -7, -7);
  _FPOINT q[4] = {marker, marker, marker, marker};
  int zone = 0;
  EXPECT_EQ(n.GetPlaneRectCorners(zone, q), 1);
  EXPECT_EQ(n.GetUtmCorners(54, q), 1);
  for (const _FPOINT& c : q) EXPECT_EQ(c, marker);
  _FRECT b;
  HxRotRect rr(1, 2, 3, 4);
  _FPOINT out;
  EXPECT_EQ(n.GetCorners(q), 0);
  EXPECT_EQ(n.GetBounds(b), 0);
  EXPECT_EQ(n.GetRotRect(rr), 0);
  EXPECT_EQ(n.SetRotRect(HxRotRect(1, 2, 3, 4)), 0);
  EXPECT_EQ(n.MmToWorld(_FPOINT(1, 1), out), 0);
  EXPECT_EQ(n.WorldToMm(_FPOINT(1, 1), out), 0);
  EXPECT_EQ(n.ToLonLat(_FPOINT(1, 1), out), 0);
  EXPECT_EQ(n.FromLonLat(_FPOINT(139, 35), zone, out), 0);
}

TEST(CoordInfoExtent, setCornersAndRotRect) {
  // Corners run from lower left to upper left, upper right and lower right; SetCorners compares
  // them with an upright rectangle to decide CornersFree.
  CoordInfo f = Frame(1);
  const _FPOINT axis[4] = {{0, 0}, {0, 10}, {20, 10}, {20, 0}};
  f.SetCorners(axis);
  EXPECT_EQ(V(f.Info().CornersFree), 0);
  const double a = M_PI / 6;
  _FPOINT turned[4];
  for (int i = 0; i < 4; ++i)
    turned[i] = _FPOINT(axis[i].x * std::cos(a) - axis[i].y * std::sin(a), axis[i].x * std::sin(a) + axis[i].y * std::cos(a));
  f.SetCorners(turned);
  EXPECT_EQ(V(f.Info().CornersFree), 1);
  // Turned by a hair less than a full circle: unrotated.
  const double hair = -5e-11;
  // Corner 3 at (20, 0) moves down by 20 x 5e-11 = 1e-9 m. Folded into one circle the angle is
  // just under 2 pi, so a comparison with 0 alone would take the rectangle for a rotated one.
  for (int i = 0; i < 4; ++i)
    turned[i] = _FPOINT(axis[i].x * std::cos(hair) - axis[i].y * std::sin(hair),
                        axis[i].x * std::sin(hair) + axis[i].y * std::cos(hair));
  f.SetCorners(turned);
  EXPECT_EQ(V(f.Info().CornersFree), 0);
  for (int type : {1, 2}) {
    CoordInfo g = Frame(type);
    const HxRotRect rr(100, 50, 40, 20);
    HxRotRect in = rr;
    // A negative angle comes back folded into the range from 0 to 2 pi: -0.3 returns as about
    // 5.983. Callers that compare angles before and after must allow for the full circle.
    in.angle = -0.3;
    ASSERT_EQ(g.SetRotRect(in), 1);
    HxRotRect back;
    g.GetRotRect(back);
    EXPECT_NEAR(back.cx, 100, 1e-9);
    EXPECT_NEAR(back.width, 40, 1e-9);
    EXPECT_NEAR(back.angle, 2 * M_PI - 0.3, 1e-9);
  }
}

TEST(CoordInfoExtent, stepRectLimits) {
  CoordInfo f = Frame(1);
  _LRECT r;
  EXPECT_EQ(f.GetStepRect(&r), 1);
  // At 1000 steps per metre the 2000 m width ends at step 2000000.
  EXPECT_EQ(r.x2, 2000000);
  // Now the width would be 2000 x 1e7 = 2e10 steps, far beyond a 32-bit integer, and the answer
  // must be 0 instead of a wrapped number.
  f.InfoForEdit().RectResolution.x = 1e7;
  f.Update();
  EXPECT_EQ(f.GetStepRect(&r), 0);
  f.InfoForEdit().RectResolution.x = 1000;
  f.InfoForEdit().RectQP[2].x = 0;  // no width
  f.Update();
  EXPECT_EQ(f.GetStepRect(&r), 0);
}

TEST(CoordInfoExtent, degreeLengths) {
  CoordInfo f = Frame(2);
  double one = 0, minus = 0, half = 0, big = 0, ninety = 0;
  f.DegLengthToMeters(1.0, &one, nullptr, nullptr);
  f.DegLengthToMeters(-1.0, &minus, nullptr, nullptr);
  // Equality is exact: the sign must not change the length measured.
  EXPECT_EQ(minus, -one);
  const _FPOINT p(139.0, 35.0);
  f.DegLengthToMeters(90.0, &ninety, nullptr, &p);
  f.DegLengthToMeters(180.0, &big, nullptr, &p);
  // A length of 180 degrees must grow in proportion, twice that of 90, and not shrink to the short
  // way round the globe.
  EXPECT_NEAR(big, 2 * ninety, 1e-6);
  // The latitude used for measuring stops growing by 80 degrees, so 85 and 80 give the identical
  // length. Near the pole a degree of longitude would otherwise shrink towards nothing.
  const _FPOINT high(139.0, 85.0), at80(139.0, 80.0);
  double a, b;
  f.DegLengthToMeters(1.0, &a, nullptr, &high);
  f.DegLengthToMeters(1.0, &b, nullptr, &at80);
  EXPECT_EQ(a, b);
  double zero = 7;
  f.MetersToDegLength(0.0, &zero, nullptr, nullptr);
  EXPECT_EQ(zero, 0.0);
  double dx = 0, dy = 0;
  f.MetersToDegLength(-1000.0, &dx, &dy, nullptr);
  EXPECT_LT(dx, 0.0);
  f.DegLengthToMeters(dx, &half, nullptr, nullptr);
  EXPECT_NEAR(half / -1000.0, 1.0, 1e-3);  // UTM metres there against geodesic metres here
  (void)one;
}

// The degrees of longitude that cover a length at a point, about the
// meridians where the projection's longitudes fold (0 and the
// antimeridian) as well, judged by PROJ's geod: the step along the
// parallel measures the length to the scale of the point's UTM zone
// (within 0.1 %). About -180 the step ran across the antimeridian, west
// of which the projection fails (a tenth of a millimetre came out as 3e-20
// degrees), and about 0 across the fold that turns a negative longitude by
// a full circle and 1e-10 radians (2e-13 degrees).
TEST(CoordInfoExtent, metresToDegreesAtTheFoldingMeridians) {
  if (!ToolAvailable("geod")) GTEST_SKIP() << "PROJ's geod not installed (scripts/install-deps.sh)";
  CoordInfo f = Frame(2);
  struct Step {
    double metres, lon;
  };
  std::vector<Step> steps;
  std::ostringstream input;
  // At this latitude 0.0001 m is about 1e-9 degrees. The stream's default of six digits would drop
  // such a step from 139.7 altogether; seventeen carry a double through text unchanged.
  input.precision(17);
  for (const double metres : {0.0001, 1000.0})
    for (const double lon : {-180.0, -179.99999999999, -1e-12, 0.0, 1e-12, 179.99999999999, 180.0, 139.7}) {
      const _FPOINT p(lon, 27.88);
      double dx = 0;
      ASSERT_EQ(f.MetersToDegLength(metres, &dx, nullptr, &p), 1);
      // The step is centred on the longitude, so at 0 and 180 its two ends lie on either side of
      // the folding meridian. geod reads latitude before longitude.
      input << 27.88 << ' ' << lon - dx / 2 << ' ' << 27.88 << ' ' << lon + dx / 2 << '\n';
      steps.push_back({metres, lon});
    }
  bool ok = false;
  // With -I geod solves the inverse problem and prints two azimuths and the distance. The -f
  // format makes the azimuths plain decimals, which the stream below can read as numbers.
  const std::string out = RunTool({"geod", "+ellps=GRS80", "-I", "-f", "%.12f", "-F", "%.15g"}, input.str(), ok);
  ASSERT_TRUE(ok) << out;
  std::istringstream lines(out);
  // geod answers line by line in input order, so the steps pair with the output by position alone.
  for (const Step& s : steps) {
    double az1 = 0, az2 = 0, metres = 0;
    ASSERT_TRUE(static_cast<bool>(lines >> az1 >> az2 >> metres)) << out;
    // The ratio is judged because the lengths differ by a factor of ten million. The UTM scale of
    // 0.9996 on a zone's meridian already takes 0.0004 of the allowed 0.001.
    EXPECT_NEAR(metres / s.metres, 1.0, 1e-3) << s.metres << " m at longitude " << s.lon;
  }
}

TEST(CoordInfoPoints, planeAndUtmRoundTrips) {
  CoordInfo plane = Frame(1);
  _FPOINT geo, back;
  double gamma = 0;
  ASSERT_EQ(plane.RectToLonLat(_FPOINT(-12065.989, -33275.346), geo, &gamma), 1);
  EXPECT_NEAR(geo.x, 139.7, 1e-7);
  // The convergence is in radians, negative west of the meridian. Zone 9 has its meridian at
  // 139:50, so (139.7 - 139.8333) x sin 35.7 = -0.0778 degrees = -0.001358.
  EXPECT_NEAR(gamma, -0.001358, 5e-7);
  EXPECT_NEAR(plane.ConvergenceAt(_FPOINT(-12065.989, -33275.346)), gamma, 1e-15);
  int zone = 0;
  plane.FromLonLat(geo, zone, back);
  // The zone went in as 0 and comes back as the frame's own.
  EXPECT_EQ(zone, 9);
  EXPECT_NEAR(back.x, -12065.989, 1e-6);

  CoordInfo utm = Frame(1);
  // A plane frame counts as UTM only when RectKei is 0; otherwise RectKei wins over UtmZone.
  utm.InfoForEdit().RectKei = 0;
  utm.InfoForEdit().UtmZone = 54;
  utm.Update();
  _FPOINT u;
  zone = 0;
  utm.FromLonLat(_FPOINT(139.7, 35.7), zone, u);
  // 139.7 lies 1.3 degrees west of zone 54's meridian at 141, hence an easting below 500000.
  EXPECT_NEAR(u.x, 382388.694, 0.001);
  utm.ToLonLat(u, back);
  EXPECT_NEAR(back.x, 139.7, 1e-9);
  // A point west of -180 comes back into range.
  CoordInfo z1 = Frame(1);
  z1.InfoForEdit().RectKei = 0;
  z1.InfoForEdit().UtmZone = 1;
  z1.Update();
  // Easting 120000 is 380 km west of zone 1's meridian at -177, about 3.5 degrees at this
  // latitude. That is near -180.5, which has to return as about 179.5.
  z1.ToLonLat(_FPOINT(120000.0, 1000000.0), back);
  EXPECT_GT(back.x, 0.0);
  CoordInfo paper;
  paper.InfoForEdit().RectKei = 0;
  EXPECT_EQ(paper.ToLonLat(_FPOINT(0, 0), back), 0);
}

TEST(CoordInfoPoints, texts) {
  CoordInfo plane = Frame(1);
  std::u16string text;
  plane.FormatPoint(_FPOINT(1.5, 2.25), text);
  // The text puts y, the northing, first: each number is ten characters wide with three decimals,
  // and a blank stands between them.
  EXPECT_EQ(text, u"     2.250      1.500 (m)");
  CoordInfo deg = Frame(2);
  std::u16string a, b;
  // The sign turns into a letter and the fraction into minutes: -139.5 is W139:30, 35.25 is
  // N35:15. Here the longitude comes first.
  deg.FormatPointParts(_FPOINT(-139.5, 35.25), a, b);
  EXPECT_EQ(a, u"W139:30:00.00");
  EXPECT_EQ(b, u"N35:15:00.00");
  _FPOINT p;
  // Parsing takes the longitude first and needs no letters, but a single value is refused.
  ASSERT_EQ(deg.ParsePoint(u"139:30:00 35:15:00", p), 1);
  EXPECT_NEAR(p.x, 139.5, 1e-12);
  EXPECT_EQ(deg.ParsePoint(u"139:30:00", p), 0);
}

TEST(FrameConvert, pointsBetweenFrames) {
  CoordInfo z9 = Frame(1), z10 = Frame(1), deg = Frame(2), paper;
  z10.InfoForEdit().RectKei = 10;
  z10.Update();
  const _FPOINT pts[2] = {{-12065.989, -33275.346, 3.0}, {0, 0, 1.0}};
  _FPOINT out[2];
  // Equal frames answer 0 and still copy the points. The paper frame below also answers 0 but
  // leaves the output alone, so a caller cannot tell the two apart by the result.
  EXPECT_EQ(ConvertPoints(z9, pts, z9, out, 2), 0);
  EXPECT_EQ(out[0].x, pts[0].x);
  EXPECT_EQ(ConvertPoints(z9, pts, z10, out, 2), 1);
  EXPECT_EQ(out[0].z, 3.0);
  _FPOINT back[2];
  ConvertPoints(z10, out, z9, back, 2);
  EXPECT_NEAR(back[0].x, pts[0].x, 1e-6);
  _FPOINT untouched[2] = {{7, 7}, {7, 7}};
  EXPECT_EQ(ConvertPoints(paper, pts, z9, untouched, 2), 0);
  EXPECT_EQ(untouched[0].x, 7.0);
  ConvertPoints(z9, pts, deg, out, 1);
  EXPECT_NEAR(out[0].x, 139.7, 1e-7);
  // A degree box maps to a box holding all four projected corners.
  _FRECT box, proj;
  box = _FRECT(139.0, 35.0, 140.0, 36.0);
  _FPOINT corners[4];
  // Meridians draw together northwards: the west side at 139 lies about 76 km from zone 9's
  // meridian at latitude 35, but 75 km at latitude 36. Bounds drawn from two opposite corners
  // could therefore miss a third.
  ConvertRectBetweenFrames(deg, box, z9, proj, corners);
  for (auto& c : corners) {
    EXPECT_GE(V(c.x), proj.x1);
    EXPECT_LE(V(c.y), proj.y2);
  }
  EXPECT_LT(proj.x1, std::min(corners[0].x, corners[2].x) + 1e-9);
}

TEST(FrameConvert, polylineLengths) {
  CoordInfo deg = Frame(2);
  HxArray<_FPOINT> line;
  line.Add(_FPOINT(135, 35));
  double total = 7;
  // One point makes no segment, so the answer is 0, and the total is cleared from 7 instead of
  // keeping its old value.
  EXPECT_EQ(PolylineLength(deg, line, total, nullptr, 0), 0);
  EXPECT_EQ(total, 0.0);
  line.Add(_FPOINT(135, 36));
  HxArray<double> segments;
  ASSERT_EQ(PolylineLength(deg, line, total, &segments, 2), 1);
  // Mode 2 gives the length on the ellipsoid, here one degree of meridian arc from 35 to 36.
  EXPECT_NEAR(total, 110949.77, 0.01);
  EXPECT_EQ(segments.GetSize(), 1);
  ASSERT_EQ(PolylineLength(deg, line, total, nullptr, 0), 1);
  // The frame's centre at 139.0625 picks zone 54 with its meridian at 141. The line at 135 is 6
  // degrees away, where the UTM scale is about 1.003, so mode 0 needs the wider tolerance.
  EXPECT_NEAR(total / 110949.77, 1.0, 0.01);  // through UTM of the frame's band
}

// Every converting cell of the table of frame pairs, judged by PROJ on the
// JGD2000 frames (degrees 4612, UTM zones 53 and 54 as 3099 and 3100, plane
// zones 9 and 10 as 2451 and 2452), and the copying cells.
TEST(FrameConvert, everyPairOfFramesAgreesWithProj) {
  ASSERT_TRUE(ToolAvailable("cs2cs"));
  auto utm = [](int zone) {
    CoordInfo f = Frame(1);
    f.InfoForEdit().RectKei = 0;
    f.InfoForEdit().UtmZone = static_cast<uint32_t>(zone);
    f.Update();
    return f;
  };
  auto plane = [](int zone) {
    CoordInfo f = Frame(1);
    f.InfoForEdit().RectKei = static_cast<uint32_t>(zone);
    f.Update();
    return f;
  };
  const CoordInfo deg = Frame(2), utm53 = utm(53), utm54 = utm(54), plane9 = plane(9), plane10 = plane(10);
  // The frames are told apart by address, so a pair is a copy exactly when both sides point to the
  // same object. Five frames make 25 pairs, 5 of them copies.
  struct Named {
    const CoordInfo* frame;
    const char* epsg;
  } frames[] = {{&deg, "EPSG:4612"}, {&utm54, "EPSG:3100"}, {&utm53, "EPSG:3099"}, {&plane9, "EPSG:2451"},
                {&plane10, "EPSG:2452"}};
  const std::vector<std::pair<double, double>> lonLat = {{139.7, 35.7}, {140.3, 36.4}, {138.9, 34.9}};
  auto swapped = [](const std::string& epsg) {
    // cs2cs prints and reads these frames northing (latitude) first.
    return epsg == "EPSG:4612" || epsg == "EPSG:2451" || epsg == "EPSG:2452";
  };
  for (const Named& s : frames) {
    // The points in the source frame, as PROJ places them.
    std::vector<_FPOINT> in;
    if (s.frame == &deg) {
      for (const auto& [lon, lat] : lonLat) in.emplace_back(lon, lat, 2.5);
    } else {
      bool ok = false;
      const auto p = Cs2csFromLonLat("EPSG:4612", s.epsg, lonLat, ok);
      ASSERT_TRUE(ok) << s.epsg;
      for (const auto& [a, b] : p) in.push_back(swapped(s.epsg) ? _FPOINT(b, a, 2.5) : _FPOINT(a, b, 2.5));
    }
    for (const Named& t : frames) {
      std::vector<_FPOINT> out(in.size());
      const int result = ConvertPoints(*s.frame, in.data(), *t.frame, out.data(), static_cast<int>(in.size()));
      const bool copy = s.frame == t.frame;
      EXPECT_EQ(result, copy ? 0 : 1) << s.epsg << " to " << t.epsg;
      bool ok = false;
      // The expected points are projected from the same longitudes and latitudes as the source
      // points, not from the converted output, so errors in the two directions cannot cancel out.
      const auto expected = Cs2csFromLonLat("EPSG:4612", t.epsg, lonLat, ok);
      ASSERT_TRUE(ok) << t.epsg;
      // Points up to 5.3 degrees from zone 53's meridian: the series keeps a few centimetres.
      const double tolerance = t.frame == &deg ? 5e-7 : 0.05;
      for (size_t i = 0; i < in.size(); ++i) {
        double x = expected[i].first, y = expected[i].second;
        if (t.frame == &deg) std::swap(x, y);
        else if (swapped(t.epsg)) std::swap(x, y);
        // A copy must be exact to the last bit, as no projection may touch it.
        if (copy) {
          EXPECT_EQ(out[i].x, in[i].x);
          EXPECT_EQ(out[i].y, in[i].y);
        } else {
          EXPECT_NEAR(out[i].x, x, tolerance) << s.epsg << " to " << t.epsg << " point " << i;
          EXPECT_NEAR(out[i].y, y, tolerance) << s.epsg << " to " << t.epsg << " point " << i;
        }
        EXPECT_EQ(out[i].z, 2.5) << s.epsg << " to " << t.epsg;
      }
    }
  }
}

// The camera: projection straight down, perspective divide, normals of a
// triangle and a polygon (the same scale on x and y), and the light model
// with a surface facing away from the light.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "elev/H3DCamera.h"
#include "util/HxConf.h"

namespace {

H3DCamera TopDown(const _FPOINT& target) {
  HxConfSetTarget(u"@None");
  H3DCamera c;
  c.SetView(0, std::numbers::pi / 2, 0, target, 0.1, 0.1, 2.0, 1.0);
  return c;
}
}  // namespace

TEST(H3DCamera, StraightDownTheTargetIsTheOriginAndNorthIsUp) {
  const _FPOINT t(100, 200, 0);
  H3DCamera c = TopDown(t);
  _FPOINT out;
  c.Project(_FPOINT(t.x + 1, t.y, 0), &out);
  EXPECT_NEAR(out.x, 1, 1e-12);
  EXPECT_NEAR(out.y, 0, 1e-12);
  EXPECT_NEAR(out.z, 0, 1e-12);
  for (double z : {0.0, 50.0}) {
    c.Project(_FPOINT(t.x, t.y + 10, z), &out);
    EXPECT_NEAR(out.y, -10, 1e-9) << z;
  }
}

TEST(H3DCamera, PerspectiveDividesOnlyAboveOne) {
  H3DCamera c = TopDown(_FPOINT(0, 0, 0));
  c.Perspective = 1;
  // w = 1 - 0.5 z: z = -2 gives w = 2, z = 1 gives 0.5.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) c.Matrix[i][j] = i == j ? 1 : 0;
  c.Matrix[2][3] = -0.5;
  _FPOINT out;
  c.Project(_FPOINT(4, 6, -2), &out);
  EXPECT_DOUBLE_EQ(out.x, 2);
  EXPECT_DOUBLE_EQ(out.y, 3);
  EXPECT_DOUBLE_EQ(out.z, -2);
  c.SetPerspectivePower(2);
  c.Project(_FPOINT(4, 6, -2), &out);
  EXPECT_DOUBLE_EQ(out.x, 1);
  c.Project(_FPOINT(4, 6, 1), &out);
  EXPECT_DOUBLE_EQ(out.x, 4);
}

TEST(H3DCamera, ViewQueriesAndThePerspectiveDistanceOnlyWhileThePerspectiveIsOn) {
  HxConfSetTarget(u"@None");
  H3DCamera c;
  // 1000 m away at 60 degrees: the depth is |1000 / cos 60| - 1 = 1999.
  c.SetView(1000, std::numbers::pi / 3, 0, _FPOINT(7, 8, 9), 0.25, 0.125, 2.0, 1.0);
  EXPECT_EQ(c.GetViewDistance(), 1000);
  EXPECT_EQ(c.GetHalfAngleX(), 0.25);
  EXPECT_EQ(c.GetHalfAngleY(), 0.125);
  EXPECT_EQ(c.GetTarget().x, 7);
  EXPECT_EQ(c.GetTarget().z, 9);
  ASSERT_EQ(c.Perspective, 1);
  EXPECT_NEAR(c.GetPerspectiveDistance(), 1999, 1e-9);
  c.Perspective = 0;
  EXPECT_EQ(c.GetPerspectiveDistance(), 0.0) << "a stored distance without the flag";
  EXPECT_GT(c.PerspectiveDepth, 0);
  EXPECT_EQ(TopDown(_FPOINT(0, 0, 0)).GetPerspectiveDistance(), 0.0) << "no distance, no perspective";
}

TEST(H3DCamera, NormalsOfATriangleAndAPolygon) {
  H3DCamera c = TopDown(_FPOINT(0, 0, 0));
  c.SetView(0, std::numbers::pi / 2, 0, _FPOINT(0, 0, 0), 0.1, 0.1, 1.0, 1.0);
  _FPOINT n;
  c.Normal3(0, 0, 0, 0, 1, 0, 1, 1, 1, &n);
  EXPECT_NEAR(n.x, 1 / std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(n.y, 0, 1e-12);
  EXPECT_NEAR(n.z, -1 / std::sqrt(2.0), 1e-12);
  const _FPOINT quad[4] = {_FPOINT(0, 0, 0), _FPOINT(0, 1, 0), _FPOINT(1, 1, 1), _FPOINT(1, 0, 1)};
  c.Normal(quad, 4, &n);
  EXPECT_NEAR(n.x, -1 / std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(n.y, 0, 1e-12);
  EXPECT_NEAR(n.z, 1 / std::sqrt(2.0), 1e-12);
  c.Normal3(0, 0, 5, 0, 0, 5, 0, 0, 5, &n);  // degenerate
  EXPECT_EQ(n.x, 0);
  EXPECT_EQ(n.z, 0);
}

TEST(H3DCamera, TheHeightScaleActsAlikeOnSlopesFacingEastAndNorth) {
  H3DCamera c = TopDown(_FPOINT(0, 0, 0));  // height scale 2
  _FPOINT east, north;
  // A slope rising to the east and the same slope rising to the north.
  c.Normal3(0, 0, 0, 0, 1, 0, 1, 1, 1, &east);
  c.Normal3(0, 0, 0, 0, 1, 1, 1, 1, 1, &north);
  EXPECT_NEAR(std::fabs(east.x), std::fabs(north.y), 1e-12);
  EXPECT_NEAR(east.z, north.z, 1e-12);
}

TEST(H3DCamera, ShadeTowardsAndAwayFromTheLight) {
  H3DCamera c = TopDown(_FPOINT(0, 0, 0));
  c.SetLight(std::numbers::pi / 2, 0, 0.8, 1.0, 0.0, 0);  // light straight overhead, no specular weight
  EXPECT_EQ(c.Shade(_FPOINT(0, 0, 1)), 255);
  for (double spec : {0.0, 1.0}) {
    c.SetLight(std::numbers::pi / 2, 0, 0.8, 1.0, spec, 0);
    EXPECT_EQ(c.Shade(_FPOINT(0, 0, -1)), 204) << spec;  // facing away: the ambient share alone
  }
  c.SetLight(std::numbers::pi / 2, 0, 0.8, 0.0, 0.0, 0);  // no light weights
  EXPECT_EQ(c.Shade(_FPOINT(0, 0, 1)), 204);
  EXPECT_EQ(c.Shade(_FPOINT(0, 0, 0)), 204);
}

TEST(H3DCamera, DefaultsComeFromTheBirdsEyeSettings) {
  HxConfSetTarget(u"@None");
  H3DCamera c;
  EXPECT_NEAR(c.Direction, std::numbers::pi, 1e-12);
  EXPECT_NEAR(c.Elevation, std::numbers::pi / 4, 1e-12);
  EXPECT_EQ(c.HeightScale, 2.0);
  EXPECT_EQ(c.Ambient, 0.8);
  EXPECT_NEAR(c.DiffuseWeight, 1 / std::sqrt(2.0), 1e-12);
  EXPECT_EQ(c.Perspective, 0);
  EXPECT_EQ(c.EarthRadius, 6370000.0);
}

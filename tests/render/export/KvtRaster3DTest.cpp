// The 3D views' camera: projection with and without perspective, walls and
// top faces, normals, the extent with its field of view, shading.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "render/export/KvtRaster3D.h"

using std::numbers::pi;

TEST(KvtRaster3D, ParallelProjectionOfKnownPoints) {
  KvtRaster3D r;
  r.SetView(0, 0, 0, _FPOINT(0, 0, 0), 0, 0, 2.0, 1.0);
  _FPOINT out;
  ASSERT_EQ(r.Project(_FPOINT(3, 4, 5), out), 1);
  // (X, -Y, sZ) tilted by 0: (X, -sZ, -Y).
  EXPECT_NEAR(out.x, 3, 1e-12);
  EXPECT_NEAR(out.y, -10, 1e-12);
  EXPECT_NEAR(out.z, -4, 1e-12);
  EXPECT_EQ(r.IsPerspective(), 0);
  EXPECT_EQ(r.Project(_FPOINT(1e9, -1e9, 0), out), 1) << "a parallel view takes every point";
  // Azimuth a quarter turn: x' = x cos b + y sin b.
  r.SetView(0, pi / 2 * 0.5, pi / 2, _FPOINT(10, 20, 0), 0, 0, 1.0, 1.0);
  ASSERT_EQ(r.Project(_FPOINT(11, 20, 0), out), 1);
  EXPECT_NEAR(out.x, 0, 1e-12);
}

TEST(KvtRaster3D, PerspectiveDividesByTheEyeDepth) {
  KvtRaster3D r;
  r.SetView(100, 0, 0, _FPOINT(0, 0, 0), 0, 0, 1.0, 1.0);
  EXPECT_EQ(r.IsPerspective(), 1);
  EXPECT_NEAR(r.Eye(), 99, 1e-12);
  EXPECT_NEAR(r.Near(), 109, 1e-12);
  _FPOINT out;
  ASSERT_EQ(r.Project(_FPOINT(10, 0, 0), out), 1);
  EXPECT_NEAR(out.x, 10, 1e-12);
  ASSERT_EQ(r.Project(_FPOINT(10, -49.5, 0), out), 1);  // depth 49.5: w = 0.5
  EXPECT_NEAR(out.x, 20, 1e-12);
  EXPECT_NEAR(out.z, 49.5, 1e-12) << "depth is not divided";
  EXPECT_EQ(r.Project(_FPOINT(10, -99, 0), out), 0) << "at the eye: no division by zero";
  EXPECT_EQ(r.Project(_FPOINT(10, -100, 0), out), 0) << "behind the eye, though before the near limit";
  EXPECT_EQ(r.Project(_FPOINT(10, -200, 0), out), 0);
}

TEST(KvtRaster3D, TiltAlongTheGroundIsKeptJustAboveIt) {
  KvtRaster3D r;
  r.SetView(100, pi / 2, 0, _FPOINT(0, 0, 0), 0, 0, 1.0, 1.0);
  EXPECT_NEAR(r.Tilt(), 89.9 / 180 * pi, 1e-12);
  EXPECT_TRUE(std::isfinite(r.Eye()));
  for (const auto& row : r.Matrix())
    for (double v : row) EXPECT_TRUE(std::isfinite(v));
}

TEST(KvtRaster3D, WallsOnlyForRaisedEdgesOnce) {
  KvtRaster3D r;
  r.SetView(0, pi / 4, 0, _FPOINT(0, 0, 0), 0, 0, 1.0, 1.0);
  const double ground[8] = {};
  std::vector<_TILE3D> faces;
  const _FPOINT box[] = {{0, 0, 5}, {10, 0, 5}, {10, 10, 5}, {0, 10, 5}, {0, 0, 5}};
  r.AddWalls(box, 5, ground, 3, RGB(200, 0, 0), faces);
  ASSERT_EQ(faces.size(), 4u);
  EXPECT_EQ(faces[0].sideImage, 3);
  EXPECT_EQ(faces[0].topImage, -1);
  EXPECT_EQ(faces[0].count, 4);
  EXPECT_EQ(faces[0].visible, 1);

  faces.clear();
  const _FPOINT flat[] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 0, 0}};
  r.AddWalls(flat, 4, ground, -1, 0, faces);
  EXPECT_TRUE(faces.empty());

  // The edge (10,0)-(10,10) is run twice and makes no wall; the closing edge
  // repeats the first, which keeps its one wall; the hole after the closing
  // point makes none.
  faces.clear();
  const _FPOINT spur[] = {{0, 0, 5}, {10, 0, 5}, {10, 10, 5}, {10, 0, 5}, {0, 0, 5},
                          {2, 2, 5}, {4, 2, 5}, {4, 4, 5}, {2, 2, 5}};
  r.AddWalls(spur, 9, ground, -1, 0, faces);
  EXPECT_EQ(faces.size(), 1u);
}

TEST(KvtRaster3D, TopFaceAndNormals) {
  KvtRaster3D r;
  r.SetView(0, pi / 4, 0, _FPOINT(0, 0, 0), 0, 0, 1.0, 1.0);
  const double ground[5] = {1, 1, 1, 1, 1};
  std::vector<_TILE3D> faces;
  const _FPOINT ccw[] = {{0, 0, 5}, {10, 0, 5}, {10, 10, 5}, {0, 10, 5}, {0, 0, 9}};
  r.AddTopFace(ccw, 5, ground, 2, RGB(1, 2, 3), faces);
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_EQ(faces[0].topImage, 2);
  EXPECT_EQ(faces[0].count, 5);
  // Heights (z + g): the closing point takes the first point's height.
  _FPOINT first, last;
  r.Project(_FPOINT(0, 0, 6), first);
  EXPECT_NEAR(faces[0].vertices[14], first.z, 1e-5);
  EXPECT_LT(faces[0].nz, -0.9f) << "counter-clockwise, negated";
  const float len = std::sqrt(faces[0].nx * faces[0].nx + faces[0].ny * faces[0].ny + faces[0].nz * faces[0].nz);
  EXPECT_NEAR(len, 1.0f, 1e-6);
  (void)last;
  float n[3];
  const _FPOINT line[] = {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}};
  r.FaceNormal(line, 3, n);
  EXPECT_EQ(n[0], 0.0f);
  EXPECT_EQ(n[2], 0.0f) << "points on a line: no direction, no NaN";
}

TEST(KvtRaster3D, ExtentFromVerticesOrTheFieldOfView) {
  KvtRaster3D r;
  r.SetView(0, pi / 4, 0, _FPOINT(0, 0, 0), 0, 0, 1.0, 1.0);
  std::vector<_TILE3D> faces(2);
  const _FPOINT a[] = {{-5, 1, 0}, {3, 2, 0}, {0, 7, 0}}, b[] = {{50, 50, 0}, {51, 50, 0}, {50, 51, 0}};
  MakeTile3D(faces[0], a, 3, 0);
  MakeTile3D(faces[1], b, 3, 0);
  _FRECT ext;
  EXPECT_EQ(r.CalcExtent(faces, ext, 1), 1);
  EXPECT_EQ(ext.x1, -5);
  EXPECT_EQ(ext.x2, 51);
  EXPECT_EQ(ext.y1, 1);
  EXPECT_EQ(ext.y2, 51);

  KvtRaster3D p;
  p.SetView(10, pi / 4, 0, _FPOINT(0, 0, 0), pi / 4, pi / 2, 1.0, 1.0);
  EXPECT_EQ(p.CalcExtent(faces, ext, 0), 1);
  EXPECT_NEAR(ext.x1, -10, 1e-9);
  EXPECT_NEAR(ext.x2, 10, 1e-9);
  EXPECT_EQ(faces[1].visible, 1) << "no culling without the flag";
  EXPECT_EQ(p.CalcExtent(faces, ext, 1), 1);
  EXPECT_EQ(faces[0].visible, 1) << "one vertex inside keeps the face";
  EXPECT_EQ(faces[1].visible, 0);
  EXPECT_EQ(ext.y1, 1) << "a field of view of pi/2 falls back to the vertices";
  EXPECT_EQ(ext.y2, 7);
  std::vector<_TILE3D> none;
  EXPECT_EQ(r.CalcExtent(none, ext, 0), 0);
}

TEST(KvtRaster3D, ShadingByLightAndView) {
  KvtRaster3D r;
  r.SetView(0, pi / 4, 0, _FPOINT(0, 0, 0), 0, 0, 1.0, 1.0);
  r.SetLight(pi / 2, 0, 1.0, 0.0, 0.5);
  std::vector<_TILE3D> faces(2);
  faces[0].nz = 1.0f;   // facing the light
  faces[1].nz = -1.0f;  // facing away
  r.Shade(faces);
  EXPECT_NEAR(faces[0].intensity, 1.0f, 1e-6);
  EXPECT_EQ(faces[1].intensity, 0.0f) << "negative intensities become 0";
  EXPECT_EQ(r.DepthCue(), 0.5);
  double a[4][4] = {{1, 2, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, out[4][4];
  MatMul4(out, a, a);
  EXPECT_EQ(out[0][1], 4);
  EXPECT_EQ(FloatAbs(-2.5f), 2.5f);
}

// The 3D views' camera: projection with and without perspective, walls and
// top faces, normals, the extent with its field of view, shading.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "geom/QuadCornerMap.h"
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

namespace {

// A face straight from screen points (scale 1, no offset): x, y, depth.
_TILE3D Face(std::initializer_list<_FPOINT> pts) {
  std::vector<_FPOINT> v(pts);
  _TILE3D f;
  MakeTile3D(f, v.data(), static_cast<int>(v.size()), 0);
  return f;
}

struct Buffer {
  int w, h;
  std::vector<_PIXEL3D> px;
  Buffer(int width, int height) : w(width), h(height), px(static_cast<size_t>(width) * height) {
    for (_PIXEL3D& p : px) p.depth = -1e30f;
  }
  const _PIXEL3D& At(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

// A 2 x 2 texture: top row red, blue; bottom row green, white (bottom-up rows).
std::vector<uint8_t> QuadTexture() {
  std::vector<uint8_t> dib(40 + 2 * 8, 0);
  BITMAPINFOHEADER hdr{40, 2, 2, 1, 24, BI_RGB, 16, 0, 0, 0, 0};
  std::memcpy(dib.data(), &hdr, 40);
  const uint8_t top[6] = {0, 0, 255, 255, 0, 0}, bottom[6] = {0, 255, 0, 255, 255, 255};  // BGR
  std::memcpy(dib.data() + 48, top, 6);
  std::memcpy(dib.data() + 40, bottom, 6);
  return dib;
}

_PIXEL3D Colour(BYTE r, BYTE g, BYTE b) {
  _PIXEL3D c;
  c.red = r, c.green = g, c.blue = b;
  return c;
}

}  // namespace

TEST(KvtRaster3DFill, RowsFromTopToBeforeBottomAndSpansInclusive) {
  KvtRaster3D r;
  r.SetScreen(1, 1, 0, 0);
  Buffer b(20, 20);
  // A square 2..6 x 3..8 at one depth.
  r.FillTile(Face({{2, 3, 1}, {6, 3, 1}, {6, 8, 1}, {2, 8, 1}}), Colour(255, 0, 0), b.w, b.h, nullptr, b.px.data());
  EXPECT_EQ(b.At(2, 3).red, 255);
  EXPECT_EQ(b.At(6, 3).red, 255) << "the right crossing is inclusive";
  EXPECT_EQ(b.At(6, 7).red, 255);
  EXPECT_EQ(b.At(4, 8).red, 0) << "the bottom vertex's row is not filled";
  EXPECT_EQ(b.At(1, 5).red, 0);
  EXPECT_EQ(b.At(7, 5).red, 0);
  EXPECT_EQ(b.At(4, 2).red, 0);
}

TEST(KvtRaster3DFill, NearerWinsEqualDepthKeepsTheEarlier) {
  KvtRaster3D r;
  r.SetScreen(1, 1, 0, 0);
  Buffer b(10, 10);
  const _TILE3D square = Face({{0, 0, 5}, {8, 0, 5}, {8, 8, 5}, {0, 8, 5}});
  r.FillTile(square, Colour(10, 0, 0), b.w, b.h, nullptr, b.px.data());
  r.FillTile(square, Colour(20, 0, 0), b.w, b.h, nullptr, b.px.data());
  EXPECT_EQ(b.At(3, 3).red, 10) << "equal depth: the first keeps the pixel";
  r.FillTile(Face({{0, 0, 6}, {8, 0, 6}, {8, 8, 6}, {0, 8, 6}}), Colour(30, 0, 0), b.w, b.h, nullptr, b.px.data());
  EXPECT_EQ(b.At(3, 3).red, 30) << "a larger depth is nearer";
  r.FillTile(Face({{0, 0, 1}, {8, 0, 1}, {8, 8, 1}, {0, 8, 1}}), Colour(40, 0, 0), b.w, b.h, nullptr, b.px.data());
  EXPECT_EQ(b.At(3, 3).red, 30);
}

TEST(KvtRaster3DFill, FacesBeyondTheBufferAreCut) {
  KvtRaster3D r;
  r.SetScreen(1, 1, 0, 0);
  Buffer b(10, 10);
  // Starts above row 0 and left of column 0; its span in each row reaches x 3.
  r.FillTile(Face({{-5, -5, 1}, {3, -5, 1}, {3, 5, 1}, {-5, 5, 1}}), Colour(9, 9, 9), b.w, b.h, nullptr, b.px.data());
  EXPECT_EQ(b.At(0, 0).red, 9);
  EXPECT_EQ(b.At(3, 4).red, 9);
  EXPECT_EQ(b.At(4, 4).red, 0);
  // Wholly left of column 0: skipped.
  Buffer c(10, 10);
  r.FillTile(Face({{-9, 1, 1}, {-2, 1, 1}, {-2, 5, 1}, {-9, 5, 1}}), Colour(9, 9, 9), c.w, c.h, nullptr, c.px.data());
  for (const _PIXEL3D& p : c.px) EXPECT_EQ(p.red, 0);
}

TEST(KvtRaster3DFill, DepthCueOnlyOnLargeFaces) {
  KvtRaster3D r;
  r.SetView(0, 0.5, 0, _FPOINT(), 0, 0, 1, 1);
  r.SetLight(1, 0, 1, 0, 0.5);
  r.SetScreen(1, 1, 0, 0);
  Buffer b(40, 40);
  // 20 x 20 pixels, depth 0 at the left edge to 10 at the right.
  r.FillTile(Face({{0, 0, 0}, {20, 0, 10}, {20, 20, 10}, {0, 20, 0}}), Colour(200, 200, 200), b.w, b.h, nullptr,
             b.px.data());
  EXPECT_GT(r.ZRange(), 0);
  EXPECT_EQ(b.At(20, 10).red, 200) << "the nearest point unchanged";
  EXPECT_EQ(b.At(0, 10).red, 100) << "the farthest darkened by the depth cue";
  Buffer small(40, 40);
  r.FillTile(Face({{0, 0, 0}, {8, 0, 10}, {8, 8, 10}, {0, 8, 0}}), Colour(200, 200, 200), small.w, small.h, nullptr,
             small.px.data());
  EXPECT_EQ(r.ZRange(), 0);
  EXPECT_EQ(small.At(0, 4).red, 200) << "small faces keep their flat colour";
}

TEST(KvtRaster3DFill, WallTextureCornersAndSignedArea) {
  KvtRaster3D r;
  r.SetScreen(1, 1, 0, 0);
  const std::vector<uint8_t> dib = QuadTexture();
  Buffer b(30, 30);
  // A wall: the texture's top left at its third vertex (screen (20, 20)), its bottom right at its first (2, 2).
  r.FillTile(Face({{2, 2, 1}, {20, 2, 1}, {20, 20, 1}, {2, 20, 1}}), Colour(1, 1, 1), b.w, b.h,
             reinterpret_cast<const BITMAPINFOHEADER*>(dib.data()), b.px.data());
  EXPECT_EQ(b.At(19, 19).red, 255) << "top left texel (red) near the third vertex";
  EXPECT_EQ(b.At(19, 19).blue, 0);
  EXPECT_EQ(b.At(3, 3).red, 255) << "bottom right texel (white) near the first vertex";
  EXPECT_EQ(b.At(3, 3).green, 255);

  EXPECT_EQ(PolygonSignedAreaPt({POINT{0, 0}, POINT{5, 5}}), 0.0);
  // Clockwise with y up: (0,0), (0,10), (10,10), (10,0) gives +100.
  EXPECT_EQ(PolygonSignedAreaPt({POINT{0, 0}, POINT{0, 10}, POINT{10, 10}, POINT{10, 0}}), 100.0);
}

// A face that is no wall (here three vertices) takes the texture over its
// screen box, the texture's top left at the box's smallest x and y; a face
// whose spans all begin at or beyond the buffer's width draws nothing.
TEST(KvtRaster3DFill, OtherFacesTakeTheTextureOverTheirScreenBox) {
  KvtRaster3D r;
  r.SetScreen(1, 1, 0, 0);
  const std::vector<uint8_t> dib = QuadTexture();
  const auto* texture = reinterpret_cast<const BITMAPINFOHEADER*>(dib.data());
  Buffer b(30, 30);
  // A triangle over the box (2, 2)-(20, 20): its right angle at the top left.
  r.FillTile(Face({{2, 2, 1}, {20, 2, 1}, {2, 20, 1}}), Colour(1, 1, 1), b.w, b.h, texture, b.px.data());
  EXPECT_EQ(b.At(3, 3).red, 255) << "the top-left texel (red) at the box's smallest x and y";
  EXPECT_EQ(b.At(3, 3).blue, 0);
  EXPECT_EQ(b.At(17, 3).blue, 255) << "the top-right texel (blue)";
  EXPECT_EQ(b.At(17, 3).red, 0);
  EXPECT_EQ(b.At(3, 17).green, 255) << "the bottom-left texel (green)";
  EXPECT_EQ(b.At(3, 17).red, 0);
  Buffer c(10, 10);
  r.FillTile(Face({{10, 1, 1}, {16, 1, 1}, {16, 6, 1}, {10, 6, 1}}), Colour(9, 9, 9), c.w, c.h, nullptr, c.px.data());
  for (const _PIXEL3D& p : c.px) EXPECT_EQ(p.red, 0);
}

namespace {

// A tn x tn texture whose texels all differ: column c, row r from the top
// has red 10 + 20c, green 10 + 20r, blue 200.
std::vector<uint8_t> DistinctTexels(int tn) {
  const size_t rowBytes = (static_cast<size_t>(tn) * 3 + 3) & ~static_cast<size_t>(3);
  std::vector<uint8_t> dib(40 + rowBytes * static_cast<size_t>(tn), 0);
  BITMAPINFOHEADER hdr{40, tn, tn, 1, 24, BI_RGB, static_cast<DWORD>(rowBytes * tn), 0, 0, 0, 0};
  std::memcpy(dib.data(), &hdr, 40);
  for (int r = 0; r < tn; ++r)
    for (int c = 0; c < tn; ++c) {
      uint8_t* t = dib.data() + 40 + rowBytes * static_cast<size_t>(tn - 1 - r) + 3 * static_cast<size_t>(c);
      t[0] = 200, t[1] = static_cast<uint8_t>(10 + 20 * r), t[2] = static_cast<uint8_t>(10 + 20 * c);
    }
  return dib;
}

}  // namespace

// Where a pixel's texture lookup fails (its bilinear parameters fall off the
// texture: pixels left of a slanted edge, the inside of a dart-shaped quad),
// the pixel takes the last texel read in its span, or the face colour when
// the span has read none yet.
TEST(KvtRaster3DFill, AFailedTextureLookupKeepsTheLastTexelOrTheFaceColour) {
  constexpr int kTexels = 8;
  const std::vector<uint8_t> dib = DistinctTexels(kTexels);
  const auto* texture = reinterpret_cast<const BITMAPINFOHEADER*>(dib.data());
  const _PIXEL3D faceColour = Colour(1, 2, 3);
  int failedFirst = 0, failedAfterTexel = 0;
  // A quad with slanted edges, one with a reflex corner, and one whose
  // edges cross (drawn as two triangles).
  const _FPOINT quads[][4] = {{{3, 2, 1}, {40, 6, 1}, {42, 41, 1}, {9, 28, 1}},
                              {{3, 2, 1}, {40, 6, 1}, {42, 41, 1}, {30, 12, 1}},
                              {{2, 2, 1}, {44, 44, 1}, {44, 2, 1}, {2, 44, 1}},
                              {{2, 2, 1}, {44, 30, 1}, {44, 2, 1}, {2, 44, 1}}};
  for (const auto& v : quads) {
    SCOPED_TRACE(testing::Message() << "fourth corner " << v[3].x << "," << v[3].y);
    KvtRaster3D r;
    r.SetScreen(1, 1, 0, 0);
    Buffer b(50, 50);
    r.FillTile(Face({v[0], v[1], v[2], v[3]}), faceColour, b.w, b.h, texture, b.px.data());
    // The texture's corners are the face's third, fourth, first and second vertices.
    QuadCornerMap map;
    const _FPOINT corners[4] = {v[2], v[3], v[0], v[1]};
    map.SetCorners(corners);
    for (int y = 0; y < b.h; ++y) {
      bool inRun = false, texelRead = false;
      _PIXEL3D last = faceColour;
      for (int x = 0; x < b.w; ++x) {
        const _PIXEL3D& p = b.At(x, y);
        if (p.depth < 0) {
          inRun = texelRead = false;
          continue;
        }
        if (!inRun) inRun = true, texelRead = false, last = faceColour;
        double u = 0, vv = 0;
        const bool mapped = map.ToUnit(_FPOINT(x, y), u, vv) != 0;
        const int c = HxRound(u * (kTexels - 1)), row = HxRound(vv * (kTexels - 1));
        if (mapped && c >= 0 && c < kTexels && row >= 0 && row < kTexels) {
          EXPECT_EQ(p.red, 10 + 20 * c) << x << "," << y;
          EXPECT_EQ(p.green, 10 + 20 * row) << x << "," << y;
          last = p, texelRead = true;
          continue;
        }
        (texelRead ? failedAfterTexel : failedFirst) += 1;
        EXPECT_EQ(p.red, last.red) << x << "," << y;
        EXPECT_EQ(p.green, last.green) << x << "," << y;
        EXPECT_EQ(p.blue, last.blue) << x << "," << y;
      }
    }
  }
  EXPECT_GT(failedFirst, 0) << "no span began with a failed lookup";
  EXPECT_GT(failedAfterTexel, 0) << "no lookup failed after a texel (" << failedFirst << " at span starts)";
}

// A small bird's-eye picture of a textured hill with draped lines, compared
// with its reviewed image (tests/data/elev/birdseye-hill.png), every channel
// within 1. Set KVT_UPDATE_GOLDEN=1 to write it afresh, then look at it.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "elev/H3DCamera.h"
#include "elev/HColorMap.h"
#include "elev/HMeshLineBuffer.h"
#include "elev/HMeshRelief.h"
#include "elev/KvtHMesh.h"
#include "elev/KvtHMeshMgr.h"
#include "layer/KvtLayer.h"
#include "layer/LayerDisp.h"
#include "tests/elev/HMeshMgrTestKit.h"

namespace {

struct DibFree {
  void operator()(BITMAPINFOHEADER* dib) const { std::free(dib); }
};
using Dib = std::unique_ptr<BITMAPINFOHEADER, DibFree>;

std::string GoldenFile(const char* name) {
  const char* dir = std::getenv("KVT_TEST_DATA");
  return std::string(dir ? dir : ".") + "/elev/" + name;
}

// The picture as a cairo image (rows from the top).
cairo_surface_t* SurfaceOf(const BITMAPINFOHEADER* dib) {
  const int w = dib->biWidth, h = std::abs(dib->biHeight);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_surface_flush(s);
  const uint8_t* bits = HMeshDibBits(dib);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
    const uint8_t* p = bits + static_cast<size_t>(HMeshDibStride(w, 24)) * (h - 1 - y);
    for (int x = 0; x < w; ++x) row[x] = 0xFF000000u | (p[3 * x + 2] << 16) | (p[3 * x + 1] << 8) | p[3 * x];
  }
  cairo_surface_mark_dirty(s);
  return s;
}

TEST(HMeshBirdsEyeGolden, TexturedHillWithDrapedLines) {
  // A round hill of 33 x 33 cells, 10 m each, 180 m high, on a plain at 20 m.
  const int n = 33;
  std::vector<int32_t> cells(static_cast<size_t>(n) * n);
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) {
      const double dx = c - 16, dy = r - 16;
      cells[static_cast<size_t>(r) * n + c] = static_cast<int32_t>(20 + 160 * std::exp(-(dx * dx + dy * dy) / 60.0));
    }
  auto mesh = MgrTestMeshOf(1, _FRECT(0, 0, 330, 330), n, n, cells);
  MeshProjectOver over({mesh.get()});
  // The texture: a 4 x 4 checkerboard of two greens with a red square at the south-west corner.
  Dib texture(HMeshNewDib(64, 64, 24, 0));
  uint8_t* t = HMeshDibBits(texture.get());
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      uint8_t* p = t + static_cast<size_t>(HMeshDibStride(64, 24)) * y + 3 * x;
      const bool dark = ((x / 16) + (y / 16)) % 2 != 0;
      p[0] = 60, p[1] = dark ? 140 : 220, p[2] = dark ? 60 : 120;
      if (x < 16 && y < 16) p[0] = 40, p[1] = 40, p[2] = 230;
    }
  // The lines: a road across the hill from west to east and a ring round its foot.
  KvtLayer layer;
  const _FPOINT road[2] = {{0, 165, 0}, {330, 165, 0}};
  ASSERT_GT(layer.AddArc(road, 2, -1), 0);
  std::vector<_FPOINT> ring;
  for (int k = 0; k <= 48; ++k)
    ring.emplace_back(165 + 120 * std::cos(k * std::numbers::pi / 24), 165 + 120 * std::sin(k * std::numbers::pi / 24), 0);
  ASSERT_GT(layer.AddArc(ring.data(), static_cast<int>(ring.size()), -1), 0);
  // A square round the south-west quarter of the texture's red corner: it lies on the red.
  const _FPOINT square[5] = {{15, 15, 0}, {65, 15, 0}, {65, 65, 0}, {15, 65, 0}, {15, 15, 0}};
  ASSERT_GT(layer.AddArc(square, 5, -1), 0);
  layer.GetLayerDisp(1, 0)->LDShape[0] = 1;
  H3DLineSource source;
  source.layers = {&layer};
  source.baseLayerId = layer.GetId();
  source.arcSwitch[0] = 1;
  H3DLineBuffer lines;
  lines.SetSource(source, 1);

  H3DCamera camera;
  camera.SetView(0, 35 * std::numbers::pi / 180, 200 * std::numbers::pi / 180, _FPOINT(165, 165, 0), 0.1, 0.1, 1.0,
                 1.0);
  _FRECT box;
  ASSERT_EQ(over.project.GetBirdsEyeBounds(camera, &box), 1);
  HColorMap colours;
  Dib picture(HMeshNewDib(96, 72, 24, 0));
  ASSERT_EQ(over.project.DrawBirdsEye(picture.get(), box, &camera, &colours, texture.get(), 0, &lines, nullptr,
                                      nullptr),
            1);

  cairo_surface_t* mine = SurfaceOf(picture.get());
  const std::string path = GoldenFile("birdseye-hill.png");
  if (std::getenv("KVT_UPDATE_GOLDEN")) ASSERT_EQ(cairo_surface_write_to_png(mine, path.c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_t* gold = cairo_image_surface_create_from_png(path.c_str());
  ASSERT_EQ(cairo_surface_status(gold), CAIRO_STATUS_SUCCESS) << path;
  ASSERT_EQ(cairo_image_surface_get_width(gold), 96);
  ASSERT_EQ(cairo_image_surface_get_height(gold), 72);
  int worst = 0;
  for (int y = 0; y < 72; ++y) {
    auto* a = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(mine) + y * cairo_image_surface_get_stride(mine));
    auto* b = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(gold) + y * cairo_image_surface_get_stride(gold));
    for (int x = 0; x < 96; ++x)
      for (int sh = 0; sh < 24; sh += 8)
        worst = std::max(worst, std::abs(static_cast<int>((a[x] >> sh) & 0xFF) - static_cast<int>((b[x] >> sh) & 0xFF)));
  }
  EXPECT_LE(worst, 1) << path;
  cairo_surface_destroy(gold);
  cairo_surface_destroy(mine);
}

}  // namespace

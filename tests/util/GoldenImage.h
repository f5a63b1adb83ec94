// Drawings compared with reviewed images under the test data folder (set
// KVT_UPDATE_GOLDEN=1 to write them afresh, then look at them before committing).
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

// The path of a golden image: KVT_TEST_DATA/folder/name.
inline std::string GoldenPath(const char* folder, const char* name) {
  const char* dir = std::getenv("KVT_TEST_DATA");
  return std::string(dir ? dir : ".") + "/" + folder + "/" + name;
}

// Compares an image surface with its golden PNG: every channel within
// `worstStep`, and at most `offShare` of the pixels off by more than `offStep`.
inline void CheckGoldenSurfaceWithin(cairo_surface_t* mine, const std::string& path, int worstStep, int offStep,
                                     double offShare) {
  cairo_surface_flush(mine);
  if (std::getenv("KVT_UPDATE_GOLDEN")) {
    ASSERT_EQ(cairo_surface_write_to_png(mine, path.c_str()), CAIRO_STATUS_SUCCESS);
  }
  cairo_surface_t* gold = cairo_image_surface_create_from_png(path.c_str());
  ASSERT_EQ(cairo_surface_status(gold), CAIRO_STATUS_SUCCESS) << path;
  const int w = cairo_image_surface_get_width(mine), h = cairo_image_surface_get_height(mine);
  ASSERT_EQ(cairo_image_surface_get_width(gold), w);
  ASSERT_EQ(cairo_image_surface_get_height(gold), h);
  int off = 0, worst = 0;
  for (int y = 0; y < h; ++y) {
    auto* a = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(mine) + y * cairo_image_surface_get_stride(mine));
    auto* b = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(gold) + y * cairo_image_surface_get_stride(gold));
    for (int x = 0; x < w; ++x) {
      int d = 0;
      for (int sh = 0; sh < 24; sh += 8) d = std::max(d, std::abs(int((a[x] >> sh) & 0xFF) - int((b[x] >> sh) & 0xFF)));
      worst = std::max(worst, d);
      if (d > offStep) ++off;
    }
  }
  EXPECT_LE(worst, worstStep) << path;
  EXPECT_LE(off, static_cast<int>(w * h * offShare)) << path;
  cairo_surface_destroy(gold);
}

// Every channel within 48 and at most 1% of the pixels off by more than 8
// (font versions move edges a little).
inline void CheckGoldenSurface(cairo_surface_t* mine, const std::string& path) {
  CheckGoldenSurfaceWithin(mine, path, 48, 8, 0.01);
}

// The canvases of a painter's device: each handed out lives on while the
// others are asked for, until the device changes or the cache is cleared.
#include <gtest/gtest.h>

#include <memory>

#include "PaintFixture.h"
#include "draw/HxGdiContext.h"
#include "draw/HxGdiGraphics.h"
#include "render/paint/PaintCanvasCache.h"

namespace {
constexpr COLORREF kGreen = RGB(0, 160, 0);
}  // namespace

TEST(PaintCanvasCache, ACanvasHandedOutOutlivesTheOthersOfItsDevice) {
  PaintPicture picture(40, 40);
  std::unique_ptr<HxGdiGraphics> graphics(HxGdiContext::Get()->CreateGraphics(picture.dc));
  ASSERT_NE(graphics, nullptr);
  PaintCanvasCache cache;
  PaintCanvas& smooth = cache.For(graphics.get(), picture.dc);
  EXPECT_TRUE(smooth.IsAntiAliased());
  PaintCanvas& plain = cache.For(nullptr, picture.dc);
  EXPECT_FALSE(plain.IsAntiAliased());
  EXPECT_EQ(&cache.For(graphics.get(), picture.dc), &smooth);
  EXPECT_EQ(&cache.For(nullptr, picture.dc), &plain);
  EXPECT_EQ(cache.Size(), 2u);
  const POINT square[] = {{5, 5}, {35, 5}, {35, 35}, {5, 35}, {5, 5}};
  smooth.FillSolidPolygon(square, 5, kGreen, 255);
  graphics->Flush();
  EXPECT_EQ(picture.Pixel(20, 20), kGreen);
  // Another device context: the canvases of the first one go.
  PaintPicture other(10, 10);
  cache.For(nullptr, other.dc);
  EXPECT_EQ(cache.Size(), 1u);
  cache.Clear();
  EXPECT_EQ(cache.Size(), 0u);
}

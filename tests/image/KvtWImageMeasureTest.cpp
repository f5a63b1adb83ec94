// Pixel positions, world coordinates and sheet millimetres of a tiled image,
// and lengths at its centre.
#include <gtest/gtest.h>

#include <cstdio>

#include "coord/CoordInfo.h"
#include "image/KvtWImage.h"
#include "util/HxConf.h"
#include "util/HxWideText.h"
#include "util/WImageTestStore.h"

TEST(WImageMeasure, PixelsWorldAndMillimetres) {
  HxConfSetTarget(u"@None");
  // 512 x 512 pixels over 1024 x 512 world units: two units a pixel across, one down.
  CoordInfo frame;
  frame.SetCoordType(1);
  // The two axes have different scales on purpose of the checks below: a swapped axis would give
  // 10 where 20 is expected.
  frame.SetBounds(_FRECT(100, 200, 1124, 712));
  frame.SetScaleDenomi(25000);
  // A flat grey is enough, since only positions and lengths are checked.
  const std::u16string path = WriteGreyTestStore(frame.GetCoordInfo(), 512, 512, [](int, int) { return uint8_t{9}; });
  KvtWImage store;
  ASSERT_EQ(store.Open(path), 1);
  struct Corner {
    double px, py, wx, wy;
  } corners[] = {{0, 0, 100, 712}, {512, 512, 1124, 200}, {256, 256, 612, 456}};
  for (const Corner& c : corners) {
    _FPOINT world, back;
    ASSERT_EQ(store.PixelToWorld(_FPOINT(c.px, c.py), world), 1);
    EXPECT_NEAR(world.x, c.wx, 1e-9);
    EXPECT_NEAR(world.y, c.wy, 1e-9);
    ASSERT_EQ(store.WorldToPixel(world, back), 1);
    EXPECT_NEAR(back.x, c.px, 1e-9);
    EXPECT_NEAR(back.y, c.py, 1e-9);
  }
  double length = 0;
  // The last argument picks the direction: 1 measures across, 0 down.
  ASSERT_EQ(store.GetPixelWorldSize(10, length, 1), 1);
  EXPECT_NEAR(length, 20, 1e-9);
  ASSERT_EQ(store.GetPixelWorldSize(10, length, 0), 1);
  EXPECT_NEAR(length, 10, 1e-9);
  double perUnit = 0;
  // The inverse of the size above: one world unit across is half a pixel.
  ASSERT_EQ(store.GetPixelsPerWorldUnit(perUnit, 1), 1);
  EXPECT_NEAR(perUnit, 0.5, 1e-6);
  ASSERT_EQ(store.GetPixelsPerWorldUnit(perUnit, 0), 1);
  EXPECT_NEAR(perUnit, 1, 1e-6);
  // Millimetres go through the frame's sheet conversion and come back.
  _FPOINT mm, pixel, worldMm;
  ASSERT_EQ(store.PixelToMm(_FPOINT(100, 300), mm), 1);
  // Pixel (100, 300) lies at 100 + 200 = 300 and 712 - 300 = 412, so the frame's own conversion of
  // that point is the expected answer.
  ASSERT_EQ(frame.WorldToMm(_FPOINT(300, 412), worldMm), 1);
  EXPECT_NEAR(mm.x, worldMm.x, 1e-9);
  EXPECT_NEAR(mm.y, worldMm.y, 1e-9);
  ASSERT_EQ(store.MmToPixel(mm, pixel), 1);
  EXPECT_NEAR(pixel.x, 100, 1e-6);
  EXPECT_NEAR(pixel.y, 300, 1e-6);
  double mmLength = 0, expected = 0;
  ASSERT_EQ(store.GetPixelMmSize(10, mmLength, 1), 1);
  // Ten pixels across are 20 world units, so the frame converts 20, not 10.
  ASSERT_TRUE(frame.WorldLengthToMm(20, 1, expected));
  EXPECT_NEAR(mmLength, expected, 1e-9);
  EXPECT_GT(mmLength, 0);
  // The extra argument makes no difference to the length for this frame.
  ASSERT_EQ(store.GetPixelMmSize(10, mmLength, 1, 1), 1);
  EXPECT_NEAR(mmLength, expected, 1e-9);
  // An image that holds nothing answers 0.
  KvtWImage none;
  // This store was neither created nor opened, so it has no frame or size to convert with.
  EXPECT_EQ(none.GetPixelWorldSize(1, length, 1), 0);
  EXPECT_EQ(none.PixelToMm(_FPOINT(0, 0), mm), 0);
  EXPECT_EQ(none.MmToPixel(_FPOINT(0, 0), pixel), 0);
  EXPECT_EQ(none.GetPixelsPerWorldUnit(perUnit, 0), 0);
  std::remove(HxUtf8FromU16(path).c_str());
}

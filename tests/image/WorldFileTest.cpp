// World files beside images: extents, the order of the extensions, rotation
// terms and the blank-line rule.
#include "image/WorldFile.h"

#include "coord/CoordInfo.h"

#include "ImageTestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::u16string WorldFixture(const std::string& stem, const std::string& ext, const std::string& text) {
  const std::filesystem::path dir = imgtest::TempDir() / "worldfiles";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / (stem + ext), std::ios::binary | std::ios::trunc) << text;
  return (dir / (stem + ".tif")).u16string();
}

TEST(WorldFileTest, PlaneExtentFromTheSixNumbers) {
  const std::u16string image = WorldFixture("plane", ".tfw", "0.5\n0\n0\n-0.5\n100.25\n199.75\n");
  CoordInfo frame;
  ASSERT_EQ(1, FindWorldFile(image.c_str(), &frame, 200, 400));
  EXPECT_EQ(1, frame.Info().CoordType);
  _FRECT b;
  frame.GetBounds(b);
  EXPECT_DOUBLE_EQ(100.0, b.x1);
  EXPECT_DOUBLE_EQ(0.0, b.y1);
  EXPECT_DOUBLE_EQ(200.0, b.x2);
  EXPECT_DOUBLE_EQ(200.0, b.y2);
}

TEST(WorldFileTest, TfwWinsOverTiffw) {
  WorldFixture("both", ".tiffw", "2\n0\n0\n-2\n1000\n5000\n");
  const std::u16string image = WorldFixture("both", ".tfw", "0.5\n0\n0\n-0.5\n100.25\n199.75\n");
  CoordInfo frame;
  ASSERT_EQ(1, FindWorldFile(image.c_str(), &frame, 200, 400));
  _FRECT b;
  frame.GetBounds(b);
  EXPECT_DOUBLE_EQ(100.0, b.x1);
}

TEST(WorldFileTest, DegreesRotationAndRefusals) {
  CoordInfo frame;
  const std::u16string deg = WorldFixture("deg", ".tifw", "0.001\n0\n0\n-0.001\n139.0005\n35.9995\n");
  ASSERT_EQ(1, FindWorldFile(deg.c_str(), &frame, 100, 100));
  EXPECT_EQ(2, frame.Info().CoordType);
  CoordInfo turned;
  const std::u16string rot = WorldFixture("rot", ".tfw", "1\n0\n0.1\n-1\n1000\n2000\n");
  ASSERT_EQ(1, FindWorldFile(rot.c_str(), &turned, 10, 20));
  EXPECT_EQ(1, turned.Info().RectRotated);
  EXPECT_DOUBLE_EQ(1000.0 + 0.1 * 20, turned.Info().RectQP[0].x);
  CoordInfo none;
  const std::u16string zero = WorldFixture("zero", ".tfw", "0\n0\n0\n-1\n1000\n2000\n");
  EXPECT_EQ(0, FindWorldFile(zero.c_str(), &none, 10, 20));
  const std::u16string shortFile = WorldFixture("short", ".tfw", "1\n0\n0\n-1\n");
  EXPECT_EQ(0, FindWorldFile(shortFile.c_str(), &none, 10, 20));
  EXPECT_EQ(0, FindWorldFile((imgtest::TempDir() / "worldfiles" / "nothing.tif").u16string().c_str(), &none, 10, 20));
}

TEST(WorldFileTest, BlankLines) {
  // One blank line before a number is passed over.
  CoordInfo frame;
  const std::u16string one = WorldFixture("blank1", ".tfw", "0.5\n\n0\n0\n-0.5\n100.25\n199.75\n");
  ASSERT_EQ(1, FindWorldFile(one.c_str(), &frame, 200, 400));
  _FRECT b;
  frame.GetBounds(b);
  EXPECT_DOUBLE_EQ(100.0, b.x1);
  // Two in a row: the second reads as 0 and the numbers move up (E becomes 0: refused).
  const std::u16string two = WorldFixture("blank2", ".tfw", "0.5\n0\n\n\n0\n-0.5\n100.25\n199.75\n");
  CoordInfo other;
  EXPECT_EQ(0, FindWorldFile(two.c_str(), &other, 200, 400));
}

TEST(WorldFileTest, RoundDecimals) {
  EXPECT_DOUBLE_EQ(1.23, RoundDecimals(1.2345, 2));
  EXPECT_DOUBLE_EQ(1.2345, RoundDecimals(1.2345, -1));
  EXPECT_DOUBLE_EQ(1e16 + 0.5, RoundDecimals(1e16 + 0.5, 2));
  EXPECT_DOUBLE_EQ(1e-12, RoundDecimals(1e-12, 3));
  EXPECT_DOUBLE_EQ(0.0, RoundDecimals(1e-200, 3));
}

}  // namespace

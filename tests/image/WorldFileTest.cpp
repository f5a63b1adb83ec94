// World files read beside pictures and written from their frames; GDAL's
// reading of the written files is the oracle.
#include "image/WorldFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "coord/CoordInfo.h"
#include "coord/ToolRunner.h"
#include "image/KvtImage.h"
#include "ImageTestUtil.h"

namespace {

std::filesystem::path WorldDir(const std::string& name) {
  const std::filesystem::path dir = imgtest::TempDir() / ("world_" + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

void WriteText(const std::filesystem::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

std::u16string U16(const std::filesystem::path& p) {
  const std::string s = p.string();
  return std::u16string(s.begin(), s.end());
}

}  // namespace

TEST(WorldFile, ReadsTheSixNumbersIntoAPlaneExtent) {
  const auto dir = WorldDir("plane");
  WriteText(dir / "a.tfw", "0.5\r\n0\r\n0\r\n-0.5\r\n100.25\r\n199.75\r\n");
  CoordInfo frame;
  ASSERT_EQ(FindWorldFile(U16(dir / "a.tif").c_str(), &frame, 200, 400), 1);
  EXPECT_EQ(frame.GetType(), 1);
  _FRECT b;
  frame.GetBounds(b);
  EXPECT_DOUBLE_EQ(b.x1, 100);
  EXPECT_DOUBLE_EQ(b.y1, 0);
  EXPECT_DOUBLE_EQ(b.x2, 200);
  EXPECT_DOUBLE_EQ(b.y2, 200);
}

TEST(WorldFile, ExtensionsAreTriedInOrderAndBadFilesPassedOver) {
  const auto dir = WorldDir("order");
  WriteText(dir / "b.tfw", "1\n0\n0\n-1\n10.5\n20.5\n");
  WriteText(dir / "b.tiffw", "2\n0\n0\n-2\n1000\n2000\n");
  CoordInfo frame;
  ASSERT_EQ(FindWorldFile(U16(dir / "b.png").c_str(), &frame, 10, 10), 1);
  _FRECT r;
  frame.GetBounds(r);
  EXPECT_DOUBLE_EQ(r.x1, 10);
  // A zero pixel size, or fewer than six lines, moves on to the next file.
  WriteText(dir / "c.tfw", "0\n0\n0\n-1\n10\n20\n");
  WriteText(dir / "c.tifw", "1\n0\n0\n");
  WriteText(dir / "c.tiffw", "3\n0\n0\n-3\n1001.5\n2001.5\n");
  ASSERT_EQ(FindWorldFile(U16(dir / "c.tif").c_str(), &frame, 10, 10), 1);
  frame.GetBounds(r);
  EXPECT_DOUBLE_EQ(r.x1, 1000);
  EXPECT_EQ(FindWorldFile(U16(dir / "none.tif").c_str(), &frame, 10, 10), 0);
  EXPECT_EQ(FindWorldFile(U16(dir / "c.tif").c_str(), &frame, 0, 10), 0);
  EXPECT_EQ(FindWorldFile(u"", &frame, 10, 10), 0);
}

TEST(WorldFile, DegreeValuesGiveADegreeFrameAndRotationTermsRotatedCorners) {
  const auto dir = WorldDir("deg");
  WriteText(dir / "d.tfw", "0.001\n0\n0\n-0.001\n139.0005\n35.9995\n");
  CoordInfo frame;
  ASSERT_EQ(FindWorldFile(U16(dir / "d.tif").c_str(), &frame, 1000, 1000), 1);
  EXPECT_EQ(frame.GetType(), 2);
  _FRECT r;
  frame.GetBounds(r);
  EXPECT_NEAR(r.x1, 139, 1e-10);
  EXPECT_NEAR(r.y2, 36, 1e-10);
  WriteText(dir / "e.tfw", "1\n0.1\n0.1\n-1\n5000.5\n8000.5\n");
  ASSERT_EQ(FindWorldFile(U16(dir / "e.tif").c_str(), &frame, 10, 20), 1);
  EXPECT_TRUE(frame.Info().RectRotated);
  _FPOINT q[4];
  frame.GetCorners(q);
  // Corner 1 is pixel corner (0, 0): x = C, y = F of the formula; corner 2 (width, 0).
  EXPECT_DOUBLE_EQ(q[1].x, 5000.5);
  EXPECT_DOUBLE_EQ(q[1].y, 8000.5);
  EXPECT_DOUBLE_EQ(q[2].x, 5000.5 + 10);
  EXPECT_DOUBLE_EQ(q[2].y, 8000.5 + 1);
  EXPECT_DOUBLE_EQ(q[0].y, 8000.5 - 20);
}

TEST(WorldFile, OneBlankLineIsSkippedASecondReadsAsZero) {
  const auto dir = WorldDir("blank");
  WriteText(dir / "f.tfw", "\n0.5\n0\n\n0\n-0.5\n100.25\n199.75\n");
  CoordInfo frame;
  ASSERT_EQ(FindWorldFile(U16(dir / "f.tif").c_str(), &frame, 200, 400), 1);
  _FRECT r;
  frame.GetBounds(r);
  EXPECT_DOUBLE_EQ(r.x1, 100);
  // Two blank lines: the second is the value 0, so A = 0.5, D = 0, B = 0, E = 0 and the file is passed over.
  WriteText(dir / "g.tfw", "0.5\n0\n\n\n0\n-0.5\n100.25\n199.75\n");
  EXPECT_EQ(FindWorldFile(U16(dir / "g.tif").c_str(), &frame, 200, 400), 0);
}

TEST(WorldFile, RoundDecimalsPrintsAndReadsBack) {
  EXPECT_DOUBLE_EQ(RoundDecimals(1.23456789, 3), 1.235);
  EXPECT_DOUBLE_EQ(RoundDecimals(1.23456789, -1), 1.23456789);
  EXPECT_DOUBLE_EQ(RoundDecimals(3e-11, 3), 3e-11);
  EXPECT_DOUBLE_EQ(RoundDecimals(2e15, 3), 2e15);
}

TEST(WorldFile, GdalReadsTheWrittenFileWithTheSameCorners) {
  if (!ToolAvailable("gdalinfo")) GTEST_SKIP() << "gdalinfo not installed";
  const auto dir = WorldDir("gdal");
  struct Case {
    const char* name;
    double angle;  // degrees
  };
  for (const Case& c : {Case{"flat", 0.0}, Case{"turned", 20.0}}) {
    KvtImage img;
    ASSERT_EQ(KvtImage::CreateEx(&img, 40, 30, 24, 0, nullptr, 1, 0x808080), 1);
    img.SetCoordType(1);
    const double a = c.angle * M_PI / 180, cs = std::cos(a), sn = std::sin(a);
    auto at = [&](double x, double y) { return _FPOINT(-5000 + 2 * (x * cs - y * sn), 30000 + 2 * (x * sn + y * cs)); };
    const _FPOINT q[4] = {at(0, 0), at(0, 30), at(40, 30), at(40, 0)};
    if (c.angle == 0)
      img.SetBounds(_FRECT(q[0].x, q[0].y, q[2].x, q[2].y));
    else
      img.SetCorners(q);
    const auto png = dir / (std::string(c.name) + ".png");
    ASSERT_TRUE(img.Save(U16(png)));
    ASSERT_EQ(KvtImage::WriteWorldFile(&img, U16(dir / (std::string(c.name) + ".pgw"))), 1);
    bool ok = false;
    const std::string out = RunTool({"gdalinfo", png.string()}, "", ok);
    ASSERT_TRUE(ok) << out;
    // "Upper Left  (   -5000.000,   30060.000)" and so on.
    struct Named {
      const char* label;
      _FPOINT expect;
    };
    for (const Named& n : {Named{"Upper Left", q[1]}, Named{"Upper Right", q[2]}, Named{"Lower Right", q[3]},
                           Named{"Lower Left", q[0]}}) {
      const size_t at_ = out.find(n.label);
      ASSERT_NE(at_, std::string::npos) << out;
      double x = 0, y = 0;
      ASSERT_EQ(std::sscanf(out.c_str() + out.find('(', at_) + 1, "%lf ,%lf", &x, &y), 2) << out;
      EXPECT_NEAR(x, n.expect.x, 1e-3) << c.name << " " << n.label;
      EXPECT_NEAR(y, n.expect.y, 1e-3) << c.name << " " << n.label;
    }
  }
  KvtImage empty;
  EXPECT_EQ(KvtImage::WriteWorldFile(&empty, U16(dir / "e.pgw")), 0);
}

TEST(WorldFile, LoadingAPictureReadsTheWorldFileBesideIt) {
  const auto dir = WorldDir("load");
  KvtImage img;
  ASSERT_EQ(KvtImage::CreateEx(&img, 20, 10, 24, 0, nullptr, 1, 0), 1);
  ASSERT_TRUE(img.Save(U16(dir / "p.png")));
  WriteText(dir / "p.tfw", "2\n0\n0\n-2\n301\n499\n");
  KvtImage loaded;
  ASSERT_TRUE(loaded.LoadFile(U16(dir / "p.png")));
  _FRECT r;
  loaded.GetBounds(r);
  EXPECT_DOUBLE_EQ(r.x1, 300);
  EXPECT_DOUBLE_EQ(r.y2, 500);
  EXPECT_DOUBLE_EQ(r.y1, 480);
}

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

// The folder is emptied before use because FindWorldFile tries several file names: a world file
// left by an earlier run could be found ahead of the one a test writes. The name keeps the tests
// of this file out of one another's folders.
std::filesystem::path WorldDir(const std::string& name) {
  const std::filesystem::path dir = imgtest::TempDir() / ("world_" + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Binary mode keeps "\r\n" and "\n" exactly as given, so both line ends reach the reader. The
// temporary stream closes at the end of the statement, so the file is complete before the next
// call reads it.
void WriteText(const std::filesystem::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Widens byte by byte without decoding, which gives the right UTF-16 text for ASCII paths.
std::u16string U16(const std::filesystem::path& p) {
  const std::string s = p.string();
  return std::u16string(s.begin(), s.end());
}

}  // namespace

TEST(WorldFile, ReadsTheSixNumbersIntoAPlaneExtent) {
  const auto dir = WorldDir("plane");
  // The lines are A, D, B, E, C, F, with C and F at the centre of the first pixel. Left is 100.25
  // - 0.25 = 100 and top 199.75 + 0.25 = 200; 200 columns and 400 rows of 0.5 then reach right 200
  // and bottom 0.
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
  // Both files are usable, so the result shows which was tried first: b.tfw gives a left edge of
  // 10.5 - 0.5 = 10, b.tiffw would give 1000 - 1 = 999. The picture is a .png, so the search is
  // not tied to the picture's own extension.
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
  // The third candidate is the first usable one: 1001.5 - 1.5 = 1000. The frame still holds the
  // result for b.png, so reading 1000 also proves that it was overwritten.
  WriteText(dir / "c.tiffw", "3\n0\n0\n-3\n1001.5\n2001.5\n");
  ASSERT_EQ(FindWorldFile(U16(dir / "c.tif").c_str(), &frame, 10, 10), 1);
  frame.GetBounds(r);
  EXPECT_DOUBLE_EQ(r.x1, 1000);
  EXPECT_EQ(FindWorldFile(U16(dir / "none.tif").c_str(), &frame, 10, 10), 0);
  // The usable c.tiffw is still there, but a width of 0 gives no extent, so the answer is 0. An
  // empty path also ends in 0.
  EXPECT_EQ(FindWorldFile(U16(dir / "c.tif").c_str(), &frame, 0, 10), 0);
  EXPECT_EQ(FindWorldFile(u"", &frame, 10, 10), 0);
}

TEST(WorldFile, DegreeValuesGiveADegreeFrameAndRotationTermsRotatedCorners) {
  const auto dir = WorldDir("deg");
  // The six numbers carry no unit. This extent, 139 to 140 by 35 to 36, comes back as type 2,
  // while the 100 to 200 by 0 to 200 of the first test came back as type 1.
  WriteText(dir / "d.tfw", "0.001\n0\n0\n-0.001\n139.0005\n35.9995\n");
  CoordInfo frame;
  ASSERT_EQ(FindWorldFile(U16(dir / "d.tif").c_str(), &frame, 1000, 1000), 1);
  EXPECT_EQ(frame.GetType(), 2);
  _FRECT r;
  frame.GetBounds(r);
  EXPECT_NEAR(r.x1, 139, 1e-10);
  EXPECT_NEAR(r.y2, 36, 1e-10);
  // The second and third numbers are D and B, the rotation terms. Non-zero values make the frame
  // carry four corners instead of an upright rectangle, which is what RectRotated reports.
  WriteText(dir / "e.tfw", "1\n0.1\n0.1\n-1\n5000.5\n8000.5\n");
  ASSERT_EQ(FindWorldFile(U16(dir / "e.tif").c_str(), &frame, 10, 20), 1);
  EXPECT_TRUE(frame.Info().RectRotated);
  _FPOINT q[4];
  frame.GetCorners(q);
  // Corner 1 is the outer corner of pixel (0, 0), half a pixel back along
  // both pixel axes from the centre (C, F), as GDAL places it; corner 2 is (width, 0).
  EXPECT_DOUBLE_EQ(q[1].x, 5000.5 - 0.5 - 0.05);
  EXPECT_DOUBLE_EQ(q[1].y, 8000.5 - 0.05 + 0.5);
  // Ten columns add 10 * A = 10 to x and 10 * D = 1 to y, counted from corner 1 at (4999.95,
  // 8000.95).
  EXPECT_DOUBLE_EQ(q[2].x, 4999.95 + 10);
  EXPECT_DOUBLE_EQ(q[2].y, 8000.95 + 1);
  // Corner 0 is (0, height): 20 rows add 20 * E = -20 to y.
  EXPECT_DOUBLE_EQ(q[0].y, 8000.95 - 20);
}

TEST(WorldFile, OneBlankLineIsSkippedASecondReadsAsZero) {
  const auto dir = WorldDir("blank");
  // The skip is counted for each value, not for the file: the blank before 0.5 and the one before
  // the third number are both passed, leaving 0.5, 0, 0, -0.5, 100.25, 199.75 as in the first
  // test.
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
  // A negative count of decimals switches rounding off.
  EXPECT_DOUBLE_EQ(RoundDecimals(1.23456789, -1), 1.23456789);
  // Three decimals would print this as 0.000, so a value this small comes back unchanged instead
  // of collapsing to zero.
  EXPECT_DOUBLE_EQ(RoundDecimals(3e-11, 3), 3e-11);
  EXPECT_DOUBLE_EQ(RoundDecimals(2e15, 3), 2e15);
}

TEST(WorldFile, GdalReadsTheWrittenFileWithTheSameCorners) {
  // A missing gdalinfo fails the test rather than skipping it, since without it nothing
  // independent judges the written files.
  ASSERT_TRUE(ToolAvailable("gdalinfo")) << "gdalinfo is needed (scripts/install-deps.sh)";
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
    // Maps picture units, x to the right and y upwards from the lower left corner, to the plane:
    // scaled by 2, turned counter-clockwise by the angle, then moved to (-5000, 30000). Unturned,
    // (40, 30) becomes (-4920, 30060).
    auto at = [&](double x, double y) { return _FPOINT(-5000 + 2 * (x * cs - y * sn), 30000 + 2 * (x * sn + y * cs)); };
    // Corner order used throughout: lower left, upper left, upper right, lower right.
    const _FPOINT q[4] = {at(0, 0), at(0, 30), at(40, 30), at(40, 0)};
    // The upright case goes in through SetBounds with two opposite corners, the turned one through
    // SetCorners, so both ways of giving a frame reach the writer.
    if (c.angle == 0)
      img.SetBounds(_FRECT(q[0].x, q[0].y, q[2].x, q[2].y));
    else
      img.SetCorners(q);
    const auto png = dir / (std::string(c.name) + ".png");
    ASSERT_TRUE(img.Save(U16(png)));
    ASSERT_EQ(KvtImage::WriteWorldFile(&img, U16(dir / (std::string(c.name) + ".pgw"))), 1);
    // Read back, the corners are where the frame had them.
    KvtImage back;
    ASSERT_TRUE(back.LoadFile(U16(png)));
    _FPOINT r[4];
    ASSERT_TRUE(back.GetCorners(r));
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(r[k].x, q[k].x, 1e-6) << c.name << " corner " << k;
      EXPECT_NEAR(r[k].y, q[k].y, 1e-6) << c.name << " corner " << k;
    }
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
      // The blank in the format matches any run of spaces, including none, so the padding of the
      // printed numbers does not matter. The search for the bracket starts at the label, which
      // picks that label's own pair.
      ASSERT_EQ(std::sscanf(out.c_str() + out.find('(', at_) + 1, "%lf ,%lf", &x, &y), 2) << out;
      EXPECT_NEAR(x, n.expect.x, 1e-3) << c.name << " " << n.label;
      EXPECT_NEAR(y, n.expect.y, 1e-3) << c.name << " " << n.label;
    }
  }
  // An image with neither pixels nor a frame has no pixel size to write, and the call reports 0.
  KvtImage empty;
  EXPECT_EQ(KvtImage::WriteWorldFile(&empty, U16(dir / "e.pgw")), 0);
}

TEST(WorldFile, LoadingAPictureReadsTheWorldFileBesideIt) {
  const auto dir = WorldDir("load");
  KvtImage img;
  ASSERT_EQ(KvtImage::CreateEx(&img, 20, 10, 24, 0, nullptr, 1, 0), 1);
  ASSERT_TRUE(img.Save(U16(dir / "p.png")));
  // Written after Save, so this text is what LoadFile finds. Left is 301 - 1 = 300, top 499 + 1 =
  // 500, and ten rows of 2 put the bottom at 480.
  WriteText(dir / "p.tfw", "2\n0\n0\n-2\n301\n499\n");
  KvtImage loaded;
  ASSERT_TRUE(loaded.LoadFile(U16(dir / "p.png")));
  _FRECT r;
  loaded.GetBounds(r);
  EXPECT_DOUBLE_EQ(r.x1, 300);
  EXPECT_DOUBLE_EQ(r.y2, 500);
  EXPECT_DOUBLE_EQ(r.y1, 480);
}

namespace {

// The four corners gdalinfo prints for a picture, lower left first.
bool GdalCorners(const std::filesystem::path& picture, _FPOINT q[4], std::string* out) {
  bool ok = false;
  *out = RunTool({"gdalinfo", picture.string()}, "", ok);
  if (!ok) return false;
  // Same order as the frame's corners, so q can be compared index by index with GetCorners.
  const char* labels[4] = {"Lower Left", "Upper Left", "Upper Right", "Lower Right"};
  for (int k = 0; k < 4; ++k) {
    const size_t at = out->find(labels[k]);
    if (at == std::string::npos) return false;
    if (std::sscanf(out->c_str() + out->find('(', at) + 1, "%lf ,%lf", &q[k].x, &q[k].y) != 2) return false;
  }
  return true;
}

}  // namespace

TEST(WorldFile, EveryPictureTypeIsPlacedByEachNameGdalLooksFor) {
  const auto dir = WorldDir("types");
  struct Type {
    const char* ext;
    const char* gdalName;  // what GDAL reads first: first and last letters and "w"
    bool gdalReads;        // GDAL has a driver that reads world files beside it
  };
  const Type types[] = {{"png", "pgw", true},  {"jpg", "jgw", true}, {"jpeg", "jgw", true},
                        {"bmp", "bpw", true},  {"gif", "gfw", true}, {"tif", "tfw", true},
                        {"tiff", "tfw", true}, {"pcx", "pxw", false}, {"tga", "taw", false}};
  for (const Type& t : types) {
    KvtImage img;
    ASSERT_EQ(KvtImage::CreateEx(&img, 40, 20, 24, 0, nullptr, 1, 0x406080), 1);
    const auto picture = dir / (std::string("p.") + t.ext);
    ASSERT_TRUE(img.Save(U16(picture))) << t.ext;
    // GDAL's three names: first and last letters + "w", the extension + "w", ".wld".
    const std::string names[3] = {t.gdalName, std::string(t.ext) + "w", "wld"};
    for (int n = 0; n < 3; ++n) {
      // Clears whatever the last round left, including pictures of earlier types, so the name
      // under test is the sole candidate beside the picture.
      for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().stem() == "p" && e.path() != picture) std::filesystem::remove(e.path());
      // The left edge moves by 100 for each name, so a frame taken from another round's file
      // cannot pass.
      const double x0 = 1000 + 100 * n, y0 = 5000;
      char text[200];
      // The file holds the centre of the first pixel, half of a 2-unit pixel in from the corner:
      // x0 + 1 and y0 - 1. With 40 by 20 pixels the extent is 80 by 40.
      std::snprintf(text, sizeof text, "2\r\n0\r\n0\r\n-2\r\n%.1f\r\n%.1f\r\n", x0 + 1, y0 - 1);
      WriteText(dir / ("p." + names[n]), text);
      KvtImage loaded;
      ASSERT_TRUE(loaded.LoadFile(U16(picture))) << t.ext;
      _FRECT r;
      loaded.GetBounds(r);
      EXPECT_DOUBLE_EQ(r.x1, x0) << t.ext << " " << names[n];
      EXPECT_DOUBLE_EQ(r.y2, y0) << t.ext << " " << names[n];
      EXPECT_DOUBLE_EQ(r.x2, x0 + 80) << t.ext << " " << names[n];
      EXPECT_DOUBLE_EQ(r.y1, y0 - 40) << t.ext << " " << names[n];
    }
    // The file the picture's frame is saved to is the one GDAL reads.
    for (const auto& e : std::filesystem::directory_iterator(dir))
      if (e.path().stem() == "p" && e.path() != picture) std::filesystem::remove(e.path());
    img.SetCoordType(1);
    img.SetBounds(_FRECT(-3000.5, 120000.25, -2920.5, 120040.25));
    // Takes the picture's path and derives the world file name from it, whereas WriteWorldFile is
    // handed the world file's own path.
    ASSERT_EQ(KvtImage::SaveWorldFile(&img, U16(picture)), 1) << t.ext;
    EXPECT_TRUE(std::filesystem::exists(dir / (std::string("p.") + t.gdalName))) << t.ext;
    KvtImage back;
    ASSERT_TRUE(back.LoadFile(U16(picture))) << t.ext;
    _FRECT r;
    back.GetBounds(r);
    EXPECT_DOUBLE_EQ(r.x1, -3000.5) << t.ext;
    EXPECT_DOUBLE_EQ(r.y2, 120040.25) << t.ext;
    // The types GDAL does not place end here, after the library's own round trip.
    if (!t.gdalReads) continue;
    _FPOINT q[4];
    std::string out;
    ASSERT_TRUE(GdalCorners(picture, q, &out)) << t.ext << "\n" << out;
    // These coordinates fit in the three decimals gdalinfo prints, so the tolerance can be finer
    // than the 1e-3 used for the turned picture.
    EXPECT_NEAR(q[0].x, -3000.5, 1e-6) << t.ext << "\n" << out;
    EXPECT_NEAR(q[0].y, 120000.25, 1e-6) << t.ext;
    EXPECT_NEAR(q[2].x, -2920.5, 1e-6) << t.ext;
    EXPECT_NEAR(q[2].y, 120040.25, 1e-6) << t.ext;
  }
}

// JPEG 2000 windows judged by GDAL: a lossless ".jp2" written by GDAL's
// OpenJPEG driver, our window at factors 1 and 0.5 beside GDAL's window of it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "../coord/ToolRunner.h"
#include "../util/HxTestDir.h"
#include "SheetTestKit.h"
#include "image/Jp2Region.h"
#include "image/KvtImage.h"
#include "support/RoadPlanted.h"
#include "support/TestDataPath.h"
#include "util/HxConf.h"
#include "util/HxWideText.h"

namespace {

// The pixel bytes of a 24-bit packed DIB, rows as stored.
const uint8_t* PixelsOf(const BITMAPINFOHEADER* dib) { return reinterpret_cast<const uint8_t*>(dib) + 40 + 4 * dib->biClrUsed; }

int WorstDifference(const BITMAPINFOHEADER* a, const BITMAPINFOHEADER* b) {
  const uint32_t row = (uint32_t(a->biWidth) * 3 + 3) / 4 * 4;
  int worst = 0;
  for (int y = 0; y < std::abs(a->biHeight); ++y)
    for (int x = 0; x < a->biWidth * 3; ++x)
      worst = std::max(worst, std::abs(int(PixelsOf(a)[size_t(row) * y + x]) - int(PixelsOf(b)[size_t(row) * y + x])));
  return worst;
}

}  // namespace

TEST(Jp2Region, WindowsEqualGdalsAtFullAndHalfResolution) {
  if (!ToolAvailable("gdal_translate")) FAIL() << "gdal_translate (gdal-bin) is needed";
  const std::string folder = sheettest::FreshFolder("jp2-region");
  sheettest::ImagePtr source = sheettest::PatternImage(320, 240, 24, 7);
  ASSERT_TRUE(sheettest::SaveBmp(source.get(), folder + "/source.bmp"));
  bool ok = false;
  std::string msg = RunTool({"gdal_translate", "-q", "-of", "JP2OpenJPEG", "-co", "REVERSIBLE=YES", "-co", "QUALITY=100",
                             folder + "/source.bmp", folder + "/image.jp2"},
                            "", ok, true);
  ASSERT_TRUE(ok) << msg;
  const std::u16string jp2 = HxU16FromUtf8(folder + "/image.jp2");
  int w = 0, h = 0;
  ASSERT_EQ(Jp2ImageSize(jp2.c_str(), &w, &h), 1);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  struct Case {
    double factor;
    const char* outsize;
    int ow, oh, tolerance;
  } cases[] = {{1.0, nullptr, 100, 60, 0}, {0.5, "50%", 50, 30, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factor);
    RECT rect{40, 20, 139, 79};
    BITMAPINFOHEADER* mine = LoadJp2Region(jp2.c_str(), &rect, c.factor);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->biWidth, c.ow);
    EXPECT_EQ(std::abs(mine->biHeight), c.oh);
    std::vector<std::string> args = {"gdal_translate", "-q", "-of", "BMP", "-srcwin", "40", "20", "100", "60"};
    if (c.outsize) args.insert(args.end(), {"-outsize", c.outsize, c.outsize});
    const std::string out = folder + "/gdal-" + std::to_string(c.ow) + ".bmp";
    args.insert(args.end(), {folder + "/image.jp2", out});
    msg = RunTool(args, "", ok, true);
    ASSERT_TRUE(ok) << msg;
    sheettest::ImagePtr theirs = sheettest::LoadBmp(out);
    ASSERT_TRUE(theirs);
    const BITMAPINFOHEADER* b = KvtImage::GetDib(theirs.get());
    ASSERT_EQ(b->biWidth, mine->biWidth);
    ASSERT_EQ(b->biHeight, mine->biHeight);
    ASSERT_EQ(b->biBitCount, 24);
    EXPECT_LE(WorstDifference(mine, b), c.tolerance);
    std::free(mine);
  }
  // The whole image loads through the image object too, pixel for pixel.
  KvtImage whole;
  int error = 0;
  ASSERT_TRUE(whole.LoadFile(jp2, &error, nullptr));
  const BITMAPINFOHEADER* all = KvtImage::GetDib(&whole);
  const BITMAPINFOHEADER* original = KvtImage::GetDib(source.get());
  ASSERT_TRUE(all && original);
  EXPECT_EQ(all->biWidth, 320);
  EXPECT_EQ(std::abs(all->biHeight), 240);
  ASSERT_EQ(all->biBitCount, 24);
  ASSERT_EQ(original->biBitCount, 24);
  ASSERT_EQ(all->biHeight, original->biHeight);
  EXPECT_EQ(WorstDifference(all, original), 0);
  // Windows outside the image and files that are no JPEG 2000.
  RECT outside{400, 300, 420, 310};
  EXPECT_EQ(LoadJp2Region(jp2.c_str(), &outside, 1.0), nullptr);
  RECT any{0, 0, 9, 9};
  EXPECT_EQ(LoadJp2Region(HxU16FromUtf8(folder + "/source.bmp").c_str(), &any, 1.0), nullptr);
  EXPECT_EQ(LoadJp2Region(u"/nowhere/missing.jp2", &any, 1.0), nullptr);
}

// The decoder walks every packet of the tiles it decodes, data or not: 282
// bytes stating 63,998 quality layers over 21 tiles of 165 x 524,288 pixels
// (2.7 billion packets, once minutes of decoding) are refused before
// decoding, by windows and whole. A file that has its packets still reads:
// 320 x 240 written by GDAL in 80 tiles of 40 layers (about 100,000 packets
// in 96 KB), its window as GDAL reads it.
TEST(Jp2Region, FilesStatingFarMorePacketsThanBytesAreRefused) {
  if (!ToolAvailable("gdal_translate")) FAIL() << "gdal_translate (gdal-bin) is needed";
  const std::u16string path = KvtTestDataPath("image/layers-past-the-bytes.j2k").u16string();
  int w = 0, h = 0;
  ASSERT_EQ(Jp2ImageSize(path.c_str(), &w, &h), 1);
  EXPECT_EQ(w, 165);
  EXPECT_EQ(h, 524288);
  for (double factor : {1.0, 0.5, 0.0625}) {
    RECT rect{0, 0, 255, 255};
    EXPECT_EQ(LoadJp2Region(path.c_str(), &rect, factor), nullptr) << factor;
  }
  EXPECT_EQ(LoadJp2Whole(path.c_str()), nullptr);

  const std::string layers = KvtTestDataPath("image/forty-layers-eighty-tiles.jp2").string();
  RECT rect{40, 30, 199, 149};
  BITMAPINFOHEADER* part = LoadJp2Region(HxU16FromUtf8(layers).c_str(), &rect, 1.0);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->biWidth, 160);
  EXPECT_EQ(std::abs(part->biHeight), 120);
  const std::string folder = sheettest::FreshFolder("jp2-packets");
  bool ok = false;
  const std::string msg = RunTool({"gdal_translate", "-q", "-of", "BMP", "-srcwin", "40", "30", "160", "120", layers,
                                   folder + "/gdal.bmp"},
                                  "", ok, true);
  ASSERT_TRUE(ok) << msg;
  sheettest::ImagePtr theirs = sheettest::LoadBmp(folder + "/gdal.bmp");
  ASSERT_TRUE(theirs);
  const BITMAPINFOHEADER* b = KvtImage::GetDib(theirs.get());
  ASSERT_EQ(b->biWidth, part->biWidth);
  ASSERT_EQ(b->biHeight, part->biHeight);
  ASSERT_EQ(b->biBitCount, 24);
  EXPECT_EQ(WorstDifference(part, b), 0);
  std::free(part);
  BITMAPINFOHEADER* all = LoadJp2Whole(HxU16FromUtf8(layers).c_str());
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->biWidth, 320);
  std::free(all);
}

// A picture loaded whole is decoded only when its samples stay within the
// whole-picture budget, whatever its file's size: 2,371 bytes of flat grey
// declaring 11000 x 11000 pixels (once 7 s and 0.77 GB) are refused before
// decoding, as a file that does not decode, while windows of the same file
// still read, and GDAL agrees on its size.
TEST(Jp2Region, WholePicturesPastTheBudgetAreRefusedAndReadByWindows) {
  if (!ToolAvailable("gdalinfo")) FAIL() << "gdalinfo (gdal-bin) is needed";
  const std::u16string path = KvtTestDataPath("image/grey-11000-flat.jp2").u16string();
  int w = 0, h = 0;
  ASSERT_EQ(Jp2ImageSize(path.c_str(), &w, &h), 1);
  EXPECT_EQ(w, 11000);
  EXPECT_EQ(h, 11000);
  bool ok = false;
  const std::string info = RunTool({"gdalinfo", HxUtf8FromU16(path)}, "", ok, true);
  ASSERT_TRUE(ok) << info;
  EXPECT_NE(info.find("Size is 11000, 11000"), std::string::npos) << info;

  EXPECT_EQ(LoadJp2Whole(path.c_str()), nullptr);
  KvtImage image;
  int error = 0;
  EXPECT_EQ(image.LoadFile(path, &error, nullptr), 0);
  EXPECT_EQ(error, 1002);

  // A window of it, flat grey as the whole.
  RECT window{5000, 7000, 5255, 7255};
  BITMAPINFOHEADER* part = LoadJp2Region(path.c_str(), &window, 1.0);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->biWidth, 256);
  EXPECT_EQ(std::abs(part->biHeight), 256);
  ASSERT_EQ(part->biBitCount, 8);
  const uint8_t* pixels = PixelsOf(part);
  const uint8_t* palette = reinterpret_cast<const uint8_t*>(part) + 40;
  int other = 0;
  for (int i = 0; i < 256 * 256; ++i) other += palette[4 * pixels[i]] != palette[4 * pixels[0]];
  EXPECT_EQ(other, 0);
  std::free(part);
}

// The whole-picture budget is a setting: a 1200 x 1000 grey picture (4.6 MB
// of samples) loads whole by default and as GDAL reads it, and is refused
// with error 1002 under a budget of 4 MB.
TEST(Jp2Region, TheWholePictureBudgetIsASetting) {
  if (!ToolAvailable("gdal_create")) FAIL() << "gdal_create (gdal-bin) is needed";
  HxTestDir dir;
  bool ok = false;
  const std::string made = RunTool({"gdal_create", "-q", "-of", "JP2OpenJPEG", "-outsize", "1200", "1000", "-bands", "1",
                                    "-burn", "77", "-co", "REVERSIBLE=YES", "-co", "QUALITY=100", dir.Path("g.jp2")},
                                   "", ok, true);
  ASSERT_TRUE(ok) << made;
  const std::u16string path = HxU16FromUtf8(dir.Path("g.jp2"));
  struct Case {
    const char* ini;
    int loaded, width, error;
  } cases[] = {{"", 1, 1200, 0}, {"[KvtImageImpl]\nMaxJp2WholeMB=4\n", 0, 0, 1002}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    dir.Write("s.ini", c.ini);
    HxConfSetTarget(dir.WPath("s.ini").c_str());
    KvtImage image;
    int error = 0;
    const int loaded = image.LoadFile(path, &error, nullptr);
    HxConfSetTarget(u"@None");
    EXPECT_EQ(loaded, c.loaded);
    EXPECT_EQ(error, c.error);
    if (loaded) {
      EXPECT_EQ(image.GetWidth(), c.width);
      EXPECT_EQ(KvtImage::GetHeight(&image), 1000);
    }
  }
}

// A link planted at the name after the road checked it is not followed: the
// codec reads the checked file.
TEST(Jp2Region, ALinkPlantedAfterTheCheckIsNotFollowed) {
  std::ifstream in(KvtTestDataPath("image/grey-11000-flat.jp2"), std::ios::binary);
  const std::string jp2((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(jp2.empty());
  HxTestDir dir;
  const RoadPlanted planted(dir, "a.jp2", jp2, "not a picture");
  ASSERT_TRUE(planted.Opened());
  int w = 0, h = 0;
  ASSERT_EQ(Jp2ImageSize(planted.Name().c_str(), &w, &h), 1);
  EXPECT_EQ(w, 11000);
}

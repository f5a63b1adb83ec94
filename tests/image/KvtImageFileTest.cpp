/*
 * Checks that a picture survives the way from KvtImage to a file and back, and that loads and
 * saves which cannot work give a code and no result. The fill helpers draw a known picture, Save
 * writes it to a temporary path, and LoadFile or a separate decoder reads it back for comparison.
 * Further tests cover the PDF hooks, the plug-in bridges, loading through GDI+ and the frame taken
 * from a file name. That last one changes the configuration target, which outlives the test body,
 * so it resets the target before it asserts anything.
 */
#include "ImageTestUtil.h"
#include "JpegOracle.h"
#include "../util/HxTestDir.h"
#include "image/KvtImage.h"
#include "image/KvtImagePdf.h"
#include "support/EngineServiceAbsent.h"
#include "util/EngineServices.h"
#include "util/HxConf.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

// Pixel rows lie bottom-up in memory, so row y from the top is stored row height - 1 - y: with 21
// rows, y = 0 is stored row 20. The cast makes the offset a size_t product. y is not checked
// against the height.
BYTE* Row(const KvtImage& img, int y) {
  return KvtImage::GetBits(&img) + static_cast<size_t>(KvtImage::GetHeight(&img) - 1 - y) * KvtImage::GetRowBytes(&img);
}

// A 24-bit picture with gradients and a few hard edges.
void Fill24(KvtImage& img, int w, int h) {
  // A fatal assertion needs a void function and returns from this helper only. The calling test
  // goes on with whatever img holds.
  ASSERT_EQ(KvtImage::Create(&img, w, h, 24, 0, nullptr, 0), 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      BYTE* p = Row(img, y) + 3 * x;
      // Bytes run blue, green, red. Red makes the hard edges: it switches between 20 and 230 every
      // 8 pixels in both directions, so (7, 0) has 20 and (8, 0) has 230.
      p[0] = static_cast<BYTE>(x * 7);
      p[1] = static_cast<BYTE>(y * 11);
      p[2] = static_cast<BYTE>((x / 8 + y / 8) % 2 ? 230 : 20);
    }
}

void Fill8(KvtImage& img, int w, int h) {
  RGBQUAD table[256];
  // Blue equals the index, so no two entries share a colour and a wrong index shows up as a wrong
  // colour. Entry 100 is blue 100, green 155 and red 300 - 256 = 44.
  for (int i = 0; i < 256; ++i) table[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 3), 0};
  ASSERT_EQ(KvtImage::Create(&img, w, h, 8, 256, table, 0), 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) Row(img, y)[x] = static_cast<BYTE>((x * 5 + y * 3) & 0xFF);
}

// Colours of every pixel as COLORREF values, rows from the top.
std::vector<int> Colours(const KvtImage& img) {
  std::vector<int> v;
  if (img.GetBitCount() <= 8) {
    img.GetPixelValues(v, 1);
  } else {
    img.GetPixelValues(v, 2);  // 0xBBGGRR... put the first (blue) byte high
    // A 32-bit value carries its fourth byte lowest, and the shift drops it. The mask is needed
    // because an int with blue of 0x80 or more is negative, and the shift would bring copies of
    // the sign bit into the top.
    for (int& c : v) c = img.GetBitCount() == 32 ? (c >> 8) & 0xFFFFFF : c;
  }
  return v;
}

}  // namespace

TEST(KvtImageFile, SaveThenLoadKeepsPixelsInEveryLosslessFormat) {
  struct Case {
    const char* name;
    int bits;
  };
  // Width 37 gives rows that need padding to the DIB's four-byte boundary: 111 bytes become 112 at
  // 24 bits, and 37 become 40 at 8 bits. The last case shows that the case of the extension does
  // not matter.
  const Case cases[] = {{"a.png", 24}, {"a.png", 8}, {"a.bmp", 24}, {"a.dib", 8}, {"a.gif", 8},
                        {"a.pcx", 8}, {"a.tga", 24}, {"a.tga", 8}, {"A.PNG", 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " " << c.bits);
    KvtImage img;
    if (c.bits == 24) Fill24(img, 37, 21); else Fill8(img, 37, 21);
    // The depth goes before the name, so the two "a.png" cases get files of their own,
    // kvtimage_24a.png and kvtimage_8a.png.
    const std::u16string path = imgtest::TempPath(std::string("kvtimage_") + std::to_string(c.bits) + c.name);
    int error = -1;
    ASSERT_EQ(img.Save(path, &error), 1);
    EXPECT_EQ(error, 0);
    KvtImage back;
    ASSERT_EQ(back.LoadFile(path, &error), 1);
    EXPECT_EQ(error, 0);
    ASSERT_EQ(back.GetWidth(), 37);
    ASSERT_EQ(KvtImage::GetHeight(&back), 21);
    // Palette images are compared by colour, not by index, so a format may order its palette
    // differently.
    EXPECT_EQ(Colours(back), Colours(img));
    EXPECT_EQ(back.GetPathName(), path);
    std::filesystem::remove(imgtest::ToPath(path));
  }
}

TEST(KvtImageFile, PalettelessImagesAreReducedForGifAndPcx) {
  KvtImage img;
  // The last argument is the fill colour, so each pixel starts as (10, 200, 30) and the loop below
  // can test against constants.
  ASSERT_EQ(KvtImage::CreateEx(&img, 9, 5, 24, 0, nullptr, 1, RGB(10, 200, 30)), 1);
  for (const char* name : {"kvtimage_reduced.gif", "kvtimage_reduced.pcx"}) {
    const std::u16string path = imgtest::TempPath(name);
    ASSERT_EQ(img.Save(path), 1) << name;
    KvtImage back;
    ASSERT_EQ(back.LoadFile(path), 1) << name;
    EXPECT_LE(back.GetBitCount(), 8);
    std::vector<int> v;
    ASSERT_TRUE(back.GetPixelValues(v, 1));
    // A COLORREF holds red in its lowest byte: RGB(10, 200, 30) is 0x1EC80A. Reducing to a palette
    // may shift a colour, hence the margin of 8 on each channel.
    for (int c : v) {
      ASSERT_NEAR(c & 0xFF, 10, 8);
      ASSERT_NEAR((c >> 8) & 0xFF, 200, 8);
      ASSERT_NEAR((c >> 16) & 0xFF, 30, 8);
    }
    std::filesystem::remove(imgtest::ToPath(path));
  }
}

TEST(KvtImageFile, LibpngReadsWhatWeSaveExactly) {
  KvtImage img;
  Fill24(img, 29, 13);
  const std::u16string path = imgtest::TempPath("kvtimage_oracle.png");
  ASSERT_EQ(img.Save(path), 1);
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
  // Decoding with libpng directly keeps KvtImage's own loader out of the check; an error that Save
  // and LoadFile had in common would cancel out in a plain round trip.
  ASSERT_TRUE(imgtest::LibpngDecodeRgba(imgtest::ReadFileBytes(imgtest::ToPath(path)), &w, &h, &rgba));
  ASSERT_EQ(w, 29);
  ASSERT_EQ(h, 13);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const BYTE* p = Row(img, y) + 3 * x;
      // The decoded rows run from the top without padding, four bytes a pixel: (2, 1) at width 29
      // starts at 4 x 31 = 124. Its order is red, green, blue, the reverse of the DIB's, so q[0]
      // pairs with p[2].
      const uint8_t* q = &rgba[4 * (y * w + x)];
      ASSERT_EQ(q[0], p[2]);
      ASSERT_EQ(q[1], p[1]);
      ASSERT_EQ(q[2], p[0]);
    }
  std::filesystem::remove(imgtest::ToPath(path));
}

TEST(KvtImageFile, JpegRoundTripStaysCloseAndMarksCompressAndDensity) {
  KvtImage img;
  // One flat colour, because JPEG is lossy: hard edges as in Fill24 would not stay within the
  // margin of 3 used below.
  ASSERT_EQ(KvtImage::CreateEx(&img, 48, 32, 24, 0, nullptr, 1, RGB(200, 120, 40)), 1);
  // The resolution has to be set before Save, which writes it into the file; the loaded image must
  // report the same 300.
  KvtImage::SetResolution(&img, 300);
  img.SetJpegQuality(95);
  const std::u16string path = imgtest::TempPath("kvtimage_rt.jpg");
  ASSERT_EQ(img.Save(path), 1);
  // libjpeg reads our file.
  std::vector<uint8_t> raw;
  int w = 0, h = 0, comps = 0;
  ASSERT_TRUE(jpegtest::DecodeRaw(imgtest::ReadFileBytes(imgtest::ToPath(path)), &w, &h, &comps, &raw));
  EXPECT_EQ(w, 48);
  EXPECT_EQ(h, 32);
  KvtImage back;
  ASSERT_EQ(back.LoadFile(path), 1);
  EXPECT_EQ(back.GetCompress(), 1);
  EXPECT_EQ(back.GetResolution(), 300);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 48; ++x)
      for (int c = 0; c < 3; ++c) ASSERT_NEAR(Row(back, y)[3 * x + c], Row(img, y)[3 * x + c], 3);
  std::filesystem::remove(imgtest::ToPath(path));
}

TEST(KvtImageFile, TransparentColourSurvivesPngAndGif) {
  struct Case {
    const char* name;
    int bits;
    COLORREF colour;
  };
  // No pixel has the key colour, so the file must carry the colour itself. Blue 140 would need
  // column 20 of a 16-pixel-wide picture, and (21, 248, 7) is palette entry 7, which 5x + 3y never
  // reaches here.
  const Case cases[] = {{"t24.png", 24, RGB(20, 77, 140)}, {"t8.png", 8, RGB(21, 248, 7)}, {"t8.gif", 8, RGB(21, 248, 7)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvtImage img;
    if (c.bits == 24) Fill24(img, 16, 16); else Fill8(img, 16, 16);
    img.SetTransparentColor(c.colour);
    const std::u16string path = imgtest::TempPath(std::string("kvtimage_") + c.name);
    ASSERT_EQ(img.Save(path), 1);
    KvtImage back;
    ASSERT_EQ(back.LoadFile(path), 1);
    EXPECT_EQ(back.HasTransparentColor(), 1);
    EXPECT_EQ(back.GetTransparentColor(), c.colour);
    std::filesystem::remove(imgtest::ToPath(path));
  }
}

TEST(KvtImageFile, FailuresGiveTheirCodesAndLeaveNothingBehind) {
  const std::u16string damaged = imgtest::TempPath("kvtimage_damaged.png");
  // The PNG signature followed by three bytes, too few even for the four-byte length of the first
  // chunk.
  imgtest::WriteFileBytes(imgtest::ToPath(damaged), {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0});
  struct Case {
    std::u16string path;
    int code;
  };
  // 1002 stands for an extension without a reader, 100 for a file that cannot be opened and 102
  // for content that cannot be decoded. The files of the 1002 cases are never created, so the
  // extension must be judged before the file is opened.
  const Case cases[] = {
      {imgtest::TempPath("kvtimage_x.xyz"), 1002},
      {imgtest::TempPath("kvtimage_noext"), 1002},
      {u"/nonexistent-folder/kvtimage.png", 100},
      {damaged, 102},
      {imgtest::TempPath("kvtimage_x.pdf"), 1002},
  };
  // A program without the PDF library: ".pdf" is an extension nothing reads.
  static const KvtImagePdfHooks noPdf;
  EngineServicesScope services;
  // A default-built record is set here, which differs from leaving the member unset, as
  // PdfWithoutItsServiceIsReported does. The record is static, so the stored address stays valid.
  services.Set(&EngineServices::PdfImages, &noPdf);
  for (const Case& c : cases) {
    KvtImage img;
    int error = 0;
    EXPECT_EQ(img.LoadFile(c.path, &error), 0);
    EXPECT_EQ(error, c.code);
    EXPECT_EQ(KvtImage::GetDib(&img), nullptr);
  }
  std::filesystem::remove(imgtest::ToPath(damaged));

  // Whole chunks whose pixel data do not inflate: the decoder has made the
  // picture when it fails, and the load frees it (the leak checker sees it
  // otherwise).
  {
    const std::u16string bad = imgtest::TempPath("kvtimage_badpixels.png");
    imgtest::WriteFileBytes(imgtest::ToPath(bad), {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
        0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xfd, 0xd4, 0x9a,
        0x73, 0x00, 0x00, 0x00, 0x11, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x60, 0x60, 0xc0, 0xd4,
        0xc0, 0x00, 0x04, 0x60, 0x0a, 0x00, 0x13, 0x20, 0x02, 0xad, 0x5f, 0x2c, 0xb1, 0xa3, 0x00, 0x00,
        0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82
    });
    KvtImage img;
    int error = 0;
    EXPECT_EQ(img.LoadFile(bad, &error), 0);
    EXPECT_EQ(error, 102);
    std::filesystem::remove(imgtest::ToPath(bad));
  }

  KvtImage img;
  Fill24(img, 8, 8);
  int error = 0;
  // Save uses the load's codes: 1002 for the extension, 100 for a folder that does not exist.
  EXPECT_EQ(img.Save(imgtest::TempPath("kvtimage_out.xyz"), &error), 0);
  EXPECT_EQ(error, 1002);
  EXPECT_EQ(img.Save(u"/nonexistent-folder/kvtimage.png", &error), 0);
  EXPECT_EQ(error, 100);
  EXPECT_FALSE(std::filesystem::exists("/nonexistent-folder/kvtimage.png"));
  KvtImage empty;
  // An image without a picture is refused before a file is created, although the extension is a
  // valid one.
  EXPECT_EQ(empty.Save(imgtest::TempPath("kvtimage_empty.png"), &error), 0);
  EXPECT_FALSE(std::filesystem::exists(imgtest::ToPath(imgtest::TempPath("kvtimage_empty.png"))));
}

// The ".pdf" hooks are a member of the service record: used while unset, the
// missing service is reported and the extension reads and writes as none.
TEST(KvtImageFile, PdfWithoutItsServiceIsReported) {
  const EngineServiceAbsent<const KvtImagePdfHooks*> absent(&EngineServices::PdfImages, "PdfImages");
  const std::u16string path = imgtest::TempPath("kvtimage_absent.pdf");
  KvtImage img;
  int error = 0;
  EXPECT_EQ(img.LoadFile(path, &error), 0);
  EXPECT_EQ(error, 1002);
  // Without a picture Save would fail for that reason; this makes sure that the extension is what
  // it refuses.
  ASSERT_EQ(KvtImage::CreateEx(&img, 2, 2, 24, 0, nullptr, 1, RGB(1, 2, 3)), 1);
  EXPECT_EQ(img.Save(path, &error), 0);
  EXPECT_EQ(error, 1002);
  EXPECT_FALSE(std::filesystem::exists(imgtest::ToPath(path)));
  // One report comes from the load and one from the save, so the object has to live across both
  // calls.
  EXPECT_EQ(absent.Reports(), 2);
}

#include "image/RasterPluginBridge.h"

TEST(KvtImageFile, PluginBridgesGiveTheirMissingAnswers) {
  const std::u16string path = imgtest::TempPath("kvtimage_plugin.ecw");
  imgtest::WriteFileBytes(imgtest::ToPath(path), {1, 2, 3, 4});
  int code = 0;
  // The ECW calls tell a usable path (-9) from an empty or null one (-1). The MrSID calls below
  // give -1 even for a file that exists.
  EXPECT_EQ(EcwLoadImage(path.c_str(), nullptr, &code, nullptr), nullptr);
  EXPECT_EQ(code, -9);
  EXPECT_EQ(EcwLoadImage(u"", nullptr, &code, nullptr), nullptr);
  EXPECT_EQ(code, -1);
  EXPECT_EQ(EcwLoadImage(nullptr, nullptr, &code, nullptr), nullptr);
  EXPECT_EQ(code, -1);
  EXPECT_EQ(EcwLoadRegion(path.c_str(), nullptr, 1, &code, nullptr), nullptr);
  EXPECT_EQ(code, -9);
  EXPECT_EQ(MrSidLoadImage(path.c_str(), nullptr, &code, nullptr), nullptr);
  EXPECT_EQ(code, -1);
  // The call before left -1 in code; another value shows that this call writes its own answer.
  code = 5;
  EXPECT_EQ(MrSidLoadRegion(path.c_str(), nullptr, 1, &code, nullptr), nullptr);
  EXPECT_EQ(code, -1);
  BITMAPINFOHEADER header{};
  // A marker value: both header calls return 0 and must leave the caller's structure as it was.
  header.biWidth = 77;
  EXPECT_EQ(EcwLoadHeader(path.c_str(), nullptr, &header), 0);
  EXPECT_EQ(MrSidLoadInfo(path.c_str(), &header, nullptr), 0);
  EXPECT_EQ(header.biWidth, 77);
  KvtImage img;
  ASSERT_EQ(KvtImage::Create(&img, 4, 4, 24, 0, nullptr, 0), 1);
  const std::u16string out = imgtest::TempPath("kvtimage_plugin_out.ecw");
  EXPECT_EQ(EcwSaveImage(out.c_str(), KvtImage::GetDib(&img), nullptr, nullptr), -9);
  EXPECT_FALSE(std::filesystem::exists(imgtest::ToPath(out)));
  for (const char* ext : {".ecw", ".jp2", ".j2k", ".sid"}) {
    const std::u16string p = imgtest::TempPath(std::string("kvtimage_plugin") + ext);
    imgtest::WriteFileBytes(imgtest::ToPath(p), {1, 2, 3, 4});
    int error = 0;
    EXPECT_EQ(img.LoadFile(p, &error), 0) << ext;
    EXPECT_EQ(error, 1002);
    // A failed load keeps the picture the image already had, here the 4 x 4 one created above.
    EXPECT_EQ(img.GetWidth(), 4);
    std::filesystem::remove(imgtest::ToPath(p));
  }
  // The loop's ".ecw" round used this same path and has removed it already. remove() only returns
  // false for a missing file, so the second call does no harm.
  std::filesystem::remove(imgtest::ToPath(path));
}

#include "platform/gdiplus/GdipBitmap.h"
#include "platform/gdiplus/GdipFlat.h"

TEST(KvtImageFile, GdiplusLoadsImageFilesThroughKvtImage) {
  using namespace Gdiplus;
  KvtImage img;
  ASSERT_EQ(KvtImage::CreateEx(&img, 6, 4, 24, 0, nullptr, 1, RGB(10, 20, 30)), 1);
  const std::u16string path = imgtest::TempPath("kvtimage_gdip.bmp");
  ASSERT_EQ(img.Save(path), 1);
  GpImage* image = nullptr;
  ASSERT_EQ(GdipLoadImageFromFile(path.c_str(), &image), Ok);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetWidth(), 6u);
  EXPECT_EQ(image->GetHeight(), 4u);
  Gdiplus::Color c;
  ASSERT_EQ(static_cast<Gdiplus::Bitmap*>(image)->GetPixel(1, 1, &c), Ok);
  EXPECT_EQ(c.ToCOLORREF(), RGB(10, 20, 30));
  GdipDisposeImage(image);
  // Disposing leaves the pointer dangling. It is reset so that the null check after the failing
  // load means something.
  image = nullptr;
  EXPECT_EQ(GdipLoadImageFromFile(u"/nonexistent-folder/x.png", &image), FileNotFound);
  EXPECT_EQ(image, nullptr);
  std::filesystem::remove(imgtest::ToPath(path));
}

// A picture file's name that is a grid-square code gives the image its frame,
// unless SystemEnvMgr/NoCoordFromName says not to.
TEST(KvtImageFile, FrameFromTheFileNameFollowsTheSetting) {
  HxTestDir dir;
  struct Case {
    const char* file;
    const char* settings;
    int type;  // the frame type after loading (3: the empty frame's)
  } cases[] = {
      {"533945.png", "", 2},
      {"533945.png", "[SystemEnvMgr]\nNoCoordFromName=0\n", 2},
      {"533945.png", "[SystemEnvMgr]\nNoCoordFromName=1\n", 3},
      {"photo.png", "", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file << " " << c.settings);
    KvtImage img;
    Fill24(img, 4, 3);
    ASSERT_EQ(img.Save(dir.WPath(c.file)), 1);
    dir.Write("s.ini", c.settings);
    HxConfSetTarget(dir.WPath("s.ini").c_str());
    KvtImage back;
    // The result is kept and the target reset before anything is asserted: a failing ASSERT
    // returns at once and would leave this test's settings in force for later tests.
    const BOOL loaded = back.LoadFile(dir.WPath(c.file));
    HxConfSetTarget(u"@None");
    ASSERT_EQ(loaded, 1);
    EXPECT_EQ(back.GetType(), c.type);
    if (c.type == 2) {
      _FRECT r;
      back.GetBounds(r);
      // The code's digits give the south-west corner: 100 + 39 + 5/8 = 139.625 degrees east and 53
      // / 1.5 + 4/12 = 35.6667 degrees north.
      EXPECT_NEAR(r.x1, 139.625, 1e-9);  // square 533945: 139.625 .. 139.75 E
      EXPECT_NEAR(r.y1, 35.666666666666667, 1e-9);
    }
  }
}

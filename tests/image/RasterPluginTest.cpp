// The plug-in bridges bound to a stand-in plug-in built with the tests:
// calls go through, the plug-in's pixels come back as DIBs of the right
// depth, progress stops reach the plug-in, and unbinding restores the
// missing answers.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "../util/HxTestDir.h"
#include "image/KvtImage.h"
#include "image/RasterDesc.h"
#include "image/RasterPluginBridge.h"
#include "util/HxConf.h"
#include "util/HxProgress.h"
#include "util/HxWideText.h"
#include "support/TestPaths.h"

namespace {

// Binds the stand-in under every plug-in name; unbinds at the end.
class PluginBound : public ::testing::Test {
protected:
  // The ini file must be written and made the configuration target before the binds, which take
  // the library paths from it. Should an assertion here fail, gtest skips the test body but still
  // runs TearDown, so a half-made binding is undone.
  void SetUp() override {
    dir.Write("s.ini", std::string("[RasterPlugins]\nEcw=") + kTestRasterPlugin + "\nEcw7=" +
                           kTestRasterPlugin + "\nMrSID=" + kTestRasterPlugin + "\n");
    HxConfSetTarget(dir.WPath("s.ini").c_str());
    ASSERT_EQ(EcwBind(), 3);
    ASSERT_EQ(MrSidBind(), 1);
  }
  // Bindings and the configuration target outlive a single test, so both are reset for the tests
  // that expect nothing bound. One test unbinds for itself first, so unbinding twice has to be
  // harmless. The directory is a member and still exists at this point.
  void TearDown() override {
    EcwUnbind();
    MrSidUnbind();
    HxConfSetTarget(u"@None");
  }
  HxTestDir dir;
};

// Pixel (x, y) from the top left, as the stand-in draws it.
int PluginTestPixel(const BITMAPINFOHEADER* dib, int x, int y, int channel) {
  // The descriptor resolves row order and padding, so y can count from the top. The -1 for a
  // failed descriptor equals no byte value, so a comparison with a pixel then fails.
  RASTERDESC d;
  if (RasterDescFromDib(dib, &d) != RASTER_OK) return -1;
  const BYTE* row = RasterRow(&d, y);
  // At 8 bits the result is the stored palette index and the channel is ignored; at 24 bits
  // channels 0, 1 and 2 are blue, green and red.
  return dib->biBitCount == 8 ? row[x] : row[3 * x + channel];
}

class StopAtOnce : public HxProgress {
public:
  // A non-zero answer asks the loader to stop, here at the very first report.
  int Step(int, int) override { return 1; }
};

}  // namespace

TEST_F(PluginBound, WholeImagesComeBackInTheirDepth) {
  // Starts at a value success never gives, so the 0 below shows that the bridge wrote it.
  int code = 1;
  BITMAPINFOHEADER* dib = EcwLoadImage(dir.WPath("a.ecw").c_str(), nullptr, &code, nullptr);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(dib->biWidth, 40);
  // The sign of the height only tells the row order, which this test leaves open.
  EXPECT_EQ(std::abs(dib->biHeight), 30);
  EXPECT_EQ(dib->biBitCount, 24);
  EXPECT_EQ(PluginTestPixel(dib, 7, 5, 0), 7);
  EXPECT_EQ(PluginTestPixel(dib, 7, 5, 1), 5);
  EXPECT_EQ(PluginTestPixel(dib, 7, 5, 2), 7 ^ 5);
  // The caller owns the returned DIB and releases it with free, as a single block holding header,
  // palette and pixels.
  free(dib);

  dib = MrSidLoadImage(dir.WPath("grey.sid").c_str(), nullptr, &code, nullptr);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(dib->biBitCount, 8);
  EXPECT_EQ(dib->biClrUsed, 256u);
  // The palette follows the header directly, so stepping one header on reaches entry 0.
  EXPECT_EQ(reinterpret_cast<const RGBQUAD*>(dib + 1)[200].rgbGreen, 200);  // the grey ramp
  EXPECT_EQ(PluginTestPixel(dib, 3, 4, 0), 3 + 8);
  free(dib);

  // By extension through the image object.
  KvtImage image;
  int error = 0;
  ASSERT_EQ(image.LoadFile(dir.WPath("b.jp2"), &error), 1) << error;
  EXPECT_EQ(image.GetWidth(), 40);
}

TEST_F(PluginBound, RegionsHeadersAndSaves) {
  // Both corners are included: columns 10 to 19 are ten, and a scale of 0.5 leaves five.
  RECT rect{10, 5, 19, 14};
  int code = 1;
  BITMAPINFOHEADER* dib = EcwLoadRegion(dir.WPath("a.ecw").c_str(), &rect, 0.5, &code, nullptr);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(dib->biWidth, 5);
  EXPECT_EQ(std::abs(dib->biHeight), 5);
  EXPECT_EQ(PluginTestPixel(dib, 1, 2, 0), 12);  // source column 10 + 1 / 0.5
  // Source row 5 + 2 / 0.5 = 9.
  EXPECT_EQ(PluginTestPixel(dib, 1, 2, 1), 9);
  free(dib);
  // Reaches past the 40 columns of the image; the rectangle is passed by address and is narrowed
  // in place.
  RECT wide{30, 0, 45, 9};
  dib = EcwLoadRegionFull(dir.WPath("a.ecw").c_str(), &wide, &code, nullptr);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(wide.right, 39);  // the plug-in gives back the part that exists
  free(dib);

  BITMAPINFOHEADER header{};
  ASSERT_EQ(EcwLoadHeader(dir.WPath("a.ecw").c_str(), nullptr, &header), 1);
  EXPECT_EQ(header.biWidth, 40);
  _FRECT map;
  ASSERT_EQ(MrSidLoadInfo(dir.WPath("grey.sid").c_str(), &header, &map), 1);
  EXPECT_EQ(header.biBitCount, 8);
  EXPECT_EQ(map.x2, 140);

  KvtImage image;
  ASSERT_EQ(KvtImage::Create(&image, 4, 3, 24, 0, nullptr, 0), 1);
  EXPECT_EQ(EcwCanSave(), 1);
  ASSERT_EQ(EcwSaveImage(dir.WPath("out.ecw").c_str(), KvtImage::GetDib(&image), nullptr, nullptr), 1);
  std::ifstream saved(dir.Path("out.ecw"));
  std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  // Width, height, depth, then the byte sum 12 * 3 * 255 = 9180. Rows of four 24-bit pixels take
  // 12 bytes and have no padding to disturb the sum.
  EXPECT_EQ(text, "4 3 24 9180");  // twelve white pixels of three bytes
}

TEST_F(PluginBound, FailuresStopsAndVersions) {
  int code = 0;
  EXPECT_EQ(EcwLoadImage(dir.WPath("bad.ecw").c_str(), nullptr, &code, nullptr), nullptr);
  // ECW answers -20 for a failed decode and -21 for a stop, so callers can tell a cancelled load
  // from a broken file; MrSID uses -3 and -5.
  EXPECT_EQ(code, -20);  // the plug-in's own code
  EXPECT_EQ(MrSidLoadImage(dir.WPath("bad.sid").c_str(), nullptr, &code, nullptr), nullptr);
  EXPECT_EQ(code, -3);
  EXPECT_EQ(MrSidLoadImage(u"", nullptr, &code, nullptr), nullptr);
  // With the plug-in bound, an empty path has its own code, apart from the -1 of an unbound MrSID
  // bridge.
  EXPECT_EQ(code, -2);
  StopAtOnce stop;
  EXPECT_EQ(EcwLoadImage(dir.WPath("stop.ecw").c_str(), nullptr, &code, &stop), nullptr);
  EXPECT_EQ(code, -21);
  EXPECT_EQ(MrSidLoadImage(dir.WPath("stop.sid").c_str(), nullptr, &code, &stop), nullptr);
  EXPECT_EQ(code, -5);

  std::u16string name, file, version;
  // The major number 5 sits in the upper 32 bits and 3 in the lower; the MrSID value below packs
  // 9, 1, 2 and 3 as four 16-bit words.
  EXPECT_EQ(EcwGetVersionText(&name, &file, &version), (uint64_t{5} << 32) | 3);
  EXPECT_EQ(name, u"ECW Decompressor/Compressor");
  EXPECT_EQ(version, u"1.2.3.4");
  EXPECT_EQ(HxUtf8FromU16(file), kTestRasterPlugin);
  EXPECT_EQ(MrSidGetVersionText(&name, &file, &version), 0x0009000100020003ull);
  EXPECT_EQ(name, u"MrSID Decompressor");

  // Unbinding in mid-test shows that the same file that loads when bound now gives the missing
  // answer.
  EcwUnbind();
  MrSidUnbind();
  EXPECT_EQ(EcwLoadImage(dir.WPath("a.ecw").c_str(), nullptr, &code, nullptr), nullptr);
  EXPECT_EQ(code, -9);
  EXPECT_EQ(EcwCanSave(), 0);
  EXPECT_EQ(EcwGetVersionText(&name, &file, &version), 0u);
  // The string held the library path from the calls above, so the failed query must have cleared
  // it.
  EXPECT_TRUE(file.empty());
}

// Uses no fixture, so it names the empty configuration itself instead of relying on what ran
// before.
TEST(RasterPluginBind, NothingNamedBindsNothing) {
  HxConfSetTarget(u"@None");
  EXPECT_EQ(EcwBind(), 0);
  EXPECT_EQ(MrSidBind(), 0);
}

// Unbound, every bridge gives its missing answer for files that are there,
// writes nothing and leaves the caller's records as they were.
TEST(RasterPluginBind, UnboundBridgesGiveTheirMissingAnswers) {
  HxConfSetTarget(u"@None");
  EcwUnbind();
  MrSidUnbind();
  HxTestDir dir;
  // The files exist, so a missing file cannot be the reason for the failures below.
  for (const char* name : {"a.ecw", "a.jp2", "a.j2k", "a.sid"}) dir.Write(name, "not decoded here");
  for (const char* name : {"a.ecw", "a.jp2", "a.j2k"}) {
    int code = 0;
    EXPECT_EQ(EcwLoadImage(dir.WPath(name).c_str(), nullptr, &code, nullptr), nullptr) << name;
    EXPECT_EQ(code, -9) << name;
  }
  int code = 0;
  EXPECT_EQ(EcwLoadImage(u"", nullptr, &code, nullptr), nullptr);
  // An empty path gives -1, not the unbound -9, so ECW checks the path before the binding.
  EXPECT_EQ(code, -1);
  // Cleared because the next call also expects -1, which a leftover value would satisfy.
  code = 0;
  EXPECT_EQ(MrSidLoadImage(dir.WPath("a.sid").c_str(), nullptr, &code, nullptr), nullptr);
  EXPECT_EQ(code, -1);

  KvtImage img;
  ASSERT_EQ(KvtImage::Create(&img, 4, 3, 24, 0, nullptr, 1), 1);
  const std::u16string out = dir.WPath("out.ecw");
  EXPECT_EQ(EcwSaveImage(out.c_str(), KvtImage::GetDib(&img), nullptr, nullptr), -9);
  // A refused save must not leave even an empty file behind.
  EXPECT_FALSE(std::ifstream(HxUtf8FromU16(out)).good());

  BITMAPINFOHEADER header{};
  // Marker values: 77 and the rectangle's x2 of 3 survive only if the failed header calls leave
  // the records alone.
  header.biWidth = 77;
  _FRECT rect(1, 2, 3, 4);
  EXPECT_EQ(EcwLoadHeader(dir.WPath("a.ecw").c_str(), nullptr, &header), 0);
  EXPECT_EQ(MrSidLoadInfo(dir.WPath("a.sid").c_str(), &header, &rect), 0);
  EXPECT_EQ(header.biWidth, 77);
  EXPECT_EQ(rect.x2, 3);
}

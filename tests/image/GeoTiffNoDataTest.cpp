// GDAL's no-data value of a GeoTIFF picture: read by both TIFF readers and
// written back by the striped (libtiff) and the own writer, gdalinfo of the
// written file naming the source's value beside the source's georeference.
#include "image/KvtImage.h"
#include "image/KvtWTiff.h"
#include "util/HxWideText.h"

#include "ImageTestUtil.h"
#include "WTiffFixtures.h"
#include "coord/ToolRunner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace wttest;

namespace {

std::string Info(const std::filesystem::path& p) {
  bool ok = false;
  return RunTool({"gdalinfo", p.string()}, "", ok);
}

std::string Line(const std::string& info, const std::string& start) {
  const size_t at = info.find(start);
  return at == std::string::npos ? std::string() : info.substr(at, info.find('\n', at) - at);
}

}  // namespace

TEST(GeoTiffNoData, ReadAndWrittenBackAsGdalReadsIt) {
  ASSERT_TRUE(ToolAvailable("gdal_create")) << "gdal-bin is needed";
  const std::filesystem::path dir = imgtest::TempDir() / "nodata";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  struct Case {
    const char* type;
    const char* noData;  // as gdalinfo prints it
  };
  const Case cases[] = {{"Byte", "0"}, {"UInt16", "65535"}, {"Int16", "-32768"}, {"Float32", "-9999"}};
  for (const Case& c : cases) {
    const std::string name = c.type;
    const auto source = dir / (name + ".tif");
    bool ok = false;
    const std::string made =
        RunTool({"gdal_create", "-q", "-of", "GTiff", "-outsize", "6", "4", "-bands", "1", "-ot", c.type, "-burn", "3",
                 "-a_nodata", c.noData, "-a_srs", "EPSG:6677", "-a_ullr", "-10000", "-39000", "-9940", "-39040",
                 source.string()},
                "", ok, true);
    ASSERT_TRUE(ok) << made;
    const std::string want = Line(Info(source), "  NoData Value=");
    ASSERT_EQ(want, std::string("  NoData Value=") + c.noData) << Info(source);
    for (const int libTiff : {1, 0}) {
      const std::string how = name + (libTiff ? " (libtiff)" : " (own codec)");
      KvtImage image;
      {
        WtSettingsFile settings(libTiff);
        int error = -1;
        if (!image.LoadFile(HxU16FromUtf8(source.string()), &error)) {
          // The own codec reads no 16-bit samples of this kind: libtiff does.
          EXPECT_NE(libTiff, 1) << how << " " << error;
          continue;
        }
      }
      EXPECT_EQ(image.GetNoData(), c.noData) << how;
      for (const int writer : {1, 0}) {
        WtSettingsFile settings(writer);
        const auto out = dir / (name + (libTiff ? "-l" : "-o") + (writer ? "-striped.tif" : "-own.tif"));
        int error = -1;
        if (!image.Save(HxU16FromUtf8(out.string()), &error)) {
          EXPECT_EQ(writer, 0) << how << " " << error;  // the own writer takes colour depths only
          continue;
        }
        const std::string info = Info(out);
        EXPECT_EQ(Line(info, "  NoData Value="), want) << how << " -> " << out.filename() << "\n" << info;
        EXPECT_EQ(Line(info, "Origin = "), "Origin = (-10000.000000000000000,-39000.000000000000000)") << how;
        EXPECT_NE(info.find("ID[\"EPSG\",6677]]"), std::string::npos) << how << "\n" << info;
      }
    }
  }
  // A picture without a no-data value writes none.
  KvtImage plain;
  ASSERT_EQ(KvtImage::CreateEx(&plain, 8, 8, 24, 0, nullptr, 1, 0x808080), 1);
  const auto out = dir / "plain.tif";
  ASSERT_TRUE(plain.Save(HxU16FromUtf8(out.string())));
  EXPECT_EQ(Line(Info(out), "  NoData Value="), "");
  std::filesystem::remove_all(dir);
}

// The tiled pyramid writer with transparency asked for (no flag 2): what no
// picture covers and what a picture leaves see-through stay see-through in
// the file; a half-transparent pixel over nothing keeps its colour. GDAL's
// reading of the four bands is the judge.
TEST(GeoTiffNoData, TheTiledWriterKeepsTransparency) {
  const std::filesystem::path dir = imgtest::TempDir() / "tiled_alpha";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "a.tif").string();
  KvtImage picture;
  ASSERT_EQ(1, KvtImage::Create(&picture, 4, 4, 32, 0, nullptr, 0));
  for (int i = 0; i < 16; ++i) {
    BYTE* p = KvtImage::GetBits(&picture) + 4 * i;  // blue, green, red, alpha; bottom row first
    const int column = i % 4;
    p[0] = 0, p[1] = 0, p[2] = 200;
    p[3] = column == 0 ? 0 : column == 1 ? 128 : 255;
  }
  KvtWTiff out;
  ASSERT_EQ(1, out.OpenWriteTiled(HxU16FromUtf8(path), nullptr, 8, 4, 32, 0, nullptr, 0, 1u << 4));
  ASSERT_EQ(1, out.PutImage(KvtImage::GetDib(&picture), 0, 0, 0));
  ASSERT_EQ(1, out.WriteTiledLevels(nullptr, nullptr, nullptr));
  ASSERT_EQ(1, out.Close());
  bool ok = false;
  const std::string script =
      "import sys\nfrom osgeo import gdal\nds = gdal.Open(sys.argv[1])\n"
      "print(ds.RasterCount, ds.GetRasterBand(4).GetColorInterpretation() == gdal.GCI_AlphaBand)\n"
      "for x in (0, 1, 2, 6):\n"
      "  print(' '.join(str(int(ds.GetRasterBand(b).ReadAsArray(x, 0, 1, 1)[0][0])) for b in (1, 2, 3, 4)))\n";
  const std::string judged = RunTool({"/usr/bin/python3", "-c", script, path}, "", ok, true);
  ASSERT_TRUE(ok) << judged;
  // Column 0 see-through (what the store held), column 1 half over nothing, column 2
  // opaque, column 6 never put.
  EXPECT_EQ(judged, "4 True\n255 255 255 0\n200 0 0 128\n200 0 0 255\n255 255 255 0\n") << judged;
  std::filesystem::remove_all(dir);
}

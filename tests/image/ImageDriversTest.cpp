// The image drivers' table: a file is opened by the driver its first bytes
// name, whatever its extension says; GDAL makes the pictures and reads back
// the pixels the image object must see in each of them.
#include "image/ImageDrivers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "../coord/ToolRunner.h"
#include "ImageTestUtil.h"
#include "image/KvtImage.h"
#include "image/RasterLoad.h"
#include "util/HxWideText.h"

namespace {

constexpr int kW = 7, kH = 5;

// The test picture, rows from the top, red, green and blue.
std::vector<uint8_t> TestRgb() {
  std::vector<uint8_t> rgb;
  for (int r = 0; r < kH; ++r)
    for (int c = 0; c < kW; ++c) {
      rgb.push_back(static_cast<uint8_t>((c * 37 + r * 91) % 256));
      rgb.push_back(static_cast<uint8_t>((c * c * 13 + r * 7) % 256));
      rgb.push_back(static_cast<uint8_t>((255 - c * 29) ^ (r * 17)));
    }
  return rgb;
}

std::u16string Wide(const std::filesystem::path& p) { return HxU16FromUtf8(p.string()); }

// The pixels of a loaded image as red, green, blue, rows from the top.
std::vector<uint8_t> LoadedRgb(const KvtImage& image) {
  std::vector<uint8_t> rgb;
  const RGBQUAD* palette = image.GetPalette();
  for (int y = 0; y < image.GetHeight(&image); ++y)
    for (int x = 0; x < image.GetWidth(); ++x) {
      int v = 0;
      image.GetPixel(x, y, &v);
      if (image.GetBitCount() <= 8) {
        rgb.push_back(palette[v].rgbRed);
        rgb.push_back(palette[v].rgbGreen);
        rgb.push_back(palette[v].rgbBlue);
      } else {
        rgb.push_back(static_cast<uint8_t>(v));
        rgb.push_back(static_cast<uint8_t>(v >> 8));
        rgb.push_back(static_cast<uint8_t>(v >> 16));
      }
    }
  return rgb;
}

// The pixels GDAL reads from a file, as red, green, blue (a one-band file
// gives grey), rows from the top.
std::vector<uint8_t> GdalRgb(const std::filesystem::path& file, int bands) {
  const std::filesystem::path raw = file.string() + ".raw";
  bool ok = false;
  std::vector<std::string> argv = {"gdal_translate", "-q", "-of", "ENVI", "-co", "INTERLEAVE=BIP"};
  if (bands == 1) argv.insert(argv.end(), {"-expand", "rgb"});
  argv.insert(argv.end(), {file.string(), raw.string()});
  RunTool(argv, "", ok);
  if (!ok) return {};
  return imgtest::ReadFileBytes(raw);
}

}  // namespace

// Each picture, made by GDAL (or by our writer where GDAL has none), copied
// under a wrong extension, under none, and under another format's: the
// driver of its bytes opens every copy, with the pixels GDAL reads.
TEST(ImageDrivers, AFileIsOpenedByTheDriverOfItsBytesWhateverItsName) {
  if (!ToolAvailable("gdal_translate")) GTEST_FAIL() << "gdal-bin is not installed";
  const std::filesystem::path dir = imgtest::TempDir() / "drivers";
  std::filesystem::create_directories(dir);
  const std::vector<uint8_t> rgb = TestRgb();
  std::string ppm = "P6 " + std::to_string(kW) + " " + std::to_string(kH) + " 255\n";
  ppm.append(rgb.begin(), rgb.end());
  imgtest::WriteFileBytes(dir / "picture.ppm", std::vector<uint8_t>(ppm.begin(), ppm.end()));

  struct Case {
    const char* driver;
    const char* gdalFormat;  // null: written by our own writer from the PNG
    const char* extension;
    int bands;
    bool exact;  // lossless: the pixels are GDAL's (JPEG is lossy, our PCX writer reduces to 256 colours)
  } cases[] = {
      {"PNG", "PNG", ".png", 3, true},   {"GIF", "GIF", ".gif", 1, true},  {"JPEG", "JPEG", ".jpg", 3, false},
      {"BMP", "BMP", ".bmp", 3, true},   {"TIFF", "GTiff", ".tif", 3, true}, {"PCX", nullptr, ".pcx", 3, false},
      {"NAI", nullptr, ".nai", 3, true}, {"NAIEX", nullptr, ".naiex", 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.driver);
    const std::filesystem::path right = dir / (std::string("right") + c.extension);
    bool ok = false;
    if (c.gdalFormat) {
      std::vector<std::string> argv = {"gdal_translate", "-q", "-of", c.gdalFormat};
      if (c.bands == 1) argv.insert(argv.end(), {"-b", "2"});
      argv.insert(argv.end(), {(dir / "picture.ppm").string(), right.string()});
      RunTool(argv, "", ok);
      ASSERT_TRUE(ok) << "gdal_translate -of " << c.gdalFormat;
    } else {
      KvtImage source;
      int error = 0;
      ASSERT_TRUE(source.LoadByExtension(Wide(dir / "right.png"), &error, 0, nullptr)) << error;
      ASSERT_TRUE(source.Save(Wide(right), &error, nullptr)) << error;
    }
    // What the picture holds, as GDAL reads the one GDAL made (the PNG for
    // our own formats); a JPEG (whose decoders may differ by some levels)
    // as we read it under its own name.
    std::vector<uint8_t> judged;
    if (c.exact) {
      judged = GdalRgb(c.gdalFormat ? right : dir / "right.png", c.bands);
    } else {
      KvtImage named;
      ASSERT_TRUE(named.LoadByExtension(Wide(right), nullptr, 0, nullptr));
      judged = LoadedRgb(named);
    }
    ASSERT_EQ(judged.size(), size_t(3) * kW * kH);
    const std::vector<uint8_t> bytes = imgtest::ReadFileBytes(right);
    const std::string names[] = {"wrong.dat", "none", c.driver == std::string("PNG") ? "other.gif" : "other.png"};
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      const std::filesystem::path copy = dir / (std::string(c.driver) + "-" + name);
      imgtest::WriteFileBytes(copy, bytes);
      const ImageDriver* driver = ImageDriverOfFile(Wide(copy));
      ASSERT_NE(driver, nullptr);
      EXPECT_STREQ(driver->name, c.driver);
      KvtImage image;
      int error = -1;
      ASSERT_TRUE(image.LoadByExtension(Wide(copy), &error, 0, nullptr)) << error;
      EXPECT_EQ(error, 0);
      ASSERT_EQ(image.GetWidth(), kW);
      ASSERT_EQ(KvtImage::GetHeight(&image), kH);
      const std::vector<uint8_t> seen = LoadedRgb(image);
      ASSERT_EQ(seen.size(), judged.size());
      EXPECT_EQ(seen, judged);
    }
  }
}

// What no signature names goes by its extension: a TGA file (it has none) is
// read only under its own extension, and a damaged PNG named so still gets
// the decoder's 102; bytes nothing claims under an unknown name get 1002.
TEST(ImageDrivers, AFileWithoutASignatureGoesByItsExtension) {
  const std::filesystem::path dir = imgtest::TempDir() / "drivers-ext";
  std::filesystem::create_directories(dir);
  KvtImage source;
  ASSERT_TRUE(KvtImage::Create(&source, 4, 3, 24, 0, nullptr, 1));
  ASSERT_TRUE(source.Save(Wide(dir / "a.tga")));
  const std::vector<uint8_t> tga = imgtest::ReadFileBytes(dir / "a.tga");
  imgtest::WriteFileBytes(dir / "a.dat", tga);
  std::vector<uint8_t> damaged = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a};  // one byte short of the signature
  imgtest::WriteFileBytes(dir / "damaged.png", damaged);
  const struct {
    const char* name;
    const char* driver;  // null: none
    int loaded, error;
  } cases[] = {
      {"a.tga", "TGA", 1, 0},
      {"a.dat", nullptr, 0, 1002},
      {"damaged.png", "PNG", 0, 102},
      {"missing.png", "PNG", 0, 100},
      {"missing.xyz", nullptr, 0, 1002},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ImageDriver* driver = ImageDriverOfFile(Wide(dir / c.name));
    if (c.driver) {
      ASSERT_NE(driver, nullptr);
      EXPECT_STREQ(driver->name, c.driver);
    } else {
      EXPECT_EQ(driver, nullptr);
    }
    KvtImage image;
    int error = -1;
    EXPECT_EQ(image.LoadByExtension(Wide(dir / c.name), &error, 0, nullptr), c.loaded);
    EXPECT_EQ(error, c.error);
  }
  // The codec library's loader asks the same table.
  BITMAPINFOHEADER* dib = LoadImageByExtension(Wide(dir / "a.dat").c_str());
  EXPECT_EQ(dib, nullptr);
  std::free(dib);
}

// A file is created by the driver of its name's extension, and each driver's
// signature is found in what it writes.
TEST(ImageDrivers, EveryWrittenFormatIsIdentifiedByItsOwnDriver) {
  const std::filesystem::path dir = imgtest::TempDir() / "drivers-own";
  std::filesystem::create_directories(dir);
  KvtImage source;
  ASSERT_TRUE(KvtImage::Create(&source, 5, 4, 24, 0, nullptr, 1));
  for (const ImageDriver& d : ImageDrivers()) {
    SCOPED_TRACE(d.name);
    if (!d.create || std::string_view(d.name) == "PDF") continue;  // the PDF writer is the print folder's
    const std::filesystem::path file = dir / (std::string("own") + std::string(d.extensions[0].begin(),
                                                                               d.extensions[0].end()));
    int error = -1;
    ASSERT_TRUE(source.Save(Wide(file), &error, nullptr)) << error;
    EXPECT_EQ(ImageDriverOfExtension(Wide(file)), &d);
    const std::vector<uint8_t> head = imgtest::ReadFileBytes(file);
    if (d.identify) EXPECT_EQ(ImageDriverOfHead(head.data(), std::min(head.size(), kImageHeadBytes)), &d);
    else EXPECT_EQ(ImageDriverOfHead(head.data(), std::min(head.size(), kImageHeadBytes)), nullptr);
  }
}

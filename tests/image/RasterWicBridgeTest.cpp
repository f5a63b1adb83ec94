#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <cstdio>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "JpegOracle.h"
#include "image/PngCodec.h"

#include "image/RasterWicBridge.h"
#include "util/EngineServices.h"
#include "util/HxMemFile.h"
#include "util/HxWicImage.h"

namespace {

constexpr int kWidth = 5, kHeight = 3;
constexpr int kStride = ((kWidth * 24 + 31) / 32) * 4;

// A 24-bit packed bitmap with a distinct colour at every pixel.
std::vector<BYTE> Gradient() {
  std::vector<BYTE> dib(40 + kStride * kHeight, 0);
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = kWidth;
  h.biHeight = kHeight;
  h.biPlanes = 1;
  h.biBitCount = 24;
  h.biSizeImage = kStride * kHeight;
  std::memcpy(dib.data(), &h, 40);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      BYTE* p = dib.data() + 40 + y * kStride + x * 3;
      p[0] = static_cast<BYTE>(10 + x * 40);
      p[1] = static_cast<BYTE>(20 + y * 70);
      p[2] = static_cast<BYTE>(200 - x * 30 - y);
    }
  return dib;
}

// Blue, green, red of pixel (x, y) counted from the top row.
std::vector<int> Pixel(const BYTE* dib, int x, int y) {
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib, 40);
  int stride = ((h.biWidth * h.biBitCount + 31) / 32) * 4;
  const BYTE* p = dib + 40 + 4 * h.biClrUsed + (h.biHeight - 1 - y) * stride + x * (h.biBitCount / 8);
  return {p[0], p[1], p[2]};
}

struct Installed {
  Installed() { services.Set(&EngineServices::WicCodecs, &RasterWicCodecs()); }
  EngineServicesScope services;
};

}  // namespace

TEST(RasterWicBridge, Lossless24BitRoundTripThroughTheStreamHook) {
  Installed codecs;
  std::vector<BYTE> dib = Gradient();
  for (int kind : {3, int(HXWIC_KIND_BMP)}) {
    HxMemFile stream;
    int code = 1;
    ASSERT_EQ(HxWicEncode(dib.data(), &stream, kind, 1.0, &code), 1) << kind << " " << code;
    EXPECT_EQ(code, 0);
    stream.SeekToBegin();
    BYTE* back = HxWicDecode(&stream, kind, &code);
    ASSERT_NE(back, nullptr) << kind << " " << code;
    BITMAPINFOHEADER h;
    std::memcpy(&h, back, 40);
    EXPECT_EQ(h.biWidth, kWidth);
    EXPECT_EQ(h.biHeight, kHeight);
    EXPECT_TRUE(h.biBitCount == 24 || h.biBitCount == 32);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) EXPECT_EQ(Pixel(back, x, y), Pixel(dib.data(), x, y)) << kind << " " << x << "," << y;
    std::free(back);
  }
}

TEST(RasterWicBridge, LibpngReadsTheEncodedPng) {
  Installed codecs;
  std::vector<BYTE> dib = Gradient();
  HxMemFile stream;
  ASSERT_EQ(HxWicEncode(dib.data(), &stream, 3, 1.0), 1);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_memory(&image, stream.GetBufferPtr(), stream.GetLength()), 0);
  image.format = PNG_FORMAT_BGR;
  std::vector<BYTE> pixels(PNG_IMAGE_SIZE(image));
  ASSERT_NE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr), 0);
  EXPECT_EQ(image.width, static_cast<unsigned>(kWidth));
  // Row 0 of the PNG is the top row.
  const BYTE* top = pixels.data();
  EXPECT_EQ((std::vector<int>{top[3], top[4], top[5]}), Pixel(dib.data(), 1, 0));
}

TEST(RasterWicBridge, GifRoundTripKeepsAFewColoursAndBadBytesFail) {
  Installed codecs;
  std::vector<BYTE> dib = Gradient();
  HxMemFile stream;
  int code = 0;
  ASSERT_EQ(HxWicEncode(dib.data(), &stream, 4, 1.0, &code), 1) << code;
  stream.SeekToBegin();
  BYTE* back = HxWicDecode(&stream, 4, &code);
  ASSERT_NE(back, nullptr) << code;
  // The palette reduction keeps each channel close.
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      std::vector<int> got = Pixel(back, x, y), want = Pixel(dib.data(), x, y);
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 8) << x << "," << y;
    }
  std::free(back);
  for (int kind : {3, 4, int(HXWIC_KIND_BMP)}) {
    HxMemFile junk;
    junk.Write("not an image at all", 19);
    junk.SeekToBegin();
    EXPECT_EQ(HxWicDecode(&junk, kind, &code), nullptr);
    EXPECT_EQ(code, HXWIC_ERR_INIT) << kind;
  }
  HxMemFile tiff;
  tiff.Write("II*\0", 4);
  tiff.SeekToBegin();
  EXPECT_EQ(HxWicDecode(&tiff, 2, &code), nullptr);
  EXPECT_EQ(code, HXWIC_ERR_INIT);
  HxMemFile icon;
  icon.Write("\0\0\1\0", 4);
  icon.SeekToBegin();
  EXPECT_EQ(HxWicDecode(&icon, 1, &code), nullptr);
  EXPECT_EQ(code, HXWIC_ERR_INIT);
}

// JPEG halves the colour resolution, so a tiny colour gradient is judged by its mean error.
TEST(RasterWicBridge, JpegRoundTripStaysCloseAtHighQuality) {
  Installed codecs;
  std::vector<BYTE> dib = Gradient();
  HxMemFile stream;
  int code = 1;
  ASSERT_EQ(HxWicEncode(dib.data(), &stream, 5, 0.95, &code), 1) << code;
  stream.SeekToBegin();
  BYTE* back = HxWicDecode(&stream, 5, &code);
  ASSERT_NE(back, nullptr) << code;
  BITMAPINFOHEADER h;
  std::memcpy(&h, back, 40);
  EXPECT_EQ(h.biWidth, kWidth);
  EXPECT_EQ(h.biHeight, kHeight);
  int total = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      std::vector<int> a = Pixel(back, x, y), b = Pixel(dib.data(), x, y);
      for (int c = 0; c < 3; ++c) total += std::abs(a[c] - b[c]);
    }
  EXPECT_LE(total / (kWidth * kHeight * 3), 16);
  std::free(back);
}

namespace {

std::vector<BYTE> Bytes(HxMemFile& stream) {
  const BYTE* p = stream.GetBufferPtr();
  return std::vector<BYTE>(p, p + stream.GetLength());
}

BYTE* DecodeBytes(const std::vector<BYTE>& bytes, int kind, int* code) {
  HxMemFile stream;
  stream.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
  stream.SeekToBegin();
  return HxWicDecode(&stream, kind, code);
}

LONG PelsX(const BYTE* dib) {
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib, 40);
  return h.biXPelsPerMeter;
}

// libpng's reading of a PNG's pHYs chunk: pixels per unit and the unit.
struct PngPhys {
  png_uint_32 x = 0, y = 0;
  int unit = -1;
};
PngPhys LibpngPhys(const std::vector<BYTE>& png) {
  struct Source {
    const std::vector<BYTE>* bytes;
    size_t at;
  } source{&png, 0};
  PngPhys phys;
  png_structp read = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(read);
  if (setjmp(png_jmpbuf(read))) {
    png_destroy_read_struct(&read, &info, nullptr);
    return PngPhys{};
  }
  png_set_read_fn(read, &source, [](png_structp p, png_bytep out, png_size_t n) {
    auto* s = static_cast<Source*>(png_get_io_ptr(p));
    if (s->at + n > s->bytes->size()) png_error(p, "short");
    std::memcpy(out, s->bytes->data() + s->at, n);
    s->at += n;
  });
  png_read_info(read, info);
  png_get_pHYs(read, info, &phys.x, &phys.y, &phys.unit);
  png_destroy_read_struct(&read, &info, nullptr);
  return phys;
}

// libjpeg's reading of the JFIF density.
std::vector<int> LibjpegDensity(const std::vector<BYTE>& jpg) {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpg.data(), static_cast<unsigned long>(jpg.size()));
  jpeg_read_header(&cinfo, TRUE);
  std::vector<int> density{cinfo.density_unit, cinfo.X_density, cinfo.Y_density};
  jpeg_destroy_decompress(&cinfo);
  return density;
}

std::vector<BYTE> WithPels(std::vector<BYTE> dib, LONG pels) {
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib.data(), 40);
  h.biXPelsPerMeter = h.biYPelsPerMeter = pels;
  std::memcpy(dib.data(), &h, 40);
  return dib;
}

}  // namespace

// A 96-dpi bitmap (3780 pixels a metre) is written with its resolution, as
// libpng, libjpeg and libtiff read it, and every decoder gives 3780 back.
TEST(RasterWicBridge, ResolutionGoesIntoTheFileAndComesBack) {
  Installed codecs;
  const std::vector<BYTE> dib = WithPels(Gradient(), 3780);
  for (int kind : {3, 5, 2}) {
    HxMemFile stream;
    int code = 1;
    ASSERT_EQ(HxWicEncode(dib.data(), &stream, kind, 1.0, &code), 1) << kind << " " << code;
    const std::vector<BYTE> bytes = Bytes(stream);
    if (kind == 3) {
      const PngPhys phys = LibpngPhys(bytes);
      EXPECT_EQ(phys.unit, PNG_RESOLUTION_METER);
      EXPECT_EQ(phys.x, 3780u);
      EXPECT_EQ(phys.y, 3780u);
    } else if (kind == 5) {
      EXPECT_EQ(LibjpegDensity(bytes), (std::vector<int>{1, 96, 96}));
    } else {
      auto dir = std::filesystem::path(std::getenv("KVT_TEST_TMP") ? std::getenv("KVT_TEST_TMP") : "/tmp");
      const std::string path = (dir / "wic-resolution.tif").string();
      FILE* f = std::fopen(path.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
      TIFF* tif = TIFFOpen(path.c_str(), "r");
      ASSERT_NE(tif, nullptr);
      float xres = 0;
      uint16_t unit = 0;
      ASSERT_EQ(TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres), 1);
      TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
      EXPECT_NEAR(xres, 96.0, 1e-3);
      EXPECT_EQ(unit, RESUNIT_INCH);
      // libtiff's pixels: the top row first, red green blue alpha (ABGR words).
      std::vector<uint32_t> raster(kWidth * kHeight);
      ASSERT_EQ(TIFFReadRGBAImageOriented(tif, kWidth, kHeight, raster.data(), ORIENTATION_TOPLEFT, 0), 1);
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          const uint32_t px = raster[y * kWidth + x];
          EXPECT_EQ((std::vector<int>{int(TIFFGetB(px)), int(TIFFGetG(px)), int(TIFFGetR(px))}), Pixel(dib.data(), x, y))
              << x << "," << y;
        }
      TIFFClose(tif);
      std::remove(path.c_str());
    }
    BYTE* back = DecodeBytes(bytes, kind, &code);
    ASSERT_NE(back, nullptr) << kind << " " << code;
    EXPECT_EQ(PelsX(back), 3780) << kind;
    if (kind != 5)
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) EXPECT_EQ(Pixel(back, x, y), Pixel(dib.data(), x, y)) << kind;
    std::free(back);
  }
}

// Files other writers made: a 96-dpi JPEG from libjpeg and a 96-dpi PNG from
// libpng decode with 3780 pixels a metre; a file stating none with 0. A palette
// PNG comes out as 24 bits a pixel in blue, green, red order.
TEST(RasterWicBridge, OutsideFilesKeepTheirResolutionAndPalettesBecomeTrueColour) {
  Installed codecs;
  jpegtest::EncodeOptions withDpi;
  withDpi.densityUnit = 1;
  withDpi.densityX = withDpi.densityY = 96;
  int code = 1;
  for (int dpi : {96, 0}) {
    jpegtest::EncodeOptions o = dpi ? withDpi : jpegtest::EncodeOptions{};
    std::vector<BYTE> jpg = jpegtest::Encode(jpegtest::Pattern(8, 8, 3), 8, 8, o);
    BYTE* back = DecodeBytes(jpg, 5, &code);
    ASSERT_NE(back, nullptr) << code;
    EXPECT_EQ(PelsX(back), dpi ? 3780 : 0);
    std::free(back);
  }
  // Two colours through libpng's colour-map writer.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 2;
  image.height = 1;
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 2;
  const BYTE colormap[] = {255, 0, 0, 0, 0, 255};  // red, blue
  const BYTE indexes[] = {0, 1};
  png_alloc_size_t size = 0;
  ASSERT_NE(png_image_write_to_memory(&image, nullptr, &size, 0, indexes, 0, colormap), 0);
  std::vector<BYTE> png(size);
  ASSERT_NE(png_image_write_to_memory(&image, png.data(), &size, 0, indexes, 0, colormap), 0);
  png.resize(size);
  PNGINFO info{};
  ASSERT_EQ(GetPngInfoMemory(png.data(), png.size(), &info), 0);
  EXPECT_EQ(info.colourType, 3);
  BYTE* back = DecodeBytes(png, 3, &code);
  ASSERT_NE(back, nullptr) << code << " depth " << info.bitDepth;
  BITMAPINFOHEADER h;
  std::memcpy(&h, back, 40);
  EXPECT_EQ(h.biBitCount, 24);
  EXPECT_EQ(h.biClrUsed, 0u);
  EXPECT_EQ(Pixel(back, 0, 0), (std::vector<int>{0, 0, 255}));
  EXPECT_EQ(Pixel(back, 1, 0), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(PelsX(back), 0);
  std::free(back);
}

// The quality runs over the whole range: 0 is the coarsest the codec has
// (quality 1), 1 the finest, as libjpeg reads the quantisation tables.
TEST(RasterWicBridge, JpegQualityZeroIsTheCoarsestAndOneTheFinest) {
  Installed codecs;
  const std::vector<BYTE> dib = Gradient();
  struct Case {
    double quality;
    int libjpegQuality;
  } cases[] = {{0.0, 1}, {-0.2, 1}, {0.5, 50}, {0.95, 95}, {1.0, 100}, {1.7, 100}};
  for (const Case& c : cases) {
    HxMemFile stream;
    int code = 1;
    ASSERT_EQ(HxWicEncode(dib.data(), &stream, 5, c.quality, &code), 1) << c.quality;
    std::vector<std::vector<uint16_t>> tables;
    ASSERT_TRUE(jpegtest::ReadQuantTables(Bytes(stream), &tables)) << c.quality;
    ASSERT_FALSE(tables.empty());
    // The codec's entries stop at 4095 (its divisors are eight times the entry).
    std::vector<uint16_t> want = jpegtest::QualityTable(c.libjpegQuality, 0);
    for (uint16_t& v : want) v = std::min<uint16_t>(v, 4095);
    EXPECT_EQ(tables[0], want) << c.quality;
  }
}

namespace {

void PutLe(std::vector<BYTE>& b, size_t at, uint32_t v, int bytes) {
  for (int k = 0; k < bytes; ++k) b[at + k] = static_cast<BYTE>(v >> (8 * k));
}

// An icon file of one image: a DIB of `bits` a pixel, `w` x `h`, whose
// colour rows (stored bottom first) the caller fills, then the AND mask
// (unless left out) with the top-left pixel transparent.
struct IconFixture {
  int w, h, bits;
  bool mask = true;
  std::vector<BYTE> file;
  size_t rowsAt = 0, stride = 0;
  IconFixture(int width, int height, int bitCount, bool withMask) : w(width), h(height), bits(bitCount), mask(withMask) {
    const size_t palette = bits <= 8 ? (size_t(1) << bits) * 4 : 0;
    stride = ((size_t(w) * bits + 31) / 32) * 4;
    const size_t maskRow = ((size_t(w) + 31) / 32) * 4;
    const size_t image = 40 + palette + stride * h + (mask ? maskRow * h : 0);
    file.assign(6 + 16 + image, 0);
    PutLe(file, 2, 1, 2);
    PutLe(file, 4, 1, 2);
    file[6] = static_cast<BYTE>(w), file[7] = static_cast<BYTE>(h);
    PutLe(file, 6 + 8, static_cast<uint32_t>(image), 4);
    PutLe(file, 6 + 12, 22, 4);
    const size_t at = 22;
    PutLe(file, at, 40, 4);
    PutLe(file, at + 4, w, 4);
    PutLe(file, at + 8, 2 * h, 4);
    PutLe(file, at + 12, 1, 2);
    PutLe(file, at + 14, bits, 2);
    rowsAt = at + 40 + palette;
    if (bits == 4) {  // entries 0 red, 1 green, 2 blue (blue, green, red, 0)
      const BYTE table[] = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0};
      std::memcpy(&file[at + 40], table, sizeof table);
    }
    if (mask) file[rowsAt + stride * h + maskRow * (h - 1)] = 0x80;  // top row, pixel 0
  }
  BYTE* Row(int storedRow) { return &file[rowsAt + stride * storedRow]; }
};

// Blue, green, red, alpha of pixel (x, y) of a 32-bit bitmap, counted from the top row.
std::vector<int> Bgra(const BYTE* dib, int x, int y) {
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib, 40);
  const BYTE* p = dib + 40 + (h.biHeight - 1 - y) * h.biWidth * 4 + x * 4;
  return {p[0], p[1], p[2], p[3]};
}

}  // namespace

// Frame 0 of an icon file decodes to 32 bits: palette and true-colour images
// with their AND mask as alpha, an image with alpha bytes keeping them, a
// missing mask showing every pixel, and a PNG image through the PNG decoder.
TEST(RasterWicBridge, IconsDecodeTheirFirstImageWithTheMaskAsAlpha) {
  Installed codecs;
  struct Case {
    const char* name;
    int bits;
    bool mask;
    int alpha;  // stored in 32-bit pixels, 0 for none
    std::vector<int> topLeft, bottomRight;
  };
  const Case cases[] = {
      {"4-bit palette", 4, true, 0, {0, 0, 255, 0}, {255, 0, 0, 255}},
      {"24-bit", 24, true, 0, {10, 20, 30, 0}, {12, 22, 32, 255}},
      {"32-bit with alpha", 32, true, 0x80, {10, 20, 30, 0x80}, {12, 22, 32, 0x80}},
      {"24-bit without mask", 24, false, 0, {10, 20, 30, 255}, {12, 22, 32, 255}},
  };
  for (const Case& c : cases) {
    IconFixture icon(3, 2, c.bits, c.mask);
    if (c.bits == 4) {
      icon.Row(1)[0] = 0x01;  // top row: red, green
      icon.Row(0)[0] = 0x12, icon.Row(0)[1] = 0x20;  // bottom row: green, blue, blue
    } else {
      const int step = c.bits / 8;
      for (int row = 0; row < 2; ++row)
        for (int x = 0; x < 3; ++x) {
          BYTE* p = icon.Row(row) + x * step;
          const int v = (row == 1 ? 0 : 1) * 2 * (x == 2 ? 1 : 0);  // top-left 0, bottom-right +2
          p[0] = static_cast<BYTE>(10 + v), p[1] = static_cast<BYTE>(20 + v), p[2] = static_cast<BYTE>(30 + v);
          if (step == 4) p[3] = static_cast<BYTE>(c.alpha);
        }
    }
    int code = 1;
    BYTE* back = DecodeBytes(icon.file, 1, &code);
    ASSERT_NE(back, nullptr) << c.name << " " << code;
    BITMAPINFOHEADER h;
    std::memcpy(&h, back, 40);
    EXPECT_EQ(h.biBitCount, 32) << c.name;
    EXPECT_EQ(h.biWidth, 3) << c.name;
    EXPECT_EQ(h.biHeight, 2) << c.name;
    EXPECT_EQ(Bgra(back, 0, 0), c.topLeft) << c.name;
    EXPECT_EQ(Bgra(back, 2, 1), c.bottomRight) << c.name;
    std::free(back);
  }
  // A header claiming a side beyond any icon is refused, whatever the directory says.
  IconFixture wide(3, 2, 4, true);
  PutLe(wide.file, 22 + 4, 0x20000007, 4);
  int refused = 0;
  EXPECT_EQ(DecodeBytes(wide.file, 1, &refused), nullptr);
  EXPECT_EQ(refused, HXWIC_ERR_FORMAT);
  // So is a header size running past the image (the colour table would be read beyond it).
  IconFixture longHeader(3, 2, 4, true);
  PutLe(longHeader.file, 22, 0xFFFFFFDD, 4);
  EXPECT_EQ(DecodeBytes(longHeader.file, 1, &refused), nullptr);
  EXPECT_EQ(refused, HXWIC_ERR_INIT);
  // A PNG stored as the icon's image.
  HxMemFile stream;
  ASSERT_EQ(HxWicEncode(Gradient().data(), &stream, 3, 1.0), 1);
  const std::vector<BYTE> png = Bytes(stream);
  std::vector<BYTE> file(22, 0);
  PutLe(file, 2, 1, 2);
  PutLe(file, 4, 1, 2);
  PutLe(file, 6 + 8, static_cast<uint32_t>(png.size()), 4);
  PutLe(file, 6 + 12, 22, 4);
  file.insert(file.end(), png.begin(), png.end());
  int code = 1;
  BYTE* back = DecodeBytes(file, 1, &code);
  ASSERT_NE(back, nullptr) << code;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) EXPECT_EQ(Pixel(back, x, y), Pixel(Gradient().data(), x, y));
  std::free(back);
}

// A 24-bit bitmap may carry a colour table (its colours-used field says how
// long): its rows begin after it, for every encoder.
TEST(RasterWicBridge, RowsBeginAfterTheAnnouncedColourTable) {
  Installed codecs;
  const std::vector<BYTE> plain = Gradient();
  std::vector<BYTE> dib(plain.begin(), plain.begin() + 40);
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib.data(), 40);
  h.biClrUsed = 2;
  std::memcpy(dib.data(), &h, 40);
  dib.insert(dib.end(), {1, 2, 3, 0, 4, 5, 6, 0});
  dib.insert(dib.end(), plain.begin() + 40, plain.end());
  for (int kind : {3, 2, int(HXWIC_KIND_BMP)}) {
    HxMemFile stream;
    int code = 1;
    ASSERT_EQ(HxWicEncode(dib.data(), &stream, kind, 1.0, &code), 1) << kind << " " << code;
    BYTE* back = DecodeBytes(Bytes(stream), kind, &code);
    ASSERT_NE(back, nullptr) << kind << " " << code;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) EXPECT_EQ(Pixel(back, x, y), Pixel(plain.data(), x, y)) << kind << " " << x << "," << y;
    std::free(back);
  }
}

// PNGs libpng writes in red, green, blue order, top row first, come out as
// bottom-up bitmaps in blue, green, red order with rows padded to four
// bytes: a middle row stays in place and a single row is not moved.
TEST(RasterWicBridge, LibpngRowsComeOutBottomUpInBlueGreenRed) {
  Installed codecs;
  constexpr int w = 3;
  for (int h : {1, 2, 3}) {
    SCOPED_TRACE(h);
    std::vector<BYTE> rgb(static_cast<size_t>(w) * 3 * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        BYTE* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
        p[0] = static_cast<BYTE>(200 + x), p[1] = static_cast<BYTE>(100 + y), p[2] = static_cast<BYTE>(10 * x + y);
      }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    ASSERT_NE(png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr), 0);
    std::vector<BYTE> png(size);
    ASSERT_NE(png_image_write_to_memory(&image, png.data(), &size, 0, rgb.data(), 0, nullptr), 0);
    HxMemFile stream;
    stream.Write(png.data(), static_cast<UINT>(size));
    stream.SeekToBegin();
    int code = 1;
    BYTE* back = HxWicDecode(&stream, 3, &code);
    ASSERT_NE(back, nullptr) << code;
    BITMAPINFOHEADER header;
    std::memcpy(&header, back, 40);
    ASSERT_TRUE(header.biBitCount == 24 || header.biBitCount == 32) << header.biBitCount;
    ASSERT_EQ(header.biHeight, h);
    const int bytes = header.biBitCount / 8;
    const BYTE* rows = back + 40 + 4 * header.biClrUsed;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Stored row h - 1 - y holds picture row y, 12 bytes a row at 24 and at 32 bits.
        const BYTE* got = rows + static_cast<size_t>(h - 1 - y) * 12 + x * bytes;
        const BYTE* want = &rgb[(static_cast<size_t>(y) * w + x) * 3];
        EXPECT_EQ((std::vector<int>{got[0], got[1], got[2]}), (std::vector<int>{want[2], want[1], want[0]})) << x << "," << y;
      }
    std::free(back);
  }
}

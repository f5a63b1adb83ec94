#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <vector>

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
  EXPECT_EQ(code, HXWIC_ERR_CODEC);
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

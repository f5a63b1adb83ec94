// The element map (ElementMap.h), saved, loaded back and painted whole. The
// picture is encoded as PNG by our codec, read back with libpng and compared
// with its reviewed golden at two sizes.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cairo.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ElementMap.h"
#include "PaintFixture.h"
#include "draw/StyleDrawFixtures.h"
#include "image/PngCodec.h"
#include "image/RasterIo.h"
#include "platform/win/WinGlobal.h"
#include "util/GoldenImage.h"
#include "util/HxConf.h"
#include "util/HxWideText.h"

namespace {
// The picture as a packed 24-bit DIB, encoded by our PNG codec.
std::vector<uint8_t> E2ePng(HDC dc, HBITMAP bm, int w, int h) {
  // Rows of a DIB are padded to a multiple of four bytes: 5 pixels take 15 bytes and get 16, while
  // 512 take 1536 and need no padding.
  const size_t stride = (static_cast<size_t>(w) * 3 + 3) / 4 * 4;
  std::vector<uint8_t> dib(40 + stride * h);
  BITMAPINFOHEADER hdr{40, w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  std::memcpy(dib.data(), &hdr, 40);
  BITMAPINFO info{};
  info.bmiHeader = hdr;
  // The result is the number of rows copied, so anything but h means an incomplete picture. At 24
  // bits there is no colour table, and the pixels follow the 40 byte header at once.
  EXPECT_EQ(GetDIBits(dc, bm, 0, h, dib.data() + 40, &info, DIB_RGB_COLORS), h);
  std::vector<uint8_t> out;
  SavePngToBytes(out, reinterpret_cast<BITMAPINFOHEADER*>(dib.data()), 0, 0, nullptr);
  return out;
}

// libpng's reading of the PNG as a cairo surface (null when it fails).
cairo_surface_t* E2eReadPng(const std::vector<uint8_t>& png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return nullptr;
  // On a little-endian machine this is the byte order of cairo's RGB24 pixels, so libpng can write
  // straight into the surface; cairo ignores the fourth byte.
  image.format = PNG_FORMAT_BGRA;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.width, image.height);
  cairo_surface_flush(s);
  const int ok = png_image_finish_read(&image, nullptr, cairo_image_surface_get_data(s),
                                       cairo_image_surface_get_stride(s), nullptr);
  // The pixels were written past cairo, which has to be told before it reads them. The caller
  // destroys the surface returned.
  cairo_surface_mark_dirty(s);
  if (!ok) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  return s;
}

class ElementDrawingEndToEnd : public ::testing::TestWithParam<int> {};

}  // namespace

TEST_P(ElementDrawingEndToEnd, SavedMapPaintsAsReviewed) {
  HxConfSetTarget(u"@None");
  GdipSwitches gdiOnly(0, 0);
  // The process id keeps test runs going on at once from writing over each other's file.
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("kvt-e2e-" + std::to_string(::getpid()) + ".kvt")).string();
  SaveElementMapProject(path);
  KvtMgr loaded(1);
  ASSERT_TRUE(loaded.LoadFile(HxU16FromUtf8(path)));
  // Gone before the painting starts, so the picture has to come from what the load took in.
  std::filesystem::remove(path);
  ASSERT_EQ(loaded.GetLayerCount(), 3);

  // The view of 120 by 90 has the same 4 to 3 shape, so a map unit is as many pixels across as
  // down: 512 gives 384 rows, 1024 gives 768.
  const int w = GetParam(), h = w * 3 / 4;
  PaintPicture picture(w, h);
  {
    KvtPaint painter;
    const HxRotRect view(50, 48, 120, 90);
    const _FRECT device(0, 0, w, h);
    // The scale denominator falls as the width grows, from 25000 at 512 pixels to 12500 at 1024.
    ASSERT_TRUE(painter.Attach(picture.Canvas(), &loaded, &view, &device, &device, 0.0, 96,
                               25000.0 * 512 / w));
    painter.Paint(1);
  }
  const std::vector<uint8_t> png = E2ePng(picture.dc, picture.bm, w, h);
  ASSERT_FALSE(png.empty());
  cairo_surface_t* read = E2eReadPng(png);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(cairo_image_surface_get_width(read), w);
  EXPECT_EQ(cairo_image_surface_get_height(read), h);
  const std::string name = "element-map-" + std::to_string(w) + ".png";
  CheckGoldenSurface(read, GoldenPath("render/paint", name.c_str()));
  cairo_surface_destroy(read);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ElementDrawingEndToEnd, ::testing::Values(512, 1024));

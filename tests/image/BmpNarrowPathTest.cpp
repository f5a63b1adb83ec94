/*
 * Checks that the narrow-path variants of the BMP functions open the same files as the wide ones,
 * and what they return for missing or null paths. A file name with one Cyrillic letter is
 * converted under code page 1251, written through the narrow call and read back through both
 * kinds. The code page is shared state, so it must be set before any conversion and put back
 * afterwards.
 */
#include "ImageTestUtil.h"
#include "image/BmpCodec.h"
#include "util/HxEncoding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using imgtest::Image;

namespace {
// The narrow-code-page form of a wide path.
std::string Narrow(const std::u16string& wide) {
  char buf[4096];
  return HxToNarrowZ(wide.c_str(), buf, sizeof(buf));
}
}  // namespace

TEST(BmpNarrowPath, NarrowPathsReachTheSameFileAsWidePaths) {
  struct CodePage {
    // Initialised before the constructor body runs, so it holds the page in force before 1251 is
    // set. The destructor restores it even when an ASSERT leaves the test early.
    uint32_t old = HxGetNarrowCodePage();
    CodePage() { HxSetNarrowCodePage(1251); }
    ~CodePage() { HxSetNarrowCodePage(old); }
  } cyrillic;
  const std::u16string wide = imgtest::TempPath("narrow-") + u"\u0436.bmp";
  const std::string narrow = Narrow(wide);
  ASSERT_FALSE(narrow.empty());
  // The last four characters are .bmp, so the fifth from the end is the Cyrillic letter.
  EXPECT_EQ(static_cast<uint8_t>(narrow[narrow.size() - 5]), 0xE6);  // one byte in code page 1251
  ASSERT_EQ(HxNarrowToCString(narrow.c_str()), wide);

  Image img(7, 3, 8);
  imgtest::FillPattern8(img);
  ASSERT_EQ(SaveBmpFileA(narrow.c_str(), &img.d, 1), 0);

  RASTERDESC d{};
  ASSERT_EQ(LoadBmpFile(wide.c_str(), &d), 0);
  RASTERDESC n{};
  ASSERT_EQ(LoadBmpFileA(narrow.c_str(), &n), 0);
  // Compares the 7 pixels of each row and leaves out the padding byte that fills it to 8.
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(std::memcmp(RasterRow(&d, y), img.Row(y), 7), 0);
    EXPECT_EQ(std::memcmp(RasterRow(&n, y), img.Row(y), 7), 0);
  }
  RasterFreeImage(&d);
  RasterFreeImage(&n);

  BITMAPINFOHEADER h{};
  ASSERT_EQ(ReadBmpInfoA(narrow.c_str(), &h), 0);
  EXPECT_EQ(h.biWidth, 7);
  EXPECT_EQ(h.biCompression, BI_RLE8);
  RGBQUAD pal[256];
  EXPECT_EQ(ReadBmpPaletteA(narrow.c_str(), pal), img.d.nColors);
}

TEST(BmpNarrowPath, MissingAndNullPaths) {
  const std::string missing = Narrow(imgtest::TempPath("narrow-none.bmp"));
  RASTERDESC d{};
  BITMAPINFOHEADER h{};
  RGBQUAD pal[256];
  EXPECT_EQ(LoadBmpFileA(missing.c_str(), &d), -4);
  EXPECT_EQ(ReadBmpInfoA(missing.c_str(), &h), -4);
  EXPECT_EQ(ReadBmpPaletteA(missing.c_str(), pal), -4);
  EXPECT_EQ(LoadBmpFileA(nullptr, &d), -4);
  // A refused load must leave no header behind in the descriptor.
  EXPECT_EQ(d.lpHeader, nullptr);
  EXPECT_EQ(ReadBmpInfoA(nullptr, &h), -4);
  EXPECT_EQ(ReadBmpPaletteA(nullptr, pal), -4);
  Image img(2, 2, 24);
  // Writers report a path they cannot use as -10, where the readers above give -4.
  EXPECT_EQ(SaveBmpFileA(nullptr, &img.d, 0), -10);
  const std::string noDir = Narrow(imgtest::TempPath("no-such-dir/x.bmp"));
  EXPECT_EQ(SaveBmpFileA(noDir.c_str(), &img.d, 0), -10);
}

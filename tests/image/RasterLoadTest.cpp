/*
 * Loads pictures by file name alone and checks the packed DIB that comes back, for PNG, for BMP
 * and for stored paths with a drive letter. Tests write their own input, plant one recognisable
 * value where the pixels matter, and free the returned block with std::free. A file that cannot be
 * loaded gives null.
 */
#include "ImageTestUtil.h"
#include "image/PngCodec.h"
#include "image/RasterLoad.h"
#include "util/HxOsPath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using imgtest::Image;

TEST(LoadImageByExtension, ChoosesTheDecoderWithoutRegardToCase) {
  Image img(3, 2, 24);
  // A marker in the first byte of row 0, looked for again after the round trip.
  img.Row(0)[0] = 99;
  const std::u16string path = imgtest::TempPath("upper.PNG");
  ASSERT_EQ(SavePngToFile(path.c_str(), img.Dib(), nullptr, 2, 0), 0);
  BITMAPINFOHEADER* dib = LoadImageByExtension(path.c_str());
  ASSERT_NE(dib, nullptr);
  RASTERDESC d;
  RasterDescFromDib(dib, &d);
  EXPECT_EQ(RasterRow(&d, 0)[0], 99);
  std::free(dib);

  EXPECT_EQ(LoadImageByExtension(imgtest::TempPath("missing.xyz").c_str()), nullptr);
  // Bytes no driver claims under an extension none has.
  imgtest::WriteFileBytes(imgtest::ToPath(imgtest::TempPath("anything.xyz")), std::vector<uint8_t>(64, 7));
  EXPECT_EQ(LoadImageByExtension(imgtest::TempPath("anything.xyz").c_str()), nullptr);
}

TEST(LoadImageByExtension, BmpFilesAreReadAsPackedDibs) {
  const std::u16string path = imgtest::TempPath("x.bmp");
  std::vector<uint8_t> file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54 + 8, 4, 0, 0};
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = 1;
  h.biHeight = 1;
  h.biPlanes = 1;
  h.biBitCount = 8;  // biClrUsed 0: 256 entries follow
  file.insert(file.end(), reinterpret_cast<uint8_t*>(&h), reinterpret_cast<uint8_t*>(&h) + 40);
  // The file is 14 + 40 + 1024 + 4 = 1082 bytes long. The single pixel's row is padded to four
  // bytes, so its value 5 sits at offset 1078.
  file.resize(file.size() + 1024 + 4, 0);
  file.back() = 0;
  file[file.size() - 4] = 5;
  imgtest::WriteFileBytes(imgtest::ToPath(path), file);
  BITMAPINFOHEADER* dib = LoadImageByExtension(path.c_str());
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(dib->biClrUsed, 256u);
  RASTERDESC d;
  RasterDescFromDib(dib, &d);
  EXPECT_EQ(RasterRow(&d, 0)[0], 5);
  std::free(dib);
  // One wrong letter in the signature is enough for refusal, though the rest is unchanged.
  file[1] = 'A';
  imgtest::WriteFileBytes(imgtest::ToPath(path), file);
  EXPECT_EQ(LoadImageByExtension(path.c_str()), nullptr);
}

TEST(LoadImageByExtension, StoredPathsWithBackslashesReachTheFile) {
  Image img(2, 2, 24);
  // A stored path names a drive, mapped to a folder of this system.
  const std::u16string file = imgtest::TempPath("back.png");
  const size_t cut = file.rfind(u'/');
  // The folder part becomes the target of T: and the file name follows the backslash, so both the
  // save and the load below have to translate the path.
  HxOsSetDriveMap(u"T:", file.substr(0, cut));
  const std::u16string path = u"T:\\" + file.substr(cut + 1);
  ASSERT_EQ(SavePngToFile(path.c_str(), img.Dib(), nullptr, 2, 0), 0);
  BITMAPINFOHEADER* dib = LoadImageByExtension(path.c_str());
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(dib->biWidth, 2);
  std::free(dib);
  // Without a drive a rooted stored path has none to map to: refused.
  std::u16string rooted = file;
  for (char16_t& c : rooted)
    if (c == u'/') c = u'\\';
  EXPECT_EQ(LoadImageByExtension(rooted.c_str()), nullptr);
  HxOsSetDriveMap(u"T:", u"");
}

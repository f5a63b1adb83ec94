// JPEG files with an Exif orientation load upright.
#include "image/JpegExif.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ImageTestUtil.h"
#include "JpegOracle.h"
#include "image/KvtImage.h"

namespace {

// An APP1 Exif block (big-endian TIFF) holding only the Orientation tag.
std::vector<uint8_t> ExifSegment(int orientation) {
  // The directory entry is tag 0x0112, type 3 (a 16-bit value), count 1. A value this short sits
  // at the front of its four-byte field, so in big-endian order the orientation is the second
  // byte, after a zero high byte.
  std::vector<uint8_t> tiff = {'M', 'M', 0, 42, 0, 0, 0, 8,  // header, first directory at 8
                               0, 1,                          // one entry
                               0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, static_cast<uint8_t>(orientation), 0, 0,
                               0, 0, 0, 0};                   // no next directory
  std::vector<uint8_t> body = {'E', 'x', 'i', 'f', 0, 0};
  body.insert(body.end(), tiff.begin(), tiff.end());
  // A segment length counts its own two bytes but not the marker. With 6 bytes of Exif header and
  // 26 of TIFF the body is 32, so 34 is written, as 0x00 0x22.
  const size_t length = body.size() + 2;
  std::vector<uint8_t> seg = {0xFF, 0xE1, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
  seg.insert(seg.end(), body.begin(), body.end());
  return seg;
}

std::vector<uint8_t> WithExif(const std::vector<uint8_t>& jpeg, int orientation) {
  // The first two bytes are the start-of-image marker, which must stay in front; the new segment
  // goes right behind it, before all that the encoder wrote.
  std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
  const std::vector<uint8_t> seg = ExifSegment(orientation);
  out.insert(out.end(), seg.begin(), seg.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

int ExifPixel(const KvtImage& img, int x, int y) {
  int v = 0;
  EXPECT_EQ(img.GetPixel(x, y, &v), 1);
  return v;
}

}  // namespace

TEST(JpegExif, OrientationIsReadFromTheExifBlock) {
  const std::vector<uint8_t> jpeg =
      jpegtest::Encode(jpegtest::Pattern(8, 8, 1), 8, 8, jpegtest::EncodeOptions{jpegtest::Space::Grey, 1, 1});
  EXPECT_EQ(JpegExifOrientation(jpeg.data(), jpeg.size()), 1);
  for (int o = 1; o <= 8; ++o) {
    const auto with = WithExif(jpeg, o);
    EXPECT_EQ(JpegExifOrientation(with.data(), with.size()), o);
  }
  // Damaged blocks read as upright.
  auto cut = WithExif(jpeg, 6);
  // Twenty bytes keep the marker pair, the length, the Exif header and the 8-byte TIFF header, but
  // nothing of the directory that the header points to.
  cut.resize(20);
  EXPECT_EQ(JpegExifOrientation(cut.data(), cut.size()), 1);
  // Orientations run from 1 to 8, so 9 is the first value past the range.
  auto bad = WithExif(jpeg, 9);
  EXPECT_EQ(JpegExifOrientation(bad.data(), bad.size()), 1);
}

TEST(JpegExif, EveryOrientationLoadsUpright) {
  const int w = 24, h = 16;
  const std::vector<uint8_t> jpeg =
      jpegtest::Encode(jpegtest::Pattern(w, h, 1), w, h, jpegtest::EncodeOptions{jpegtest::Space::Grey, 1, 1});
  std::unique_ptr<KvtImage> stored;
  for (int o = 1; o <= 8; ++o) {
    const std::u16string path = imgtest::TempPath("exif" + std::to_string(o) + ".jpg");
    imgtest::WriteFileBytes(imgtest::ToPath(path), WithExif(jpeg, o));
    auto img = std::make_unique<KvtImage>();
    ASSERT_TRUE(img->LoadFile(path)) << o;
    // Orientation 1 needs no turning, so its decoded picture is the reference for the others. It
    // has to come first, since later rounds dereference it. Comparing with a decoded file rather
    // than the pattern keeps JPEG loss out of the test.
    if (o == 1) {
      stored = std::move(img);
      continue;
    }
    // Orientations 5 to 8 exchange the axes: the stored 24 x 16 picture shows as 16 x 24.
    const bool swapped = o >= 5;
    ASSERT_EQ(img->GetWidth(), swapped ? h : w) << o;
    ASSERT_EQ(KvtImage::GetHeight(img.get()), swapped ? w : h) << o;
    for (int y = 0; y < KvtImage::GetHeight(img.get()); ++y)
      for (int x = 0; x < img->GetWidth(); ++x) {
        // Where the displayed pixel (x, y) stands in the stored picture.
        int sx = x, sy = y;
        // For orientation 6, displayed (0, 0) comes from stored (0, 15) and displayed (15, 23)
        // from stored (23, 0).
        switch (o) {
          case 2: sx = w - 1 - x; break;
          case 3: sx = w - 1 - x; sy = h - 1 - y; break;
          case 4: sy = h - 1 - y; break;
          case 5: sx = y; sy = x; break;
          case 6: sx = y; sy = h - 1 - x; break;
          case 7: sx = w - 1 - y; sy = h - 1 - x; break;
          default: sx = w - 1 - y; sy = x; break;
        }
        ASSERT_EQ(ExifPixel(*img, x, y), ExifPixel(*stored, sx, sy)) << "orientation " << o << " at " << x << "," << y;
      }
  }
}

// Meshes as images and back: the stored integers in 32 bits, heights over a
// scale in 24 bits, with their markers and frames.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "HMeshTestKit.h"
#include "elev/KvtHMesh.h"
#include "image/KvtImage.h"

// Checks that the image carries frame, title and markers along with the integers. The stored -1 is
// the exception: it returns as 0xF000000F, while -5 survives.
TEST(KvtHMeshImage, StoredIntegersRoundTripThrough32Bits) {
  auto m = HMeshFromNorthRows({{-1, 0, kHMeshNoData}, {kHMeshAbsent, 123456789, -5}}, 0.01);
  m->SetKeiUtmZone(9, 54);
  m->SetJgd(2);
  m->SetTitle(u"grid");
  std::unique_ptr<KvtImage> image(m->ToImage());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetBitCount(), 32);
  EXPECT_EQ(image->GetTitle(), u"grid");
  EXPECT_EQ(image->GetRectKei(), 9);
  KvtHMesh back;
  ASSERT_EQ(back.FromImage(image.get()), 1);
  EXPECT_EQ(back.GetWidth(), 3);
  EXPECT_EQ(back.GetCoordType(), 1);
  EXPECT_EQ(back.GetKei(), 9);
  EXPECT_EQ(back.GetDatum(), 2);
  EXPECT_EQ(back.GetTitle(), u"grid");
  EXPECT_NEAR(back.Extent().x2, 3, 1e-9);
  const std::vector<int32_t> want = {static_cast<int32_t>(0xF000000Fu), 0, kHMeshNoData, kHMeshAbsent, 123456789, -5};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(HMeshNorthCell(back, i % 3, i / 3), want[i]) << i;
  // The cell that was -1 is now far below -5 as a number, yet it does not enter the range.
  EXPECT_EQ(back.GetMin(), -5);
  EXPECT_EQ(back.GetMax(), 123456789);
  KvtImage grey;
  ASSERT_EQ(KvtImage::Create(&grey, 4, 4, 24, 0, nullptr, 0), 1);
  EXPECT_EQ(back.FromImage(&grey), 0) << "only 32-bit images carry stored integers";
  KvtHMesh empty;
  EXPECT_EQ(empty.ToImage(), nullptr);
}

// Each height in metres is divided by the scale and cut to an integer: 12345 at 0.001 is 12.345 m,
// and over 0.1 that is 123.
TEST(KvtHMeshImage, ScaledHeightsIn24Bits) {
  // 32 x 16 cells: even sizes are taken cell for cell.
  std::vector<std::vector<int32_t>> rows(16, std::vector<int32_t>(32, 12345));
  rows[0][0] = kHMeshNoData;
  rows[0][1] = -2500;
  auto m = HMeshFromNorthRows(rows, 0.001);
  std::unique_ptr<KvtImage> image(m->ToImageScaled(0.1));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetBitCount(), 24);
  // Rows lie bottom up in the image, so the northern row of 16 is found 15 strides in.
  const BYTE* top = KvtImage::GetBits(image.get()) + static_cast<size_t>(KvtImage::GetRowBytes(image.get())) * 15;
  EXPECT_EQ(top[0] | top[1] << 8 | top[2] << 16, 0x800000);
  // Negative values are stored as 24-bit two's complement: 0x1000000 - 25 = 0xFFFFE7.
  EXPECT_EQ(top[3] | top[4] << 8 | top[5] << 16, 0xFFFFE7) << "-2.5 m / 0.1 = -25";
  KvtHMesh back;
  ASSERT_EQ(back.FromImageScaled(image.get(), 0.1, 0), 1);
  EXPECT_EQ(back.GetWidth(), 32);
  EXPECT_EQ(back.GetHeight(), 16);
  EXPECT_EQ(back.GetHeightFactor(), 0.1);
  // The image has one marker, 0x800000, so the cell that was no data comes back as absent.
  EXPECT_EQ(HMeshNorthCell(back, 0, 0), kHMeshAbsent);
  EXPECT_EQ(HMeshNorthCell(back, 1, 0), -25);
  EXPECT_EQ(HMeshNorthCell(back, 5, 9), 123) << "12.345 m / 0.1 truncated";

  // No image for a scale of 0 or no number; a height past 32 bits is the marker.
  EXPECT_EQ(m->ToImageScaled(0), nullptr);
  EXPECT_EQ(m->ToImageScaled(std::nan("")), nullptr);
  std::unique_ptr<KvtImage> fine(m->ToImageScaled(1e-12));
  ASSERT_NE(fine, nullptr);
  const BYTE* row = KvtImage::GetBits(fine.get());
  // Bytes 15 to 17 are the sixth pixel of the bottom row. Its quotient of about 1.2e13 does not
  // fit in 32 bits.
  EXPECT_EQ(row[15] | row[16] << 8 | row[17] << 16, 0x800000) << "12.345 m / 1e-12";
}

// An odd image holds samples at cell corners, so 17 x 17 samples make 16 x 16 cells.
TEST(KvtHMeshImage, OddScaledImagesAverageTheirCornerSamples) {
  KvtImage image;
  ASSERT_EQ(KvtImage::Create(&image, 17, 17, 24, 0, nullptr, 0), 1);
  BYTE* px = KvtImage::GetBits(&image);
  const size_t stride = static_cast<size_t>(KvtImage::GetRowBytes(&image));
  auto put = [&](int x, int topRow, uint32_t v) {
    // Counts rows from the top although the image stores them bottom up: top row 0 is stride 16.
    BYTE* p = px + stride * (16 - topRow) + 3 * x;
    p[0] = static_cast<BYTE>(v), p[1] = static_cast<BYTE>(v >> 8), p[2] = static_cast<BYTE>(v >> 16);
  };
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 17; ++x) put(x, y, 10 * x);
  put(1, 1, 0x800000);  // left out of the means it takes part in
  KvtHMesh m;
  ASSERT_EQ(m.FromImageScaled(&image, 1.0, 0), 1);
  EXPECT_EQ(m.GetWidth(), 16);
  EXPECT_EQ(HMeshNorthCell(m, 2, 5), 25) << "(20 + 30 + 20 + 30) / 4";
  // Sample (1, 1) is one of this cell's corners and is left out, so the sum 10 is divided by 3,
  // not 4, and cut to 3.
  EXPECT_EQ(HMeshNorthCell(m, 0, 0), (0 + 10 + 0) / 3);
  EXPECT_EQ(HMeshNorthCell(m, 1, 1), (20 + 10 + 20) / 3);
  // Images below 16 samples give no cells.
  KvtImage small;
  ASSERT_EQ(KvtImage::Create(&small, 15, 15, 24, 0, nullptr, 0), 1);
  EXPECT_EQ(m.FromImageScaled(&small, 1.0, 0), 0);
}

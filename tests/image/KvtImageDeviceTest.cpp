// KvtImage and the device layer: device bitmaps there and back, logical
// palettes, the clipboard, the kind of a file by its first bytes, and the
// older picture forms that cannot be read.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "image/KvtImage.h"
#include "platform/clip/Clipboard.h"
#include "platform/gdi/GdiBitmap.h"
#include "platform/gdi/GdiObject.h"
#include "platform/gdi/GdiPalette.h"
#include "platform/win/WinGlobal.h"
#include "util/HxMemFile.h"

namespace {

// ASSERT_EQ leaves only this helper when it fails, not the test that called it.
void DeviceTestImage(KvtImage& img, int bits) {
  ASSERT_EQ(KvtImage::Create(&img, 11, 5, bits, 0, nullptr, 0), 1);
  BYTE* p = KvtImage::GetBits(&img);
  const int rowBytes = KvtImage::GetRowBytes(&img);
  // Bytes per row that carry pixels, rounded up: 6 at 4 bits, 11 at 8 bits and 33 at 24 bits. The
  // row stride may be longer, so rows are addressed by rowBytes and the padding is left alone.
  const int used = (11 * bits + 7) / 8;
  for (int y = 0; y < 5; ++y)
    for (int i = 0; i < used; ++i) p[y * rowBytes + i] = static_cast<BYTE>(y * 40 + i * 9);
  // Eleven 4-bit pixels end in the high nibble of the sixth byte; its low nibble belongs to no
  // pixel.
  if (bits == 4) {
    // Whole bytes of valid indexes only, padding nibble cleared.
    for (int y = 0; y < 5; ++y) p[y * rowBytes + used - 1] &= 0xF0;
  }
}

// Flattens the picture to pixel values, so comparisons do not depend on row padding.
std::vector<int> DeviceTestPixels(const KvtImage& img) {
  std::vector<int> values;
  img.GetPixelValues(values, 0);
  return values;
}

}  // namespace

// A device bitmap has the device's depth: palette images come back in
// 24 bits with their colours.
TEST(KvtImageDevice, DeviceBitmapsThereAndBack) {
  for (int bits : {4, 8, 24}) {
    SCOPED_TRACE(bits);
    KvtImage img;
    DeviceTestImage(img, bits);
    HBITMAP bitmap = KvtImage::CreateDdb(&img, nullptr);
    ASSERT_NE(bitmap, nullptr);
    KvtImage back;
    ASSERT_TRUE(KvtImage::CreateFromBitmap(&back, bitmap, nullptr, 0, nullptr));
    EXPECT_EQ(back.GetWidth(), 11);
    EXPECT_EQ(KvtImage::GetHeight(&back), 5);
    ASSERT_EQ(back.GetBitCount(), 24);
    int error = 0;
    // The expected picture is made by the image's own conversion to 24 bits, without passing
    // through a device bitmap. Each branch returns a new image, which the pointer then owns.
    std::unique_ptr<KvtImage> expected(bits == 4   ? KvtImage::Convert4To24(&img, &error, nullptr)
                                       : bits == 8 ? KvtImage::Convert8To24(&img, &error, nullptr)
                                                   : KvtImage::Dup(&img, 0));
    ASSERT_NE(expected, nullptr);
    EXPECT_EQ(DeviceTestPixels(back), DeviceTestPixels(*expected));
    KvtImage deep;
    ASSERT_TRUE(KvtImage::CreateFromBitmap(&deep, bitmap, nullptr, 32, nullptr));  // above 8 bits: 24
    EXPECT_EQ(deep.GetBitCount(), 24);
    DeleteObject(bitmap);
  }
  // An image that was never created and a null bitmap must both be refused.
  KvtImage none;
  EXPECT_FALSE(KvtImage::CreateFromBitmap(&none, nullptr, nullptr, 0, nullptr));
  EXPECT_EQ(KvtImage::CreateDdb(&none, nullptr), nullptr);
}

TEST(KvtImageDevice, PaletteAndClipboard) {
  KvtImage img;
  DeviceTestImage(img, 8);
  // RGBQUAD lists blue, green, red, while PALETTEENTRY starts with red. The entry therefore has to
  // come back with red 30 and blue 10, which a plain byte copy would exchange.
  img.GetPalette()[7] = RGBQUAD{10, 20, 30, 0};
  HPALETTE palette = img.CreatePalette();
  ASSERT_NE(palette, nullptr);
  PALETTEENTRY entries[256] = {};
  ASSERT_EQ(GetPaletteEntries(palette, 0, 256, entries), 256u);
  EXPECT_EQ(entries[7].peRed, 30);
  EXPECT_EQ(entries[7].peBlue, 10);
  DeleteObject(palette);
  KvtImage rgb;
  // A 24-bit image has no colour table, so no palette can be made from it.
  DeviceTestImage(rgb, 24);
  EXPECT_EQ(rgb.CreatePalette(), nullptr);

  ASSERT_TRUE(img.CopyToClipboard());
  ASSERT_TRUE(OpenClipboard(nullptr));
  // The clipboard owns this block: the test locks and reads it but must not free it.
  HGLOBAL block = GetClipboardData(CF_DIB);
  ASSERT_NE(block, nullptr);
  const size_t bytes = GetPackedDibSize(KvtImage::GetDib(&img));
  // Global memory may be rounded up to a larger size, so the block only has to be at least as big
  // as the packed picture. The comparison then covers exactly the picture's bytes.
  ASSERT_GE(GlobalSize(block), bytes);
  const void* p = GlobalLock(block);
  EXPECT_EQ(std::memcmp(p, KvtImage::GetDib(&img), bytes), 0);
  GlobalUnlock(block);
  // Frees the block, so it comes after the unlock, and leaves no test picture behind on the
  // clipboard.
  EmptyClipboard();
  CloseClipboard();
  KvtImage empty;
  EXPECT_FALSE(empty.CopyToClipboard());
}

TEST(KvtImageDevice, KindsByTheFirstBytes) {
  KvtImage img;
  DeviceTestImage(img, 8);
  HxMemFile stored;
  ASSERT_TRUE(img.WriteBinary(&stored, nullptr, nullptr));
  // The start of a really stored image serves as the sample for kind 6, so the case follows the
  // format that WriteBinary produces. The stored form has to be at least 64 bytes long.
  std::vector<BYTE> nai(stored.GetBufferPtr(), stored.GetBufferPtr() + 64);
  struct Case {
    const char* name;
    std::vector<BYTE> bytes;
    int kind;
  } cases[] = {
      {"bmp", {'B', 'M', 0, 0, 0, 0}, 1},
      {"png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0}, 2},
      {"jpeg", {0xFF, 0xD8, 0xFF, 0xE0}, 3},
      {"tiff II", {'I', 'I', 42, 0, 8, 0}, 4},
      {"tiff MM", {'M', 'M', 0, 42, 0, 8}, 4},
      {"bigtiff", {'I', 'I', 43, 0, 8, 0, 0, 0}, 4},
      {"gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0}, 5},
      {"stored", nai, 6},
      {"text", {'h', 'e', 'l', 'l', 'o'}, 0},
      {"one byte", {'B'}, 0},
      {"empty", {}, 0},
  };
  // The short cases check that too few bytes give kind 0; a single 'B' is not enough for a bitmap.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> bytes = {0xAA, 0xBB};  // the kind is read from the current position
    bytes.insert(bytes.end(), c.bytes.begin(), c.bytes.end());
    HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
    file.Seek(2, CFile::begin);
    EXPECT_EQ(SniffImageType(&file), c.kind);
    // Looking at the kind must not use up the bytes: the position is back at 2, so a reader can
    // start from there.
    EXPECT_EQ(file.GetPosition(), 2u);
  }
  EXPECT_EQ(SniffImageType(nullptr), 0);
}

TEST(KvtImageDevice, OlderPictureFormsAreNotRead) {
  KvtImage img;
  DeviceTestImage(img, 24);
  // The filler bytes are plentiful, so the refusal checked below does not come from an empty file.
  std::vector<BYTE> bytes(740, 0x11);
  HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
  int error = 0;
  EXPECT_EQ(img.ReadLegacy(&file, &error, nullptr), 0);
  EXPECT_EQ(error, 1003);
  // The failed read leaves the depth of the existing image as it was.
  EXPECT_EQ(img.GetBitCount(), 24);
}

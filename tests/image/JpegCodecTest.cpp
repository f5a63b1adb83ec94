// Entry points of the JPEG codec: header reading and its refusals, settings
// and the values reported about the last file, thumbnails, and a bounded
// mutation run of the decoder.
#include "image/JpegCodec.h"
#include "image/JpegTables.h"

#include "ImageTestUtil.h"
#include "JpegOracle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>

using imgtest::Image;
using jpegtest::EncodeOptions;
using jpegtest::Space;

namespace {

// The channel count has to match the colour space handed to the encoder: 1 for grey, 4 for CMYK
// and YCCK, 3 for the rest. With the defaults this is a small 24 x 16 file.
std::vector<uint8_t> Sample(Space s = Space::YCbCr, int w = 24, int h = 16, bool progressive = false) {
  EncodeOptions o;
  o.space = s;
  o.progressive = progressive;
  const int ch = s == Space::Grey ? 1 : (s == Space::Cmyk || s == Space::Ycck) ? 4 : 3;
  return jpegtest::Encode(jpegtest::Pattern(w, h, ch), w, h, o);
}

// Gives the offset of the 0xFF byte of the nth match. It compares raw bytes without stepping
// through segments, so a pair inside a payload would count too. Since 0 is where SOI stands, a
// result of 0 for a later marker means not found, and callers test for that.
size_t Find(const std::vector<uint8_t>& j, int marker, int nth = 1) {
  for (size_t i = 0; i + 1 < j.size(); ++i)
    if (j[i] == 0xFF && j[i + 1] == marker && --nth == 0) return i;
  return 0;
}

// Replaces the segment at `at` (marker included) by `seg`.
std::vector<uint8_t> Replace(const std::vector<uint8_t>& j, size_t at, const std::vector<uint8_t>& seg) {
  // The length field counts its own two bytes but not the marker, hence the 2: a field of 00 10
  // makes 18 bytes to drop. `at` must be at a marker that carries a length.
  const size_t len = 2 + ((j[at + 2] << 8) | j[at + 3]);
  std::vector<uint8_t> out(j.begin(), j.begin() + static_cast<long>(at));
  out.insert(out.end(), seg.begin(), seg.end());
  out.insert(out.end(), j.begin() + static_cast<long>(at + len), j.end());
  return out;
}

// Builds an APP0 segment from an identifier, stored with its closing zero, and the bytes after it.
// The length is filled in last, once the size is known: "AVI1" with four bytes is 4 + 5 + 4 = 13
// bytes, so the field says 11.
std::vector<uint8_t> App0(const char* id, std::vector<uint8_t> rest) {
  std::vector<uint8_t> s{0xFF, 0xE0, 0, 0};
  s.insert(s.end(), id, id + std::strlen(id) + 1);
  s.insert(s.end(), rest.begin(), rest.end());
  const size_t len = s.size() - 2;
  s[2] = static_cast<uint8_t>(len >> 8);
  s[3] = static_cast<uint8_t>(len);
  return s;
}

int Info(const std::vector<uint8_t>& j, JpegInfo* info) { return GetJpegInfoFromMemory(j.data(), j.size(), info); }

// The descriptor is freed whatever the code, because a decode that fails half way can leave an
// image in it.
int DecodeRc(const std::vector<uint8_t>& j) {
  RASTERDESC d{};
  const int rc = LoadJpegFromMemory(j.data(), j.size(), &d, nullptr);
  RasterFreeImage(&d);
  return rc;
}

}  // namespace

TEST(JpegHeader, ReadsFrameOfLibjpegFile) {
  EncodeOptions o;
  o.h = 2;
  o.v = 1;
  const auto j = jpegtest::Encode(jpegtest::Pattern(30, 20, 3), 30, 20, o);
  JpegInfo info;
  ASSERT_EQ(Info(j, &info), 0);
  EXPECT_EQ(info.frameType, 0);
  EXPECT_EQ(info.width, 30);
  EXPECT_EQ(info.height, 20);
  EXPECT_EQ(info.components, 3);
  EXPECT_EQ(info.precision, 8);
  // Horizontal factor in the high four bits, vertical in the low four: 2 x 1 is 0x21. The slot of
  // the absent fourth component reads 0.
  EXPECT_EQ(info.sampling[0], 0x21);
  EXPECT_EQ(info.sampling[1], 0x11);
  EXPECT_EQ(info.sampling[3], 0);
  EXPECT_EQ(info.bitCount, 24);
}

TEST(JpegHeader, RefusalsGiveTheirCodes) {
  const auto base = Sample();
  // Offsets from here on follow the frame segment: +4 precision, +5 and +6 height, +7 and +8
  // width, +9 component count, then three bytes per component (id, sampling, quantiser table) from
  // +10. The second component thus has its sampling at +14 and its table at +15, the third its
  // table at +18.
  const size_t sof = Find(base, 0xC0);
  struct Row {
    const char* name;
    std::vector<uint8_t> bytes;
    int rc;
    int detail;
  };
  // Works on a fresh copy of the base file, so every row carries its own fault and none inherits
  // that of another.
  auto patched = [&](size_t at, uint8_t v) {
    auto b = base;
    b[at] = v;
    return b;
  };
  std::vector<Row> rows;
  rows.push_back({"no SOI", patched(1, 0xD9), JPEG_EBADSTREAM, 0});
  rows.push_back({"five components", patched(sof + 9, 5), JPEG_EBADSTREAM, JPEG_D_COMPONENT});
  rows.push_back({"12-bit", patched(sof + 4, 12), JPEG_EBADSTREAM, JPEG_D_PRECISION});
  rows.push_back({"lossless", patched(sof + 1, 0xC3), JPEG_EBADSTREAM, JPEG_D_FRAMETYPE});
  rows.push_back({"arithmetic", patched(sof + 1, 0xC9), JPEG_EBADSTREAM, JPEG_D_FRAMETYPE});
  rows.push_back({"SOF5 skipped", patched(sof + 1, 0xC5), JPEG_EBADSTREAM, JPEG_D_FRAMETYPE});
  rows.push_back({"two components", patched(sof + 9, 2), JPEG_EBADSTREAM, JPEG_D_NCOMP});
  rows.push_back({"sampling 0", patched(sof + 11, 0x02), JPEG_EBADSTREAM, JPEG_D_COMPONENT});
  {
    auto b = patched(sof + 11, 0x42);  // 4 x 2 + 2 x 1 + 1 x 1
    // Luminance at 4 x 2 alone would make 8 + 1 + 1 = 10 blocks, which is still allowed; the
    // second component at 2 x 1 brings the sum to 11.
    b[sof + 14] = 0x21;
    rows.push_back({"11 blocks", b, JPEG_EBADSTREAM, JPEG_D_BLOCKS});
  }
  rows.push_back({"quant table 2 undefined", patched(sof + 15, 2), JPEG_EBADSTREAM, JPEG_D_COMPONENT});
  // The height of 16 is stored as 00 10, so clearing the low byte is enough to make it 0.
  rows.push_back({"height 0", patched(sof + 6, 0), RASTER_EBADDESC, 0});
  const size_t dht = Find(base, 0xC4);
  // The byte at +4 of a DHT segment holds the class (0 DC, 1 AC) in its high half and the table
  // number, 0 to 3, in its low half.
  rows.push_back({"DHT table 4", patched(dht + 4, 0x04), JPEG_EBADSTREAM, JPEG_D_COMPONENT});
  {
    auto b = base;
    for (int i = 0; i < 16; ++i) b[dht + 5 + i] = 0x20;  // 512 symbols
    rows.push_back({"DHT over 256 symbols", b, JPEG_EBADSTREAM, JPEG_D_COMPONENT});
  }
  const size_t dqt = Find(base, 0xDB);
  // In a DQT segment the same byte holds the precision (0 for 8 bits, 1 for 16) above the table
  // number, so 0x05 is a bad number and 0x20 a bad precision.
  rows.push_back({"DQT table 5", patched(dqt + 4, 0x05), JPEG_EBADSTREAM, JPEG_D_COMPONENT});
  rows.push_back({"DQT precision 2", patched(dqt + 4, 0x20), JPEG_EBADSTREAM, JPEG_D_COMPONENT});
  rows.push_back({"DHT class 2", patched(dht + 4, 0x20), JPEG_EBADSTREAM, JPEG_D_COMPONENT});
  {
    // Tables 0 and 2 without 1: the tables load up to the first gap, so the
    // chrominance on table 2 has none.
    const size_t second = Find(base, 0xDB, 2);
    // Without a second DQT, Find would give 0 and the patch below would land in the file's first
    // segment.
    ASSERT_NE(second, 0u);
    auto b = patched(second + 4, 0x02);
    // Both chrominance components ask for table 2, which the file does carry, so the refusal comes
    // from the gap and not from a missing number.
    b[sof + 15] = b[sof + 18] = 2;
    rows.push_back({"DQT table 2 after a gap", b, JPEG_EBADSTREAM, JPEG_D_COMPONENT});
  }
  {
    std::vector<uint8_t> b(base.begin(), base.begin() + static_cast<long>(sof));
    b.insert(b.end(), {0xFF, 0xD9});
    rows.push_back({"EOI before SOS", b, JPEG_EBADSTREAM, 0});
  }
  {
    auto b = base;
    // This is the high byte of the length, which becomes at least 32,512, far more than this small
    // file holds.
    b[dqt + 2] = 0x7F;  // length past the data
    rows.push_back({"segment past the end", b, JPEG_EBADSTREAM, JPEG_D_EOD});
  }
  {
    // Frame of 65,535 x 65,535: refused before any allocation.
    auto b = patched(sof + 5, 0xFF);
    b[sof + 6] = b[sof + 7] = b[sof + 8] = 0xFF;
    rows.push_back({"huge frame", b, RASTER_ENOMEM, 0});
  }
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(DecodeRc(r.bytes), r.rc);
    // The detail belongs to the decode just made. Rows that expect 0 after a row with a detail
    // also show that the earlier value is cleared.
    EXPECT_EQ(GetJpegLastError(), r.detail);
  }
}

TEST(JpegHeader, App0Kinds) {
  const auto base = Sample();
  const size_t app0 = Find(base, 0xE0);
  JpegInfoEx ex;
  // Camera file: Exif APP1, no APP0.
  {
    // Length 8 is the two length bytes plus "Exif" and its two zeros; no Exif data follows.
    std::vector<uint8_t> exif{0xFF, 0xE1, 0, 8, 'E', 'x', 'i', 'f', 0, 0};
    const auto j = Replace(base, app0, exif);
    ASSERT_EQ(GetJpegInfoExFromMemory(j.data(), j.size(), &ex), 0);
    EXPECT_EQ(ex.densityX, 0);
    EXPECT_EQ(ex.thumb.present, 0);
  }
  // Motion-JPEG's AVI1 as the first APP0 is refused.
  EXPECT_EQ(GetJpegInfoExFromMemory(Replace(base, app0, App0("AVI1", {0, 0, 0, 0})).data(),
                                    Replace(base, app0, App0("AVI1", {0, 0, 0, 0})).size(), &ex),
            JPEG_EBADSTREAM);
  // Unit 3 leaves density and unit 0.
  {
    // Version 1.2, unit 3, 72 by 72, no thumbnail. JFIF defines units 0 to 2, so the 72 must not
    // be reported as a density.
    const auto j = Replace(base, app0, App0("JFIF", {1, 2, 3, 0, 72, 0, 72, 0, 0}));
    ASSERT_EQ(GetJpegInfoExFromMemory(j.data(), j.size(), &ex), 0);
    EXPECT_EQ(ex.densityX, 0);
    EXPECT_EQ(ex.densityUnit, 0);
  }
  // Not JPEG at all.
  const std::vector<uint8_t> text{'h', 'e', 'l', 'l', 'o', 0xFF, 0x00, 1, 2, 3};
  EXPECT_EQ(GetJpegInfoExFromMemory(text.data(), text.size(), &ex), JPEG_EBADSTREAM);
  // Type 0 is a baseline frame, so a refused file needs another value to say that no frame was
  // read.
  EXPECT_EQ(ex.info.frameType, -1);
}

TEST(JpegHeader, AdobeNameAnyCaseAndVersionBytes) {
  EncodeOptions o;
  o.space = Space::Rgb;
  const auto j = jpegtest::Encode(jpegtest::Pattern(16, 16, 3), 16, 16, o);
  const size_t at = Find(j, 0xEE);
  ASSERT_GT(at, 0u);
  // Returns the red of the first pixel; pixels are stored B, G, R. The check inside is an EXPECT
  // because ASSERT can't be used in a function that returns a value.
  auto decodeFirst = [](const std::vector<uint8_t>& b) {
    RASTERDESC d{};
    EXPECT_EQ(LoadJpegFromMemory(b.data(), b.size(), &d, nullptr), 0);
    const int v = RasterRow(&d, 0)[2];
    RasterFreeImage(&d);
    return v;
  };
  int w, h, c;
  std::vector<uint8_t> raw;
  ASSERT_TRUE(jpegtest::DecodeRaw(j, &w, &h, &c, &raw));
  auto mixed = j;
  std::memcpy(&mixed[at + 4], "aDoBe", 5);
  EXPECT_EQ(decodeFirst(mixed), raw[0]);  // transform 0: red as stored
  auto swapped = j;
  // The two version bytes follow the five letters of the name. Once the segment no longer counts
  // as Adobe's, the samples are taken as YCbCr and red is no longer the first stored sample.
  std::swap(swapped[at + 9], swapped[at + 10]);  // version 0x64 0x00: not Adobe
  EXPECT_NE(decodeFirst(swapped), raw[0]);
}

// libjpeg writes one DHT segment per table; a single segment may carry all
// four, and each of them takes its own slot.
TEST(JpegHeader, OneDhtSegmentCarryingEveryTable) {
  const auto j = Sample(Space::YCbCr, 24, 16);
  std::vector<uint8_t> tables;
  std::vector<uint8_t> rest;
  size_t first = 0;
  int segments = 0;
  // Splits the file in two: the contents of the DHT segments go to `tables`, everything else to
  // `rest` in its old order. SOI has no length, so it goes through the byte-by-byte branch.
  for (size_t i = 0; i + 3 < j.size();) {
    // Everything from SOS on is copied whole, since 0xFF in the entropy data doesn't start a
    // segment with a length.
    if (j[i] == 0xFF && j[i + 1] == 0xDA) {
      rest.insert(rest.end(), j.begin() + static_cast<long>(i), j.end());
      break;
    }
    if (j[i] == 0xFF && j[i + 1] >= 0xC0 && j[i + 1] != 0xD8 && j[i + 1] != 0xFF) {
      const size_t len = 2 + ((j[i + 2] << 8) | j[i + 3]);
      if (j[i + 1] == 0xC4) {
        // Remembers where the first DHT stood in `rest`, so that the merged one goes to the same
        // place, ahead of the scan that needs it.
        if (segments++ == 0) first = rest.size();
        tables.insert(tables.end(), j.begin() + static_cast<long>(i + 4), j.begin() + static_cast<long>(i + len));
      } else {
        rest.insert(rest.end(), j.begin() + static_cast<long>(i), j.begin() + static_cast<long>(i + len));
      }
      i += len;
    } else {
      rest.push_back(j[i++]);
    }
  }
  ASSERT_EQ(segments, 4);  // two DC and two AC tables, a segment each
  // The length needs both bytes: the four standard tables take 29 + 29 + 179 + 179 = 416 bytes,
  // and 418 with the length field is 01 A2.
  std::vector<uint8_t> dht{0xFF, 0xC4, static_cast<uint8_t>((tables.size() + 2) >> 8),
                           static_cast<uint8_t>(tables.size() + 2)};
  dht.insert(dht.end(), tables.begin(), tables.end());
  std::vector<uint8_t> merged(rest.begin(), rest.begin() + static_cast<long>(first));
  merged.insert(merged.end(), dht.begin(), dht.end());
  merged.insert(merged.end(), rest.begin() + static_cast<long>(first), rest.end());
  ASSERT_EQ(Find(merged, 0xC4, 2), 0u);

  // libjpeg reads the merged stream as the original.
  int w, h, c, w2, h2, c2;
  std::vector<uint8_t> raw, rawMerged;
  ASSERT_TRUE(jpegtest::DecodeRaw(j, &w, &h, &c, &raw));
  ASSERT_TRUE(jpegtest::DecodeRaw(merged, &w2, &h2, &c2, &rawMerged));
  // Shows that the merged stream is valid, so a difference further down can only come from our
  // decoder.
  ASSERT_EQ(raw, rawMerged);

  RASTERDESC a{}, b{};
  ASSERT_EQ(LoadJpegFromMemory(j.data(), j.size(), &a, nullptr), 0);
  ASSERT_EQ(LoadJpegFromMemory(merged.data(), merged.size(), &b, nullptr), 0);
  ASSERT_EQ(RasterRegionWidth(&a), RasterRegionWidth(&b));
  ASSERT_EQ(RasterRegionHeight(&a), RasterRegionHeight(&b));
  for (int y = 0; y < RasterRegionHeight(&a); ++y)
    EXPECT_EQ(std::memcmp(RasterRow(&a, y), RasterRow(&b, y), static_cast<size_t>(RasterRegionWidth(&a)) * 3), 0) << y;
  RasterFreeImage(&a);
  RasterFreeImage(&b);
}

TEST(JpegSettings, DensityAppliesToTheNextFileOnly) {
  Image img(8, 8, 24);
  auto density = [&]() {
    void* block = nullptr;
    EXPECT_EQ(SaveJpegDescToMemory(&block, &img.d, 75), 0);
    const auto b = imgtest::TakeBlock(block);
    // JFIF density fields: SOI, marker, length, "JFIF" with its zero and the version take 2 + 2 +
    // 2 + 5 + 2 = 13 bytes, so the unit is at 13, X at 14 and Y at 16, high byte first.
    return std::vector<int>{b[13], (b[14] << 8) | b[15], (b[16] << 8) | b[17]};
  };
  SetJpegSaveDpi(300);
  EXPECT_EQ(density(), (std::vector<int>{1, 300, 300}));
  // The save before used the setting up, so this file has unit 0 and the plain ratio 1 : 1.
  EXPECT_EQ(density(), (std::vector<int>{0, 1, 1}));
  // Each value is judged by itself: 300 stays, 70000 doesn't fit the 16-bit field and becomes 1,
  // and the unknown unit 3 becomes 0.
  SetJpegSaveResolution(300, 70000, 3);
  const JpegSaveSettings s = GetJpegSaveSettings();
  EXPECT_EQ(s.densityX, 300);
  EXPECT_EQ(s.densityY, 1);
  EXPECT_EQ(s.densityUnit, 0);
  // Leaves no density waiting for the next save on this thread.
  ResetJpegSaveDpi();
  // Settings of one call passed explicitly are used as given.
  JpegSaveSettings mine;
  mine.densityUnit = 2;
  mine.densityX = 118;
  mine.densityY = 100;
  void* block = nullptr;
  ASSERT_EQ(SaveJpegDescToMemoryEx(&block, &img.d, 75, 0, &mine), 0);
  const auto b = imgtest::TakeBlock(block);
  EXPECT_EQ(b[13], 2);
  EXPECT_EQ((b[14] << 8) | b[15], 118);
}

TEST(JpegSettings, DensityOfAnotherThreadDoesNotLeak) {
  SetJpegSaveDpi(1);
  // Joined before the settings are read, so the other thread's 600 has certainly been set by then.
  std::thread([] { SetJpegSaveDpi(600); }).join();
  EXPECT_EQ(GetJpegSaveSettings().densityUnit, 0);
  EXPECT_EQ(GetJpegSaveSettings().densityX, 1);
}

TEST(JpegSettings, ThumbnailSizeRange) {
  EXPECT_EQ(SetJpegThumbnailSize(0), RASTER_ERANGE);
  // JFIF stores each thumbnail side in one byte, so 255 is the largest.
  EXPECT_EQ(SetJpegThumbnailSize(256), RASTER_ERANGE);
  EXPECT_EQ(SetJpegThumbnailSize(255), 0);
  // Puts back 64, the size that WrittenThumbnailsReadBack counts on.
  EXPECT_EQ(SetJpegThumbnailSize(64), 0);
}

TEST(JpegSettings, LoadedDpi) {
  struct Row {
    int unit, x, want;
  };
  // Dots per centimetre are converted and cut, not rounded: 118 x 2.54 = 299.72 gives 299. A
  // density of 1 counts as none in either unit, and unit 0 is only a ratio, so these give 0.
  for (const Row r : {Row{2, 118, 299}, Row{1, 1, 0}, Row{1, 300, 300}, Row{0, 300, 0}, Row{2, 1, 0}}) {
    EncodeOptions o;
    o.densityUnit = r.unit;
    o.densityX = o.densityY = r.x;
    const auto j = jpegtest::Encode(jpegtest::Pattern(8, 8, 3), 8, 8, o);
    RASTERDESC d{};
    ASSERT_EQ(LoadJpegFromMemory(j.data(), j.size(), &d, nullptr), 0);
    RasterFreeImage(&d);
    // Read after the image is freed: the value is kept by the codec, not by the descriptor.
    EXPECT_EQ(GetJpegLoadedDpi(), r.want) << r.unit << " " << r.x;
  }
}

TEST(JpegThumbnail, JfifThumbnailFillsTheTopOfTheRegion) {
  // A 16 x 12 RGB thumbnail, red on the left half, blue on the right.
  std::vector<uint8_t> pixels;
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) pixels.insert(pixels.end(), {uint8_t(x < 8 ? 255 : 0), 0, uint8_t(x < 8 ? 0 : 255)});
  // Version 1.2, unit 0, density 1 by 1, then the thumbnail's width and height; its pixels follow
  // as R, G, B.
  std::vector<uint8_t> rest{1, 2, 0, 0, 1, 0, 1, 16, 12};
  rest.insert(rest.end(), pixels.begin(), pixels.end());
  const auto base = Sample(Space::YCbCr, 40, 30);
  const auto j = Replace(base, Find(base, 0xE0), App0("JFIF", rest));
  const std::u16string path = imgtest::TempPath("thumb.jpg");
  imgtest::WriteFileBytes(imgtest::ToPath(path), j);
  Image img(64, 64, 24);
  // The 7s mark rows that the thumbnail must leave alone: 16 x 12 enlarged four times to fit is 64
  // x 48, so rows 48 to 63 keep them.
  for (int y = 0; y < 64; ++y) std::memset(img.Row(y), 7, 64 * 3);
  ASSERT_EQ(LoadJpegThumbnailFromFile(path.c_str(), &img.d, 0), 0);
  EXPECT_EQ(img.d.nRight, 63);  // region restored
  EXPECT_EQ(img.Row(0)[2], 255);       // red, top left
  EXPECT_EQ(img.Row(47)[63 * 3], 255); // blue, bottom right of the 64 x 48
  EXPECT_EQ(img.Row(48)[0], 7);        // below it untouched
  // Skip flag: the whole image, at its own size.
  ASSERT_EQ(LoadJpegThumbnailFromFile(path.c_str(), &img.d, 1), 0);
  // The 64 x 64 image has been replaced, not filled.
  EXPECT_EQ(img.d.lpHeader->biWidth, 40);
}

TEST(JpegThumbnail, NoThumbnailDecodesTheImage) {
  const auto j = Sample(Space::YCbCr, 40, 30);
  Image img(64, 64, 24);
  ASSERT_EQ(LoadJpegThumbnailFromMemory(j.data(), j.size(), &img.d, 0), 0);
  EXPECT_EQ(img.d.lpHeader->biWidth, 40);
  EXPECT_EQ(img.d.lpHeader->biHeight, 30);
}

TEST(JpegThumbnail, WrittenThumbnailsReadBack) {
  for (int bits : {24, 8}) {
    for (int mode : {16, 17}) {
      SCOPED_TRACE(testing::Message() << bits << " " << mode);
      Image img(100, 50, bits);
      if (bits == 8) {
        for (int y = 0; y < 50; ++y) std::memset(img.Row(y), 180, 100);
        RasterSetGreyPalette(&img.d);
      } else {
        for (int y = 0; y < 50; ++y)
          for (int x = 0; x < 100; ++x) img.Row(y)[3 * x + 2] = 250;  // red
      }
      void* block = nullptr;
      ASSERT_EQ(SaveJpegDescToMemoryEx(&block, &img.d, 75, mode), 0);
      const auto j = imgtest::TakeBlock(block);
      JpegInfoEx ex;
      ASSERT_EQ(GetJpegInfoExFromMemory(j.data(), j.size(), &ex), 0);
      EXPECT_EQ(ex.thumb.present, 1);
      // The longer side goes to 64 and the other follows: 50 x 64 / 100 = 32.
      EXPECT_EQ(ex.thumb.width, 64);
      EXPECT_EQ(ex.thumb.height, 32);
      // JFXX extension codes: 0x11 is a thumbnail of one byte a pixel with a palette, 0x13 one of
      // three bytes a pixel.
      EXPECT_EQ(ex.thumb.kind, bits == 8 ? 0x11 : 0x13);
      EXPECT_EQ(ex.info.frameType, mode == 17 ? 2 : 0);
      int w, h, c;
      std::vector<uint8_t> raw;
      EXPECT_TRUE(jpegtest::DecodeRaw(j, &w, &h, &c, &raw));
      Image small(64, 32, bits);
      ASSERT_EQ(LoadJpegThumbnailFromMemory(j.data(), j.size(), &small.d, 0), 0);
      // Exact values are expected despite quality 75, because these thumbnail kinds are stored
      // uncompressed and the target has the thumbnail's own size.
      EXPECT_EQ(small.Row(10)[bits == 8 ? 5 : 5 * 3 + 2], bits == 8 ? 180 : 250);
    }
  }
}

TEST(JpegThumbnail, UnusableThumbnailGives70) {
  Image img(8, 8, 24);
  EXPECT_EQ(SetJpegThumbnailSize(3), 0);
  // Scaled to a longer side of 3, the width is 1 x 3 / 100 = 0, so there is no thumbnail to write
  // and the whole save fails.
  Image tall(1, 100, 24);  // 3 x 100 / ... : width 0
  void* block = nullptr;
  EXPECT_EQ(SaveJpegDescToMemoryEx(&block, &tall.d, 75, 16), JPEG_ETHUMB);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(SetJpegThumbnailSize(64), 0);
}

TEST(JpegCodec, FileRoundTrip) {
  // Neither side is a multiple of 8, so the blocks at the right and bottom edges are partly
  // filled.
  Image img(33, 19, 24);
  imgtest::FillPattern24(img);
  const std::u16string path = imgtest::TempPath("round.jpg");
  ASSERT_EQ(SaveJpegToFile(path.c_str(), img.Dib(), nullptr, 90, 2), 0);
  JpegInfo info;
  ASSERT_EQ(GetJpegInfoFromFile(path.c_str(), &info), 0);
  EXPECT_EQ(info.width, 33);
  RASTERDESC d{};
  ASSERT_EQ(LoadJpegFromFile(path.c_str(), &d, nullptr), 0);
  EXPECT_EQ(d.lpHeader->biHeight, 19);
  RasterFreeImage(&d);
  EXPECT_EQ(LoadJpegFile(u"/nonexistent/x.jpg", &d), RASTER_EOPEN);
  EXPECT_EQ(LoadJpegMemory(nullptr, 0, &d), RASTER_EMEMSRC);
}

TEST(JpegCodec, BoundedMutationRunNeverCrashes) {
  std::vector<std::vector<uint8_t>> seeds = {Sample(Space::YCbCr, 40, 24), Sample(Space::Grey, 30, 20, true),
                                             Sample(Space::YCbCr, 24, 24, true), Sample(Space::Ycck, 16, 16)};
  {
    EncodeOptions o;
    o.restart = 2;
    o.separateScans = true;
    seeds.push_back(jpegtest::Encode(jpegtest::Pattern(30, 30, 3), 30, 30, o));
  }
  // A fixed seed gives the same 4,000 streams on each run, so a failure can be repeated.
  std::mt19937 rng(1234);
  for (int i = 0; i < 4000; ++i) {
    auto b = seeds[static_cast<size_t>(i) % seeds.size()];
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      // Taken from the current size, as earlier edits may have changed it. Truncation keeps at
      // least one byte, so the remainder is never by zero.
      const size_t at = rng() % b.size();
      switch (rng() % 4) {
        case 0: b[at] = static_cast<uint8_t>(rng()); break;
        case 1: b[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
        case 2: b.resize(std::max<size_t>(at, 1)); break;
        // At least half of the inserted bytes are 0xFF, to make false markers and break up real
        // ones.
        default: b.insert(b.begin() + static_cast<long>(at), static_cast<uint8_t>(rng() & 1 ? 0xFF : rng())); break;
      }
    }
    RASTERDESC d{};
    const int rc = LoadJpegFromMemory(b.data(), b.size(), &d, nullptr);
    // Damage may still decode (0) or be refused (a negative code); a positive result is neither.
    EXPECT_LE(rc, 0);
    RasterFreeImage(&d);
    JpegInfoEx ex;
    // The result doesn't matter here; the header reader only has to get through the same bytes.
    GetJpegInfoExFromMemory(b.data(), b.size(), &ex);
  }
}

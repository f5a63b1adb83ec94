/*
 * Checks LZW strip coding against libtiff in both directions, then its own encoder against its own
 * decoders at their limits. Strips made by LzwEncodeBytes are read by libtiff and by
 * LzwDecodeBytes, and a strip coded by libtiff is read here. Later tests compare the bounded
 * decoder with the general one, on damaged strips too, and send a picture through a memory stream
 * in strips. Random input comes from fixed seeds, so a failing round fails again on the next run.
 */
#include "ImageTestUtil.h"
#include "image/RasterIo.h"
#include "image/TiffLzw.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <random>

using imgtest::Image;

namespace {

// Values run from 0 to range - 1. A small range gives long repeated strings, and so long table
// entries; 256 gives hardly any repeats.
std::vector<uint8_t> Noise(size_t n, int range, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng() % range);
  return v;
}

// A one-strip 8-bit grey TIFF whose strip is given raw (already LZW-coded).
void WriteRawLzwTiff(const std::u16string& path, int w, int h, const std::vector<uint8_t>& strip) {
  // ASSERT_NE returns from this helper only, so the caller goes on after a failed open and has to
  // check the file itself.
  TIFF* t = TIFFOpen(imgtest::ToPath(path).c_str(), "w");
  ASSERT_NE(t, nullptr);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h);
  // The raw call stores the bytes as they are. TIFFWriteEncodedStrip would run libtiff's own LZW
  // coder over them a second time.
  TIFFWriteRawStrip(t, 0, const_cast<uint8_t*>(strip.data()), static_cast<tmsize_t>(strip.size()));
  TIFFClose(t);
}

}  // namespace

TEST(TiffLzw, OurStripsDecodeWithLibtiff) {
  for (int range : {2, 16, 256}) {
    SCOPED_TRACE(range);
    const int w = 301, h = 97;  // long enough to pass 4093 entries and restart
    const auto data = Noise(size_t(w) * h, range, range);
    const auto strip = LzwEncodeBytes(data.data(), data.size());
    const std::u16string path = imgtest::TempPath("lzw.tif");
    WriteRawLzwTiff(path, w, h, strip);
    TIFF* t = TIFFOpen(imgtest::ToPath(path).c_str(), "r");
    ASSERT_NE(t, nullptr);
    std::vector<uint8_t> back(data.size());
    EXPECT_EQ(TIFFReadEncodedStrip(t, 0, back.data(), static_cast<tmsize_t>(back.size())),
              static_cast<tmsize_t>(back.size()));
    TIFFClose(t);
    EXPECT_EQ(back, data);
    std::vector<uint8_t> ours;
    EXPECT_EQ(LzwDecodeBytes(strip.data(), strip.size(), &ours, data.size()), 0);
    EXPECT_EQ(ours, data);
  }
}

TEST(TiffLzw, LibtiffStripsDecodeHere) {
  const int w = 200, h = 150;
  const auto data = Noise(size_t(w) * h, 7, 3);
  const std::u16string path = imgtest::TempPath("theirs.tif");
  TIFF* t = TIFFOpen(imgtest::ToPath(path).c_str(), "w");
  ASSERT_NE(t, nullptr);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h);
  TIFFWriteEncodedStrip(t, 0, const_cast<uint8_t*>(data.data()), static_cast<tmsize_t>(data.size()));
  TIFFClose(t);
  // Closing and reopening puts the strip's offset and byte count on disk before they are read
  // back.
  t = TIFFOpen(imgtest::ToPath(path).c_str(), "r");
  ASSERT_NE(t, nullptr);
  // This is the stored, compressed size. TIFFReadRawStrip then hands over the codes undecoded, so
  // the decoding is left to LzwDecodeBytes.
  std::vector<uint8_t> raw(static_cast<size_t>(TIFFRawStripSize(t, 0)));
  TIFFReadRawStrip(t, 0, raw.data(), static_cast<tmsize_t>(raw.size()));
  TIFFClose(t);
  std::vector<uint8_t> ours;
  ASSERT_EQ(LzwDecodeBytes(raw.data(), raw.size(), &ours, data.size()), 0);
  EXPECT_EQ(ours, data);
}

TEST(TiffLzw, DistinctBytesAndUniformRuns) {
  std::vector<uint8_t> distinct(256);
  for (int i = 0; i < 256; ++i) distinct[i] = static_cast<uint8_t>(i);
  // No pair of bytes occurs twice, so every byte is coded alone. The 255 pairs fill entries 258 to
  // 512, which takes the codes from 9 bits to 10.
  auto strip = LzwEncodeBytes(distinct.data(), 256);
  EXPECT_EQ(strip[0], 0x80);  // clear code 256 in 9 bits: 1000 0000 0...
  std::vector<uint8_t> back;
  ASSERT_EQ(LzwDecodeBytes(strip.data(), strip.size(), &back, 256), 0);
  EXPECT_EQ(back, distinct);
  // A uniform run adds one string a code, each a byte longer than the last:
  // nine million bytes take the table past 4,093 entries, to its clear code.
  std::vector<uint8_t> uniform(9000000, 42);
  // Codes for 1, 2, 3 ... k bytes cover k(k+1)/2 bytes; even 4,093 of them cover 8,378,371, fewer
  // than the nine million given.
  strip = LzwEncodeBytes(uniform.data(), uniform.size());
  // The vector still holds the 256 distinct bytes, so the comparison also demands that the decoder
  // replaces its contents and does not append.
  ASSERT_EQ(LzwDecodeBytes(strip.data(), strip.size(), &back, uniform.size()), 0);
  EXPECT_EQ(back, uniform);
}

TEST(TiffLzw, DecodingIntoABufferStopsAtItsSize) {
  const auto data = Noise(30000, 5, 9);
  const auto strip = LzwEncodeBytes(data.data(), data.size());
  // buffer size -> bytes written: the whole strip, a cut inside a code's string, none
  for (const size_t size : {size_t(40000), data.size(), size_t(12345), size_t(1), size_t(0)}) {
    // One byte more than the decoder is told of serves as a guard. The data holds only 0 to 4, so
    // 0xEE cannot come from it, and size 0 still leaves out[0] to look at.
    std::vector<uint8_t> out(size + 1, 0xEE);
    const size_t want = std::min(size, data.size());
    EXPECT_EQ(want, LzwDecodeBytesInto(strip.data(), strip.size(), out.data(), size)) << size;
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + want, out.begin())) << size;
    EXPECT_EQ(0xEE, out[want]) << size;
  }
  // Damaged strips give what the general decoder gives, byte for byte.
  std::mt19937 rng(17);
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> damaged = strip;
    for (int k = 0; k < 3; ++k) damaged[rng() % damaged.size()] = static_cast<uint8_t>(rng());
    // Cuts 0 to 63 bytes off the end, so the strip can also stop before its end code.
    damaged.resize(damaged.size() - rng() % 64);
    std::vector<uint8_t> general, into(data.size());
    // The result code is left aside, as a damaged strip may well fail; what counts is the bytes
    // produced up to that point.
    LzwDecodeBytes(damaged.data(), damaged.size(), &general, data.size());
    into.resize(LzwDecodeBytesInto(damaged.data(), damaged.size(), into.data(), into.size()));
    ASSERT_EQ(general, into) << round;
  }
  // A damaged code keeps what came before it.
  const uint8_t bad[] = {0x80, 0x4B, 0x00};
  // Read as 9-bit codes, the bytes give 100000000 (256, clear) and 100101100 (300).
  uint8_t one[4] = {};
  EXPECT_EQ(0u, LzwDecodeBytesInto(bad, sizeof(bad), one, sizeof(one)));
}

TEST(TiffLzw, CodeBeyondTheTableGivesMinusSix) {
  // Clear (256), then 300 as the first code: nothing has been defined yet.
  const uint8_t bad[] = {0x80, 0x4B, 0x00};
  std::vector<uint8_t> out;
  EXPECT_EQ(LzwDecodeBytes(bad, sizeof(bad), &out, 100), -6);
}

namespace {
// The reports of one call: every row polled (mask 1), as (row, total).
std::vector<std::pair<int, int>> g_reports;
// A call with done -1 asks for the polling mask and is not recorded. The other calls are, and
// their 0 lets the work go on.
int RecordRows(int done, int total) {
  if (done == -1) return 1;
  g_reports.emplace_back(done, total);
  return 0;
}
}  // namespace

TEST(TiffLzw, StripsOfADescriptorRoundTripThroughAStream) {
  Image img(33, 41, 24);
  imgtest::FillPattern24(img);
  MemStreamWriter w;
  std::vector<int64_t> offsets;
  RasterProgressState encoding(RecordRows);
  encoding.Begin(41);
  g_reports.clear();
  // A strip is 8 rows of 33 * 3 = 99 bytes, without the byte that pads a 24-bit row to 100 in
  // memory.
  ASSERT_EQ(LzwEncodeStrips(&w, &img.d, 33 * 3 * 8, &offsets, &encoding), 0);
  // Both directions report the odd rows against the picture's height.
  std::vector<std::pair<int, int>> odd;
  for (int y = 1; y <= 41; y += 2) odd.emplace_back(y, 41);
  EXPECT_EQ(g_reports, odd);
  ASSERT_EQ(offsets.size(), 7u);  // 6 strips of 8 rows (the last of 1) and the end
  std::vector<int64_t> counts;
  // Each strip ends where the next begins, so the seven offsets give six byte counts.
  for (size_t i = 0; i + 1 < offsets.size(); ++i) counts.push_back(offsets[i + 1] - offsets[i]);
  // The end offset has done its work in the counts and must go before decoding, so that offsets
  // and counts both have one entry a strip.
  offsets.pop_back();
  Image back(33, 41, 24);
  MemStreamReader r(w.Bytes().data(), w.Bytes().size());
  LzwStripInfo info;
  info.width = 33;
  info.samples = 3;
  info.bits = 8;
  RasterProgressState decoding(RecordRows);
  decoding.Begin(41);
  g_reports.clear();
  ASSERT_EQ(LzwDecodeStrips(&r, &back.d, offsets, counts, info, 8, &decoding), 0);
  EXPECT_EQ(g_reports, odd);
  // Compares 99 bytes, leaving the padding byte of each row out.
  for (int y = 0; y < 41; ++y) ASSERT_EQ(std::memcmp(back.Row(y), img.Row(y), 99), 0) << y;
}

namespace {
// A stream whose medium fills after a given number of bytes.
class FillingStream : public RasterStream {
public:
  explicit FillingStream(uint32_t room) : m_room(room) {}
  uint32_t Read(void*, uint32_t) override { return 0; }
  // Takes what still fits and returns that number, as a full disk would. With room 100, two writes
  // of 60 bytes return 60 and 40, and later ones 0.
  uint32_t Write(const void*, uint32_t count) override {
    const uint32_t n = std::min(count, m_room);
    m_room -= n;
    m_pos += n;
    return n;
  }
  // Only the question for the current position is answered; any real move fails with -1.
  int64_t Seek(int64_t distance, int origin) override { return origin == RASTER_SEEK_CUR && distance == 0 ? m_pos : -1; }

private:
  uint32_t m_room;
  int64_t m_pos = 0;
};
}  // namespace

TEST(TiffLzw, AMediumThatFillsWhileEncodingGivesMinusThree) {
  Image img(300, 200, 24);
  imgtest::FillPattern24(img);
  // No room at all fails on the first byte, while the larger sizes let the medium fill later on.
  for (uint32_t room : {0u, 100u, 5000u}) {
    FillingStream full(room);
    std::vector<int64_t> offsets;
    EXPECT_EQ(LzwEncodeStrips(&full, &img.d, 300 * 3 * 16, &offsets, nullptr), -3) << room;
  }
}

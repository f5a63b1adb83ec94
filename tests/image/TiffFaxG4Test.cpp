// The TIFF fax coder and the G4 codec share one row coder: each codes the
// same T.6 stream, and each decodes the other's.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "image/TiffFax.h"
#include "util/HxG4.h"
#include "util/HxMemFile.h"

namespace {

// Bits run from the high bit of each byte, so pixel 10 is mask 0x20 of byte 1. Rows follow each
// other from the top, and bits past the width are padding.
struct Fixture {
  const char* what;
  int width, height;
  std::vector<uint8_t> rows;  // HxFaxCodec::Stride(width) bytes apart, set bit white
};

// Each row starts white and alternates runs of 1 to runScale pixels. The buffer begins all white,
// so only black runs need to clear bits. The seed makes the rows repeat on each run, as the
// std::mt19937 sequence is fixed by the standard.
Fixture Random(int width, int height, unsigned seed, int runScale) {
  Fixture f{"random runs", width, height, std::vector<uint8_t>(HxFaxCodec::Stride(width) * height, 0xFF)};
  std::mt19937 rng(seed);
  for (int y = 0; y < height; ++y) {
    bool white = true;
    for (int x = 0; x < width;) {
      const int run = 1 + static_cast<int>(rng() % static_cast<unsigned>(runScale));
      // The last run is cut at the width; without the limit it could clear bits in the next row or
      // past the buffer.
      for (int k = x; k < std::min(width, x + run); ++k)
        if (!white) f.rows[HxFaxCodec::Stride(width) * y + (k >> 3)] &= static_cast<uint8_t>(~(0x80 >> (k & 7)));
      x += run;
      white = !white;
    }
  }
  return f;
}

std::vector<Fixture> Fixtures() {
  std::vector<Fixture> all;
  all.push_back({"all white", 40, 3, std::vector<uint8_t>(HxFaxCodec::Stride(40) * 3, 0xFF)});
  all.push_back({"all black", 40, 3, std::vector<uint8_t>(HxFaxCodec::Stride(40) * 3, 0x00)});
  // 0xAA is 10101010, so each row starts white and each run is one pixel long. Width 33 puts the
  // last pixel alone in a fifth byte.
  Fixture stripes{"alternate pixels", 33, 4, std::vector<uint8_t>(HxFaxCodec::Stride(33) * 4, 0xAA)};
  all.push_back(stripes);
  all.push_back(Random(200, 30, 7, 4));
  all.push_back(Random(3000, 5, 11, 400));  // runs past 2560 use extended make-up codes
  return all;
}

std::vector<uint8_t> CodecEncode(const Fixture& f) {
  HxMemFile out(TRUE);
  int result = 0;
  HxG4EncodeBits(f.rows.data(), f.width, f.height, &out, nullptr, &result);
  EXPECT_EQ(result, 1) << f.what;
  // The bytes are copied out because the memory file is local and ends with this function.
  return std::vector<uint8_t>(out.GetBufferPtr(), out.GetBufferPtr() + out.GetLength());
}

std::vector<uint8_t> CodecDecode(const std::vector<uint8_t>& code, const Fixture& f) {
  // The 0x5A fill mixes set and clear bits, so rows the decoder left untouched would not pass for
  // the all-white or all-black fixture.
  std::vector<uint8_t> rows(f.rows.size(), 0x5A);
  HxMemFile in(const_cast<uint8_t*>(code.data()), static_cast<unsigned>(code.size()), 0, FALSE);
  int result = 0;
  HxG4DecodeBits(&in, rows.data(), f.width, f.height, nullptr, &result);
  EXPECT_EQ(result, 1) << f.what;
  return rows;
}

// The row bits inside the width; padding bits are left out of comparisons.
std::vector<uint8_t> Pixels(const std::vector<uint8_t>& rows, const Fixture& f) {
  // One byte of 0 or 1 per pixel: x = 10 reads byte 1 shifted right by 5.
  std::vector<uint8_t> px;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) px.push_back((rows[HxFaxCodec::Stride(f.width) * y + (x >> 3)] >> (7 - (x & 7))) & 1);
  return px;
}

}  // namespace

TEST(TiffFaxG4, BothCodersWriteTheSameStreamAndReadEachOther) {
  for (const Fixture& f : Fixtures()) {
    const size_t stride = HxFaxCodec::Stride(f.width);
    std::vector<uint8_t> tiff;
    FaxEncodeRows(f.rows.data(), stride, f.width, f.height, 4, &tiff);
    const std::vector<uint8_t> codec = CodecEncode(f);
    // Whole vectors are compared, so length and closing bytes must match as well as the row codes.
    EXPECT_EQ(tiff, codec) << f.what;

    // From here each stream goes to the other coder's decoder. A failed decode ends the test at
    // the ASSERT, before its rows are compared.
    std::vector<uint8_t> fromCodec(f.rows.size());
    ASSERT_EQ(0, FaxDecodeRows(codec.data(), codec.size(), 4, 0, f.width, f.height, fromCodec.data(), stride))
        << f.what;
    EXPECT_EQ(Pixels(fromCodec, f), Pixels(f.rows, f)) << f.what;
    EXPECT_EQ(Pixels(CodecDecode(tiff, f), f), Pixels(f.rows, f)) << f.what;
  }
}

// The memo holder and the picture memos (kind 2).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "db/KvtMemo.h"
#include "util/HxCompress.h"

namespace {

// Pictures from GetDib and MemoGetDib are released with std::free, so a plain unique_ptr, which
// would use delete, does not fit.
struct FreeDeleter {
  void operator()(BYTE* p) const { std::free(p); }
};
using Dib = std::unique_ptr<BYTE, FreeDeleter>;

// The length goes into the head as given and need not match the payload, which lets a test build
// blocks whose head is untrue.
std::vector<BYTE> Block(uint32_t magic, int kind, uint32_t length, size_t payload) {
  std::vector<BYTE> b(12 + payload, 0x5A);
  MemoHead h{magic, kind, length};
  std::memcpy(b.data(), &h, 12);
  return b;
}

// A packed DIB with a distinct palette and pseudo-random bits (row padding zero).
std::vector<BYTE> MakeDib(int width, int height, int bits, uint32_t colours) {
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(bits);
  h.biClrUsed = colours;
  // Rows are rounded up to a multiple of 4 bytes: 33 pixels of 1 bit give (33 + 31) / 32 * 4 = 8.
  const size_t stride = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
  // A negative height marks a top-down picture; the number of rows is its absolute value.
  const size_t rows = static_cast<size_t>(height < 0 ? -height : height);
  std::vector<BYTE> dib(40 + 4 * colours + stride * rows, 0);
  std::memcpy(dib.data(), &h, 40);
  for (uint32_t i = 0; i < 4 * colours; ++i) dib[40 + i] = static_cast<BYTE>(i * 7 + 3);
  uint32_t seed = 12345;
  BYTE* pixels = dib.data() + 40 + 4 * colours;
  // Counts the bytes of a row that hold pixels, before padding: 33 bits need 5 of the 8 bytes.
  const size_t used = (static_cast<size_t>(width) * bits + 7) / 8;
  for (size_t y = 0; y < rows; ++y) {
    for (size_t x = 0; x < used; ++x) {
      // The unsigned arithmetic wraps by definition, so the same picture is produced on every run.
      seed = seed * 1103515245 + 12345;
      // Runs of equal bytes, as pictures have, so the fax codec is exercised too.
      pixels[y * stride + x] = (x / 5 + y) % 3 == 0 ? static_cast<BYTE>(seed >> 16) : 0xFF;
    }
    // Clears the unused low bits of the last pixel byte. For 33 pixels 5 bytes hold 40 bits, so 7
    // are spare and the mask is 0x80, which keeps only the first pixel of that byte.
    if (const int spare = static_cast<int>(used * 8 - static_cast<size_t>(width) * bits); spare > 0)
      pixels[y * stride + used - 1] &= static_cast<BYTE>(0xFF << spare);
  }
  return dib;
}

// The block is a 12-byte head followed by the payload unchanged, hence 22 bytes for 10. The magic
// is compared byte by byte to fix its stored order. A clone has equal bytes in a block of its own.
TEST(MediaMemo, SetMakesHeadAndPayload) {
  MediaMemo memo;
  const BYTE bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  ASSERT_EQ(memo.Set(4, bytes, 10), 1);
  EXPECT_EQ(memo.IsValid(), 1);
  EXPECT_EQ(memo.GetKind(), 4);
  EXPECT_EQ(memo.GetSize(), 22u);
  uint64_t length = 0;
  const BYTE* data = memo.GetData(&length);
  ASSERT_EQ(length, 10u);
  EXPECT_EQ(std::memcmp(data, bytes, 10), 0);
  const BYTE magic[4] = {0xA7, 0x2F, 0x7E, 0x01};
  EXPECT_EQ(std::memcmp(memo.GetBlock(), magic, 4), 0);

  std::unique_ptr<MediaMemo> copy(memo.Clone());
  ASSERT_TRUE(copy);
  EXPECT_NE(copy->GetBlock(), memo.GetBlock());
  EXPECT_EQ(std::memcmp(copy->GetBlock(), memo.GetBlock(), 22), 0);
}

// Emptying counts as success, so Set returns 1 while IsValid turns 0. The memo is filled first,
// which proves that the old contents are dropped. An empty memo has no data and cannot be cloned.
TEST(MediaMemo, SetWithKindZeroOrNoBytesEmptiesTheMemo) {
  const BYTE bytes[4] = {1, 2, 3, 4};
  for (auto [kind, length] : {std::pair{0, 4}, std::pair{4, 0}}) {
    MediaMemo memo;
    memo.Set(2, bytes, 4);
    EXPECT_EQ(memo.Set(kind, bytes, static_cast<uint64_t>(length)), 1);
    EXPECT_EQ(memo.IsValid(), 0);
    EXPECT_EQ(memo.GetKind(), 0);
    EXPECT_EQ(memo.GetSize(), 0u);
    EXPECT_EQ(memo.GetData(), nullptr);
    EXPECT_EQ(memo.Clone(), nullptr);
  }
}

// The size passed with a borrowed block limits what its head may claim. 8 payload bytes make a
// blob of 20, so a head length of 8 fits exactly and 9 is refused. A refused block reports size 0.
TEST(MediaMemo, BorrowedBlocksAreCheckedAgainstTheirSize) {
  struct Case {
    uint32_t magic;
    uint32_t length;
    size_t payload;
    int valid;
  } cases[] = {
      {kMemoMagic, 8, 8, 1},     // exact
      {kMemoMagic, 9, 8, 0},     // head says more than the blob holds
      {kMemoMagic, 0xFFFFFFF0u, 8, 0},
      {0x017E2FA6, 8, 8, 0},     // wrong magic
  };
  for (const Case& c : cases) {
    std::vector<BYTE> b = Block(c.magic, 2, c.length, c.payload);
    MediaMemo memo(b.data(), 0, b.size());
    EXPECT_EQ(memo.IsValid(), c.valid) << c.length;
    EXPECT_EQ(memo.GetSize(), c.valid ? c.length + 12u : 0u);
  }
  // Six bytes cannot hold the 12-byte head, so the size has to be checked before any head field is
  // read.
  std::vector<BYTE> tiny(6, 0);
  MediaMemo shortBlock(tiny.data(), 0, tiny.size());
  EXPECT_EQ(shortBlock.IsValid(), 0);
}

// The parameters are width, height, bits per pixel and palette entries, in the order MakeDib takes
// them.
class MemoDibRoundTrip : public testing::TestWithParam<std::tuple<int, int, int, uint32_t>> {};

// The whole buffer is compared, row padding included, which works because MakeDib leaves the
// padding zero. Asking GetDib for the header alone must give the same first 40 bytes.
TEST_P(MemoDibRoundTrip, GivesBackHeaderPaletteAndBits) {
  auto [width, height, bits, colours] = GetParam();
  std::vector<BYTE> dib = MakeDib(width, height, bits, colours);
  std::unique_ptr<MediaMemo> memo(MemoFromDib(dib.data()));
  ASSERT_TRUE(memo);
  EXPECT_EQ(memo->GetKind(), kMemoDib);
  Dib back(MemoGetDib(memo.get(), 0));
  ASSERT_TRUE(back);
  EXPECT_EQ(std::memcmp(back.get(), dib.data(), dib.size()), 0);

  Dib header(memo->GetDib(1));
  ASSERT_TRUE(header);
  EXPECT_EQ(std::memcmp(header.get(), dib.data(), 40), 0);
  BITMAPINFOHEADER h{};
  ASSERT_EQ(MemoGetDibHeader(memo.get(), &h), 1);
  EXPECT_EQ(h.biWidth, width);
}

// The 24-bit and 32-bit pictures have no palette, so their bits start right after the header. The
// sizes mix rows that need padding, such as 21 bytes padded to 24, with rows that need none.
INSTANTIATE_TEST_SUITE_P(Depths, MemoDibRoundTrip,
                         testing::Values(std::tuple{33, 20, 1, 2u},     // rows of 8 bytes, fax-coded
                                         std::tuple{1000, 3, 1, 2u},    // long rows
                                         std::tuple{17, -9, 1, 2u},     // top-down
                                         std::tuple{21, 13, 8, 256u},   // full palette
                                         std::tuple{10, 10, 4, 16u},
                                         std::tuple{100, 12, 24, 0u},   // rows of 300 bytes
                                         std::tuple{7, 5, 32, 0u}));

TEST(MemoDib, PaletteCountZeroIsStoredAsTheFullPalette) {
  // An 8-bit DIB that leaves biClrUsed 0 still has 256 entries; the memo
  // stores and gives back all of them, with the count written out.
  std::vector<BYTE> dib = MakeDib(9, 4, 8, 256);
  // The count is cleared only after MakeDib has laid out 256 entries, so the 1024 palette bytes
  // really are in the buffer.
  reinterpret_cast<BITMAPINFOHEADER*>(dib.data())->biClrUsed = 0;
  std::unique_ptr<MediaMemo> memo(MemoFromDib(dib.data()));
  ASSERT_TRUE(memo);
  Dib back(memo->GetDib(0));
  ASSERT_TRUE(back);
  BITMAPINFOHEADER h;
  std::memcpy(&h, back.get(), 40);
  EXPECT_EQ(h.biClrUsed, 256u);
  EXPECT_EQ(std::memcmp(back.get() + 40, dib.data() + 40, dib.size() - 40), 0);
}

TEST(MemoDib, StoredPictureWithoutPaletteComesBackWithAGreyRamp) {
  // A block whose 8-bit header names no palette entries holds the bits only.
  std::vector<BYTE> dib = MakeDib(8, 2, 8, 256);
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib.data(), 40);
  std::unique_ptr<MediaMemo> memo(MemoFromDib(dib.data()));
  ASSERT_TRUE(memo);
  // Rebuild the block as an older writer made it: clrUsed 0, bits only.
  MediaMemo raw;
  {
    // Skips the header and the 1024 palette bytes, which leaves 2 rows of 8 bytes.
    std::vector<BYTE> bits(dib.begin() + 40 + 1024, dib.end());
    h.biClrUsed = 0;
    std::vector<BYTE> payload(40);
    std::memcpy(payload.data(), &h, 40);
    // Such short input can grow when compressed, so the buffer has 64 bytes to spare. The result
    // is the length of the stream, and just that many bytes go into the payload.
    std::vector<BYTE> packed(bits.size() + 64);
    uint64_t n = HxCompressBuffer(packed.data(), bits.data(), bits.size(), nullptr);
    ASSERT_GT(n, 0u);
    payload.insert(payload.end(), packed.begin(), packed.begin() + static_cast<long>(n));
    raw.Set(kMemoDib, payload.data(), payload.size());
  }
  Dib back(raw.GetDib(0));
  ASSERT_TRUE(back);
  BITMAPINFOHEADER out;
  std::memcpy(&out, back.get(), 40);
  EXPECT_EQ(out.biClrUsed, 256u);
  // Entry 255 starts at 40 + 4 * 255. Its first byte is the blue part, which is 255 at the white
  // end of a grey ramp.
  EXPECT_EQ(back.get()[40 + 4 * 255], 255);  // last entry white
  EXPECT_EQ(std::memcmp(back.get() + 40 + 1024, dib.data() + 40 + 1024, dib.size() - 40 - 1024), 0);
}

// Each case spoils the header of a valid 1-bit picture with two colours, so the refusal comes from
// that change alone. Three palette entries, for instance, are more than 1 bit can address. The
// buffer has just 16 bytes of pixels, so the huge size must be refused before any bits are read.
TEST(MemoDib, RefusedPictures) {
  struct Case {
    const char* what;
    void (*damage)(BITMAPINFOHEADER&);
  } cases[] = {
      {"header size", [](BITMAPINFOHEADER& h) { h.biSize = 108; }},
      {"palette beyond the depth", [](BITMAPINFOHEADER& h) { h.biClrUsed = 3; }},
      {"palette over 256", [](BITMAPINFOHEADER& h) { h.biClrUsed = 257; }},
      {"compressed pixels", [](BITMAPINFOHEADER& h) { h.biCompression = 1; }},
      {"depth 7", [](BITMAPINFOHEADER& h) { h.biBitCount = 7; }},
      {"zero width", [](BITMAPINFOHEADER& h) { h.biWidth = 0; }},
      {"huge", [](BITMAPINFOHEADER& h) { h.biWidth = h.biHeight = 0x7FFFFFFF; }},
  };
  for (const Case& c : cases) {
    std::vector<BYTE> dib = MakeDib(8, 4, 1, 2);
    c.damage(*reinterpret_cast<BITMAPINFOHEADER*>(dib.data()));
    EXPECT_EQ(MemoFromDib(dib.data()), nullptr) << c.what;
  }
  EXPECT_EQ(MemoFromDib(nullptr), nullptr);
}

// Each payload here sits in a valid memo block, so the failure has to be found while the picture
// is being rebuilt. The answer is null, never a partly filled picture.
TEST(MemoDib, DamagedPayloadsGiveNull) {
  std::vector<BYTE> dib = MakeDib(40, 30, 24, 0);
  std::unique_ptr<MediaMemo> memo(MemoFromDib(dib.data()));
  ASSERT_TRUE(memo);
  uint64_t length = 0;
  const BYTE* data = memo->GetData(&length);
  // A header that promises a far larger picture than the bytes could hold.
  std::vector<BYTE> payload(data, data + length);
  // A row takes 120 bytes, so this height promises 360,000,000 bytes, where the real picture has
  // 3,600.
  reinterpret_cast<BITMAPINFOHEADER*>(payload.data())->biHeight = 3000000;
  MediaMemo big;
  big.Set(kMemoDib, payload.data(), payload.size());
  EXPECT_EQ(big.GetDib(0), nullptr);
  // A payload shorter than the header.
  MediaMemo tiny;
  // One byte less than the header, so even the request for the header alone gives null.
  tiny.Set(kMemoDib, data, 39);
  EXPECT_EQ(tiny.GetDib(0), nullptr);
  EXPECT_EQ(tiny.GetDib(1), nullptr);
  // A 1-bit picture whose palette runs past the payload.
  std::vector<BYTE> mono = MakeDib(8, 2, 1, 2);
  std::unique_ptr<MediaMemo> m(MemoFromDib(mono.data()));
  ASSERT_TRUE(m);
  MediaMemo cut;
  // 44 bytes leave 4 after the header, less than the 8 that two palette entries take.
  cut.Set(kMemoDib, m->GetData(), 44);
  EXPECT_EQ(cut.GetDib(0), nullptr);
  // Garbage instead of a zlib stream.
  payload.assign(data, data + length);
  // The header stays intact, so the size checks pass and it is the stream that fails.
  std::memset(payload.data() + 40, 0xEE, payload.size() - 40);
  MediaMemo garbage;
  garbage.Set(kMemoDib, payload.data(), payload.size());
  EXPECT_EQ(garbage.GetDib(0), nullptr);
}

// The payload is longer than a header and begins with 40, as a picture header does, yet the kind
// decides and both readers refuse it. A null memo is accepted and gives null.
TEST(MemoDib, KindIsCheckedByTheFreeReaders) {
  const BYTE bytes[50] = {40};
  MediaMemo memo;
  memo.Set(kMemoImage, bytes, sizeof bytes);
  EXPECT_EQ(MemoGetDib(&memo, 1), nullptr);
  BITMAPINFOHEADER h;
  EXPECT_EQ(MemoGetDibHeader(&memo, &h), 0);
  EXPECT_EQ(MemoGetDib(nullptr, 0), nullptr);
}

}  // namespace

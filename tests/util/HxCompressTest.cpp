#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <vector>

#include "util/HxCompress.h"
#include "util/HxMemFile.h"

namespace {
std::vector<BYTE> Random(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<BYTE> v(n);
  for (auto& b : v) b = static_cast<BYTE>(rng());
  return v;
}
}  // namespace

TEST(HxCompress, RoundTripsAtAndAroundMultiplesOf4096) {
  for (size_t n : {size_t{1}, size_t{4095}, size_t{4096}, size_t{8192}, size_t{3 * 1024 * 1024 + 7}}) {
    std::vector<BYTE> src = n > 100000 ? Random(n, 1) : std::vector<BYTE>(n, 'a');
    std::vector<BYTE> packed(n + n / 10 + 1024);
    int rc = 1;
    uint64_t m = HxCompressToBuffer(src.data(), n, packed.data(), packed.size(), nullptr, &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_GT(m, 0u);
    ASSERT_LE(m, packed.size());
    std::vector<BYTE> back(n);
    // zlib itself must read our stream.
    uLongf len = static_cast<uLongf>(n);
    ASSERT_EQ(uncompress(back.data(), &len, packed.data(), static_cast<uLong>(m)), Z_OK);
    ASSERT_EQ(back, src);
    std::fill(back.begin(), back.end(), 0);
    EXPECT_EQ(HxDecompressToBuffer(packed.data(), m, back.data(), n, nullptr, &rc), n);
    EXPECT_EQ(back, src);
  }
}

TEST(HxCompress, RandomDataReportsFullSizeWithoutOverflow) {
  std::vector<BYTE> src = Random(10000, 2);
  std::vector<BYTE> dst(10000 + 256 + 64, 0xEE);
  uint64_t n = HxCompressBuffer(dst.data(), src.data(), src.size());
  EXPECT_GT(n, src.size());
  for (size_t i = 10256; i < dst.size(); ++i) ASSERT_EQ(dst[i], 0xEE);
}

TEST(HxCompress, TruncatedStreamGivesBufferError) {
  std::vector<BYTE> src(50000, 'x');
  std::vector<BYTE> packed(60000);
  uint64_t m = HxCompressBuffer(packed.data(), src.data(), src.size());
  std::vector<BYTE> out(50000);
  int rc = 0;
  EXPECT_EQ(HxDecompressToBuffer(packed.data(), m / 2, out.data(), out.size(), nullptr, &rc), 0u);
  EXPECT_EQ(rc, Z_BUF_ERROR);
  packed[5] ^= 0xFF;
  HxDecompressToBuffer(packed.data(), m, out.data(), out.size(), nullptr, &rc);
  EXPECT_EQ(rc, Z_DATA_ERROR);
}

TEST(HxCompress, FileToFileAndCapOnGrowableDestination) {
  std::vector<BYTE> src(200000, 'z');
  HxMemFile in(src.data(), static_cast<unsigned>(src.size()), 0, FALSE);
  HxMemFile packed(TRUE);
  EXPECT_GT(HxCompressFile(&packed, &in, nullptr), 0u);
  packed.SeekToBegin();
  HxMemFile out(TRUE);
  int rc = 1;
  EXPECT_EQ(HxDecompressFile(&out, &packed, nullptr, &rc), 200000u);
  EXPECT_EQ(rc, 0);
  packed.SeekToBegin();
  HxMemFile capped(TRUE);
  EXPECT_EQ(HxDecompressFile(&capped, &packed, nullptr, &rc, 8192), 0u);
  EXPECT_EQ(rc, Z_BUF_ERROR);
  EXPECT_LE(capped.GetLength(), 8192u);
  HxMemFile empty(TRUE);
  EXPECT_EQ(HxCompressFile(&out, &empty, nullptr), 0u);
  EXPECT_EQ(HxDecompressFromFileAlt(&packed, src.data(), 1), 0u);
}

TEST(HxCompress, InflatingPastTheCapacityCountsTheWholeOutputAndWritesOnlyTheCapacity) {
  // Beyond one slice of input and beyond the scratch buffer of the overflow.
  std::vector<BYTE> src = Random(3 * 1024 * 1024, 3);
  for (size_t i = 0; i < src.size(); i += 3) src[i] = 7;
  std::vector<BYTE> packed(src.size() + 4096);
  const uint64_t m = HxCompressBuffer(packed.data(), src.data(), src.size());
  ASSERT_GT(m, 0u);
  ASSERT_LT(m, src.size());
  for (size_t capacity : {size_t{1000}, size_t{1} << 20, src.size() - 1}) {
    std::vector<BYTE> out(capacity + 64, 0xEE);
    int rc = 1;
    EXPECT_EQ(HxDecompressToBuffer(packed.data(), m, out.data(), capacity, nullptr, &rc), src.size()) << capacity;
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + static_cast<ptrdiff_t>(capacity), src.begin())) << capacity;
    for (size_t i = capacity; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << capacity;
  }
}

// Memory to file and back: a stream written at a file's position reads back
// from that position, also with bytes after it (the reader takes the file in
// 4096-byte pieces and may stand past the stream's end afterwards); a memory
// destination is filled up to its capacity.
TEST(HxCompress, MemoryToFileAndBack) {
  const std::vector<BYTE> src = Random(10000, 3);
  HxMemFile file;
  file.Write("head", 4);
  int rc = 1;
  const uint64_t written = HxCompressToFile(src.data(), src.size(), &file, nullptr, &rc);
  ASSERT_EQ(rc, 0);
  ASSERT_GT(written, 0u);
  EXPECT_EQ(file.GetLength(), 4 + written);
  file.Write("tail bytes after the stream", 27);
  file.Seek(4, CFile::begin);
  std::vector<BYTE> back(src.size());
  rc = 1;
  EXPECT_EQ(HxDecompressFromFile(&file, back.data(), back.size(), nullptr, &rc), src.size());
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(back, src);
  EXPECT_GE(file.GetPosition(), 4 + written);
  file.Seek(4, CFile::begin);
  std::vector<BYTE> part(100);
  EXPECT_EQ(HxDecompressFromFile(&file, part.data(), part.size()), src.size());
  EXPECT_TRUE(std::equal(part.begin(), part.end(), src.begin()));
  std::vector<BYTE> viaBuffer(src.size());
  std::vector<BYTE> packed(src.size() + 512);
  const uint64_t m = HxCompressBuffer(packed.data(), src.data(), src.size());
  EXPECT_EQ(HxDecompressBuffer(viaBuffer.data(), packed.data(), m, viaBuffer.size()), src.size());
  EXPECT_EQ(viaBuffer, src);
}

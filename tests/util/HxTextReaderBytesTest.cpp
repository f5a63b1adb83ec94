// HxTextReader::ReadBytes copies whole spans of its buffer: reads of any size
// across buffer refills give the file's bytes, lines and bytes interleave, and
// a read past the end answers 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/HxMemFile.h"
#include "util/HxTextFile.h"

namespace {

std::string BytesPattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  return s;
}

HxMemFile* BytesFile(const std::string& bytes) {
  auto* f = new HxMemFile(TRUE);
  f->Write(bytes.data(), static_cast<unsigned>(bytes.size()));
  f->SeekToBegin();
  return f;
}

}  // namespace

TEST(HxTextReaderBytes, ReadsOfEverySizeAcrossRefillsGiveTheFileBytes) {
  // Three buffers and a little; no byte-order mark at the start.
  const std::string bytes = "xy" + BytesPattern(3 * HxTextReader::kBufferSize + 1234);
  for (int chunk : {1, 2, 7, 4096, HxTextReader::kBufferSize - 1, HxTextReader::kBufferSize, HxTextReader::kBufferSize + 5}) {
    HxTextReader r(BytesFile(bytes));
    std::string got;
    std::vector<char> part(static_cast<size_t>(chunk));
    while (got.size() + static_cast<size_t>(chunk) <= bytes.size()) {
      ASSERT_EQ(r.ReadBytes(part.data(), chunk), 1) << chunk << " at " << got.size();
      got.append(part.data(), part.size());
    }
    EXPECT_EQ(got, bytes.substr(0, got.size())) << chunk;
    EXPECT_EQ(r.GetPosition(), got.size()) << chunk;
    const size_t left = bytes.size() - got.size();
    if (left == 0) continue;
    // A read that asks for more than is left fills what there is and answers 0.
    std::vector<char> tail(left + 1, '\x55');
    EXPECT_EQ(r.ReadBytes(tail.data(), static_cast<int>(left + 1)), 0) << chunk;
    EXPECT_EQ(std::string(tail.data(), left), bytes.substr(got.size())) << chunk;
  }
}

TEST(HxTextReaderBytes, LinesAndBytesInterleave) {
  const std::string bytes = "first\r\n" + std::string("\x01\x02\x03\x04", 4) + "second\nthird";
  HxTextReader r(BytesFile(bytes));
  char line[32];
  ASSERT_EQ(r.ReadLine(line, 32), 1);
  EXPECT_STREQ(line, "first");
  char four[4];
  ASSERT_EQ(r.ReadBytes(four, 4), 1);
  EXPECT_EQ(std::string(four, 4), std::string("\x01\x02\x03\x04", 4));
  ASSERT_EQ(r.ReadLine(line, 32), 1);
  EXPECT_STREQ(line, "second");
  EXPECT_EQ(r.ReadBytes(four, 0), 1);
  EXPECT_EQ(r.ReadBytes(four, 4), 1);
  EXPECT_EQ(std::string(four, 4), "thir");
  EXPECT_EQ(r.ReadBytes(four, 2), 0);
  EXPECT_EQ(r.ReadBytes(four, 1), 0);
}

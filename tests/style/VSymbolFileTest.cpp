/*
 * Writes a symbol to a file and reads it back, from disk and from memory. The file is an 8-byte
 * head, the word 56 and the block's size, followed by the block itself. Reading gives an empty
 * block when the head or the size is out of bounds; writing checks the symbol first and returns 0
 * for a malformed one, leaving an existing file as it was.
 */
#include "style/VSymbolFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "style/VSymbol.h"
#include "style/VSymbolBuilder.h"
#include "util/HxTestDir.h"

namespace {

// A small valid symbol with one line: a 56-byte header, a 116-byte segment head and three points
// of 24 bytes, 244 bytes in all.
std::vector<uint8_t> LineSymbol() {
  VSymbolBuilder builder(_FRECT(0, 0, 10, 5), 0.0f);
  _VPATPEN pen{};
  pen.Color = RGB(200, 0, 0);
  pen.Width = 0.3f;
  const _FPOINT line[] = {{0, 0}, {10, 5}, {0, 5}};
  builder.AddLine(pen, line, 3);
  return builder.Take();
}

// Builds the file image by hand. The size is not derived from the block, so that a case can state
// a wrong one.
std::string FileOf(uint32_t first, uint32_t size, const std::vector<uint8_t>& block) {
  std::string bytes(8, '\0');
  std::memcpy(bytes.data(), &first, 4);
  std::memcpy(bytes.data() + 4, &size, 4);
  return bytes + std::string(block.begin(), block.end());
}

}  // namespace

TEST(VSymbolFile, WrittenSymbolReadsBackWhole) {
  HxTestDir dir;
  const std::vector<uint8_t> symbol = LineSymbol();
  ASSERT_EQ(WriteVSymbolFile(dir.WPath("s.vsym"), symbol.data(), symbol.size()), 1);
  const std::string file = dir.Read("s.vsym");
  ASSERT_EQ(file.size(), 8 + symbol.size());
  EXPECT_EQ(file, FileOf(56, static_cast<uint32_t>(symbol.size()), symbol));
  const StyleBlock back = ReadVSymbolFile(dir.WPath("s.vsym"));
  ASSERT_EQ(back.Size(), symbol.size());
  EXPECT_EQ(std::memcmp(back.Data(), symbol.data(), symbol.size()), 0);
  EXPECT_TRUE(back.IsVSymbol());
  EXPECT_EQ(VSymbolCheck(back.Data(), back.Size()), symbol.size());
}

TEST(VSymbolFile, FilesOutOfTheirBoundsGiveNoSymbol) {
  HxTestDir dir;
  const std::vector<uint8_t> symbol = LineSymbol();
  const uint32_t n = static_cast<uint32_t>(symbol.size());
  std::vector<uint8_t> longer = symbol;
  longer.resize(symbol.size() + 7, 0xEE);  // bytes after the stated size are not read
  // One byte more than the header is the smallest size the reader takes; 56 itself is refused.
  std::vector<uint8_t> smallest(57, 0);
  smallest[0] = 56;
  // With n = 244, the case cut short states 245 bytes while 244 follow the head. The short head
  // keeps 6 of its 8 bytes, so its size word is incomplete.
  struct Case {
    const char* name;
    std::string bytes;
    size_t size;  // of the block read, 0 for none
  } cases[] = {
      {"whole", FileOf(56, n, symbol), n},
      {"trailing bytes", FileOf(56, n, longer), n},
      {"first word 40", FileOf(40, n, symbol), 0},
      {"size 56", FileOf(56, 56, symbol), 0},
      {"size 57", FileOf(56, 57, smallest), 57},
      {"size past the limit", FileOf(56, kVSymbolFileMaxSize + 1, symbol), 0},
      {"size the whole int", FileOf(56, 0xFFFFFFFFu, symbol), 0},
      {"block cut short", FileOf(56, n + 1, symbol), 0},
      {"head cut short", FileOf(56, n, {}).substr(0, 6), 0},
      {"empty", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write("c.vsym", c.bytes);
    const StyleBlock read = ReadVSymbolFile(dir.WPath("c.vsym"));
    EXPECT_EQ(read.Size(), c.size);
    // The same bytes without a file must give the same result, so both ways of reading keep the
    // same bounds.
    const StyleBlock same = ReadVSymbolBytes(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(same.Size(), c.size);
  }
  EXPECT_FALSE(ReadVSymbolFile(dir.WPath("missing.vsym")));
  EXPECT_FALSE(ReadVSymbolFile(u""));

  // The largest size is taken.
  std::vector<uint8_t> largest(kVSymbolFileMaxSize, 0);
  largest[0] = 56;
  dir.Write("big.vsym", FileOf(56, kVSymbolFileMaxSize, largest));
  EXPECT_EQ(ReadVSymbolFile(dir.WPath("big.vsym")).Size(), kVSymbolFileMaxSize);
}

TEST(VSymbolFile, MalformedSymbolIsNotWrittenAndTheOldFileStays) {
  HxTestDir dir;
  const std::vector<uint8_t> symbol = LineSymbol();
  ASSERT_EQ(WriteVSymbolFile(dir.WPath("s.vsym"), symbol.data(), symbol.size()), 1);
  const std::string before = dir.Read("s.vsym");
  // The header still states the full data size, so the block ends one byte too early.
  std::vector<uint8_t> cut(symbol.begin(), symbol.end() - 1);  // its last point short
  EXPECT_EQ(WriteVSymbolFile(dir.WPath("s.vsym"), cut.data(), cut.size()), 0);
  std::vector<uint8_t> dib = symbol;
  dib[0] = 40;
  EXPECT_EQ(WriteVSymbolFile(dir.WPath("s.vsym"), dib.data(), dib.size()), 0);
  EXPECT_EQ(WriteVSymbolFile(dir.WPath("s.vsym"), nullptr, 0), 0);
  // One comparison covers the three refusals above: none of them may have touched the file.
  EXPECT_EQ(dir.Read("s.vsym"), before);
  // The directory does not exist, so even a valid symbol gives 0.
  EXPECT_EQ(WriteVSymbolFile(dir.WPath("no/such/s.vsym"), symbol.data(), symbol.size()), 0);
}

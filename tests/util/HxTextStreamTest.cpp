/*
 * Runs the whole-file and streaming text converters over in-memory files and compares the exact
 * bytes or units that come out. An input is written to a memory file and rewound so that reading
 * starts at its first byte, and the output file is then compared whole. The cases centre on
 * byte-order marks, terminators, and characters split by the edge of a read chunk.
 */
#include <gtest/gtest.h>

#include <string>

#include "HxTestDir.h"
#include "util/HxMemFile.h"
#include "util/HxTextStream.h"

namespace {
// Built from pointer and length, so zero bytes in the output survive into the comparison.
std::string Bytes(const HxMemFile& f) { return std::string(reinterpret_cast<const char*>(f.GetBufferPtr()), f.GetLength()); }
// The caller owns the returned file; the tests hold it in a unique_ptr.
HxMemFile* Over(const std::string& s) {
  auto* f = new HxMemFile(TRUE);
  f->Write(s.data(), static_cast<unsigned>(s.size()));
  f->SeekToBegin();
  return f;
}
}  // namespace

TEST(HxTextStream, WholeFileReadByMark) {
  // The marks are separate literals because a hex escape would swallow the following A as another
  // digit. The explicit length 6 keeps the zero bytes, at which a plain literal would be cut.
  struct {
    std::string bytes;
    std::u16string text;
  } cases[] = {{std::string("\xFF\xFE" "A\0B\0", 6), u"AB"}, {"\xEF\xBB\xBF" "A", u"A"}, {"AB", u"AB"}, {"A", u"A"}};
  for (auto& c : cases) {
    std::unique_ptr<HxMemFile> f(Over(c.bytes));
    std::u16string out;
    EXPECT_EQ(HxReadTextFromFile(f.get(), out), 1);
    EXPECT_EQ(out, c.text);
  }
  HxMemFile empty(TRUE);
  std::u16string out;
  EXPECT_EQ(HxReadTextFromFile(&empty, out), 0);
}

TEST(HxTextStream, WholeFileWriteKinds) {
  struct {
    int kind;
    // Kind 2 writes UTF-16LE with its mark, 1 writes UTF-8 with its mark, and 0 writes no mark.
    std::string bytes;
  } cases[] = {{2, std::string("\xFF\xFE" "A\0", 4)}, {1, "\xEF\xBB\xBF" "A"}, {0, "A"}};
  for (auto& c : cases) {
    HxMemFile f(TRUE);
    HxWriteTextToFile(&f, u"A", c.kind);
    EXPECT_EQ(Bytes(f), c.bytes);
  }
  HxTestDir dir;
  // Kind 1 puts a mark in the file, by which the reader can tell that it is UTF-8.
  EXPECT_EQ(HxWriteTextFile(dir.WPath("w.txt").c_str(), u"\u5730", 1), 1);
  std::u16string back;
  EXPECT_EQ(HxReadTextFile(dir.WPath("w.txt").c_str(), back), 1);
  EXPECT_EQ(back, u"\u5730");
}

TEST(HxTextStream, Utf8ToWideAddsTerminatorAndKeepsCharactersAcrossChunks) {
  std::unique_ptr<HxMemFile> in(Over("A"));
  HxMemFile out(TRUE);
  // The result counts units including the terminator: 2 for "A", which is four bytes.
  EXPECT_EQ(HxStreamUtf8ToWide(in.get(), 0, &out), 2u);
  EXPECT_EQ(Bytes(out), std::string("A\0\0\0", 4));
  // The first byte of the character is the last of the first 8192, and its other two come in the
  // next chunk. It must be carried over to give one unit at index 8191, with the terminator at
  // 8192.
  std::string text(8191, 'a');
  text += "\xE5\x9C\xB0";  // a three-byte character across the 8192 boundary
  std::unique_ptr<HxMemFile> big(Over(text));
  HxMemFile wide(TRUE);
  HxStreamUtf8ToWide(big.get(), 0, &wide);
  const char16_t* u = reinterpret_cast<const char16_t*>(wide.GetBufferPtr());
  EXPECT_EQ(u[8191], u'\u5730');
  EXPECT_EQ(u[8192], u'\0');
}

TEST(HxTextStream, ShiftJisLeadByteAtTheChunkEndStaysWhole) {
  std::string text(8189, 'a');
  text += "\x92\x6E";  // lead byte is the 8190th byte
  std::unique_ptr<HxMemFile> in(Over(text));
  HxMemFile out(TRUE);
  // 8189 letters and one two-byte character make 8190 units; this conversion adds no terminator.
  EXPECT_EQ(HxStreamNarrowToWide(in.get(), 0, &out), 8190u);
  EXPECT_EQ(reinterpret_cast<const char16_t*>(out.GetBufferPtr())[8189], u'\u5730');
  std::unique_ptr<HxMemFile> in2(Over(text));
  HxMemFile utf8(TRUE);
  HxStreamNarrowToUtf8(in2.get(), 0, &utf8);
  EXPECT_EQ(Bytes(utf8).substr(8189), "\xE5\x9C\xB0");
}

TEST(HxTextStream, WideAndNarrowPieces) {
  std::unique_ptr<HxMemFile> in(Over(std::string("\x30\x57", 2)));
  HxMemFile out(TRUE);
  // The length argument is in bytes, and 0 takes the whole input, as the next conversion shows.
  EXPECT_EQ(HxStreamWideToNarrow(in.get(), 2, &out), 2u);
  EXPECT_EQ(Bytes(out), "\x92\x6E");
  std::unique_ptr<HxMemFile> w(Over(std::string("\x30\x57", 2)));
  HxMemFile u8(TRUE);
  EXPECT_EQ(HxStreamWideToUtf8(w.get(), 0, &u8), 3u);
  EXPECT_EQ(Bytes(u8), "\xE5\x9C\xB0");
  std::unique_ptr<HxMemFile> back(Over("\xE5\x9C\xB0"));
  HxMemFile narrow(TRUE);
  // The result is 3 although two bytes are written, so it must not be used as the output length.
  EXPECT_EQ(HxStreamUtf8ToNarrow(back.get(), 3, &narrow), 3u);
  EXPECT_EQ(Bytes(narrow), "\x92\x6E");
  BYTE font[92] = {1, 2, 3};
  HxMemFile f(TRUE);
  HxWriteLogFont(&f, font);
  f.SeekToBegin();
  BYTE again[92] = {};
  EXPECT_EQ(HxReadLogFont(&f, again), 1);
  EXPECT_EQ(again[2], 3);
  // The first read consumed the whole record, so a second one finds nothing left and answers 0.
  EXPECT_EQ(HxReadLogFont(&f, again), 0);
}

// An empty input gives the terminating unit alone; a zero inside the text is
// carried across as a zero, not taken for its end.
TEST(HxTextStream, EmptyInputsAndZerosInsideTheText) {
  // The converters share one signature, so a function pointer lets one loop run them all. In the
  // second row A, zero, B and the added terminator make 4 units, or 8 bytes; the rows for the
  // other converters expect no terminator.
  const struct {
    uint64_t (*convert)(CFile*, uint64_t, CFile*);
    std::string in, out;
    uint64_t result;
  } cases[] = {
      {HxStreamUtf8ToWide, "", std::string("\0\0", 2), 1},
      {HxStreamUtf8ToWide, std::string("A\0B", 3), std::string("A\0\0\0B\0\0\0", 8), 4},
      {HxStreamWideToUtf8, std::string("A\0\0\0B\0", 6), std::string("A\0B", 3), 3},
      {HxStreamNarrowToWide, std::string("A\0B", 3), std::string("A\0\0\0B\0", 6), 3},
      {HxStreamNarrowToUtf8, "", "", 0},
  };
  for (const auto& c : cases) {
    std::unique_ptr<HxMemFile> in(Over(c.in));
    HxMemFile out(TRUE);
    EXPECT_EQ(c.convert(in.get(), 0, &out), c.result) << c.in.size();
    EXPECT_EQ(Bytes(out), c.out) << c.in.size();
  }
}

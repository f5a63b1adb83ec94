#include "doc/BlockFile.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "doc/DocKeys.h"
#include "doc/DocTestRecord.h"
#include "util/HxMemFile.h"
#include "util/HxScrambler.h"

namespace {

std::vector<BYTE> Bytes(const HxMemFile& f) {
  return std::vector<BYTE>(f.GetBufferPtr(), f.GetBufferPtr() + f.GetLength());
}

// A memory file over a copy of the bytes (for reading images built by hand).
struct ReadView {
  explicit ReadView(std::vector<BYTE> bytes) : data(std::move(bytes)), file(data.data(), static_cast<unsigned>(data.size()), 0, FALSE) {}
  std::vector<BYTE> data;
  HxMemFile file;
};

void Put32(std::vector<BYTE>& b, size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }

}  // namespace

TEST(BlockFile, BlocksRoundTripPlainAndScrambledInBothEntryForms) {
  const std::array<int32_t, 5> values = {1, -2, 0x7FFFFFFF, 0, 42};
  for (int flags : {0, 1}) {
    SCOPED_TRACE(flags);
    HxMemFile f;
    f.Write("pad", 3);  // the base is not the start of the file
    uint64_t base = f.GetPosition();
    f.Write("xxxx", 4);
    _FILEPTR e{};
    _FILEPTR_S s{};
    WriteFilePtrBlock(&f, &e, values.data(), 4, 5, base, flags);
    WriteFilePtrSBlock(&f, &s, values.data(), 4, 5, base, flags);
    EXPECT_EQ(e.count, 5);
    EXPECT_EQ(e.length, 20);
    EXPECT_EQ(e.offset, 4);
    EXPECT_EQ(s.count, 5);
    EXPECT_EQ(s.length, 20);
    EXPECT_EQ(s.offset, 24);
    std::vector<BYTE> image = Bytes(f);
    bool plainOnDisk = std::memcmp(image.data() + 7, values.data(), 20) == 0;
    EXPECT_EQ(plainOnDisk, flags == 0);

    std::array<int32_t, 5> a{}, b{};
    EXPECT_EQ(ReadFilePtrBlock(&f, &e, a.data(), 4, 5, base, flags), 1);
    EXPECT_EQ(ReadFilePtrSBlock(&f, &s, b.data(), 4, 5, base, flags), 1);
    EXPECT_EQ(a, values);
    EXPECT_EQ(b, values);
  }
}

TEST(BlockFile, NothingToWriteGivesZeroEntry) {
  int32_t v = 7;
  struct Case {
    const void* data;
    int size;
    int count;
  } cases[] = {{nullptr, 4, 1}, {&v, 0, 1}, {&v, 4, 0}, {&v, -4, 1}, {&v, 4, -1}};
  for (const Case& c : cases) {
    HxMemFile f;
    _FILEPTR e{5, 0, 6, 7};
    WriteFilePtrBlock(&f, &e, c.data, c.size, c.count, 0, 0);
    EXPECT_TRUE(FilePtrIsEmpty(e));
    EXPECT_EQ(f.GetLength(), 0u);
  }
}

TEST(BlockFile, EntryThatDoesNotMatchLeavesDestinationUntouched) {
  HxMemFile f;
  const int32_t values[4] = {1, 2, 3, 4};
  _FILEPTR e{};
  WriteFilePtrBlock(&f, &e, values, 4, 4, 0, 0);
  struct Case {
    int32_t count;
    int64_t length;
    int size, expected;
  } cases[] = {
      {2, 16, 8, 4},   // right length, other count
      {4, 12, 4, 4},   // right count, other length
      {4, 16, 4, 3},   // caller expects another count
  };
  for (const Case& c : cases) {
    _FILEPTR bad = e;
    bad.count = c.count;
    bad.length = c.length;
    int32_t out[4] = {9, 9, 9, 9};
    EXPECT_EQ(ReadFilePtrBlock(&f, &bad, out, c.size, c.expected, 0, 0), 0);
    for (int32_t x : out) EXPECT_EQ(x, 9);
  }
}

TEST(BlockFile, BlockOutsideTheFileZeroFillsAndFails) {
  HxMemFile f;
  const int32_t values[4] = {1, 2, 3, 4};
  _FILEPTR e{};
  WriteFilePtrBlock(&f, &e, values, 4, 4, 0, 0);
  for (int64_t offset : {int64_t{4}, int64_t{-1}, int64_t{1} << 62, INT64_MAX}) {
    _FILEPTR bad = e;
    bad.offset = offset;
    int32_t out[4] = {9, 9, 9, 9};
    EXPECT_EQ(ReadFilePtrBlock(&f, &bad, out, 4, 4, 0, 0), 0) << offset;
    for (int32_t x : out) EXPECT_EQ(x, 0);
  }
}

TEST(BlockFile, LargeScrambledBlockMatchesOneWholeScramble) {
  // Written piece by piece, the key stream must still run on as over one copy.
  std::vector<BYTE> data(200000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i * 31 + 7);
  HxMemFile f;
  _FILEPTR e{};
  WriteFilePtrBlock(&f, &e, data.data(), 1, static_cast<int>(data.size()), 0, kBlockScrambled);
  std::vector<BYTE> expected = data;
  const std::string& key = DocKeyBlock1792();
  HxScramble(expected.data(), static_cast<int64_t>(expected.size()), key.data(), static_cast<int>(key.size()), 1);
  EXPECT_EQ(Bytes(f), expected);
  std::vector<BYTE> back(data.size());
  EXPECT_EQ(ReadFilePtrBlock(&f, &e, back.data(), 1, static_cast<int>(back.size()), 0, kBlockScrambled), 1);
  EXPECT_EQ(back, data);
}

TEST(BlockFile, StringsRoundTripWithTheirPrefix) {
  const std::u16string text = u"地図 layer \u00e9";
  for (int flags : {0, 1}) {
    HxMemFile f;
    f.Write("0123", 4);
    _FILEPTR e{};
    _FILEPTR_S s{};
    WriteFilePtrString(&f, &e, text, 0, flags);
    WriteFilePtrSString(&f, &s, text, 0, flags);
    EXPECT_EQ(e.count, static_cast<int32_t>(text.size()));
    EXPECT_EQ(e.length, 4 + 2 * static_cast<int64_t>(text.size()));
    EXPECT_EQ(e.offset, 4);
    EXPECT_EQ(s.offset, 4 + e.length);
    int32_t prefix = 0;
    std::memcpy(&prefix, f.GetBufferPtr() + 4, 4);
    EXPECT_EQ(prefix, static_cast<int32_t>(text.size())) << "the prefix is never scrambled";
    std::u16string a, b;
    EXPECT_EQ(ReadFilePtrString(&f, &e, a, 0, flags), 1);
    EXPECT_EQ(ReadFilePtrSString(&f, &s, b, 0, flags), 1);
    EXPECT_EQ(a, text);
    EXPECT_EQ(b, text);
  }
}

TEST(BlockFile, EmptyStringWritesNoBlockAndReadsEmpty) {
  HxMemFile f;
  _FILEPTR e{1, 0, 2, 3};
  WriteFilePtrString(&f, &e, u"", 0, 0);
  EXPECT_TRUE(FilePtrIsEmpty(e));
  EXPECT_EQ(f.GetLength(), 0u);
  std::u16string out = u"old";
  EXPECT_EQ(ReadFilePtrString(&f, &e, out, 0, 0), 0);
  EXPECT_TRUE(out.empty());
}

TEST(BlockFile, StringEntryWithCountZeroIsNotRead) {
  HxMemFile f;
  _FILEPTR e{};
  WriteFilePtrString(&f, &e, u"abc", 0, 0);
  e.count = 0;
  std::u16string out = u"old";
  EXPECT_EQ(ReadFilePtrString(&f, &e, out, 0, 0), 0);
  EXPECT_TRUE(out.empty());
}

TEST(BlockFile, BadStringPrefixesAreRefused) {
  struct Case {
    const char* name;
    int32_t prefix;
    size_t bytesAfter;
  } cases[] = {
      {"zero", 0, 8},
      {"negative", -1, 8},
      {"above the cap", kMaxFileStringChars + 1, 8},
      {"the cap itself but the file is short", kMaxFileStringChars, 8},
      {"more than remains", 5, 8},
      {"ends inside the characters", 3, 5},
  };
  for (const Case& c : cases) {
    std::vector<BYTE> image(4 + c.bytesAfter, 'a');
    Put32(image, 0, c.prefix);
    ReadView v(image);
    std::u16string out = u"old";
    EXPECT_EQ(ReadFileString(&v.file, out, 0), 0) << c.name;
    EXPECT_TRUE(out.empty()) << c.name;
  }
}

TEST(BlockFile, StringPrefixIsBoundedByTheBytesThatRemain) {
  std::vector<BYTE> image = {3, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0};
  ReadView v(image);
  std::u16string out;
  EXPECT_EQ(ReadFileString(&v.file, out, 0), 3);
  EXPECT_EQ(out, u"abc");
}

TEST(BlockFile, EmbeddedRecordsRoundTripPlainAndScrambled) {
  for (int flags : {0, 1}) {
    DocTestRecord in;
    in.value = 1234;
    in.name = u"record name";
    HxMemFile f;
    f.Write("abcdef", 6);
    _FILEPTR e{};
    _FILEPTR_S s{};
    WriteFilePtrObject(&f, &e, &in, 2, flags);
    WriteFilePtrSObject(&f, &s, &in, 2, flags);
    const int64_t size = 32 + 4 + 2 * 11;
    EXPECT_EQ(e.count, 1);
    EXPECT_EQ(e.length, size);
    EXPECT_EQ(e.offset, 4);
    EXPECT_EQ(s.length, size);
    EXPECT_EQ(s.offset, 4 + size);
    EXPECT_EQ(f.GetLength(), 6 + 2 * static_cast<uint64_t>(size));
    DocTestRecord a, b;
    EXPECT_EQ(ReadFilePtrObject(&f, &e, &a, 2, flags), 1);
    EXPECT_EQ(ReadFilePtrSObject(&f, &s, &b, 2, flags), 1);
    EXPECT_EQ(a.value, 1234);
    EXPECT_EQ(a.name, in.name);
    EXPECT_EQ(b.value, 1234);
    EXPECT_EQ(b.name, in.name);
  }
}

TEST(BlockFile, RecordEntriesThatCannotBeReadAreRefused) {
  DocTestRecord in;
  in.value = 5;
  HxMemFile f;
  _FILEPTR e{};
  WriteFilePtrObject(&f, &e, &in, 0, kBlockScrambled);
  DocTestRecord out;
  _FILEPTR bad = e;
  bad.length = e.length + 1;  // runs past the end of the file
  EXPECT_EQ(ReadFilePtrObject(&f, &bad, &out, 0, kBlockScrambled), 0);
  bad = e;
  bad.length = int64_t{1} << 40;
  EXPECT_EQ(ReadFilePtrObject(&f, &bad, &out, 0, kBlockScrambled), 0);
  bad = e;
  bad.count = 0;
  EXPECT_EQ(ReadFilePtrObject(&f, &bad, &out, 0, 0), 0);
  EXPECT_EQ(ReadFilePtrObject(&f, &e, nullptr, 0, 0), 0);
  EXPECT_EQ(out.value, 0);

  _FILEPTR none{1, 0, 2, 3};
  WriteFilePtrObject(&f, &none, nullptr, 0, 0);
  EXPECT_TRUE(FilePtrIsEmpty(none));
}

TEST(BlockFile, ExplicitKeyIsTheOneUsed) {
  const std::string other = "AnotherKey1";
  HxMemFile f;
  _FILEPTR_S s{};
  WriteFilePtrSString(&f, &s, u"secret", 0, kBlockScrambled, other);
  std::u16string withOther, withDefault;
  EXPECT_EQ(ReadFilePtrSString(&f, &s, withOther, 0, kBlockScrambled, other), 1);
  EXPECT_EQ(withOther, u"secret");
  EXPECT_EQ(ReadFilePtrSString(&f, &s, withDefault, 0, kBlockScrambled), 1);
  EXPECT_NE(withDefault, u"secret");
}

TEST(BlockFile, ReadExactZeroFillsAShortRead) {
  ReadView v({1, 2, 3});
  BYTE out[5] = {9, 9, 9, 9, 9};
  EXPECT_FALSE(DocReadExact(&v.file, out, 5));
  for (BYTE b : out) EXPECT_EQ(b, 0);
  EXPECT_EQ(DocRemaining(&v.file), 0u);
  v.file.SeekToBegin();
  EXPECT_EQ(DocRemaining(&v.file), 3u);
  v.file.Seek(10, CFile::begin);
  EXPECT_EQ(DocRemaining(&v.file), 0u);
}

#include "doc/ObjectFileHeaderV6.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "doc/BlockFile.h"
#include "doc/DocError.h"
#include "doc/DocTestRecord.h"
#include "util/HxMemFile.h"

namespace {

std::vector<BYTE> V6Image(ObjectFileHeaderV6& h) {
  h.PinWriteTime(1);
  HxMemFile f;
  EXPECT_EQ(h.Write(&f), 1);
  return std::vector<BYTE>(f.GetBufferPtr(), f.GetBufferPtr() + f.GetLength());
}

int ReadV6Image(std::vector<BYTE>& b, ObjectFileHeaderV6& h, int& error) {
  HxMemFile f(b.data(), static_cast<unsigned>(b.size()), 0, FALSE);
  return h.Read(&f, &error);
}

void ResealV6(std::vector<BYTE>& b) {
  uint32_t total;
  std::memcpy(&total, b.data() + 16, 4);
  uint64_t sum = ObjectFileChecksum(b.data(), total);
  std::memcpy(b.data() + total, &sum, 8);
}

}  // namespace

TEST(ObjectFileHeaderV6, ShortDirectoryAndBlocksFrom608) {
  ObjectFileHeaderV6 h(2);
  EXPECT_EQ(h.m_nVersion, 1538);
  EXPECT_EQ(h.m_texts[0], u"Kvt6App");
  std::vector<BYTE> b = V6Image(h);
  _FILEPTR_S values;
  std::memcpy(&values, b.data() + 96, sizeof values);
  EXPECT_EQ(values.length, 64);
  EXPECT_EQ(values.count, 16);
  EXPECT_EQ(values.offset, 608);
  _FILEPTR wide{};
  ConvertFilePtrS(&values, &wide);
  EXPECT_EQ(wide.count, 16);
  EXPECT_EQ(wide.length, 64);
  EXPECT_EQ(wide.offset, 608);
}

TEST(ObjectFileHeaderV6, CorruptionTable) {
  ObjectFileHeaderV6 h(2);
  h.m_nValues[0] = static_cast<int32_t>(0xCCCCCCCCu);
  h.m_nValues[5] = 5;
  const std::vector<BYTE> good = V6Image(h);
  {
    std::vector<BYTE> b = good;
    ObjectFileHeaderV6 r;
    int error = 0;
    ASSERT_EQ(ReadV6Image(b, r, error), 1);
    EXPECT_EQ(r.m_nValues[5], 0) << "the unset pattern zeroes all sixteen";
  }
  struct Case {
    const char* name;
    size_t at;
    BYTE xorBits;
    bool reseal;
    size_t keep;
    int error;
  } cases[] = {
      {"checksum", 620, 0x01, false, 0, KvtErrChecksum},
      {"directory count", 12, 0x03, true, 0, KvtErrBadBlock},
      {"head size", 0, 0x01, false, 0, KvtErrBadBlock},
      {"short", 0, 0, false, 300, KvtErrRead},
  };
  for (const Case& c : cases) {
    std::vector<BYTE> b = good;
    b[c.at] ^= c.xorBits;
    if (c.reseal) ResealV6(b);
    if (c.keep) b.resize(c.keep);
    ObjectFileHeaderV6 r;
    int error = 0;
    EXPECT_EQ(ReadV6Image(b, r, error), 0) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
}

TEST(ObjectFileHeaderV6, HelpersUseTheirOwnKey) {
  HxMemFile f;
  _FILEPTR_S text{}, block{}, record{};
  const int32_t values[3] = {7, 8, 9};
  DocTestRecord in;
  in.value = 31;
  in.name = u"v6";
  WriteFilePtrSStringV6(&f, &text, u"older", 0, kBlockScrambled);
  WriteBlock(&f, &block, values, 4, 3, 0, kBlockScrambled);
  WriteFilePtrSObjectV6(&f, &record, &in, 0, kBlockScrambled);

  std::u16string s;
  EXPECT_EQ(ReadFilePtrSStringV6(&f, &text, s, 0, kBlockScrambled), 1);
  EXPECT_EQ(s, u"older");
  EXPECT_EQ(ReadFilePtrSString(&f, &text, s, 0, kBlockScrambled), 1);
  EXPECT_NE(s, u"older") << "the version-1792 key does not restore it";
  int32_t out[3] = {};
  EXPECT_EQ(ReadBlock(&f, &block, out, 4, 3, 0, kBlockScrambled), 1);
  EXPECT_EQ(out[2], 9);
  DocTestRecord back;
  EXPECT_EQ(ReadFilePtrSObjectV6(&f, &record, &back, 0, kBlockScrambled), 1);
  EXPECT_EQ(back.value, 31);
  EXPECT_EQ(back.name, u"v6");

  HxMemFile g;
  EXPECT_EQ(WriteFileStringV6(&g, u"abc", kBlockScrambled), 3);
  g.SeekToBegin();
  EXPECT_EQ(ReadFileStringV6(&g, s, kBlockScrambled), 3);
  EXPECT_EQ(s, u"abc");
}

TEST(ObjectFileHeaderV6, IsDifferentPathIsExact) {
  EXPECT_EQ(IsDifferentPath(u"C:\\a\\b.kvt", u"C:\\a\\b.kvt"), 0);
  EXPECT_NE(IsDifferentPath(u"C:\\a\\b.kvt", u"c:\\a\\b.kvt"), 0);
  EXPECT_EQ(IsDifferentPath(u"", nullptr), 0);
  EXPECT_NE(IsDifferentPath(u"x", nullptr), 0);
}

TEST(ObjectFileHeaderV6, SectionPrologueTable) {
  struct Case {
    const char* what;
    int32_t writtenKind;
    int32_t version;
    size_t cut;  // bytes dropped from the image's end
    SectionPrologueV6 expected;
  };
  const Case cases[] = {
      {"the kind asked for", 5, 1538, 0, SectionPrologueV6::Fits},
      {"the first version of the generation", 5, 1536, 0, SectionPrologueV6::Fits},
      {"another kind", 6, 1538, 0, SectionPrologueV6::OtherKind},
      {"an older version", 5, 1535, 0, SectionPrologueV6::OtherKind},
      {"a cut image", 5, 1538, 9, SectionPrologueV6::Unread},
  };
  for (const Case& c : cases) {
    ObjectFileHeaderV6 written(c.writtenKind);
    written.m_nVersion = c.version;
    std::vector<BYTE> b = V6Image(written);
    b.resize(b.size() - c.cut);
    b.push_back(0x77);  // the section's first byte after the header
    {
      HxMemFile f(b.data(), static_cast<unsigned>(b.size()), 0, FALSE);
      ObjectFileHeaderV6 read;
      int error = 0;
      EXPECT_EQ(ReadSectionPrologueV6(&f, 5, &read, &error), c.expected) << c.what;
      EXPECT_EQ(error != 0, c.expected == SectionPrologueV6::Unread) << c.what;
    }
    {
      HxMemFile f(b.data(), static_cast<unsigned>(b.size()), 0, FALSE);
      const bool fits = ReadSectionPrologueV6OrRewind(&f, 0, 5);
      EXPECT_EQ(fits, c.expected == SectionPrologueV6::Fits) << c.what;
      // A fitting header leaves the file at the section; any other goes back.
      EXPECT_EQ(f.GetPosition(), fits ? b.size() - 1 : 0u) << c.what;
    }
  }
}

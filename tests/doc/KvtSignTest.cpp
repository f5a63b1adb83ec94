/*
 * Checks that a KvtSign survives being written to a memory file and read back, and that damaged
 * images are refused. SampleSign supplies a filled object, WrittenImage turns it into bytes, and
 * ReadImage feeds bytes, intact or patched, to Read, which answers 1 for success and 0 for
 * refusal. The refusal test also sets a field beforehand and expects it to keep its value.
 */
#include "doc/KvtSign.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ProtectFixture.h"

namespace {

KvtSign SampleSign() {
  KvtSign s;
  s.m_nCode1 = -3;
  s.m_nCode2 = 0x7FFFFFFF;
  s.m_nTime = 0x123456789ALL;
  s.m_strText[0] = u"Hanako";
  // The second character lies outside the BMP and takes two UTF-16 units, so this text has 3
  // units, or 6 bytes.
  s.m_strText[2] = u"\u5e97\U0002000B";
  return s;
}

std::string WrittenImage(KvtSign& s) {
  HxMemFile f;
  s.Write(&f);
  return MemFileBytes(f);
}

int ReadImage(KvtSign& s, const std::string& bytes) {
  HxMemFile f;
  FillMemFile(f, bytes);
  return s.Read(&f, static_cast<int>(bytes.size()));
}

TEST(KvtSign, WritesTheStoredLayoutAndReadsItBack) {
  KvtSign s = SampleSign();
  std::string image = WrittenImage(s);
  int32_t head[4];
  std::memcpy(head, image.data(), sizeof head);
  EXPECT_EQ(head[0], 32);
  EXPECT_EQ(head[1], 1);
  EXPECT_EQ(head[2], 3);
  EXPECT_EQ(head[3], 0);
  // The empty second text has no entry and no bytes: 80 + (4 + 12) + (4 + 6).
  EXPECT_EQ(image.size(), 106u);

  KvtSign back;
  // Read has to clear a text that the image stores as empty; without this value the check below
  // would pass anyway.
  back.m_strText[1] = u"left over";
  ASSERT_EQ(ReadImage(back, image), 1);
  EXPECT_EQ(back.m_nCode1, -3);
  EXPECT_EQ(back.m_nCode2, 0x7FFFFFFF);
  EXPECT_EQ(back.m_nTime, 0x123456789ALL);
  EXPECT_EQ(back.m_strText[0], u"Hanako");
  EXPECT_EQ(back.m_strText[1], u"");
  EXPECT_EQ(back.m_strText[2], u"\u5e97\U0002000B");
}

TEST(KvtSign, RefusesMalformedImages) {
  KvtSign sample = SampleSign();
  const std::string good = WrittenImage(sample);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"head size not 32", [&] { std::string b = good; b[0] = 33; return b; }()},
      {"fewer than 3 texts", [&] { std::string b = good; b[8] = 2; return b; }()},
      {"head cut short", good.substr(0, 20)},
      {"table cut short", good.substr(0, 70)},
      {"empty", std::string()},
  };
  for (const Case& c : cases) {
    KvtSign s;
    s.m_nCode1 = 99;
    EXPECT_EQ(ReadImage(s, c.bytes), 0) << c.what;
    EXPECT_EQ(s.m_nCode1, 99) << c.what;
  }
}

TEST(KvtSign, MoreThanThreeTextEntriesReadTheFirstThree) {
  KvtSign sample = SampleSign();
  std::string image = WrittenImage(sample);
  // Offset 8 is the low byte of head[2], the text count, so 3 becomes 5.
  image[8] = 5;
  KvtSign s;
  ASSERT_EQ(ReadImage(s, image), 1);
  EXPECT_EQ(s.m_strText[0], u"Hanako");
}

TEST(KvtSign, AssignCopiesAllSixFields) {
  KvtSign s;
  s.Assign(SampleSign());
  EXPECT_EQ(WrittenImage(s), [] { KvtSign t = SampleSign(); return WrittenImage(t); }());
}

}  // namespace

#include "doc/KvtAccess.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ProtectFixture.h"

namespace {

KvtAccessRecord FixtureRecord(const char* name) {
  std::string bytes = ProtectFixture(name);
  KvtAccessRecord r = {};
  EXPECT_EQ(bytes.size(), sizeof r) << name;
  std::memcpy(&r, bytes.data(), std::min(bytes.size(), sizeof r));
  return r;
}

TEST(KvtAccess, DecodesStoredRecords) {
  struct Case {
    const char* file;
    int result;
    BYTE level[4];
    int32_t flags;
  } cases[] = {
      {"access_enciphered.bin", 1, {10, 20, 30, 40}, 1},
      {"access_plain.bin", 1, {1, 2, 3, 4}, 0},
      {"access_tampered.bin", 0, {200, 200, 200, 200}, 0},
  };
  for (const Case& c : cases) {
    BYTE level[4] = {7, 7, 7, 7};
    int32_t flags = 7;
    EXPECT_EQ(KvtAccessDecode(FixtureRecord(c.file), level, &flags), c.result) << c.file;
    EXPECT_EQ(std::memcmp(level, c.level, 4), 0) << c.file;
    EXPECT_EQ(flags, c.flags) << c.file;
  }
}

TEST(KvtAccess, EditingAnyStoredByteRaisesEveryLevelTo200) {
  const KvtAccessRecord good = FixtureRecord("access_enciphered.bin");
  for (size_t i = 0; i < sizeof good; i += 7) {
    KvtAccessRecord r = good;
    reinterpret_cast<BYTE*>(&r)[i] ^= 0x40;
    BYTE level[4];
    int32_t flags = 5;
    EXPECT_EQ(KvtAccessDecode(r, level, &flags), 0) << i;
    EXPECT_EQ(level[0], 200) << i;
    EXPECT_EQ(level[3], 200) << i;
    EXPECT_EQ(flags, 0) << i;
  }
}

TEST(KvtAccess, EncodingMatchesTheFixtureAndRoundTrips) {
  const BYTE level[4] = {10, 20, 30, 40};
  KvtAccessRecord r = KvtAccessEncode(level, 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r), sizeof r), ProtectFixture("access_enciphered.bin"));
  EXPECT_NE(r.nSize, 148);  // not stored in plain
  BYTE back[4];
  int32_t flags = 0;
  EXPECT_EQ(KvtAccessDecode(r, back, &flags), 1);
  EXPECT_EQ(std::memcmp(back, level, 4), 0);
  EXPECT_EQ(flags, 1);
}

TEST(KvtAccess, SectionIsOneBlockThroughItsDirectoryEntry) {
  const BYTE level[4] = {0, 5, 6, 255};
  HxMemFile f;
  f.Write("0123456789", 10);
  _FILEPTR entry = {};
  ASSERT_EQ(KvtWriteAccessSection(&f, &entry, 4, level, 0x11), 1);
  EXPECT_EQ(entry.count, 1);
  EXPECT_EQ(entry.length, 148);
  EXPECT_EQ(entry.offset, 6);
  EXPECT_EQ(f.GetLength(), 158u);

  BYTE back[4] = {};
  int32_t flags = 0;
  ASSERT_EQ(KvtReadAccessSection(&f, &entry, 4, back, &flags), 1);
  EXPECT_EQ(std::memcmp(back, level, 4), 0);
  EXPECT_EQ(flags, 0x11);
}

TEST(KvtAccess, UnreadableSectionChangesNothing) {
  HxMemFile f;
  FillMemFile(f, ProtectFixture("access_enciphered.bin"));
  struct Case {
    const char* what;
    _FILEPTR entry;
  } cases[] = {
      {"count 2", {2, 0, 148, 0}},
      {"length 147", {1, 0, 147, 0}},
      {"block past the end", {1, 0, 148, 1}},
      {"no block", {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    BYTE level[4] = {1, 2, 3, 4};
    int32_t flags = 9;
    EXPECT_EQ(KvtReadAccessSection(&f, &c.entry, 0, level, &flags), 0) << c.what;
    EXPECT_EQ(level[0], 1) << c.what;
    EXPECT_EQ(level[3], 4) << c.what;
    EXPECT_EQ(flags, 9) << c.what;
  }
}

}  // namespace

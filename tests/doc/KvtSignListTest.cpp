/*
 * Covers the sign list by itself: adding, removing and copying stamps, its encrypted block, and
 * the digest it carries. A block is a 112-byte enciphered head, a plain table of 16 bytes per
 * stamp, and the stamp images. Most tests compare with one fixture block, whose stamps
 * AddFixtureStamps rebuilds in memory. The damage tests alter a single table entry or forge a
 * head, and check how much of the list survives.
 */
#include "doc/KvtSignList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include "ProtectFixture.h"
#include "doc/DocKeys.h"
#include "util/HxCrypt.h"

namespace {

// The digest expected for the three bytes abc in the range test; elsewhere it is just a
// recognizable value to carry through.
const BYTE kAbcSha1[20] = {0xa9, 0x99, 0x3e, 0x36, 0x47, 0x06, 0x81, 0x6a, 0xba, 0x3e,
                           0x25, 0x71, 0x78, 0x50, 0xc2, 0x6c, 0x9c, 0xd0, 0xd8, 0x9d};

// The stamps of tests/data/doc/signlist.bin.
void AddFixtureStamps(KvtSignList& list) {
  // Values and order must match the fixture, because lists are compared by index and the written
  // block byte for byte. The rows include a negative code and empty texts.
  struct {
    int32_t c1, c2;
    int64_t t;
    const char16_t* texts[3];
  } rows[] = {
      {1, 2, 1600000000, {u"alpha", u"beta", u"gamma"}},
      {-5, 65536, 1600000500, {u"", u"x", u""}},
      {0, 0, 1600001000, {u"", u"", u""}},
  };
  for (auto& r : rows) {
    auto s = std::make_unique<KvtSign>();
    s->m_nCode1 = r.c1;
    s->m_nCode2 = r.c2;
    s->m_nTime = r.t;
    for (int i = 0; i < 3; ++i) s->m_strText[i] = r.texts[i];
    list.m_signs.push_back(std::move(s));
  }
  std::memcpy(list.m_digest, kAbcSha1, 20);
}

void ExpectSameList(KvtSignList& a, KvtSignList& b) {
  // A failed ASSERT leaves only this helper, not the calling test, but it keeps the loop from
  // indexing past the shorter list.
  ASSERT_EQ(SignListCount(&a), SignListCount(&b));
  EXPECT_EQ(std::memcmp(a.m_digest, b.m_digest, 20), 0);
  for (int i = 0; i < SignListCount(&a); ++i) {
    KvtSign* x = SignListGet(&a, i);
    KvtSign* y = SignListGet(&b, i);
    EXPECT_EQ(x->m_nCode1, y->m_nCode1) << i;
    EXPECT_EQ(x->m_nCode2, y->m_nCode2) << i;
    EXPECT_EQ(x->m_nTime, y->m_nTime) << i;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(x->m_strText[k], y->m_strText[k]) << i << "/" << k;
  }
}

TEST(KvtSignList, SameIdentityKeepsOneStampUnlessForced) {
  KvtSignList list;
  ASSERT_EQ(AddSignStamp(&list, 1000, 0), 1);
  ASSERT_EQ(AddSignStamp(&list, 2000, 0), 1);
  ASSERT_EQ(SignListCount(&list), 1);
  EXPECT_EQ(SignListGet(&list, 0)->m_nTime, 2000);
  // The last argument forces a new stamp although the identity is the same; without it the stamp
  // at hand only gets the new time.
  ASSERT_EQ(AddSignStamp(&list, 3000, 1), 1);
  ASSERT_EQ(SignListCount(&list), 2);
  EXPECT_EQ(SignListGet(&list, 0)->m_nTime, 2000);
  EXPECT_EQ(SignListGet(&list, 1)->m_nTime, 3000);
  EXPECT_EQ(AddSignStamp(nullptr, 0, 0), 0);
}

TEST(KvtSignList, AnotherIdentityGetsAStampOfItsOwnAndTimeZeroMeansNow) {
  KvtSignList list;
  AddSignStamp(&list, 5, 0);
  // The code is part of the identity, so the changed stamp no longer counts as ours and the next
  // call appends one.
  SignListGet(&list, 0)->m_nCode2 = 4;  // as read from another signer's file
  // Taken before the call, so the stamp can be equal or later but not earlier.
  const int64_t before = std::time(nullptr);
  AddSignStamp(&list, 0, 0);
  ASSERT_EQ(SignListCount(&list), 2);
  EXPECT_EQ(SignListGet(&list, 0)->m_nTime, 5);
  EXPECT_GE(SignListGet(&list, 1)->m_nTime, before);
  EXPECT_EQ(SignListGet(&list, 1)->m_nCode2, 0);
}

TEST(KvtSignList, GetRemoveAndClearStayInsideTheList) {
  KvtSignList list;
  // Forced, since two unforced calls would leave one stamp and nothing to shift when the first is
  // removed.
  AddSignStamp(&list, 1, 1);
  AddSignStamp(&list, 2, 1);
  EXPECT_EQ(SignListGet(&list, -1), nullptr);
  EXPECT_EQ(SignListGet(&list, 2), nullptr);
  EXPECT_EQ(SignListGet(nullptr, 0), nullptr);
  EXPECT_EQ(SignListCount(nullptr), 0);
  EXPECT_EQ(SignListRemove(&list, 2), 0);
  EXPECT_EQ(SignListRemove(nullptr, 0), 0);
  EXPECT_EQ(SignListRemove(&list, 0), 1);
  ASSERT_EQ(SignListCount(&list), 1);
  EXPECT_EQ(SignListGet(&list, 0)->m_nTime, 2);
  SignListClear(&list);
  SignListClear(nullptr);
  EXPECT_EQ(SignListCount(&list), 0);
}

TEST(KvtSignList, CopyTakesStampsAndDigest) {
  KvtSignList a, b;
  AddFixtureStamps(a);
  // The target starts with a stamp of its own, which Copy must replace and not keep.
  AddSignStamp(&b, 9, 1);
  b.Copy(a);
  ExpectSameList(a, b);
  SignListGet(&a, 0)->m_nTime = 1;
  EXPECT_EQ(SignListGet(&b, 0)->m_nTime, 1600000000);  // a deep copy
}

TEST(KvtSignList, ReadsTheFixtureBlockUnderTheBuiltInPassword) {
  HxMemFile f;
  FillMemFile(f, ProtectFixture("signlist.bin"));
  ASSERT_GT(f.GetLength(), 0u);
  KvtSignList read, expected;
  ASSERT_EQ(ReadSignList(&read, &f, static_cast<int64_t>(f.GetLength()), nullptr), 1);
  AddFixtureStamps(expected);
  ExpectSameList(read, expected);
}

TEST(KvtSignList, WritesTheFixtureBlockByteForByte) {
  KvtSignList list;
  AddFixtureStamps(list);
  HxMemFile f;
  ASSERT_EQ(WriteSignList(&list, &f, nullptr), 1);
  // Equal input must give equal bytes, so nothing random and no current time may enter the block.
  EXPECT_EQ(MemFileBytes(f), ProtectFixture("signlist.bin"));
}

TEST(KvtSignList, RoundTripWithACallersCipherAtAnOffset) {
  KvtSignList list, read;
  AddFixtureStamps(list);
  HxCryptEx cipher("pass phrase", 11);
  HxMemFile f;
  // Puts the block at offset 6, so the offsets in the table must count from the start of the block
  // and not of the file. The same cipher object then writes and reads, so no state from writing
  // may disturb the reading.
  f.Write("prefix", 6);
  ASSERT_EQ(WriteSignList(&list, &f, &cipher), 1);
  const uint64_t end = f.GetLength();
  f.Seek(6, CFile::begin);
  ASSERT_EQ(ReadSignList(&read, &f, static_cast<int64_t>(end - 6), &cipher), 1);
  ExpectSameList(list, read);
}

TEST(KvtSignList, AnotherPasswordFailsAtTheHead) {
  KvtSignList list, read;
  AddFixtureStamps(list);
  HxCryptEx right("right", 5), wrong("wrong", 5);
  HxMemFile f;
  WriteSignList(&list, &f, &right);
  f.SeekToBegin();
  EXPECT_EQ(ReadSignList(&read, &f, 0, &wrong), 0);
  EXPECT_EQ(SignListCount(&read), 0);
}

TEST(KvtSignList, EmptyListGivesZeroButItsDigestIsTaken) {
  KvtSignList list, read;
  std::memcpy(list.m_digest, kAbcSha1, 20);
  HxMemFile f;
  WriteSignList(&list, &f, nullptr);
  // With no stamps there is no table, and the head is the whole block.
  EXPECT_EQ(f.GetLength(), 112u);
  f.SeekToBegin();
  // A length of 0 does not stand for an empty block: the head is still read and its digest taken.
  // The result is 0 because there are no stamps, so 0 alone does not prove that the block was
  // unreadable.
  EXPECT_EQ(ReadSignList(&read, &f, 0, nullptr), 0);
  EXPECT_EQ(std::memcmp(read.m_digest, kAbcSha1, 20), 0);
}

// Rewrites the plain table of a block holding the fixture's three stamps.
std::string WithEntry(std::string block, int index, int32_t length, int64_t offset) {
  // Length at the start of the entry, offset 8 bytes in; for index 1 that is 128 and 136. The
  // table is not enciphered, so it can be patched directly, and block is a copy, so the caller's
  // string stays intact.
  std::memcpy(&block[112 + 16 * index], &length, 4);
  std::memcpy(&block[112 + 16 * index + 8], &offset, 8);
  return block;
}

TEST(KvtSignList, DamagedTableEntriesDropOnlyTheirStamp) {
  const std::string block = ProtectFixture("signlist.bin");
  struct Case {
    const char* what;
    int32_t length;
    int64_t offset;
  } cases[] = {
      {"zero length", 0, 160},
      {"negative length", -1, 160},
      {"beyond the block", 100, static_cast<int64_t>(block.size()) - 10},
      {"negative offset", 10, -200},
      {"huge offset", 10, INT64_MAX - 2},
      {"inside the head", 80, 0},
  };
  for (const Case& c : cases) {
    HxMemFile f;
    FillMemFile(f, WithEntry(block, 1, c.length, c.offset));
    KvtSignList read;
    ASSERT_EQ(ReadSignList(&read, &f, static_cast<int64_t>(block.size()), nullptr), 1) << c.what;
    ASSERT_EQ(SignListCount(&read), 2) << c.what;
    EXPECT_EQ(SignListGet(&read, 0)->m_strText[0], u"alpha") << c.what;
    // Entry 1 is dropped and the third stamp moves up to index 1.
    EXPECT_EQ(SignListGet(&read, 1)->m_nTime, 1600001000) << c.what;
  }
}

TEST(KvtSignList, StampCountBeyondTheBlockIsRefused) {
  // A head claiming 100000 stamps, enciphered as the writer would.
  int32_t head[28] = {112, 1, 100000, 0};
  const std::string& key = DocKeySignList();
  HxCryptEx cipher(key.data(), static_cast<int>(key.size()));
  cipher._Encrypt(head, sizeof head, sizeof head);
  HxMemFile f;
  f.Write(head, sizeof head);
  f.Write(std::string(64, '\0').data(), 64);
  f.SeekToBegin();
  KvtSignList read;
  EXPECT_EQ(ReadSignList(&read, &f, 0, nullptr), 0);
  EXPECT_EQ(SignListCount(&read), 0);
}

TEST(KvtSignList, ShortHeadGivesZero) {
  HxMemFile f;
  // One byte less than the 112-byte head.
  FillMemFile(f, ProtectFixture("signlist.bin").substr(0, 111));
  KvtSignList read;
  EXPECT_EQ(ReadSignList(&read, &f, 0, nullptr), 0);
}

TEST(KvtSignList, ComputeDigestCoversTheRangeAndKeepsThePosition) {
  HxMemFile f;
  FillMemFile(f, "xxabcyy");
  f.Seek(5, CFile::begin);
  KvtSignList list;
  // The end is exclusive: bytes 2 to 4 of xxabcyy are abc. The position set to 5 above must be the
  // same afterwards.
  ASSERT_EQ(SignListComputeDigest(&list, &f, 2, 5), 1);
  EXPECT_EQ(std::memcmp(list.m_digest, kAbcSha1, 20), 0);
  EXPECT_EQ(f.GetPosition(), 5u);
  // An empty range is refused and yields no digest.
  EXPECT_EQ(SignListComputeDigest(&list, &f, 5, 5), 0);
  // A range the file does not hold leaves the digest alone.
  EXPECT_EQ(SignListComputeDigest(&list, &f, 2, 50), 0);
  EXPECT_EQ(std::memcmp(list.m_digest, kAbcSha1, 20), 0);
}

TEST(KvtSignList, ComputeDigestReadsInPieces) {
  // 20000 bytes cross the 8000-byte pieces; compare with a one-shot digest.
  std::string bytes(20000, '\0');
  // Three pieces are needed, of 8000, 8000 and 4000 bytes, so both a full and a partial last piece
  // are covered.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  HxMemFile f;
  FillMemFile(f, bytes);
  KvtSignList a, b;
  ASSERT_EQ(SignListComputeDigest(&a, &f, 0, bytes.size()), 1);
  HxCryptEx any("k", 1);
  std::string copy = bytes;
  // Encrypt is called for its side effect: it leaves the digest of the plain bytes in the cipher.
  // The key has no bearing on that digest, and the enciphered output is not used.
  any.Encrypt(bytes.data(), static_cast<int64_t>(bytes.size()), copy.data(), static_cast<int64_t>(copy.size()));
  EXPECT_EQ(std::memcmp(a.m_digest, any.GetDigest(), 20), 0);
}

}  // namespace

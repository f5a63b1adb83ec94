// The header images written by tests/fixtures/make_doc_fixtures.py, which
// computes checksums and scrambling on its own: the C++ readers must read
// them and the C++ writers must write the same bytes (times pinned).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "doc/DocError.h"
#include "doc/LegacyFileHeader.h"
#include "doc/ObjectFileHeader.h"
#include "doc/ObjectFileHeaderV6.h"
#include "util/HxMemFile.h"

namespace {

constexpr int64_t kFixtureTime = 1700000000;

std::vector<BYTE> Fixture(const std::string& name) {
  const char* root = std::getenv("KVT_TEST_DATA");
  std::string path = std::string(root && *root ? root : ".") + "/doc/" + name;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<BYTE> Written(ObjectFileHeader& h) {
  h.PinWriteTime(kFixtureTime);
  HxMemFile f;
  EXPECT_EQ(h.Write(&f), 1);
  return std::vector<BYTE>(f.GetBufferPtr(), f.GetBufferPtr() + f.GetLength());
}

LegacyFileHeader LegacyFixture(const std::string& name) {
  std::vector<BYTE> b = Fixture(name);
  LegacyFileHeader h;
  EXPECT_EQ(b.size(), sizeof h);
  if (b.size() == sizeof h) std::memcpy(&h, b.data(), sizeof h);
  return h;
}

}  // namespace

TEST(DocFixture, EmptyHeader1792ReadsAndIsWrittenByteForByte) {
  std::vector<BYTE> fixture = Fixture("header1792_empty.bin");
  HxMemFile f(fixture.data(), static_cast<unsigned>(fixture.size()), 0, FALSE);
  ObjectFileHeader h;
  int error = 0;
  ASSERT_EQ(h.Read(&f, &error), 1) << error;
  EXPECT_EQ(h.m_nKind, kObjectKindDb);
  EXPECT_EQ(h.m_nVersion, 1792);
  EXPECT_EQ(h.m_texts[0], u"Kvt7App");
  EXPECT_EQ(h.m_times[1], kFixtureTime);
  EXPECT_EQ(f.GetPosition(), fixture.size());

  ObjectFileHeader mine(kObjectKindDb);
  EXPECT_EQ(Written(mine), fixture);
}

TEST(DocFixture, Header1538ReadsAndIsWrittenByteForByte) {
  std::vector<BYTE> fixture = Fixture("header1538.bin");
  HxMemFile f(fixture.data(), static_cast<unsigned>(fixture.size()), 0, FALSE);
  ObjectFileHeaderV6 h;
  int error = 0;
  ASSERT_EQ(h.Read(&f, &error), 1) << error;
  EXPECT_EQ(h.m_nKind, 3);
  EXPECT_EQ(h.m_nVersion, 1538);
  EXPECT_EQ(h.m_texts[0], u"Kvt6App");
  EXPECT_EQ(h.m_texts[4], u"pw1538");
  EXPECT_EQ(h.m_texts[7], u"seven");
  EXPECT_EQ(h.m_nValues[15], 150);
  EXPECT_EQ(h.m_times[0], 111);
  EXPECT_EQ(h.m_times[1], kFixtureTime);
  EXPECT_EQ(h.m_times[3], 333);
  EXPECT_EQ(f.GetPosition(), fixture.size());

  ObjectFileHeaderV6 mine(3);
  mine.SetPassword(u"pw1538");
  mine.m_texts[7] = u"seven";
  for (int i = 0; i < 16; ++i) mine.m_nValues[i] = i * 10;
  mine.m_times[0] = 111;
  mine.m_times[2] = 222;
  mine.m_times[3] = 333;
  EXPECT_EQ(Written(mine), fixture);
}

TEST(DocFixture, TheFormsAreNotConfused) {
  std::vector<BYTE> v1538 = Fixture("header1538.bin");
  HxMemFile f(v1538.data(), static_cast<unsigned>(v1538.size()), 0, FALSE);
  ObjectFileHeader current;
  int error = 0;
  // The image is shorter than a long directory.
  EXPECT_EQ(current.Read(&f, &error), 0);
  EXPECT_EQ(error, KvtErrBadBlock);
  // A long directory read as short entries finds no text and no times; the
  // reader then refuses the version.
  std::vector<BYTE> v1792 = Fixture("header1792_empty.bin");
  HxMemFile g(v1792.data(), static_cast<unsigned>(v1792.size()), 0, FALSE);
  ObjectFileHeaderV6 older;
  EXPECT_EQ(older.Read(&g, &error), 1);
  EXPECT_EQ(older.m_nVersion, 1792);
  EXPECT_TRUE(older.m_texts[0].empty());
  EXPECT_EQ(older.m_times[1], 0);
}

TEST(DocFixture, LegacyChecksumAgreesWithTheScript) {
  for (const char* name : {"legacy_plain.bin", "legacy_protected.bin"}) {
    LegacyFileHeader h = LegacyFixture(name);
    const auto* raw = reinterpret_cast<const BYTE*>(&h);
    EXPECT_EQ(LegacyHeaderChecksum(raw + 16, 480), h.nCheckSum) << name;
  }
}

TEST(DocFixture, PlainLegacyHeaderIsAcceptedWithOrWithoutPassword) {
  for (const char* password : {static_cast<const char*>(nullptr), "", "anything"}) {
    LegacyFileHeader h = LegacyFixture("legacy_plain.bin");
    int error = 0;
    EXPECT_EQ(CheckFileHeader(&h, &error, password), 1) << (password ? password : "null");
    EXPECT_EQ(h.nLevel, 5);
    EXPECT_EQ(h.nFlags, 0x8000);
    LegacyVersionStamp stamp;
    stamp.part[0] = 5;
    stamp.part[1] = 2;
    stamp.part[2] = 2;
    stamp.part[3] = 7;
    EXPECT_EQ(h.CompareVersion(stamp), 0);
  }
}

TEST(DocFixture, ProtectedLegacyHeaderNeedsItsPassword) {
  const LegacyFileHeader stored = LegacyFixture("legacy_protected.bin");
  {
    LegacyFileHeader h = stored;
    int error = 0;
    ASSERT_EQ(CheckFileHeader(&h, &error, "secret"), 1);
    EXPECT_STREQ(h.szName, "Ondrivelia Ver5");
    EXPECT_STREQ(h.szPassword, "secret");
    EXPECT_EQ(h.nLevel, 6);
    EXPECT_EQ(h.version.build, 99u);
  }
  struct Case {
    const char* password;
  } wrong[] = {{"Secret"}, {"secret2"}, {""}, {nullptr}};
  for (const Case& c : wrong) {
    LegacyFileHeader h = stored;
    int error = 0;
    EXPECT_EQ(CheckFileHeader(&h, &error, c.password), 0);
    EXPECT_EQ(error, KvtErrPassword);
    EXPECT_EQ(std::memcmp(&h, &stored, sizeof h), 0) << "the buffer keeps the bytes as read";
  }
}

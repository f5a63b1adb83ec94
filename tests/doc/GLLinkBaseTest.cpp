#include "doc/GLLinkBase.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "doc/BlockFile.h"
#include "util/HxMemFile.h"
#include "util/HxWideText.h"

namespace {
std::vector<BYTE> Image(GLLinkBase& r) {
  HxMemFile f;
  EXPECT_EQ(r.Write(&f), 1);
  return std::vector<BYTE>(f.GetBufferPtr(), f.GetBufferPtr() + f.GetLength());
}
}  // namespace

TEST(GLLinkBase, NewRecordNamesThisUserAndComputer) {
  GLLinkBase r;
  EXPECT_EQ(r.m_nValid, 1);
  EXPECT_FALSE(r.m_strUser.empty());
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  std::string shortHost(host);
  shortHost = shortHost.substr(0, shortHost.find('.'));
  EXPECT_EQ(r.m_strComputer, HxU16FromUtf8(shortHost));
  EXPECT_GT(r.m_nTime, 0);
  EXPECT_EQ(r.m_nValue, 0);
}

TEST(GLLinkBase, ImageLayoutAndRoundTrip) {
  GLLinkBase in;
  in.m_strUser = u"ユーザー";
  in.m_strComputer = u"HOST1";
  in.m_nTime = 123456;
  in.m_nValue = -7;
  std::vector<BYTE> b = Image(in);
  const int64_t dataLength = (4 + 8) + (4 + 10) + 8;
  ASSERT_EQ(b.size(), 416u + dataLength);
  int32_t head[2];
  std::memcpy(head, b.data(), 8);
  EXPECT_EQ(head[0], 416);
  EXPECT_EQ(head[1], 1536);
  _FILEPTR e;
  std::memcpy(&e, b.data() + 32, sizeof e);
  EXPECT_EQ(e.count, 1);
  EXPECT_EQ(e.length, dataLength);
  EXPECT_EQ(e.offset, 416);
  for (int at = 56; at < 416; ++at) ASSERT_EQ(b[at], 0) << at;

  HxMemFile f(b.data(), static_cast<unsigned>(b.size()), 0, FALSE);
  GLLinkBase out;
  out.m_nValid = 0;
  EXPECT_EQ(out.Read(&f, static_cast<int>(b.size())), 1);
  EXPECT_EQ(out.m_nValid, 1);
  EXPECT_EQ(out.m_strUser, in.m_strUser);
  EXPECT_EQ(out.m_strComputer, u"HOST1");
  EXPECT_EQ(out.m_nTime, 123456);
  EXPECT_EQ(out.m_nValue, -7);
}

TEST(GLLinkBase, DataEntryCountZeroKeepsTheValues) {
  GLLinkBase in;
  in.m_strUser = u"someone else";
  std::vector<BYTE> b = Image(in);
  std::memset(b.data() + 32, 0, 4);
  HxMemFile f(b.data(), static_cast<unsigned>(b.size()), 0, FALSE);
  GLLinkBase out;
  std::u16string me = out.m_strUser;
  out.m_nValid = 0;
  EXPECT_EQ(out.Read(&f, 0), 1);
  EXPECT_EQ(out.m_nValid, 1);
  EXPECT_EQ(out.m_strUser, me);
}

TEST(GLLinkBase, BadImagesAreRefused) {
  GLLinkBase in;
  in.m_nValue = 5;
  const std::vector<BYTE> good = Image(in);
  struct Case {
    const char* name;
    size_t at;
    int32_t value;
    size_t keep;
  } cases[] = {
      {"head 415", 0, 415, 0},
      {"short head", 0, 416, 400},
      {"data outside the file", 48, 100000, 0},
      {"data cut short", 0, 416, 0 + 416 + 10},
  };
  for (const Case& c : cases) {
    std::vector<BYTE> b = good;
    std::memcpy(b.data() + c.at, &c.value, 4);
    if (c.keep) b.resize(c.keep);
    HxMemFile f(b.data(), static_cast<unsigned>(b.size()), 0, FALSE);
    GLLinkBase out;
    out.m_nValid = 0;
    EXPECT_EQ(out.Read(&f, 0), 0) << c.name;
    EXPECT_EQ(out.m_nValue, 0) << c.name;
    EXPECT_EQ(out.m_nValid, 0) << c.name;
  }
}

TEST(GLLinkBase, OlderFormWithTheShortEntry) {
  // 288-byte head, _FILEPTR_S at 32, the same data.
  std::vector<BYTE> b(288, 0);
  int32_t size = 288;
  std::memcpy(b.data(), &size, 4);
  HxMemFile data;
  WriteFileString(&data, u"old user", 0);
  WriteFileString(&data, u"OLDPC", 0);
  int32_t values[2] = {99, 3};
  data.Write(values, 8);
  _FILEPTR_S e{static_cast<int32_t>(data.GetLength()), 1, 288};
  std::memcpy(b.data() + 32, &e, sizeof e);
  b.insert(b.end(), data.GetBufferPtr(), data.GetBufferPtr() + data.GetLength());
  HxMemFile f(b.data(), static_cast<unsigned>(b.size()), 0, FALSE);
  GLLinkBase out;
  EXPECT_EQ(out.ReadV6(&f, 0), 1);
  EXPECT_EQ(out.m_strUser, u"old user");
  EXPECT_EQ(out.m_strComputer, u"OLDPC");
  EXPECT_EQ(out.m_nTime, 99);
  EXPECT_EQ(out.m_nValue, 3);
  f.SeekToBegin();
  EXPECT_EQ(out.Read(&f, 0), 0) << "a 288-byte head is not the current form";
}

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "net/NetTestKit.h"
#include "net/filesvc/NetConnectParams.h"
#include "util/HxFile.h"

namespace {

std::string FilePathOf(const std::string& body) {
  for (const auto& [key, value] : nettest::SplitForm(body))
    if (key == "FilePath") return value;
  return {};
}

TEST(NetConnectParams, OpenFetchesThroughTheClientFormOnly) {
  nettest::SettingsScope settings;
  nettest::RecordingService service([](const InetTestRequest& r) {
    InetTestReply reply;
    reply.body = nettest::Deflate("file " + FilePathOf(r.body));
    return reply;
  });
  NetConnectParams p;
  // A URL without request flags is the client form even with a direct server.
  p.SetClientParams(service.WUrl("/svc/main.aspx").c_str(), nullptr, nullptr, u"org.kvt", 0);
  p.SetDirectParams(u"127.0.0.1", 9, u"name", u"org.kvt");
  ASSERT_EQ(p.GetForm(), 1);
  std::unique_ptr<CFile> file(p.Open(nullptr, 0, nullptr));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->GetPosition(), 0u);
  EXPECT_EQ(nettest::FileBytes(file.get()), "file org.kvt");
  file.reset(p.Open(u"sub/x.nav", 0, nullptr));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(nettest::FileBytes(file.get()), "file sub%2Fx.nav");
  EXPECT_EQ(service.Requests().size(), 2u);

  // The request form does not speak plain http (unless allowed), and a
  // direct path with "$" is never asked for: nothing is sent.
  NetConnectParams request;
  request.SetRequestParams(service.WUrl("/svc/main.aspx").c_str(), u"u", u"p", u"org.kvt", nullptr, 2);
  EXPECT_EQ(request.Open(nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(request.m_nLastError, NetConnectParams::kErrNoSession);
  NetConnectParams direct;
  direct.SetDirectParams(u"127.0.0.1", 9, u"name", u"a$b.kvt");
  EXPECT_EQ(direct.GetForm(), 9);
  EXPECT_EQ(direct.Open(nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(service.Requests().size(), 2u);
}

TEST(NetConnectParams, EmptyReplyIsNoFile) {
  nettest::SettingsScope settings;
  nettest::RecordingService service([](const InetTestRequest&) { return InetTestReply{}; });
  NetConnectParams p;
  p.SetClientParams(service.WUrl("/svc").c_str(), u"u", u"p", u"org.kvt", 0);
  EXPECT_EQ(p.Open(nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(p.DownloadByHttpClient(u"", 1, nullptr), nullptr);
}

TEST(NetConnectParams, ModesAndParameters) {
  struct Case {
    uint32_t request, connection;
    int clientMode;
    uint32_t requestMode;
    int lock;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0}, {0, 0x10000, 0, 0, 1}, {1, 0, 1, 0, 0}, {2, 0x10000, 2, 0, 1}, {2, 0x30000, 3, 0, 1},
  };
  for (const Case& c : cases) {
    NetConnectParams p;
    p.m_strUrl = u"http://h/s";
    p.m_nRequestFlags = c.request;
    p.m_nConnectionFlags = c.connection;
    EXPECT_EQ(p.GetClientMode(), c.clientMode) << c.request << " " << c.connection;
    EXPECT_EQ(p.GetRequestMode(), c.requestMode);
    EXPECT_EQ(p.IsLockMode(), c.lock);
  }
  NetConnectParams p;
  p.m_strComment = u"kept";
  p.SetClientParams(u"http://h/s", u"u", nullptr, u"o", 0x10000);
  std::u16string url, user, password, org, comment;
  uint32_t flags = 0;
  EXPECT_EQ(p.GetClientParams(url, user, password, org, flags), 1);
  EXPECT_EQ(p.m_strComment, u"kept");
  EXPECT_EQ(flags, 0x10000u);
  EXPECT_EQ(p.GetRequestParams(url, user, password, org, comment, flags), 0);
  p.SetDirectParams(u"server", 7, nullptr, u"o");  // not all given: unchanged
  EXPECT_EQ(p.m_nDirectPort, 0);
}

TEST(NetConnectParams, CommandPageOfAServiceUrl) {
  EXPECT_EQ(NetConnectParams::CommandUrl(u"http://h/svc/main.aspx"), u"http://h/svc/command.ashx");
  EXPECT_EQ(NetConnectParams::CommandUrl(u"/main.aspx"), u"/main.aspx");
  EXPECT_EQ(NetConnectParams::CommandUrl(u"main.aspx"), u"main.aspx");
}

// The binary block: written and read back it gives the seven texts and three
// numbers; a block whose first word is not 304, or a text entry reaching past
// the block, is refused and leaves the record as it was.
TEST(NetConnectParams, BinaryBlockRoundTripAndRefusals) {
  NetConnectParams p;
  p.m_strOrgPath = u"maps/p.kvt";
  p.m_strDirectServer = u"files.example";
  p.m_strDirectName = u"name";
  p.m_nDirectPort = 7001;
  p.m_strUrl = u"http://h/svc/main.aspx";
  p.m_strUserName = u"hanako";
  p.m_strPasswd = u"s3cret";
  p.m_strComment = u"東京";
  p.m_nConnectionFlags = 0x30000;
  p.m_nRequestFlags = 2;
  HxFile file(HxFile::typeMemory);
  p.Write(&file);
  const std::string bytes = nettest::FileBytes(&file);
  ASSERT_GE(bytes.size(), 304u);
  EXPECT_EQ(bytes.find("hanako"), std::string::npos);  // the texts are scrambled
  const auto readBack = [](const std::string& b, NetConnectParams& into) {
    HxFile in(HxFile::typeMemory);
    in.Write(b.data(), static_cast<unsigned>(b.size()));
    in.SeekToBegin();
    return into.Read(&in, static_cast<int>(b.size()));
  };
  NetConnectParams back;
  ASSERT_EQ(readBack(bytes, back), 1);
  EXPECT_EQ(back.m_strOrgPath, p.m_strOrgPath);
  EXPECT_EQ(back.m_strDirectServer, p.m_strDirectServer);
  EXPECT_EQ(back.m_strDirectName, p.m_strDirectName);
  EXPECT_EQ(back.m_strUrl, p.m_strUrl);
  EXPECT_EQ(back.m_strUserName, p.m_strUserName);
  EXPECT_EQ(back.m_strPasswd, p.m_strPasswd);
  EXPECT_EQ(back.m_strComment, p.m_strComment);
  EXPECT_EQ(back.m_nDirectPort, 7001);
  EXPECT_EQ(back.m_nConnectionFlags, 0x30000u);
  EXPECT_EQ(back.m_nRequestFlags, 2u);
  std::string wrongSize = bytes;
  wrongSize[0] = 0x31;  // 305 as its first word
  wrongSize[1] = 1;
  NetConnectParams kept;
  kept.m_strUrl = u"kept";
  EXPECT_EQ(readBack(wrongSize, kept), 0);
  EXPECT_EQ(kept.m_strUrl, u"kept");
  EXPECT_EQ(readBack(bytes.substr(0, bytes.size() - 2), kept), 0);  // the last text cut short
  EXPECT_EQ(kept.m_strUrl, u"kept");
}

TEST(NetConnectParams, XmlFormKeepsThePasswordEnciphered) {
  NetConnectParams p;
  p.SetClientParams(u"http://h/svc/main.aspx", u"hanako", u"s3cret <&>", u"maps/p.kvt", 0x30000);
  p.m_strComment = u"a & b";
  p.m_nRequestFlags = 0;
  HxTestDir dir;
  HxFile file(HxFile::typePlain);
  ASSERT_TRUE(file.Open(dir.WPath("n.xml").c_str(), CFile::modeCreate | CFile::modeReadWrite));
  ASSERT_EQ(p.WriteXmlFile(&file), 1);
  const std::string text = nettest::FileBytes(&file);
  EXPECT_NE(text.find("<NetConnectParams>"), std::string::npos) << text;
  EXPECT_NE(text.find("<Connection Flags=\"196608\"/>"), std::string::npos) << text;
  EXPECT_EQ(text.find("s3cret"), std::string::npos);
  file.SeekToBegin();
  NetConnectParams back;
  ASSERT_EQ(back.ReadXmlFile(&file, 0), 1);
  EXPECT_EQ(back.m_strUrl, p.m_strUrl);
  EXPECT_EQ(back.m_strUserName, u"hanako");
  EXPECT_EQ(back.m_strPasswd, u"s3cret <&>");
  EXPECT_EQ(back.m_strOrgPath, u"maps/p.kvt");
  EXPECT_EQ(back.m_strComment, u"a & b");
  EXPECT_EQ(back.m_nConnectionFlags, 0x30000u);
  // Under another record key the password does not come back.
  nettest::SettingsScope settings;
  HxConfWriteString(u"NetConnectParams", u"RecordKey", u"Another key of twenty");
  file.SeekToBegin();
  NetConnectParams other;
  ASSERT_EQ(other.ReadXmlFile(&file, 0), 1);
  EXPECT_NE(other.m_strPasswd, u"s3cret <&>");
}

}  // namespace

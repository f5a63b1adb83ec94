// The proxy settings and TLS against real servers: nginx serves files and
// terminates TLS (a test CA made at start) in front of the fake file
// service; tinyproxy is the proxy, and its log shows which requests it saw.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "net/FakeFileService.h"
#include "net/NetServers.h"
#include "net/NetTestKit.h"
#include "net/http/HttpReader.h"
#include "net/filesvc/NetConnectParams.h"
#include "net/http/HxHttpClient.h"
#include "util/HxFile.h"
#include "util/HxWideText.h"

using nettest::RecordingService;
using nettest::SettingsScope;

namespace {

class ProxyTls : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(access("/usr/sbin/nginx", X_OK), 0) << "nginx is missing: run scripts/install-deps.sh";
    ASSERT_EQ(access("/usr/bin/tinyproxy", X_OK), 0) << "tinyproxy is missing: run scripts/install-deps.sh";
    ASSERT_EQ(access("/usr/bin/openssl", X_OK), 0) << "openssl is missing: run scripts/install-deps.sh";
    const std::filesystem::path dir = m_settings.Dir().Path();
    std::filesystem::create_directories(dir / "www");
    nettest::WriteText(dir / "www" / "city.kvt", std::string(20000, 'c'));
    m_ca = std::make_unique<nettest::TestCa>(dir / "ca");
    ASSERT_TRUE(m_ca->Ok()) << nettest::ReadText(dir / "ca" / "sign.out");
    m_nginx = std::make_unique<nettest::Nginx>(dir / "nginx", dir / "www", m_ca.get(), m_service.Port());
    ASSERT_TRUE(m_nginx->Up()) << nettest::ReadText(dir / "nginx" / "nginx.out");
    m_proxy = std::make_unique<nettest::Tinyproxy>(dir / "proxy");
    ASSERT_TRUE(m_proxy->Up()) << nettest::ReadText(dir / "proxy" / "tinyproxy.out");
    HxConfWriteString(u"Inet", u"CaFile", HxU16FromUtf8(m_ca->Ca()).c_str());
  }

  void UseProxy(const char16_t* bypass) {
    HxConfWriteInt(u"InternetSession", u"AccessType", 3);
    HxConfWriteString(u"InternetSession", u"ProxyName",
                      HxU16FromUtf8("127.0.0.1:" + std::to_string(m_proxy->Port())).c_str());
    HxConfWriteString(u"InternetSession", u"ProxyBypass", bypass);
  }

  std::u16string TlsUrl(const std::string& path) const {
    return HxU16FromUtf8("https://127.0.0.1:" + std::to_string(m_nginx->TlsPort()) + path);
  }
  std::u16string StaticUrl(const std::string& path) const {
    return HxU16FromUtf8("http://127.0.0.1:" + std::to_string(m_nginx->StaticPort()) + path);
  }

  // One reader run into a memory file: the result, with the body and the status.
  int Fetch(const std::u16string& url, const char16_t* body, std::string* bytes, int* status) {
    HttpReader reader(u"KvtHxHttpRequest.7", nullptr, nullptr);
    reader.m_strUrl = url;
    reader.m_strPostData = body ? body : u"";
    HxFile target(HxFile::typeMemory);
    const int result = reader.Request(&target, nullptr);
    *bytes = nettest::FileBytes(&target);
    *status = reader.m_nStatus;
    return result;
  }

  SettingsScope m_settings;
  nettest::FakeFileService m_service;
  std::unique_ptr<nettest::TestCa> m_ca;
  std::unique_ptr<nettest::Nginx> m_nginx;
  std::unique_ptr<nettest::Tinyproxy> m_proxy;
};

TEST_F(ProxyTls, NamedProxyCarriesPlainAndTlsRequests) {
  UseProxy(u"");
  std::string bytes;
  int status = 0;
  ASSERT_EQ(Fetch(StaticUrl("/city.kvt"), nullptr, &bytes, &status), 1) << status;
  EXPECT_EQ(bytes, std::string(20000, 'c'));
  ASSERT_EQ(Fetch(TlsUrl("/svc/command.ashx"), u"GetSession=1", &bytes, &status), 1) << status;
  EXPECT_EQ(bytes, "SID-0123456789");
  const std::string log = m_proxy->Log();
  EXPECT_NE(log.find("GET http://127.0.0.1:" + std::to_string(m_nginx->StaticPort()) + "/city.kvt"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("CONNECT 127.0.0.1:" + std::to_string(m_nginx->TlsPort())), std::string::npos) << log;
  // The download client takes the same road.
  theHttpClient.LoadSettings();
  m_service.Put("a.kvt", "client form");
  int clientStatus = 0;
  std::unique_ptr<CFile> file(theHttpClient.Download(TlsUrl("/svc/main.aspx").c_str(), u"", u"", 0, u"a.kvt", nullptr,
                                                     nullptr, nullptr, &clientStatus));
  ASSERT_NE(file, nullptr) << clientStatus;
  EXPECT_EQ(nettest::FileBytes(file.get()), "client form");
  EXPECT_EQ(nettest::CountOf(m_proxy->Log(), "CONNECT 127.0.0.1:" + std::to_string(m_nginx->TlsPort())), 2);
  // So does the session client's log-in.
  HxHttpRequest client;
  ASSERT_EQ(client.GetSession(TlsUrl("/svc/main.aspx").c_str()), 1);
  ASSERT_EQ(client.Login(TlsUrl("/svc/command.ashx").c_str(), u"user", u"pass"), 1);
  EXPECT_EQ(m_service.LoginPassword(), nettest::Utf16Bytes(u"pass"));
  EXPECT_EQ(nettest::CountOf(m_proxy->Log(), "CONNECT 127.0.0.1:" + std::to_string(m_nginx->TlsPort())), 4);
}

TEST_F(ProxyTls, RequestFormProjectLoadsOverHttpsThenFromTheCache) {
  HxConfWriteString(u"HxHttpRequest", u"CacheDir", HxU16FromUtf8(m_settings.Dir().Path("cache")).c_str());
  HxHttpRequest::ResetCacheState();
  const std::string project(70000, 'p');
  m_service.Put("/maps/city.kvt", project);
  NetConnectParams p;
  p.SetRequestParams(TlsUrl("/svc/main.aspx").c_str(), u"user", u"pass", u"/maps/city.kvt", nullptr, 2);
  std::unique_ptr<CFile> file(p.Open(nullptr, 0, nullptr));
  ASSERT_NE(file, nullptr) << p.m_nLastError;
  EXPECT_TRUE(nettest::FileBytes(file.get()) == project);
  NetConnectParams again;
  again.SetRequestParams(TlsUrl("/svc/main.aspx").c_str(), u"user", u"pass", u"/maps/city.kvt", nullptr, 2);
  const size_t before = m_service.Requests().size();
  file.reset(again.Open(nullptr, 0, nullptr));
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(nettest::FileBytes(file.get()) == project);
  // A new record logs in again; the file comes from the cache.
  EXPECT_EQ(m_service.Requests().size(), before + 2);
  EXPECT_EQ(m_service.Count("getFileData=1"), 1);
  HxHttpRequest::ResetCacheState();
}

TEST_F(ProxyTls, BypassListAndDirectAccessGoAroundTheProxy) {
  UseProxy(u"localhost; 127.0.0.1");
  std::string bytes;
  int status = 0;
  ASSERT_EQ(Fetch(TlsUrl("/svc/command.ashx"), u"GetSession=1", &bytes, &status), 1) << status;
  ASSERT_EQ(Fetch(StaticUrl("/city.kvt"), nullptr, &bytes, &status), 1) << status;
  // Direct access ignores the environment's proxy too.
  HxConfWriteInt(u"InternetSession", u"AccessType", 1);
  const std::string proxy = "http://127.0.0.1:" + std::to_string(m_proxy->Port());
  setenv("https_proxy", proxy.c_str(), 1);
  setenv("no_proxy", "", 1);
  const int direct = Fetch(TlsUrl("/svc/command.ashx"), u"GetSession=1", &bytes, &status);
  unsetenv("https_proxy");
  unsetenv("no_proxy");
  EXPECT_EQ(direct, 1) << status;
  const std::string log = m_proxy->Log();
  EXPECT_EQ(log.find("CONNECT 127.0.0.1"), std::string::npos) << log;
  EXPECT_EQ(log.find("GET http"), std::string::npos) << log;
}

TEST_F(ProxyTls, CertificateOfAnotherAuthorityFails) {
  HxConfWriteString(u"Inet", u"CaFile", HxU16FromUtf8(m_ca->OtherCa()).c_str());
  std::string bytes;
  int status = 0;
  EXPECT_EQ(Fetch(TlsUrl("/svc/command.ashx"), u"GetSession=1", &bytes, &status), 0);
  EXPECT_EQ(status, 12045);
  EXPECT_TRUE(bytes.empty());
  EXPECT_TRUE(m_service.Requests().empty());
}

}  // namespace

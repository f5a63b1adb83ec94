// The reader's user name and password against nginx asking for them on two
// loopback hosts (127.0.0.1 and 127.0.0.2, one port): they go only to the
// host the reader was opened on, and over http only with `AllowPlainAuth`.
// nginx logs the user of every request.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "net/NetServers.h"
#include "shape/kml/KmlHttpGet.h"
#include "shape/kml/KmlReader.h"
#include "tests/coord/ToolRunner.h"
#include "util/HxConf.h"
#include "util/HxWideText.h"

namespace fs = std::filesystem;

namespace {

std::string Doc(const std::string& body) { return "<kml><Document><name>D</name>" + body + "</Document></kml>"; }
std::string Point(const std::string& name) {
  return "<Placemark><name>" + name + "</name><Point><coordinates>1,2</coordinates></Point></Placemark>";
}
std::string LinkTo(const std::string& href) {
  return "<NetworkLink><name>L</name><Link><href>" + href + "</href></Link></NetworkLink>";
}

class KmlCredentials : public ::testing::Test {
protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() / ("kml_auth_" + std::to_string(getpid()));
    fs::remove_all(m_dir);
    for (const char* sub : {"www", "logs", "body", "proxy", "fastcgi", "uwsgi", "scgi"})
      fs::create_directories(m_dir / sub);
    ASSERT_EQ(access("/usr/sbin/nginx", X_OK), 0) << "nginx is missing: run scripts/install-deps.sh";
    bool ok = false;
    const std::string hash = RunTool({"openssl", "passwd", "-apr1", "secret"}, "", ok);
    ASSERT_TRUE(ok) << hash;
    nettest::WriteText(m_dir / "htpasswd", "kml:" + hash);
    const std::string d = m_dir.string() + "/";
    const auto start = [&](const std::vector<int>& ports) {
      const std::string port = std::to_string(ports[0]);
      nettest::WriteText(m_dir / "nginx.conf",
                         "daemon off;\nmaster_process off;\npid " + d + "nginx.pid;\nerror_log " + d +
                             "logs/error.log;\nevents { worker_connections 64; }\nhttp {\n"
                             "  log_format who '$host $remote_user \"$request\" $status';\n  access_log " + d +
                             "logs/access.log who;\n  client_body_temp_path " + d + "body;\n  proxy_temp_path " + d +
                             "proxy;\n  fastcgi_temp_path " + d + "fastcgi;\n  uwsgi_temp_path " + d +
                             "uwsgi;\n  scgi_temp_path " + d + "scgi;\n"
                             "  server {\n    listen 127.0.0.1:" + port + ";\n    listen 127.0.0.2:" + port +
                             ";\n    root " + d + "www;\n    auth_basic \"kml\";\n    auth_basic_user_file " + d +
                             "htpasswd;\n  }\n}\n");
      nettest::WriteText(m_dir / "www" / "top.kml",
                         Doc(Point("top") + LinkTo("near.kml") + LinkTo("http://127.0.0.2:" + port + "/far.kml")));
      return std::make_unique<testproc::Child>(
          std::vector<std::string>{"/usr/sbin/nginx", "-p", m_dir.string(), "-c", (m_dir / "nginx.conf").string()},
          m_dir / "nginx.out");
    };
    nettest::WriteText(m_dir / "www" / "near.kml", Doc(Point("near")));
    nettest::WriteText(m_dir / "www" / "far.kml", Doc(Point("far")));
    std::vector<int> ports;
    m_nginx = testproc::StartOnFreePorts(ports, 1, start, {m_dir / "nginx.out", m_dir / "logs" / "error.log"});
    ASSERT_TRUE(m_nginx) << nettest::ReadText(m_dir / "nginx.out");
    m_port = ports[0];
    m_ini = m_dir / "settings.ini";
    HxConfSetTarget(HxU16FromUtf8(m_ini.string()).c_str());
  }
  void TearDown() override {
    HxConfSetTarget(u"@None");
    m_nginx.reset();
    fs::remove_all(m_dir);
  }
  std::string Log() {
    m_nginx.reset();  // stops the server, so its log is complete
    return nettest::ReadText(m_dir / "logs" / "access.log");
  }
  std::u16string Top() const { return HxU16FromUtf8("http://127.0.0.1:" + std::to_string(m_port) + "/top.kml"); }

  fs::path m_dir, m_ini;
  int m_port = 0;
  std::unique_ptr<testproc::Child> m_nginx;
};

size_t Placemarks(const KmlReader& r) {
  size_t n = 0;
  for (const KmlContainer& c : r.m_containers) n += c.placemarks.size();
  return n;
}

TEST_F(KmlCredentials, OnlyTheFirstHostGetsThem) {
  HxConfWriteInt(u"KMLImport", u"AllowPlainAuth", 1);
  KmlReader r;
  r.SetCredentials(u"kml", u"secret");
  ASSERT_EQ(r.Open(Top(), nullptr), 1);
  EXPECT_EQ(Placemarks(r), 2u);  // top and near; far asks for a password it is not given
  const std::string log = Log();
  EXPECT_EQ(nettest::CountOf(log, "127.0.0.1 kml \"GET /top.kml"), 1) << log;
  EXPECT_EQ(nettest::CountOf(log, "127.0.0.1 kml \"GET /near.kml"), 1) << log;
  EXPECT_EQ(nettest::CountOf(log, "127.0.0.2 kml"), 0) << log;
  EXPECT_EQ(nettest::CountOf(log, "127.0.0.2 - \"GET /far.kml HTTP/1.1\" 401"), 1) << log;
}

TEST_F(KmlCredentials, NotOverPlainHttpWithoutTheSetting) {
  KmlReader r;
  r.SetCredentials(u"kml", u"secret");
  EXPECT_EQ(r.Open(Top(), nullptr), 0);
  const std::string log = Log();
  EXPECT_EQ(nettest::CountOf(log, " kml "), 0) << log;
  EXPECT_EQ(nettest::CountOf(log, "127.0.0.1 - \"GET /top.kml HTTP/1.1\" 401"), 1) << log;
}

TEST(KmlHttpGetTest, OriginsAndSchemes) {
  EXPECT_EQ(KmlUrlOrigin(u"http://Example.org/a/b.kml"), "http://example.org:80");
  EXPECT_EQ(KmlUrlOrigin(u"https://u:p@example.org:8443/x"), "https://example.org:8443");
  EXPECT_EQ(KmlUrlOrigin(u"https://[::1]/x"), "https://[::1]:443");
  EXPECT_EQ(KmlUrlOrigin(u"ftp://example.org/x"), "");
  std::vector<uint8_t> body;
  EXPECT_EQ(KmlHttpGet(body, u"ftp://127.0.0.1/x.kml", u"u", u"p", 1024), 0);
  EXPECT_EQ(KmlHttpGet(body, u"file:///etc/passwd", u"", u"", 1024), 0);
}

}  // namespace

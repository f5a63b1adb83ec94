// KML network links over HTTP, from nginx on a loopback port: a document
// opened by its address, a relative link against that address, a KMZ
// unpacked from an answer, a 404 that adds nothing, and a self-link and an
// A -> B -> A loop each fetched once.
#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "net/NetServers.h"
#include "shape/kml/KmlReader.h"
#include "util/HxConf.h"
#include "util/HxWideText.h"

namespace {

namespace fs = std::filesystem;

std::string Doc(const std::string& body) { return "<kml><Document><name>D</name>" + body + "</Document></kml>"; }
std::string Point(const std::string& name) {
  return "<Placemark><name>" + name + "</name><Point><coordinates>1,2</coordinates></Point></Placemark>";
}
std::string LinkTo(const std::string& href) {
  return "<NetworkLink><name>L</name><Link><href>" + href + "</href></Link></NetworkLink>";
}

size_t Placemarks(const KmlReader& r) {
  size_t n = 0;
  for (const KmlContainer& c : r.m_containers) n += c.placemarks.size();
  return n;
}

class KmlNet : public ::testing::Test {
protected:
  void SetUp() override {
    HxConfSetTarget(u"@None");
    const char* tmp = std::getenv("KVT_TEST_TMP");
    m_dir = fs::path(tmp ? tmp : "/tmp") / ("kml_net_" + std::to_string(getpid()));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir / "www" / "a");
    ASSERT_EQ(access("/usr/sbin/nginx", X_OK), 0) << "nginx is missing: run scripts/install-deps.sh";
  }
  void TearDown() override { fs::remove_all(m_dir); }
  void Start() {
    m_nginx = std::make_unique<nettest::Nginx>(m_dir / "nginx", m_dir / "www", nullptr, 0);
    ASSERT_TRUE(m_nginx->Up()) << nettest::ReadText(m_dir / "nginx" / "nginx.out");
    m_base = "http://127.0.0.1:" + std::to_string(m_nginx->StaticPort()) + "/";
  }
  void Put(const std::string& name, const std::string& text) { nettest::WriteText(m_dir / "www" / name, text); }
  std::string Log() {
    m_nginx.reset();  // stops the server, so its log is complete
    return nettest::ReadText(m_dir / "nginx" / "logs" / "access.log");
  }
  fs::path m_dir;
  std::unique_ptr<nettest::Nginx> m_nginx;
  std::string m_base;
};

}  // namespace

TEST_F(KmlNet, RelativeLinksKmzAndMissingDocuments) {
  Put("top.kml", Doc(Point("top") + LinkTo("a/doc.kml") + LinkTo("gone.kml") + LinkTo("pack.kmz")));
  Put("a/doc.kml", Doc(Point("a")));
  {
    const std::string kmz = (m_dir / "www" / "pack.kmz").string();
    zipFile zip = zipOpen64(kmz.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    zip_fileinfo fi{};
    const std::string inner = Doc(Point("packed"));
    zipOpenNewFileInZip(zip, "doc.kml", &fi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6);
    zipWriteInFileInZip(zip, inner.data(), static_cast<unsigned>(inner.size()));
    zipCloseFileInZip(zip);
    zipClose(zip, nullptr);
  }
  Start();
  KmlReader r;
  ASSERT_EQ(r.Open(HxU16FromUtf8(m_base + "top.kml"), nullptr), 1);
  EXPECT_EQ(Placemarks(r), 3u);  // top, a, packed; the 404 adds nothing
  EXPECT_EQ(r.m_strBase, HxU16FromUtf8(m_base));
  const std::string log = Log();
  EXPECT_EQ(nettest::CountOf(log, "GET /a/doc.kml"), 1) << log;
  EXPECT_EQ(nettest::CountOf(log, "GET /gone.kml"), 1) << log;
  EXPECT_EQ(nettest::CountOf(log, "GET /pack.kmz"), 1) << log;
}

TEST_F(KmlNet, SelfLinksAndLoopsAreFetchedOnce) {
  Put("self.kml", Doc(Point("s") + LinkTo("self.kml")));
  Put("A.kml", Doc(Point("a") + LinkTo("B.kml")));
  Put("B.kml", Doc(Point("b") + LinkTo("A.kml")));
  Start();
  KmlReader self;
  ASSERT_EQ(self.Open(HxU16FromUtf8(m_base + "self.kml"), nullptr), 1);
  EXPECT_EQ(Placemarks(self), 1u);
  KmlReader loop;
  ASSERT_EQ(loop.Open(HxU16FromUtf8(m_base + "A.kml"), nullptr), 1);
  EXPECT_EQ(Placemarks(loop), 2u);
  const std::string log = Log();
  EXPECT_EQ(nettest::CountOf(log, "GET /self.kml"), 1) << log;
  EXPECT_EQ(nettest::CountOf(log, "GET /A.kml"), 1) << log;
  EXPECT_EQ(nettest::CountOf(log, "GET /B.kml"), 1) << log;
}

// The commercial provider's form: a login over https (nginx with a test CA
// in front of a fake provider) grants the key that tile paths carry.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "image/KvtImage.h"
#include "net/NetServers.h"
#include "net/NetTestKit.h"
#include "util/HxLog.h"
#include "web/WebTestKit.h"
#include "web/wmts/KvtWMTSclient.h"

using webtest::W;

namespace {

constexpr double kHalf = 20037508.34278925;

class Provider : public ::testing::Test {
protected:
  void SetUp() override {
    const std::filesystem::path dir = settings.Dir().Path();
    BITMAPINFOHEADER* dib = webtest::ColourTile(4, 64);
    ASSERT_TRUE(webtest::WritePng(settings.Dir().Path("tile.png"), dib));
    std::free(dib);
    tile = webtest::ReadText(settings.Dir().Path("tile.png"));
    std::filesystem::create_directories(dir / "www");
    ca = std::make_unique<nettest::TestCa>(dir / "ca");
    ASSERT_TRUE(ca->Ok());
    nginx = std::make_unique<nettest::Nginx>(dir / "nginx", dir / "www", ca.get(), service.Port());
    ASSERT_TRUE(nginx->Up());
    HxConfWriteString(u"Inet", u"CaFile", W(ca->Ca()).c_str());
    HxConfWriteString(u"WMTS", u"ProviderHost", W(service.Url("/")).c_str());
    HxConfWriteString(u"WMTS", u"ProviderLogin", W("https://127.0.0.1:" + std::to_string(nginx->TlsPort()) + "/").c_str());
    HxLogOpen(settings.Dir().WPath("engine.log").c_str(), 9);
  }
  void TearDown() override { HxLogClose(); }

  std::unique_ptr<KvtWMTSclient> Client(const std::u16string& user, const std::u16string& pass) {
    auto c = std::make_unique<KvtWMTSclient>();
    WmtsLayer l;
    l.id = u"base";
    l.formats = {u"image/png"};
    l.tileSetIds = {u"EPSG3857"};
    c->m_layers = {l};
    WmtsTileMatrixSet s;
    s.id = u"EPSG3857";
    s.crs = u"EPSG:3857";
    for (int z = 0; z < 6; ++z) {
      WmtsTileMatrix m;
      m.id = W(std::to_string(z));
      m.matrixWidth = m.matrixHeight = 1 << z;
      m.topLeft = _FPOINT(-kHalf, kHalf);
      s.matrices.push_back(m);
    }
    c->m_tileSets = {s};
    c->m_strBaseUrl = W(service.Url("/images/wmts/"));
    c->m_strUser = user;
    c->m_strPass = pass;
    c->SetupFrame();
    return c;
  }
  int Count(const std::string& what) {
    int n = 0;
    for (const InetTestRequest& r : service.Requests()) n += r.target.find(what) != std::string::npos;
    return n;
  }

  webtest::SettingsScope settings;
  std::string tile;
  std::atomic<int> keyNumber{1};
  nettest::RecordingService service{[this](const InetTestRequest& r) {
    InetTestReply reply;
    if (r.target.rfind("/auth/Validate/", 0) == 0) {
      if (r.target.find("/wrong/") != std::string::npos) reply.status = "401 Unauthorized";
      else reply.body = "{\"authorizeKey\":\"KEY" + std::to_string(keyNumber.load()) + "\"}";
    } else if (r.target.find("/KEY") != std::string::npos) {
      reply.body = tile;
    } else {
      reply.status = "404 Not Found";
    }
    return reply;
  }};
  std::unique_ptr<nettest::TestCa> ca;
  std::unique_ptr<nettest::Nginx> nginx;
};

}  // namespace

TEST_F(Provider, LoginKeyTilesAndCacheNames) {
  auto c = Client(u"user x", u"p@ss/word");
  KvtImage* image = c->FetchTile(28, 12, 5);
  ASSERT_TRUE(image) << webtest::N(c->m_strLastError);
  EXPECT_EQ(c->m_strAuthorizeKey, u"KEY1");
  EXPECT_EQ(Count("/auth/Validate/user%20x/p%40ss%2Fword/"), 1);
  EXPECT_EQ(Count("/images/wmts/1.0.0/base/default/KEY1/EPSG3857/5/12/28.png"), 1);
  // The key is asked once per client.
  ASSERT_TRUE(c->FetchTile(27, 12, 5));
  EXPECT_EQ(Count("/auth/Validate/"), 1);

  // A failed login gives no tile and is tried again at the next one.
  auto bad = Client(u"wrong", u"x");
  EXPECT_EQ(bad->FetchTile(28, 12, 5), nullptr);
  EXPECT_EQ(bad->FetchTile(28, 13, 5), nullptr);
  EXPECT_EQ(Count("/auth/Validate/wrong/"), 2);

  // A new key finds the tiles fetched under the old one by their cache name.
  keyNumber = 2;
  auto later = Client(u"user x", u"p@ss/word");
  ASSERT_TRUE(later->FetchTile(28, 12, 5));
  EXPECT_EQ(later->m_strAuthorizeKey, u"KEY2");
  EXPECT_EQ(Count("/KEY2/"), 0);

  // The login address, with the password in it, is in no log line and no error.
  HxLogFlush();
  const std::string log = webtest::ReadText(settings.Dir().Path("engine.log"));
  EXPECT_EQ(log.find("Validate"), std::string::npos) << log;
  EXPECT_EQ(log.find("p%40ss"), std::string::npos);
  EXPECT_EQ(webtest::N(bad->m_strLastError).find("Validate"), std::string::npos);
}

TEST_F(Provider, JpegTilesAskForTheJpgWord) {
  auto c = Client(u"user x", u"p@ss/word");
  c->m_layers[0].formats = {u"image/jpeg"};
  c->m_strCurImgType = u"image/jpeg";
  c->FetchTile(28, 12, 5);  // the fake answers a PNG body, which a .jpg file does not take
  EXPECT_EQ(Count("/images/wmts/1.0.0/base/default/KEY1/EPSG3857/5/12/28.jpg"), 1);
  EXPECT_EQ(Count(".png"), 0);
}

TEST_F(Provider, LoginOnlyOverHttps) {
  HxConfWriteString(u"WMTS", u"ProviderLogin", W(service.Url("/")).c_str());
  auto c = Client(u"user", u"secret");
  EXPECT_EQ(c->FetchTile(28, 12, 5), nullptr);
  EXPECT_EQ(Count("/auth/Validate/"), 0);
}

// A picture of "KvtSv1.Auto" whose project has WMS layers that fail: the
// picture is still made, GetMessage tells the page which layer failed and
// why, and the daily log has one line per failing layer per picture. A
// hostile server's answer of another size than asked is refused from its
// header, before it is decoded.
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "AutoTestKit.h"
#include "layer/KvtLayer.h"
#include "platform/com/OleCoerce.h"
#include "platform/inet/InetTestServer.h"
#include "project/KvtMgr.h"
#include "render/paint/PaintDrawers.h"
#include "render/paint/drawers/WmsDrawer.h"
#include "server/CKvtSvAuto.h"
#include "support/PngBomb.h"
#include "util/HxConf.h"
#include "web/WebTestKit.h"
#include "web/wms/KvtWMSclient.h"
#include "web/wms/WmsTestKit.h"

using namespace autotest;

namespace {

struct WmsLayer {
  const char16_t* title;
  std::u16string url;
  const char16_t* name;
};

// A project of one degree layer over longitude 130..140, latitude 30..40,
// with the WMS layers.
bool SaveWmsProject(const std::string& path, const std::vector<WmsLayer>& clients) {
  KvtMgr project(1);
  auto* layer = new KvtLayer;
  layer->SetTitle(u"LL");
  layer->SetCoordType(2);
  layer->SetJgd(1);
  layer->SetBounds(_FRECT(130, 30, 140, 40));
  layer->SetScaleDenomi(25000);
  project.AddLayer(layer);
  project.SetBaseLayer(0, 1);
  for (const WmsLayer& w : clients) {
    auto c = std::make_unique<KvtWMSclient>();
    c->Title = w.title;
    c->BaseUrl = w.url;
    c->m_aLayerNames = {w.name};
    project.GetWmsClients().push_back(std::move(c));
  }
  int error = 0;
  return project.Save(U16(path), &error) != 0;
}

class AutoWebLayers : public ::testing::Test {
protected:
  void SetUp() override {
    ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    // The server module's start-up registers every drawer; the test
    // programs' start-up leaves the furniture out. The WMS drawer draws
    // only for projects with WMS layers, which no other test here has.
    PaintDrawers::RegisterDefault(PaintOp::kWmsLayers, DrawWmsLayers);
    server = std::make_unique<wmstest::MapServerWms>(settings.Dir().Path("ms"));
    ASSERT_TRUE(server->Up()) << "MapServer, fcgiwrap or nginx did not start";
    HxConfWriteString(u"Wms", u"CacheFolder", settings.Dir().WPath("cache").c_str());
    dir = TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_TRUE(SaveWmsProject(dir + "/web.kvt", {{u"Quadrants", server->Url("/wms"), u"quadrants"},
                                                   {u"Missing", server->Url("/wms"), u"nosuchlayer"},
                                                   {u"Gone", webtest::W("http://127.0.0.1:" + std::to_string(gone.Port()) + "/wms"),
                                                    u"quadrants"}}));
  }
  void Open(AutoObject& page) {
    page.Put(u"DataPath", Text(U16(dir).c_str()));
    page.Put(u"DataFileName", Text(u"web.kvt"));
    page.Put(u"width", Int(200));
    page.Put(u"height", Int(200));
    page.Put(u"bits", Int(24));
    page.Call(u"SetViewRect", {Num(132), Num(32), Num(138), Num(38)});
  }
  int LinesAbout(const std::string& title) const {
    int n = 0;
    for (const std::string& line : log.Lines())
      n += line.find("Web layer not drawn: WMS " + title + ":") != std::string::npos;
    return n;
  }
  webtest::SettingsScope settings;
  std::unique_ptr<wmstest::MapServerWms> server;
  testproc::ClosedPort gone;
  LogCapture log;
  std::string dir;
};

TEST_F(AutoWebLayers, APictureWithFailingLayersSucceedsAndSaysWhy) {
  AutoObject page;
  Open(page);
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    VARIANT made = page.Call(u"MakePicture");
    EXPECT_EQ(made.vt, VT_BOOL);
    EXPECT_TRUE(made.boolVal);
    VARIANT message = page.Call(u"GetMessage");
    ASSERT_EQ(message.vt, VT_BSTR);
    const std::string text = Utf8(message.bstrVal);
    VariantClear(&message);
    EXPECT_NE(text.find("WMS Missing: LayerNotDefined: "), std::string::npos) << text;
    EXPECT_NE(text.find("WMS Gone: "), std::string::npos) << text;
    EXPECT_EQ(text.find("Quadrants"), std::string::npos) << text;
    // One line a failing layer a picture.
    EXPECT_EQ(LinesAbout("Missing"), round);
    EXPECT_EQ(LinesAbout("Gone"), round);
    EXPECT_EQ(LinesAbout("Quadrants"), 0);
    // The working layer is in the picture.
    VARIANT bytes = page.Call(u"GetImage");
    std::vector<BYTE> png;
    ASSERT_EQ(VariantToBytes(bytes, png), S_OK);
    VariantClear(&bytes);
    DecodedPicture picture;
    ASSERT_TRUE(DecodePng(std::string(png.begin(), png.end()), picture));
    EXPECT_EQ(picture.Pixel(50, 50), 0x0000FFu);   // north-west: blue
    EXPECT_EQ(picture.Pixel(150, 150), 0x00FF00u); // south-east: green
  }
}

// A server that answers every GetMap with a PNG whose header says 30000 x
// 30000 (900 MB of pixels in a 1 MB file): the answer is refused from its
// header, the page is told why, nothing of it is kept in the cache, and the
// picture is made without the layer.
TEST(AutoHostileWms, AnAnswerOfAnotherSizeIsRefusedFromItsHeader) {
  ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
  PaintDrawers::RegisterDefault(PaintOp::kWmsLayers, DrawWmsLayers);
  webtest::SettingsScope settings;
  HxConfWriteString(u"Wms", u"CacheFolder", settings.Dir().WPath("cache").c_str());
  const std::string bomb = testpng::GreyBomb(30000, 30000);
  std::atomic<int> asked{0};
  std::string sizes;
  std::mutex lock;
  InetTestServer hostile([&](const InetTestRequest& r) {
    ++asked;
    {
      std::lock_guard<std::mutex> hold(lock);
      const size_t w = r.target.find("WIDTH="), h = r.target.find("HEIGHT=");
      if (w != std::string::npos && h != std::string::npos)
        sizes += r.target.substr(w + 6, r.target.find('&', w) - w - 6) + "x" +
                 r.target.substr(h + 7, r.target.find('&', h) - h - 7) + " ";
    }
    InetTestReply reply;
    reply.body = bomb;
    reply.extraHeaders = "Content-Type: image/png\r\n";
    return reply;
  });
  const std::string dir = TempDir("AnAnswerOfAnotherSizeIsRefusedFromItsHeader");
  ASSERT_TRUE(SaveWmsProject(dir + "/web.kvt", {{u"Hostile", webtest::W(hostile.Url("/wms")), u"quadrants"}}));
  AutoObject page;
  page.Put(u"DataPath", Text(U16(dir).c_str()));
  page.Put(u"DataFileName", Text(u"web.kvt"));
  page.Put(u"width", Int(256));
  page.Put(u"height", Int(256));
  page.Put(u"bits", Int(24));
  page.Call(u"SetViewRect", {Num(132), Num(32), Num(138), Num(38)});
  VARIANT made = page.Call(u"MakePicture");
  EXPECT_EQ(made.vt, VT_BOOL);
  EXPECT_TRUE(made.boolVal);
  EXPECT_GE(asked.load(), 1);
  VARIANT message = page.Call(u"GetMessage");
  ASSERT_EQ(message.vt, VT_BSTR);
  const std::string text = Utf8(message.bstrVal);
  VariantClear(&message);
  std::string asked_size;
  {
    std::lock_guard<std::mutex> hold(lock);
    asked_size = sizes.substr(0, sizes.find(' '));
  }
  const std::string w = asked_size.substr(0, asked_size.find('x')), h = asked_size.substr(asked_size.find('x') + 1);
  EXPECT_NE(text.find("WMS Hostile: the server answered a picture of 30000 x 30000 where " + w + " x " + h +
                      " was asked"),
            std::string::npos)
      << text << " (asked " << sizes << ")";
  // Nothing of the answer stays in the cache.
  std::error_code ec;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(settings.Dir().Path("cache"), ec))
    EXPECT_FALSE(entry.is_regular_file()) << entry.path();
}

}  // namespace

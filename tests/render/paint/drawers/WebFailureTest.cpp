// Every way a web layer fails is told: an exception report, an HTTP error,
// a refused connection, a server that stalls past the time-out, a page
// instead of a picture, a coordinate system no conversion reaches. Each
// failing client leaves one readable reason in the paint's notes, and the
// clients that work still draw.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "../PaintFixture.h"
#include "render/paint/drawers/FurnitureDrawers.h"
#include "util/HxConf.h"
#include "web/WebTestKit.h"
#include "web/wms/KvtWMSclient.h"
#include "web/wms/WmsTestKit.h"
#include "web/wmts/WmtsTestKit.h"

namespace web_failure_test {
using webtest::N;
using webtest::W;

// The fixture keeps a working map server beside several ways to fail, and every test goes the same
// way: add clients to the project, call Paint, then read the notes the painter's session holds.
class WebFailures : public ::testing::Test {
protected:
  // A fatal assertion here skips the test body, so no test runs without both servers up.
  void SetUp() override {
    ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    // Loopback requests must bypass any proxy set in the environment, so NO_PROXY is set before
    // the first server starts.
    server = std::make_unique<wmstest::MapServerWms>(settings.Dir().Path("ms"));
    ASSERT_TRUE(server->Up()) << "MapServer, fcgiwrap or nginx did not start";
    const std::filesystem::path www = settings.Dir().Path("www");
    std::filesystem::create_directories(www);
    // The temporary stream closes at the end of this statement, so the page is on disk before
    // nginx starts. Its title and body text come back in the reason expected for the "html"
    // client.
    std::ofstream(www / "page.html") << "<!DOCTYPE html><html><head><title>Portal</title></head>"
                                        "<body><h1>Please sign in</h1><p>The map service moved.</p></body></html>";
    nginx = std::make_unique<webtest::TileNginx>(settings.Dir().Path("nginx"), www);
    ASSERT_TRUE(nginx->Up());
    HxConfWriteString(u"Wms", u"CacheFolder", settings.Dir().WPath("cache").c_str());
    // The stalled client waits for this time-out, so it bounds how long the paint is held up.
    HxConfWriteInt(u"Inet", u"ReadTimeout", 1000);
    auto* layer = new KvtLayer;
    layer->SetTitle(u"LL");
    layer->SetCoordType(2);
    layer->SetJgd(1);
    layer->SetBounds(_FRECT(130, 30, 140, 40));
    layer->SetScaleDenomi(25000);
    layer->ClearModified();
    project.AddLayer(layer);
    project.SetBaseLayer(0, 1);
    base = layer;
    RegisterFurnitureDrawers(painter.Drawers());
  }
  // The list holds pointers, so the returned reference stays good when later calls make it grow.
  // The order of calls is the drawing order the tests rely on.
  KvtWMSclient& Add(const std::u16string& title, const std::u16string& url, const char16_t* layerName = u"quadrants",
                    const char16_t* srs = u"EPSG:4326") {
    auto c = std::make_unique<KvtWMSclient>();
    c->Title = title;
    c->BaseUrl = url;
    c->SRS = srs;
    c->m_aLayerNames = {layerName};
    project.GetWmsClients().push_back(std::move(c));
    return *project.GetWmsClients().back();
  }
  // Runs the one drawer operation without a full paint, so the transform and the base layer are
  // set up by hand first. WMTS clients are reached through the same operation. Each call replaces
  // the picture, so the painter has to be attached again to the new canvas.
  void Paint() {
    picture = std::make_unique<PaintPicture>(240, 240);
    const _FRECT device(0, 0, 240, 240);
    const HxRotRect view(135, 35, 6, 6);
    ASSERT_EQ(painter.Attach(picture->Canvas(), &project, &view, &device, &device, 0.0, 96, 1000000), 1);
    painter.UpdateTransform();
    painter.BeginLayer(base);
    ASSERT_EQ(painter.Drawers().Run(PaintOp::kWmsLayers, painter.MakeDrawArgs()), 1);
  }
  std::u16string ReasonOf(const std::u16string& title) const {
    for (const PaintWebNote& n : painter.Session().WebNotes().All())
      if (n.who == u"WMS " + title) return n.reason;
    // A client without a note gives this text, which then shows in the failure message.
    return u"(none)";
  }

  // Declared first and so destroyed last: the servers below work in folders under its directory.
  webtest::SettingsScope settings;
  std::unique_ptr<wmstest::MapServerWms> server;
  std::unique_ptr<webtest::TileNginx> nginx;
  webtest::SilentPort stall;
  testproc::ClosedPort closed;
  KvtMgr project{1};
  KvtLayer* base = nullptr;
  KvtPaint painter;
  std::unique_ptr<PaintPicture> picture;
};

TEST_F(WebFailures, EachFailingClientSaysWhyAndTheOthersStillDraw) {
  Add(u"good", server->Url("/wms"));
  Add(u"exception", server->Url("/wms"), u"nosuchlayer");
  Add(u"http", nginx->Url("e500/wms"));
  Add(u"closed", W("http://127.0.0.1:" + std::to_string(closed.Port()) + "/wms"));
  Add(u"stall", W("http://127.0.0.1:" + std::to_string(stall.Port()) + "/wms"));
  Add(u"html", nginx->Url("page.html"));
  // Server and layer are those of "good"; only the coordinate system differs, so the failure can't
  // come from the server.
  Add(u"system", server->Url("/wms"), u"quadrants", u"EPSG:27700");
  Paint();
  const PaintWebNotes& notes = painter.Session().WebNotes();
  // Seven clients, six notes: the working one leaves none.
  EXPECT_EQ(notes.All().size(), 6u) << N(notes.Text());
  struct Expect {
    const char16_t* title;
    const char* words;
  } expected[] = {
      {u"exception", "LayerNotDefined: msWMSLoadGetMapParams(): WMS server error. Invalid layer(s) given in the LAYERS parameter."},
      {u"http", "the server answered HTTP 500: 500 Internal Server Error"},
      {u"closed", "onnect"},
      {u"stall", "the server gave no answer in time"},
      {u"html", "the answer is not a picture: Portal Please sign in The map service moved."},
      {u"system", "the coordinate system EPSG:27700 cannot be converted"},
  };
  // The words need only occur somewhere in the reason; "onnect" fits both "Connect" and "connect".
  for (const Expect& e : expected)
    EXPECT_NE(N(ReasonOf(e.title)).find(e.words), std::string::npos) << N(e.title) << ": " << N(ReasonOf(e.title));
  // A line feed (0x0A) or tab copied from a server's answer would fail here.
  for (const PaintWebNote& n : notes.All())
    for (char16_t c : n.reason) EXPECT_GE(c, 0x20) << N(n.who);
  // The working client is drawn (the first of the list ends on top).
  EXPECT_EQ(picture->Pixel(60, 60), wmstest::kNW);
  // The two points are the middles of the upper left and lower right quarters of the 240 x 240
  // picture.
  EXPECT_EQ(picture->Pixel(180, 180), wmstest::kSE);
  // A paint starts its notes afresh; no member of a shared client was written.
  for (const auto& c : project.GetWmsClients()) EXPECT_TRUE(c->m_strLastError.empty()) << N(c->Title);
}

TEST_F(WebFailures, ManyPiecesOfOneClientGiveOneReason) {
  // The picture is 240 pixels wide, so a limit of 100 splits the client's request into pieces.
  HxConfWriteInt(u"SystemEnvMgr", u"MaxWMSpx", 100);
  Add(u"closed", W("http://127.0.0.1:" + std::to_string(closed.Port()) + "/wms"));
  Paint();
  ASSERT_EQ(painter.Session().WebNotes().All().size(), 1u);
  // Painting again keeps one.
  Paint();
  ASSERT_EQ(painter.Session().WebNotes().All().size(), 1u);
}

TEST_F(WebFailures, AWmtsTileThatIsNotAPictureIsTold) {
  // The placeholders sit in the query, so each tile address leads to the same HTML page.
  project.GetWmtsClients().push_back(
      wmtstest::WebMercatorClient(u"tiles", nginx->Url("page.html?{TileMatrix}/{TileCol}/{TileRow}")));
  Paint();
  // Stops the test before entry 0 is read from an empty list. ReasonOf can't serve here, as it
  // looks for the "WMS " prefix.
  ASSERT_EQ(painter.Session().WebNotes().All().size(), 1u);
  EXPECT_EQ(N(painter.Session().WebNotes().All()[0].who), "WMTS tiles");
  EXPECT_NE(N(painter.Session().WebNotes().All()[0].reason).find("not a picture"), std::string::npos);
}

}  // namespace web_failure_test

// A picture of "KvtSv1.Auto" whose project has WMS layers that fail: the
// picture is still made, GetMessage tells the page which layer failed and
// why, and the daily log has one line per failing layer per picture. A
// hostile server's answer of another size than asked is refused from its
// header, before it is decoded. A layer shown at 1:50,000,000 and smaller is
// asked for and drawn in views wider than half the globe. A page run by
// `kvtsv run` under its time limit, whose web layers answer slowly, late or
// with 404 and 500, answers in its time with what arrived and names what did
// not in GetMessage and the log.
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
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
#include "support/ChildProcess.h"
#include "support/PngBomb.h"
#include "support/TestPaths.h"
#include "util/HxConf.h"
#include "web/WebTestKit.h"
#include "web/wms/KvtWMSclient.h"
#include "web/wms/WmsTestKit.h"
#include "web/wmts/WmtsTestKit.h"

using namespace autotest;

namespace {
namespace fs = std::filesystem;

struct WmsLayer {
  const char16_t* title;
  std::u16string url;
  const char16_t* name;
  float smallestDenomi = 0;  // shown at this scale and smaller (0: at every scale)
};

// A project of one degree layer over longitude 130..140, latitude 30..40
// (or the bounds given), with the WMS layers.
// The project's base layer: degrees (JGD2000) over the bounds.
void AddDegreeLayer(KvtMgr& project, const _FRECT& bounds) {
  auto* layer = new KvtLayer;
  layer->SetTitle(u"LL");
  layer->SetCoordType(2);
  layer->SetJgd(1);
  layer->SetBounds(bounds);
  layer->SetScaleDenomi(25000);
  project.AddLayer(layer);
  project.SetBaseLayer(0, 1);
}

bool SaveWmsProject(const std::string& path, const std::vector<WmsLayer>& clients,
                    const _FRECT& bounds = _FRECT(130, 30, 140, 40)) {
  KvtMgr project(1);
  AddDegreeLayer(project, bounds);
  for (const WmsLayer& w : clients) {
    auto c = std::make_unique<KvtWMSclient>();
    c->Title = w.title;
    c->BaseUrl = w.url;
    c->m_aLayerNames = {w.name};
    if (w.smallestDenomi > 0) {
      c->m_scaleCtrl.Ctrl = 1;
      c->m_scaleCtrl.MaxDenomi = w.smallestDenomi;
    }
    project.GetWmsClients().push_back(std::move(c));
  }
  int error = 0;
  return project.Save(U16(path), &error) != 0;
}

// Points the object at the project, the picture's size and the view.
void OpenView(AutoObject& page, const std::string& dir, const char16_t* file, int w, int h, const _FRECT& view) {
  page.Put(u"DataPath", Text(U16(dir).c_str()));
  page.Put(u"DataFileName", Text(file));
  page.Put(u"width", Int(w));
  page.Put(u"height", Int(h));
  page.Put(u"bits", Int(24));
  page.Call(u"SetViewRect", {Num(view.x1), Num(view.y1), Num(view.x2), Num(view.y2)});
}

// The picture the object made last.
bool PictureOf(AutoObject& page, DecodedPicture& picture) {
  VARIANT bytes = page.Call(u"GetImage");
  std::vector<BYTE> png;
  const bool got = VariantToBytes(bytes, png) == S_OK;
  VariantClear(&bytes);
  return got && DecodePng(std::string(png.begin(), png.end()), picture);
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
  void Open(AutoObject& page) { OpenView(page, dir, u"web.kvt", 200, 200, _FRECT(132, 32, 138, 38)); }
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
    DecodedPicture picture;
    ASSERT_TRUE(PictureOf(page, picture));
    EXPECT_EQ(picture.Pixel(50, 50), 0x0000FFu);   // north-west: blue
    EXPECT_EQ(picture.Pixel(150, 150), 0x00FF00u); // south-east: green
  }
}

// The picture of a view of the equator 800 pixels wide: at 90 degrees it is
// 1:47,300,000 (the layer stays out and is not asked for), at 270 degrees
// 1:142,000,000 and at 360 degrees 1:189,000,000 (it is asked for once and
// its north-west quadrant, 130..135 E, 35..40 N, is drawn where it lies).
TEST_F(AutoWebLayers, ALayerShownAtSmallScalesIsDrawnInViewsWiderThanHalfTheGlobe) {
  ASSERT_TRUE(SaveWmsProject(dir + "/small.kvt", {{u"Small scales", server->Url("/wms"), u"quadrants", 50e6f}},
                             _FRECT(-180, -60, 180, 60)));
  struct Case {
    double degrees;
    bool drawn;
  };
  int asked = 0;
  for (const Case& c : {Case{90, false}, Case{270, true}, Case{360, true}}) {
    SCOPED_TRACE(c.degrees);
    AutoObject page;
    const double half = c.degrees / 2;
    OpenView(page, dir, u"small.kvt", 800, 400, _FRECT(-half, -half / 2, half, half / 2));
    VARIANT made = page.Call(u"MakePicture");
    EXPECT_TRUE(made.vt == VT_BOOL && made.boolVal);
    if (c.drawn) ++asked;
    EXPECT_EQ(server->Count("LAYERS=quadrants"), asked);
    DecodedPicture picture;
    ASSERT_TRUE(PictureOf(page, picture));
    const double perPx = c.degrees / 800;
    const int x = static_cast<int>((132.5 + half) / perPx), y = static_cast<int>((half / 2 - 37.5) / perPx);
    if (c.drawn)
      EXPECT_EQ(picture.Pixel(x, y), 0x0000FFu) << x << "," << y;
    else if (x < 800)
      EXPECT_NE(picture.Pixel(x, y), 0x0000FFu) << x << "," << y;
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
  OpenView(page, dir, u"web.kvt", 256, 256, _FRECT(132, 32, 138, 38));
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

namespace {

// Makes the picture of the view and writes "<answer>made|message</answer>",
// a line end and the picture.
const char kSlowLayerPage[] = R"js(var map = Server.CreateObject("KvtSv1.Auto");
map.DataPath = Request("dir");
map.DataFileName = Request("project");
map.width = Number(Request("w"));
map.height = Number(Request("h"));
map.bits = 24;
map.SetViewRect(Number(Request("x1")), Number(Request("y1")), Number(Request("x2")), Number(Request("y2")));
var made = map.MakePicture();
Response.ContentType = "application/octet-stream";
Response.Write("<answer>" + made + "|" + map.GetMessage() + "</answer>\n");
if (made) Response.BinaryWrite(map.GetImage());
)js";

// A page host's folder: the page, the module's settings (WMS pieces of at
// most 150 pixels, the daily log beside them).
class SlowLayerPage : public ::testing::Test {
protected:
  void SetUp() override {
    ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    dir = TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(fs::path(dir) / "module");
    std::ofstream(fs::path(dir) / "page.js") << kSlowLayerPage;
    std::ofstream(fs::path(dir) / "module" / "KvtSv1.ini")
        << "[SystemEnvMgr]\r\nMaxWMSpx=150\r\n[Inet]\r\nReadTimeout=60000\r\n"
        << "[Wms]\r\nCacheFolder=" << dir << "/cache\r\n";
  }
  // Runs the page on the project under a limit of `seconds`: the page's
  // answer, its exit status in *status, its picture in `picture`.
  std::string Run(const std::string& project, int w, int h, const _FRECT& view, int seconds, int* status,
                  DecodedPicture& picture) {
    auto num = [](double v) {
      char text[32];
      std::snprintf(text, sizeof text, "%.6f", v);
      return std::string(text);
    };
    const fs::path out = fs::path(dir) / "answer.txt";
    *status = testproc::Run({kKvtsvPath, "run", dir + "/page.js", "dir=" + dir, "project=" + project,
                             "w=" + std::to_string(w), "h=" + std::to_string(h), "x1=" + num(view.x1),
                             "y1=" + num(view.y1), "x2=" + num(view.x2), "y2=" + num(view.y2), "--page-seconds",
                             std::to_string(seconds), "--module-dir", dir + "/module"},
                            out);
    const std::string text = SlurpFile(out.string());
    const size_t open = text.find("<answer>"), close = text.find("</answer>\n");
    if (open == std::string::npos || close == std::string::npos || close < open) return "(no answer) " + text;
    if (!DecodePng(text.substr(close + 10), picture)) return "(no picture) " + text.substr(0, close);
    return text.substr(open + 8, close - open - 8);
  }
  // The daily log of the module's folder.
  std::string Log() const {
    std::string all;
    for (const auto& entry : fs::directory_iterator(fs::path(dir) / "module"))
      if (entry.path().filename().string().rfind("KvtSv1-", 0) == 0) all += SlurpFile(entry.path().string());
    return all;
  }
  std::string dir;
};

}  // namespace

// A view of 240 x 120 pixels in two WMS pieces: the west one answers at
// once, the east one only after 40 s. A page limit of 6 s.
TEST_F(SlowLayerPage, AWmsPieceLaterThanThePageIsToldAndTheRestDrawn) {
  const fs::path bodies = fs::path(dir) / "bodies";
  fs::create_directories(bodies);
  webtest::SlowHttp server([&](const std::string& path) {
    webtest::SlowHttp::Answer a;
    std::string bbox = webtest::QueryParam(path, "BBOX");
    for (char& ch : bbox)
      if (ch == ',' || ch == '%') ch = ' ';
    double x1 = 0;
    std::sscanf(bbox.c_str(), "%lf", &x1);
    const bool west = x1 < 134;
    a.delayMs = west ? 0 : 40000;
    a.body = webtest::SolidPngBytes(bodies, std::stoi(webtest::QueryParam(path, "WIDTH")), std::stoi(webtest::QueryParam(path, "HEIGHT")),
                                    west ? 255 : 0, 0, west ? 0 : 255);
    return a;
  });
  ASSERT_TRUE(SaveWmsProject(dir + "/pieces.kvt", {{u"slow", server.Url("/wms"), u"any"}}));
  int status = -1;
  DecodedPicture picture;
  const std::string answer = Run("pieces.kvt", 240, 120, _FRECT(132, 33.5, 138, 36.5), 6, &status, picture);
  EXPECT_EQ(status, 0) << answer;
  std::string paths;
  for (const std::string& path : server.Asked()) paths += path + "\n";
  EXPECT_EQ(server.Asked().size(), 2u) << paths;
  EXPECT_EQ(answer.rfind("true|", 0), 0u) << answer;
  const std::string told = "WMS slow: 1 of 2 pieces did not arrive: the server gave no answer in time";
  EXPECT_NE(answer.find(told), std::string::npos) << answer;
  EXPECT_NE(Log().find("Web layer not drawn: " + told), std::string::npos) << Log();
  EXPECT_EQ(picture.Pixel(60, 60), 0xFF0000u);
  EXPECT_EQ(picture.Pixel(180, 60), 0xFFFFFFu);
}

// A project of one degree layer and a WMTS layer "tiles" in Web Mercator
// whose tiles are at `url`/{TileMatrix}/{TileCol}/{TileRow}.png.
bool SaveTileProject(const std::string& path, const std::u16string& url) {
  KvtMgr project(1);
  AddDegreeLayer(project, _FRECT(100, 0, 170, 60));
  project.GetWmtsClients().push_back(
      wmtstest::WebMercatorClient(u"tiles", url + u"/{TileMatrix}/{TileCol}/{TileRow}.png"));
  int error = 0;
  return project.Save(U16(path), &error) != 0;
}

// A WMTS layer whose view needs nine tiles or more, each taking 2 s (one
// after another they would pass the page's limit of 10 s): every tile is
// drawn and nothing is told. Then every third column answers 404 and the
// next 500: the message and the log name the layer, how many tiles are
// missing and both answers, and the slow tiles are drawn.
TEST_F(SlowLayerPage, TilesAnsweringSlowlyOr404Or500AreDrawnOrToldInThePagesTime) {
  const fs::path bodies = fs::path(dir) / "bodies";
  fs::create_directories(bodies);
  const std::string png = webtest::SolidPngBytes(bodies, 256, 256, 0, 160, 0);
  for (const bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "404 and 500" : "each slow");
    const auto lost = [failing](int col) { return failing && col % 3 != 2; };
    webtest::SlowHttp server([&](const std::string& path) {
      int z = 0, col = 0, row = 0;
      std::sscanf(path.c_str(), "/tiles/%d/%d/%d.png", &z, &col, &row);
      webtest::SlowHttp::Answer a;
      if (!lost(col)) {
        a.delayMs = 2000;
        a.body = png;
      } else {
        a.status = col % 3 == 0 ? 404 : 500;
        a.type = "text/html";
        a.body = "<html><body>no tile</body></html>";
      }
      return a;
    });
    const std::string project = failing ? "failing.kvt" : "slow.kvt";
    ASSERT_TRUE(SaveTileProject(dir + "/" + project, server.Url("/tiles")));
    int status = -1;
    DecodedPicture picture;
    const std::string answer = Run(project, 600, 600, _FRECT(132.5, 32.5, 138.5, 38.5), 10, &status, picture);
    EXPECT_EQ(status, 0) << answer;
    EXPECT_EQ(answer.rfind("true|", 0), 0u) << answer;
    int asked = 0, missing = 0;
    std::string paths;
    for (const std::string& path : server.Asked()) {
      paths += path + "\n";
      int z = 0, col = 0, row = 0;
      if (std::sscanf(path.c_str(), "/tiles/%d/%d/%d.png", &z, &col, &row) != 3) continue;
      ++asked;
      missing += lost(col);
    }
    ASSERT_GE(asked, 9) << "the view should need nine tiles or more";
    EXPECT_EQ(static_cast<size_t>(asked), server.Asked().size()) << paths;
    // The tiles that arrived are drawn.
    int green = 0;
    for (int y = 5; y < 600; y += 10)
      for (int x = 5; x < 600; x += 10) green += picture.Pixel(x, y) == 0x00A000u;
    if (!failing) {
      EXPECT_EQ(answer, "true|");
      EXPECT_EQ(green, 60 * 60);
      continue;
    }
    EXPECT_GT(green, 0);
    const std::string told = "WMTS tiles: " + std::to_string(missing) + " of " + std::to_string(asked) +
                             " tiles did not arrive: ";
    const std::string log = Log();
    const size_t line = log.find("Web layer not drawn: " + told);
    ASSERT_NE(line, std::string::npos) << log;
    const std::string logged = log.substr(line, log.find('\n', line) - line);
    EXPECT_NE(answer.find(told), std::string::npos) << answer;
    for (const char* code : {"404", "500"}) {
      EXPECT_NE(answer.find(std::string("the server answered HTTP ") + code), std::string::npos) << answer;
      EXPECT_NE(logged.find(std::string("the server answered HTTP ") + code), std::string::npos) << logged;
    }
  }
}

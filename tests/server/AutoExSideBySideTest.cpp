// Pictures of one cached project painted side by side: sixteen threads of
// "KvtSv1.AutoEx" pages on the world sample, extended by a second display
// mode that lays an XYZ tile background from nginx on loopback under the
// countries. The requests are mixed: pictures at three sizes in both display
// modes, searches, tips, quick shapes a session adds and draws, an edit of the
// shared project every 100 requests (a layer's display value written back as
// it was, alone), a save every 100 (over the project's own file and under
// another name by turns) and the project's file replaced by the same map
// half-way. Meanwhile the settings file is rewritten over and over: the same
// settings under a new comment, and now and then emptied, cut short or
// removed for a moment, each followed by a reload as an operator's SIGHUP
// asks.
// Every answer equals the one a single thread gave before.
//
// The ThreadSanitizer build runs 400 requests in all, the ordinary
// sanitizer build 320 (their CPU time is the CI's); KVT_LOAD_REQUESTS sets
// another total: `KVT_LOAD_REQUESTS=2000 make tsan` is the long run (about
// 1,300 CPU-seconds).
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "AutoExTestKit.h"
#include "ServerTestKit.h"
#include "project/KvtDispMode.h"
#include "layer/KvtLayer.h"
#include "project/KvtDispModeRecords.h"
#include "project/KvtMgr.h"
#include "render/paint/PaintDrawers.h"
#include "render/paint/drawers/WebTileDrawer.h"
#include "server/MgrCacheServ.h"
#include "util/HxConf.h"
#include "util/HxWideText.h"
#include "web/WebTestKit.h"
#include "web/cjbk/CJCatalogue.h"
#include "web/cjbk/CJMapSet.h"
#include "web/cjbk/KvtCJBK.h"
#include "web/cjbk/TileCache.h"

using namespace autotest;
using namespace extest;

namespace {

namespace fs = std::filesystem;

constexpr int kThreads = 16;
constexpr int kTileZooms = 4;  // tiles of zoom 0 to 3 on the server
constexpr int kQuickShapeModeCode = 33;  // dispModeLong: the quick shapes switch

VARIANT No() {
  VARIANT v;
  v.vt = VT_BOOL;
  v.boolVal = VARIANT_FALSE;
  return v;
}

int TotalRequests() {
  if (const char* env = std::getenv("KVT_LOAD_REQUESTS"); env && *env) return std::max(kThreads, std::atoi(env));
#if defined(__SANITIZE_THREAD__)
  return 400;
#else
  return 320;
#endif
}

struct Size {
  int w, h;
};
const Size kSizes[] = {{96, 48}, {192, 96}, {320, 160}};
struct View {
  double cx, cy, dx, dy;
};
const View kViews[] = {{0, 0, 360, 180}, {130, -25, 60, 30}, {15, 50, 40, 20}};
const char16_t* const kModes[] = {u"World", u"Tiles"};
const char16_t* const kNames[] = {u"Australia", u"Brazil", u"France", u"Japan"};
struct Point {
  double x, y;
};
const Point kTips[] = {{134, -25}, {-52, -10}, {2.5, 46.5}, {-30, -30}};  // the last one on the sea

// One of the requests a page makes; the same request always gets the same answer.
struct Request {
  enum Kind { kPicture, kSearch, kTip, kShapes } kind;
  int a = 0, b = 0, c = 0;
};

std::vector<Request> AllRequests() {
  std::vector<Request> all;
  for (int s = 0; s < 3; ++s)
    for (int m = 0; m < 2; ++m)
      for (int v = 0; v < 3; ++v) all.push_back({Request::kPicture, s, m, v});
  for (int n = 0; n < 4; ++n) all.push_back({Request::kSearch, n});
  for (int t = 0; t < 4; ++t) all.push_back({Request::kTip, t});
  for (int q = 0; q < 4; ++q) all.push_back({Request::kShapes, q});
  return all;
}

std::u16string Shapes(int variant) {
  std::u16string body;
  for (int i = 0; i <= variant; ++i) {
    char line[200];
    std::snprintf(line, sizeof line, "<QShapeS Type=\"%d\" uID=\"s%d\" uTm=\"1\" Pos=\"%d %d\"/>", 1 + i % 4, i,
                  -120 + 60 * i, 20 - 15 * variant);
    body += U16(line);
  }
  return u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><KvtQShape>" + body + u"</KvtQShape>";
}

void SetView(ExObject& page, int size, int view) {
  page.Put(u"width", Int(kSizes[size].w));
  page.Put(u"height", Int(kSizes[size].h));
  page.Put(u"viewCx", Num(kViews[view].cx));
  page.Put(u"viewCy", Num(kViews[view].cy));
  page.Put(u"viewDx", Num(kViews[view].dx));
  page.Put(u"viewDy", Num(kViews[view].dy));
  page.Call(u"ViewFix");
}

std::string Picture(ExObject& page) {
  HandleSink sink;
  if (page.Int(u"WriteImage", {sink.Arg()}) <= 0) return "no picture";
  return sink.bytes;
}

// The answer of one request on the page (which has the project loaded).
std::string Answer(ExObject& page, const std::string& project, const Request& r) {
  switch (r.kind) {
    case Request::kPicture:
      page.Call(u"setDispModeByName", {Text(kModes[r.b]), Int(0)});
      SetView(page, r.a, r.c);
      return Picture(page);
    case Request::kSearch: {
      const int found = page.Int(u"searchLayerItem", {Text(u"World"), Int(3), Text(u"name"), Int(0), Int(0), Text(kNames[r.a])});
      std::string out = std::to_string(found);
      for (int i = 0; i < found && i < 3; ++i) out += "|" + HxUtf8FromU16(page.Text(u"resultLayerItem", {Int(i), Int(0)}));
      return out;
    }
    case Request::kTip:
      page.Call(u"setDispModeByName", {Text(kModes[0]), Int(0)});
      SetView(page, 1, 0);
      return HxUtf8FromU16(page.Text(u"getAttrTip", {Num(kTips[r.a].x), Num(kTips[r.a].y), Num(2), Int(0)})) + "|" +
             HxUtf8FromU16(page.Text(u"getAttrInqStr", {Int(3), Num(kTips[r.a].x), Num(kTips[r.a].y), Int(-1), Int(256)}));
    case Request::kShapes: {
      // A session of its own: its quick shapes are its own and drawn with the map.
      ExObject session(u"KvtSv1.AutoEx");
      if (LoadProject(session, project) <= 0) return "no project";
      session.Call(u"setDispModeByName", {Text(kModes[r.a % 2]), Int(0)});
      session.Put(u"dispModeLong", Int(1), {Int(kQuickShapeModeCode)});
      const int added = session.Int(u"addQShape", {Text(Shapes(r.a).c_str()), Int(0)});
      SetView(session, 1, 0);
      return std::to_string(added) + "|" + Picture(session);
    }
  }
  return {};
}

void PlaceProject(const std::string& from, const std::string& to, time_t seconds) {
  const std::string part = to + ".part";
  fs::copy_file(from, part, fs::copy_options::overwrite_existing);
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, part.c_str(), times, 0), 0);
  fs::rename(part, to);
}

// The world sample with a second display mode "Tiles": the countries over the
// XYZ tiles of `url` (zoom 0 to 3).
void WriteTiledWorld(const std::string& path, const std::u16string& url) {
  KvtMgr project(1);
  ASSERT_TRUE(project.LoadFile(U16(WorldSample())));
  // Tiles go under a base layer on the Japanese datum (longitude and latitude alike).
  ASSERT_NE(project.GetBaseLayer(), nullptr);
  project.GetBaseLayer()->SetJgd(1);
  KvtDispMode* world = project.FindDispMode(u"World");
  ASSERT_NE(world, nullptr);
  auto tiles = std::make_unique<KvtDispMode>();
  tiles->CopyFrom(world);
  tiles->SetTitle(u"Tiles");
  tiles->GetModeRecord()->TileMode = 30;

  ASSERT_GT(project.AddDispMode(tiles.release(), 0), 0);
  KvtCJBK& bk = *project.GetCJBK();
  bk.m_MapSets.clear();
  CJMapSet main;
  main.strSetName = u"main";
  for (int z = 0; z < kTileZooms; ++z) main.Levels[z] = {u"sbs"};
  bk.m_MapSets.push_back(main);
  AddCatalogueEntry(u"sbs", u"SBS", 0, kTileZooms - 1, u"Side by side", url.c_str(), u"png", 0, 0);
  ASSERT_TRUE(project.Save(U16(path)));
}

void WriteTiles(const std::string& root) {
  for (int z = 0; z < kTileZooms; ++z)
    for (int x = 0; x < (1 << z); ++x)
      for (int y = 0; y < (1 << z); ++y) {
        const std::string folder = root + "/" + std::to_string(z) + "/" + std::to_string(x);
        fs::create_directories(folder);
        BITMAPINFOHEADER* dib = webtest::MakeDib(256, 256, 24, 0, [&](int px, int py, BYTE* p, RGBQUAD*) {
          p[0] = static_cast<BYTE>(80 + 40 * z);
          p[1] = static_cast<BYTE>(((px / 32 + py / 32) % 2) ? 200 : 150);
          p[2] = static_cast<BYTE>(30 * x + 20 * y);
        });
        ASSERT_TRUE(webtest::WritePng(folder + "/" + std::to_string(y) + ".png", dib));
        std::free(dib);
      }
}

// The background map's drawers as the server module installs them at start,
// for the time of a test (this program installs no start-up hooks). The
// defaults found before come back afterwards, each as it was: the rest of
// the program's tests draw with them.
class WebTileDefaults {
public:
  WebTileDefaults() {
    PaintDrawers table;
    RegisterWebTileDrawers(table);
    for (size_t i = 0; i < kPaintOpCount; ++i) {
      const auto op = static_cast<PaintOp>(i);
      PaintDrawers::RegisterDefault(op, table.Entry(op));
    }
  }
  ~WebTileDefaults() {
    for (size_t i = 0; i < kPaintOpCount; ++i) {
      const auto op = static_cast<PaintOp>(i);
      PaintDrawers::RegisterDefault(op, m_before.Entry(op));
    }
  }

private:
  const PaintDrawers m_before;  // a copy of the defaults in place before
};

}  // namespace

TEST(AutoExSideBySide, SixteenThreadsOfMixedRequestsGetTheAnswersOfOne) {
  const std::string dir = TempDir("side-by-side");
  const std::string www = dir + "/www";
  WriteTiles(www);
  webtest::TileNginx nginx(dir + "/nginx", www);
  ASSERT_TRUE(nginx.Up());
  webtest::SettingsScope settings;  // the settings below end with the test
  HxConfWriteString(u"CJBK", u"CacheFolder", U16(dir + "/tiles").c_str());
  HxConfWriteInt(u"CJBK", u"PoolWaitMs", 20000);
  const std::string source = dir + "/source.kvt";
  WriteTiledWorld(source, nginx.Url(""));
  const std::string project = dir + "/project/world.kvt";
  fs::create_directories(dir + "/project");
  PlaceProject(source, project, 1700000000);

  LogCapture log;
  HxTestDir logDir;
  servertest::ScopedLog daily(logDir);
  ClearTileMemCache();
  WebTileDefaults drawers;

  // The one-thread reference of every request.
  const std::vector<Request> all = AllRequests();
  std::vector<std::string> reference;
  {
    ExObject page(u"KvtSv1.AutoEx");
    ASSERT_GT(LoadProject(page, project), 0);
    for (const Request& r : all) reference.push_back(Answer(page, project, r));
  }
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i].kind == Request::kPicture || all[i].kind == Request::kShapes) {
      DecodedPicture png;
      ASSERT_TRUE(DecodePng(all[i].kind == Request::kShapes ? reference[i].substr(reference[i].find('|') + 1)
                                                            : reference[i],
                            png))
          << i;
    }
  // The tiles lie under the countries in the second display mode, fetched
  // from nginx; each size, view and set of shapes gives a picture of its own; searches
  // find, and the inquiry names the country under the point.
  for (int s = 0; s < 3; ++s)
    for (int v = 0; v < 3; ++v) EXPECT_NE(reference[s * 6 + v], reference[s * 6 + 3 + v]) << s << " " << v;
  EXPECT_NE(nginx.Log().find(" /3/"), std::string::npos);
  EXPECT_NE(reference[0], reference[1]);
  EXPECT_NE(reference[0], reference[6]);
  EXPECT_NE(reference[26], reference[27]);
  EXPECT_NE(reference[18].substr(0, 2), "0|") << reference[18];
  EXPECT_NE(reference[22].find("Australia"), std::string::npos) << reference[22];
  EXPECT_NE(reference[22], reference[25]);
  // The threads fetch the tiles again, side by side.
  ClearTileMemCache();
  fs::remove_all(dir + "/tiles");

  const int total = TotalRequests();
  std::atomic<int> next{0};
  std::atomic<int> wrong{0}, edits{0}, saves{0}, failedSaves{0};
  std::mutex wrongLock;
  std::map<int, int> wrongByRequest;
  auto worker = [&](int t) {
    std::mt19937 random(4321u + t);
    auto page = std::make_unique<ExObject>(u"KvtSv1.AutoEx");
    if (LoadProject(*page, project) <= 0) ++wrong;
    for (int n; (n = next++) < total;) {
      if (n % 100 == 99) {
        // An edit: a display value of the shared layer written back as it was.
        ExObject editor(u"KvtSv1.AutoEx");
        LoadProject(editor, project);
        const std::vector<VARIANT> at = {Text(u"World"), Int(3), No(), Int(1)};
        const int value = editor.Int(u"layerDispModeLong", at);
        editor.Put(u"layerDispModeLong", Int(value), at);
        ++edits;
      }
      if (n % 100 == 49) {
        // A save: over the project's own file, or a copy under another name.
        ExObject saver(u"KvtSv1.AutoEx");
        LoadProject(saver, project);
        const std::u16string name = n % 200 == 49 ? u"" : U16("copy-" + std::to_string(n) + ".kvt");
        (saver.Int(u"SaveFile", {Text(name.c_str()), Int(0)}) == 1 ? saves : failedSaves)++;
      }
      if (n == total / 2) PlaceProject(source, project, 1800000000);
      if (random() % 8 == 0) {  // the page goes and another takes its place
        page = std::make_unique<ExObject>(u"KvtSv1.AutoEx");
        if (LoadProject(*page, project) <= 0) ++wrong;
      }
      const int which = static_cast<int>(random() % all.size());
      const std::string got = Answer(*page, project, all[static_cast<size_t>(which)]);
      if (got != reference[static_cast<size_t>(which)]) {
        ++wrong;
        std::lock_guard<std::mutex> lock(wrongLock);
        // The first wrong answer of each request is kept beside the test's
        // files, to be compared with the reference.
        if (wrongByRequest[which]++ == 0) {
          std::ofstream(dir + "/wrong-" + std::to_string(which) + ".bin", std::ios::binary) << got;
          std::ofstream(dir + "/right-" + std::to_string(which) + ".bin", std::ios::binary)
              << reference[static_cast<size_t>(which)];
        }
      }
    }
  };
  // The settings rewritten beside the requests, always back to the same
  // settings: a file left empty, cut or missing is never taken, and none
  // stays cut long enough to be taken as a quiet file.
  const std::string ini = settings.Dir().Path("settings.ini");
  std::string whole;
  {
    std::ifstream in(ini, std::ios::binary);
    whole.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_FALSE(whole.empty());
  std::atomic<bool> requestsDone{false};
  int rewrites = 0;
  std::thread rewriter([&] {
    auto place = [&](const std::string& text) {
      std::ofstream(ini + ".new", std::ios::binary) << text;
      fs::rename(ini + ".new", ini);
    };
    while (!requestsDone) {
      ++rewrites;
      switch (rewrites % 6) {
        case 1: place(""); break;
        case 3: place(whole.substr(0, whole.size() / 2)); break;
        case 5: fs::remove(ini); break;
        default: place(whole + "; rewrite " + std::to_string(rewrites) + "\n"); break;
      }
      HxConfReload();
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    place(whole);
    HxConfReload();
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(worker, t);
  for (std::thread& thread : threads) thread.join();
  requestsDone = true;
  rewriter.join();
  EXPECT_GT(rewrites, 6);

  std::string which;
  for (const auto& [request, count] : wrongByRequest) which += " " + std::to_string(request) + "x" + std::to_string(count);
  // The tile fetches that failed, to tell a wrong picture's cause.
  std::string failedFetches;
  for (const std::string& line : log.Lines())
    if (line.find("_HttpRead") != std::string::npos) failedFetches += line + "\n";
  EXPECT_EQ(wrong.load(), 0) << "wrong answers of requests" << which << " (kept in " << dir << ")\n" << failedFetches.substr(0, 2000);
  EXPECT_EQ(edits.load(), total / 100);
  EXPECT_EQ(failedSaves.load(), 0);
  EXPECT_EQ(saves.load(), (total + 50) / 100);
  int replaced = 0;
  for (const std::string& line : daily.Messages())
    replaced += line.rfind("GetMgrCache: Disabled ", 0) == 0 || line.rfind("GetMgrCache: Removed ", 0) == 0;
  EXPECT_GE(replaced, 1) << "the new file was not seen";
  ClearTileMemCache();
}

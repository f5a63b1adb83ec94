// Many pages at once on one cached project: eight threads of mixed requests
// (small renders, property sets and gets, saved pictures, objects made and
// released) against the world sample through the project cache, its file
// rewritten once half-way. Every render equals the one-thread reference,
// every saved name is new, and every session is given back.
//
// The ThreadSanitizer build runs 250 requests a thread, the ordinary
// sanitizer build 60 (their CPU time is the CI's); KVT_LOAD_REQUESTS sets
// another count: `KVT_LOAD_REQUESTS=1000 make tsan` is the long run (about
// 320 CPU-seconds for this test).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "AutoTestKit.h"
#include "ServerTestKit.h"
#include "layer/io/FileBlocks.h"
#include "platform/com/OleCoerce.h"
#include "platform/win/WinFileView.h"
#include "project/KvtMgr.h"
#include "server/MgrCacheServ.h"
#include "server/ServerCacheSource.h"
#include "server/ServerProjects.h"
#include "style/RenderParams.h"

using namespace autotest;

namespace {

constexpr int kLoadThreads = 8;

int RequestsPerThread() {
  if (const char* env = std::getenv("KVT_LOAD_REQUESTS"); env && *env) return std::max(1, std::atoi(env));
#if defined(__SANITIZE_THREAD__)
  return 250;
#else
  return 60;
#endif
}

// The views the pages ask for: whole world, two regions and a close-up, each
// at two colour depths.
struct LoadView {
  double x0, y0, x1, y1;
  int bits;
};
const LoadView kLoadViews[] = {
    {-180, -90, 180, 90, 24}, {-180, -90, 180, 90, 8}, {100, -50, 160, 0, 24},
    {-20, -40, 60, 40, 8},    {-10, 35, 40, 70, 24},   {130, 30, 146, 46, 8},
};
constexpr int kLoadViewCount = sizeof(kLoadViews) / sizeof(kLoadViews[0]);

std::string LoadImageBytes(AutoObject& page) {
  VARIANT v = page.Call(u"GetImage");
  std::vector<BYTE> bytes;
  EXPECT_EQ(VariantToBytes(v, bytes), S_OK);
  VariantClear(&v);
  return std::string(bytes.begin(), bytes.end());
}

class LoadPage {
public:
  explicit LoadPage(const std::string& dir) {
    m_page.Put(u"DataPath", Text(U16(dir).c_str()));
    m_page.Put(u"DataFileName", Text(u"world.kvt"));
    m_page.Put(u"width", Int(96));
    m_page.Put(u"height", Int(48));
  }
  // The PNG bytes of one view, empty when the render failed.
  std::string Render(const LoadView& view) {
    m_page.Put(u"bits", Int(view.bits));
    m_page.Call(u"SetViewRect", {Num(view.x0), Num(view.y0), Num(view.x1), Num(view.y1)});
    if (m_page.Call(u"MakePicture").boolVal != VARIANT_TRUE) return {};
    return LoadImageBytes(m_page);
  }
  AutoObject& Page() { return m_page; }

private:
  AutoObject m_page;
};

// Copies the sample to `to` through a temporary name and a rename, with a
// write time `seconds` after the epoch, so a reader never sees half a file.
void PlaceWorldSample(const std::string& to, time_t seconds) {
  const char* data = std::getenv("KVT_TEST_DATA");
  ASSERT_NE(data, nullptr);
  namespace fs = std::filesystem;
  const std::string part = to + ".part";
  fs::copy_file(std::string(data) + "/../../samples/world/world.kvt", part, fs::copy_options::overwrite_existing);
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, part.c_str(), times, 0), 0);
  fs::rename(part, to);
}

class ScopedCacheSource {
public:
  explicit ScopedCacheSource(MgrCacheServ& cache) : m_source(cache) { ServerSetProjectSource(&m_source); }
  ~ScopedCacheSource() { ServerSetProjectSource(nullptr); }

private:
  ServerCacheSource m_source;
};

}  // namespace

TEST(KvtSvAutoLoad, EightThreadsOfMixedRequestsOnOneCachedProject) {
  const std::string dir = TempDir("load");
  const std::string project = dir + "/world.kvt";
  PlaceWorldSample(project, 1700000000);
  const std::string pictures = dir + "/pictures";
  std::filesystem::create_directories(pictures);

  LogCapture log;
  HxTestDir logDir;
  servertest::ScopedLog daily(logDir);
  MgrCacheServ cache;
  ScopedCacheSource source(cache);

  // The one-thread reference of every view.
  std::string reference[kLoadViewCount];
  {
    LoadPage page(dir);
    for (int v = 0; v < kLoadViewCount; ++v) {
      reference[v] = page.Render(kLoadViews[v]);
      DecodedPicture picture;
      ASSERT_TRUE(DecodePng(reference[v], picture)) << v;
      EXPECT_EQ(picture.width, 96);
    }
    EXPECT_NE(reference[0], reference[2]);
  }
  const int layers = [&] {
    LoadPage page(dir);
    return static_cast<int>(page.Page().Get(u"NumOfLayer").lVal);
  }();
  ASSERT_GT(layers, 0);

  const int perThread = RequestsPerThread();
  const int total = perThread * kLoadThreads;
  std::atomic<int> done{0};
  std::atomic<bool> rewritten{false};
  std::atomic<int> renders{0}, wrongRenders{0}, wrongValues{0}, failedSaves{0};
  std::mutex namesMutex;
  std::set<std::u16string> names;

  auto worker = [&](int t) {
    std::mt19937 random(1234u + t);
    auto keeper = std::make_unique<LoadPage>(dir);  // one object a page keeps for a while
    for (int i = 0; i < perThread; ++i) {
      const int kind = static_cast<int>(random() % 10);
      const int v = static_cast<int>(random() % kLoadViewCount);
      if (kind < 3) {  // render on the kept object
        ++renders;
        if (keeper->Render(kLoadViews[v]) != reference[v]) ++wrongRenders;
      } else if (kind < 4) {  // a new object renders once and goes
        LoadPage page(dir);
        ++renders;
        if (page.Render(kLoadViews[v]) != reference[v]) ++wrongRenders;
      } else if (kind < 7) {  // property sets and gets
        AutoObject& page = keeper->Page();
        if (page.Get(u"NumOfLayer").lVal != layers) ++wrongValues;  // the project is held from here
        // A regional view: in a degree frame the scale of a view half the
        // world wide or more is measured around the globe.
        const LoadView& view = kLoadViews[2 + v % (kLoadViewCount - 2)];
        page.Call(u"SetViewRect", {Num(view.x0), Num(view.y0), Num(view.x1), Num(view.y1)});
        const double denominator = 1000.0 * (1 + random() % 100);
        page.Put(u"ScaleDenomi", Num(denominator));
        if (std::abs(page.Get(u"ScaleDenomi").dblVal - denominator) > 1e-6 * denominator) ++wrongValues;
      } else if (kind < 8) {  // a saved picture
        AutoObject& page = keeper->Page();
        page.Put(u"TempFolder", Text(U16(pictures).c_str()));
        if (keeper->Render(kLoadViews[v]) != reference[v]) ++wrongRenders;
        ++renders;
        VARIANT name = page.Call(u"SavePicturePng");
        const std::u16string saved = name.vt == VT_BSTR ? std::u16string(name.bstrVal) : std::u16string();
        VariantClear(&name);
        if (saved.empty()) {
          ++failedSaves;
        } else {
          std::lock_guard<std::mutex> lock(namesMutex);
          if (!names.insert(saved).second) ++failedSaves;
        }
      } else if (kind < 9) {  // made and released without a picture
        AutoObject page;
        page.Put(u"DataPath", Text(U16(dir).c_str()));
        page.Put(u"DataFileName", Text(u"world.kvt"));
        if (page.Get(u"NumOfLayer").lVal != layers) ++wrongValues;
      } else {  // the kept object goes and a new one takes its place
        keeper = std::make_unique<LoadPage>(dir);
      }
      // Half-way the project's file is replaced by the same map, newer.
      if (++done == total / 2 && !rewritten.exchange(true)) PlaceWorldSample(project, 1800000000);
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kLoadThreads; ++t) threads.emplace_back(worker, t);
  for (std::thread& thread : threads) thread.join();

  EXPECT_TRUE(rewritten.load());
  EXPECT_GT(renders.load(), 0);
  EXPECT_EQ(wrongRenders.load(), 0);
  EXPECT_EQ(wrongValues.load(), 0);
  EXPECT_EQ(failedSaves.load(), 0);
  // Every session given back: the serving entry has none, and the entry of
  // the replaced file was removed with its last session.
  const std::u16string path = U16(project);
  EXPECT_LE(cache.GetSessionCount(path.c_str()), 0);
  EXPECT_LE(cache.GetEntryCount(), 1);
  int disabled = 0;
  for (const std::string& line : daily.Messages()) disabled += line.rfind("GetMgrCache: Disabled ", 0) == 0;
  EXPECT_GE(disabled, 1) << "the rewrite was not seen";
  // Each saved name is a file of its own.
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(pictures)) files += entry.is_regular_file();
  EXPECT_EQ(files, names.size());
}

namespace {

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Rewrites the file in place as an operator's copy does: truncated, then
// written in 16 KiB pieces a few milliseconds apart.
void RewriteInPlace(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  for (size_t at = 0; at < bytes.size(); at += 16384) {
    const size_t n = std::min<size_t>(16384, bytes.size() - at);
    ASSERT_EQ(::write(fd, bytes.data() + at, n), static_cast<ssize_t>(n));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::close(fd);
}

}  // namespace

// Eight threads render while the project's file is rewritten in place, 30
// times, between two maps (now and then left alone for a while): every
// picture is one of the two, a render that fails says why, and each rewrite
// costs at most two loads.
TEST(KvtSvAutoLoad, AProjectRewrittenInPlaceUnderLoadGivesOneOfItsTwoPictures) {
  const std::string dir = TempDir("rewrite");
  const std::string other = TempDir("rewrite-other");
  const std::string project = dir + "/world.kvt";
  PlaceWorldSample(project, 1700000000);
  const std::string oldBytes = FileBytes(project);
  {
    // The second map: the world with red borders.
    KvtMgr changed(1);
    ASSERT_TRUE(changed.LoadFile(U16(project)));
    RenderParams* rp = changed.GetRenderParams();
    ASSERT_NE(rp, nullptr);
    _ARCPEN* pen = RenderParams::FindArcPen(rp, 100, 1);
    ASSERT_NE(pen, nullptr);
    pen->Color = RGB(255, 0, 0);
    ASSERT_TRUE(changed.Save(U16(other + "/world.kvt")));
  }
  const std::string newBytes = FileBytes(other + "/world.kvt");
  ASSERT_NE(newBytes, oldBytes);

  LogCapture log;
  HxTestDir logDir;
  servertest::ScopedLog daily(logDir);
  MgrCacheServ cache;
  ScopedCacheSource source(cache);
  std::string oldPicture[kLoadViewCount], newPicture[kLoadViewCount];
  {
    LoadPage before(dir), after(other);
    for (int v = 0; v < kLoadViewCount; ++v) {
      oldPicture[v] = before.Render(kLoadViews[v]);
      newPicture[v] = after.Render(kLoadViews[v]);
      ASSERT_FALSE(oldPicture[v].empty()) << v;
      ASSERT_FALSE(newPicture[v].empty()) << v;
    }
    EXPECT_NE(oldPicture[0], newPicture[0]);
  }

  constexpr int kRewrites = 30;
  std::atomic<bool> writing{true};
  std::atomic<int> renders{0}, oldSeen{0}, newSeen{0}, torn{0}, failedWithReason{0}, failedWithoutReason{0};
  auto render = [&](int t) {
    std::mt19937 random(99u + t);
    while (writing.load()) {
      LoadPage page(dir);
      const int v = static_cast<int>(random() % kLoadViewCount);
      const std::string picture = page.Render(kLoadViews[v]);
      ++renders;
      if (picture.empty()) {
        VARIANT message = page.Page().Call(u"GetMessage");
        const bool said = message.vt == VT_BSTR && !std::u16string(message.bstrVal).empty();
        VariantClear(&message);
        ++(said ? failedWithReason : failedWithoutReason);
      } else if (picture == oldPicture[v]) {
        ++oldSeen;
      } else if (picture == newPicture[v]) {
        ++newSeen;
      } else {
        ++torn;
      }
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kLoadThreads; ++t) threads.emplace_back(render, t);
  for (int i = 0; i < kRewrites; ++i) {
    RewriteInPlace(project, i % 2 == 0 ? newBytes : oldBytes);
    // The cache takes a changed file once it has been left alone for longer
    // than a writer pauses: now and then the new map is left that long.
    std::this_thread::sleep_for(std::chrono::milliseconds(i % 10 == 8 ? 1800 : 150));
  }
  writing = false;
  for (std::thread& thread : threads) thread.join();

  EXPECT_GT(renders.load(), kLoadThreads);
  EXPECT_EQ(torn.load(), 0) << "a picture of neither map";
  EXPECT_EQ(failedWithoutReason.load(), 0);
  EXPECT_GT(oldSeen.load(), 0);
  EXPECT_GT(newSeen.load(), 0);
  int loads = 0;
  for (const std::string& line : daily.Messages()) loads += line.rfind("GetMgrCache: Loading Start ", 0) == 0;
  // The first load of each map, then at most two a rewrite.
  EXPECT_LE(loads, 2 + 2 * kRewrites) << failedWithReason.load() << " failed with a reason";
}

// The file cut short by another program under a project that is loaded, its
// vertices shown through views of the file: the page draws the project on
// (what was lost reads as zeros) and says so on the standard error at once
// and in the log after the picture; no picture or process is lost.
TEST(KvtSvAutoLoad, AFileCutUnderTheLoadedProjectStillDrawsAndIsLogged) {
  const char* data = std::getenv("KVT_TEST_DATA");
  ASSERT_NE(data, nullptr);
  const int64_t viewsBefore = KvtLayerGetViewMinBytes();
  KvtLayerSetViewMinBytes(0);
  WinFileViewsTakeDamaged();
  const std::string whole = SlurpFile(std::string(data) + "/../../samples/world/world.kvt");
  ASSERT_GT(whole.size(), 100000u);
  const std::string dir = TempDir("cut-while-loaded");
  const std::string path = dir + "/world.kvt";
  {
    std::ofstream out(path, std::ios::binary);
    out.write(whole.data(), static_cast<std::streamsize>(whole.size()));
  }
  LogCapture log;
  MgrCacheServ cache;
  ScopedCacheSource source(cache);
  AutoObject page;
  OpenWorldPage(page, dir, 360, 180);
  page.Call(u"SetViewRect", {Num(-180), Num(-90), Num(180), Num(90)});
  const DecodedPicture before = PagePicture(page);
  ASSERT_GT(WinFileViewCount(), 0u) << "the world's vertices are not shown through views";

  const std::string command = "truncate -s " + std::to_string(whole.size() / 3) + " '" + path + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command << ": coreutils' truncate is needed";
  testing::internal::CaptureStderr();
  const DecodedPicture cut = PagePicture(page);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(cut.width, before.width);
  EXPECT_NE(said.find("mapped file cut short while in use, its lost part reads as zeros: " + path),
            std::string::npos)
      << said;
  EXPECT_TRUE(log.Has(path + " was cut short while loaded: its lost part was read as zeros"))
      << [&] { std::string all; for (const std::string& l : log.Lines()) all += l + "\n"; return all; }();
  KvtLayerSetViewMinBytes(viewsBefore);
}

// A changed file that does not load leaves the project loaded before serving,
// and a page drawing it hears why through GetMessage.
TEST(KvtSvAutoLoad, AReloadThatFailsIsSaidInGetMessage) {
  const std::string dir = TempDir("reload-fails");
  const std::string project = dir + "/world.kvt";
  PlaceWorldSample(project, 1700000000);
  MgrCacheServ cache;
  ScopedCacheSource source(cache);
  LoadPage first(dir);
  const std::string before = first.Render(kLoadViews[0]);
  ASSERT_FALSE(before.empty());
  std::filesystem::resize_file(project, 100);  // cut short
  const timespec times[2] = {{1700000100, 0}, {1700000100, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, project.c_str(), times, 0), 0);
  LoadPage later(dir);
  EXPECT_EQ(later.Render(kLoadViews[0]), before);
  VARIANT message = later.Page().Call(u"GetMessage");
  const std::string said = message.vt == VT_BSTR ? Utf8(message.bstrVal) : std::string();
  VariantClear(&message);
  EXPECT_NE(said.find("reload of " + project + " failed ("), std::string::npos) << said;
  EXPECT_EQ(said.find("(not loaded)"), std::string::npos) << "the reason the reader gave: " << said;
}

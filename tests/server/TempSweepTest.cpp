// What a start and then the cache's idle timer sweep from the
// administrator's temporary folder and from the project folders the cache
// has opened: picture and save temporary files no save wrote for a minute (a
// fresh one, still being written, stays), and saved pictures and quick-shape
// session files past the ages the settings give; with no age set both are
// kept. Files of other names stay whatever their age, a user's file named as
// saves named their temporary files before among them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ServerTestKit.h"
#include "server/MgrCacheServ.h"
#include "util/HxTestDir.h"
#include "util/HxWideText.h"

namespace {

class TempSweep : public ::testing::Test {
protected:
  // A file in the temporary folder (or `in`) last written `minutes` ago.
  void Put(const std::string& name, int minutes) { PutIn(temp, name, minutes); }
  static void PutIn(HxTestDir& in, const std::string& name, int minutes) {
    in.Write(name, "bytes");
    const timespec when{std::time(nullptr) - minutes * 60, 0};
    const timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, in.Path(name).c_str(), times, 0), 0);
  }
  void Start(const std::string& ages) {
    server = std::make_unique<servertest::StartedModule>("[SvApp]\r\nTempFolders=" + temp.Path() + "\r\n" + ages);
    ASSERT_TRUE(server->started);
  }
  HxTestDir temp;
  std::unique_ptr<servertest::StartedModule> server;
};

struct Case {
  const char* name;
  int minutes;
  bool keptWithAges, keptWithout;
};
const Case kCases[] = {
    {".kvtsv-pic-Ab12Cd.png", 5, false, false},     // a picture's temporary file a killed save left
    {"..kvtsv-pic-Ab12Cd.png.tmp", 5, false, false},  // the safe saver's own beside it
    {".kvtsv-pic-Xy34Zw.jpg", 0, true, true},        // one being written now
    {".kvtsave-Qw12Er.tmp", 5, false, false},        // a save's temporary file a killed save left
    {".kvtsave-0123456789abcdef.tmp", 5, false, false},
    {".kvtsave-Zx98Cv.kvt", 5, false, false},       // one with its target's extension
    {".kvtsave-Ty56Ui.tmp", 0, true, true},          // one being written now
    {"20260101-101010-0001.png", 30, false, true},  // a saved picture past its age
    {"20260101-101010-0002.jpg", 2, true, true},    // one within it
    {"sess-4.qshp", 30, false, true},               // a session's quick shapes past their age
    {"sess-5.qshp", 2, true, true},
    {"keep.png", 30, true, true},  // not a name the server makes
    {"notes-Ab12Cd.kvt", 30, true, true},
};

}  // namespace

TEST_F(TempSweep, AStartRemovesWhatTheServerLeftAndWhatIsPastItsAge) {
  for (const Case& c : kCases) Put(c.name, c.minutes);
  Start("SavedPictureMaxAgeMinutes=10\r\nSessionFileMaxAgeMinutes=10\r\n");
  for (const Case& c : kCases) EXPECT_EQ(temp.Exists(c.name), c.keptWithAges) << c.name;
}

TEST_F(TempSweep, WithoutAgesSavedPicturesAndSessionFilesStay) {
  for (const Case& c : kCases) Put(c.name, c.minutes);
  Start("");
  for (const Case& c : kCases) EXPECT_EQ(temp.Exists(c.name), c.keptWithout) << c.name;
}

namespace {

std::atomic<int64_t> g_sweepNow{1000};
int64_t SweepNow() { return g_sweepNow.load(); }

// Waits, a bounded while, until `path` is gone.
bool GoneSoon(const std::string& path) {
  for (int i = 0; i < 300 && std::filesystem::exists(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return !std::filesystem::exists(path);
}

std::string TestData(const std::string& name) {
  const char* data = std::getenv("KVT_TEST_DATA");
  return std::string(data && *data ? data : ".") + "/project/" + name;
}

}  // namespace

// The sweep runs again on the idle timer, about once a minute of the cache's
// clock: what a running server's saves and sessions leave is swept without
// a restart, in the temporary folders and in the folders of the projects
// and quick-shape sets the cache has opened; only names the server makes
// go, and a session file only once its set is let go.
TEST_F(TempSweep, TheIdleTimerSweepsTheTemporaryAndProjectFolders) {
  HxTestDir project;
  std::filesystem::copy_file(TestData("minimal.kvt"), project.Path("world.kvt"));
  std::filesystem::copy_file(TestData("owners.ndv"), project.Path("owners.ndv"));
  Start("SavedPictureMaxAgeMinutes=10\r\nSessionFileMaxAgeMinutes=10\r\nQShapeIdleSeconds=0\r\n");
  MgrCacheServ* cache = MgrCacheServ::Started();
  ASSERT_NE(cache, nullptr);
  const std::u16string map = HxU16FromUtf8(project.Path("world.kvt"));
  const std::u16string set = HxU16FromUtf8(project.Path("sess-1.qshp"));
  ASSERT_NE(cache->GetMgrCache(map.c_str(), 7), nullptr);
  ASSERT_NE(cache->GetQShapeCache(set.c_str(), 7), nullptr);
  cache->ReleaseQShape(set.c_str(), 7);
  cache->ReleaseMgr(map.c_str(), 7);

  // Left while the server runs, after its start swept.
  struct Left {
    HxTestDir* in;
    const char* name;
    int minutes;
    bool kept;
  };
  const std::vector<Left> left = {
      {&project, ".kvtsave-Ab12Cd.tmp", 5, false},   // a save killed beside the project
      {&project, ".kvtsave-Ef34Gh.tmp", 0, true},    // a save writing now
      {&project, "world-Ab12Cd.kvt", 30, true},      // a user's file, named as temporary files were
      {&project, ".world.kvt-Ab12Cd.tmp", 30, true},
      {&project, ".kvtsave-notes.txt", 30, true},
      {&project, ".kvtsave-Rt90Yu.kvt", 5, false},
      {&project, "sess-1.qshp", 30, false},          // the set the cache opened, let go
      {&project, "visitor.qshp", 30, true},          // a quick-shape file no session opened
      {&project, "20260101-101010-0001.png", 30, true},  // pictures are swept in temporary folders only
      {&temp, "20260101-101010-0003.png", 30, false},
      {&temp, "sess-9.qshp", 30, false},
      {&temp, ".kvtsave-Ij56Kl.tmp", 5, false},
      {&temp, "keep.png", 30, true},
  };
  for (const Left& l : left) PutIn(*l.in, l.name, l.minutes);
  // A clock of the test's own, from the steady clock's now: the sweep is due
  // at once after it is set.
  g_sweepNow = std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::steady_clock::now().time_since_epoch()).count() + 1;
  cache->SetClock(&SweepNow);
  for (const Left& l : left)
    if (!l.kept) EXPECT_TRUE(GoneSoon(l.in->Path(l.name))) << l.name;
  for (const Left& l : left)
    if (l.kept) EXPECT_TRUE(l.in->Exists(l.name)) << l.name;

  // And again a minute later.
  PutIn(project, ".kvtsave-Mn78Op.tmp", 5);
  g_sweepNow += 61;
  EXPECT_TRUE(GoneSoon(project.Path(".kvtsave-Mn78Op.tmp")));
  EXPECT_TRUE(project.Exists("world-Ab12Cd.kvt"));
  EXPECT_TRUE(project.Exists("world.kvt"));
  cache->SetClock(nullptr);
}

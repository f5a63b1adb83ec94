#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <barrier>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "KvtDbLinkTestSupport.h"
#include "AutoTestKit.h"
#include "ServerTestKit.h"
#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "project/KvtDispMode.h"
#include "project/KvtMemberDocs.h"
#include "project/KvtMgr.h"
#include "server/MgrCacheServ.h"
#include "server/QSCache.h"
#include "server/ServerCacheSource.h"
#include "server/ServerProjects.h"
#include "shape/QShape.h"
#include "style/RenderParams.h"
#include "support/EngineServiceAbsent.h"
#include "tests/platform/odbc/OdbcTestEnv.h"
#include "util/EngineServices.h"
#include "db/link/KvtDbLinkState.h"

using servertest::ScopedLog;

namespace {

void SetWriteTime(const std::string& path, time_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

std::string CacheFixture(const char* name) {
  const char* data = std::getenv("KVT_TEST_DATA");
  return std::string(data && *data ? data : ".") + "/project/" + name;
}

// A small project (one layer, one table beside it) copied to `path`.
void SaveEmptyProject(const std::string& path, time_t writeTime = 1700000000) {
  namespace fs = std::filesystem;
  fs::copy_file(CacheFixture("minimal.kvt"), path, fs::copy_options::overwrite_existing);
  fs::copy_file(CacheFixture("owners.ndv"), fs::path(path).parent_path() / "owners.ndv",
                fs::copy_options::overwrite_existing);
  SetWriteTime(path, writeTime);
}

class MgrCacheServTest : public ::testing::Test {
protected:
  HxTestDir dir;
  ScopedLog log{dir};
  MgrCacheServ cache;

  std::u16string P(const std::string& name) const { return dir.WPath(name); }
};

KvtQShape* MakeTestQShape() { return new KvtQShape; }

}  // namespace

TEST_F(MgrCacheServTest, EmptyPathAndUnloadableProject) {
  EXPECT_EQ(cache.GetMgrCache(nullptr, 1), nullptr);
  EXPECT_EQ(cache.GetMgrCache(u"", 1), nullptr);
  cache.ReleaseMgr(u"", 1);
  EXPECT_FALSE(dir.Exists(ScopedLog::FileName()));  // nothing logged

  dir.Write("bad.kvt", "not a project");
  EXPECT_EQ(cache.GetMgrCache(P("bad.kvt").c_str(), 1), nullptr);
  EXPECT_EQ(cache.GetEntryCount(), 0);
  // The line says why.
  EXPECT_EQ(log.Count("GetMgrCache: Load failed " + dir.Path("bad.kvt") + ": the file is shorter than its contents"), 1);
}

TEST_F(MgrCacheServTest, ReleasedUnchangedProjectIsServedWithoutLoading) {
  SaveEmptyProject(dir.Path("map.kvt"));
  KvtMgr* first = cache.GetMgrCache(P("map.kvt").c_str(), 1);
  ASSERT_NE(first, nullptr);
  cache.ReleaseMgr(P("map.kvt").c_str(), 1);
  EXPECT_EQ(cache.GetSessionCount(P("map.kvt").c_str()), 0);
  EXPECT_EQ(cache.GetMgrCache(P("map.kvt").c_str(), 2), first);
  EXPECT_EQ(log.Count("GetMgrCache: Loading Start " + dir.Path("map.kvt")), 1);
  EXPECT_EQ(log.Count("ReleaseMgr: ID[00001] " + dir.Path("map.kvt") + " <0>"), 1);
  EXPECT_EQ(first->GetPathName(), P("map.kvt"));
}

TEST_F(MgrCacheServTest, SpellingsOfOneFileShareAnEntryDifferentFilesNever) {
  SaveEmptyProject(dir.Path("Map.kvt"));
  SaveEmptyProject(dir.Path("map.kvt"));  // a second file differing only in case
  std::filesystem::create_directories(dir.Path("sub"));
  KvtMgr* upper = cache.GetMgrCache(P("Map.kvt").c_str(), 1);
  KvtMgr* dotted = cache.GetMgrCache(P("sub/../././Map.kvt").c_str(), 2);
  KvtMgr* lower = cache.GetMgrCache(P("map.kvt").c_str(), 3);
  ASSERT_NE(upper, nullptr);
  EXPECT_EQ(dotted, upper);
  ASSERT_NE(lower, nullptr);
  EXPECT_NE(lower, upper);
  EXPECT_EQ(cache.GetEntryCount(), 2);
  EXPECT_EQ(cache.GetSessionCount(P("Map.kvt").c_str()), 2);
  // Logs keep the path as asked.
  EXPECT_EQ(log.Count("GetMgrCache: Loading Start " + dir.Path("Map.kvt")), 1);
  cache.ReleaseMgr(P("sub/../Map.kvt").c_str(), 2);
  EXPECT_EQ(cache.GetSessionCount(P("Map.kvt").c_str()), 1);
}

TEST_F(MgrCacheServTest, CaseFoldedLookupWhenOnlyOneSpellingExists) {
  SaveEmptyProject(dir.Path("Only.kvt"));
  KvtMgr* a = cache.GetMgrCache(P("Only.kvt").c_str(), 1);
  KvtMgr* b = cache.GetMgrCache(P("ONLY.KVT").c_str(), 2);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
}

TEST_F(MgrCacheServTest, TwoThreadsLoadingOnePathLeaveOneEntryWithBothSessions) {
  SaveEmptyProject(dir.Path("shared.kvt"));
  const std::u16string path = P("shared.kvt");
  KvtMgr* got[2] = {};
  std::barrier start(2);
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i)
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      got[i] = cache.GetMgrCache(path.c_str(), static_cast<uint32_t>(10 + i));
    });
  for (std::thread& t : threads) t.join();
  ASSERT_NE(got[0], nullptr);
  EXPECT_EQ(got[0], got[1]);
  EXPECT_EQ(cache.GetEntryCount(), 1);
  EXPECT_EQ(cache.GetSessionCount(path.c_str()), 2);
  EXPECT_EQ(log.Count("GetMgrCache: Loading Start " + dir.Path("shared.kvt")), 1);  // the second waited
}

TEST_F(MgrCacheServTest, RewrittenFileIsDisabledThenRemovedOnRelease) {
  const std::string file = dir.Path("live.kvt");
  SaveEmptyProject(file, 1700000000);
  const std::u16string path = P("live.kvt");
  KvtMgr* old = cache.GetMgrCache(path.c_str(), 1);
  ASSERT_NE(old, nullptr);

  SaveEmptyProject(file, 1700000100);
  KvtMgr* fresh = cache.GetMgrCache(path.c_str(), 2);
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, old);
  EXPECT_EQ(log.Count("GetMgrCache: Disabled " + file), 1);
  EXPECT_EQ(cache.GetEntryCount(), 2);
  EXPECT_TRUE(KvtMgr::IsAlive(old));  // still there for its session

  cache.ReleaseMgr(path.c_str(), 1);
  EXPECT_EQ(log.Count("GetMgrCache: Disabled->Removed " + file), 1);
  EXPECT_EQ(cache.GetEntryCount(), 1);
  EXPECT_EQ(cache.GetSessionCount(path.c_str()), 1);
  EXPECT_EQ(cache.GetMgrCache(path.c_str(), 3), fresh);
}

// A session lets go of exactly the project it was handed, whatever its path
// names by then; another session's project is left alone.
TEST_F(MgrCacheServTest, ASessionLetsGoOfTheProjectItWasHanded) {
  const std::string file = dir.Path("moved.kvt");
  SaveEmptyProject(file, 1700000000);
  const std::u16string path = P("moved.kvt");
  KvtMgr* old = cache.GetMgrCache(path.c_str(), 1);
  ASSERT_NE(old, nullptr);
  SaveEmptyProject(file, 1700000100);
  KvtMgr* fresh = cache.GetMgrCache(path.c_str(), 2);
  ASSERT_NE(fresh, nullptr);
  ASSERT_NE(fresh, old);
  std::filesystem::rename(file, dir.Path("elsewhere.kvt"));  // the path names nothing now

  cache.ReleaseMgr(fresh, 1);  // not session 1's
  EXPECT_EQ(cache.GetEntryCount(), 2);
  cache.ReleaseMgr(old, 1);
  EXPECT_EQ(log.Count("ReleaseMgr: ID[00001] " + file + " <0>"), 1);
  EXPECT_EQ(log.Count("GetMgrCache: Disabled->Removed " + file), 1);
  EXPECT_EQ(cache.GetEntryCount(), 1);
  EXPECT_TRUE(KvtMgr::IsAlive(fresh));
  cache.ReleaseMgr(fresh, 2);
  EXPECT_EQ(log.Count("ReleaseMgr: ID[00002] " + file + " <0>"), 1);
  cache.ReleaseMgr(static_cast<const KvtMgr*>(nullptr), 2);
  EXPECT_EQ(cache.GetEntryCount(), 1);
}

// Every other state of the file is loaded again on the next request: a newer
// one, an older one (a backup restored with its times), one of the same time
// with another size, one renamed over it with the same time and size.
TEST_F(MgrCacheServTest, AnyChangeOfTheFileIsLoadedOnTheNextRequest) {
  const std::string file = dir.Path("idle.kvt");
  SaveEmptyProject(file, 1700000000);
  const std::u16string path = P("idle.kvt");
  KvtMgr* first = cache.GetMgrCache(path.c_str(), 1);
  ASSERT_NE(first, nullptr);
  cache.ReleaseMgr(path.c_str(), 1);
  cache.RefreshCache();
  EXPECT_EQ(cache.GetMgrCache(path.c_str(), 1), first) << "an unchanged file is not loaded again";
  cache.ReleaseMgr(path.c_str(), 1);

  const std::function<void()> changes[] = {
      [&] { SetWriteTime(file, 1600000000); },  // an older copy
      [&] { SetWriteTime(file, 1700000500); },  // a newer one
      [&] {  // same time, another size
        std::filesystem::resize_file(file, std::filesystem::file_size(file) + 16);
        SetWriteTime(file, 1700000500);
      },
      [&] {  // same time and size, another file renamed over it
        std::filesystem::copy_file(file, file + ".new");
        SetWriteTime(file + ".new", 1700000500);
        std::filesystem::rename(file + ".new", file);
      },
  };
  int loads = 1;
  for (const auto& change : changes) {
    change();
    cache.RefreshCache();
    EXPECT_EQ(cache.GetEntryCount(), 1) << "the old project serves until the new one is loaded";
    KvtMgr* again = cache.GetMgrCache(path.c_str(), 1);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(log.Count("GetMgrCache: Loading Start " + file), ++loads);
    EXPECT_EQ(log.Count("GetMgrCache: Removed " + file), loads - 1);
    EXPECT_EQ(cache.GetEntryCount(), 1);
    cache.ReleaseMgr(path.c_str(), 1);
  }
}

// A session's save places the file and then renews the entry's stamp, both
// while it holds the project alone. A lookup of another page in between (a
// busy machine stops the saver there) does not take the save for an outside
// writer; a change made after the session let go is loaded as any other.
TEST_F(MgrCacheServTest, AnOwnSaveIsNotLoadedAgainByALookupBeforeItsStampIsRenewed) {
  const std::string file = dir.Path("saved.kvt");
  SaveEmptyProject(file, 1700000000);
  const std::u16string path = P("saved.kvt");
  KvtMgr* project = cache.GetMgrCache(path.c_str(), 1);
  ASSERT_NE(project, nullptr);
  std::mutex step;
  std::condition_variable turn;
  int stage = 0;
  const auto waitFor = [&](int s) {
    std::unique_lock<std::mutex> l(step);
    turn.wait(l, [&] { return stage >= s; });
  };
  const auto reach = [&](int s) {
    {
      std::lock_guard<std::mutex> l(step);
      stage = s;
    }
    turn.notify_all();
  };
  std::thread saver([&] {
    MgrProjectLock lock = cache.LockProject(project);
    ASSERT_TRUE(lock.owns_lock());
    SaveEmptyProject(file, 1700000100);  // placed
    reach(1);
    waitFor(2);
    cache.RenewStamp(project);
  });
  waitFor(1);
  KvtMgr* looked = cache.GetMgrCache(path.c_str(), 2);  // another page, before the stamp is renewed
  reach(2);
  saver.join();
  EXPECT_EQ(looked, project);
  cache.RefreshCache();
  EXPECT_EQ(cache.GetMgrCache(path.c_str(), 3), project);
  EXPECT_EQ(log.Count("GetMgrCache: Loading Start " + file), 1) << "the own save is not loaded again";

  SetWriteTime(file, 1700000200);  // another writer, with nobody holding the project
  KvtMgr* fresh = cache.GetMgrCache(path.c_str(), 4);
  EXPECT_NE(fresh, project);
  EXPECT_EQ(log.Count("GetMgrCache: Loading Start " + file), 2);
}

// A file that no longer loads (half written, damaged) never replaces the
// project loaded before; it is not tried again until it changes once more.
TEST_F(MgrCacheServTest, FailedReloadKeepsServingTheProjectLoadedBefore) {
  const std::string file = dir.Path("kept.kvt");
  SaveEmptyProject(file, 1700000000);
  const std::u16string path = P("kept.kvt");
  KvtMgr* good = cache.GetMgrCache(path.c_str(), 1);
  ASSERT_NE(good, nullptr);
  std::filesystem::resize_file(file, 100);  // cut short
  SetWriteTime(file, 1700000100);
  EXPECT_EQ(cache.GetMgrCache(path.c_str(), 2), good);
  EXPECT_EQ(log.Count("GetMgrCache: Reload failed, serving the project loaded before " + file), 1);
  EXPECT_EQ(cache.GetSessionCount(path.c_str()), 2);
  EXPECT_EQ(cache.GetMgrCache(path.c_str(), 3), good);
  EXPECT_EQ(log.Count("GetMgrCache: Loading Start " + file), 2) << "the damaged file is not loaded again";

  SaveEmptyProject(file, 1700000200);  // the whole file back
  KvtMgr* fresh = cache.GetMgrCache(path.c_str(), 4);
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, good);
  EXPECT_EQ(log.Count("GetMgrCache: Disabled " + file), 1);
  EXPECT_TRUE(KvtMgr::IsAlive(good));
  for (uint32_t key : {1u, 2u, 3u}) cache.ReleaseMgr(path.c_str(), key);
  EXPECT_EQ(cache.GetEntryCount(), 1);
}

TEST_F(MgrCacheServTest, DeletedFileKeepsBeingServed) {
  const std::string file = dir.Path("gone.kvt");
  SaveEmptyProject(file);
  KvtMgr* project = cache.GetMgrCache(P("gone.kvt").c_str(), 1);
  ASSERT_NE(project, nullptr);
  std::filesystem::remove(file);
  cache.RefreshCache();
  EXPECT_EQ(cache.GetEntryCount(), 1);
  cache.ReleaseMgr(P("gone.kvt").c_str(), 1);  // found by the path as asked
  EXPECT_EQ(log.Count("ReleaseMgr: ID[00001] " + file + " <0>"), 1);
}

TEST_F(MgrCacheServTest, AddFolderIsMergedInNameOrder) {
  SaveEmptyProject(dir.Path("base.kvt"));
  const std::string add = dir.Path("base-add");
  std::filesystem::create_directories(add + "/nested");
  dir.Write("base-add/notes.txt", "text");
  {
    KvtLayer layer;
    ASSERT_TRUE(layer.Save(HxU16FromUtf8(add + "/roads.nav")));
  }
  std::filesystem::rename(add + "/roads.nav", add + "/ROADS.NAV");
  SaveEmptyProject(add + "/inner.kvt");

  KvtMgr* project = cache.GetMgrCache(P("base.kvt").c_str(), 1);
  ASSERT_NE(project, nullptr);
  EXPECT_EQ(project->GetLayerCount(), 2);  // its own and the added one
  EXPECT_EQ(project->GetDbCount(), 2);     // the sub-project's table was copied beside it
  EXPECT_EQ(project->GetSubProjectCount(), 1);

  std::vector<std::string> adds;
  for (const std::string& m : log.Messages())
    if (m.rfind("GetMgrCache: AddFile", 0) == 0) adds.push_back(m);
  const std::string folder = add + "/";
  EXPECT_EQ(adds, (std::vector<std::string>{
                      "GetMgrCache: AddFile : " + folder + "ROADS.NAV",
                      "GetMgrCache: AddFile " + folder + "ROADS.NAV OK",
                      "GetMgrCache: AddFile : " + folder + "inner.kvt",
                      "GetMgrCache: AddFile " + folder + "inner.kvt OK",
                      "GetMgrCache: AddFile : " + folder + "notes.txt",
                      "GetMgrCache: AddFile " + folder + "notes.txt NG",
                      "GetMgrCache: AddFile : " + folder + "owners.ndv",
                      "GetMgrCache: AddFile " + folder + "owners.ndv OK",
                  }));
}

// The other rows of the add folder: a style table and a display mode are
// added beside the project's own (the display mode's layer records made from
// the project's layers), quick shapes go into the project's own set.
TEST_F(MgrCacheServTest, AddFolderStyleTablesDisplayModesAndQuickShapes) {
  SaveEmptyProject(dir.Path("plain.kvt"));
  KvtMgr* plain = cache.GetMgrCache(P("plain.kvt").c_str(), 1);
  ASSERT_NE(plain, nullptr);
  const int styles = plain->GetRenderParamsCount(), modes = plain->GetDispModeCount();
  const int shapes = plain->GetQShape()->GetElmCount();
  const int layers = plain->GetLayerCount();
  ASSERT_GT(layers, 0);

  SaveEmptyProject(dir.Path("base.kvt"));
  std::filesystem::create_directories(dir.Path("base-add"));
  {
    RenderParams style;
    style.SetTitle(u"Added styles");
    ASSERT_TRUE(style.Save(P("base-add/extra.KVP")));
    KvtDispMode mode;
    mode.SetTitle(u"Added mode");
    ASSERT_TRUE(mode.Save(P("base-add/added.pdp")));
  }
  dir.Write("base-add/marks.qshp",
            "<?xml version=\"1.0\"?><KvtQShape><QShapeS Type=\"11\" uID=\"A\" uTm=\"10\" Pos=\"1 2\"/></KvtQShape>");
  dir.Write("base-add/broken.pdp", "not a display mode");

  KvtMgr* project = cache.GetMgrCache(P("base.kvt").c_str(), 1);
  ASSERT_NE(project, nullptr);
  EXPECT_EQ(project->GetRenderParamsCount(), styles + 1);
  EXPECT_NE(project->FindRenderParams(u"Added styles"), nullptr);
  EXPECT_EQ(project->GetDispModeCount(), modes + 1);
  const KvtDispMode* added = project->FindDispMode(u"Added mode");
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->GetLayerDispCount(), layers);
  EXPECT_EQ(project->GetQShape()->GetElmCount(), shapes + 1);
  const std::string folder = dir.Path("base-add") + "/";
  for (const char* line : {"added.pdp OK", "extra.KVP OK", "marks.qshp OK", "broken.pdp NG"})
    EXPECT_EQ(log.Count("GetMgrCache: AddFile " + folder + line), 1) << line;
}

TEST_F(MgrCacheServTest, TwoInstancesNeverShare) {
  SaveEmptyProject(dir.Path("both.kvt"));
  MgrCacheServ other;
  KvtMgr* a = cache.GetMgrCache(P("both.kvt").c_str(), 1);
  KvtMgr* b = other.GetMgrCache(P("both.kvt").c_str(), 1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
}

// Reads of one project hold its lock side by side; a change holds it alone.
TEST_F(MgrCacheServTest, ProjectLockSharesReadsAndSerialisesChanges) {
  SaveEmptyProject(dir.Path("lock.kvt"));
  KvtMgr* project = cache.GetMgrCache(P("lock.kvt").c_str(), 1);
  ASSERT_NE(project, nullptr);
  KvtMgr stranger(nullptr, 1);
  EXPECT_FALSE(cache.LockProject(&stranger).owns_lock());
  EXPECT_FALSE(cache.LockProject(&stranger, MgrUse::kRead).owns_lock());

  std::atomic<int> readers{0}, changers{0}, overlaps{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        if (t < 2 && i % 10 == 0) {
          MgrProjectLock lock = cache.LockProject(project);
          ASSERT_TRUE(lock.IsChange());
          if (changers.fetch_add(1) != 0 || readers.load() != 0) ++overlaps;
          std::this_thread::yield();
          changers.fetch_sub(1);
        } else {
          MgrProjectLock lock = cache.LockProject(project, MgrUse::kRead);
          ASSERT_TRUE(lock.owns_lock());
          EXPECT_FALSE(lock.IsChange());
          if (changers.load() != 0) ++overlaps;
          readers.fetch_add(1);
          std::this_thread::yield();
          readers.fetch_sub(1);
        }
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(overlaps.load(), 0);

  // Two readers at once, for certain: the second gets in while the first holds.
  {
    MgrProjectLock first = cache.LockProject(project, MgrUse::kRead);
    std::thread second([&] { EXPECT_TRUE(cache.LockProject(project, MgrUse::kRead).owns_lock()); });
    second.join();
  }
}

TEST_F(MgrCacheServTest, QuickShapeSetsNeedTheirFactory) {
  {
    EngineServiceAbsent<KvtQShape* (*)()> none(&EngineServices::QShapeSets, "QShapeSets");
    EXPECT_EQ(cache.GetQShapeCache(P("a.qshp").c_str(), 1), nullptr);
    EXPECT_EQ(cache.GetQShapeEntryCount(), 0);
    EXPECT_EQ(none.Reports(), 1);
  }

  EngineServicesScope services;
  services.Set(&EngineServices::QShapeSets, &MakeTestQShape);
  EXPECT_EQ(cache.GetQShapeCache(u"", 1), nullptr);
  KvtQShape* set = cache.GetQShapeCache(P("a.qshp").c_str(), 1);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(log.Count("KvtQShape Cache: Load NG: CreateNew " + dir.Path("a.qshp")), 1);
  EXPECT_EQ(set->GetPathName(), P("a.qshp"));
  EXPECT_EQ(cache.GetQShapeCache(P("a.qshp").c_str(), 2), set);
  cache.ReleaseQShape(P("a.qshp").c_str(), 1);
  cache.ReleaseQShape(P("a.qshp").c_str(), 2);
  QSCache* entry = cache.FindQShapeCache(P("a.qshp").c_str(), 3);
  ASSERT_NE(entry, nullptr);  // kept after its last session
  EXPECT_EQ(entry->GetShape(), set);
  EXPECT_EQ(cache.FindQShapeCache(P("b.qshp").c_str(), 3), nullptr);
  EXPECT_EQ(log.Count("KvtQShape Cache: Loading Start " + dir.Path("a.qshp")), 1);
}

TEST(MgrCacheServStarted, InitServAndRestServ) {
  HxTestDir dir;
  ScopedLog log(dir);
  MgrCacheServ::InitServ();
  MgrCacheServ* started = MgrCacheServ::Started();
  ASSERT_NE(started, nullptr);
  MgrCacheServ::InitServ();  // a second call keeps the instance
  EXPECT_EQ(MgrCacheServ::Started(), started);
  EXPECT_NE(&MgrCacheServ::Static(), started);
  MgrCacheServ::RestServ();
  EXPECT_EQ(MgrCacheServ::Started(), nullptr);
  EXPECT_EQ(log.Count("MgrCacheServ::InitServ()"), 2);
  EXPECT_EQ(log.Count("MgrCacheServ::RestServ()"), 1);
}

TEST_F(MgrCacheServTest, ThreadsSharingProjectsWhileOneIsRewrittenGiveEverySessionBack) {
  const std::vector<std::string> names = {"s0.kvt", "s1.kvt", "s2.kvt"};
  for (const std::string& name : names) SaveEmptyProject(dir.Path(name));
  std::atomic<int> failures{0};
  std::barrier start(5);
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int i = 0; i < 60; ++i) {
        const std::u16string path = P(names[(t + i) % names.size()]);
        const uint32_t key = 100 * (t + 1) + static_cast<uint32_t>(i);
        KvtMgr* project = cache.GetMgrCache(path.c_str(), key);
        if (!project) {
          ++failures;
          continue;
        }
        {
          MgrProjectLock lock = cache.LockProject(project);
          if (!lock.owns_lock() || project->GetLayerCount() != 1) ++failures;
        }
        cache.ReleaseMgr(path.c_str(), key);
      }
    });
  start.arrive_and_wait();
  // Replaced while in use (written beside it and renamed, so no reader sees half a file).
  SaveEmptyProject(dir.Path("s1.new"), 1700000200);
  std::filesystem::rename(dir.Path("s1.new"), dir.Path("s1.kvt"));
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  cache.RefreshCache();
  EXPECT_EQ(cache.GetEntryCount(), 3);  // no disabled entry left behind
  for (const std::string& name : names) EXPECT_EQ(cache.GetSessionCount(P(name).c_str()), 0) << name;
}

// A project whose table links a database that does not answer is served from
// the rows stored with the table, and the log says so once, with the reason.
TEST_F(MgrCacheServTest, ATableWhoseDatabaseDoesNotAnswerIsLoggedOnceWithItsReason) {
  SaveEmptyProject(dir.Path("base.kvt"));
  {
    KvtMgr project(nullptr, 1);
    ASSERT_TRUE(project.LoadFile(P("base.kvt")));
    auto table = std::make_unique<KvtDb>();
    table->SetTitle(u"countries");
    KvtDbDaoLink link;
    link.Mode = 1;
    link.Connect = u"Driver={No Such Driver}";
    link.TableName = u"countries";
    SetDaoLink(*table, link, 1, 1);
    ASSERT_TRUE(project.GetDbFolder()->Add(table.get()));
    table.release();
    ASSERT_TRUE(project.Save(P("linked.kvt")));
  }
  KvtMgr* project = cache.GetMgrCache(P("linked.kvt").c_str(), 1);
  ASSERT_NE(project, nullptr);
  const std::string prefix = "GetMgrCache: " + dir.Path("linked.kvt") +
                             ": the outside-database link of table countries could not refresh (";
  int stale = 0;
  for (const std::string& line : log.Messages())
    if (line.rfind(prefix, 0) == 0) {
      ++stale;
      EXPECT_NE(line.find("[Driver Manager]"), std::string::npos) << line;
      EXPECT_NE(line.find("the stored rows are used"), std::string::npos) << line;
    }
  EXPECT_EQ(stale, 1);
  EXPECT_EQ(log.Count("GetMgrCache: Loading OK " + dir.Path("linked.kvt")), 1);
  cache.ReleaseMgr(P("linked.kvt").c_str(), 1);
}

// ---- the cache's size and age -------------------------------------------------------------

namespace {

std::atomic<int64_t> g_cacheNow{1000};
int64_t CacheNow() { return g_cacheNow.load(); }

class MgrCacheLimitTest : public MgrCacheServTest {
protected:
  void SetUp() override {
    g_cacheNow = 1000;
    cache.SetClock(&CacheNow);
  }
  void Limit(int idle, int maxProjects, uint64_t maxBytes, int qshapeIdle = 600) {
    MgrCacheLimits limits;
    limits.idleSeconds = idle;
    limits.maxProjects = maxProjects;
    limits.maxBytes = maxBytes;
    limits.qshapeIdleSeconds = qshapeIdle;
    cache.SetLimits(limits);
  }
  // Loads (and lets go of, unless `hold`) the project "name".
  KvtMgr* Use(const std::string& name, uint32_t key, bool hold = false) {
    if (!dir.Exists(name)) SaveEmptyProject(dir.Path(name));
    KvtMgr* project = cache.GetMgrCache(P(name).c_str(), key);
    if (!hold) cache.ReleaseMgr(P(name).c_str(), key);
    return project;
  }
  bool Held(const std::string& name) const { return cache.GetSessionCount(P(name).c_str()) >= 0; }
};

}  // namespace

TEST_F(MgrCacheLimitTest, AProjectUnusedForTheIdleTimeIsLetGoOneInUseNever) {
  Limit(100, 0, 0);
  ASSERT_NE(Use("held.kvt", 1, true), nullptr);
  ASSERT_NE(Use("idle.kvt", 2), nullptr);
  g_cacheNow += 99;
  cache.RefreshCache();
  EXPECT_TRUE(Held("idle.kvt"));
  g_cacheNow += 1;
  cache.RefreshCache();
  EXPECT_FALSE(Held("idle.kvt"));
  EXPECT_TRUE(Held("held.kvt"));  // a session holds it, however long ago it came
  EXPECT_EQ(log.Count("GetMgrCache: Unused, let go " + dir.Path("idle.kvt")), 1);
  // The age counts from the last session's release.
  g_cacheNow += 500;
  cache.ReleaseMgr(P("held.kvt").c_str(), 1);
  g_cacheNow += 99;
  cache.RefreshCache();
  EXPECT_TRUE(Held("held.kvt"));
  g_cacheNow += 1;
  cache.RefreshCache();
  EXPECT_EQ(cache.GetEntryCount(), 0);
  const MgrCacheFigures f = cache.Figures();
  EXPECT_EQ(f.loads, 2u);
  EXPECT_EQ(f.evictions, 2u);
}

TEST_F(MgrCacheLimitTest, PastTheCountOrTheBytesTheLeastRecentlyUsedGo) {
  Limit(0, 2, 0);
  for (const char* name : {"p0.kvt", "p1.kvt", "p2.kvt"}) {
    g_cacheNow += 1;
    Use(name, 1);
  }
  EXPECT_EQ(cache.GetEntryCount(), 2);
  EXPECT_FALSE(Held("p0.kvt"));
  EXPECT_EQ(log.Count("GetMgrCache: Past the cache's size, let go " + dir.Path("p0.kvt")), 1);
  // A use makes p1 the most recent: p2 goes next.
  g_cacheNow += 1;
  Use("p1.kvt", 2);
  g_cacheNow += 1;
  Use("p3.kvt", 3);
  EXPECT_TRUE(Held("p1.kvt"));
  EXPECT_FALSE(Held("p2.kvt"));
  EXPECT_EQ(cache.Figures().hits, 1u);

  // Projects in use stay however many there are.
  for (const char* name : {"p0.kvt", "p1.kvt", "p2.kvt", "p3.kvt"}) Use(name, 10, true);
  EXPECT_EQ(cache.GetEntryCount(), 4);
  for (const char* name : {"p0.kvt", "p1.kvt", "p2.kvt", "p3.kvt"}) cache.ReleaseMgr(P(name).c_str(), 10);
  cache.RefreshCache();
  EXPECT_EQ(cache.GetEntryCount(), 2);

  // The bytes: the project file and the table file it loads.
  const uint64_t one = cache.Figures().bytes / 2;
  EXPECT_GT(one, std::filesystem::file_size(dir.Path("p0.kvt")));
  Limit(0, 0, one);
  cache.RefreshCache();
  EXPECT_EQ(cache.GetEntryCount(), 1);
}

TEST_F(MgrCacheLimitTest, ALockedProjectIsInUseWhateverItsSessions) {
  Limit(10, 0, 0);
  KvtMgr* project = Use("locked.kvt", 1, true);
  ASSERT_NE(project, nullptr);
  MgrProjectLock lock = cache.LockProject(project);
  ASSERT_TRUE(lock.owns_lock());
  cache.ReleaseMgr(P("locked.kvt").c_str(), 1);
  g_cacheNow += 60;
  std::thread other([&] { cache.RefreshCache(); });  // another thread: the lock is not its own
  other.join();
  EXPECT_TRUE(Held("locked.kvt"));
  lock.unlock();
  g_cacheNow += 1;
  cache.RefreshCache();
  EXPECT_FALSE(Held("locked.kvt"));
}

TEST_F(MgrCacheLimitTest, QuickShapeSetsNoSessionHoldsGoAfterTheirIdleTime) {
  EngineServicesScope services;
  services.Set(&EngineServices::QShapeSets, &MakeTestQShape);
  Limit(0, 0, 0, 30);
  ASSERT_NE(cache.GetQShapeCache(P("kept.qshp").c_str(), 1), nullptr);
  KvtQShape* changed = cache.GetQShapeCache(P("changed.qshp").c_str(), 2);
  ASSERT_NE(changed, nullptr);
  ASSERT_NE(cache.GetQShapeCache(P("done.qshp").c_str(), 3), nullptr);
  cache.FindQShapeCache(P("changed.qshp").c_str(), 2)->SetUnsaved(true);  // its save failed
  cache.ReleaseQShape(P("changed.qshp").c_str(), 2);
  cache.ReleaseQShape(P("done.qshp").c_str(), 3);
  g_cacheNow += 29;
  cache.RefreshCache();
  EXPECT_EQ(cache.GetQShapeEntryCount(), 3);
  g_cacheNow += 1;
  cache.RefreshCache();
  EXPECT_EQ(cache.GetQShapeEntryCount(), 2);  // the held one and the one with unsaved changes stay
  EXPECT_EQ(cache.FindQShapeCache(P("done.qshp").c_str(), 4), nullptr);
  EXPECT_NE(cache.FindQShapeCache(P("kept.qshp").c_str(), 1), nullptr);
  EXPECT_EQ(log.Count("KvtQShape Cache: Unused, let go " + dir.Path("done.qshp")), 1);
  EXPECT_EQ(cache.Figures().qshapeEvictions, 1u);
}

TEST_F(MgrCacheLimitTest, TheFiguresGoToTheLogOnceAMinuteAtDebugLevel10) {
  const int level = ServerLogLevel();
  ServerLogSetLevel(10);
  Use("a.kvt", 1);
  for (int i = 0; i < 3; ++i) {
    g_cacheNow += 20;
    cache.RefreshCache();
  }
  g_cacheNow += 1;
  cache.RefreshCache();
  ServerLogSetLevel(1);
  g_cacheNow += 120;
  cache.RefreshCache();
  ServerLogSetLevel(level);
  std::vector<std::string> figures;
  for (const std::string& line : log.Messages())
    if (line.rfind("MgrCacheServ: projects ", 0) == 0) figures.push_back(line);
  // At the first refresh (before the load) and a minute later; none at level 1.
  ASSERT_EQ(figures.size(), 2u);
  EXPECT_NE(figures[1].find("projects 1 ("), std::string::npos) << figures[1];
  EXPECT_NE(figures[1].find("hits 0, loads 1, let go 0; quick-shape sets 0"), std::string::npos) << figures[1];
}

// A table linked to a PostgreSQL server the test starts and then stops: with
// the server up the project loads without a word; with it stopped the load
// still serves the stored rows and the log names the table and the reason,
// never the connection string or its password.
TEST_F(MgrCacheServTest, ALinkedTableWhosePostgresStoppedIsLoggedWithTheReason) {
  KVT_NEED_POSTGRES();
  ASSERT_EQ(odbctest::PgExec(u"DROP TABLE IF EXISTS cache_towns; CREATE TABLE cache_towns (name TEXT, pop INTEGER);"
                             u"INSERT INTO cache_towns VALUES ('Kobe', 150), ('Nara', 35)"),
            "");
  SaveEmptyProject(dir.Path("base.kvt"));
  {
    KvtMgr project(nullptr, 1);
    ASSERT_TRUE(project.LoadFile(P("base.kvt")));
    // Both link styles: an ODBC link and an ADO-style one.
    auto table = std::make_unique<KvtDb>();
    table->SetTitle(u"towns");
    KvtDbDaoLink link;
    link.Mode = 1;
    link.Connect = odbctest::PgConnect();
    link.TableName = u"cache_towns";
    SetDaoLink(*table, link, 1, 1);
    ASSERT_TRUE(project.GetDbFolder()->Add(table.get()));
    table.release();
    auto ado = std::make_unique<KvtDb>();
    ado->SetTitle(u"towns_ado");
    SetAdoLink(*ado, linktest::AdoLink(1, odbctest::PgConnect(), u"cache_towns"), 1, 1);
    ASSERT_TRUE(project.GetDbFolder()->Add(ado.get()));
    ado.release();
    ASSERT_TRUE(project.Save(P("towns.kvt")));
  }
  const std::string failed = "GetMgrCache: " + dir.Path("towns.kvt") + ": the outside-database link of table ";
  const auto failures = [&] {
    std::vector<std::string> lines;
    for (const std::string& line : log.Messages())
      if (line.rfind(failed, 0) == 0) lines.push_back(line);
    return lines;
  };
  {
    MgrCacheServ up;
    ASSERT_NE(up.GetMgrCache(P("towns.kvt").c_str(), 1), nullptr);
    up.ReleaseMgr(P("towns.kvt").c_str(), 1);
  }
  EXPECT_EQ(failures().size(), 0u);

  ASSERT_TRUE(odbctest::PgStop());
  std::string said, saidLater;
  {
    MgrCacheServ down;
    KvtMgr* project = down.GetMgrCache(P("towns.kvt").c_str(), 2);
    EXPECT_NE(project, nullptr);
    down.ReleaseMgr(P("towns.kvt").c_str(), 2);
    // Pages drawing the project hear why its tables are the stored rows:
    // the one whose request loaded it and one served from the cache.
    ServerCacheSource source(down);
    ServerSetProjectSource(&source);
    for (std::string* message : {&said, &saidLater}) {
      autotest::AutoObject page;
      page.Put(u"DataPath", autotest::Text(dir.WPath().c_str()));
      page.Put(u"DataFileName", autotest::Text(u"towns.kvt"));
      page.Put(u"width", autotest::Int(64));
      page.Put(u"height", autotest::Int(48));
      EXPECT_EQ(page.Call(u"MakePicture").boolVal, VARIANT_TRUE);
      VARIANT text = page.Call(u"GetMessage");
      if (text.vt == VT_BSTR) *message = HxUtf8FromU16(text.bstrVal);
      VariantClear(&text);
      down.RefreshCache();
    }
    ServerSetProjectSource(nullptr);
  }
  ASSERT_TRUE(odbctest::PgStart());
  for (const std::string& message : {said, saidLater}) {
    EXPECT_NE(message.find("the outside-database link of table towns could not refresh ("), std::string::npos)
        << message;
    EXPECT_NE(message.find("the outside-database link of table towns_ado could not refresh ("), std::string::npos)
        << message;
    EXPECT_EQ(message.find(odbctest::Postgres().password), std::string::npos) << message;
  }
  const std::vector<std::string> lines = failures();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind(failed + "towns could not refresh (", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind(failed + "towns_ado could not refresh (", 0), 0u) << lines[1];
  for (const std::string& line : lines) {
    EXPECT_NE(line.find("the stored rows are used"), std::string::npos) << line;
    EXPECT_EQ(line.find(odbctest::Postgres().password), std::string::npos) << line;
    EXPECT_EQ(line.find("Pwd="), std::string::npos) << line;
  }
  EXPECT_EQ(log.Count("GetMgrCache: Loading OK " + dir.Path("towns.kvt")), 2);
}

namespace {

// An opener of the log's file that holds the first line written while
// `hold` is set until the test lets it go (or a long while has passed).
struct HeldOpener {
  static inline std::mutex lock;
  static inline std::condition_variable changed;
  static inline bool hold = false, holding = false, letGo = false, gaveUp = false;
  static int Open(const char* osPath) {
    {
      std::unique_lock<std::mutex> l(lock);
      if (hold) {
        hold = false;
        holding = true;
        changed.notify_all();
        gaveUp = !changed.wait_for(l, std::chrono::seconds(30), [] { return letGo; });
      }
    }
    return ::open(osPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  }
};

}  // namespace

TEST_F(MgrCacheServTest, ALookupNeverWaitsForAnotherSessionsLogLine) {
  SaveEmptyProject(dir.Path("map.kvt"));
  ASSERT_NE(cache.GetMgrCache(P("map.kvt").c_str(), 1), nullptr);
  ASSERT_NE(cache.GetMgrCache(P("map.kvt").c_str(), 2), nullptr);
  HeldOpener::hold = true;
  ServerLogSetOpener(&HeldOpener::Open);
  // Session 1's release writes its line while the day's file will not open.
  std::thread release([&] { cache.ReleaseMgr(P("map.kvt").c_str(), 1); });
  {
    std::unique_lock<std::mutex> l(HeldOpener::lock);
    ASSERT_TRUE(HeldOpener::changed.wait_for(l, std::chrono::seconds(30), [] { return HeldOpener::holding; }));
  }
  // Meanwhile another session is served, and one lets go.
  KvtMgr* third = cache.GetMgrCache(P("map.kvt").c_str(), 3);
  cache.ReleaseMgr(P("map.kvt").c_str(), 2);
  {
    std::lock_guard<std::mutex> l(HeldOpener::lock);
    HeldOpener::letGo = true;
  }
  HeldOpener::changed.notify_all();
  release.join();
  ServerLogSetOpener(nullptr);
  EXPECT_NE(third, nullptr);
  EXPECT_FALSE(HeldOpener::gaveUp);  // the line waited for the others, not they for it
  EXPECT_EQ(cache.GetSessionCount(P("map.kvt").c_str()), 1);
  EXPECT_EQ(log.Count("ReleaseMgr: ID[00001] " + dir.Path("map.kvt") + " <1>"), 1);
  EXPECT_EQ(log.Count("ReleaseMgr: ID[00002] " + dir.Path("map.kvt") + " <1>"), 1);
}

// A read that overlaps a rewrite in place may see the start of one version
// and the rest of another, which can parse as a map never on disk. Here the
// file holds another project exactly while each read runs and is back to the
// map when it ends: what those reads saw is never served, whether the map
// was loaded before or not, and the map loads once the file keeps still.
TEST_F(MgrCacheServTest, AProjectReadWhileItsFileChangedIsNeverServed) {
  const std::string file = dir.Path("moving.kvt");
  const std::u16string path = P("moving.kvt");
  const std::string seenOnlyWhileRead = dir.Path("other.kvt");
  std::filesystem::copy_file(CacheFixture("../../../samples/world/japan.kvt"), seenOnlyWhileRead);  // two layers
  const auto layerCount = [](const std::string& at) {
    KvtMgr project(1);
    return project.LoadFile(HxU16FromUtf8(at)) ? project.GetLayerCount() : -1;
  };
  SaveEmptyProject(file);
  const int mapLayers = layerCount(file);
  ASSERT_GT(mapLayers, 0);
  ASSERT_NE(layerCount(seenOnlyWhileRead), mapLayers);

  const auto bytesOf = [](const std::string& at) {
    std::ifstream in(at, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string mapBytes = bytesOf(file), otherBytes = bytesOf(seenOnlyWhileRead);
  const auto rewriteInPlace = [&](const std::string& bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
  };
  int reads = 0;
  cache.SetReadHook([&](bool after) {
    ++reads;
    rewriteInPlace(after ? mapBytes : otherBytes);
  });

  // No project loaded before: the lookup fails and says why.
  EXPECT_EQ(cache.GetMgrCache(path.c_str(), 1), nullptr);
  EXPECT_EQ(reads, 4) << "read twice";
  EXPECT_EQ(log.Count("GetMgrCache: Load failed " + file + ": the file changed each time it was read"), 1);
  EXPECT_EQ(cache.GetEntryCount(), 0);

  // Loaded before: that project serves on.
  cache.SetReadHook(nullptr);
  KvtMgr* first = cache.GetMgrCache(path.c_str(), 1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetLayerCount(), mapLayers);
  cache.SetReadHook([&](bool after) { rewriteInPlace(after ? mapBytes : otherBytes); });
  rewriteInPlace(mapBytes);
  cache.RefreshCache();
  KvtMgr* during = cache.GetMgrCache(path.c_str(), 2);
  EXPECT_EQ(during, first);
  EXPECT_EQ(during->GetLayerCount(), mapLayers);
  EXPECT_EQ(log.Count("GetMgrCache: Reload failed, serving the project loaded before " + file), 1);

  // The file kept still: the next request loads it.
  cache.SetReadHook(nullptr);
  KvtMgr* fresh = cache.GetMgrCache(path.c_str(), 3);
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, first);
  EXPECT_EQ(fresh->GetLayerCount(), mapLayers);
  for (uint32_t key : {1u, 2u, 3u}) cache.ReleaseMgr(path.c_str(), key);
}

// A reload refused for a file cut short while a writer was still writing it:
// when the writer finishes just after that read, the next request loads the
// whole file, not the project loaded before it for good.
TEST_F(MgrCacheServTest, AFileFinishedJustAfterARefusedReadIsLoadedOnTheNextRequest) {
  const std::string file = dir.Path("written.kvt");
  const std::u16string path = P("written.kvt");
  SaveEmptyProject(file);
  KvtMgr* first = cache.GetMgrCache(path.c_str(), 1);
  ASSERT_NE(first, nullptr);
  const int firstLayers = first->GetLayerCount();

  std::filesystem::resize_file(file, 100);  // being written
  const std::string finished = CacheFixture("../../../samples/world/japan.kvt");  // two layers
  bool writerDone = false;
  cache.SetReadHook([&](bool after) {
    if (!after || writerDone) return;
    writerDone = true;
    std::filesystem::copy_file(finished, file, std::filesystem::copy_options::overwrite_existing);
  });
  EXPECT_EQ(cache.GetMgrCache(path.c_str(), 2), first) << "the cut file is refused";
  EXPECT_TRUE(writerDone);
  cache.SetReadHook(nullptr);

  KvtMgr* whole = cache.GetMgrCache(path.c_str(), 3);
  ASSERT_NE(whole, nullptr);
  EXPECT_NE(whole, first);
  EXPECT_NE(whole->GetLayerCount(), firstLayers);
  for (uint32_t key : {1u, 2u, 3u}) cache.ReleaseMgr(path.c_str(), key);
}

// A writer that stops for a while in the middle of rewriting a served
// project's file (a busy disk, a copy over the network) leaves a file that
// may well parse, as another map than either version: a request that comes
// during the pause is served the project loaded before or the finished
// file, never the file as it stood in the pause.
TEST_F(MgrCacheServTest, AWriterPausingMidWriteIsNeverServed) {
  const std::string file = dir.Path("paused.kvt");
  const std::u16string path = P("paused.kvt");
  const std::string midway = dir.Path("midway.kvt");
  std::filesystem::copy_file(CacheFixture("../../../samples/world/japan.kvt"), midway);  // two layers
  const auto bytesOf = [](const std::string& at) {
    std::ifstream in(at, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  SaveEmptyProject(file);
  const std::string finalBytes = bytesOf(file), midwayBytes = bytesOf(midway);
  const auto rewriteInPlace = [&](const std::string& bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0) return;
    [[maybe_unused]] const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    ::close(fd);
  };
  KvtMgr* first = cache.GetMgrCache(path.c_str(), 1);
  ASSERT_NE(first, nullptr);
  const int finalLayers = first->GetLayerCount();
  uint32_t key = 2;
  for (const int pauseMs : {100, 250, 500, 1000}) {
    SCOPED_TRACE(pauseMs);
    std::atomic<bool> paused{false};
    std::thread writer([&] {
      rewriteInPlace(midwayBytes);
      paused = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
      rewriteInPlace(finalBytes);
    });
    while (!paused.load()) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs / 2));
    KvtMgr* served = cache.GetMgrCache(path.c_str(), key);
    ASSERT_NE(served, nullptr);
    EXPECT_EQ(served->GetLayerCount(), finalLayers) << "the file as it stood in the pause was served";
    writer.join();
    cache.ReleaseMgr(path.c_str(), key++);
  }
  cache.ReleaseMgr(path.c_str(), 1);
}

// With the idle timer running, a project past its idle time is let go
// though no request comes into the cache.
TEST_F(MgrCacheLimitTest, TheIdleTimerLetsGoWithNoRequestComing) {
  Limit(100, 0, 0);
  ASSERT_NE(Use("idle.kvt", 2), nullptr);
  cache.StartIdleTimer();
  cache.StartIdleTimer();  // one timer still
  g_cacheNow += 100;
  for (int i = 0; i < 200 && Held("idle.kvt"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  cache.StopIdleTimer();
  EXPECT_FALSE(Held("idle.kvt"));
  EXPECT_EQ(log.Count("GetMgrCache: Unused, let go " + dir.Path("idle.kvt")), 1);
}

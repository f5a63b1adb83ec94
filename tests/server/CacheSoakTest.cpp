// A long-running server's caches: many projects cycled through the started
// project cache and many one-off "KvtSv1.AutoEx" sessions on one project.
// Memory and the cost of making a session stay within 1.5 times their
// figures after the first 50 projects and sessions. CI runs a shortened
// soak; KVT_SOAK=1 runs 500 projects and 10,000 sessions (KVT_SOAK_PROJECTS
// and KVT_SOAK_SESSIONS set the counts).
#include <gtest/gtest.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KVT_SOAK_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KVT_SOAK_ASAN 1
#endif
#ifdef KVT_SOAK_ASAN
#include <sanitizer/allocator_interface.h>
#endif

#include "AutoExTestKit.h"
#include "AutoTestKit.h"
#include "project/KvtMgr.h"
#include "server/MgrCacheServ.h"

using namespace autotest;
using namespace extest;

namespace {

// The memory the process holds: its resident pages, or under the address
// sanitizer (whose quarantine keeps freed blocks resident) the bytes its
// allocator hands out.
double MemoryBytes() {
#ifdef KVT_SOAK_ASAN
  return static_cast<double>(__sanitizer_get_current_allocated_bytes());
#else
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
#endif
}

// This thread's processor time in microseconds: other processes on the
// machine do not count.
double ThreadMicros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

int Count(const char* name, int shortened, int full) {
  if (const char* v = std::getenv(name); v && *v) return std::max(60, std::atoi(v));
  const char* soak = std::getenv("KVT_SOAK");
  return soak && *soak && *soak != '0' ? full : shortened;
}

// The cache's clock: one second a session, so that every idle pass is due.
std::atomic<int64_t> g_soakNow{0};
int64_t SoakNow() { return g_soakNow.load(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

class CacheSoak : public ::testing::Test {
protected:
  void SetUp() override {
    { ExObject starts(u"KvtSv1.AutoEx"); }  // the server module, with its started cache
    cache = MgrCacheServ::Started();
    ASSERT_NE(cache, nullptr);
    MgrCacheLimits limits;
    limits.maxProjects = 20;
    limits.qshapeIdleSeconds = 0;  // a one-off session's set goes with it
    cache->SetLimits(limits);
    cache->SetClock(&SoakNow);
    dir = TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    first = WriteExProject(dir, "p0.kvt");
  }
  void TearDown() override {
    cache->SetLimits(MgrCacheLimits());
    cache->SetClock(nullptr);
    std::filesystem::remove_all(dir);
  }
  MgrCacheServ* cache = nullptr;
  std::string dir, first;
};

}  // namespace

TEST_F(CacheSoak, ProjectsCycledKeepTheCacheAndMemoryBounded) {
  const int projects = Count("KVT_SOAK_PROJECTS", 100, 500);
  double after50 = 0;
  for (int i = 0; i < projects; ++i) {
    ++g_soakNow;
    const std::string path = dir + "/p" + std::to_string(i) + ".kvt";
    if (i > 0) std::filesystem::copy_file(first, path);
    {
      ExObject page(u"KvtSv1.AutoEx");
      ASSERT_GT(LoadProject(page, path), 0) << path;
    }
    if (i == 49) after50 = MemoryBytes();
    if (i > 0) std::filesystem::remove(path);  // the cache keeps its project, not the file
  }
  const double end = MemoryBytes();
  const MgrCacheFigures f = cache->Figures();
  EXPECT_LE(f.projects, 20);
  EXPECT_GE(f.evictions, static_cast<uint64_t>(projects - 20));
  EXPECT_LE(end, 1.5 * after50) << "after 50 projects " << after50 << " bytes, after " << projects << ": " << end;
  printf("projects cycled: %d; memory after 50: %.1f MB, at the end: %.1f MB\n", projects, after50 / 1048576,
         end / 1048576);
}

TEST_F(CacheSoak, OneOffSessionsKeepTheirCostAndMemory) {
  const int sessions = Count("KVT_SOAK_SESSIONS", 1000, 10000);
  std::vector<double> firstCosts, lastCosts;
  double after50 = 0;
  int renderParams = -1;
  for (int i = 0; i < sessions; ++i) {
    ++g_soakNow;
    const double start = ThreadMicros();
    {
      // Each session with a quick-shape set of its own, as a page that keeps its drawings per visitor.
      ExObject page(u"KvtSv1.AutoEx");
      const std::u16string set = u"visitor" + U16(std::to_string(i)) + u".qshp";
      ASSERT_GT(page.Int(u"LoadKvtMgrEx", {Text(U16(first).c_str()), Text(set.c_str()), Int(0)}), 0);
    }
    const double cost = ThreadMicros() - start;
    // The first 50 after a warm-up of 50 (the project's load), and the last 50.
    if (i >= 50 && i < 100) firstCosts.push_back(cost);
    if (i >= sessions - 50) lastCosts.push_back(cost);
    if (i == 99) {
      after50 = MemoryBytes();
      MgrProjectLock lock;
      KvtMgr* project = cache->GetMgrCache(U16(first).c_str(), 1);
      ASSERT_NE(project, nullptr);
      renderParams = project->GetRenderParamsCount();
      cache->ReleaseMgr(U16(first).c_str(), 1);
    }
  }
  const double end = MemoryBytes();
  EXPECT_LE(cache->Figures().qshapes, 1);
  EXPECT_GE(cache->Figures().qshapeEvictions, static_cast<uint64_t>(sessions - 1));
  KvtMgr* project = cache->GetMgrCache(U16(first).c_str(), 1);
  ASSERT_NE(project, nullptr);
  EXPECT_EQ(project->GetRenderParamsCount(), renderParams) << "sessions leave render parameters in the project";
  cache->ReleaseMgr(U16(first).c_str(), 1);
  const double firstCost = Median(firstCosts), lastCost = Median(lastCosts);
  EXPECT_LE(lastCost, 1.5 * firstCost) << "a session cost " << firstCost << " us at first, " << lastCost << " at the end";
  EXPECT_LE(end, 1.5 * after50) << "after 50 sessions " << after50 << " bytes, after " << sessions << ": " << end;
  printf("sessions: %d; cost %.0f us at first, %.0f us at the end; memory %.1f MB, %.1f MB\n", sessions, firstCost,
         lastCost, after50 / 1048576, end / 1048576);
}

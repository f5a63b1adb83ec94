// Six processes load one shared layer file and one shared table file, each
// changes arcs and rows of its own and one common arc and row, and saves in
// a loop until the cross-process lock lets it through.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbMultiUser.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "layer/multiuser/MultiUserSave.h"
#include "util/HxFileOps.h"
#include "util/HxTestDir.h"
#include "db/exchange/KvtDbMultiUserSave.h"

namespace {

constexpr int kProcesses = 6;
constexpr int kEach = 5;
constexpr int kCommon = kProcesses * kEach + 1;  // the arc and the row everybody changes
constexpr int32_t kOld = 1000;

uint32_t g_now = 4000;
uint32_t TestClock() { return g_now; }

// A busy lock is waited for up to a minute, not a count of tries: under a
// loaded checked build six saves in a row can take seconds each.
struct Patience {
  std::chrono::steady_clock::time_point end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool Over() const { return std::chrono::steady_clock::now() > end; }
};

// Exit status of a child: 0 all saved, else the step that failed.
int ChildWork(const std::u16string& layerPath, const std::u16string& tablePath, int k) {
  // A file another process holds locked for its save does not load: try again.
  KvtLayer layer;
  int error = 0;
  for (Patience wait; !layer.LoadFile(layerPath, &error);) {
    if (wait.Over()) return 10;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  KvtDb table;
  for (Patience wait; !table.LoadFile(tablePath, &error);) {
    if (wait.Over()) return 11;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  g_now = 5000 + static_cast<uint32_t>(k);
  for (int i = 1; i <= kEach; ++i) {
    const int id = k * kEach + i;
    _ARC* a = layer.GetArc(id);
    if (!a) return 12;
    for (int v = 0; v < a->nAP; ++v) a->AP[v].x += k + 1;
    a->TM = kOld + 10;
    if (!table.SetInt(0, id, k + 1)) return 13;
  }
  _ARC* common = layer.GetArc(kCommon);
  if (!common) return 14;
  common->AP[0].y = 100 + k;
  common->TM = 2000 + k;  // the last process's change is the latest
  if (!table.SetInt(0, kCommon, 100 + k)) return 15;
  layer.SetModified(TRUE);
  for (Patience wait;;) {
    if (wait.Over()) return 16;
    if (MultiUserSave(layer, layerPath, &error, nullptr, nullptr)) break;
    if (error != 106) return 20 + (error % 80);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  for (Patience wait;;) {
    if (wait.Over()) return 17;
    if (MultiUserSave(table, tablePath, nullptr, &error, nullptr)) break;
    if (error != 106 && error != 100) return 100 + (error % 100);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return 0;
}

}  // namespace

TEST(LayerMultiUserProcesses, SixProcessesSaveEveryChange) {
  HxTestDir dir;
  const std::u16string layerPath = dir.WPath("shared.nav");
  const std::u16string tablePath = dir.WPath("shared.ndv");
  {
    KvtLayer L;
    LayerBuilder b(L);
    for (int i = 1; i <= kCommon; ++i) b.Arc({_FPOINT(i * 10, 0, 0), _FPOINT(i * 10, 5, 0)});
    for (int i = 1; i <= L.GetTableCount(KIND_ARC); ++i) L.GetArc(i, 1)->TM = kOld;
    for (int i = 1; i <= L.GetTableCount(KIND_NODE); ++i) L.GetNode(i, 1)->TM = kOld;
    ASSERT_EQ(BindMultiUserFile(L, layerPath), 1);
    KvtDbSetRecordClock(&TestClock);
    g_now = 4000;
    KvtDb t;
    t.AddFieldNamed(kFtInteger, u"Value", 0, 16);
    ASSERT_TRUE(t.SetRecordCount(kCommon));
    ASSERT_EQ(t.SetMultiUser(tablePath), 1);
  }
  std::vector<pid_t> children;
  for (int k = 0; k < kProcesses; ++k) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) ::_exit(ChildWork(layerPath, tablePath, k));
    children.push_back(pid);
  }
  for (int k = 0; k < kProcesses; ++k) {
    int status = 0;
    ASSERT_EQ(::waitpid(children[static_cast<size_t>(k)], &status, 0), children[static_cast<size_t>(k)]);
    EXPECT_TRUE(WIFEXITED(status)) << k;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "process " << k;
  }
  KvtDbSetRecordClock(nullptr);

  KvtLayer F;
  int error = 0;
  ASSERT_TRUE(F.LoadFile(layerPath, &error)) << error;
  ASSERT_EQ(F.GetTableCount(KIND_ARC), kCommon);
  for (int k = 0; k < kProcesses; ++k)
    for (int i = 1; i <= kEach; ++i) {
      const int id = k * kEach + i;
      EXPECT_DOUBLE_EQ(F.GetArc(id)->AP[0].x, id * 10 + k + 1) << "arc " << id;
    }
  EXPECT_DOUBLE_EQ(F.GetArc(kCommon)->AP[0].y, 100 + kProcesses - 1);
  EXPECT_EQ(F.GetArc(kCommon)->TM, 2000 + kProcesses - 1);
  // The backup is a whole earlier version; nothing temporary is left.
  KvtLayer backup;
  ASSERT_TRUE(backup.LoadFile(dir.WPath("shared-bak.nav"), &error)) << error;
  EXPECT_EQ(backup.GetTableCount(KIND_ARC), kCommon);
  EXPECT_FALSE(HxFileExists(dir.WPath("shared-.nav").c_str()));

  KvtDb T;
  ASSERT_TRUE(T.LoadFile(tablePath, &error)) << error;
  ASSERT_GE(T.GetRecordCount(), kCommon);
  for (int k = 0; k < kProcesses; ++k)
    for (int i = 1; i <= kEach; ++i) EXPECT_EQ(T.GetInt(0, k * kEach + i), k + 1) << "row " << k * kEach + i;
  EXPECT_EQ(T.GetInt(0, kCommon), 100 + kProcesses - 1);
  EXPECT_EQ(GetRecordLogEntry(T, kCommon)->Time, 5000u + kProcesses - 1);
}

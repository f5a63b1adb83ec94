// Multi-user tables: the record log kept in step by the record operations,
// stored and read back (also in the earlier layout), and saves that merge
// two copies of one file by row time stamps under the cross-process lock.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "util/HxTestDir.h"
#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "db/io/KvtDbFileParts.h"
#include "util/HxFileSem.h"
#include "util/HxMemFile.h"
#include "util/HxOpenFile.h"
#include "util/HxProgress.h"
#include "db/edit/KvtDbRecords.h"
#include "db/exchange/KvtDbMultiUserSave.h"

namespace {

uint32_t g_now = 50;
uint32_t TestClock() { return g_now; }

class MultiUserTable : public ::testing::Test {
protected:
  void SetUp() override {
    KvtDbSetRecordClock(&TestClock);
    g_now = 50;
    path = dir.WPath("shared.ndv");
    KvtDb t;
    t.AddFieldNamed(kFtInteger, u"V", 0, 16);
    t.AddRecords(6, -1);
    for (int r = 1; r <= 6; ++r) t.SetInt(0, r, r * 10);
    ASSERT_EQ(t.SetMultiUser(path), 1);
  }
  void TearDown() override { KvtDbSetRecordClock(nullptr); }

  static void Load(KvtDb& t, const std::u16string& from) { ASSERT_TRUE(t.LoadFile(from)); }
  std::vector<int> Values() {
    KvtDb t;
    EXPECT_TRUE(t.LoadFile(path));
    std::vector<int> out;
    for (int r = 1; r <= t.GetRecordCount(); ++r) out.push_back(t.GetInt(0, r));
    return out;
  }
  int Save(KvtDb& t) {
    int error = -1;
    const int ok = MultiUserSave(t, path, nullptr, &error, nullptr);
    EXPECT_EQ(error, 0);
    return ok;
  }

  HxTestDir dir;
  std::u16string path;
};

}  // namespace

TEST_F(MultiUserTable, NewerChangeWinsAndEqualTimesKeepTheCopyInMemory) {
  struct Case {
    uint32_t timeB;
    int expected;
  } cases[] = {{90, 555}, {100, 999}};
  for (const Case& c : cases) {
    SetUp();
    KvtDb a, b;
    Load(a, path);
    Load(b, path);
    g_now = c.timeB;
    b.SetInt(0, 5, 999);
    ASSERT_EQ(GetRecordLogEntry(b, 5)->Time, c.timeB);
    g_now = 100;
    a.SetInt(0, 5, 555);
    ASSERT_EQ(Save(a), 1);
    ASSERT_EQ(Save(b), 1);
    EXPECT_EQ(Values()[4], c.expected) << c.timeB;
  }
}

TEST_F(MultiUserTable, RowsAppendedElsewhereFollowInReverseOrder) {
  KvtDb a, b;
  Load(a, path);
  Load(b, path);
  g_now = 60;
  ASSERT_EQ(a.AddRecords(2, -1), 1);
  a.SetInt(0, 7, 71);
  a.SetInt(0, 8, 81);
  ASSERT_EQ(b.AddRecords(1, -1), 1);
  b.SetInt(0, 7, 72);
  ASSERT_EQ(Save(a), 1);
  ASSERT_EQ(Save(b), 1);
  EXPECT_EQ(Values(), (std::vector<int>{10, 20, 30, 40, 50, 60, 72, 81, 71}));
}

TEST_F(MultiUserTable, DeletionIsAChangeLikeAnyOther) {
  struct Case {
    uint32_t changedByB;
    bool live;
  } cases[] = {{150, false}, {250, true}};
  for (const Case& c : cases) {
    SetUp();
    KvtDb a, b;
    Load(a, path);
    Load(b, path);
    g_now = 200;
    ASSERT_EQ(DeleteRecords(a, 3, 1), 1);
    EXPECT_EQ(a.GetRecordCount(), 6);  // the row stays, marked deleted
    EXPECT_EQ(a.IsRecordValid(3), 0);
    ASSERT_EQ(Save(a), 1);
    g_now = c.changedByB;
    b.SetInt(0, 3, 333);
    ASSERT_EQ(Save(b), 1);
    KvtDb back;
    Load(back, path);
    EXPECT_EQ(back.IsRecordValid(3), c.live ? 1 : 0) << c.changedByB;
    if (c.live) EXPECT_EQ(back.GetInt(0, 3), 333);
  }
}

TEST_F(MultiUserTable, HeldLockRefusesTheSaveAndLeavesTheFile) {
  std::ifstream in(dir.Path("shared.ndv"), std::ios::binary);
  const std::string before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HxSemaphore held(path.c_str());
    const char ok = held.IsHeld() ? 1 : 0;
    [[maybe_unused]] ssize_t w = ::write(ready[1], &ok, 1);
    char wait = 0;
    [[maybe_unused]] ssize_t r = ::read(release[0], &wait, 1);
    ::_exit(0);
  }
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 1);
  KvtDb a;
  Load(a, path);
  a.SetInt(0, 1, 7);
  int error = 0;
  EXPECT_EQ(MultiUserSave(a, path, nullptr, &error, nullptr), 0);
  EXPECT_EQ(error, 106);
  const char go = 1;
  ASSERT_EQ(::write(release[1], &go, 1), 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  std::ifstream again(dir.Path("shared.ndv"), std::ios::binary);
  const std::string after((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
  EXPECT_EQ(after, before);
  // Once the holder has gone the save goes through.
  EXPECT_EQ(MultiUserSave(a, path, nullptr, &error, nullptr), 1);
}

// A reader that opens the table while a save writes it (as a user's load
// does whenever it likes) and reads at leisure: it keeps the file open until
// the save has ended.
class ReaderDuringTheWrite : public HxProgress {
public:
  explicit ReaderDuringTheWrite(std::u16string table) : m_table(std::move(table)) {}
  void SetText(const std::u16string& text) override {
    if (text == m_table || m_reader) return;  // only while the new copy is written
    ++tries;
    m_reader.reset(HxOpenReadHxFile(m_table.c_str(), 0));
    if (m_reader) ++admitted;
  }
  int tries = 0, admitted = 0;

private:
  std::u16string m_table;
  std::unique_ptr<HxFile> m_reader;
};

TEST_F(MultiUserTable, ReaderArrivingWhileTheSaveWritesWaitsForIt) {
  KvtDb a;
  Load(a, path);
  a.SetInt(0, 2, 77);
  ReaderDuringTheWrite reader(path);
  int error = -1;
  // The reader is turned away (and tries again later, as a load does), and
  // the save is not failed by a reader it let in after the merge.
  EXPECT_EQ(MultiUserSave(a, path, nullptr, &error, &reader), 1);
  EXPECT_EQ(error, 0);
  EXPECT_GT(reader.tries, 0);
  EXPECT_EQ(reader.admitted, 0);
  EXPECT_EQ(Values()[1], 77);
}

TEST_F(MultiUserTable, TableWithoutRecordLogIsNotMerged) {
  KvtDb plain;
  plain.AddFieldNamed(kFtInteger, u"V", 0, 16);
  plain.AddRecords(2, -1);
  const std::u16string other = dir.WPath("plain.ndv");
  ASSERT_TRUE(plain.Save(other));
  int error = -1;
  EXPECT_EQ(MultiUserSave(plain, other, nullptr, &error, nullptr), 0);
  EXPECT_EQ(error, 0);
}

TEST_F(MultiUserTable, RecordOperationsKeepTheLogInStepThroughSaveAndLoad) {
  KvtDb a;
  Load(a, path);
  ASSERT_TRUE(a.IsMultiUser());
  g_now = 70;
  const int64_t id2 = GetRecordLogEntry(a, 2)->RecordId;
  ASSERT_EQ(InsertRecords(a, 2, 1, -1), 1);
  EXPECT_EQ(a.GetRecordCount(), 7);
  EXPECT_EQ(GetRecordLogEntry(a, 3)->RecordId, id2);  // moved up with its row
  EXPECT_EQ(a.GetInt(0, 3), 20);
  EXPECT_EQ(GetRecordLogEntry(a, 2)->Time, 70u);
  const int64_t fresh = GetRecordLogEntry(a, 2)->RecordId;
  EXPECT_FALSE(fresh >= 0 && fresh <= 8);  // drawn from the counter, not a row number
  ASSERT_EQ(a.AddRecords(1, -1), 1);
  EXPECT_NE(GetRecordLogEntry(a, 8)->RecordId, fresh);
  ASSERT_EQ(DeleteRecords(a, 1, 1), 1);
  ASSERT_EQ(MoveRecords(a, 1, 6, 1), 1);  // row 6 (value 50) to the front
  EXPECT_EQ(a.GetInt(0, 1), 50);
  EXPECT_EQ(GetRecordLogEntry(a, 1)->RecordId, 5);
  EXPECT_EQ(GetRecordLogEntry(a, 2)->State, 0);  // the deleted row moved along
  ASSERT_TRUE(a.Save(path));
  KvtDb back;
  Load(back, path);
  ASSERT_EQ(back.GetRecordCount(), 8);
  for (int r = 0; r <= 8; ++r) {
    EXPECT_EQ(GetRecordLogEntry(back, r)->RecordId, GetRecordLogEntry(a, r)->RecordId) << r;
    EXPECT_EQ(GetRecordLogEntry(back, r)->Time, GetRecordLogEntry(a, r)->Time) << r;
    EXPECT_EQ(GetRecordLogEntry(back, r)->State, GetRecordLogEntry(a, r)->State) << r;
  }
}

TEST(MultiUserLog, EarlierLayoutReadsWithItsTimes) {
  // Three entries of the earlier build: state at 0, time at 4, nothing after.
  std::vector<uint8_t> bytes(3 * 24, 0);
  const uint32_t times[3] = {11, 22, 33};
  for (int i = 0; i < 3; ++i) {
    bytes[static_cast<size_t>(i) * 24] = i == 1 ? 0 : 1;
    std::memcpy(bytes.data() + i * 24 + 4, &times[i], 4);
  }
  // And one entry of the present layout.
  std::vector<uint8_t> present(24, 0);
  present[0] = 1;
  const uint32_t t = 44;
  const int64_t id = 987654321;
  std::memcpy(present.data() + 8, &t, 4);
  std::memcpy(present.data() + 16, &id, 8);
  bytes.insert(bytes.end(), present.begin(), present.end());
  HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
  const _FILEPTR entry{4, 0, static_cast<int64_t>(bytes.size()), 0};
  KvtDb table;
  NdvReadMultiUser(&file, table, entry, 0);
  ASSERT_TRUE(table.IsMultiUser());
  ASSERT_EQ(table.GetMultiUserStates().size(), 4u);
  EXPECT_EQ(GetRecordLogEntry(table, 2)->Time, 33u);
  EXPECT_EQ(GetRecordLogEntry(table, 2)->RecordId, 2);
  EXPECT_EQ(GetRecordLogEntry(table, 1)->State, 0);
  EXPECT_EQ(GetRecordLogEntry(table, 3)->Time, 44u);
  EXPECT_EQ(GetRecordLogEntry(table, 3)->RecordId, id);
  EXPECT_EQ(GetRecordLogEntry(table, 4), nullptr);
}

// Six processes save one table in turns, each its own rows and one common row.
TEST_F(MultiUserTable, SixProcessesSavingInTurnsLoseNothing) {
  KvtDbSetRecordClock(nullptr);
  constexpr int kProcesses = 6;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The file cannot be read while another process merges into it: a
      // reader waits and tries again, as a user would. The turns are bounded
      // by time, not by a count, so a machine at full load only slows them.
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
      KvtDb mine;
      bool loaded = false;
      while (!loaded && std::chrono::steady_clock::now() < giveUp) {
        loaded = mine.LoadFile(path);
        if (!loaded) std::this_thread::sleep_for(std::chrono::milliseconds(5 + 3 * p));
      }
      if (!loaded) ::_exit(2);
      if (!mine.AddRecords(2, -1)) ::_exit(3);
      const int rows = mine.GetRecordCount();
      mine.SetInt(0, rows - 1, 1000 + p);
      mine.SetInt(0, rows, 2000 + p);
      mine.SetInt(0, 1, 100 + p);  // the common row
      while (std::chrono::steady_clock::now() < giveUp) {
        int error = 0;
        if (MultiUserSave(mine, path, nullptr, &error, nullptr)) ::_exit(0);
        if (error != 106 && error != 100) {
          std::fprintf(stderr, "process %d: the save failed with error %d\n", p, error);
          ::_exit(4);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + 7 * p));
      }
      ::_exit(5);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  KvtDb back;
  Load(back, path);
  std::vector<int> values;
  for (int r = 1; r <= back.GetRecordCount(); ++r) values.push_back(back.GetInt(0, r));
  for (int p = 0; p < kProcesses; ++p) {
    EXPECT_NE(std::find(values.begin(), values.end(), 1000 + p), values.end()) << p;
    EXPECT_NE(std::find(values.begin(), values.end(), 2000 + p), values.end()) << p;
  }
  EXPECT_EQ(back.GetRecordCount(), 6 + 2 * kProcesses);
  EXPECT_GE(back.GetInt(0, 1), 100);
  EXPECT_LT(back.GetInt(0, 1), 100 + kProcesses);
}

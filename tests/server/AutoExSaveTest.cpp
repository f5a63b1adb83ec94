// SaveFile of "KvtSv1.AutoEx" on a project other sessions share: a copy under
// another name leaves the shared project the project of its own file, a save
// over that file is not taken for a change by the cache, and pages saving
// one file at once each succeed and leave no temporary file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "AutoExTestKit.h"
#include "AutoTestKit.h"
#include "ServerTestKit.h"
#include "project/KvtMgr.h"
#include "server/CKvtSvAutoEx.h"
#include "util/HxFileTemp.h"

using namespace autotest;
using namespace extest;

namespace {

namespace fs = std::filesystem;

class AutoExSave : public ::testing::Test {
protected:
  void SetUp() override {
    dir = TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    path = WriteExProject(dir);
  }
  int Save(ExObject& page, const std::string& name) {
    return page.Int(u"SaveFile", {Text(U16(name).c_str()), Int(0)});
  }
  static std::u16string ProjectPath(ExObject& page) { return page.As<CKvtSvAutoEx>()->GetCurrentMgr()->GetPathName(); }
  // A save puts a new file in place: its inode tells it from the one before.
  static ino_t Inode(const std::string& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
  }
  // Files of the folder tree under the saves' temporary names (and under the
  // older form, `stem` + "-").
  int TemporaryFiles(const std::string& stem) const {
    int count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      if (HxIsSaveTempName(name) || name.starts_with(stem + "-")) ++count;
    }
    return count;
  }
  int Count(const std::string& line) const { return log.Count(line); }
  // The log's lines of saves and of the cache, for a failure's message.
  std::string SavesAndLoads() const {
    std::string out;
    for (const std::string& m : log.Messages())
      if (m.find("SaveFile") != std::string::npos || m.find("GetMgrCache") != std::string::npos) out += m + "\n";
    return out;
  }
  HxTestDir logDir;
  servertest::ScopedLog log{logDir};
  std::string dir, path;
};

}  // namespace

TEST_F(AutoExSave, ACopyUnderAnotherNameLeavesTheSharedProjectWhereItIs) {
  fs::create_directories(dir + "/saves");
  ExObject saver(u"KvtSv1.AutoEx"), other(u"KvtSv1.AutoEx");
  ASSERT_GT(LoadProject(saver, path), 0);
  ASSERT_GT(LoadProject(other, path), 0);
  ASSERT_EQ(saver.As<CKvtSvAutoEx>()->GetCurrentMgr(), other.As<CKvtSvAutoEx>()->GetCurrentMgr()) << "one shared entry";

  ASSERT_EQ(Save(saver, "saves/x.kvt"), 1);
  EXPECT_TRUE(fs::exists(dir + "/saves/x.kvt"));
  EXPECT_EQ(ProjectPath(other), U16(path));
  EXPECT_EQ(ProjectPath(saver), U16(path));

  // Each save writes where its name says, seen from the project's own file.
  const struct {
    ExObject* page;
    std::string name;
    std::string written;
  } saves[] = {{&other, "", path},
               {&other, "world.kvt", dir + "/world.kvt"},
               {&saver, "", path},
               {&saver, "again.kvt", dir + "/again.kvt"}};
  for (const auto& s : saves) {
    const ino_t copy = Inode(dir + "/saves/x.kvt"), before = Inode(s.written);
    EXPECT_EQ(Save(*s.page, s.name), 1) << s.name;
    EXPECT_TRUE(fs::exists(s.written)) << s.name;
    EXPECT_NE(Inode(s.written), before) << s.name;
    EXPECT_EQ(Inode(dir + "/saves/x.kvt"), copy) << s.name << ": the copy is not written again";
    EXPECT_FALSE(fs::exists(dir + "/saves/" + (s.name.empty() ? "ex.kvt" : s.name))) << s.name;
  }

  // A new session finds the project of its own file, loaded once.
  ExObject late(u"KvtSv1.AutoEx");
  ASSERT_GT(LoadProject(late, path), 0);
  EXPECT_EQ(late.As<CKvtSvAutoEx>()->GetCurrentMgr(), other.As<CKvtSvAutoEx>()->GetCurrentMgr());
  EXPECT_EQ(ProjectPath(late), U16(path));
  EXPECT_EQ(Count("GetMgrCache: Loading Start " + path), 1) << "the saves over the file are not loaded again";
  EXPECT_EQ(TemporaryFiles("ex"), 0);
  EXPECT_EQ(TemporaryFiles("x"), 0);
}

// Four pages save the project over its file while a fifth loads and paints
// it again and again: every save succeeds, the cache never reloads the
// project for a save of its own, and no temporary file is left.
TEST_F(AutoExSave, FourPagesSavingOneFileAllSucceedAndLeaveNoTemporaryFile) {
  constexpr int kSavers = 4, kSaves = 12;
  std::atomic<int> failed{0}, saved{0}, loaded{0};
  std::atomic<bool> done{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kSavers; ++t) {
    threads.emplace_back([&] {
      ExObject page(u"KvtSv1.AutoEx");
      if (LoadProject(page, path) <= 0) {
        ++failed;
        return;
      }
      for (int k = 0; k < kSaves; ++k) {
        (Save(page, "") == 1 ? saved : failed)++;
        // The next save after a page was made and painted since this one.
        const int seen = loaded.load();
        while (loaded.load() <= seen && !done.load()) std::this_thread::yield();
      }
    });
  }
  std::thread reader([&] {
    while (!done.load()) {
      ExObject page(u"KvtSv1.AutoEx");
      if (LoadProject(page, path) <= 0) {
        ++failed;
        continue;
      }
      HandleSink sink;
      if (page.Int(u"WriteImage", {sink.Arg()}) > 0) ++loaded;
    }
  });
  for (std::thread& t : threads) t.join();
  done = true;
  reader.join();
  EXPECT_GE(loaded.load(), kSaves);
  EXPECT_EQ(failed.load(), 0) << SavesAndLoads();
  EXPECT_EQ(saved.load(), kSavers * kSaves);
  EXPECT_GT(loaded.load(), 0);
  EXPECT_EQ(TemporaryFiles("ex"), 0);
  EXPECT_EQ(Count("GetMgrCache: Loading Start " + path), 1) << SavesAndLoads();
}

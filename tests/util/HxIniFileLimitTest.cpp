// Settings files past the size cap: refused unread (as an empty file), never
// rewritten, and said in the log once. The oversized file is sparse (a
// 100 MB run of NUL bytes that takes no disk), and it is read in a child whose
// memory may grow only by a bounded budget.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "HxChildLimit.h"
#include "HxTestDir.h"
#include "util/HxIniFile.h"
#include "util/HxLog.h"

namespace {

// A settings file of `bytes` bytes: a section and a key, then NUL bytes.
void MakeSparseSettings(const std::string& path, off_t bytes) {
  const std::string head = "[S]\r\na=1\r\n";
  const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
  ASSERT_EQ(::ftruncate(fd, bytes), 0);
  ::close(fd);
}

off_t SettingsFileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

TEST(HxIniFileLimit, FileUnderTheCapReadsWithItsNulBytes) {
  HxTestDir dir;
  MakeSparseSettings(dir.Path("small.ini"), 1 << 20);
  EXPECT_EQ(HxIniRead(dir.WPath("small.ini"), u"S", u"a").value_or(u"-"), u"1");
}

TEST(HxIniFileLimit, HugeFileIsRefusedUnreadAndKept) {
  HxTestDir dir;
  const off_t huge = off_t{100} << 20;
  MakeSparseSettings(dir.Path("huge.ini"), huge);
  ASSERT_TRUE(HxLogOpen(dir.WPath("settings.log").c_str(), 1));
  const HxChildOutcome run = HxRunWithMemoryBudget(
      [&] {
        const bool unread = !HxIniRead(dir.WPath("huge.ini"), u"S", u"a").has_value() &&
                            HxIniReadSection(dir.WPath("huge.ini"), u"S").empty();
        const std::u16string value = u"2";
        const bool kept = HxIniWrite(dir.WPath("huge.ini"), u"S", u"b", &value) == 0;
        HxLogFlush();
        return unread && kept ? 1 : 0;
      },
      256ull << 20);
  HxLogClose();
  ASSERT_TRUE(run.finished) << run.how;
  EXPECT_EQ(run.answer, 1);
  EXPECT_EQ(SettingsFileSize(dir.Path("huge.ini")), huge);
  const std::string log = dir.Read("settings.log");
  EXPECT_NE(log.find("huge.ini is larger than"), std::string::npos) << log;
  // Once per version of the file, whatever asks.
  EXPECT_EQ(log.find("huge.ini is larger than"), log.rfind("huge.ini is larger than")) << log;
}

}  // namespace

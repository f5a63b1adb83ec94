// A value changed for one of the same length is written where it stands
// (the file keeps its identity) when that gives the bytes a rewrite gives;
// every other write replaces the file. Either way the file holds the same
// bytes afterwards, and each version of the file has a stamp of its own, so
// that a reader that keeps parsed versions by their stamps sees every one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "HxTestDir.h"
#include "util/HxIniFile.h"

namespace {

struct stat StatOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// The text as a UTF-16 file with its byte-order mark.
std::string Utf16(const std::string& ascii) {
  std::string bytes = "\xFF\xFE";
  for (char c : ascii) bytes += std::string{c, '\0'};
  return bytes;
}

bool Later(const timespec& a, const timespec& b) {
  return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

}  // namespace

TEST(HxIniFileInPlace, SameLengthValuesChangeInPlaceOthersReplaceTheFile) {
  const std::string canonical = "; the counter\r\n[App]\r\nCount=610\r\nName=x\r\n[Other]\r\nCount=1\r\n";
  struct Case {
    const char* what;
    std::string before;
    const char16_t* section;
    const char16_t* key;
    const char16_t* value;  // null: removed
    std::string after;
    bool inPlace;
  } cases[] = {
      {"one digit", canonical, u"App", u"Count", u"611", "; the counter\r\n[App]\r\nCount=611\r\nName=x\r\n[Other]\r\nCount=1\r\n", true},
      {"three digits", canonical, u"app", u"count", u"999", "; the counter\r\n[App]\r\ncount=999\r\nName=x\r\n[Other]\r\nCount=1\r\n", true},
      {"a longer value", canonical, u"App", u"Count", u"1000", "; the counter\r\n[App]\r\nCount=1000\r\nName=x\r\n[Other]\r\nCount=1\r\n", false},
      {"the same value", canonical, u"App", u"Count", u"610", canonical, false},
      {"a key removed", canonical, u"App", u"Name", nullptr, "; the counter\r\n[App]\r\nCount=610\r\n[Other]\r\nCount=1\r\n", false},
      {"a key added", canonical, u"App", u"New", u"1", "; the counter\r\n[App]\r\nCount=610\r\nName=x\r\nNew=1\r\n[Other]\r\nCount=1\r\n", false},
      // The key is written as the caller spells it, as a rewrite writes it.
  // A line the writer writes otherwise (its blanks, its line ends, a
      // byte-order mark) makes the whole file be rewritten as it writes it.
      {"blanks around the value", "[App]\r\nCount = 610\r\n", u"App", u"Count", u"611", "[App]\r\nCount=611\r\n", false},
      {"line feeds alone", "[App]\nCount=610\n", u"App", u"Count", u"611", "[App]\r\nCount=611\r\n", false},
      {"a byte-order mark", "\xEF\xBB\xBF[App]\r\nCount=610\r\n", u"App", u"Count", u"611", "[App]\r\nCount=611\r\n", false},
      {"UTF-16", Utf16("[A]\r\nk=1\r\n"), u"A", u"k", u"2", Utf16("[A]\r\nk=2\r\n"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HxTestDir dir;
    dir.Write("Kvt.ini", c.before);
    const std::u16string file = dir.WPath("Kvt.ini");
    const struct stat old = StatOf(dir.Path("Kvt.ini"));
    const std::u16string value = c.value ? c.value : u"";
    EXPECT_EQ(HxIniWrite(file, c.section, c.key, c.value ? &value : nullptr), 1);
    EXPECT_EQ(dir.Read("Kvt.ini"), c.after);
    const struct stat now = StatOf(dir.Path("Kvt.ini"));
    EXPECT_EQ(now.st_ino == old.st_ino, c.inPlace);
    EXPECT_EQ(now.st_mode & 07777, old.st_mode & 07777);
    if (c.value) EXPECT_EQ(HxIniRead(file, c.section, c.key).value_or(u"-"), value);
  }
}

// Under another name too, or reached through a link, the file is replaced
// as ever: the other name keeps the old bytes, the link's target is left.
TEST(HxIniFileInPlace, AFileOfSeveralNamesOrALinkIsReplaced) {
  HxTestDir dir;
  const std::string text = "[App]\r\nCount=5\r\n";
  dir.Write("Kvt.ini", text);
  ASSERT_EQ(::link(dir.Path("Kvt.ini").c_str(), dir.Path("Other.ini").c_str()), 0);
  const std::u16string six = u"6";
  EXPECT_EQ(HxIniWrite(dir.WPath("Kvt.ini"), u"App", u"Count", &six), 1);
  EXPECT_EQ(dir.Read("Kvt.ini"), "[App]\r\nCount=6\r\n");
  EXPECT_EQ(dir.Read("Other.ini"), text);

  dir.Write("Target.ini", text);
  ASSERT_EQ(::symlink("Target.ini", dir.Path("Linked.ini").c_str()), 0);
  EXPECT_EQ(HxIniWrite(dir.WPath("Linked.ini"), u"App", u"Count", &six), 1);
  EXPECT_EQ(dir.Read("Linked.ini"), "[App]\r\nCount=6\r\n");
  EXPECT_EQ(dir.Read("Target.ini"), text);
}

// Quick changes in place, faster than the file clock's tick: each leaves a
// later modification time, and a reader that kept the last version by its
// stamp reads each new value.
TEST(HxIniFileInPlace, EachVersionWrittenInPlaceHasALaterTime) {
  HxTestDir dir;
  dir.Write("Kvt.ini", "[App]\r\nCount=100\r\n");
  const std::u16string file = dir.WPath("Kvt.ini");
  const ino_t ino = StatOf(dir.Path("Kvt.ini")).st_ino;
  timespec last = StatOf(dir.Path("Kvt.ini")).st_mtim;
  for (int n = 101; n < 160; ++n) {
    const std::u16string value = HxU16FromUtf8(std::to_string(n));
    ASSERT_EQ(HxIniWrite(file, u"App", u"Count", &value), 1);
    const struct stat st = StatOf(dir.Path("Kvt.ini"));
    EXPECT_EQ(st.st_ino, ino);
    EXPECT_TRUE(Later(st.st_mtim, last)) << n;
    last = st.st_mtim;
    EXPECT_EQ(dir.Read("Kvt.ini"), "[App]\r\nCount=" + std::to_string(n) + "\r\n");
  }
  // Another hand changes the file in place with the same size (as a second
  // process's writer does): the next read sees it, as its stamp is new.
  std::string text = dir.Read("Kvt.ini");
  text.replace(text.find("159"), 3, "777");
  {
    const int fd = ::open(dir.Path("Kvt.ini").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
    timespec times[2] = {{0, UTIME_OMIT}, last};
    if (++times[1].tv_nsec == 1000000000) times[1] = {times[1].tv_sec + 1, 0};
    ASSERT_EQ(::futimens(fd, times), 0);
    ::close(fd);
  }
  EXPECT_EQ(HxIniRead(file, u"App", u"Count").value_or(u"-"), u"777");
}

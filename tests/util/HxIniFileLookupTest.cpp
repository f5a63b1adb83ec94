// A settings file missing as written is looked up without regard to case;
// the lookup is kept while its folder stays unchanged, so a settings file
// made, renamed or removed there afterwards is seen by the next read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "HxTestDir.h"
#include "util/HxIniFile.h"

namespace {

// Sets the folder's modification time a minute back, as a folder that has
// long been left alone.
void AgeFolder(const std::string& folder) {
  timespec times[2];
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= 60;
  times[1] = times[0];
  ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
}

std::u16string ReadA(const std::u16string& file) { return HxIniRead(file, u"S", u"a").value_or(u"-"); }

}  // namespace

TEST(HxIniFileLookup, ChangesInTheFolderOfAMissingSettingsFileAreSeen) {
  HxTestDir dir;
  ASSERT_EQ(::mkdir(dir.Path("Conf").c_str(), 0755), 0);
  // Written with other cases than the folder and the files below have.
  const std::u16string target = dir.WPath("conf/Kvt.ini");
  struct Step {
    const char* what;
    void (*change)(const HxTestDir&);
    const char16_t* expected;
  } steps[] = {
      {"nothing there", [](const HxTestDir&) {}, u"-"},
      {"made in another case", [](const HxTestDir& d) { d.Write("Conf/KVT.INI", "[S]\na=1\n"); }, u"1"},
      {"renamed to a third case",
       [](const HxTestDir& d) { std::rename(d.Path("Conf/KVT.INI").c_str(), d.Path("Conf/kvt.Ini").c_str()); }, u"1"},
      {"rewritten", [](const HxTestDir& d) { d.Write("Conf/kvt.Ini", "[S]\na=22\n"); }, u"22"},
      // A file removed leaves the version in use, wherever it was found.
      {"removed", [](const HxTestDir& d) { std::remove(d.Path("Conf/kvt.Ini").c_str()); }, u"22"},
      {"made as written", [](const HxTestDir& d) { d.Write("Conf/Kvt.ini", "[S]\na=3\n"); }, u"3"},
      {"removed again", [](const HxTestDir& d) { std::remove(d.Path("Conf/Kvt.ini").c_str()); }, u"3"},
  };
  for (const Step& s : steps) {
    s.change(dir);
    AgeFolder(dir.Path("Conf"));  // lookups in it are kept from now on
    EXPECT_EQ(ReadA(target), s.expected) << s.what;
    EXPECT_EQ(ReadA(target), s.expected) << s.what << ", read again";
  }
}

TEST(HxIniFileLookup, FolderChangedJustNowIsLookedUpOnEveryRead) {
  HxTestDir dir;
  const std::u16string target = dir.WPath("Kvt.ini");
  EXPECT_EQ(ReadA(target), u"-");
  // Made at once, maybe within one tick of the folder's clock.
  dir.Write("KVT.ini", "[S]\na=5\n");
  EXPECT_EQ(ReadA(target), u"5");
}

// A file rewritten in place one byte longer, its modification time set 3 ns
// earlier: a stamp that added the time, three times the size and the inode
// number together could not tell the two versions apart.
TEST(HxIniFileLookup, AFileRewrittenInPlaceIsReadAgainWhateverItsTimes) {
  HxTestDir dir;
  const std::u16string target = dir.WPath("Kvt.ini");
  dir.Write("Kvt.ini", "[S]\r\na=1\r\n");
  struct stat before {};
  ASSERT_EQ(::stat(dir.Path("Kvt.ini").c_str(), &before), 0);
  EXPECT_EQ(ReadA(target), u"1");
  dir.Write("Kvt.ini", "[S]\r\na=22\r\n");
  timespec times[2] = {before.st_atim, before.st_mtim};
  times[1].tv_nsec -= 3;
  if (times[1].tv_nsec < 0) {
    times[1].tv_nsec += 1000000000;
    --times[1].tv_sec;
  }
  ASSERT_EQ(utimensat(AT_FDCWD, dir.Path("Kvt.ini").c_str(), times, 0), 0);
  struct stat after {};
  ASSERT_EQ(::stat(dir.Path("Kvt.ini").c_str(), &after), 0);
  ASSERT_EQ(after.st_ino, before.st_ino);  // the same file, rewritten
  EXPECT_EQ(ReadA(target), u"22");
}

/*
 * Checks file names that carry a "$number" before the extension, first as plain text and then
 * against real files in a test directory. Replacing a file moves the old content to the next free
 * number and puts the staged file, the same name with "-" at its end, in its place. The numbering
 * therefore depends on what the directory already holds, and the tests write that set first.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>

#include "HxTestDir.h"
#include "util/HxNumberedName.h"

TEST(HxNumberedName, BuildsParsesAndStrips) {
  std::u16string r;
  EXPECT_EQ(HxNumberedFileName(r, u"C:\\data\\roads.dat", 3, 0), u"C:\\data\\roads$3.dat");
  EXPECT_EQ(HxNumberedFileName(r, u"C:\\data\\roads", 3, 0), u"C:\\data\\roads$3");
  EXPECT_EQ(HxNumberedFileName(r, u"C:\\data\\roads.dat", 0, 0), u"C:\\data\\roads.dat");
  EXPECT_EQ(HxNumberedFileName(r, u"", 3, 0), u"");
  struct {
    const char16_t* path;
    int number;
  } parse[] = {{u"C:\\a$1\\roads.dat", 0}, {u"roads$12.dat", 12}, {u"roads$1$7.dat", 7}, {u"roads.dat", 0}};
  // A "$" in a folder name does not count, and with two in the file name the last one wins, so
  // "roads$1$7.dat" gives 7.
  for (auto& c : parse) EXPECT_EQ(HxParseFileNumber(c.path), c.number);
  struct {
    const char16_t* in;
    const char16_t* out;
  } strip[] = {{u"roads$12.dat", u"roads.dat"}, {u"$5.dat", u"$5.dat"}, {u"roads$0.dat", u"roads$0.dat"}};
  // "$5.dat" stays whole, as nothing would be left before the extension, and 0 is not taken as a
  // number.
  for (auto& c : strip) EXPECT_EQ(HxStripFileNumber(r, c.in), c.out);
}

TEST(HxNumberedName, VariantsNextNumberAndNearestGeneration) {
  HxTestDir dir;
  for (const char* n : {"roads.dat", "roads$2.dat", "roads$10.dat", "roads$0.dat", "roads$x.dat", "roadsA$4.dat", "roads$5.dat"})
    dir.Write(n, "x");
  auto base = dir.WPath("roads.dat");
  // The numbers are compared as values: 10 is the highest, so 11 is next, although "$5" sorts
  // after "$10" as text.
  EXPECT_EQ(HxNextFileNumber(base.c_str()), 11);
  std::u16string r;
  // Number 3 does not exist, so the next higher one present, 5, is taken. Above the highest number
  // the plain name comes back, as the next check shows.
  EXPECT_EQ(HxNumberedFileName(r, base.c_str(), 3, 1), dir.WPath("roads$5.dat"));
  EXPECT_EQ(HxNumberedFileName(r, base.c_str(), 11, 1), base);
  EXPECT_EQ(HxNextFileNumber(dir.WPath("other.dat").c_str()), 1);
}

TEST(HxNumberedName, EqualTimesSortByName) {
  HxTestDir dir;
  for (const char* n : {"roads$9.dat", "roads$10.dat"}) {
    dir.Write(n, "x");
    // Access time first, then modification time; the same pair for both files leaves the name as
    // the only difference in order.
    struct timespec t[2] = {{1000000, 0}, {1000000, 0}};
    ::utimensat(AT_FDCWD, dir.Path(n).c_str(), t, 0);
  }
  std::vector<HxFindData> list;
  ASSERT_EQ(HxListNumberedFiles(dir.WPath("roads.dat").c_str(), list), 2);
  EXPECT_EQ(list[0].ftLastWriteTime.dwLowDateTime, list[1].ftLastWriteTime.dwLowDateTime);
  // With all times equal the names decide, by UTF-16 units.
  HxFindData a = list[0], b = list[0];
  // Both entries are copies of one record, so nothing but the name can decide. '1' is less than
  // '9', which puts "$10" before "$9".
  a.cFileName = u"roads$10.dat";
  b.cFileName = u"roads$9.dat";
  EXPECT_LT(HxCompareFindData(a, b), 0);
  EXPECT_GT(HxCompareFindData(b, a), 0);
}

TEST(HxNumberedName, ReplaceKeepsNumberedBackupAndPutsStagedFileInPlace) {
  HxTestDir dir;
  dir.Write("roads.dat", "old");
  dir.Write("roads$1.dat", "1");
  dir.Write("roads$2.dat", "2");
  dir.Write("roads.dat-", "new");
  // Backups 1 and 2 exist, so the old content has to go to number 3.
  EXPECT_EQ(HxReplaceLockedFile(dir.WPath("roads.dat").c_str(), u"true", 1), 1);
  EXPECT_EQ(dir.Read("roads.dat"), "new");
  EXPECT_EQ(dir.Read("roads$3.dat"), "old");
  EXPECT_FALSE(dir.Exists("roads.dat-"));
  // The first call used up the staged file, and without one the result is 0.
  EXPECT_EQ(HxReplaceLockedFile(dir.WPath("roads.dat").c_str(), u"", 1), 0);
  EXPECT_EQ(HxDeleteLockedFile(dir.WPath("roads.dat").c_str()), 1);
  EXPECT_FALSE(dir.Exists("roads.dat"));
}

// Several files in one call: each gets its own numbered backup and its staged
// version; a delete-only call removes every one of them.
TEST(HxNumberedName, SeveralFilesAreReplacedOrDeletedInOneCall) {
  HxTestDir dir;
  // The content names the file it started in, so the checks below can tell where each one ended
  // up.
  for (const char* n : {"a.dat", "b.dat", "b$4.dat"}) dir.Write(n, std::string("old ") + n);
  dir.Write("a.dat-", "new a");
  dir.Write("b.dat-", "new b");
  CStringArray paths;
  paths.Add(dir.WPath("a.dat"));
  paths.Add(dir.WPath("b.dat"));
  // The numbers are counted per file: a.dat has no backup and gets 1, while b.dat already has 4
  // and gets 5.
  EXPECT_EQ(HxReplaceLockedFiles(paths, nullptr, 1), 1);
  const struct { const char* name; std::string bytes; } after[] = {
      {"a.dat", "new a"}, {"a$1.dat", "old a.dat"}, {"b.dat", "new b"}, {"b$5.dat", "old b.dat"}, {"b$4.dat", "old b$4.dat"}};
  for (const auto& c : after) EXPECT_EQ(dir.Read(c.name), c.bytes) << c.name;
  EXPECT_EQ(HxDeleteLockedFiles(paths), 1);
  EXPECT_FALSE(dir.Exists("a.dat"));
  EXPECT_FALSE(dir.Exists("b.dat"));
  // Deleting removes the listed files themselves; a numbered backup stays.
  EXPECT_TRUE(dir.Exists("b$5.dat"));
}

/*
 * Runs the file helpers on real files in temporary folders: existence, deletion, trash, listings,
 * name making, pattern search and removal of trees. Paths are given in Windows form or built from
 * the test folder, and results are checked both through the helpers and directly on disk. The
 * drive map and XDG_DATA_HOME are shared by the process, so the tests that set them also reset
 * them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "HxTestDir.h"
#include "util/HxOsPath.h"
#include "util/HxFileOps.h"

TEST(HxFileOps, DriveLettersAnswerOnlyWhenMapped) {
  HxTestDir dir;
  dir.Write("a.txt", "x");
  HxOsSetDriveMap(u"Q:", HxU16FromUtf8(dir.Path()));
  EXPECT_EQ(HxPathExists(u"Q:\\a.txt"), 1);
  EXPECT_EQ(HxPathExists(u"q:\\A.TXT"), 1);  // looked up without regard to case
  EXPECT_EQ(HxDriveReady(u"R:\\x"), 0);
  // A relative path names no drive, so there is nothing that could be unready.
  EXPECT_EQ(HxDriveReady(u"relative\\x"), 1);
  EXPECT_EQ(HxPathExists(u""), 0);
  HxOsClearDriveMap();
}

TEST(HxFileOps, DeleteFlagsAndReadOnlyFiles) {
  HxTestDir dir, home;
  // The trash lies under this folder, so the test fills its own trash and not the user's.
  setenv("XDG_DATA_HOME", home.Path().c_str(), 1);
  dir.Write("ro.txt", "x");
  ::chmod(dir.Path("ro.txt").c_str(), 0444);
  // POSIX would let the owner of the folder unlink a read-only file, so the refusal must come from
  // HxDeleteFile's own look at the file. Flag 0x1000 lifts it.
  EXPECT_EQ(HxDeleteFile(dir.WPath("ro.txt").c_str(), 0), 0);
  EXPECT_EQ(HxDeleteFile(dir.WPath("ro.txt").c_str(), 0x1000), 1);
  EXPECT_FALSE(dir.Exists("ro.txt"));
  dir.Write("r.txt", "y");
  EXPECT_EQ(HxDeleteFile(dir.WPath("r.txt").c_str(), 1), 1);
  EXPECT_EQ(home.Read("Trash/files/r.txt"), "y");
  EXPECT_EQ(HxDeleteFile(nullptr, 0), 0);
  // No trash to be had (its base is a file): flags 1 fail and keep the file,
  // flags 2 delete it directly and answer 2.
  home.Write("not-a-folder", "");
  // A file in place of the base folder stops the trash from being created even for a user whom
  // permissions do not hold back.
  setenv("XDG_DATA_HOME", home.Path("not-a-folder").c_str(), 1);
  dir.Write("s.txt", "z");
  EXPECT_EQ(HxDeleteFile(dir.WPath("s.txt").c_str(), 1), 0);
  EXPECT_TRUE(dir.Exists("s.txt"));
  EXPECT_EQ(HxDeleteFile(dir.WPath("s.txt").c_str(), 2), 2);
  EXPECT_FALSE(dir.Exists("s.txt"));
  unsetenv("XDG_DATA_HOME");
}

TEST(HxFileOps, FolderTreesAndListings) {
  HxTestDir dir;
  std::u16string root = dir.WPath() + u"/";
  EXPECT_EQ(HxCreateFolderTree((root + u"a\\b\\c").c_str()), 1);
  EXPECT_TRUE(dir.Exists("a/b/c"));
  // An existing tree counts as success, so callers need not test for it first.
  EXPECT_EQ(HxCreateFolderTree((root + u"a\\b\\c").c_str()), 1);
  dir.Write("a/Zed.shp", "1");
  dir.Write("a/alpha.shp", "1");
  dir.Write("a/b/inner.shp", "1");
  std::vector<std::u16string> list;
  EXPECT_EQ(HxListFiles((root + u"a/*.shp").c_str(), list, 0), 2);
  // Capitals sort before small letters, so "Zed" precedes "alpha"; the order goes by code value,
  // although wildcard matching ignores case.
  EXPECT_EQ(list, (std::vector<std::u16string>{root + u"a/Zed.shp", root + u"a/alpha.shp"}));
  list.clear();
  EXPECT_EQ(HxListFilesTree((root + u"a/*.*").c_str(), list, 0), 2);
  list.clear();
  HxListFilesTree((root + u"a/*.*").c_str(), list, 1);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0], root + u"a/b/inner.shp");  // the subfolder's files first
  EXPECT_EQ(HxDeleteFolderTree((root + u"a/").c_str()), 1);
  EXPECT_FALSE(dir.Exists("a"));
}

TEST(HxFileOps, UniqueAndTimestampNames) {
  HxTestDir dir;
  std::u16string folder = dir.WPath() + u"/";
  dir.Write("img.png", "x");
  // img.png exists, and the answer carries a five-digit number. In the next line a null extension
  // becomes .tmp, and the free name img.tmp has no number.
  EXPECT_EQ(HxUniqueFileName(folder.c_str(), u"img", u".png"), folder + u"img00000.png");
  EXPECT_EQ(HxUniqueFileName(folder.c_str(), u"img", nullptr), folder + u"img.tmp");
  std::u16string stamp;
  EXPECT_EQ(HxTimestampFileName(stamp, dir.WPath().c_str(), u".cmd"), 1);
  // The stamp itself varies from run to run, so just the counter and the extension are compared.
  EXPECT_EQ(stamp.substr(stamp.size() - 6), u"-0.cmd");
}

TEST(HxFileOps, WildcardsAndTimes) {
  EXPECT_TRUE(HxWildcardMatch(u"*.SHP", u"roads.shp"));
  // The dollar sign is an ordinary character here and must not act as an end anchor.
  EXPECT_TRUE(HxWildcardMatch(u"r?ads$*.dat", u"roads$12.dat"));
  EXPECT_FALSE(HxWildcardMatch(u"*.shp", u"roads.shx"));
  HxTestDir dir;
  dir.Write("t", "x");
  uint64_t t = 0;
  ASSERT_EQ(HxGetFileWriteTime(dir.WPath("t").c_str(), &t), 1);
  // One is subtracted from the full 64-bit time before it is split into low and high halves, so a
  // borrow reaches the high half. The file is then newer by the smallest step, 100 nanoseconds.
  FILETIME older{static_cast<DWORD>(t - 1), static_cast<DWORD>((t - 1) >> 32)};
  EXPECT_EQ(HxIsFileNewer(dir.WPath("t").c_str(), older), 1);
  EXPECT_EQ(HxIsFileNewer(dir.WPath("none").c_str(), older), 0);
}

TEST(HxFileOps, FindMatchingFilesByRelativePath) {
  HxTestDir dir;
  std::filesystem::create_directories(dir.Path("sub"));
  dir.Write("a.shp", "1");
  dir.Write("b.dbf", "1");
  dir.Write("sub/c.shp", "1");
  std::vector<std::u16string> out;
  // The pattern is a regular expression, not a wildcard. The result 1 means success, since two
  // files are found.
  EXPECT_EQ(HxFindMatchingFiles(dir.WPath().c_str(), u"", u".*\\.shp", out), 1);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], dir.WPath() + u"/sub/c.shp");
  EXPECT_EQ(out[1], dir.WPath() + u"/a.shp");
  out.clear();
  // After C++ escaping the expression is sub, an escaped backslash and .*, so it is matched
  // against the relative path written with backslashes, while the results use slashes.
  HxFindMatchingFiles(dir.WPath().c_str(), u"", u"sub\\\\.*", out);
  EXPECT_EQ(out, (std::vector<std::u16string>{dir.WPath() + u"/sub/c.shp"}));
}

TEST(HxFileOps, FolderTreeWithAReadOnlyFileStays) {
  HxTestDir dir;
  std::filesystem::create_directories(dir.Path("t/sub"));
  dir.Write("t/sub/keep.txt", "x");
  dir.Write("t/gone.txt", "y");
  ::chmod(dir.Path("t/sub/keep.txt").c_str(), 0444);
  std::u16string root = dir.WPath() + u"/";
  // A file that cannot be removed does not stop the walk: its sibling still goes, and the result 0
  // reports that something stayed.
  EXPECT_EQ(HxDeleteFolderTree((root + u"t/").c_str()), 0);
  EXPECT_TRUE(dir.Exists("t/sub/keep.txt"));
  EXPECT_FALSE(dir.Exists("t/gone.txt"));
  ::chmod(dir.Path("t/sub/keep.txt").c_str(), 0644);
  EXPECT_EQ(HxDeleteFolderTree((root + u"t/").c_str()), 1);
  EXPECT_FALSE(dir.Exists("t"));
}

// Links inside a tree are never followed: removing the tree removes the links
// and leaves what they lead to, and a link to a folder around the tree ends
// the search instead of running it round for ever.
TEST(HxFileOps, TreeWalksDoNotFollowLinks) {
  HxTestDir dir;
  std::filesystem::create_directories(dir.Path("t/sub"));
  std::filesystem::create_directories(dir.Path("outside"));
  dir.Write("outside/precious.shp", "x");
  dir.Write("t/sub/a.shp", "y");
  std::filesystem::create_directory_symlink(dir.Path("outside"), dir.Path("t/to-outside"));
  std::filesystem::create_symlink(dir.Path("outside/precious.shp"), dir.Path("t/file-link.shp"));
  std::filesystem::create_directory_symlink(dir.Path("t"), dir.Path("t/sub/around"));
  std::vector<std::u16string> found;
  EXPECT_EQ(HxFindMatchingFiles((dir.WPath() + u"/t/").c_str(), u"", u".*\\.shp", found), 1);
  // Following to-outside would add a second path to precious.shp. The file link is listed as an
  // entry under its own name.
  EXPECT_EQ(found, (std::vector<std::u16string>{dir.WPath() + u"/t/sub/a.shp", dir.WPath() + u"/t/file-link.shp"}));
  EXPECT_EQ(HxDeleteFolderTree((dir.WPath() + u"/t/").c_str()), 1);
  EXPECT_FALSE(dir.Exists("t"));
  // Reading the content proves that the links were removed without touching their targets.
  EXPECT_EQ(dir.Read("outside/precious.shp"), "x");
}

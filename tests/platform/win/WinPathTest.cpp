/*
 * Checks how Windows paths become native ones, through a drive map that the fixture's tests point
 * at a scratch folder. SetUp creates that folder with mixed-case names, so a lookup in another
 * case has to find the real spelling on disk. The remaining tests need no map: they cover full
 * path names, temporary files and comparison without case.
 */
#include "platform/win/WinPath.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// A scratch folder under the test build's temporary folder.
class WinPathTest : public ::testing::Test {
protected:
  // mkdtemp writes the unique name into templ itself, so dir_ is taken from it only afterwards.
  void SetUp() override {
    const char* base = std::getenv("KVT_TEST_TMP");
    std::string root = (base && *base) ? base : "/tmp";
    mkdir(root.c_str(), 0700);
    std::string templ = root + "/winpathXXXXXX";
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    mkdir((dir_ + "/Data").c_str(), 0700);
    std::ofstream(dir_ + "/Data/Roads.SHP") << "x";
  }
  // rmdir removes only empty folders, so the file goes first, then Data, then the root. The map is
  // emptied because it outlives the fixture object.
  void TearDown() override {
    unlink((dir_ + "/Data/Roads.SHP").c_str());
    rmdir((dir_ + "/Data").c_str());
    rmdir(dir_.c_str());
    WinSetDriveMap({});
  }
  std::u16string Dir() const { return WinPathFromNative(dir_); }
  std::string dir_;
};

}  // namespace

TEST_F(WinPathTest, DriveLetterMapsToFolderAndCaseIsFound) {
  WinSetDriveMap({{u"c:", Dir()}});
  std::string native;
  ASSERT_EQ(WinPathToNative(u"C:\\data\\roads.shp", native), 1);
  EXPECT_EQ(native, dir_ + "/Data/Roads.SHP");
  ASSERT_EQ(WinPathToNative(u"\\\\?\\C:\\DATA\\new.shp", native), 1);
  EXPECT_EQ(native, dir_ + "/Data/new.shp");  // missing last part kept as written
}

TEST_F(WinPathTest, UncShareMapsToFolder) {
  WinSetDriveMap({{u"\\\\Srv\\Share\\", Dir()}});
  EXPECT_EQ(WinNativePath(u"\\\\srv\\share\\Data\\Roads.SHP"), dir_ + "/Data/Roads.SHP");
  EXPECT_EQ(WinNativePath(u"\\\\?\\UNC\\srv\\share\\data"), dir_ + "/Data");
}

TEST_F(WinPathTest, UnknownDriveFails) {
  // Starts non-empty to show that a failed conversion clears the output.
  std::string native = "stale";
  EXPECT_EQ(WinPathToNative(u"Q:\\x", native), 0);
  EXPECT_TRUE(native.empty());
  EXPECT_EQ(WinPathToNative(u"", native), 0);
}

TEST_F(WinPathTest, LinuxPathsPassThroughWithBackslashesTurned) {
  std::u16string p = Dir() + u"\\data\\roads.shp";
  EXPECT_EQ(WinNativePath(p), dir_ + "/Data/Roads.SHP");
  EXPECT_EQ(WinNativePath(u"/no/such/place"), "/no/such/place");
}

TEST(WinPathFull, ResolvesDotsAndKeepsRoots) {
  EXPECT_EQ(WinGetFullPathName(u"C:\\a\\.\\b\\..\\c"), u"C:\\a\\c");
  EXPECT_EQ(WinGetFullPathName(u"C:a"), u"C:\\a");
  // The first .. removes x; the second finds nothing left to remove, since server and share form
  // the root.
  EXPECT_EQ(WinGetFullPathName(u"\\\\srv\\sh\\x\\..\\..\\y"), u"\\\\srv\\sh\\y");
  EXPECT_EQ(WinGetFullPathName(u"/a//b/"), u"/a/b/");
  EXPECT_EQ(WinGetFullPathName(u""), u"");
}

TEST(WinPathTemp, TempFileIsCreatedExclusively) {
  setenv("TMPDIR", "/tmp", 1);
  EXPECT_EQ(WinGetTempPath(), u"/tmp/");
  std::u16string a, b;
  ASSERT_EQ(WinCreateTempFile(u"/tmp", u"KVT", u".tmp", a), 1);
  // The same arguments again must give another name, as the first file still exists.
  ASSERT_EQ(WinCreateTempFile(u"/tmp", u"KVT", u".tmp", b), 1);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.substr(0, 8), u"/tmp/KVT");
  EXPECT_EQ(a.substr(a.size() - 4), u".tmp");
  EXPECT_EQ(access(WinNativePath(a).c_str(), F_OK), 0);
  unlink(WinNativePath(a).c_str());
  unlink(WinNativePath(b).c_str());
  EXPECT_EQ(WinCreateTempFile(u"/no/such/folder", u"KVT", u"", a), 0);
  unsetenv("TMPDIR");
}

TEST(WinPathCase, EqualityIgnoresCasePerUnit) {
  EXPECT_TRUE(WinPathEqualNoCase(u"C:\\Data", u"c:\\DATA"));
  EXPECT_TRUE(WinPathEqualNoCase(u"\u00e9t\u00e9", u"\u00c9T\u00c9"));
  EXPECT_FALSE(WinPathEqualNoCase(u"a", u"ab"));
}

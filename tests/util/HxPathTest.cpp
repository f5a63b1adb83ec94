/*
 * Pins down the path functions as text operations: splitting, combining, relative and full forms,
 * temporary names, quotes and environment variables. The expected values are mostly literal texts,
 * and the files they name need not exist. Windows and Linux forms stand side by side because the
 * functions accept both. The module path and TMPDIR are process-wide, so the tests that set them
 * also reset them.
 */
#include "util/HxPath.h"

#include "util/HxPathOs.h"
#include "util/HxWideText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// In each row drive, folder, name and ext joined together give path again. The fields are bare
// pointers, so the texts behind them must outlive the table.
struct SplitCase {
  const char16_t* path;
  const char16_t* drive;
  const char16_t* folder;
  const char16_t* name;
  const char16_t* ext;
};

// A name of two supplementary-plane characters (U+20B9F U+1F600).
const char16_t kWide[] = u"\U00020B9F\U0001F600";

}  // namespace

TEST(HxSplitPath, TableOfPathForms) {
  const std::u16string wideName = std::u16string(u"C:\\d\\") + kWide + u".txt";
  const std::u16string wideShare = std::u16string(u"\\\\srv\\") + kWide + u"\\f";
  const std::u16string wideDrive = std::u16string(u"\\\\srv\\") + kWide;
  // A dot counts only behind the last separator: "C:\a.b\c" has the folder "\a.b\" and no
  // extension. The last dot wins, so "x.tar.gz" splits into "x.tar" and ".gz", and ".profile" is
  // all extension with an empty name. Slash and backslash both separate folders.
  const SplitCase cases[] = {
      {u"C:", u"C:", u"", u"", u""},
      {u"C:abc.txt", u"C:", u"", u"abc", u".txt"},
      {u"C:\\a.b\\c", u"C:", u"\\a.b\\", u"c", u""},
      {u"\\\\srv", u"\\\\srv", u"", u"", u""},
      {u"\\\\srv\\share\\d\\f.txt", u"\\\\srv\\share", u"\\d\\", u"f", u".txt"},
      {u"\\\\srv\\share", u"\\\\srv\\share", u"", u"", u""},
      {u"a/b.c\\d", u"", u"a/b.c\\", u"d", u""},
      {u".profile", u"", u"", u"", u".profile"},
      {u"x.tar.gz", u"", u"", u"x.tar", u".gz"},
      {u"/home/u/doc.xml", u"", u"/home/u/", u"doc", u".xml"},
      {u"", u"", u"", u"", u""},
      {wideName.c_str(), u"C:", u"\\d\\", kWide, u".txt"},
      {wideShare.c_str(), wideDrive.c_str(), u"\\", u"f", u""},
  };
  for (const auto& c : cases) {
    char16_t d[HX_PATH_PART], f[HX_PATH_PART], n[HX_PATH_PART], e[HX_PATH_PART];
    HxSplitPath(c.path, d, f, n, e);
    // Narrows each unit to one char, which is good enough for a failure message; the comparisons
    // below use the full text.
    SCOPED_TRACE(std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path)));
    EXPECT_EQ(std::u16string(d), c.drive);
    EXPECT_EQ(std::u16string(f), c.folder);
    EXPECT_EQ(std::u16string(n), c.name);
    EXPECT_EQ(std::u16string(e), c.ext);
  }
}

// Without a drive buffer the share moves into the folder, while the server name appears in none of
// the outputs.
TEST(HxSplitPath, UncWithoutDriveBufferPutsShareInFolder) {
  char16_t f[HX_PATH_PART], n[HX_PATH_PART];
  HxSplitPath(u"\\\\srv\\share\\d\\f.txt", nullptr, f, n, nullptr);
  EXPECT_EQ(std::u16string(f), u"\\share\\d\\");
  EXPECT_EQ(std::u16string(n), u"f");
}

TEST(HxSplitPath, OverlongPartIsCutTo4095Units) {
  std::u16string longName(5000, u'a');
  char16_t n[HX_PATH_PART];
  HxSplitPath(longName.c_str(), nullptr, nullptr, n, nullptr);
  // One unit of the buffer is needed for the terminator, so 905 of the 5000 units are dropped.
  EXPECT_EQ(std::u16string(n).size(), 4095u);
}

TEST(HxPathParts, RebuildsWithNewNameOrExtension) {
  HxPathParts p(u"C:\\data\\roads.shp");
  EXPECT_EQ(p.GetFolder(), u"C:\\data\\");
  EXPECT_EQ(p.GetFileName(), u"roads.shp");
  EXPECT_EQ(p.WithName(u"rivers"), u"C:\\data\\rivers.shp");
  // A null name counts as empty, and the extension stays.
  EXPECT_EQ(p.WithName(nullptr), u"C:\\data\\.shp");
  // The result still says roads: WithName returned a new text and left p as it was. The extension
  // is passed with its dot.
  EXPECT_EQ(p.WithExtension(u".dbf"), u"C:\\data\\roads.dbf");
  // Splitting null reports 0 and clears the parts, so nothing of roads.shp lingers.
  EXPECT_EQ(p.Split(nullptr), 0);
  EXPECT_EQ(std::u16string(p.Name()), u"");
}

TEST(HxCombinePath, ResolvesAgainstTheReferringDocument) {
  EXPECT_EQ(HxCombinePath(u"data\\a.shp", u"C:\\proj\\main.xml"), u"C:\\proj\\data\\a.shp");
  // The document's name is dropped first, leaving "C:\p\q\"; ".." then removes q.
  EXPECT_EQ(HxCombinePath(u"..\\x.shp", u"C:\\p\\q\\doc.xml"), u"C:\\p\\x.shp");
  EXPECT_EQ(HxCombinePath(u"D:\\x\\a.shp", u"C:\\p\\doc.xml"), u"D:\\x\\a.shp");
  EXPECT_EQ(HxCombinePath(u"a.shp", u"main.xml"), u"a.shp");
  EXPECT_EQ(HxCombinePath(u"", u"C:\\p\\doc.xml"), u"");
  EXPECT_EQ(HxCombinePath(u"a.shp", u""), u"a.shp");
  // With a Linux document the separators of the stored name become slashes.
  EXPECT_EQ(HxCombinePath(u"data\\a.shp", u"/srv/proj/main.xml"), u"/srv/proj/data/a.shp");
  EXPECT_EQ(HxCombinePath(u"/srv/other/a.shp", u"/srv/proj/main.xml"), u"/srv/other/a.shp");
  // A base that ends in a backslash is a folder already, so nothing is cut from it.
  EXPECT_EQ(HxCombinePath(u"b.shp", u"\\\\srv\\share\\p\\"), u"\\\\srv\\share\\p\\b.shp");
}

TEST(HxRelativePath, FromFolderToFileAndAcrossDrives) {
  // The number after each path tells whether it is a folder (1) or a file (0). A file as the start
  // loses its name first, which is why the next line gets the same answer.
  EXPECT_EQ(HxRelativePath(u"C:\\a\\", 1, u"C:\\a\\b\\c.txt", 0), u"b\\c.txt");
  EXPECT_EQ(HxRelativePath(u"C:\\a\\doc.xml", 0, u"C:\\a\\b\\c.txt", 0), u"b\\c.txt");
  // Folders are compared without case, so "c:\A" matches "C:\a" and a single ".." leaves x.
  EXPECT_EQ(HxRelativePath(u"C:\\a\\x\\", 1, u"c:\\A\\b\\c.txt", 0), u"..\\b\\c.txt");
  // No relative path leads to another drive, so the target comes back in full.
  EXPECT_EQ(HxRelativePath(u"C:\\a\\", 1, u"D:\\b\\c.txt", 0), u"D:\\b\\c.txt");
  EXPECT_EQ(HxRelativePath(u"", 1, u"D:\\b\\c.txt", 0), u"D:\\b\\c.txt");
  EXPECT_EQ(HxRelativePath(u"C:\\a\\", 1, nullptr, 0), u"");
  EXPECT_EQ(HxRelativePath(u"/srv/p/", 1, u"/srv/q/c.txt", 0), u"../q/c.txt");
}

TEST(HxLongPath, AbsoluteFormWithoutPrefixOnLinux) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  std::u16string expected = HxU16FromUtf8(cwd) + u"/sub/f.txt";
  // The relative name is anchored at the current folder; "." and the pair "x\.." cancel out.
  EXPECT_EQ(HxLongPath(u"sub\\.\\x\\..\\f.txt"), expected);
  EXPECT_EQ(HxLongPath(u"\\\\?\\C:\\x"), u"\\\\?\\C:\\x");
  EXPECT_EQ(HxLongPath(u""), u"");
  EXPECT_EQ(HxLongPath(nullptr), u"");
  // 3 + 297 units make 300, past the 260 of the classic Windows limit, and still no prefix is
  // added here.
  std::u16string longPath = u"C:\\" + std::u16string(297, u'x');
  EXPECT_EQ(HxLongPath(longPath.c_str()), longPath);
  EXPECT_EQ(HxLongPath(u"C:\\a\\..\\..\\b"), u"C:\\b");
}

// 0 stands for no path at all, 1 for an ordinary path, 2 for http and https, 3 for ftp and 4 for
// file.
TEST(HxUrlScheme, KindsOfPath) {
  EXPECT_EQ(HxUrlScheme(nullptr), 0);
  EXPECT_EQ(HxUrlScheme(u""), 0);
  EXPECT_EQ(HxUrlScheme(u"HTTP://x"), 2);
  EXPECT_EQ(HxUrlScheme(u"https://x"), 2);
  EXPECT_EQ(HxUrlScheme(u"ftp://x"), 3);
  EXPECT_EQ(HxUrlScheme(u"File:///x"), 4);
  EXPECT_EQ(HxUrlScheme(u"http:"), 1);  // must be longer than the prefix
  EXPECT_EQ(HxUrlScheme(u"C:\\x"), 1);
}

TEST(HxModulePath, SettingsFileBesideTheModule) {
  HxSetModulePath(u"C:\\srv\\mod.dll");
  EXPECT_EQ(HxModulePath(nullptr, u".ini", 0), u"C:\\srv\\mod.ini");
  EXPECT_EQ(HxModulePath(u"GyCode", u".txt", 0), u"C:\\srv\\GyCode.txt");
  // Null withdraws the path set above; with neither name nor extension given, the host executable
  // itself is the answer.
  HxSetModulePath(nullptr);
  std::u16string host = HxModulePath(nullptr, nullptr, 0);
  EXPECT_EQ(host, HxHostExecutable());
}

TEST(HxIsTempName, ExtensionOrTemporaryFolder) {
  // The test's own temporary folder is put back afterwards: later tests take theirs from it.
  const char* was = std::getenv("TMPDIR");
  const std::string before = was ? was : "";
  setenv("TMPDIR", "/var/tmp/kvt", 1);
  EXPECT_EQ(HxIsTempName(u"C:\\data\\x.TMP"), 1);
  EXPECT_EQ(HxIsTempName(u"/var/tmp/kvt/any.dat"), 1);
  // Only files directly in the temporary folder count; one in a subfolder does not.
  EXPECT_EQ(HxIsTempName(u"/var/tmp/kvt/sub/any.dat"), 0);
  EXPECT_EQ(HxIsTempName(u""), 0);
  EXPECT_EQ(HxIsTempName(nullptr), 0);
  // With TMPDIR unset, /tmp serves as the temporary folder.
  unsetenv("TMPDIR");
  EXPECT_EQ(HxIsTempName(u"/tmp/a.b"), 1);
  // Restores from the copy; the pointer in was may be stale after setenv, so it is only tested for
  // null.
  if (was) setenv("TMPDIR", before.c_str(), 1);
}

TEST(HxPathTexts, BackslashesAndQuotes) {
  std::u16string s = u"C:\\a";
  // 1 means that a backslash was added. A text that ends in one, or an empty text, stays as it is
  // and gives 0.
  EXPECT_EQ(HxAppendBackslash(s), 1);
  EXPECT_EQ(s, u"C:\\a\\");
  EXPECT_EQ(HxAppendBackslash(s), 0);
  std::u16string empty;
  EXPECT_EQ(HxAppendBackslash(empty), 0);
  // Appends in place, so the array needs a spare unit: "ab", the backslash and the terminator take
  // 4 of the 8.
  char16_t buf[8] = u"ab";
  EXPECT_EQ(std::u16string(HxAppendBackslashBuffer(buf)), u"ab\\");
  EXPECT_EQ(HxQuoteIfSpaced(u"a b"), u"\"a b\"");
  EXPECT_EQ(HxQuoteIfSpaced(u"ab"), u"ab");
  EXPECT_EQ(HxQuoteIfSpaced(nullptr), u"");
  EXPECT_EQ(HxStripQuotes(u"\"a b\""), u"a b");
  // A single quote mark is no pair, so it is kept.
  EXPECT_EQ(HxStripQuotes(u"\""), u"\"");
  EXPECT_EQ(HxStripQuotes(nullptr), u"");
}

TEST(HxPathTexts, FolderSegmentsAndSplitFolders) {
  CStringArray seg;
  // Each segment keeps the backslash in front of it, so the final one forms a segment of its own
  // and the segments joined together give the input again.
  HxFolderSegments(u"\\a\\b\\", seg);
  ASSERT_EQ(seg.GetSize(), 3);
  EXPECT_EQ(seg[0], u"\\a");
  EXPECT_EQ(seg[1], u"\\b");
  EXPECT_EQ(seg[2], u"\\");
  HxFolderSegments(u"a\\b\\", seg);
  ASSERT_EQ(seg.GetSize(), 3);
  EXPECT_EQ(seg[0], u"a");
  HxFolderSegments(nullptr, seg);
  EXPECT_EQ(seg.GetSize(), 0);

  CStringArray parts;
  // Here the backslashes only separate and empty folders are skipped, but quotes protect theirs:
  // the parts are a, b\c and d.
  EXPECT_EQ(HxSplitFolders(u"\\a\\\\\"b\\c\"\\d", parts), 3);
  EXPECT_EQ(parts[1], u"b\\c");
}

TEST(HxExpandEnv, VariablesReplacedUnknownKept) {
  setenv("KVT_TEST_DIR", "/data", 1);
  std::u16string buf;
  EXPECT_EQ(std::u16string(HxExpandEnv(u"%KVT_TEST_DIR%\\x", buf)), u"/data\\x");
  // Variable names match without regard to case, as on Windows, although the Linux environment
  // tells them apart.
  EXPECT_EQ(std::u16string(HxExpandEnv(u"%kvt_test_dir%", buf)), u"/data");
  EXPECT_EQ(std::u16string(HxExpandEnv(u"%NO_SUCH_VAR_KVT%\\x", buf)), u"%NO_SUCH_VAR_KVT%\\x");
  const char16_t* plain = u"C:\\plain";
  EXPECT_EQ(std::u16string(HxExpandEnv(plain, buf)), plain);
  EXPECT_EQ(HxExpandEnv(nullptr, buf), nullptr);
  // An expansion past the 65,000-unit buffer fails: the input itself comes back.
  const std::u16string longText = u"%KVT_TEST_DIR%" + std::u16string(70000, u'a');
  // Compares pointers, not texts: the result can be the input itself, so the input must stay alive
  // as long as the result is used.
  EXPECT_EQ(HxExpandEnv(longText.c_str(), buf), longText.c_str());

  char16_t out[8];
  // The count includes the terminator: five characters of "/data" and one more.
  EXPECT_EQ(HxExpandEnvBuffer(u"%KVT_TEST_DIR%", out, 8), 6);
  EXPECT_EQ(std::u16string(out), u"/data");
  EXPECT_EQ(HxExpandEnvBuffer(nullptr, out, 8), 0);
  EXPECT_EQ(out[0], 0);
}

TEST(HxFullPathName, ResolvesDotsAndKeepsRoots) {
  EXPECT_EQ(HxFullPathName(u"C:\\a\\.\\b\\..\\c"), u"C:\\a\\c");
  // No current folder is kept per drive, so a name behind "C:" is taken from the root.
  EXPECT_EQ(HxFullPathName(u"C:a"), u"C:\\a");
  EXPECT_EQ(HxFullPathName(u"\\\\srv\\sh\\x\\..\\..\\y"), u"\\\\srv\\sh\\y");
  EXPECT_EQ(HxFullPathName(u"/a//b/"), u"/a/b/");
  EXPECT_EQ(HxFullPathName(u""), u"");
  // Counts the backslash behind the share: 11 units for "\\srv\share" plus 1. "C:x" has none
  // behind its colon, so its root is 2.
  EXPECT_EQ(HxPathRootLength(u"\\\\srv\\share\\x"), 12u);
  EXPECT_EQ(HxPathRootLength(u"C:x"), 2u);
  EXPECT_EQ(HxPathRootLength(u"x\\y"), 0u);
}

/*
 * Checks that Windows paths stored in documents resolve only inside the folders their drive or
 * share is mapped to. The fixture maps one drive and one share, and the tests send hostile paths
 * through plain mapping, case lookup, combination with a document path and file search. Most then
 * open the result and judge it by the bytes read, so a wrong file is noticed whatever its path
 * looks like.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <memory>
#include <string>

#include "HxTestDir.h"
#include "util/HxFile.h"
#include "util/HxFileSearch.h"
#include "util/HxOpenFile.h"
#include "util/HxOsPath.h"
#include "util/HxPath.h"

namespace {

// Drive C: and the share \\srv\maps mapped to two folders of one test folder;
// "secret.txt" planted beside them (just outside both), and a harmless
// "secret.txt" at the root of each.
class HxHostilePaths : public ::testing::Test {
protected:
  void SetUp() override {
    std::filesystem::create_directories(m_dir.Path("c/prj"));
    std::filesystem::create_directories(m_dir.Path("c/Data"));
    std::filesystem::create_directories(m_dir.Path("share"));
    // The contents differ on purpose: "outside" in the bytes read means that a path escaped,
    // "inside" that it stopped at the root of its folder.
    m_dir.Write("secret.txt", "outside");
    m_dir.Write("c/secret.txt", "inside");
    m_dir.Write("share/secret.txt", "inside");
    m_dir.Write("c/Data/File.txt", "data");
    HxOsSetDriveMap(u"C:", m_dir.WPath("c"));
    HxOsSetDriveMap(u"\\\\srv\\maps", m_dir.WPath("share"));
  }
  // The mapping is not part of the fixture object, so it has to be cleared by hand or the next
  // test would inherit it.
  void TearDown() override { HxOsClearDriveMap(); }

  // The bytes of the file a stored path opens, or "" when it does not open.
  std::string Opened(const std::u16string& stored) {
    std::unique_ptr<CFile> f(HxOpenReadFile(stored.c_str()));
    if (!f) return {};
    // One Read of up to 64 bytes is enough for the short planted texts. An empty file would look
    // the same as one that does not open.
    std::string bytes(64, '\0');
    bytes.resize(f->Read(bytes.data(), static_cast<unsigned>(bytes.size())));
    return bytes;
  }
  // rest is appended as it is, so it must be empty or start with a slash.
  std::string C(const std::string& rest) const { return m_dir.Path("c") + rest; }
  std::string Share(const std::string& rest) const { return m_dir.Path("share") + rest; }

  HxTestDir m_dir;
};

struct HostileCase {
  const char16_t* stored;
  const char* where;  // "c", "share" or "" (refused)
  const char* rest;   // the mapped result below that folder
};

// A ".." at the root of a drive or share stays there. In "C:\prj/..\../x\" the first ".." leaves
// prj, the second has nothing left to leave, and "/x/" remains. The root of a share is server plus
// share name, so "\\srv\other\..\maps" does not turn into the mapped share and is refused.
// Unmapped drives, incomplete share names, device paths and rooted paths without a drive give an
// empty result as well.
const HostileCase kHostile[] = {
    {u"C:\\..\\..\\secret.txt", "c", "/secret.txt"},
    {u"C:\\prj\\..\\..\\..\\secret.txt", "c", "/secret.txt"},
    {u"C:..\\secret.txt", "c", "/secret.txt"},
    {u"c:/../secret.txt", "c", "/secret.txt"},
    {u"C:\\prj/..\\../x\\", "c", "/x/"},
    {u"C:\\prj\\.\\a\\.\\", "c", "/prj/a/"},
    {u"C:\\", "c", ""},
    {u"\\\\?\\C:\\..\\..\\secret.txt", "c", "/secret.txt"},
    {u"\\??\\C:\\..\\secret.txt", "c", "/secret.txt"},
    {u"//?/c:/../secret.txt", "c", "/secret.txt"},
    {u"\\\\?\\UNC\\srv\\maps\\..\\..\\secret.txt", "share", "/secret.txt"},
    {u"\\\\srv\\maps\\..\\..\\secret.txt", "share", "/secret.txt"},
    {u"//srv/maps/../secret.txt", "share", "/secret.txt"},
    {u"\\\\SRV\\MAPS\\x\\..\\..\\secret.txt", "share", "/secret.txt"},
    {u"\\\\srv\\other\\..\\maps\\secret.txt", "", ""},
    {u"\\\\srv", "", ""},
    {u"\\\\srv\\\\maps", "", ""},
    {u"\\\\.\\C:\\secret.txt", "", ""},
    {u"\\\\?\\..\\..\\secret.txt", "", ""},
    {u"\\\\?\\secret.txt", "", ""},
    {u"\\\\?\\UNC\\..\\secret.txt", "", ""},
    {u"E:\\..\\secret.txt", "", ""},
    {u"1:\\..\\secret.txt", "", ""},
    {u"\uFFFD:\\secret.txt", "", ""},
    {u"\\etc\\passwd", "", ""},
    {u"\\..\\secret.txt", "", ""},
};

}  // namespace

TEST_F(HxHostilePaths, NoneResolvesOutsideItsMappedFolder) {
  for (const HostileCase& c : kHostile) {
    SCOPED_TRACE(HxUtf8FromU16(c.stored));
    const std::string where = c.where;
    const std::string expected = where == "c" ? C(c.rest) : where == "share" ? Share(c.rest) : std::string();
    // Compares the mapped text alone; the next check opens the path too, which also covers the
    // refused ones.
    EXPECT_EQ(HxOsPathAsWritten(c.stored), expected);
    EXPECT_NE(Opened(c.stored), "outside");
  }
}

TEST_F(HxHostilePaths, NulUnitsAndOverlongPathsAreRefused) {
  // The explicit length of 17 (5 units, the NUL, then 11) keeps the text behind the NUL; a plain
  // literal would end at "C:\..".
  const std::u16string withNul(u"C:\\..\0\\secret.txt", 17);
  EXPECT_EQ(HxOsPathAsWritten(withNul), "");
  std::u16string deep = u"C:\\";
  while (deep.size() < 100000) deep += u"a\\";
  EXPECT_EQ(HxOsPath(deep), "");
  EXPECT_EQ(Opened(deep), "");
  // Just below the limit the walk still answers (one lookup per component).
  std::u16string fits = u"C:\\Data\\";
  while (fits.size() + m_dir.Path("c").size() < PATH_MAX - 16) fits += u"b\\";
  const std::string walked = HxOsPath(fits);
  // rfind with position 0 is a starts-with test. Data exists and b does not, so the walk goes on
  // past the first missing folder and keeps the names as written.
  EXPECT_EQ(walked.rfind(C("/Data/b/"), 0), 0u);
}

TEST_F(HxHostilePaths, CaseIsFoundWithoutLeavingTheFolder) {
  EXPECT_EQ(HxOsPath(u"c:\\DATA\\file.TXT"), C("/Data/File.txt"));
  // The dots are resolved before the lookup: data is left again, the second ".." stays at the
  // root, and DATA is then matched to Data.
  EXPECT_EQ(HxOsPath(u"C:\\data\\..\\..\\DATA\\FILE.txt"), C("/Data/File.txt"));
  // Existing folders get their real spelling; from the first missing one on the stored spelling
  // stays, so a new file can be created there.
  EXPECT_EQ(HxOsPath(u"C:\\data\\missing\\new.txt"), C("/Data/missing/new.txt"));
  EXPECT_EQ(Opened(u"C:\\..\\data\\file.txt"), "data");
}

// A rooted name takes the root of the document's path. For a document under a Linux path that root
// is the mapped folder holding it, here c, and not "/". If no mapping covers the document,
// "\etc\passwd" comes back unchanged, and the mapping refuses it later. "C:x.txt" names another
// drive than its document and is taken from the root of C:.
TEST_F(HxHostilePaths, DocumentPathsFollowWindowsRules) {
  const std::u16string docC = u"C:\\prj\\doc.navex";
  const std::u16string docShare = u"\\\\srv\\maps\\prj\\doc.navex";
  const std::u16string docLinux = m_dir.WPath("c/prj/doc.navex");
  const struct {
    std::u16string stored, base, expected;
  } cases[] = {
      {u"\\secret.txt", docC, u"C:\\secret.txt"},
      {u"..\\..\\..\\secret.txt", docC, u"C:\\secret.txt"},
      {u"\\secret.txt", docShare, u"\\\\srv\\maps\\secret.txt"},
      {u"..\\..\\..\\secret.txt", docShare, u"\\\\srv\\maps\\secret.txt"},
      {u"\\..\\secret.txt", docLinux, m_dir.WPath("c/secret.txt")},
      {u"..\\..\\..\\secret.txt", docLinux, m_dir.WPath("c/secret.txt")},
      {u"data\\x.txt", docLinux, m_dir.WPath("c/prj/data/x.txt")},
      {u"\\etc\\passwd", u"/nowhere/mapped/doc.navex", u"\\etc\\passwd"},
      {u"C:x.txt", u"D:\\p\\doc.navex", u"C:\\x.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(HxUtf8FromU16(c.stored + u" in " + c.base));
    const std::u16string combined = HxCombinePath(c.stored.c_str(), c.base.c_str());
    EXPECT_EQ(combined, c.expected);
    EXPECT_NE(Opened(combined), "outside");
  }
  EXPECT_EQ(HxLongPath(u"\\\\?\\C:\\..\\..\\x"), u"\\\\?\\C:\\x");
  EXPECT_EQ(HxLongPath(u"\\\\?\\UNC\\srv\\maps\\..\\..\\x"), u"\\\\?\\UNC\\srv\\maps\\x");
}

TEST_F(HxHostilePaths, SearchNeverLeavesTheDocumentsDrive) {
  const std::u16string docC = u"C:\\prj\\doc.navex";
  const std::u16string docLinux = m_dir.WPath("c/prj/doc.navex");
  // The secret as a path relative to the current folder: found there before,
  // a relative name now belongs to its document's folder.
  std::error_code ec;
  // The error code overload does not throw; a failure would leave an empty name in the list.
  const std::u16string fromCwd =
      HxU16FromUtf8(std::filesystem::relative(m_dir.Path("secret.txt"), std::filesystem::current_path(), ec).string());
  for (const std::u16string& name : {std::u16string(u"..\\..\\..\\secret.txt"), std::u16string(u"\\..\\secret.txt"), fromCwd}) {
    for (const std::u16string& base : {docC, docLinux}) {
      SCOPED_TRACE(HxUtf8FromU16(name + u" in " + base));
      // Finding the decoy inside, or nothing, are both acceptable, so only the planted outside
      // text is ruled out.
      EXPECT_NE(Opened(HxSearchFile(name.c_str(), base.c_str())), "outside");
    }
  }
}

TEST_F(HxHostilePaths, DeepFolderRunsEndTheSearchWithinItsBudget) {
  // 500 folders in both paths would make some 10^10 recombined candidates.
  std::u16string base = u"C:\\", name = u"C:\\";
  for (int i = 0; i < 500; ++i) {
    base += u"s\\";
    name += u"t\\";
  }
  base += u"doc.navex";
  name += u"x.shp";
  // When the budget is used up the search gives back the name it was asked for, the same text and
  // not an empty one.
  EXPECT_EQ(HxSearchFile(name.c_str(), base.c_str()), name);
}

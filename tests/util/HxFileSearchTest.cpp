/*
 * Checks how a stored file name is found again when a document has moved to another drive or
 * folder. Each test places small files on mapped drives C: and D:, then searches with a stored
 * name and the path of the document. Drive map, search mode and search folders are shared by the
 * process, so the fixture sets the first two up and resets all three afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "HxTestDir.h"
#include "util/HxOsPath.h"
#include "util/HxFileSearch.h"

namespace {
// Drives C: and D: mapped to two test folders.
class HxFileSearchDrives : public ::testing::Test {
protected:
  void SetUp() override {
    HxOsSetDriveMap(u"C:", HxU16FromUtf8(m_c.Path()));
    HxOsSetDriveMap(u"D:", HxU16FromUtf8(m_d.Path()));
    HxSetSearchMode(-1);
  }
  void TearDown() override {
    HxOsClearDriveMap();
    HxSetSearchMode(-1);
    HxSetSearchFolders(CStringArray());
  }
  void Put(const HxTestDir& drive, const std::string& rel) {
    // The parent folders are made first, so rel may name a nested path.
    std::filesystem::create_directories(std::filesystem::path(drive.Path(rel)).parent_path());
    drive.Write(rel, "x");
  }
  HxTestDir m_c, m_d;
};
}  // namespace

TEST_F(HxFileSearchDrives, RelocationExampleFindsTheFileByFolderRuns) {
  Put(m_c, "work/maps/city/roads.shp");
  // The document's leading folder C:\work is joined with the stored folders maps\city. Neither
  // path alone leads to the file.
  EXPECT_EQ(HxSearchFile(u"D:\\maps\\city\\roads.shp", u"C:\\work\\proj\\city.xml"), u"C:\\work\\maps\\city\\roads.shp");
}

TEST_F(HxFileSearchDrives, EachBitFindsItsCandidate) {
  Put(m_c, "p/data/a.shp");
  // The three searches use different file names, so files left from earlier ones cannot answer.
  // Bit 1 joins the stored relative path to the document's folder, bit 4 looks for the bare name
  // there, and bit 2 keeps the stored path but takes the document's drive.
  EXPECT_EQ(HxSearchFile(u"data\\a.shp", u"C:\\p\\doc.xml"), u"C:\\p\\data\\a.shp");  // bit 1
  Put(m_c, "proj/b.shp");
  EXPECT_EQ(HxSearchFile(u"D:\\old\\place\\b.shp", u"C:\\proj\\doc.xml"), u"C:\\proj\\b.shp");  // bit 4
  Put(m_c, "maps/c.shp");
  EXPECT_EQ(HxSearchFile(u"D:\\maps\\c.shp", u"C:\\proj\\doc.xml"), u"C:\\maps\\c.shp");  // bit 2
}

TEST_F(HxFileSearchDrives, NotFoundGivesStoredNameAndModes) {
  std::u16string out;
  // Failure still fills the output with the stored name, so the result has to be tested, not the
  // text.
  EXPECT_EQ(HxSearchFileIn(u"D:\\nowhere\\x.shp", u"C:\\p\\doc.xml", out), 0);
  EXPECT_EQ(out, u"D:\\nowhere\\x.shp");
  EXPECT_EQ(HxSearchFileIn(u"D:\\nowhere\\x.shp", u"", out), 0);
  // In this mode the joined path is handed out although no such file exists, and the result stays
  // 0.
  HxSetSearchMode(256);
  EXPECT_EQ(HxSearchFileIn(u"data\\x.shp", u"C:\\p\\doc.xml", out), 0);
  EXPECT_EQ(out, u"C:\\p\\data\\x.shp");
  HxSetSearchMode(0);
  Put(m_c, "p/y.shp");
  // y.shp lies beside the document, where bit 4 would find it, so the 0 shows that no candidate is
  // tried in mode 0.
  EXPECT_EQ(HxSearchFileIn(u"D:\\q\\y.shp", u"C:\\p\\doc.xml", out), 0);
}

TEST_F(HxFileSearchDrives, UrlsAndExistingNamesComeBackAndSearchFoldersAreTried) {
  EXPECT_EQ(HxSearchFile(u"https://example.org/a.png", u"C:\\p\\doc.xml"), u"https://example.org/a.png");
  EXPECT_EQ(HxSearchFile(u"ftp://example.org/a.png", u""), u"ftp://example.org/a.png");
  // A name that exists as written is taken before any base candidate, even
  // when a file of that name also lies beside the document.
  Put(m_d, "e/x.shp");
  Put(m_c, "p/e/x.shp");
  EXPECT_EQ(HxSearchFile(u"D:\\e\\x.shp", u"C:\\p\\doc.xml"), u"D:\\e\\x.shp");
  Put(m_d, "lib/z.sym");
  HxAddSearchFolder(u"D:\\lib\\");
  // Drive E: is not mapped and nothing lies near the document, which leaves the added folder to
  // supply the file.
  EXPECT_EQ(HxSearchFile(u"E:\\gone\\z.sym", u"C:\\p\\doc.xml"), u"D:\\lib\\z.sym");
  std::u16string t, a;
  // z.sym is an ordinary file and not a shortcut, so it does not resolve.
  EXPECT_EQ(HxResolveShortcut(u"D:\\lib\\z.sym", t, a), 0);
}

// The relocation example: a stored name of drive D: beside a document on C:.
// Each row leaves one candidate file in place; the search finds that one.
TEST_F(HxFileSearchDrives, RelocationExampleCandidates) {
  struct {
    const char* drive;
    const char* where;
    const char16_t* found;
  } rows[] = {
      {"C", "work/proj/maps/city/roads.shp", u"C:\\work\\proj\\maps\\city\\roads.shp"},  // bit 1
      {"C", "maps/city/roads.shp", u"C:\\maps\\city\\roads.shp"},                        // bit 2
      {"C", "work/proj/roads.shp", u"C:\\work\\proj\\roads.shp"},                        // bit 4
      {"C", "roads.shp", u"C:\\roads.shp"},                                              // bit 8 from here
      {"C", "maps/roads.shp", u"C:\\maps\\roads.shp"},
      {"C", "work/roads.shp", u"C:\\work\\roads.shp"},
      {"C", "maps/work/roads.shp", u"C:\\maps\\work\\roads.shp"},
      {"C", "work/maps/city/roads.shp", u"C:\\work\\maps\\city\\roads.shp"},
      {"D", "work/proj/roads.shp", u"D:\\work\\proj\\roads.shp"},
  };
  for (const auto& r : rows) {
    // Fresh folders for each row keep an earlier row's file from being found first; mapping the
    // letters again replaces the fixture's folders.
    HxTestDir c, d;
    HxOsSetDriveMap(u"C:", HxU16FromUtf8(c.Path()));
    HxOsSetDriveMap(u"D:", HxU16FromUtf8(d.Path()));
    Put(r.drive[0] == 'C' ? c : d, r.where);
    EXPECT_EQ(HxSearchFile(u"D:\\maps\\city\\roads.shp", u"C:\\work\\proj\\city.xml"), r.found) << r.where;
  }
}

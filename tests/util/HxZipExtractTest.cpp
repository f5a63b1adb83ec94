/*
 * Packs, lists and extracts zip archives in a test folder and checks the results, the refusals and
 * what stays on disk. MakeZip writes archives through minizip directly, so entry names, Unix modes
 * and duplicates can be chosen freely. The ZipTemp fixture redirects TMPDIR before each test body,
 * so the extractor's temporary files land where LeftInTemp can count them. An extractor removes
 * its files when it is destroyed, so tests that extract and then count keep it in an inner block
 * and count after the block ends.
 */
#include "util/HxZipExtract.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "util/HxFileBase.h"
#include "util/HxFileTemp.h"
#include "util/HxTestDir.h"

namespace {

// The name goes into the archive unchanged, so it may be absolute, contain "..", or end in a slash
// for a folder.
struct ZipEntry {
  std::string name;
  std::string data;
  unsigned mode = 0;  // Unix mode for the external attributes; 0: none
};

// A failed ASSERT returns from this helper alone, which is why it returns void; the calling test
// runs on with whatever archive was written.
void MakeZip(const std::string& path, const std::vector<ZipEntry>& entries) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(zip, nullptr);
  for (const ZipEntry& e : entries) {
    zip_fileinfo fi{};
    // The upper 16 bits of the external attributes carry the Unix mode: S_IFREG | 0444 is 0x8124
    // and is stored as 0x81240000.
    fi.external_fa = static_cast<uLong>(e.mode) << 16;
    // The high byte names the host system, and 3 (Unix) is what gives the upper attribute bits
    // their meaning as a mode. The low byte 20 stands for zip version 2.0.
    const uLong madeBy = e.mode ? (3u << 8) | 20 : 20;
    // Negative window bits ask for a raw deflate stream without the zlib header, as the zip format
    // requires.
    ASSERT_EQ(zipOpenNewFileInZip4_64(zip, e.name.c_str(), &fi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9, 0,
                                      -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, madeBy, 0, 1),
              ZIP_OK);
    if (!e.data.empty()) zipWriteInFileInZip(zip, e.data.data(), static_cast<unsigned>(e.data.size()));
    zipCloseFileInZip(zip);
  }
  // Closing writes the central directory; before this the file cannot be read as an archive.
  zipClose(zip, nullptr);
}

// Points the temporary folder at a folder of the test, so that what an
// extractor leaves can be counted.
class ZipTemp : public ::testing::Test {
protected:
  // The environment belongs to the whole process, so the old value is kept for TearDown to put
  // back for later tests.
  void SetUp() override {
    const char* old = std::getenv("TMPDIR");
    // Copied into a string because the setenv below may invalidate the pointer from getenv.
    m_old = old ? old : "";
    std::filesystem::create_directories(m_dir.Path("tmp"));
    ::setenv("TMPDIR", m_dir.Path("tmp").c_str(), 1);
  }
  void TearDown() override {
    if (m_old.empty()) ::unsetenv("TMPDIR");
    else ::setenv("TMPDIR", m_old.c_str(), 1);
  }
  // Counts folders as well as files at every depth, so even an empty folder left behind makes the
  // result non-zero.
  size_t LeftInTemp() const {
    size_t n = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(m_dir.Path("tmp"));
         it != std::filesystem::recursive_directory_iterator(); ++it)
      ++n;
    return n;
  }
  HxTestDir m_dir;
  std::string m_old;
};

// Reads from the current position, so the file must still stand at its start.
std::string ReadAll(CFile& f) {
  std::string s(static_cast<size_t>(f.GetLength()), '\0');
  f.Read(s.data(), static_cast<unsigned>(s.size()));
  return s;
}

}  // namespace

// The cases fix how the entry is named: "Roads.NAVZZ" loses its ZZ and comes out in lower case,
// while "Table.ATAV" keeps the name of the source file.
TEST_F(ZipTemp, PackedFilesRoundTrip) {
  struct Case {
    const char* archive;
    const char* entry;
  } cases[] = {{"Roads.NAVZZ", "roads.nav"}, {"Table.ATAV", "plain.bin"}, {"x.kvtzz", "x.kvt"}};
  for (const Case& c : cases) {
    m_dir.Write("plain.bin", "document bytes");
    // Packing removes the source on success, so plain.bin is written afresh for each case.
    ASSERT_EQ(PackZZFile(m_dir.WPath("plain.bin"), m_dir.WPath(c.archive)), 1) << c.archive;
    EXPECT_FALSE(m_dir.Exists("plain.bin"));
    EXPECT_TRUE(HxIsPackedPath(m_dir.WPath(c.archive)));
    // An outside judge names the entry.
    const std::string list = "unzip -Z1 '" + m_dir.Path(c.archive) + "' > '" + m_dir.Path("list.txt") + "'";
    ASSERT_EQ(std::system(list.c_str()), 0);
    EXPECT_EQ(m_dir.Read("list.txt"), std::string(c.entry) + "\n") << c.archive;
    {
      HxZipExtract zip;
      // Declared after zip, so the file is closed before the extractor goes and removes its
      // folder.
      std::unique_ptr<CFile> f = OpenZZFile(zip, m_dir.WPath(c.archive));
      ASSERT_NE(f, nullptr) << c.archive;
      EXPECT_EQ(ReadAll(*f), "document bytes");
    }
    EXPECT_EQ(LeftInTemp(), 0u) << c.archive;
  }
  // A replaced archive keeps its mode; no temporary file is left beside it.
  ASSERT_EQ(::chmod(m_dir.Path("x.kvtzz").c_str(), 0640), 0);
  m_dir.Write("plain.bin", "document bytes");
  // x.kvtzz still exists from the last case of the loop, so this call replaces an archive rather
  // than creating one.
  ASSERT_EQ(PackZZFile(m_dir.WPath("plain.bin"), m_dir.WPath("x.kvtzz")), 1);
  struct stat st {};
  ASSERT_EQ(::stat(m_dir.Path("x.kvtzz").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path(""))) {
    const std::string name = entry.path().filename().string();
    // rfind with position 0 tests for a prefix. The dot after "x.kvtzz" lets the archive itself
    // pass and catches names built by adding a suffix to it.
    EXPECT_TRUE(name[0] != '.' && name.rfind("x.kvtzz.", 0) != 0) << name;
  }
  EXPECT_FALSE(HxIsPackedPath(u"a.nav"));
  EXPECT_FALSE(HxIsPackedPath(u"a.zz"));
  EXPECT_FALSE(HxIsPackedPath(u"dir.navzz/a"));
}

TEST_F(ZipTemp, RefusedArchives) {
  MakeZip(m_dir.Path("two.zip"), {{"a.nav", "1"}, {"b.nav", "2"}});
  m_dir.Write("junk.zip", "PK\x03\x04 not really an archive");
  m_dir.Write("empty.zip", "");
  HxZipExtract zip;
  // OpenZZFile refuses an archive with two entries, although Open by itself takes several.
  EXPECT_EQ(OpenZZFile(zip, m_dir.WPath("two.zip")), nullptr);
  std::vector<std::u16string> names;
  EXPECT_EQ(zip.ListEntries(names), 0);  // closed again
  EXPECT_EQ(zip.Open(m_dir.WPath("junk.zip")), 0);
  EXPECT_EQ(zip.Open(m_dir.WPath("empty.zip")), 0);
  EXPECT_EQ(zip.Open(m_dir.WPath("missing.zip")), 0);
  EXPECT_EQ(LeftInTemp(), 0u);
  // Nothing to pack: an archive already there stays whole.
  MakeZip(m_dir.Path("old.navzz"), {{"old.nav", "old"}});
  const std::string before = m_dir.Read("old.navzz");
  // The missing source must be noticed before the old archive is touched, hence the comparison of
  // its bytes.
  EXPECT_EQ(PackZZFile(m_dir.WPath("missing.bin"), m_dir.WPath("old.navzz")), 0);
  EXPECT_EQ(m_dir.Read("old.navzz"), before);
  // A folder that cannot be written: the source stays.
  m_dir.Write("plain.bin", "x");
  EXPECT_EQ(PackZZFile(m_dir.WPath("plain.bin"), m_dir.WPath("no/such/folder/a.navzz")), 0);
  EXPECT_TRUE(m_dir.Exists("plain.bin"));
}

TEST_F(ZipTemp, EntriesNamesAndFreeNames) {
  MakeZip(m_dir.Path("doc.kmz"), {{"doc.kml", "<kml/>"},
                                  {"data/", ""},
                                  {"data/icons/a.png", "png"},
                                  {"/abs/b.txt", "b"},
                                  {"C:\\win\\c.txt", "c"},
                                  {"../../kvt-zip-escape-probe", "x"},
                                  {"up/../../y.txt", "y"}});
  HxZipExtract zip;
  ASSERT_EQ(zip.Open(m_dir.WPath("doc.kmz")), 7);
  // The element put in beforehand shows that ListEntries appends: it returns 7 while the vector
  // ends with 8 names.
  std::vector<std::u16string> names{u"kept"};
  EXPECT_EQ(zip.ListEntries(names), 7);
  // Listed names are made relative: the leading slash, the drive and leading ".." steps go, and
  // backslashes become slashes. In "up/../../y.txt" the first ".." cancels "up" and the second has
  // nothing left to cancel, which gives "y.txt".
  const std::vector<std::u16string> want{u"kept",       u"doc.kml", u"data/", u"data/icons/a.png", u"abs/b.txt",
                                         u"win/c.txt", u"kvt-zip-escape-probe",       u"y.txt"};
  EXPECT_EQ(names, want);
  std::u16string first, second, icon, up;
  // Entries are found without regard to case. The second extraction of the same entry meets the
  // first file and takes the free name doc-1.kml in the same folder.
  ASSERT_EQ(zip.ExtractEntry(u"DOC.KML", first), 1);
  ASSERT_EQ(zip.ExtractEntry(u"doc.kml", second), 1);
  EXPECT_EQ(second.substr(second.size() - 9), u"doc-1.kml");
  EXPECT_EQ(second.substr(0, second.size() - 9), first.substr(0, first.size() - 7));
  ASSERT_EQ(zip.ExtractEntry(u"data/icons/a.png", icon), 1);
  EXPECT_EQ(icon.substr(icon.size() - 16), u"data/icons/a.png");
  // The name as stored in the archive also finds the entry, but the file lands directly in the
  // extractor's folder, beside doc.kml.
  ASSERT_EQ(zip.ExtractEntry(u"../../kvt-zip-escape-probe", up), 1);
  EXPECT_EQ(up.substr(0, up.size() - 20), first.substr(0, first.size() - 7));
  EXPECT_EQ(zip.ExtractEntry(u"nothing", up), 0);
  // Everything lies inside the extractor's own folder, which is private.
  const std::u16string folder = zip.Folder();
  EXPECT_EQ(first.compare(0, folder.size(), folder), 0);
  struct stat st {};
  ASSERT_EQ(::stat(m_dir.Path("tmp").c_str(), &st), 0);
  const std::string os(folder.begin(), folder.end());
  ASSERT_EQ(::stat(os.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Extraction to a named target.
  ASSERT_EQ(zip.ExtractEntryTo(u"doc.kml", m_dir.WPath("out.kml")), 1);
  EXPECT_EQ(m_dir.Read("out.kml"), "<kml/>");
  // With the extractor's folder directly inside tmp, two steps up is the test folder; its parent
  // is looked at as well.
  EXPECT_FALSE(m_dir.Exists("kvt-zip-escape-probe"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(m_dir.Path()).parent_path() / "kvt-zip-escape-probe"));
}

TEST_F(ZipTemp, CleanUpAndTheDeleteFlag) {
  MakeZip(m_dir.Path("doc.kmz"), {{"doc.kml", "<kml/>"}, {"data/icons/a.png", "png"}});
  {
    HxZipExtract zip;
    std::vector<std::u16string> all;
    ASSERT_EQ(zip.Open(m_dir.WPath("doc.kmz")), 2);
    // The result is a success flag, not a count; the paths are in the vector.
    ASSERT_EQ(zip.ExtractAllEntries(all, 0), 1);
    EXPECT_EQ(all.size(), 2u);
    EXPECT_GT(LeftInTemp(), 0u);
  }
  EXPECT_EQ(LeftInTemp(), 0u);
  std::u16string kept;
  {
    HxZipExtract zip;
    // With the flag cleared the destructor leaves the files, so the path in kept outlives the
    // extractor.
    zip.m_bDeleteFiles = 0;
    ASSERT_EQ(zip.Open(m_dir.WPath("doc.kmz")), 2);
    ASSERT_EQ(zip.ExtractEntry(u"data/icons/a.png", kept), 1);
  }
  const std::string os(kept.begin(), kept.end());
  EXPECT_TRUE(std::filesystem::exists(os));
}

TEST_F(ZipTemp, ReadOnlyEntriesComeOutWritable) {
  MakeZip(m_dir.Path("ro.zip"), {{"ro.txt", "r", S_IFREG | 0444}});
  HxZipExtract zip;
  std::u16string out;
  ASSERT_EQ(zip.Open(m_dir.WPath("ro.zip")), 1);
  ASSERT_EQ(zip.ExtractEntry(u"ro.txt", out), 1);
  const std::string os(out.begin(), out.end());
  EXPECT_EQ(::access(os.c_str(), W_OK), 0);
}

// A small archive that inflates past its cap, a symbolic link, nested
// archives deeper than two.
TEST_F(ZipTemp, CapsLinksAndNesting) {
  MakeZip(m_dir.Path("bomb.zip"), {{"big.bin", std::string(3 << 20, '\0')}});
  // The entry holds 3 << 20 = 3145728 bytes, so an archive below 8000 bytes means a ratio above
  // 393 to 1.
  EXPECT_LT(std::filesystem::file_size(m_dir.Path("bomb.zip")), 8000u);
  {
    HxZipExtract zip;
    std::u16string out;
    ASSERT_EQ(zip.Open(m_dir.WPath("bomb.zip")), 1);
    EXPECT_EQ(zip.ExtractEntry(u"big.bin", out), 0);
    EXPECT_EQ(zip.ExtractEntryTo(u"big.bin", m_dir.WPath("big.bin")), 0);
    // A refused extraction must leave no partial file at the named target either.
    EXPECT_FALSE(m_dir.Exists("big.bin"));
  }
  // The S_IFLNK bits in the mode make the first entry a symbolic link, with its data as the link's
  // target.
  MakeZip(m_dir.Path("link.zip"), {{"evil", "/etc/passwd", S_IFLNK | 0777}, {"ok.txt", "ok"}});
  {
    HxZipExtract zip;
    std::u16string out;
    ASSERT_EQ(zip.Open(m_dir.WPath("link.zip")), 2);
    EXPECT_EQ(zip.ExtractEntry(u"evil", out), 0);
    std::vector<std::u16string> all;
    // One refused entry fails the whole call, even though ok.txt could be extracted.
    EXPECT_EQ(zip.ExtractAllEntries(all, 0), 0);
  }
  EXPECT_EQ(LeftInTemp(), 0u);
  // One name twice: every entry comes out with its own bytes, under a free name.
  MakeZip(m_dir.Path("twice.zip"), {{"a.txt", "first"}, {"a.txt", "second"}});
  {
    HxZipExtract zip;
    std::vector<std::u16string> all;
    ASSERT_EQ(zip.Open(m_dir.WPath("twice.zip")), 2);
    ASSERT_EQ(zip.ExtractAllEntries(all, 0), 1);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_NE(all[0], all[1]);
    const auto read = [](const std::u16string& p) {
      std::ifstream in(std::string(p.begin(), p.end()), std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(read(all[0]), "first");
    EXPECT_EQ(read(all[1]), "second");
  }
  EXPECT_EQ(LeftInTemp(), 0u);
  MakeZip(m_dir.Path("l3.zip"), {{"deep.txt", "3"}});
  // Built from the inside out, because each archive stores the finished bytes of the one before.
  MakeZip(m_dir.Path("l2.zip"), {{"l3.zip", m_dir.Read("l3.zip")}});
  MakeZip(m_dir.Path("l1.zip"), {{"l2.zip", m_dir.Read("l2.zip")}});
  MakeZip(m_dir.Path("l0.zip"), {{"l1.zip", m_dir.Read("l1.zip")}});
  {
    HxZipExtract zip;
    std::vector<std::u16string> all;
    ASSERT_EQ(zip.Open(m_dir.WPath("l0.zip")), 1);
    // Nine levels are asked for, but the extractor's own limit holds, so deep.txt never comes out.
    ASSERT_EQ(zip.ExtractAllEntries(all, 9), 1);
    // l1.zip, then l2.zip inside it, then l3.zip inside that: no deeper.
    ASSERT_EQ(all.size(), 3u);
    for (const std::u16string& p : all) EXPECT_TRUE(std::filesystem::exists(std::string(p.begin(), p.end())));
    EXPECT_EQ(all[2].substr(all[2].size() - 6), u"l3.zip");
  }
  EXPECT_EQ(LeftInTemp(), 0u);
}

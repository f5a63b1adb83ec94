/*
 * Checks how files are opened for reading, writing, locking and temporary use, from local paths
 * and from URLs. The download tests share a fixture that installs the real URL opener, points the
 * settings at a small ini file and talks to a test server; another test swaps in a stub opener
 * instead. Other tests work in test folders and read the bytes back to see what an open did to the
 * file. Settings target, environment, current folder and write mode outlive a single call, so
 * tests that change them set them back before they end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "HxTestDir.h"
#include "platform/inet/InetTestServer.h"
#include "util/EngineServices.h"
#include "util/HxConf.h"
#include "util/HxMemFile.h"
#include "util/HxOpenFile.h"
#include "util/net/HxOpenUrl.h"

namespace {
// Reads from the current position, not from the start, until a Read returns 0. A file left at its
// end therefore gives "". The caller keeps ownership of f.
std::string ReadAll(CFile* f) {
  std::string s;
  char b[4096];
  for (unsigned n; (n = f->Read(b, sizeof b)) > 0;) s.append(b, n);
  return s;
}

// Settings for the download tests: short time-outs and a small size cap.
class HxOpenFileNet : public ::testing::Test {
protected:
  void SetUp() override {
    m_services.Set(&EngineServices::UrlOpener, &HxOpenUrlFile);
    // The path is a member so that the text behind the pointer passed to HxConfSetTarget lives as
    // long as the test.
    m_ini = m_dir.WPath("net.ini");
    // The 64 KB cap lies well above the five bytes of "/ok" and well below the body of "/big".
    m_dir.Write("net.ini", "[Inet]\nReadTimeout=1000\nMaxDownloadKB=64\n");
    HxConfSetTarget(m_ini.c_str());
  }
  // Runs before the members are destroyed, so the settings stop pointing at net.ini while m_ini
  // and m_dir still exist.
  void TearDown() override { HxConfSetTarget(u"@None"); }
  EngineServicesScope m_services;
  HxTestDir m_dir;
  std::u16string m_ini;
  InetTestServer m_server;
};
}  // namespace

TEST(HxOpenFile, NullOrEmptyPathGivesNull) {
  EXPECT_EQ(HxOpenReadFile(nullptr), nullptr);
  EXPECT_EQ(HxOpenReadFile(u""), nullptr);
}

// An opener that answers every URL with its own text, so that the hook can be
// seen without a network.
CFile* EchoOpener(const char16_t* url) {
  auto* f = new CMemFile(1024);
  const std::string text = HxUtf8FromU16(url);
  f->Write(text.data(), static_cast<unsigned>(text.size()));
  // Write leaves the position behind the last byte; without the rewind a reader would get nothing.
  f->SeekToBegin();
  return f;
}

// The handler is a plain function without a context argument, so its count has to live at file
// scope. The test sets it to zero before use.
int g_missingUrlOpener = 0;
void CountMissing(const char* name) {
  if (std::string(name) == "UrlOpener") ++g_missingUrlOpener;
}

TEST(HxOpenFile, UrlsGoToTheInstalledOpenerAndToNothingWithoutOne) {
  EngineServicesScope services;
  services.Set(&EngineServices::UrlOpener, &EchoOpener);
  for (const char16_t* url : {u"http://h/a", u"HTTPS://h/b", u"ftp://h/c"}) {
    std::unique_ptr<CFile> f(HxOpenReadFile(url));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ReadAll(f.get()), HxUtf8FromU16(url));
    std::unique_ptr<HxFile> copy(HxOpenReadHxFile(url, 0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(ReadAll(copy.get()), HxUtf8FromU16(url));
  }
  // Without one the missing service is reported (the tests' handler counts here).
  services.Set(&EngineServices::UrlOpener, nullptr);
  // The checks up to the restore are EXPECTs, which carry on after a failure, so the previous
  // handler is put back in either case. Each of the two opens reports the service once, hence the
  // count of 2.
  const EngineMissingServiceHandler previous = EngineSetMissingServiceHandler(&CountMissing);
  g_missingUrlOpener = 0;
  EXPECT_EQ(HxOpenReadFile(u"http://h/a"), nullptr);
  EXPECT_EQ(HxOpenReadHxFile(u"ftp://h/c", 0), nullptr);
  EngineSetMissingServiceHandler(previous);
  EXPECT_EQ(g_missingUrlOpener, 2);
}

TEST(HxOpenFile, SchemeTestIgnoresCaseAndNeedsMoreThanThePrefix) {
  EXPECT_TRUE(HxHasScheme(u"HTTPS://x", u"https:"));
  // Nothing follows the prefix here, so there is no address to open.
  EXPECT_FALSE(HxHasScheme(u"http:", u"http:"));
  // The prefix has to stand at the start; a match further in does not count.
  EXPECT_FALSE(HxHasScheme(u"c:\\http:", u"http:"));
}

TEST_F(HxOpenFileNet, DownloadsAnswerWith200Only) {
  CFile* ok = HxOpenReadFile(HxU16FromUtf8(m_server.Url("/ok")).c_str());
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ReadAll(ok), "hello");
  delete ok;
  EXPECT_EQ(HxOpenReadFile(HxU16FromUtf8(m_server.Url("/missing")).c_str()), nullptr);
  // An empty body still gives a file object. Null means that the download failed, length 0 that
  // the answer had no content.
  CFile* empty = HxOpenReadFile(HxU16FromUtf8(m_server.Url("/empty")).c_str());
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->GetLength(), 0u);
  delete empty;
}

TEST_F(HxOpenFileNet, UpperCaseSchemeIsDownloaded) {
  std::string url = m_server.Url("/ok");
  // Overwrites the first four letters, so this relies on Url() starting with a lower-case "http".
  url.replace(0, 4, "HTTP");
  CFile* f = HxOpenReadFile(HxU16FromUtf8(url).c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ReadAll(f), "hello");
  delete f;
}

TEST_F(HxOpenFileNet, ReadHxFileCopiesIntoTemporaryFileRemovedOnDelete) {
  HxFile* f = HxOpenReadHxFile(HxU16FromUtf8(m_server.Url("/ok")).c_str(), 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->GetPosition(), 0u);
  EXPECT_EQ(ReadAll(f), "hello");
  // The name is copied out before the delete, because it is needed afterwards to look for the
  // file.
  std::string temp = HxUtf8FromU16(f->GetTempName());
  ASSERT_FALSE(temp.empty());
  EXPECT_TRUE(std::filesystem::exists(temp));
  delete f;
  EXPECT_FALSE(std::filesystem::exists(temp));
}

TEST_F(HxOpenFileNet, TimeOutAndSizeCapGiveNull) {
  // A request that never completes, or grows past the cap, gives null and not a file with part of
  // the data.
  EXPECT_EQ(HxOpenReadFile(HxU16FromUtf8(m_server.Url("/hang")).c_str()), nullptr);
  EXPECT_EQ(HxOpenReadFile(HxU16FromUtf8(m_server.Url("/big")).c_str()), nullptr);  // 1 MiB > 64 KB
}

TEST(HxOpenFile, WriteFileTruncatesAndWriteModeOneSendsOldFileToTrash) {
  HxTestDir dir;
  HxTestDir home;
  HxTestDir otherTemp;  // the target must lie outside the temporary folder
  // Copied into a string because setenv may invalidate the pointer getenv returned. An unset
  // variable is kept as "", which the last line turns back into unset.
  std::string oldTemp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
  setenv("TMPDIR", otherTemp.Path().c_str(), 1);
  setenv("XDG_DATA_HOME", home.Path().c_str(), 1);
  dir.Write("t.dat", "old content");
  CFile* f = HxOpenWriteFile(dir.WPath("t.dat").c_str());
  ASSERT_NE(f, nullptr);
  f->Write("new", 3);
  delete f;
  // "new" is shorter than "old content", so an open that did not truncate would leave "new
  // content" here.
  EXPECT_EQ(dir.Read("t.dat"), "new");
  {
    HxOpenWriteModeScope mode(1);
    CFile* g = HxOpenWriteFile(dir.WPath("t.dat").c_str());
    ASSERT_NE(g, nullptr);
    g->Write("newer", 5);
    delete g;
  }
  EXPECT_EQ(dir.Read("t.dat"), "newer");
  // The trash holds what the file contained just before the second open. "old content" is in
  // neither place, since the first open ran in mode 0 and truncated it.
  EXPECT_EQ(home.Read("Trash/files/t.dat"), "new");
  EXPECT_EQ(HxGetWriteMode(), 0);
  // Temporary names (a ".tmp" extension, or a file in the temporary folder)
  // are truncated in place, never sent to the trash.
  dir.Write("s.tmp", "old");
  otherTemp.Write("u.dat", "old");
  {
    HxOpenWriteModeScope mode(1);
    for (const std::u16string& path : {dir.WPath("s.tmp"), otherTemp.WPath("u.dat")}) {
      CFile* g = HxOpenWriteFile(path.c_str());
      ASSERT_NE(g, nullptr);
      g->Write("new", 3);
      delete g;
    }
  }
  EXPECT_EQ(dir.Read("s.tmp"), "new");
  EXPECT_EQ(otherTemp.Read("u.dat"), "new");
  EXPECT_FALSE(std::filesystem::exists(home.Path("Trash/files/s.tmp")));
  EXPECT_FALSE(std::filesystem::exists(home.Path("Trash/files/u.dat")));
  unsetenv("XDG_DATA_HOME");
  if (oldTemp.empty()) unsetenv("TMPDIR"); else setenv("TMPDIR", oldTemp.c_str(), 1);
}

// Push 3 and one pop lead back to 0; the second pop finds nothing to take off and must leave 0
// standing.
TEST(HxOpenFile, PopWithEmptyStackKeepsTheMode) {
  HxPushWriteMode(3);
  HxPopWriteMode();
  HxPopWriteMode();
  EXPECT_EQ(HxGetWriteMode(), 0);
}

// A save on one thread pushes its write mode for its own files only: another
// thread writing at the same time truncates in place, as it asked.
TEST(HxOpenFile, WriteModeHoldsOnItsOwnThreadOnly) {
  HxOpenWriteModeScope mode(1);
  EXPECT_EQ(HxGetWriteMode(), 1);
  // Starts at a value that is no expected mode, so the check cannot pass unless the thread stored
  // its result. The join comes before the read, so the two threads do not race on it.
  int seen = -1;
  std::thread([&seen] { seen = HxGetWriteMode(); }).join();
  EXPECT_EQ(seen, 0);
}

// A relative name has no document folder to anchor it: it opens nothing.
TEST(HxOpenFile, RelativeNameOpensNothing) {
  HxTestDir dir;
  dir.Write("rel.txt", "x");
  const std::filesystem::path before = std::filesystem::current_path();
  // With the current folder moved here, an ordinary relative open would find rel.txt. Null then
  // proves that the name was refused, and the absolute open below that the file was there.
  std::filesystem::current_path(dir.Path());
  EXPECT_EQ(HxOpenReadHxFile(u"rel.txt", 0), nullptr);
  EXPECT_EQ(HxOpenReadFile(u"./rel.txt"), nullptr);
  std::filesystem::current_path(before);
  std::unique_ptr<CFile> absolute(HxOpenReadFile(dir.WPath("rel.txt").c_str()));
  EXPECT_NE(absolute, nullptr);
}

TEST(HxOpenFile, CopyFileDataToTheEnd) {
  HxTestDir dir;
  dir.Write("src", "0123456789");
  HxFile* src = HxOpenReadHxFile(dir.WPath("src").c_str(), 0);
  ASSERT_NE(src, nullptr);
  HxMemFile dst(TRUE);
  // The copy starts at the source's current position: 10 bytes less 4 leaves the six of "456789".
  // The length ~0ull stands for "up to the end".
  src->Seek(4, CFile::begin);
  EXPECT_TRUE(HxCopyFileData(src, &dst, ~0ull));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(dst.GetBufferPtr()), dst.GetLength()), "456789");
  EXPECT_FALSE(HxCopyFileData(src, &dst, ~0ull));  // from the end
  delete src;
}

TEST(HxOpenFile, LockFileModesLetReadersInOrKeepThemOut) {
  HxTestDir dir;
  dir.Write("doc", "x");
  auto path = dir.WPath("doc");
  HxFile* shared = HxLockFile(path.c_str(), 1);
  ASSERT_NE(shared, nullptr);
  HxFile* reader = HxOpenReadHxFile(path.c_str(), 0);
  EXPECT_NE(reader, nullptr);
  delete reader;
  // The first lock is released before the second is requested, so that the two do not meet on the
  // same file.
  delete shared;
  HxFile* exclusive = HxLockFile(path.c_str(), 2);
  ASSERT_NE(exclusive, nullptr);
  EXPECT_EQ(HxOpenReadHxFile(path.c_str(), 0), nullptr);
  delete exclusive;
  // No lock is held any more, so this null comes from mode 0 itself.
  EXPECT_EQ(HxLockFile(path.c_str(), 0), nullptr);
}

TEST(HxOpenFile, UniqueTempFileIsCreatedAndNamed) {
  std::u16string path;
  CFile* f = HxOpenUniqueTempFile(u"img", u".png", path);
  ASSERT_NE(f, nullptr);
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.substr(path.size() - 4), u".png");
  // Takes over f as well as removing the file, so f must not be used or deleted after this call.
  HxCloseAndDeleteFile(f, path.c_str());
  EXPECT_FALSE(std::filesystem::exists(HxUtf8FromU16(path)));
}

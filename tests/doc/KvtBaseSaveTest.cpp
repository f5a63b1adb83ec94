/*
 * Saves and loads small test documents in a private folder and checks both what the document
 * reports and which files remain. A save writes the new content to a temporary file first, keeps
 * the old file as a numbered generation if asked, and then puts the new file in place. Many tests
 * break one of these steps and expect the old file, the modified flag and the folder to be as they
 * were. The protect and archive calls sit in a service record and are exchanged per test, so
 * containers and archives can be tried with simple replacements as well as with the real hooks.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "KvtTestDoc.h"
#include "doc/KvtArchiveHook.h"
#include "doc/KvtFileReplace.h"
#include "doc/KvtProtect.h"
#include "doc/KvtProtectHook.h"
#include "util/EngineServices.h"
#include "util/HxFileOps.h"
#include "util/HxFileTemp.h"
#include "util/HxOsPath.h"
#include "util/HxTestDir.h"

namespace {

// Builds the bytes a test document writes: the tag "TDOC", four bytes of payload size in the
// machine's byte order, then the payload. "new" gives 4 + 4 + 3 = 11 bytes.
std::string Image(const std::string& payload) {
  uint32_t size = static_cast<uint32_t>(payload.size());
  return "TDOC" + std::string(reinterpret_cast<const char*>(&size), 4) + payload;
}

// Stored paths on drive C: map to the test folder.
class KvtBaseSave : public ::testing::Test {
protected:
  void SetUp() override { HxOsSetDriveMap(u"C", dir.WPath()); }
  void TearDown() override { HxOsClearDriveMap(); }

  // Replaces the protect or archive calls of the service record for the test.
  void UseProtect(const KvtProtectHooks& hooks) {
    // The service record is given a pointer, so the hooks are copied into the fixture, where they
    // live as long as the test. A caller may then pass a temporary.
    protect = hooks;
    services.Set(&EngineServices::Protect, &protect);
  }
  void UseArchive(const KvtArchiveHooks& hooks) {
    archive = hooks;
    services.Set(&EngineServices::Archive, &archive);
  }
  EngineServicesScope services;
  KvtProtectHooks protect{};
  KvtArchiveHooks archive{};

  // Names in the folder other than the expected ones (temporary leftovers).
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) names.push_back(e.path().filename());
    // The directory iterator promises no order; sorting makes the list comparable with a fixed
    // one.
    std::sort(names.begin(), names.end());
    return names;
  }

  HxTestDir dir;
};

TEST_F(KvtBaseSave, SaveReplacesTheFileAndLeavesNoTemporaryFile) {
  dir.Write("map.kvt", "old");
  KvtTestDoc doc;
  doc.payload = "new";
  // Set by hand so that the cleared flag below is the work of the save.
  doc.SetModified(TRUE);
  int error = 0;
  ASSERT_TRUE(doc.Save(u"C:\\map.kvt", &error));
  EXPECT_EQ(dir.Read("map.kvt"), Image("new"));
  EXPECT_EQ(Names(), std::vector<std::string>{"map.kvt"});
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(doc.GetPathName(), u"C:\\map.kvt");
  EXPECT_EQ(doc.GetStampPath(), u"C:\\map.kvt");
  // The stamp is taken from the finished file at its final path, not from the temporary one.
  EXPECT_NE(doc.GetStampTime(), 0u);
  double saved = 0;
  EXPECT_TRUE(doc.GetSaveTime(saved));
  // The temporary name was beside the target, one only a save makes:
  // ".kvtsave-" + six characters + the target's extension.
  std::u16string temp = doc.GetLastIoPath();
  // "C:\" and ".kvtsave-" make 3 + 9 = 12 characters; with six random ones and ".kvt" the whole
  // path has 22.
  EXPECT_EQ(temp.substr(0, 12), u"C:\\.kvtsave-");
  EXPECT_EQ(temp.size(), 12u + 6u + 4u);
  // The check takes a bare file name, so the three characters "C:\" are cut off.
  EXPECT_TRUE(HxIsSaveTempName(HxUtf8FromU16(temp.substr(3))));
}

TEST_F(KvtBaseSave, NextGenerationKeepsTheOldFile) {
  dir.Write("map.kvt", Image("v0"));
  dir.Write("map$1.kvt", "g1");
  dir.Write("map$4.kvt", "g4");
  KvtTestDoc doc;
  doc.payload = "v1";
  // 0 asks for the next free number. The highest generation present is 4, so the old file becomes
  // map$5.kvt; the gap at 2 and 3 is not filled. The number used comes back through the same
  // variable.
  int generation = 0;
  ASSERT_TRUE(doc.SaveFile(u"C:\\map.kvt", &generation, 0));
  EXPECT_EQ(generation, 5);
  EXPECT_EQ(dir.Read("map$5.kvt"), Image("v0"));
  EXPECT_EQ(dir.Read("map.kvt"), Image("v1"));
  EXPECT_EQ(dir.Read("map$4.kvt"), "g4");
  // The current file and generations 1, 4 and 5, with no temporary file among them.
  EXPECT_EQ(Names().size(), 4u);
}

TEST_F(KvtBaseSave, LoadingAGenerationGivesThePlainPath) {
  dir.Write("map$5.kvt", Image("five"));
  KvtTestDoc doc;
  int error = 0;
  ASSERT_TRUE(doc.LoadFile(u"C:\\map$5.kvt", &error));
  EXPECT_EQ(doc.payload, "five");
  // The document takes the plain name, so a later save goes to map.kvt, and remembers the 5
  // separately. The stamp and the last path used still name the file that was really read.
  EXPECT_EQ(doc.GetPathName(), u"C:\\map.kvt");
  EXPECT_EQ(doc.GetGeneration(), 5);
  EXPECT_EQ(doc.GetStampPath(), u"C:\\map$5.kvt");
  EXPECT_EQ(doc.GetLastIoPath(), u"C:\\map$5.kvt");
  EXPECT_EQ(doc.GetGenerationFileName(u"C:\\map.kvt", FALSE), u"C:\\map$5.kvt");
  double loaded = 0;
  EXPECT_TRUE(doc.GetLoadTime(loaded));
  EXPECT_FALSE(doc.IsModified());
}

TEST_F(KvtBaseSave, LoadErrors) {
  dir.Write("bad.kvt", "XXXX");
  // Ten bytes hold the tag, the size and only two of the seven payload bytes, so the reader runs
  // into the end of the file.
  dir.Write("short.kvt", Image("payload").substr(0, 10));
  struct Case {
    const char16_t* path;
    int error;
  } cases[] = {
      {u"C:\\missing.kvt", KvtErrOpen},
      {u"C:\\bad.kvt", KvtErrBadBlock},    // the reader's own code
      {u"C:\\short.kvt", KvtErrRead},      // a file exception while reading
  };
  for (const Case& c : cases) {
    KvtTestDoc doc;
    // Content from before the load, which a failed load must not touch.
    doc.payload = "kept";
    int error = 0;
    EXPECT_FALSE(doc.LoadFile(c.path, &error));
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(doc.IsUntitled());
    EXPECT_EQ(doc.payload, "kept");
  }
}

TEST_F(KvtBaseSave, FailedWriteLeavesTheTargetAlone) {
  dir.Write("map.kvt", "old");
  KvtTestDoc doc;
  doc.failWrite = true;
  doc.SetModified(TRUE);
  int error = 0, generation = 0;
  // The write fails before the old file is touched, so neither a generation copy nor a temporary
  // file may remain, and the document stays modified and without a path.
  EXPECT_FALSE(doc.SaveFile(u"C:\\map.kvt", &generation, 0, &error));
  EXPECT_EQ(error, KvtErrCreate);
  EXPECT_EQ(dir.Read("map.kvt"), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"map.kvt"});
  EXPECT_TRUE(doc.IsModified());
  EXPECT_TRUE(doc.IsUntitled());
}

TEST_F(KvtBaseSave, BaseClassCannotBeSaved) {
  // The base class itself has no image to write; the save must fail without leaving a file.
  KvtBase doc;
  EXPECT_FALSE(doc.Save(u"C:\\map.kvt"));
  EXPECT_TRUE(Names().empty());
}

TEST_F(KvtBaseSave, EmptyOrUnreachableTargetGives101) {
  KvtTestDoc doc;
  int error = 0;
  EXPECT_FALSE(doc.Save(u"", &error));
  EXPECT_EQ(error, KvtErrCreate);
  // Reset, so that the code checked next comes from the second save and not from the first.
  error = 0;
  EXPECT_FALSE(doc.Save(u"C:\\no\\such\\folder\\map.kvt", &error));
  EXPECT_EQ(error, KvtErrCreate);
}

TEST_F(KvtBaseSave, FailedFinalStepKeepsTheOldFileAndTheNewContent) {
  // Without archive support the archive cannot take the written file.
  UseArchive(KvtNoArchiveHooks());
  dir.Write("roads.navzz", "old");
  KvtTestDoc doc;
  doc.payload = "new";
  int error = 0, generation = 0;
  // The content is written completely and only the last step fails, hence the rename error and not
  // the create error. By then the generation copy exists and has to be taken back.
  EXPECT_FALSE(doc.SaveFile(u"C:\\roads.navzz", &generation, 0, &error));
  EXPECT_EQ(error, KvtErrRename);
  EXPECT_EQ(dir.Read("roads.navzz"), "old");
  EXPECT_FALSE(dir.Exists("roads$1.navzz"));  // the generation copy is undone
  // The new content waits in the temporary file.
  std::string temp = HxOsPath(doc.GetLastIoPath());
  ASSERT_FALSE(temp.empty());
  // For an archive the temporary file lies in the system's temporary folder, not beside the
  // target. Taking the parent on both sides drops a trailing separator of the folder name.
  EXPECT_EQ(std::filesystem::path(temp).parent_path(),
            std::filesystem::path(HxUtf8FromU16(HxTempFolder())).parent_path());
  std::ifstream in(temp, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), Image("new"));
  // A failed last step leaves this file for the user to recover, so the test has to delete it.
  std::filesystem::remove(temp);
}

// Replaces packing by a plain move, so the "archive" holds exactly the written image and can be
// compared byte for byte.
BOOL PackByRename(const std::u16string& written, const std::u16string& archive) {
  return HxMoveFile(written.c_str(), archive.c_str());
}

// Reports that the file cannot be opened as an archive, which sends the load to the plain reader.
CFile* OpenNothing(const std::u16string&) { return nullptr; }

TEST_F(KvtBaseSave, ArchiveTargetsGoThroughTheArchiveHooks) {
  UseArchive({&OpenNothing, &PackByRename});
  KvtTestDoc doc;
  doc.payload = "zipped";
  ASSERT_TRUE(doc.Save(u"C:\\roads.navzz"));
  EXPECT_EQ(dir.Read("roads.navzz"), Image("zipped"));
  // An archive that cannot be opened as one is read as a plain file.
  KvtTestDoc back;
  ASSERT_TRUE(back.LoadFile(u"C:\\roads.navzz"));
  EXPECT_EQ(back.payload, "zipped");
}

// Through the zip reader: the saved archive holds one entry named after
// it (unzip names it) and the document reads back from it, leaving
// nothing beside it.
TEST_F(KvtBaseSave, PackedFilesThroughTheZipReader) {
  UseArchive(KvtZipArchiveHooks());
  KvtTestDoc doc;
  doc.payload = "zipped";
  ASSERT_TRUE(doc.Save(u"C:\\Roads.NAVZZ"));
  // The option -Z1 prints the bare entry names, one to a line. The quotes keep a path with spaces
  // in one piece.
  const std::string list = "unzip -Z1 '" + dir.Path("Roads.NAVZZ") + "' > '" + dir.Path("list.txt") + "'";
  ASSERT_EQ(std::system(list.c_str()), 0);
  // The entry is the archive's name in lower case without the final "zz": Roads.NAVZZ holds
  // roads.nav.
  EXPECT_EQ(dir.Read("list.txt"), "roads.nav\n");
  // The listing lies in the test folder and would otherwise appear in the final check of names.
  std::filesystem::remove(dir.Path("list.txt"));
  KvtTestDoc back;
  ASSERT_TRUE(back.LoadFile(u"C:\\Roads.NAVZZ"));
  EXPECT_EQ(back.payload, "zipped");
  EXPECT_EQ(Names(), std::vector<std::string>{"Roads.NAVZZ"});
}

// The extension decides, whatever its case: "atav", or "zz" with at least one character before it.
// Plain ".zz" does not count, nor does a file named "zz" without an extension.
TEST(KvtArchivePath, ExtensionRule) {
  struct Case {
    const char16_t* path;
    bool archive;
  } cases[] = {
      {u"C:\\a\\roads.navzz", true}, {u"C:\\a\\roads.NAVZZ", true}, {u"C:\\a\\x.atav", true},
      {u"C:\\a\\x.ATAV", true},      {u"C:\\a\\x.zz", false},       {u"C:\\a\\x.kvt", false},
      {u"C:\\a\\x.xzz", true},       {u"C:\\a\\x.atavx", false},    {u"C:\\a\\zz", false},
  };
  for (const Case& c : cases) EXPECT_EQ(KvtIsArchivePath(c.path), c.archive);
}

TEST_F(KvtBaseSave, SavedFileKeepsTheOldPermissions) {
  dir.Write("map.kvt", "old");
  ::chmod(dir.Path("map.kvt").c_str(), 0640);
  KvtTestDoc doc;
  ASSERT_TRUE(doc.Save(u"C:\\map.kvt"));
  struct stat st;
  ASSERT_EQ(::stat(dir.Path("map.kvt").c_str(), &st), 0);
  // The save puts a different file in place of the old one, so the mode 0640 has to be carried
  // over. The mask removes the file type bits from the mode.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // A new file gets the usual permissions, not those of a private temporary file.
  mode_t mask = ::umask(022);
  ::umask(mask);
  // The two calls above read the process mask, which can only be read by setting it, and put it
  // back. With a mask of 022 the new file gets 0644.
  ASSERT_TRUE(doc.Save(u"C:\\fresh.kvt"));
  ASSERT_EQ(::stat(dir.Path("fresh.kvt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
}

TEST_F(KvtBaseSave, SaveTakesTheLockAgain) {
  dir.Write("map.kvt", Image("a"));
  KvtTestDoc doc;
  ASSERT_TRUE(doc.LoadFile(u"C:\\map.kvt"));
  ASSERT_TRUE(doc.LockFile(KvtLockExclusive));
  doc.payload = "b";
  ASSERT_TRUE(doc.Save(u"C:\\map.kvt"));
  // The save replaces the very file the lock was held on, so the lock must be taken anew on the
  // new file, in the same mode.
  EXPECT_EQ(doc.GetLockMode(FALSE), KvtLockExclusive);
  KvtTestDoc other;
  int error = 0;
  EXPECT_FALSE(other.LoadFile(u"C:\\map.kvt", &error));  // held exclusively
  EXPECT_EQ(error, KvtErrOpen);
  doc.UnlockFile();
  // The same document that was refused can load once the lock is gone, and it sees the content of
  // the save.
  EXPECT_TRUE(other.LoadFile(u"C:\\map.kvt"));
  EXPECT_EQ(other.payload, "b");
}

TEST_F(KvtBaseSave, SuccessfulSaveDeletesTheWorkFile) {
  dir.Write("work.tmp", "scratch");
  KvtTestDoc doc;
  doc.SetWorkFile(u"C:\\work.tmp");
  ASSERT_TRUE(doc.Save(u"C:\\map.kvt"));
  // A finished save makes the scratch copy useless: the file is deleted and the document forgets
  // its path.
  EXPECT_FALSE(dir.Exists("work.tmp"));
  EXPECT_EQ(doc.GetWorkFile(), u"");
}

TEST_F(KvtBaseSave, SaveInPlaceTouchesNeitherPathNorFlag) {
  dir.Write("a.kvt", "old a");
  KvtTestDoc doc;
  doc.SetPathName(u"C:\\doc.kvt");
  doc.SetModified(TRUE);
  doc.payload = "p";
  // Writes the content elsewhere without adopting the target: the path and the modified flag stay,
  // and the file written becomes the work file.
  ASSERT_TRUE(doc.SaveInPlace(u"C:\\a.kvt"));
  EXPECT_EQ(dir.Read("a.kvt"), Image("p"));
  EXPECT_EQ(doc.GetPathName(), u"C:\\doc.kvt");
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(doc.GetWorkFile(), u"C:\\a.kvt");
  // Without a path the work file is the target; another target replaces it.
  doc.payload = "q";
  ASSERT_TRUE(doc.SaveInPlace(u""));
  EXPECT_EQ(dir.Read("a.kvt"), Image("q"));
  // The new work file is written and the previous one, a.kvt, is deleted, so only one of them is
  // left at a time.
  ASSERT_TRUE(doc.SaveInPlace(u"C:\\b.kvt"));
  EXPECT_FALSE(dir.Exists("a.kvt"));
  EXPECT_EQ(doc.GetWorkFile(), u"C:\\b.kvt");
  EXPECT_EQ(Names(), std::vector<std::string>{"b.kvt"});
}

TEST_F(KvtBaseSave, FileStampSeesLaterWrites) {
  dir.Write("map.kvt", "x");
  KvtBase doc;
  // With no stamp to compare against, the answer is "not changed".
  EXPECT_FALSE(doc.IsFileChanged(u"C:\\map.kvt"));  // no stamp
  EXPECT_FALSE(doc.SetFileStamp(u"C:\\missing.kvt"));
  ASSERT_TRUE(doc.SetFileStamp(u"C:\\map.kvt"));
  // The path is compared with the stamped one without regard to case.
  EXPECT_FALSE(doc.IsFileChanged(u"C:\\MAP.KVT"));
  // Setting a far later time by hand spares the test from waiting for the clock to move on.
  FILETIME later = HxUnixToFileTime(4102444800, 0);  // 2100-01-01
  ASSERT_TRUE(HxSetFileTime(u"C:\\map.kvt", nullptr, nullptr, &later));
  EXPECT_TRUE(doc.IsFileChanged(u"C:\\MAP.KVT"));
  // Only the stamped path can count as changed; any other path gives false.
  EXPECT_FALSE(doc.IsFileChanged(u"C:\\other.kvt"));
  // An empty path removes the stamp and counts as success, so the changed file is no longer
  // reported afterwards.
  EXPECT_TRUE(doc.SetFileStamp(u""));
  EXPECT_FALSE(doc.IsFileChanged(u"C:\\map.kvt"));
}

TEST_F(KvtBaseSave, SameOlderFileNeedsAnOlderForm) {
  dir.Write("old.kvt", "x");
  KvtBase doc;
  doc.SetPathName(u"C:\\old.kvt");
  // The path matches apart from case, but the document still has the current format version. It
  // counts as older only after the version is set to 500.
  EXPECT_FALSE(doc.IsSameOlderFile(u"C:\\OLD.kvt"));
  doc.SetFormatVersion(500);
  EXPECT_TRUE(doc.IsSameOlderFile(u"C:\\OLD.kvt"));
  EXPECT_FALSE(doc.IsSameOlderFile(u"C:\\missing.kvt"));
}

// Protected containers as the hooks see them.
int ReadWithPassword(KvtBase& doc, CFile* file, const std::u16string& password, int*, HxProgress*) {
  char head[4] = {};
  if (file->Read(head, 4) != 4 || std::string(head, 4) != "PROT") return 0;
  if (password != u"pw") return password.empty() ? -1 : -2;
  static_cast<KvtTestDoc&>(doc).payload = "secret";
  return 1;
}

// Refuses an empty password before creating any file, and allows for a null error pointer.
BOOL WritePlainMarker(KvtBase& doc, const std::u16string& path, unsigned, int* error, HxProgress*) {
  if (doc.GetPassword().empty()) {
    if (error) *error = KvtErrPassword;
    return FALSE;
  }
  std::ofstream(HxOsPath(path), std::ios::binary) << "PROT";
  return TRUE;
}

TEST_F(KvtBaseSave, ProtectedContainersNeedThePassword) {
  UseProtect({&ReadWithPassword, &WritePlainMarker, nullptr});
  dir.Write("map.kvt", "old");
  KvtTestDoc doc;
  int error = 0;
  // No password yet: the writer's error reaches the caller and the old file stays.
  EXPECT_FALSE(doc.SaveFile(u"C:\\map.kvt", nullptr, 1, &error));
  EXPECT_EQ(error, KvtErrPassword);
  EXPECT_EQ(dir.Read("map.kvt"), "old");
  doc.SetPassword(u"pw", 1);
  ASSERT_TRUE(doc.SaveFile(u"C:\\map.kvt", nullptr, 1, &error));
  EXPECT_EQ(dir.Read("map.kvt"), "PROT");

  KvtTestDoc reader;
  error = 0;
  // The load is not told that the file is protected; the hook finds out from the first four bytes.
  // Its results -1 and -2 both reach the caller as the password error.
  EXPECT_FALSE(reader.LoadFile(u"C:\\map.kvt", &error));
  EXPECT_EQ(error, KvtErrPassword);
  reader.SetPassword(u"wrong", 1);
  EXPECT_FALSE(reader.LoadFile(u"C:\\map.kvt", &error));
  EXPECT_EQ(error, KvtErrPassword);
  reader.SetPassword(u"pw", 1);
  ASSERT_TRUE(reader.LoadFile(u"C:\\map.kvt", &error));
  EXPECT_EQ(reader.payload, "secret");
  EXPECT_EQ(reader.GetPathName(), u"C:\\map.kvt");
  EXPECT_EQ(reader.GetStampPath(), u"C:\\map.kvt");
}

TEST_F(KvtBaseSave, FailingProtectedWriterLeavesNothingBehind) {
  KvtProtectHooks failing{};
  // A lambda without captures converts to the plain function pointer the hook record holds.
  failing.writeProtected = [](KvtBase&, const std::u16string&, unsigned, int* error, HxProgress*) -> BOOL {
    if (error) *error = KvtErrCreate;
    return FALSE;
  };
  UseProtect(failing);
  KvtTestDoc doc;
  doc.SetPassword(u"pw", 1);
  int error = 0;
  EXPECT_FALSE(doc.SaveFile(u"C:\\map.kvt", nullptr, 1, &error));
  UseProtect(KvtContainerProtectHooks());
  EXPECT_EQ(error, KvtErrCreate);
  EXPECT_TRUE(Names().empty());
}

TEST_F(KvtBaseSave, GivenGenerationReplacesAnOldCopy) {
  dir.Write("map.kvt", Image("v0"));
  dir.Write("map$2.kvt", "stale");
  KvtTestDoc doc;
  doc.payload = "v1";
  // A number other than 0 is used as it stands: the old file becomes map$2.kvt and overwrites the
  // stale copy there.
  int generation = 2;
  ASSERT_TRUE(doc.SaveFile(u"C:\\map.kvt", &generation, 0));
  EXPECT_EQ(generation, 2);
  EXPECT_EQ(dir.Read("map$2.kvt"), Image("v0"));
  EXPECT_EQ(dir.Read("map.kvt"), Image("v1"));
}

TEST_F(KvtBaseSave, GenerationCopyIsUndoneOnRequest) {
  dir.Write("a.kvt", "old");
  KvtGenerationCopy copy;
  // Makes a copy and does not move: the original must stay readable under its own name. Restore
  // then only has to delete the copy.
  copy.Make(u"C:\\a.kvt", u"C:\\a$1.kvt");
  EXPECT_EQ(dir.Read("a$1.kvt"), "old");
  EXPECT_EQ(dir.Read("a.kvt"), "old");
  copy.Restore();
  EXPECT_FALSE(dir.Exists("a$1.kvt"));
  EXPECT_EQ(dir.Read("a.kvt"), "old");
  KvtGenerationCopy none;
  // There is no file to copy, so the restore that follows must neither fail nor create anything.
  none.Make(u"C:\\missing.kvt", u"C:\\missing$1.kvt");
  none.Restore();
  EXPECT_EQ(Names(), std::vector<std::string>{"a.kvt"});
}

TEST_F(KvtBaseSave, FileInUseOrReadOnlyIsNotReplaced) {
  dir.Write("map.kvt", "old");
  KvtBase holder;
  holder.SetPathName(u"C:\\map.kvt");
  // Even a shared lock held by another document is enough to stop the replacement.
  ASSERT_TRUE(holder.LockFile(KvtLockShared));
  KvtTestDoc doc;
  doc.payload = "new";
  int error = 0, generation = 0;
  EXPECT_FALSE(doc.SaveFile(u"C:\\map.kvt", &generation, 0, &error));
  EXPECT_EQ(error, KvtErrRename);
  EXPECT_EQ(dir.Read("map.kvt"), "old");
  EXPECT_FALSE(dir.Exists("map$1.kvt"));
  // The failed last step leaves the new content in its temporary file, which must go before the
  // final check of names.
  KvtRemoveFile(doc.GetLastIoPath());
  EXPECT_FALSE(doc.SaveInPlace(u"C:\\map.kvt", &error));
  holder.UnlockFile();

  ::chmod(dir.Path("map.kvt").c_str(), 0444);
  // On POSIX systems a rename would succeed here, because it needs write access to the folder
  // only. The save therefore has to respect the read-only mode of the file itself.
  EXPECT_FALSE(doc.Save(u"C:\\map.kvt", &error));
  EXPECT_EQ(error, KvtErrRename);
  KvtRemoveFile(doc.GetLastIoPath());
  EXPECT_EQ(dir.Read("map.kvt"), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"map.kvt"});
  ::chmod(dir.Path("map.kvt").c_str(), 0644);
  // The same save succeeds once the file is writable again, so the mode alone was the obstacle.
  EXPECT_TRUE(doc.Save(u"C:\\map.kvt", &error));
}

}  // namespace

// The Windows helper families as this system answers them.
#include "util/HxDde.h"
#include "util/HxFileTree.h"
#include "util/HxOsPath.h"
#include "util/HxProcess.h"
#include "util/EngineServices.h"
#include "util/HxWicImage.h"
#include "util/HxWinShell.h"

#include "HxXmlTestUtil.h"

#include <gtest/gtest.h>
#include <link.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Polls up to 500 times with 10 ms sleeps, so about five seconds at most, then looks once more for
// the answer. It sees only that the name exists, not that the content is complete; a caller that
// reads the file needs it to appear whole.
bool WaitFor(const fs::path& p) {
  for (int i = 0; i < 500 && !fs::exists(p); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return fs::exists(p);
}

// Each case pairs a raw line with the arguments expected from it. In the fourth case the line
// holds three backslashes and a quote: the first two give one backslash, the third makes the quote
// a plain character, so the argument is a\"b and the space after it still splits. Shell signs such
// as ; and $(id) come out as ordinary text, and a blank line gives no arguments at all.
TEST(HxProcess, CommandLineSplitsByWindowsRules) {
  struct Case {
    const char16_t* line;
    std::vector<std::u16string> args;
  } cases[] = {
      {u"prog a b", {u"prog", u"a", u"b"}},
      {u"\"C:\\Program Files\\x.exe\" \"%1\"", {u"C:\\Program Files\\x.exe", u"%1"}},
      {u"a \"b c\" d", {u"a", u"b c", u"d"}},
      {u"a\\\\\\\"b c", {u"a\\\"b", u"c"}},
      {u"x ; rm -rf / $(id)", {u"x", u";", u"rm", u"-rf", u"/", u"$(id)"}},
      {u"  ", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(HxSplitCommandLine(c.line), c.args) << N(c.line);
}

TEST(HxProcess, StartsProgramsWithoutAShell) {
  auto dir = TestFolder("process");
  // The name holds a space, a semicolon and $(x). Even inside double quotes a shell would expand
  // $(x), so a file under exactly this name shows that no shell read the line.
  fs::path target = dir / "a b;$(x).txt";
  std::u16string line = u"touch \"" + PathU(target) + u"\"";
  ASSERT_EQ(HxRunInTempFolder(line.c_str(), 1, 0), 1);
  EXPECT_TRUE(WaitFor(target));
  fs::path hidden = dir / "hidden.txt";
  ASSERT_EQ(HxRunHidden((u"touch " + PathU(hidden)).c_str()), 1);
  EXPECT_TRUE(WaitFor(hidden));
  // A program that cannot be found and a null line both answer 0.
  EXPECT_EQ(HxRunHidden(u"no-such-program-here"), 0);
  EXPECT_EQ(HxRunHidden(nullptr), 0);
  DWORD pid = 5;
  EXPECT_EQ(HxActivatePackagedApp(u"", &pid), E_NOTIMPL);
}

// The pid a started shell wrote into its file, 0 while the file is not whole.
pid_t StartedPid(const fs::path& file) {
  std::ifstream in(file);
  long pid = 0;
  std::string end;
  // The shell writes the pid first and "ready" after it, so a file caught half written, say "12"
  // of "1234 ready", lacks the word and counts as not there yet. Without the word a cut pid could
  // be taken for a real one and be sent the kill signal.
  if (!(in >> pid >> end) || end != "ready") return 0;
  return static_cast<pid_t>(pid);
}

// A hidden start is forgotten at once: the call answers while the program
// still runs, and the program runs at idle priority; a start in the temporary
// folder works in a folder below it.
TEST(HxProcess, HiddenStartsRunOnAtIdlePriorityAndTempStartsWorkBelowTheTemporaryFolder) {
  auto dir = TestFolder("process-idle");
  const fs::path pidFile = dir / "pid.txt";
  // $$ is the pid of the shell, and exec puts sleep into that same process, so the pid in the file
  // is the pid of the sleeping program. Without exec the signal sent below would end the shell and
  // leave sleep running.
  const std::u16string line =
      u"sh -c \"echo $$ ready > '" + PathU(pidFile) + u"'; exec sleep 60\"";
  ASSERT_EQ(HxRunHidden(line.c_str()), 1);
  pid_t pid = 0;
  // The assignment inside the condition is meant: the loop ends with the first pid that is not 0,
  // or after about five seconds with pid still 0, which the next check turns into a failure.
  for (int i = 0; i < 500 && !(pid = StartedPid(pidFile)); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_GT(pid, 0);
  // Signal 0 delivers nothing and just asks whether the process exists.
  EXPECT_EQ(::kill(pid, 0), 0) << "the started program is still running after the call answered";
  EXPECT_EQ(sched_getscheduler(pid), SCHED_IDLE);
  ::kill(pid, SIGKILL);

  const fs::path where = dir / "where.txt";
  for (int wait : {0, 1}) {
    // The file of the first round must go, or the second round would find it at once and read the
    // old answer.
    fs::remove(where);
    // The folder is written under a .part name and then renamed, so where.txt appears with its
    // content complete. WaitFor checks for existence alone and could otherwise return before the
    // line is written.
    const std::u16string pwd = u"sh -c \"pwd > '" + PathU(where) + u".part'; mv '" + PathU(where) + u".part' '" +
                               PathU(where) + u"'\"";
    ASSERT_EQ(HxRunInTempFolder(pwd.c_str(), wait, 0), 1);
    ASSERT_TRUE(WaitFor(where)) << wait;
    std::ifstream in(where);
    std::string folder;
    std::getline(in, folder);
    // The temporary folder may be reached through a symbolic link while pwd prints the resolved
    // path, so the link is resolved before the two are compared.
    const fs::path temp = fs::weakly_canonical(fs::temp_directory_path());
    // The prefix ends in a slash, so the temporary folder itself does not pass, nor does a
    // neighbour whose name merely begins the same way.
    EXPECT_EQ(folder.rfind(temp.string() + "/", 0), 0u) << folder << " is not below " << temp;
  }
}

TEST(HxProcess, CountsAndPaths) {
  std::u16string self = HxProcessPath(static_cast<DWORD>(getpid()));
  ASSERT_FALSE(self.empty());
  EXPECT_GE(HxCountProcesses(u"test_util"), 1);
  // Other test programs of this name may start or end meanwhile: the two
  // spellings are compared over a moment when the count stood still.
  bool compared = false;
  // The upper-case count is taken between two lower-case ones and is used when those two agree. Up
  // to 50 rounds are tried; if none stands still, the check after the loop fails instead of
  // passing unnoticed.
  for (int round = 0; round < 50 && !compared; ++round) {
    const int before = HxCountProcesses(u"test_util");
    const int upper = HxCountProcesses(u"TEST_UTIL");
    if (HxCountProcesses(u"test_util") != before) continue;
    EXPECT_EQ(upper, before);
    compared = true;
  }
  EXPECT_TRUE(compared);
  EXPECT_EQ(HxCountProcesses(u""), 0);
  // This number lies far above any pid Linux hands out, so no process can own it.
  EXPECT_TRUE(HxProcessPath(0x7FFFFFF0u).empty());
}

// Records what a tree operation reports and can ask it to stop. A nonzero answer from Progress is
// the request to cancel.
struct Receiver : HxTreeProgress {
  int calls = 0;
  // A negative value never cancels; otherwise it is the weight that must be done before Progress
  // asks to stop.
  int cancelAfter = -1;
  std::vector<std::u16string> files;
  // The tree's own call after a file reports exactly the weight done so far;
  // calls during a file report more.
  int Progress(DWORD d, int) override {
    ++calls;
    // With cancelAfter 1 and files of weight 1, the call after the first file has d and done both
    // at 1 and answers 1. Reports from the middle of a file have d above done and are let through,
    // so the stop falls between two files.
    return cancelAfter >= 0 && d == done && done >= static_cast<DWORD>(cancelAfter);
  }
  void CurrentFile(const char16_t* path) override { files.push_back(path); }
};

TEST(HxFileTree, CopySkipsSetupFilesButWeighsThem) {
  auto dir = TestFolder("tree-copy");
  fs::create_directories(dir / "src" / "sub");
  std::ofstream(dir / "src" / "AutoRun.inf") << "x";
  // 65536 bytes is the smallest size that weighs 2, which lets the total show that weights are
  // added up and not files.
  std::ofstream(dir / "src" / "readme.txt") << std::string(65536, 'r');
  std::ofstream(dir / "src" / "sub" / "deep.txt") << "d";
  Receiver r;
  ASSERT_EQ(HxCopyFolder(PathU(dir / "src").c_str(), PathU(dir / "dst").c_str(), &r, nullptr, 0), 1);
  EXPECT_TRUE(fs::exists(dir / "dst" / "readme.txt"));
  EXPECT_FALSE(fs::exists(dir / "dst" / "AutoRun.inf"));
  EXPECT_FALSE(fs::exists(dir / "dst" / "sub"));  // depth 0
  EXPECT_EQ(r.total, 3);                           // 1 + 2
  // The skipped setup file still adds its weight, so done reaches the total although a single file
  // was copied. The file in sub counts nowhere, because depth 0 does not enter that folder.
  EXPECT_EQ(r.done, 3u);
  Receiver deep;
  ASSERT_EQ(HxCopyFolder(PathU(dir / "src").c_str(), PathU(dir / "dst2").c_str(), &deep, nullptr, 1), 1);
  EXPECT_TRUE(fs::exists(dir / "dst2" / "sub" / "deep.txt"));
  EXPECT_EQ(HxCopyFolder(u"", PathU(dir / "x").c_str(), nullptr, nullptr, 0), 0);
}

TEST(HxFileTree, WeightsAndCancel) {
  // An empty file still weighs 1, so each file moves the progress on. The next step comes at 65536
  // bytes and not one byte earlier.
  EXPECT_EQ(HxProgressWeight(0), 1u);
  EXPECT_EQ(HxProgressWeight(65535), 1u);
  EXPECT_EQ(HxProgressWeight(65536), 2u);
  auto dir = TestFolder("tree-cancel");
  fs::create_directories(dir / "src");
  for (int i = 0; i < 4; ++i) std::ofstream(dir / "src" / ("f" + std::to_string(i))) << "x";
  Receiver r;
  // The four files weigh 1 each, so the copy stops after the first one. A cancelled copy still
  // answers 1: the return value does not tell a stop from a full run.
  r.cancelAfter = 1;
  ASSERT_EQ(HxCopyFolder(PathU(dir / "src").c_str(), PathU(dir / "dst").c_str(), &r, nullptr, 0), 1);
  int copied = 0;
  // The order in which a folder lists its files is not fixed, so the copied files are counted and
  // no particular name is expected.
  for (auto& e : fs::directory_iterator(dir / "dst")) copied += e.is_regular_file();
  EXPECT_EQ(copied, 1);
  ASSERT_EQ(HxMoveFolder(PathU(dir / "src").c_str(), PathU(dir / "moved").c_str(), nullptr), 1);
  EXPECT_TRUE(fs::exists(dir / "moved" / "f3"));
  EXPECT_FALSE(fs::exists(dir / "src" / "f3"));
}

int TakeTextFiles(const char16_t* path) {
  std::u16string p = path;
  // The size must be above 4, so a path that is just ".txt" is refused. The comparison is
  // case-sensitive.
  return p.size() > 4 && p.compare(p.size() - 4, 4, u".txt") == 0;
}

// The filter decides per file (its weight counts only taken files), the copy
// enters subfolders only down to its depth, and the move always descends.
TEST(HxFileTree, FilterDepthAndTheDescendingMove) {
  auto dir = TestFolder("tree-filter");
  fs::create_directories(dir / "src" / "a" / "b");
  std::ofstream(dir / "src" / "top.txt") << "t";
  std::ofstream(dir / "src" / "top.dat") << "d";
  std::ofstream(dir / "src" / "a" / "mid.txt") << "m";
  std::ofstream(dir / "src" / "a" / "b" / "deep.txt") << "x";
  // Each case gives a depth and a filter with the files that must and must not arrive, and their
  // weight. All files here are one byte and weigh 1, so the weight equals the number of files
  // taken: depth 1 with the text filter takes top.txt and a/mid.txt, which makes 2. A null filter
  // takes every file.
  struct Case {
    int depth;
    HxTreeFilter filter;
    std::vector<std::string> copied, absent;
    int weight;
  } cases[] = {
      {0, &TakeTextFiles, {"top.txt"}, {"top.dat", "a/mid.txt"}, 1},
      {1, &TakeTextFiles, {"top.txt", "a/mid.txt"}, {"top.dat", "a/b/deep.txt"}, 2},
      {2, nullptr, {"top.txt", "top.dat", "a/mid.txt", "a/b/deep.txt"}, {}, 4},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case copies into a folder of its own, so files left by an earlier case cannot satisfy
    // or spoil a later one.
    const fs::path target = dir / ("dst" + std::to_string(n++));
    Receiver r;
    ASSERT_EQ(HxCopyFolder(PathU(dir / "src").c_str(), PathU(target).c_str(), &r, c.filter, c.depth), 1);
    for (const auto& f : c.copied) EXPECT_TRUE(fs::exists(target / f)) << c.depth << " " << f;
    for (const auto& f : c.absent) EXPECT_FALSE(fs::exists(target / f)) << c.depth << " " << f;
    EXPECT_EQ(r.total, c.weight) << c.depth;
    EXPECT_EQ(r.done, static_cast<DWORD>(c.weight)) << c.depth;
  }
  // The move has to come after the copies, since it takes the files out of the source that all
  // cases share.
  Receiver moved;
  ASSERT_EQ(HxMoveFolder(PathU(dir / "src").c_str(), PathU(dir / "moved").c_str(), &moved), 1);
  EXPECT_TRUE(fs::exists(dir / "moved" / "a" / "b" / "deep.txt"));
  EXPECT_FALSE(fs::exists(dir / "src" / "a" / "b" / "deep.txt"));
  EXPECT_TRUE(fs::is_directory(dir / "src" / "a" / "b"));  // emptied source folders stay
  EXPECT_EQ(moved.total, 4);
  EXPECT_EQ(moved.files.size(), 4u);
}

// The shell's folder copy takes every entry at every depth, the set-up files
// the tree copy leaves out among them.
TEST(HxFileTree, ShellCopyTakesEveryEntry) {
  auto dir = TestFolder("tree-shell");
  fs::create_directories(dir / "src" / "a" / "b");
  std::ofstream(dir / "src" / "AutoRun.inf") << "i";
  std::ofstream(dir / "src" / "a" / "b" / "Install.exe") << "e";
  std::ofstream(dir / "src" / "a" / "b" / "deep.txt") << "d";
  ASSERT_EQ(HxShellCopyFolder(PathU(dir / "src").c_str(), PathU(dir / "dst").c_str(), u"Copying", nullptr), 1);
  for (const char* f : {"AutoRun.inf", "a/b/Install.exe", "a/b/deep.txt"}) EXPECT_TRUE(fs::exists(dir / "dst" / f)) << f;
  EXPECT_EQ(HxShellCopyFolder(u"", PathU(dir / "x").c_str(), nullptr, nullptr), 0);
}

// A share's own levels cannot be made: the walk goes past them, and the
// folders below the share are made where the share is mapped.
TEST(HxFileTree, FolderPathsOnAShare) {
  auto dir = TestFolder("tree-share");
  // The map is set through a free function and does not end with this test, so it is cleared at
  // the end to keep the share from staying mapped for later tests.
  HxOsSetDriveMap(u"\\\\srv\\share", PathU(dir));
  EXPECT_EQ(HxCreateFolderPath(u"\\\\srv\\share\\a\\b"), 1);
  EXPECT_TRUE(fs::is_directory(dir / "a" / "b"));
  // A trailing backslash adds no empty level, and folders that already exist count as success.
  EXPECT_EQ(HxCreateFolderPath(u"\\\\srv\\share\\a\\b\\"), 1);
  EXPECT_EQ(HxCreateFolderPath(u"\\\\other\\share\\a"), 0);  // an unmapped share opens nothing
  HxOsClearDriveMap();
}

TEST(HxFileTree, CreateDeleteAndAttributes) {
  auto dir = TestFolder("tree-make");
  std::u16string deep = PathU(dir / "a" / "b" / "c");
  EXPECT_EQ(HxCreateFolderPath(deep.c_str()), 1);
  EXPECT_EQ(HxCreateFolderPath(deep.c_str()), 1);
  EXPECT_TRUE(fs::is_directory(dir / "a" / "b" / "c"));
  // The folder exists by now, and this call reports that with 2, where HxCreateFolderPath just
  // answers 1 again.
  EXPECT_EQ(HxCreateOpenFolder(deep.c_str()), 2);
  std::ofstream(dir / "a" / "b" / "ro.txt") << "x";
  std::ofstream(dir / "a" / "w.txt") << "x";
  // The third argument names the attributes to set and the second those to clear; 0x01 is
  // read-only and takes away the owner's write permission. The later call with the two swapped
  // undoes it.
  HxSetTreeAttributes(PathU(dir / "a").c_str(), 0, 0x01, 1);
  struct stat st {};
  ASSERT_EQ(stat((dir / "a" / "w.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & S_IWUSR, 0u);
  HxSetTreeAttributes(PathU(dir / "a").c_str(), 0x01, 0, 1);
  // Done after the tree was made writable again, so ro.txt is the one read-only file when the
  // delete starts.
  chmod((dir / "a" / "b" / "ro.txt").c_str(), 0444);
  // The delete answers 0 because ro.txt stays, yet it does not stop there: w.txt and the empty
  // folder c are gone afterwards.
  EXPECT_EQ(HxDeleteFolder(PathU(dir / "a").c_str()), 0);
  EXPECT_TRUE(fs::exists(dir / "a" / "b" / "ro.txt"));
  EXPECT_FALSE(fs::exists(dir / "a" / "w.txt"));
  EXPECT_FALSE(fs::exists(dir / "a" / "b" / "c"));
  // The check looks at the last part of the path and ignores case.
  EXPECT_EQ(HxIsSetupFile(u"X:\\media\\install.EXE"), 1);
  EXPECT_EQ(HxIsSetupFile(u"setup.exe"), 0);
}

// A symbolic link inside a tree is an entry of the tree, never a way out of
// it: deleting, moving or changing the tree touches the link itself and
// leaves the files it points at where and as they are.
TEST(HxFileTree, LinksOutOfTheTreeAreNotFollowed) {
  auto dir = TestFolder("tree-links");
  const fs::path outside = dir / "outside";
  fs::create_directories(outside / "sub");
  std::ofstream(outside / "keep.txt") << "k";
  std::ofstream(outside / "sub" / "deep.txt") << "d";
  // Builds a tree with one file of its own, a link to a folder outside and a link to a file
  // outside, so one pass meets both kinds of link.
  const auto makeTree = [&](const fs::path& tree) {
    fs::create_directories(tree);
    std::ofstream(tree / "own.txt") << "o";
    fs::create_directory_symlink(outside, tree / "folder-link");
    fs::create_symlink(outside / "keep.txt", tree / "file-link");
  };
  // Runs after each operation and checks that the outside files still exist and that keep.txt and
  // sub are still writable; the step text names the operation that did the damage.
  const auto outsideWhole = [&](const char* step) {
    EXPECT_TRUE(fs::exists(outside / "keep.txt")) << step;
    EXPECT_TRUE(fs::exists(outside / "sub" / "deep.txt")) << step;
    struct stat st {};
    ASSERT_EQ(stat((outside / "keep.txt").c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IWUSR, 0u) << step;
    ASSERT_EQ(stat((outside / "sub").c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IWUSR, 0u) << step;
  };

  makeTree(dir / "attr");
  HxSetTreeAttributes(PathU(dir / "attr").c_str(), 0, 0x01, 1);
  outsideWhole("attributes");
  HxSetTreeAttributes(PathU(dir / "attr").c_str(), 0x01, 0, 1);

  makeTree(dir / "del");
  EXPECT_EQ(HxDeleteFolder(PathU(dir / "del").c_str()), 1);
  // symlink_status looks at the entry itself and does not follow it.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "del")));
  outsideWhole("delete");

  makeTree(dir / "from");
  Receiver r;
  ASSERT_EQ(HxMoveFolder(PathU(dir / "from").c_str(), PathU(dir / "to").c_str(), &r), 1);
  EXPECT_TRUE(fs::is_symlink(dir / "to" / "folder-link"));
  EXPECT_TRUE(fs::is_symlink(dir / "to" / "file-link"));
  EXPECT_TRUE(fs::exists(dir / "to" / "own.txt"));
  // Each link weighs 1 as an entry. Had the folder link been followed, the two files behind it
  // would have been weighed as well.
  EXPECT_EQ(r.total, 3);  // own.txt and the two links
  outsideWhole("move");
}

TEST(HxWinShell, FallbacksAndServerRegistration) {
  EXPECT_EQ(HxFindWindowByTitle(u"x"), nullptr);
  EXPECT_EQ(HxIsForegroundOtherProcess(), -1);
  EXPECT_EQ(HxSleepPumping(1), 1);
  EXPECT_EQ(HxListFindString(nullptr, u"a", 1), -1);
  EXPECT_EQ(HxSetBrowserEmulation(0), 0);
  EXPECT_EQ(HxCreateDesktopShortcut(u"a", u"b"), 0);
  std::u16string error;
  EXPECT_EQ(HxRegisterServer(u"/no/such/library.so", 0, &error), 0);
  EXPECT_FALSE(error.empty());
  // A shared library this program runs on (the C library among them): none
  // has the entry points.
  std::string library;
  // The callback reaches dl_iterate_phdr as a plain function pointer and so cannot capture; the
  // result travels through the void pointer. Returning 1 ends the walk at the first match, 0 goes
  // on to the next library.
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* found) {
        const std::string name = info->dlpi_name ? info->dlpi_name : "";
        if (name.find("libc.so") == std::string::npos) return 0;
        *static_cast<std::string*>(found) = name;
        return 1;
      },
      &library);
  ASSERT_FALSE(library.empty());
  for (int unregister : {0, 1}) {
    // Cleared each round, so the second cannot pass on the text left by the first.
    error.clear();
    EXPECT_EQ(HxRegisterServer(U(library).c_str(), unregister, &error), 0) << unregister;
    EXPECT_EQ(error, u"No Entry point") << unregister;
  }
  // Special folders below a home folder of the test's own; the desktop is
  // found as 0 (first in the table), not as 16, with or without its slash.
  const char* home = std::getenv("HOME");
  // The value is copied before HOME is changed, because setenv may invalidate the pointer that
  // getenv returned.
  const std::string savedHome = home ? home : "";
  const fs::path ownHome = TestFolder("home");
  setenv("HOME", ownHome.c_str(), 1);
  EXPECT_EQ(HxFolderCsidl(PathU(ownHome / "Desktop").c_str()), 0);
  EXPECT_EQ(HxFolderCsidl((PathU(ownHome / "Desktop") + u"\\").c_str()), 0);
  EXPECT_EQ(HxFolderCsidl((PathU(ownHome) + u"\\").c_str()), 40);
  EXPECT_EQ(HxFolderCsidl(PathU(ownHome / "Documents").c_str()), 5);
  // A HOME that was not set is removed again, not left empty, since the two differ for later
  // readers. The checks in between are EXPECTs, so a failing one still reaches this restore.
  if (home) setenv("HOME", savedHome.c_str(), 1);
  else unsetenv("HOME");
  EXPECT_EQ(HxFolderCsidl(u"/definitely/not/special"), -1);
}

TEST(HxDde, NoConversationsHere) {
  HxDde dde;
  EXPECT_EQ(dde.Initialize(u"Service"), 0);
  EXPECT_EQ(dde.GetTimeout(), 30000u);
  EXPECT_EQ(dde.ExecuteOnce(u"PROGMAN", u"PROGMAN", u"[x]"), 0);
  // The buffer starts with an x, so the check below shows that a failed request still empties it.
  char16_t out[10] = {u'x'};
  EXPECT_EQ(dde.Request(nullptr, u"i", out, 10), 0);
  EXPECT_EQ(out[0], 0);
  std::u16string pairs[5];
  EXPECT_EQ(HxCreateProgramGroup(&dde, u"G", pairs, 5), 0);
}

// Answers a bitmap whose width is the number of input bytes, so the result depends on the file
// that was read. The three bytes "jpg" give width 3: 72 bits are 9 bytes, padded to the 12
// reserved behind the 40-byte header. The block comes from calloc, and the test releases it with
// free.
BYTE* FakeDecode(const BYTE*, uint64_t size, int, int*) {
  auto* dib = static_cast<BYTE*>(std::calloc(1, 40 + 12));
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = static_cast<LONG>(size);
  h.biHeight = 1;
  h.biBitCount = 24;
  std::memcpy(dib, &h, 40);
  return dib;
}

// Writes its own arguments as the two output bytes, so the saved file shows which kind and quality
// reached the encoder. The buffer comes from malloc and is handed to the caller.
int FakeEncode(const BYTE*, int kind, double quality, BYTE** out, uint64_t* size, int*) {
  *out = static_cast<BYTE*>(std::malloc(2));
  (*out)[0] = static_cast<BYTE>(kind);
  (*out)[1] = static_cast<BYTE>(quality * 100);
  *size = 2;
  return 1;
}

TEST(HxWicImage, ExtensionsStrideAndCodecHook) {
  // Rows are padded to a multiple of four bytes: 72 bits need 9 bytes and take 12, while 96 bits
  // fill 12 exactly.
  EXPECT_EQ(HxDibStride(3 * 24), 12);
  EXPECT_EQ(HxDibStride(3 * 32), 12);
  // The codec table is registered by address, so it is static and outlives the scope that points
  // at it.
  static const HxWicCodecs none;
  EngineServicesScope services;
  services.Set(&EngineServices::WicCodecs, &none);
  auto dir = TestFolder("wic");
  std::ofstream(dir / "picture.JPG") << "jpg";
  std::ofstream(dir / "picture.jpeg") << "jpg";
  int code = 0;
  EXPECT_EQ(HxWicLoadImage(PathU(dir / "picture.jpeg").c_str(), &code), nullptr);
  // The extension .jpeg is refused with -999. The same content as .JPG passes the extension check,
  // capitals included, and fails later with -2.
  EXPECT_EQ(code, -999);
  EXPECT_EQ(HxWicLoadImage(PathU(dir / "picture.JPG").c_str(), &code), nullptr);
  EXPECT_EQ(code, -2);  // no imaging component installed yet
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = 1;
  h.biHeight = 1;
  h.biBitCount = 8;
  // Room for the 40-byte header, 256 palette entries of 4 bytes and one row: a single 8-bit pixel
  // padded to 4 bytes. The 24-bit picture used later needs 44 bytes and fits as well.
  std::vector<BYTE> dib(44 + 4 * 256);
  std::memcpy(dib.data(), &h, 40);
  EXPECT_EQ(HxWicSaveImage(dib.data(), PathU(dir / "x.ico").c_str(), 1.0, &code), 0);
  EXPECT_EQ(code, -998);
  EXPECT_EQ(HxWicSaveImage(dib.data(), PathU(dir / "x.png").c_str(), 1.0, &code), 0);
  EXPECT_EQ(code, -999);
  EXPECT_FALSE(fs::exists(dir / "x.png"));
  EXPECT_EQ(HxWicAvailable(), 0);

  static const HxWicCodecs codecs{&FakeDecode, &FakeEncode};
  services.Set(&EngineServices::WicCodecs, &codecs);
  BYTE* got = HxWicLoadImage(PathU(dir / "picture.JPG").c_str(), &code);
  ASSERT_NE(got, nullptr);
  std::free(got);
  h.biBitCount = 24;
  std::memcpy(dib.data(), &h, 40);
  ASSERT_EQ(HxWicSaveImage(dib.data(), PathU(dir / "x.png").c_str(), 1.7, &code), 1);
  std::ifstream in(dir / "x.png", std::ios::binary);
  // The extra parentheses around the first iterator keep the line from being read as a function
  // declaration.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // 0x64 is 100, which is 1.0 times 100; the 1.7 passed in would have given 170 had it reached the
  // encoder unchanged.
  EXPECT_EQ(bytes, std::string("\x03\x64", 2));  // png, quality clamped to 1.0
  EXPECT_EQ(HxWicSaveImage(dib.data(), PathU(dir / "x.hdp").c_str(), 1.0, &code), 0);
  EXPECT_EQ(code, -2);
}

}  // namespace

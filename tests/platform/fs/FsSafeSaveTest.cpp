/*
 * Tests saving files so that a failure leaves the old content alone, small changes made in place,
 * and locks that keep other processes out. Each file test works in its own TestFolder, and most of
 * them finish by listing the folder, since a stray temporary file would show up there. Checks that
 * need lost privileges, a resource limit or a second process run through InChild, which forks and
 * reports back only a pass or fail. Such a body therefore has to test errno itself, because
 * nothing it changes in memory reaches the parent.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs/FsSafeSave.h"

namespace fs = std::filesystem;

namespace {

// A fresh folder under the build's scratch folder, removed afterwards.
class TestFolder {
public:
  TestFolder() {
    const char* base = std::getenv("KVT_TEST_TMP");
    // An unset and an empty variable both fall back to the system's temporary folder.
    fs::path root = base && *base ? base : fs::temp_directory_path();
    fs::create_directories(root);
    // mkdtemp replaces the X characters in the string it is given, so it needs a writable copy of
    // the path.
    std::string pattern = (root / "fssave-XXXXXX").string();
    m_path = ::mkdtemp(pattern.data());
  }
  // Some tests take write permission from the folder, and without it an unprivileged owner could
  // not remove the entries. The error_code forms keep a failed cleanup from throwing out of the
  // destructor.
  ~TestFolder() {
    std::error_code ec;
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(m_path, ec);
  }
  std::string Path(const std::string& name) const { return m_path + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const {
    // The stream is a temporary that closes at the end of the statement, so the bytes are in the
    // file before the caller goes on.
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // The names in the folder: a save leaves nothing but its target behind.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(m_path)) names.push_back(e.path().filename().string());
    // Directory order is unspecified; sorting lets the callers compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }
  const std::string& Root() const { return m_path; }

private:
  std::string m_path;
};

// Gives the permission bits together with set-user-ID, set-group-ID and sticky, without the file
// type. If stat fails, the zeroed structure gives 0.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// Runs `body` in a child process, there without the privileges of root when
// asked (an unprivileged user already lacks them), and answers its result.
bool InChild(const std::function<bool()>& body, bool withoutPrivileges = false) {
  // Limits, signal settings and user changes made in the child end with it, so the rest of the
  // test run is not affected.
  pid_t pid = ::fork();
  if (pid == 0) {
    // The group goes first: once the root user is given up, the process may no longer change its
    // group. If either step fails, exit code 2 makes the whole call false.
    if (withoutPrivileges && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    ::_exit(body() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by a signal did not exit normally and so counts as a failure too.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

TEST(FsSafeSave, NewFileHasItsBytesAndAFreshFilesModeAndNothingElseStays) {
  TestFolder dir;
  ASSERT_TRUE(FsSaveFile(dir.Path("a.ini"), "key=value\r\n"));
  EXPECT_EQ(dir.Read("a.ini"), "key=value\r\n");
  EXPECT_EQ(ModeOf(dir.Path("a.ini")), FsNewFileMode());
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"a.ini"});
}

TEST(FsSafeSave, ReplacedFileKeepsTheOldModeUnlessTheSaverGivesOne) {
  struct Case {
    const char* name;
    FsSaveOptions options;
    mode_t expected;
  } cases[] = {
      {"old mode kept", {}, 0640},
      {"saver's own mode", {false, 0600}, 0600},
  };
  for (const Case& c : cases) {
    TestFolder dir;
    // The mode a new file gets depends on the umask, so the test then sets 0640 explicitly before
    // saving over it.
    dir.Write("t", "old");
    ::chmod(dir.Path("t").c_str(), 0640);
    ASSERT_TRUE(FsSaveFile(dir.Path("t"), "new", c.options)) << c.name;
    EXPECT_EQ(dir.Read("t"), "new") << c.name;
    EXPECT_EQ(ModeOf(dir.Path("t")), c.expected) << c.name;
  }
}

TEST(FsSafeSave, OwnerIsKeptWhenTheProcessMayGiveIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
  TestFolder dir;
  dir.Write("owned", "old");
  // The file is given to an owner other than root. A replacement made by this root process would
  // belong to root unless the save hands it over.
  ASSERT_EQ(::chown(dir.Path("owned").c_str(), 65534, 65534), 0);
  ASSERT_TRUE(FsSaveFile(dir.Path("owned"), "new"));
  struct stat st {};
  ASSERT_EQ(::stat(dir.Path("owned").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
}

TEST(FsSafeSave, FailedSaveLeavesTheOldFileAndNoTemporaryFile) {
  // The cases fail at different points: the first writer stores 4 bytes and then reports failure,
  // the second writes to a bad descriptor, the third writes well but cannot replace a folder, and
  // the last has no folder to write in.
  struct Case {
    const char* name;
    std::string target;  // in the test folder
    std::function<bool(int)> write;
  } cases[] = {
      {"writer gives up", "old.txt", [](int fd) { return FsWriteAll(fd, "part", 4) && false; }},
      {"writer fails to write", "old.txt", [](int) { return FsWriteAll(-1, "x", 1); }},
      {"target is a folder", "sub", [](int fd) { return FsWriteAll(fd, "x", 1); }},
      {"folder is missing", "missing/x.txt", [](int fd) { return FsWriteAll(fd, "x", 1); }},
  };
  for (const Case& c : cases) {
    TestFolder dir;
    dir.Write("old.txt", "old bytes");
    // The folder is made in each case, so one expected listing serves them all.
    fs::create_directory(dir.Path("sub"));
    EXPECT_FALSE(FsSaveFile(dir.Path(c.target), c.write)) << c.name;
    EXPECT_EQ(dir.Read("old.txt"), "old bytes") << c.name;
    EXPECT_TRUE(fs::is_directory(dir.Path("sub"))) << c.name;
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"old.txt", "sub"})) << c.name;
  }
}

TEST(FsSafeSave, UnwritableFolderRefusesTheSave) {
  TestFolder dir;
  dir.Write("old.txt", "old bytes");
  ::chmod(dir.Root().c_str(), 0555);
  const std::string target = dir.Path("old.txt");
  // Root passes over permission bits, so the save is tried in a child without privileges. errno is
  // read there straight after the call, because the parent has its own.
  EXPECT_TRUE(InChild([&] { return !FsSaveFile(target, "new") && errno == EACCES; }, true));
  EXPECT_EQ(dir.Read("old.txt"), "old bytes");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"old.txt"});
}

TEST(FsSafeSave, WriteCutShortByTheFileSizeLimitFailsCleanly) {
  TestFolder dir;
  dir.Write("big", "old bytes");
  const std::string target = dir.Path("big");
  // The limit lets the first write through only in part, then refuses.
  EXPECT_TRUE(InChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    // Of the 5000 bytes the first write can store 1000, and the next one fails with EFBIG. SIGXFSZ
    // is ignored above, as by default it would end the child before write could return that error.
    struct rlimit limit {1000, 1000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string bytes(5000, 'x');
    return !FsSaveFile(target, bytes) && errno == EFBIG;
  }));
  // The old content survives because the bytes cut short did not go into the target itself.
  EXPECT_EQ(dir.Read("big"), "old bytes");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"big"});
}

namespace {
// Does nothing, but has to exist: an ignored signal would not interrupt write(), and the default
// action of SIGALRM would end the process.
void OnAlarm(int) {}
}  // namespace

TEST(FsSafeSave, WriteAllCarriesOnOverInterruptedAndShortWrites) {
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  // A timer interrupts the writer many times while the pipe is full, which
  // makes write() return early with part of the buffer or with EINTR.
  struct sigaction action {}, old {};
  // Without that flag a blocked write returns to its caller after the handler runs, instead of
  // being resumed by the kernel.
  action.sa_handler = OnAlarm;  // no SA_RESTART
  ::sigaction(SIGALRM, &action, &old);
  // The first alarm and the repeats are 200 microseconds apart; the all-zero value switches the
  // timer off.
  itimerval every{{0, 200}, {0, 200}}, off{};
  // 8 MiB is far more than a pipe normally buffers, so the writer blocks again and again.
  std::string bytes(8 << 20, '\0');
  // i * 7 alone repeats every 256 bytes; i / 4096 shifts the pattern from block to block. Byte 0
  // is 0 and byte 4096 is 1, so a lost or doubled block shows up.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4096);
  std::string received;
  // The pipe has to be drained while FsWriteAll runs, or the writer would block for good once it
  // is full.
  std::thread reader([&] {
    char buf[4096];
    for (;;) {
      ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
      // The alarm may be delivered to this thread as well, so an interrupted read is simply tried
      // again.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      received.append(buf, static_cast<size_t>(n));
    }
  });
  ::setitimer(ITIMER_REAL, &every, nullptr);
  bool ok = FsWriteAll(pipeFds[1], bytes.data(), bytes.size());
  ::setitimer(ITIMER_REAL, &off, nullptr);
  ::close(pipeFds[1]);
  // The reader ends when read() returns 0, which needs the write end closed first; joining earlier
  // would wait forever. After the join, received can be read without a lock.
  reader.join();
  ::close(pipeFds[0]);
  ::sigaction(SIGALRM, &old, nullptr);
  EXPECT_TRUE(ok);
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing two 8 MiB strings.
  EXPECT_TRUE(received == bytes);
}

TEST(FsSafeSave, UnfinishedSaveIsAbandonedWhenDestroyed) {
  TestFolder dir;
  dir.Write("doc", "old");
  {
    // The inner block ends the object's life without the save being completed, so its destructor
    // has to clean up.
    FsSafeSave save;
    ASSERT_TRUE(save.Begin(dir.Path("doc")));
    ASSERT_TRUE(save.Write("new", 3));
    // While the save is open the folder holds "doc" and the temporary file; the new bytes are not
    // yet in "doc".
    EXPECT_EQ(dir.Names().size(), 2u);
  }
  EXPECT_EQ(dir.Read("doc"), "old");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"doc"});
}

TEST(FsSafeSave, TemporaryFileWrittenElsewhereIsPlacedOrLeftForTheCaller) {
  TestFolder dir;
  dir.Write("temp", "made by a writer");
  fs::create_directory(dir.Path("folder"));
  // A refused placement leaves "temp" where it was, so the same file can be placed again below.
  // That second call moves it: the final listing no longer has "temp".
  EXPECT_FALSE(FsPlaceFile(dir.Path("temp"), dir.Path("folder")));
  EXPECT_EQ(dir.Read("temp"), "made by a writer");
  EXPECT_TRUE(FsPlaceFile(dir.Path("temp"), dir.Path("target")));
  EXPECT_EQ(dir.Read("target"), "made by a writer");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"folder", "target"}));
}

// A change in place happens only to the file as expected, of one name and
// without a link, and within one disk sector; otherwise nothing changes and
// the caller replaces the file.
TEST(FsSafeSave, ChangeInPlaceOnlyOfTheExpectedFileWithinOneSector) {
  // The digits of 610 sit at offsets 1006 to 1008, so writing "1" at 1008 turns the count into 611
  // without changing the length.
  const std::string text = std::string(1000, 'a') + "Count=610\n";
  struct Case {
    const char* what;
    std::function<void(const TestFolder&)> make;  // makes "t" from `text`
    std::string expected;
    size_t offset;
    std::string bytes;
    bool changed;
  } cases[] = {
      {"as expected", [&](const TestFolder& d) { d.Write("t", text); }, text, 1008, "1", true},
      {"a sector's last and the next one's first byte", [&](const TestFolder& d) { d.Write("t", text); }, text, 1023,
       "xy", false},
      {"bytes unlike the expected", [&](const TestFolder& d) { d.Write("t", text); }, text.substr(0, 1009) + "1\n",
       1008, "2", false},
      {"a file grown since", [&](const TestFolder& d) { d.Write("t", text + "more"); }, text, 1008, "1", false},
      {"a link", [&](const TestFolder& d) { d.Write("u", text); ::symlink("u", d.Path("t").c_str()); }, text, 1008,
       "1", false},
      {"a second name", [&](const TestFolder& d) { d.Write("u", text); ::link(d.Path("u").c_str(), d.Path("t").c_str()); },
       text, 1008, "1", false},
      {"past the end", [&](const TestFolder& d) { d.Write("t", text); }, text, text.size(), "1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestFolder dir;
    c.make(dir);
    const std::string before = dir.Read("t");
    struct stat old {}, after {};
    ASSERT_EQ(::stat(dir.Path("t").c_str(), &old), 0);
    EXPECT_EQ(FsChangeInPlace(dir.Path("t"), c.expected, c.offset, c.bytes, &after), c.changed);
    // For a refused change the wanted content is just what was there before, read through the link
    // where "t" is one.
    std::string want = before;
    if (c.changed) want.replace(c.offset, c.bytes.size(), c.bytes);
    EXPECT_EQ(dir.Read("t"), want);
    if (c.changed) {
      // An unchanged inode shows that the file was written in place and not replaced by another.
      // Its modification time must also move strictly forward, compared by seconds and then by
      // nanoseconds.
      EXPECT_EQ(after.st_ino, old.st_ino);
      EXPECT_TRUE(after.st_mtim.tv_sec > old.st_mtim.tv_sec ||
                  (after.st_mtim.tv_sec == old.st_mtim.tv_sec && after.st_mtim.tv_nsec > old.st_mtim.tv_nsec));
    }
  }
}

// Both kinds of change lock keep another process out while held and let it in
// once gone; the folder's own lock leaves no file among its entries.
TEST(FsChangeLock, KeepsAnotherProcessOutWhileHeldAndMakesOnlyItsOwnFile) {
  struct Case {
    const char* what;
    bool ofFolder;
    const char* lockedName;  // what another process locks, relative to the folder; "" the folder
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"beside the file", false, "data.lock", {"data", "data.lock"}},
      {"the folder itself", true, "", {"data"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestFolder folder;
    folder.Write("data", "bytes");
    const std::string locked = *c.lockedName ? folder.Path(c.lockedName) : folder.Root();
    // The child opens the path itself because flock belongs to the open file: a descriptor
    // inherited from the parent would share the parent's lock and not compete with it. LOCK_NB
    // makes a taken lock fail at once instead of waiting, and a lock the child does get goes away
    // when it exits.
    const auto othersGetIt = [&] {
      return InChild([&] {
        // Opening for reading is enough for flock and, unlike opening for writing, also works on a
        // folder.
        const int fd = ::open(locked.c_str(), O_RDONLY | O_CLOEXEC);
        return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
      });
    };
    {
      // The lock is held until the end of this block, so the same probe fails inside it and
      // succeeds after it.
      const FsChangeLock lock = c.ofFolder ? FsChangeLock::OfFolder(folder.Root()) : FsChangeLock(folder.Path("data"));
      EXPECT_TRUE(lock.Held());
      EXPECT_FALSE(othersGetIt());
    }
    EXPECT_TRUE(othersGetIt());
    // The file "data.lock" stays behind after release; only the folder's own lock leaves the
    // listing as it was.
    EXPECT_EQ(folder.Names(), c.names);
    if (!c.ofFolder) EXPECT_EQ(ModeOf(folder.Path("data.lock")), 0600u);
  }
}

// A folder that is missing or takes no file gives no lock, and no file.
TEST(FsChangeLock, NoLockWhereNoneCanBeMade) {
  TestFolder folder;
  EXPECT_FALSE(FsChangeLock::OfFolder(folder.Path("missing")).Held());
  EXPECT_FALSE(FsChangeLock(folder.Path("missing/data")).Held());
  folder.Write("plain", "a file, not a folder");
  // The path exists but is a plain file, so a lock on a folder is refused.
  EXPECT_FALSE(FsChangeLock::OfFolder(folder.Path("plain")).Held());
  ::chmod(folder.Root().c_str(), 0555);
  // Run without root's privileges, which would let the lock file be created in spite of mode 0555.
  EXPECT_TRUE(InChild([&] { return !FsChangeLock(folder.Path("data")).Held(); }, true));
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"plain"});
}

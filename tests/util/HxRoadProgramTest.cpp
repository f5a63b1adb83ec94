// Outside programs on the road: the check of an input's first bytes before
// a program sees it, and the end of every descendant with the call, also of
// one that left the process group and the session.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "HxTestDir.h"
#include "util/HxRoadProgram.h"

namespace {

// Whether a process of that id still exists (a zombie counts: nobody reaped it).
bool Exists(pid_t pid) { return std::filesystem::exists("/proc/" + std::to_string(pid)); }

pid_t ReadPid(const std::string& path) {
  pid_t pid = 0;
  std::ifstream(path) >> pid;
  return pid;
}

}  // namespace

// The copy is made only when the file begins with the whole required start:
// a file shorter than it, or differing in any of its bytes, gives no copy
// and leaves nothing in the folder.
TEST(HxRoadProgram, ACopyIsMadeOnlyOfAFileThatBeginsWithTheRequiredStart) {
  HxTestDir dir;
  const struct Case {
    const char* why;
    std::string bytes;
    const char* start;
    bool copied;
  } cases[] = {
      {"empty file", "", "%PDF-", false},
      {"one byte", "%", "%PDF-", false},
      {"one byte short of the start", "%PDF", "%PDF-", false},
      {"the start exactly", "%PDF-", "%PDF-", true},
      {"the start and a body", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n", "%PDF-", true},
      {"first byte wrong", "XPDF-1.4 body", "%PDF-", false},
      {"last byte of the start wrong", "%PDF_1.4 body", "%PDF-", false},
      {"a PostScript file", "%!PS-Adobe-3.0\n", "%PDF-", false},
      {"the start in other case", "%pdf-1.4 body", "%PDF-", false},
      {"the start after a blank", " %PDF-1.4", "%PDF-", false},
      {"the start after 100 kB", std::string(100000, ' ') + "%PDF-1.4", "%PDF-", false},
      {"the start before 100 kB", "%PDF-1.4" + std::string(100000, ' '), "%PDF-", true},
      {"no start asked, empty file", "", "", true},
      {"no start asked", "anything", "", true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string source = "in" + std::to_string(++n);
    dir.Write(source, c.bytes);
    HxRoadCall call;
    ASSERT_TRUE(call.Ready());
    const std::string copy = call.CopyIn(dir.Path(source), "input.pdf", c.start);
    EXPECT_EQ(!copy.empty(), c.copied);
    EXPECT_EQ(std::filesystem::exists(call.PathOf("input.pdf")), c.copied);
    if (!copy.empty()) {
      std::ifstream in(copy, std::ios::binary);
      EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), c.bytes);
    }
  }
}

// A descendant that leaves the program's process group and session (setsid)
// or is left behind by a double fork ends with the call: when the program
// exits by itself and when its time-out stops it.
TEST(HxRoadProgram, EveryDescendantEndsWithTheCall) {
  HxTestDir dir;
  const std::string sh = HxRoadFindProgram("sh");
  ASSERT_FALSE(sh.empty());
  // The escaping process writes its own id (and keeps it through exec).
  auto escape = [&](const std::string& file, const std::string& how) {
    const std::string pids = dir.Path(file);
    return how + " sh -c 'echo $$ > \"" + pids + ".part\"; mv \"" + pids + ".part\" \"" + pids +
           "\"; exec sleep 60' & while [ ! -s \"" + pids + "\" ]; do sleep 0.01; done";
  };
  const struct Case {
    const char* why;
    std::string script;
    int timeoutMs;
    int exitCode;
  } cases[] = {
      {"setsid, the program exits", escape("a", "setsid") + "; exit 4", 20000, 4},
      {"setsid, the time-out stops the program", escape("b", "setsid") + "; exec sleep 30", 3000, -1},
      {"double fork, the program exits", "( " + escape("c", "") + " ) & wait; exit 0", 20000, 0},
      {"in the group, the program exits", escape("d", "") + "; exit 0", 20000, 0},
  };
  const char* files[] = {"a", "b", "c", "d"};
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string file = dir.Path(files[i++]);
    HxRoadCall call;
    HxRoadRunOptions options;
    options.timeoutMilliseconds = c.timeoutMs;
    EXPECT_EQ(call.Run({sh, "-c", c.script}, options), c.exitCode);
    const pid_t escaped = ReadPid(file);
    ASSERT_GT(escaped, 0) << "the descendant never started";
    const bool alive = Exists(escaped);
    EXPECT_FALSE(alive) << "process " << escaped << " outlived the call";
    if (alive) ::kill(escaped, SIGKILL);
  }
}

// A program that cannot be started fails the start, and the call is left with nothing running.
TEST(HxRoadProgram, AProgramThatCannotStartFailsTheStart) {
  HxTestDir dir;
  dir.Write("not-executable", "#!/bin/sh\nexit 0\n");
  HxRoadCall call;
  EXPECT_FALSE(call.Start({dir.Path("not-executable")}));
  EXPECT_FALSE(call.Start({dir.Path("missing")}));
  int code = 0;
  EXPECT_TRUE(call.Poll(&code));
  EXPECT_EQ(code, -1);
}

// A program left to run (HxRoadForget) is waited for on a thread the process
// owns: when the process ends, the program is stopped and reaped before the
// exit completes, instead of running on past its waiter.
TEST(HxRoadProgram, AProgramLeftToRunEndsWithTheProcess) {
  const std::string sleep = HxRoadFindProgram("sleep");
  ASSERT_FALSE(sleep.empty());
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    auto call = std::make_unique<HxRoadCall>();
    HxRoadRunOptions options;
    options.timeoutMilliseconds = 600000;
    if (!call->Start({sleep, "600"}, options)) std::_Exit(2);
    const pid_t warden = call->Pid();
    HxRoadForget(std::move(call));
    if (::write(fds[1], &warden, sizeof warden) != sizeof warden) std::_Exit(3);
    std::exit(0);  // the exit handlers stop the owned threads' work and join them
  }
  ::close(fds[1]);
  pid_t warden = 0;
  const ssize_t got = ::read(fds[0], &warden, sizeof warden);
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_EQ(got, static_cast<ssize_t>(sizeof warden));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const bool alive = Exists(warden);
  EXPECT_FALSE(alive) << "the program " << warden << " outlived the process that left it to run";
  if (alive) ::kill(-warden, SIGKILL);
}

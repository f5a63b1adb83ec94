#include "util/HxRoadProgram.h"

#include "util/HxOwnedThreads.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <atomic>
#include <filesystem>
#include <thread>

#include "util/HxConf.h"
#include "util/HxFileTemp.h"
#include "util/HxOsPath.h"
#include "util/HxRoad.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string TempRoot() {
  std::string root = HxOsPath(HxTempFolder());
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  if (root.empty() || root.front() != '/') root = "/tmp";
  return root;
}

bool Executable(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

int DefaultTimeoutMilliseconds() {
  const int seconds = HxConfGetInt(u"Road", u"ProgramTimeoutSeconds", 300);
  return (seconds > 0 ? seconds : 300) * 1000;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// ---- the warden --------------------------------------------------------------------------------
//
// Every call runs its program under a warden: a process forked for the call
// that makes itself a child subreaper (prctl PR_SET_CHILD_SUBREAPER), so
// that whatever the program starts stays below it even when it leaves the
// process group or the session (setsid, a double fork). When the program
// ends, or when the road stops it, the warden kills every descendant left
// and reaps them, and only then ends itself with the program's exit code.
// The host process itself never becomes a subreaper: it keeps reaping only
// the children it started. Between fork and exec only system calls are
// made (no allocation, no locks): the host has other threads.

constexpr int kGraceMilliseconds = 2000;

// What the warden needs, made before the fork.
struct WardenPlan {
  char* const* argv;
  char* const* envp;
  const char* folder;
  const char* output;
  bool idle;
};

int64_t NowMs() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Reports errno to the host over the start pipe and ends.
[[noreturn]] void FailStart(int reportFd) {
  const int error = errno ? errno : EINVAL;
  [[maybe_unused]] const ssize_t n = ::write(reportFd, &error, sizeof error);
  ::_exit(127);
}

// The program's own process: plain signals, the call's folder and files, exec.
[[noreturn]] void ExecProgram(const WardenPlan& plan, int reportFd) {
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &plain, nullptr);
  if (plan.idle) {
    sched_param param{};
    ::sched_setscheduler(0, SCHED_IDLE, &param);
  }
  if (::chdir(plan.folder) != 0) FailStart(reportFd);
  const int in = ::open("/dev/null", O_RDONLY);
  if (in < 0 || ::dup2(in, 0) < 0) FailStart(reportFd);
  const int out = ::open(plan.output, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
  if (out < 0 || ::dup2(out, 1) < 0 || ::dup2(1, 2) < 0) FailStart(reportFd);
  if (in > 2) ::close(in);
  if (out > 2) ::close(out);
  ::execve(plan.argv[0], plan.argv, plan.envp);
  FailStart(reportFd);
}

// The parent process id in the text of /proc/N/stat (after the name's last ')').
pid_t ParentInStat(const char* text, size_t size) {
  size_t close = size;
  for (size_t i = 0; i < size; ++i)
    if (text[i] == ')') close = i;
  // ") S ppid ..."
  size_t at = close + 4;
  if (close == size || at >= size) return -1;
  pid_t ppid = 0;
  for (; at < size && text[at] >= '0' && text[at] <= '9'; ++at) ppid = ppid * 10 + (text[at] - '0');
  return ppid;
}

// Sends the signal to every child of this process (subreaper: every orphan
// of the call's tree is one); how many it found.
int SignalChildren(int sig) {
  const pid_t self = ::getpid();
  const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (proc < 0) return 0;
  int found = 0;
  alignas(8) char entries[8192];
  for (;;) {
    const ssize_t n = ::getdents64(proc, entries, sizeof entries);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      pid_t pid = 0;
      bool number = *name != '\0';
      for (const char* c = name; *c && number; ++c) {
        number = *c >= '0' && *c <= '9';
        pid = pid * 10 + (*c - '0');
      }
      if (!number || pid == self) continue;
      char path[32] = "/proc/";
      size_t length = 6;
      for (const char* c = name; *c && length < sizeof path - 6; ++c) path[length++] = *c;
      for (const char* c = "/stat"; *c; ++c) path[length++] = *c;
      path[length] = '\0';
      const int fd = ::openat(proc, path + 6, O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      char stat[512];
      const ssize_t got = ::read(fd, stat, sizeof stat);
      ::close(fd);
      if (got > 0 && ParentInStat(stat, static_cast<size_t>(got)) == self) {
        ::kill(pid, sig);
        ++found;
      }
    }
  }
  ::close(proc);
  return found;
}

// Kills and reaps every descendant: a child killed leaves its own children
// to this subreaper before it can be reaped, so the loop ends only when no
// descendant is left.
void EndEveryDescendant() {
  for (;;) {
    SignalChildren(SIGKILL);
    const pid_t r = ::waitpid(-1, nullptr, 0);
    if (r < 0 && errno == ECHILD) return;
  }
}

[[noreturn]] void RunWarden(const WardenPlan& plan, int reportFd) {
  ::setpgid(0, 0);
  // Children are reaped here, whatever the host set for SIGCHLD.
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  ::sigaction(SIGCHLD, &plain, nullptr);
  sigset_t watched;
  sigemptyset(&watched);
  sigaddset(&watched, SIGTERM);
  sigaddset(&watched, SIGCHLD);
  ::sigprocmask(SIG_BLOCK, &watched, nullptr);
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0) FailStart(reportFd);
  const pid_t program = ::fork();
  if (program < 0) FailStart(reportFd);
  if (program == 0) ExecProgram(plan, reportFd);
  ::close(reportFd);
  int status = 0;
  int64_t killAt = -1;  // after the road asked to stop: when SIGKILL follows
  for (;;) {
    timespec wait{0, 50 * 1000 * 1000};
    const int sig = ::sigtimedwait(&watched, nullptr, &wait);
    if (sig == SIGTERM && killAt < 0) {
      SignalChildren(SIGTERM);
      killAt = NowMs() + kGraceMilliseconds;
    }
    bool ended = false;
    for (;;) {
      int s = 0;
      const pid_t r = ::waitpid(-1, &s, WNOHANG);
      if (r <= 0) break;
      if (r == program) {
        status = s;
        ended = true;
      }
    }
    if (ended) break;
    if (killAt >= 0 && NowMs() >= killAt) SignalChildren(SIGKILL);
  }
  EndEveryDescendant();
  if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
  // The program did not exit by itself: neither does its warden.
  ::kill(::getpid(), SIGKILL);
  ::_exit(127);
}

// Forks the warden; its pid once the program is started (exec done), 0
// when it could not be (the warden is reaped then).
pid_t StartWarden(const WardenPlan& plan) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return 0;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    RunWarden(plan, report[1]);
  }
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    return 0;
  }
  ::setpgid(pid, pid);  // as the warden does itself: whoever runs first
  int error = 0;
  ssize_t n;
  while ((n = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (n == 0) return pid;  // both ends closed by exec: the program runs
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return 0;
}

}  // namespace

std::string HxRoadFindProgram(const std::string& program) {
  if (program.empty()) return {};
  if (program.find('/') != std::string::npos) return program.front() == '/' && Executable(program) ? program : std::string();
  const char* path = std::getenv("PATH");
  const std::string list = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= list.size()) {
    const size_t end = std::min(list.find(':', start), list.size());
    const std::string dir = list.substr(start, end - start);
    // Only absolute folders of PATH: an empty or relative entry would mean the current folder.
    if (!dir.empty() && dir.front() == '/' && Executable(dir + "/" + program)) return dir + "/" + program;
    start = end + 1;
  }
  return {};
}

HxRoadCall::HxRoadCall() {
  std::string pattern = TempRoot() + "/kvtrun-XXXXXX";
  if (!::mkdtemp(pattern.data())) return;
  const std::string tmp = pattern + "/tmp";
  if (::mkdir(tmp.c_str(), 0700) != 0) {
    ::rmdir(pattern.c_str());
    return;
  }
  m_folder = pattern;
}

HxRoadCall::~HxRoadCall() {
  if (m_running) Stop();
  if (m_folder.empty() || m_keep) return;
  std::error_code ec;
  fs::remove_all(m_folder, ec);
}

std::string HxRoadCall::PathOf(std::string_view name) const {
  if (m_folder.empty() || name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos)
    return {};
  return m_folder + "/" + std::string(name);
}

std::string HxRoadCall::CopyIn(const std::string& systemPath, std::string_view name, std::string_view requiredStart,
                               uint64_t maxBytes) {
  const std::string target = PathOf(name);
  if (target.empty() || systemPath.empty() || systemPath.front() != '/') return {};
  const int in = HxRoadOpenRead(systemPath, maxBytes);
  if (in < 0) return {};
  const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) {
    ::close(in);
    return {};
  }
  bool ok = true;
  size_t checked = 0;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    const size_t got = static_cast<size_t>(n);
    if (checked < requiredStart.size()) {
      const size_t k = std::min(got, requiredStart.size() - checked);
      if (std::memcmp(buffer, requiredStart.data() + checked, k) != 0) {
        ok = false;
        break;
      }
      checked += k;
    }
    if (!WriteAll(out, buffer, got)) {
      ok = false;
      break;
    }
  }
  ::close(in);
  if (::close(out) != 0) ok = false;
  if (checked < requiredStart.size()) ok = false;
  if (!ok) {
    ::unlink(target.c_str());
    return {};
  }
  return target;
}

std::string HxRoadCall::WriteIn(std::string_view name, std::string_view bytes) {
  const std::string target = PathOf(name);
  if (target.empty()) return {};
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return {};
  const bool written = WriteAll(fd, bytes.data(), bytes.size());
  if (::close(fd) != 0 || !written) {
    ::unlink(target.c_str());
    return {};
  }
  return target;
}

bool HxRoadCall::Start(const std::vector<std::string>& argv, const HxRoadRunOptions& options) {
  if (m_folder.empty() || m_running || argv.empty() || argv[0].empty() || argv[0].front() != '/') return false;
  m_options = options;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  const std::string tmp = m_folder + "/tmp";
  std::vector<std::string> env;
  if (options.inheritEnvironment) {
    for (char** e = environ; e && *e; ++e) {
      const std::string_view v(*e);
      if (v.starts_with("TMPDIR=") || v.starts_with("TEMP=") || v.starts_with("TMP=")) continue;
      env.emplace_back(v);
    }
  } else {
    const char* path = std::getenv("PATH");
    env = {"PATH=" + std::string(path ? path : "/usr/bin:/bin"), "LANG=C", "HOME=" + m_folder};
  }
  for (const char* name : {"TMPDIR=", "TEMP=", "TMP="}) env.push_back(name + tmp);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  const std::string output = options.outputName.empty() ? std::string("/dev/null") : PathOf(options.outputName);
  if (output.empty()) return false;
  const WardenPlan plan{args.data(), envp.data(), m_folder.c_str(), output.c_str(), options.idle};
  const pid_t pid = StartWarden(plan);
  if (pid <= 0) return false;
  m_pid = pid;
  m_running = true;
  m_exit = -1;
  const int timeout = options.timeoutMilliseconds > 0 ? options.timeoutMilliseconds : DefaultTimeoutMilliseconds();
  m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
  return true;
}

bool HxRoadCall::Poll(int* exitCode) {
  if (m_running) {
    int status = 0;
    const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
    if (r == m_pid) {
      m_running = false;
      m_exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      // The warden ended every descendant before it ended; whatever is
      // still in its group goes too.
      ::kill(-m_pid, SIGKILL);
    } else if (r < 0 && errno != EINTR) {
      m_running = false;
      m_exit = -1;
    }
  }
  if (exitCode) *exitCode = m_exit;
  return !m_running;
}

void HxRoadCall::Stop() {
  // The warden stops the program and every descendant (SIGTERM, SIGKILL
  // after its grace) and then ends; only a warden that does not end in
  // time is killed with its group.
  ::kill(m_pid, SIGTERM);
  const auto grace = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGraceMilliseconds + 1000);
  while (!Poll() && std::chrono::steady_clock::now() < grace) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (m_running) {
    ::kill(-m_pid, SIGKILL);
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_running = false;
  }
  m_exit = -1;
}

int HxRoadCall::Wait(const std::function<bool()>& keepGoing) {
  if (!m_running) return m_exit;
  for (;;) {
    if (Poll()) return m_exit;
    if (std::chrono::steady_clock::now() >= m_deadline || (m_options.keepGoing && !m_options.keepGoing()) ||
        (keepGoing && !keepGoing())) {
      Stop();
      m_stopped = true;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

int HxRoadCall::Run(const std::vector<std::string>& argv, const HxRoadRunOptions& options) {
  if (!Start(argv, options)) return -1;
  return Wait();
}

void HxRoadForget(std::unique_ptr<HxRoadCall> call, std::function<void(HxRoadCall&, int)> done) {
  if (!call) return;
  std::shared_ptr<HxRoadCall> owned(std::move(call));
  auto ending = std::make_shared<std::atomic<bool>>(false);
  const bool started = HxStartOwnedThread(
      [owned, done = std::move(done), ending]() mutable {
        const int code = owned->Wait([&ending] { return !ending->load(); });
        if (done) done(*owned, code);
        owned.reset();
      },
      [ending] { ending->store(true); });
  // With no thread to wait on it, the program is stopped and reaped here.
  if (!started) owned->Wait([] { return false; });
}

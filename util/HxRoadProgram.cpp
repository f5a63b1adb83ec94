#include "util/HxRoadProgram.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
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
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_addchdir_np(&actions, m_folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  short flags = POSIX_SPAWN_SETPGROUP;
  posix_spawnattr_setpgroup(&attr, 0);
  if (options.idle) {
    sched_param param{};
    posix_spawnattr_setschedpolicy(&attr, SCHED_IDLE);
    posix_spawnattr_setschedparam(&attr, &param);
    flags |= POSIX_SPAWN_SETSCHEDULER;
  }
  posix_spawnattr_setflags(&attr, flags);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, args[0], &actions, &attr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return false;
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
      // Whatever the program left running in its group goes with it.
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
  ::kill(-m_pid, SIGTERM);
  const auto grace = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!Poll() && std::chrono::steady_clock::now() < grace) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (m_running) {
    ::kill(-m_pid, SIGKILL);
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_running = false;
  }
  m_exit = -1;
}

int HxRoadCall::Wait() {
  if (!m_running) return m_exit;
  for (;;) {
    if (Poll()) return m_exit;
    if (std::chrono::steady_clock::now() >= m_deadline || (m_options.keepGoing && !m_options.keepGoing())) {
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
  std::thread([owned = std::move(call), done = std::move(done)]() mutable {
    const int code = owned->Wait();
    if (done) done(*owned, code);
    owned.reset();
  }).detach();
}

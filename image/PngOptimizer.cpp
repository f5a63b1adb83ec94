#include "image/PngOptimizer.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "util/HxConf.h"
#include "util/HxFileTemp.h"

namespace {

std::string Utf8(const std::u16string& s) { return std::filesystem::path(s).string(); }

bool Executable(const std::string& path) { return !path.empty() && ::access(path.c_str(), X_OK) == 0 && std::filesystem::is_regular_file(path); }

std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string list = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= list.size()) {
    const size_t end = list.find(':', start);
    const std::string dir = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty() && Executable(dir + "/" + name)) return dir + "/" + name;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return std::string();
}

std::string DefaultTool() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const std::filesystem::path beside = self.parent_path() / "optipng";
    if (Executable(beside.string())) return beside.string();
  }
  const std::string found = FindOnPath("optipng");
  return found.empty() ? (ec ? std::string("optipng") : (self.parent_path() / "optipng").string()) : found;
}

void RemoveFolder(const std::string& folder) {
  std::error_code ignored;
  if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
}

}  // namespace

PngOptimizer::PngOptimizer() {
  const std::string fallback = DefaultTool();
  const std::u16string defaultPath = std::filesystem::path(fallback).u16string();
  m_strToolPath = HxConfGetString(u"PngOpt", u"Path", defaultPath.c_str());
  // An empty setting stands for the default.
  if (m_strToolPath.empty()) m_strToolPath = defaultPath;
  std::string tool = Utf8(m_strToolPath);
  if (tool.find('/') == std::string::npos) tool = FindOnPath(tool);
  if (!tool.empty()) m_strToolPath = std::filesystem::path(tool).u16string();
  m_bAvailable = Executable(tool) ? 1 : 0;
  m_nTimeoutSeconds = HxConfGetInt(u"PngOpt", u"TimeoutSeconds", 60);
}

PngOptimizer::PngOptimizer(const std::u16string& toolPath) : m_strToolPath(toolPath) {
  m_bAvailable = Executable(Utf8(toolPath)) ? 1 : 0;
}

PngOptimizer::~PngOptimizer() {
  // Children still running are given the time-out, then their group is ended.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::max(m_nTimeoutSeconds, 1));
  for (auto& [pid, folder] : m_Children) {
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    RemoveFolder(folder);
  }
}

void PngOptimizer::ReapFinished() {
  for (size_t i = 0; i < m_Children.size();) {
    int status = 0;
    const pid_t r = ::waitpid(m_Children[i].first, &status, WNOHANG);
    if (r == 0) {
      ++i;
      continue;
    }
    RemoveFolder(m_Children[i].second);
    m_Children.erase(m_Children.begin() + static_cast<ptrdiff_t>(i));
  }
}

int PngOptimizer::CountRunningTools() {
  int count = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code linkError;
    const std::filesystem::path exe = std::filesystem::read_symlink(entry.path() / "exe", linkError);
    if (!linkError && exe.filename().string().find("optipng") != std::string::npos) ++count;
  }
  return count;
}

void PngOptimizer::Enqueue(const std::u16string& path) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_Queue.push_back(path);
}

int PngOptimizer::GetQueueSize() {
  std::lock_guard<std::mutex> lock(m_Lock);
  return static_cast<int>(m_Queue.size());
}

int PngOptimizer::PngOptimizerRun(const std::u16string& path, int flags) {
  if (!m_bAvailable || path.empty()) return 0;
  std::vector<std::u16string> files{path};
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    ReapFinished();
    if (!(flags & 1) && CountRunningTools() > 8) {
      if (m_bQueue) {
        m_Queue.push_back(path);
        return 1;
      }
      flags |= 1;
    }
    for (int i = 0; i < 8 && !m_Queue.empty(); ++i) {
      files.push_back(m_Queue.front());
      m_Queue.erase(m_Queue.begin());
    }
  }
  int level = flags & 0x80 ? (flags >> 8) & 7 : 2;
  if (m_bLevel5) level = 5;
  std::vector<std::string> args = {Utf8(m_strToolPath), "-o" + std::to_string(level)};
  if (!m_bLevel5) {
    if (!m_bNxOnly)
      for (const char* a : {"-nb", "-nc", "-np"}) args.push_back(a);
    args.push_back("-nx");
  }
  // Paths after "--" and made absolute: a name never reads as an option.
  args.push_back("--");
  for (const std::u16string& f : files) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(f), ec);
    args.push_back(ec ? Utf8(f) : absolute.string());
  }
  // A private working folder.
  std::string pattern = (std::filesystem::path(Utf8(HxTempFolder())) / "kvt-pngopt-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    pattern = (std::filesystem::temp_directory_path() / "kvt-pngopt-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 0;
  }
  const std::string folder = pattern;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string pathVar = "PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  std::string lang = "LANG=C";
  char* envp[] = {pathVar.data(), lang.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    RemoveFolder(folder);
    return 0;
  }
  if (!(flags & 1)) {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Children.emplace_back(pid, folder);
    return 1;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::max(m_nTimeoutSeconds, 1));
  int status = 0;
  int finished = 1;
  for (;;) {
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      finished = 0;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  RemoveFolder(folder);
  return finished;
}

int PngOptimizer::RunQueued(int flags) {
  for (;;) {
    std::u16string path;
    {
      std::lock_guard<std::mutex> lock(m_Lock);
      if (m_Queue.empty()) return 0;
      path = m_Queue.front();
      m_Queue.erase(m_Queue.begin());
    }
    if (!PngOptimizerRun(path, flags)) {
      std::lock_guard<std::mutex> lock(m_Lock);
      return static_cast<int>(m_Queue.size());
    }
  }
}

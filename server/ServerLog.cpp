// The daily log writer.
#include "server/ServerLog.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "util/HxFormat.h"
#include "util/HxLog.h"
#include "util/HxOsPath.h"
#include "util/HxWideText.h"

namespace {

std::mutex g_prefixLock;
std::u16string g_prefix;
std::atomic<int> g_level{1};

std::tm RealNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

int RealOpen(const char* osPath) {
  return ::open(osPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

// 1 to 64 ms, varying between threads so that colliding writers spread out.
void RealSleep(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

std::atomic<ServerLogClock> g_clock{&RealNow};
std::atomic<ServerLogOpener> g_opener{&RealOpen};
std::atomic<ServerLogSleeper> g_sleeper{&RealSleep};

int RetryPause() {
  thread_local std::minstd_rand generator(static_cast<unsigned>(
      std::hash<std::thread::id>()(std::this_thread::get_id()) ^
      static_cast<size_t>(std::chrono::steady_clock::now().time_since_epoch().count())));
  return static_cast<int>(generator() & 63) + 1;
}

// The user the process runs as; it does not change while the process lives.
const std::string& UserName() {
  static const std::string name = [] {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<size_t>(size > 0 ? size : 16384));
    passwd entry{};
    passwd* found = nullptr;
    std::string out;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
      out = found->pw_name;
    if (out.size() > 1023) out.resize(1023);
    return HxLogEscape(out);
  }();
  return name;
}

// Writes all of `line` with one call; a short write on a regular file only
// happens when the disk is full, and then the rest is given up.
void WriteWhole(int fd, const std::string& line) {
  ssize_t n;
  do {
    n = ::write(fd, line.data(), line.size());
  } while (n < 0 && errno == EINTR);
}

// The day's file stays open between lines: a line costs one look at the
// path and one write. The file is opened again when the day (or the prefix)
// names another file, when the path no longer leads to the open file (moved
// away or removed by a rotation: the new lines go to a file of that name
// again, as when every line opened it), and when the opener is replaced.
struct KeptLog {
  std::u16string name;
  std::string osPath;
  ServerLogOpener opener = nullptr;
  int fd = -1;
  dev_t dev = 0;
  ino_t ino = 0;

  void Close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    name.clear();
  }
  // Whether the open file is still the one the path names.
  bool Serves(const std::u16string& want, ServerLogOpener current) const {
    if (fd < 0 || opener != current || name != want) return false;
    struct stat st;
    return ::stat(osPath.c_str(), &st) == 0 && st.st_dev == dev && st.st_ino == ino;
  }
};

std::mutex g_keptLock;
KeptLog g_kept;  // under g_keptLock

void CloseKeptLog() {
  std::lock_guard<std::mutex> hold(g_keptLock);
  g_kept.Close();
}

}  // namespace

void ServerLogSetPrefix(const std::u16string& prefix) {
  {
    std::lock_guard<std::mutex> lock(g_prefixLock);
    g_prefix = prefix;
  }
  CloseKeptLog();  // the old prefix's file is written no more
}

std::u16string ServerLogPrefix() {
  std::lock_guard<std::mutex> lock(g_prefixLock);
  return g_prefix;
}

void ServerLogSetLevel(int level) { g_level.store(level); }
int ServerLogLevel() { return g_level.load(); }

void ServerLogSetClock(ServerLogClock clock) { g_clock.store(clock ? clock : &RealNow); }
void ServerLogSetOpener(ServerLogOpener opener) { g_opener.store(opener ? opener : &RealOpen); }
void ServerLogSetSleeper(ServerLogSleeper sleeper) { g_sleeper.store(sleeper ? sleeper : &RealSleep); }

std::u16string ServerLogUsablePrefix(const std::u16string& prefix, std::string* note) {
  note->clear();
  const std::string os = HxOsPath(prefix);
  if (os.empty()) return prefix;
  const size_t slash = os.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : os.substr(0, slash);
  std::error_code error;
  if (std::filesystem::is_directory(folder, error)) return prefix;
  if (std::filesystem::create_directories(folder, error) || std::filesystem::is_directory(folder, error)) {
    *note = "the log folder " + folder + " was missing: made it";
    return prefix;
  }
  const std::string reason = error.message();
  std::string temp = std::filesystem::temp_directory_path(error).string();
  if (temp.empty()) temp = "/tmp";
  if (temp.back() != '/') temp += '/';
  const std::string name = slash == std::string::npos ? os : os.substr(slash + 1);
  *note = "the log folder " + folder + " is missing and cannot be made (" + reason + "): logging to " + temp + name +
          "KvtSv1-<date>.log instead";
  return HxU16FromUtf8(temp + name);
}

std::u16string ServerLogFileName(const std::tm& local) {
  return HxFormat(u"%sKvtSv1-%04d-%02d-%02d.log", ServerLogPrefix().c_str(), local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
}

void WriteLogText(const std::u16string& message) {
  const std::u16string prefix = ServerLogPrefix();
  if (prefix.empty()) return;
  // One reading of the clock names the file and stamps the line.
  const std::tm now = g_clock.load()();
  const std::u16string name = ServerLogFileName(now);
  const ServerLogOpener opener = g_opener.load();

  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d ", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday,
                now.tm_hour, now.tm_min, now.tm_sec);
  std::string text = HxUtf8FromU16(message);
  auto line = [&stamp, &text] { return stamp + UserName() + ' ' + HxLogEscape(text) + "\r\n"; };
  {
    std::lock_guard<std::mutex> hold(g_keptLock);
    if (g_kept.Serves(name, opener)) return WriteWhole(g_kept.fd, line());
  }

  // Opened outside the lock: the attempts' pauses hold up no other line.
  const std::string osPath = HxOsPath(name);
  int fd = -1;
  for (int attempt = 0; attempt < kServerLogOpenAttempts; ++attempt) {
    fd = osPath.empty() ? -1 : opener(osPath.c_str());
    if (fd >= 0) break;
    text += '@';
    if (attempt + 1 < kServerLogOpenAttempts) g_sleeper.load()(RetryPause());
  }
  if (fd < 0) return;
  WriteWhole(fd, line());
  struct stat st;
  std::lock_guard<std::mutex> hold(g_keptLock);
  if (::fstat(fd, &st) != 0 || g_kept.Serves(name, opener) || ServerLogPrefix() != prefix) {
    ::close(fd);  // another line kept its own, or the prefix changed meanwhile
    return;
  }
  g_kept.Close();
  g_kept = KeptLog{name, osPath, opener, fd, st.st_dev, st.st_ino};
}

void server_log::WriteLogArgs(const char16_t* format, ...) {
  if (!format || ServerLogPrefix().empty()) return;
  va_list ap;
  va_start(ap, format);
  const std::u16string message = HxFormatV(format, ap);
  va_end(ap);
  WriteLogText(message);
}

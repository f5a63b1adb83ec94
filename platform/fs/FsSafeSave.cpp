/*
 * Replaces files by writing a temporary file in the target's own folder, syncing it and renaming
 * it over the target. FsSafeSave holds the descriptor and the temporary name from Begin to Commit,
 * and Abort clears both when a save ends early. The FsSaveFile overloads run that sequence in one
 * call, while FsPlaceFile does the last steps for a file made elsewhere. FsChangeInPlace instead
 * patches bytes inside the existing file, and FsChangeLock holds an flock as long as its object
 * lives.
 */
#include "platform/fs/FsSafeSave.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace {

// Longest part of the target's name kept in the temporary name, so that the
// temporary name stays within the file system's limit of 255 bytes.
constexpr size_t kTempNameCut = 200;

// The folder part of a path with its trailing '/', empty for the current folder.
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  // The slash stays so that folder and name join as they are: "a/b.txt" gives "a/", and "/x" gives
  // "/" rather than the empty string of the current folder.
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Makes the rename durable. A folder that cannot be synced (some file
// systems refuse) does not undo a rename that has happened.
void SyncFolderOf(const std::string& path) {
  std::string folder = FolderOf(path);
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Removes a file with errno kept for the caller.
void RemoveKeepingErrno(const std::string& path) {
  int saved = errno;
  ::unlink(path.c_str());
  errno = saved;
}

}  // namespace

mode_t FsNewFileMode() {
  // Read without changing it: umask() would have to set it and put it back,
  // which races with other threads creating files.
  mode_t mask = 022;
  if (FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
      unsigned value = 0;
      if (std::sscanf(line, "Umask: %o", &value) == 1) {
        mask = static_cast<mode_t>(value);
        break;
      }
    }
    std::fclose(f);
  }
  // When /proc cannot be read or has no Umask line, the mask is still 022 and the answer is 0644.
  return 0666 & ~mask;
}

bool FsWriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // A write that takes nothing sets no errno and could repeat forever, so it is turned into an
    // I/O error.
    if (n == 0) {
      errno = EIO;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void FsGiveAccess(int fd, const std::string& target, const FsSaveOptions& options) {
  struct stat st;
  if (options.keepOldAccess && !target.empty() && ::stat(target.c_str(), &st) == 0) {
    // The owner first (changing it clears set-id bits); without privileges
    // only the group may be kept.
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
      [[maybe_unused]] int ignored = ::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
    }
    ::fchmod(fd, st.st_mode & 07777);
  } else {
    ::fchmod(fd, options.mode >= 0 ? static_cast<mode_t>(options.mode) : FsNewFileMode());
  }
}

bool FsPlaceFile(const std::string& temp, const std::string& target) {
  int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  // The sync must precede the rename, or a crash could leave the target's name on data that never
  // reached the disk.
  if (::fsync(fd) != 0) {
    int saved = errno;
    ::close(fd);
    errno = saved;
    return false;
  }
  ::close(fd);
  if (::rename(temp.c_str(), target.c_str()) != 0) return false;
  SyncFolderOf(target);
  return true;
}

bool FsChangeInPlace(const std::string& target, std::string_view expected, size_t offset, std::string_view bytes,
                     struct stat* after) {
  constexpr size_t kSectorBytes = 512;
  // The last changed byte is compared, not the one after it: two bytes at offset 510 end at 511
  // and pass, three end at 512 and are refused.
  if (bytes.empty() || offset + bytes.size() > expected.size() ||
      offset / kSectorBytes != (offset + bytes.size() - 1) / kSectorBytes)
    return false;
  const int fd = ::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat before;
  std::string now(expected.size() + 1, '\0');  // one more: a file grown since shows
  // The write stands last in the chain, so it runs only after type, link count and whole content
  // have matched. A file with a second name is refused because a write here would show under both
  // names, where a rename changes one.
  bool ok = ::fstat(fd, &before) == 0 && S_ISREG(before.st_mode) && before.st_nlink == 1 &&
            ::pread(fd, now.data(), now.size(), 0) == static_cast<ssize_t>(expected.size()) &&
            std::string_view(now).substr(0, expected.size()) == expected &&
            ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) == static_cast<ssize_t>(bytes.size());
  struct stat written;
  if (ok && ::fstat(fd, &written) == 0 &&
      (written.st_mtim.tv_sec < before.st_mtim.tv_sec ||
       (written.st_mtim.tv_sec == before.st_mtim.tv_sec && written.st_mtim.tv_nsec <= before.st_mtim.tv_nsec))) {
    timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
    // A stamp at 999999999 ns carries into the next second, because futimens refuses a nanosecond
    // field of 1000000000.
    if (++times[1].tv_nsec == 1000000000) times[1] = {times[1].tv_sec + 1, 0};
    ok = ::futimens(fd, times) == 0;
  }
  // The status is taken last, so that `after` holds the moved stamp.
  ok = ok && ::fdatasync(fd) == 0 && ::fstat(fd, after) == 0;
  const int saved = errno;
  ::close(fd);
  errno = saved;
  return ok;
}

FsChangeLock::FsChangeLock(Opened opened) : m_fd(opened.fd) {
  if (m_fd < 0) return;
  int rc;
  while ((rc = ::flock(m_fd, LOCK_EX)) != 0 && errno == EINTR) {
  }
  if (rc != 0) {
    ::close(m_fd);
    m_fd = -1;
  }
}

FsChangeLock::FsChangeLock(const std::string& target)
    : FsChangeLock(Opened{::open((target + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)}) {}

FsChangeLock FsChangeLock::OfFolder(const std::string& folder) {
  return FsChangeLock(Opened{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)});
}

// The lock goes with the descriptor. The ".lock" file stays: were it removed, a waiter on the old
// file and a newcomer on a fresh one could both hold a lock.
FsChangeLock::~FsChangeLock() {
  if (m_fd >= 0) ::close(m_fd);
}

FsSafeSave::~FsSafeSave() { Abort(); }

bool FsSafeSave::Begin(const std::string& target, const FsSaveOptions& options) {
  Abort();
  if (target.empty() || target.back() == '/') {
    errno = target.empty() ? ENOENT : EISDIR;
    return false;
  }
  std::string folder = FolderOf(target);
  std::string name = target.substr(folder.size()).substr(0, kTempNameCut);
  static const char kSuffix[] = ".tmp";
  // With the name cut to 200 bytes the longest result is 1 + 200 + 1 + 6 + 4 = 212 bytes. The
  // folder is the target's because rename cannot cross file systems.
  std::string pattern = folder + "." + name + "-XXXXXX" + kSuffix;
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  int fd = ::mkostemps(buf.data(), sizeof kSuffix - 1, O_CLOEXEC);
  if (fd < 0) return false;
  m_fd = fd;
  m_temp = buf.data();
  m_target = target;
  m_options = options;
  return true;
}

bool FsSafeSave::Write(const void* data, size_t size) {
  if (m_fd < 0) {
    errno = EBADF;
    return false;
  }
  return FsWriteAll(m_fd, data, size);
}

bool FsSafeSave::Commit() {
  if (m_fd < 0) {
    errno = EBADF;
    return false;
  }
  // Until here the file has the 0600 that mkostemps gave it. The access is set before the fsync so
  // that one sync covers content and mode.
  FsGiveAccess(m_fd, m_target, m_options);
  if (::fsync(m_fd) != 0) {
    Abort();
    return false;
  }
  int fd = m_fd;
  // Cleared before the close, since on Linux a failed close has still released the number and
  // Abort must not close it again.
  m_fd = -1;
  if (::close(fd) != 0 || ::rename(m_temp.c_str(), m_target.c_str()) != 0) {
    RemoveKeepingErrno(m_temp);
    m_temp.clear();
    return false;
  }
  // The temporary name no longer belongs to this save, so the destructor's Abort must find nothing
  // to remove.
  m_temp.clear();
  SyncFolderOf(m_target);
  return true;
}

void FsSafeSave::Abort() {
  if (m_fd >= 0) {
    int saved = errno;
    ::close(m_fd);
    errno = saved;
    m_fd = -1;
  }
  if (!m_temp.empty()) RemoveKeepingErrno(m_temp);
  m_temp.clear();
}

bool FsSaveFile(const std::string& target, std::string_view bytes, const FsSaveOptions& options) {
  return FsSaveFile(target, [bytes](int fd) { return FsWriteAll(fd, bytes.data(), bytes.size()); }, options);
}

bool FsSaveFile(const std::string& target, const std::function<bool(int fd)>& write, const FsSaveOptions& options) {
  FsSafeSave save;
  if (!save.Begin(target, options)) return false;
  if (!write(save.Fd())) {
    save.Abort();
    return false;
  }
  return save.Commit();
}

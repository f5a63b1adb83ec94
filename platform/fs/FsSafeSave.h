// Replacing a file safely, the one way every saver of the system writes a
// file: the new content goes into a temporary file beside the target (made
// with mkstemp, so the name is never shared), is written out in full and
// synced, takes the old file's mode (and owner, where the process may give
// it), and is renamed over the target in one step; then the folder is synced.
// After any failure the temporary file is gone and the target is as it was.
// Paths are the operating system's (UTF-8).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

// Where the new file's mode bits come from.
struct FsSaveOptions {
  // Take the mode bits and owner of the file being replaced, when there is one.
  bool keepOldAccess = true;
  // The mode when nothing is kept; -1 is a newly created file's (0666 less the umask).
  int mode = -1;
};

// A file written under a temporary name beside its target. Destroyed before
// Commit, it leaves the target untouched and removes the temporary file.
class FsSafeSave {
public:
  FsSafeSave() = default;
  ~FsSafeSave();
  FsSafeSave(const FsSafeSave&) = delete;
  FsSafeSave& operator=(const FsSafeSave&) = delete;

  // Makes the temporary file, open for reading and writing; false (errno
  // set) when the target's folder takes no new file.
  bool Begin(const std::string& target, const FsSaveOptions& options = {});
  // The temporary file's descriptor, -1 outside Begin..Commit.
  int Fd() const { return m_fd; }
  const std::string& TempPath() const { return m_temp; }
  // All of the bytes at the file's position.
  bool Write(const void* data, size_t size);
  // Syncs the file, gives it its access, renames it over the target and syncs
  // the folder. false (errno set): the target is as it was, the temporary file gone.
  bool Commit();
  // Closes and removes the temporary file; errno is kept.
  void Abort();

private:
  int m_fd = -1;
  std::string m_temp, m_target;
  FsSaveOptions m_options;
};

// For a file that is read, changed and saved whole by several processes: an
// exclusive lock of the file `target` + ".lock" beside it (made, mode 0600,
// when missing), held for the life of the object. Held from the read to the
// rename, it keeps another holder from saving over a change it has not read.
// A folder that takes no file gives no lock (and no save either).
// OfFolder locks a folder itself instead, for a folder whose every file is
// data (a cache): no lock file is made; a folder that cannot be opened gives
// no lock. Either waits as long as another holder keeps the lock.
class FsChangeLock {
public:
  explicit FsChangeLock(const std::string& target);
  static FsChangeLock OfFolder(const std::string& folder);
  ~FsChangeLock();
  FsChangeLock(const FsChangeLock&) = delete;
  FsChangeLock& operator=(const FsChangeLock&) = delete;
  bool Held() const { return m_fd >= 0; }

private:
  struct Opened {
    int fd;
  };
  explicit FsChangeLock(Opened opened);
  int m_fd = -1;
};

// The whole save in one call, from a buffer or from a writer that gets the
// temporary file's descriptor and answers false to abandon the save.
bool FsSaveFile(const std::string& target, std::string_view bytes, const FsSaveOptions& options = {});
bool FsSaveFile(const std::string& target, const std::function<bool(int fd)>& write,
                const FsSaveOptions& options = {});

// The steps, for savers that make their temporary file themselves.
// All of the bytes, over short writes and interrupted calls.
bool FsWriteAll(int fd, const void* data, size_t size);
// Gives the open file `fd` the access the options ask for, taken from
// `target` (the file it will replace). Failures are not reported.
void FsGiveAccess(int fd, const std::string& target, const FsSaveOptions& options = {});
// Syncs the finished file `temp` and renames it over `target`, then syncs the
// folder. On failure (errno set) `temp` stays where it is.
bool FsPlaceFile(const std::string& temp, const std::string& target);
// The mode bits of a newly created file: 0666 less the process's umask.
mode_t FsNewFileMode();

// The file `target` changed where it stands, for a small change that a
// replacement would make as well: when the file (a regular file of that one
// name, not reached through a link) holds exactly `expected`, its bytes from
// `offset` become `bytes` and its data is synced. The changed bytes must lie
// within one disk sector, which a disk writes whole or not at all. The
// file's modification time always moves on (by a nanosecond when the clock
// has not), so that each version has a stamp of its own. The file's status
// afterwards goes to `after`. false: the file is to be replaced instead
// (it was not as expected, the range spans two sectors, or a call failed).
bool FsChangeInPlace(const std::string& target, std::string_view expected, size_t offset, std::string_view bytes,
                     struct stat* after);

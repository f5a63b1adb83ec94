#include "util/HxOsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/win/WinFileView.h"
#include "util/HxRoad.h"
#include "util/HxWideText.h"

namespace {

constexpr off_t kShareBase = static_cast<off_t>(0x7FFFFFFF00000000LL);
enum { kReadAccess = 0, kWriteAccess = 1, kDenyRead = 2, kDenyWrite = 3 };

bool LockByte(int fd, int which) {
  struct flock fl {};
  fl.l_type = F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kShareBase + which;
  fl.l_len = 1;
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// Whether another open of the file holds the byte (any lock conflicts with a
// write-lock probe).
bool HeldElsewhere(int fd, int which) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kShareBase + which;
  fl.l_len = 1;
  if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

}  // namespace

long HxOsErrorFromErrno(int err) {
  switch (err) {
    case ENOENT: return HxErrFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG: return HxErrPathNotFound;
    case EMFILE:
    case ENFILE: return HxErrTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return HxErrAccessDenied;
    case EBADF: return HxErrInvalidHandle;
    case EEXIST: return HxErrFileExists;
    case ENOSPC:
    case EDQUOT: return HxErrDiskFull;
    default: return HxErrGeneric;
  }
}

std::u16string HxOsErrorText(long winError) {
  switch (winError) {
    case HxErrFileNotFound: return u"The system cannot find the file specified.";
    case HxErrPathNotFound: return u"The system cannot find the path specified.";
    case HxErrTooManyOpenFiles: return u"The system cannot open the file.";
    case HxErrAccessDenied: return u"Access is denied.";
    case HxErrInvalidHandle: return u"The handle is invalid.";
    case HxErrSharingViolation: return u"The process cannot access the file because it is being used by another process.";
    case HxErrLockViolation: return u"The process cannot access the file because another process has locked a portion of the file.";
    case HxErrHandleEof: return u"Reached the end of the file.";
    case HxErrFileExists: return u"The file exists.";
    case HxErrDiskFull: return u"There is not enough space on the disk.";
    default: return u"A device attached to the system is not functioning.";
  }
}

namespace {

// Takes the sharing locks of a freshly opened descriptor and truncates it for
// CreateAlways; closes it and answers -1 on a conflict or a failure.
int ShareAndTruncate(int fd, bool lockable, unsigned access, unsigned deny, HxOsCreate create, long* winError) {
  // Lock first, then look for a conflicting holder: of two racing openers at
  // least one sees the other.
  bool ok = true;
  unsigned a = lockable ? access : 0, d = lockable ? deny : 0;
  if (a & HxOsAccessRead) ok = ok && LockByte(fd, kReadAccess);
  if (a & HxOsAccessWrite) ok = ok && LockByte(fd, kWriteAccess);
  if (d & HxOsDenyRead) ok = ok && LockByte(fd, kDenyRead);
  if (d & HxOsDenyWrite) ok = ok && LockByte(fd, kDenyWrite);
  if (ok && (a & HxOsAccessRead) && HeldElsewhere(fd, kDenyRead)) ok = false;
  if (ok && (a & HxOsAccessWrite) && HeldElsewhere(fd, kDenyWrite)) ok = false;
  if (ok && (d & HxOsDenyRead) && HeldElsewhere(fd, kReadAccess)) ok = false;
  if (ok && (d & HxOsDenyWrite) && HeldElsewhere(fd, kWriteAccess)) ok = false;
  if (!ok) {
    ::close(fd);
    *winError = HxErrSharingViolation;
    return -1;
  }
  // A file this process shows through views is copied out of them before
  // it is cut or written.
  if (access & HxOsAccessWrite) WinFileViewsDetach(fd);
  if (create == HxOsCreateAlways && (access & HxOsAccessWrite) && ::ftruncate(fd, 0) != 0) {
    *winError = HxOsErrorFromErrno(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int HxOsOpen(const std::string& osPath, unsigned access, unsigned deny, HxOsCreate create, long* winError) {
  *winError = 0;
  if (osPath.empty()) {
    *winError = HxErrPathNotFound;
    return -1;
  }
  int oflags = O_CLOEXEC;
  // Write access opens for reading too, so that the sharing locks (read locks)
  // can be taken; a file that may only be written is opened without them.
  bool lockable = true;
  oflags |= (access & HxOsAccessWrite) ? O_RDWR : O_RDONLY;
  if (create != HxOsOpenExisting) oflags |= O_CREAT;
  // A road name opens beneath the road's folder descriptor (util/HxRoad.h).
  int fd = HxRoadOpenName(osPath, oflags, 0666);
  if (fd < 0 && errno == EACCES && (access & HxOsAccessWrite) && !(access & HxOsAccessRead)) {
    fd = HxRoadOpenName(osPath, (oflags & ~O_RDWR) | O_WRONLY, 0666);
    lockable = false;
  }
  if (fd < 0) {
    *winError = HxOsErrorFromErrno(errno);
    return -1;
  }
  return ShareAndTruncate(fd, lockable, access, deny, create, winError);
}

int HxOsOpenNoFollow(const std::string& osFolder, const std::string& name, unsigned access, unsigned deny,
                     HxOsCreate create, bool exclusive, long* winError) {
  *winError = 0;
  if (osFolder.empty() || name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos) {
    *winError = HxErrPathNotFound;
    return -1;
  }
  // The folder held as checked, never through a link swapped in on the way.
  const int dir = HxRoadOpenFolderName(osFolder);
  if (dir < 0) {
    *winError = errno == ENOENT || errno == ENOTDIR ? HxErrPathNotFound : HxOsErrorFromErrno(errno);
    return -1;
  }
  int oflags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | ((access & HxOsAccessWrite) ? O_RDWR : O_RDONLY);
  if (create != HxOsOpenExisting) oflags |= O_CREAT | (exclusive ? O_EXCL : 0);
  int fd = ::openat(dir, name.c_str(), oflags, exclusive ? 0600 : 0666);
  const int openError = errno;
  ::close(dir);
  if (fd < 0) {
    // A symbolic link in the name's place is refused as access denied.
    *winError = openError == ELOOP ? HxErrAccessDenied : HxOsErrorFromErrno(openError);
    return -1;
  }
  // Only a regular file: never a device or a pipe planted under the name
  // (opened without blocking so that a pipe cannot hold the caller).
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    *winError = HxErrAccessDenied;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return ShareAndTruncate(fd, true, access, deny, create, winError);
}

/*
 * Carries CFile's disk access over POSIX descriptors and turns failures into CFileException. An
 * open goes through OpenHandle, which translates the access, sharing and creation flags and
 * remembers the system path; CloseHandle ends it, whether reached from Close, Abort or the
 * destructor. ThrowOsError and Throw store a thread-local record before they throw, so
 * HxFileFailureText can still give the reason after the exception was caught. Write also marks the
 * thread's HxWriteWatch objects on its descriptor.
 */
#include "util/HxFileBase.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/win/WinTime.h"
#include "util/HxFileFailure.h"
#include "util/HxOsFile.h"
#include "util/HxOsPath.h"
#include "util/HxWideText.h"

int CFileException::OsErrorToException(long osError) {
  switch (osError) {
    case 0: return none;
    case HxErrFileNotFound: return fileNotFound;
    case HxErrPathNotFound: return badPath;
    case HxErrTooManyOpenFiles: return tooManyOpenFiles;
    case HxErrAccessDenied: return accessDenied;
    case HxErrInvalidHandle: return invalidFile;
    case HxErrSharingViolation: return sharingViolation;
    case HxErrLockViolation: return lockViolation;
    case HxErrHandleEof: return endOfFile;
    case HxErrFileExists: return accessDenied;
    case HxErrDiskFull: return diskFull;
    default: return genericException;
  }
}

namespace {

thread_local HxFileFailure t_lastFailure;

// Keeps what is thrown as this thread's last failure; the system's error of
// the failed call when it is the one the error was made from.
void Record(int cause, long osError, const std::u16string& fileName) {
  // errno is read first, since the conversion and the string copy below may change it.
  const int err = errno;
  // Cause 0 means that nothing was recorded, so a throw made from error 0 is stored as generic.
  t_lastFailure.cause = cause == CFileException::none ? CFileException::genericException : cause;
  t_lastFailure.osError = osError;
  // A write that fails with ENOSPC throws the converted code; the same conversion matches it here,
  // so ENOSPC is kept for strerror. An errno that converts to something else than a given osError
  // is a leftover and is stored as 0.
  t_lastFailure.systemError = err != 0 && (osError == -1 || osError == HxOsErrorFromErrno(err)) ? err : 0;
  t_lastFailure.fileName = fileName;
}

thread_local HxWriteWatch* t_watches = nullptr;  // the innermost watch of this thread

}  // namespace

// Watches form a stack through m_outer, so they must end on the thread that made them and in
// reverse order; otherwise t_watches would be left pointing at a dead one.
HxWriteWatch::HxWriteWatch(int fd) : m_fd(fd), m_outer(t_watches) { t_watches = this; }
HxWriteWatch::~HxWriteWatch() { t_watches = m_outer; }

void HxNoteWriteFailure(int fd) {
  for (HxWriteWatch* w = t_watches; w; w = w->m_outer)
    if (w->m_fd == fd) w->m_failed = true;
}

void HxClearFileFailure() { t_lastFailure = HxFileFailure{}; }

HxFileFailure HxLastFileFailure() { return t_lastFailure; }

std::u16string HxFileFailureText() {
  const HxFileFailure& f = t_lastFailure;
  if (f.cause == 0) return {};
  if (f.systemError) return HxU16FromUtf8(std::strerror(f.systemError));
  // Write raises diskFull with osError -1 when the system accepts 0 bytes, so this cause needs its
  // text before osError is looked at.
  if (f.cause == CFileException::diskFull) return HxOsErrorText(HxErrDiskFull);
  return f.osError > 0 ? HxOsErrorText(f.osError) : u"the file could not be written";
}

void CFileException::ThrowOsError(long osError, const std::u16string& fileName) {
  Record(OsErrorToException(osError), osError, fileName);
  throw CFileException(OsErrorToException(osError), osError, fileName);
}

void CFileException::Throw(int cause, long osError, const std::u16string& fileName) {
  Record(cause, osError, fileName);
  throw CFileException(cause, osError, fileName);
}

CFile::~CFile() {
  if (m_hFile >= 0 && m_bCloseOnDelete) CloseHandle();
}

std::u16string CFile::GetFileName() const {
  size_t cut = m_strFileName.find_last_of(u"\\/:");
  return cut == std::u16string::npos ? m_strFileName : m_strFileName.substr(cut + 1);
}

std::u16string CFile::GetFileTitle() const {
  std::u16string name = GetFileName();
  size_t dot = name.rfind(u'.');
  return dot == std::u16string::npos ? name : name.substr(0, dot);
}

// Overwrites the old descriptor without closing it, so an open file must be closed first. A failed
// open is answered with FALSE, SetLastError and the optional error object, not with a throw.
BOOL CFile::OpenHandle(const std::u16string& fileName, unsigned flags, bool deleteOnClose, CFileException* error) {
  m_hFile = -1;
  m_bCloseOnDelete = false;
  m_bDeleteOnClose = false;
  m_strFileName = fileName;
  unsigned access = 0;
  switch (flags & 3) {
    case modeRead: access = HxOsAccessRead; break;
    case modeWrite: access = HxOsAccessWrite; break;
    case modeReadWrite: access = HxOsAccessRead | HxOsAccessWrite; break;
    default: access = 0; break;
  }
  unsigned deny = HxOsDenyRead | HxOsDenyWrite;
  // The sharing mode is a number in these bits, not a set of flags: shareDenyRead, 0x30, contains
  // the bits of 0x10 and 0x20. shareCompat and shareExclusive keep both denials.
  switch (flags & 0x70) {
    case shareDenyWrite: deny = HxOsDenyWrite; break;
    case shareDenyRead: deny = HxOsDenyRead; break;
    case shareDenyNone: deny = 0; break;
    default: break;
  }
  HxOsCreate create = HxOsOpenExisting;
  // modeNoTruncate counts only together with modeCreate: 0x3000 gives HxOsOpenAlways, 0x1000 alone
  // gives HxOsCreateAlways.
  if (flags & modeCreate) create = (flags & modeNoTruncate) ? HxOsOpenAlways : HxOsCreateAlways;
  long err = 0;
  int fd = -1;
  if (flags & osNoFollow) {
    // The last name is converted apart from its folder, so that HxOsPath does not touch it.
    // osCreateNew has an effect on this branch only.
    const size_t cut = fileName.find_last_of(u"\\/");
    const std::string folder = cut == std::u16string::npos ? std::string(".") : HxOsPath(fileName.substr(0, cut + 1));
    const std::string name = HxUtf8FromU16(cut == std::u16string::npos ? fileName : fileName.substr(cut + 1));
    m_osPath = folder.empty() ? std::string() : (folder.back() == '/' ? folder : folder + "/") + name;
    fd = HxOsOpenNoFollow(folder, name, access, deny, create, (flags & osCreateNew) != 0, &err);
  } else {
    m_osPath = HxOsPath(fileName);
    fd = HxOsOpen(m_osPath, access, deny, create, &err);
  }
  if (fd < 0) {
    SetLastError(static_cast<DWORD>(err));
    if (error) *error = CFileException(CFileException::OsErrorToException(err), err, fileName);
    return FALSE;
  }
  m_hFile = fd;
  m_bCloseOnDelete = true;
  m_bDeleteOnClose = deleteOnClose;
  return TRUE;
}

long CFile::CloseHandle() {
  if (m_hFile < 0) return 0;
  // The close error is converted before unlink can overwrite errno. The fields are reset even when
  // close fails, so a second call returns 0 and does nothing.
  long err = ::close(m_hFile) == 0 ? 0 : HxOsErrorFromErrno(errno);
  if (m_bDeleteOnClose && !m_osPath.empty()) ::unlink(m_osPath.c_str());
  m_hFile = -1;
  m_bCloseOnDelete = false;
  m_bDeleteOnClose = false;
  return err;
}

BOOL CFile::Open(const char16_t* fileName, unsigned openFlags, CFileException* error) {
  return OpenHandle(fileName ? fileName : u"", openFlags, false, error);
}

uint64_t CFile::GetPosition() const {
  off_t p = m_hFile >= 0 ? ::lseek(m_hFile, 0, SEEK_CUR) : -1;
  if (p < 0) CFileException::ThrowOsError(HxOsErrorFromErrno(m_hFile >= 0 ? errno : EBADF), m_strFileName);
  return static_cast<uint64_t>(p);
}

uint64_t CFile::Seek(int64_t offset, unsigned from) {
  int whence = from == current ? SEEK_CUR : from == end ? SEEK_END : SEEK_SET;
  off_t p = m_hFile >= 0 ? ::lseek(m_hFile, offset, whence) : -1;
  if (p < 0) CFileException::ThrowOsError(m_hFile >= 0 ? HxErrGeneric : HxErrInvalidHandle, m_strFileName);
  return static_cast<uint64_t>(p);
}

void CFile::SetLength(uint64_t newLength) {
  if (m_hFile < 0 || ::ftruncate(m_hFile, static_cast<off_t>(newLength)) != 0)
    CFileException::ThrowOsError(m_hFile >= 0 ? HxOsErrorFromErrno(errno) : HxErrInvalidHandle, m_strFileName);
}

uint64_t CFile::GetLength() const {
  struct stat st;
  if (m_hFile < 0 || ::fstat(m_hFile, &st) != 0)
    CFileException::ThrowOsError(m_hFile >= 0 ? HxOsErrorFromErrno(errno) : HxErrInvalidHandle, m_strFileName);
  return static_cast<uint64_t>(st.st_size);
}

unsigned CFile::Read(void* buffer, unsigned count) {
  if (count == 0) return 0;
  unsigned done = 0;
  // One read may deliver less than asked, so the loop goes on; a result below count therefore
  // means that the end of the file was reached.
  while (done < count) {
    ssize_t n = ::read(m_hFile, static_cast<char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) CFileException::ThrowOsError(HxOsErrorFromErrno(errno), m_strFileName);
    if (n == 0) break;
    done += static_cast<unsigned>(n);
  }
  return done;
}

void CFile::Write(const void* buffer, unsigned count) {
  if (count == 0) return;
  unsigned done = 0;
  while (done < count) {
    ssize_t n = ::write(m_hFile, static_cast<const char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    // Marked before the throw, so that the watch knows of the failure even if a caller swallows
    // the exception. Bytes taken in earlier rounds stay written.
    if (n <= 0) HxNoteWriteFailure(m_hFile);
    if (n < 0) CFileException::ThrowOsError(HxOsErrorFromErrno(errno), m_strFileName);
    if (n == 0) CFileException::Throw(CFileException::diskFull, -1, m_strFileName);
    done += static_cast<unsigned>(n);
  }
}

void CFile::Abort() {
  CloseHandle();
  m_strFileName.clear();
}

void CFile::Flush() {
  if (m_hFile < 0) return;
  if (::fdatasync(m_hFile) != 0 && errno != EINVAL && errno != EROFS)
    CFileException::ThrowOsError(HxOsErrorFromErrno(errno), m_strFileName);
}

void CFile::Close() {
  // The handle is already given up when this throws, so the destructor does not close it again.
  long err = CloseHandle();
  if (err) CFileException::ThrowOsError(err, m_strFileName);
}

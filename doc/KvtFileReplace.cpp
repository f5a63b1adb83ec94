#include "doc/KvtFileReplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fs/FsSafeSave.h"
#include "util/HxFile.h"
#include "util/HxFileOps.h"
#include "util/HxFileTemp.h"
#include "util/HxOsPath.h"
#include "util/HxPath.h"

// The access lists of the old file, as far as this system has them: mode
// bits and owner. A new file gets the mode of a freshly created one, since
// mkstemp made the temporary file private.
void KvtKeepFileAccess(const std::u16string& target, const std::u16string& written) {
  std::string to = HxOsPath(written);
  if (to.empty()) return;
  int fd = ::open(to.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  FsGiveAccess(fd, HxOsPath(target));
  ::close(fd);
}

bool KvtPlaceFile(const std::u16string& temp, const std::u16string& target) {
  std::string from = HxOsPath(temp), to = HxOsPath(target);
  return !from.empty() && !to.empty() && FsPlaceFile(from, to);
}

std::u16string KvtMakeTempFileFor(const std::u16string& target, bool inTempFolder) {
  HxPathParts parts(target.c_str());
  if (!inTempFolder) {
    // Beside the target: a name only a save makes, which a sweep can tell
    // from the files around it, with the target's extension (the writers
    // choose a form by it).
    std::u16string folder = parts.GetFolder();
    if (folder.empty()) folder.push_back(u'.');
    return HxMakeSaveTempFile(folder, parts.Extension());
  }
  // In the temporary folder the name keeps the target's (an archive's
  // member is named after the file it packs).
  std::u16string prefix = parts.Name();
  prefix.push_back(u'-');
  return HxMakeTempFile(prefix, parts.Extension());
}

bool KvtCanReplace(const std::u16string& target, bool heldHere) {
  std::string os = HxOsPath(target);
  struct stat st;
  if (os.empty() || ::stat(os.c_str(), &st) != 0) return true;
  if (!(st.st_mode & S_IWUSR)) return false;
  if (heldHere) return true;
  // An exclusive open succeeds only when nobody else has the file open.
  HxFile probe;
  CFileException error;
  if (probe.Open(target.c_str(), CFile::modeRead | CFile::shareExclusive | CFile::typeBinary, &error)) return true;
  return error.m_cause != CFileException::sharingViolation;
}

void KvtRemoveFile(const std::u16string& path) {
  std::string os = HxOsPath(path);
  if (!os.empty()) ::unlink(os.c_str());
}

void KvtGenerationCopy::Make(const std::u16string& target, const std::u16string& copy) {
  std::string from = HxOsPath(target), to = HxOsPath(copy);
  if (from.empty() || to.empty() || !HxFileExists(target.c_str())) return;
  m_target = target;
  m_copy = copy;
  if (::link(from.c_str(), to.c_str()) == 0 ||
      (errno == EEXIST && ::unlink(to.c_str()) == 0 && ::link(from.c_str(), to.c_str()) == 0)) {
    m_state = kLinked;
  } else if (HxMoveFile(target.c_str(), copy.c_str())) {
    m_state = kMoved;
  }
}

void KvtGenerationCopy::Restore() {
  if (m_state == kLinked) {
    KvtRemoveFile(m_copy);
  } else if (m_state == kMoved) {
    HxMoveFile(m_copy.c_str(), m_target.c_str());
  }
  m_state = kNone;
}

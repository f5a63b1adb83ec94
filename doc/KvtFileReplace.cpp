#include "doc/KvtFileReplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "doc/KvtBase.h"
#include "doc/KvtLoadBeneath.h"
#include "platform/fs/FsSafeSave.h"
#include "util/HxFile.h"
#include "util/HxFileOps.h"
#include "util/HxFileTemp.h"
#include "util/HxOsPath.h"
#include "util/HxPath.h"
#include "util/HxRoad.h"
#include "util/HxWideText.h"

namespace {

// The system folder of a system path and its last name; the folder "." for a
// bare name, nothing when there is no last name.
bool SplitOsPath(const std::string& os, std::string& folder, std::string& name) {
  const size_t cut = os.rfind('/');
  name = cut == std::string::npos ? os : os.substr(cut + 1);
  if (os.empty() || name.empty() || name == "." || name == "..") return false;
  folder = cut == std::string::npos ? "." : cut == 0 ? "/" : os.substr(0, cut);
  return true;
}

KvtHomeFolder HomeOf(const std::string& osFolder, const struct stat& st) {
  KvtHomeFolder home;
  home.osFolder = osFolder;
  home.dev = static_cast<uint64_t>(st.st_dev);
  home.ino = static_cast<uint64_t>(st.st_ino);
  return home;
}

}  // namespace

std::u16string KvtRoadFolderName(const HxRoadFile& checked) {
  return checked.IsOpen() ? HxU16FromUtf8(HxRoadFdPath(checked.Folder()) + "/") : std::u16string();
}

std::u16string KvtWrittenFolderOf(const std::u16string& path) {
  std::u16string folder = HxPathParts(path.c_str()).GetFolder();
  if (!folder.empty() && folder.back() != u'\\' && folder.back() != u'/')
    folder += folder.find(u'\\') != std::u16string::npos ? u'\\' : u'/';
  return folder;
}

KvtHomeFolder KvtHomeFolderOf(const std::u16string& path) {
  std::string folder, name;
  struct stat st {};
  if (!SplitOsPath(HxOsPath(path), folder, name) || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return {};
  return HomeOf(folder, st);
}

KvtHomeFolder KvtHomeFolderHeld(int folder, const std::u16string& path) {
  std::string osFolder, name;
  struct stat st {};
  if (folder < 0 || !SplitOsPath(HxOsPath(path), osFolder, name) || ::fstat(folder, &st) != 0) return {};
  return HomeOf(osFolder, st);
}

KvtSaveFolder::KvtSaveFolder(const std::u16string& target, const KvtHomeFolder* home) {
  std::string name;
  if (!SplitOsPath(HxOsPath(target), m_osFolder, name)) return;
  const bool mustBeHome = home && home->Known() && home->osFolder == m_osFolder;
  // A name that stands for another folder on one try may stand for the home
  // folder again on the next (a link swapped in and out).
  constexpr int kTries = 8;
  for (int attempt = 0; attempt < kTries && m_fd < 0; ++attempt) {
    const int fd = HxRoadOpenFolderName(m_osFolder);
    if (fd < 0) {
      if (errno == ENOENT || errno == EACCES || errno == ENAMETOOLONG) break;
      continue;
    }
    struct stat st {};
    if (!mustBeHome ||
        (::fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_dev) == home->dev &&
         static_cast<uint64_t>(st.st_ino) == home->ino))
      m_fd = fd;
    else
      ::close(fd);
  }
  if (m_fd < 0) return;
  m_target = HxU16FromUtf8(HxRoadFdPath(m_fd) + "/" + name);
  m_written = KvtWrittenFolderOf(target);
}

KvtSaveFolder::~KvtSaveFolder() {
  if (m_fd >= 0) ::close(m_fd);
}

std::u16string KvtSaveFolder::AsWritten(const std::u16string& beneath) const {
  const size_t cut = beneath.find_last_of(u"/\\");
  return m_written + (cut == std::u16string::npos ? beneath : beneath.substr(cut + 1));
}

KvtHomeFolder KvtSaveFolder::Home() const {
  struct stat st {};
  if (m_fd < 0 || ::fstat(m_fd, &st) != 0) return {};
  return HomeOf(m_osFolder, st);
}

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

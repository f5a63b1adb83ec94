// KvtBase: the document's path, untitled state, file stamp and generation
// names. Paths are kept in their stored (Windows) form; only the file layer
// turns them into paths of this system.
#include "doc/KvtBase.h"

#include "util/HxFileOps.h"
#include "util/HxNumberedName.h"
#include "util/HxPath.h"
#include "util/HxPathOs.h"
#include "util/HxWideText.h"

namespace {

// A backup file ("name~bk~") never replaces a document's existing path; a
// name that is only "~bk~" does not count as one.
bool IsBackupFileName(const std::u16string& path) {
  HxPathParts parts(path.c_str());
  std::u16string_view name = parts.Name();
  // The size test comes first because size() - 4 would wrap around for a shorter name. The match
  // is case-sensitive, so "name~BK~" does not count.
  return name.size() > 4 && name.substr(name.size() - 4) == u"~bk~";
}

}  // namespace

// Empty while the untitled flag is set, even if m_strPathName still holds a path; GetPathNameRaw
// returns that one.
std::u16string KvtBase::GetPathName() const { return IsUntitled() ? std::u16string() : m_strPathName; }

void KvtBase::SetPathName(const std::u16string& path) {
  // Returns before the flag is touched too, so a refused backup name leaves the untitled state
  // alone. A document without a path does accept one.
  if (!path.empty() && !m_strPathName.empty() && IsBackupFileName(path)) return;
  m_strPathName = path;
  SetUntitled(m_strPathName.empty());
}

void KvtBase::MakePathAbsolute(const std::u16string& basePath) {
  std::u16string path = GetPathName();
  if (path.empty() || basePath.empty()) return;
  // Written straight to the member, bypassing SetPathName and its backup test.
  m_strPathName = HxCombinePath(path.c_str(), basePath.c_str());
}

void KvtBase::MakePathRelative(const std::u16string& basePath) {
  std::u16string path = GetPathName();
  if (path.empty() || basePath.empty()) return;
  m_strPathName = HxRelativePath(basePath.c_str(), 0, path.c_str(), 0);
}

std::u16string KvtBase::GetWorkFile() const { return Files().workFile; }
std::u16string KvtBase::GetPathNameRaw() const { return m_strPathName; }

BOOL KvtBase::IsUntitled() const { return m_bUntitled || m_strPathName.empty(); }

void KvtBase::SetUntitled(BOOL untitled) {
  // Done before the flag changes. GetLockMode(FALSE) reports only a lock really held, so a mode
  // asked for but refused stays in m_nLockMode.
  if (untitled && GetLockMode(FALSE) != KvtLockNone) UnlockFile();
  m_bUntitled = untitled ? 1 : 0;
}

BOOL KvtBase::SetFileStamp(const std::u16string& path) {
  if (path.empty()) {
    if (m_pFiles) {
      m_pFiles->stamp = 0;
      m_pFiles->stampPath.clear();
    }
    return TRUE;
  }
  uint64_t time = 0;
  // Nothing is stored until the time is read, so a failure keeps the previous stamp.
  if (!HxGetFileWriteTime(path.c_str(), &time)) return FALSE;
  FileState& files = EditFiles();
  files.stamp = time;
  files.stampPath = path;
  return TRUE;
}

BOOL KvtBase::IsFileChanged(const std::u16string& path) const {
  const FileState& files = Files();
  if (files.stamp == 0 || files.stampPath.empty() || !HxEqualsNoCase(path, files.stampPath)) return FALSE;
  uint64_t time = 0;
  // Only a strictly later time counts: with a stamp of 100, 101 is a change, while 100 and 99 are
  // not. An unreadable time gives FALSE.
  return HxGetFileWriteTime(path.c_str(), &time) && time > files.stamp;
}

BOOL KvtBase::IsSameOlderFile(const std::u16string& path) const {
  if (path.empty() || !HxFileExists(path.c_str()) || m_nFormatVersion >= 700 || m_strPathName.empty()) return FALSE;
  // Full paths are compared so that a relative and an absolute form of one file match, ignoring
  // case.
  return HxEqualsNoCase(HxFullPathName(path), HxFullPathName(m_strPathName));
}

std::u16string KvtBase::GetGenerationFileName(const std::u16string& path, BOOL nextExisting) const {
  std::u16string result;
  HxNumberedFileName(result, path.c_str(), m_nGeneration, nextExisting ? 1 : 0);
  return result;
}

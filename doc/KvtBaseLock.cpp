// KvtBase: the file lock. The document keeps its own file open with sharing
// rules that tell other processes it is in use (advisory locks of the file
// layer, which every opener through HxFile honours).
#include "doc/KvtBase.h"

#include "util/HxFile.h"
#include "util/HxFileOps.h"

namespace {

// Opens `path` for reading with the given sharing rule; null when refused.
std::unique_ptr<HxFile> OpenShared(const std::u16string& path, unsigned share) {
  auto file = std::make_unique<HxFile>(HxFile::typePlain);
  if (!file->Open(path.c_str(), CFile::typeBinary | CFile::modeRead | share)) return nullptr;
  return file;
}

}  // namespace

BOOL KvtBase::LockFile(int mode) {
  std::u16string path = GetPathName();
  if (path.empty() || mode < 0 || mode > KvtLockExclusive) {
    // A document that has just lost its path still lets go of its file.
    if (mode == KvtLockNone && m_pLockFile) {
      m_pLockFile.reset();
      m_nLockMode = KvtLockNone;
    }
    return FALSE;
  }
  m_pLockFile.reset();
  m_nLockMode = KvtLockNone;
  if (mode == KvtLockNone) return TRUE;
  // Denying others to read succeeds only when nobody else has the file open
  // for reading: proof that nobody else uses it.
  std::unique_ptr<HxFile> file = OpenShared(path, CFile::shareDenyRead);
  if (file && mode == KvtLockShared) {
    file.reset();
    file = OpenShared(path, CFile::shareDenyWrite);
  }
  if (file) {
    m_pLockFile = std::move(file);
    m_nLockMode = mode;
    return TRUE;
  }
  if (!HxFileExists(path.c_str())) return TRUE;
  m_nLockMode = mode;  // asked for but not held
  return FALSE;
}

void KvtBase::UnlockFile() { LockFile(KvtLockNone); }

int KvtBase::GetLockMode(BOOL requested) const { return requested || m_pLockFile ? m_nLockMode : KvtLockNone; }
void KvtBase::SetLockModeValue(int mode) { m_nLockMode = mode; }
int KvtBase::GetLockModeValue() const { return m_nLockMode; }

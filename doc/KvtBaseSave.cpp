// KvtBase: loading and saving by path. A save never writes over its target:
// the image goes to a new temporary file beside it, the old file optionally
// becomes a numbered generation copy, and the temporary file is renamed into
// place. Whenever a save reports failure the old file is still there.
#include "doc/KvtArchiveHook.h"
#include "doc/KvtBase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "util/HxFile.h"
#include "util/HxFileOps.h"
#include "util/HxFileTemp.h"
#include "util/HxNumberedName.h"
#include "util/HxOpenFile.h"
#include "util/HxOsFile.h"
#include "util/HxOsPath.h"
#include "util/HxPath.h"
#include "util/HxWideText.h"

namespace {

CFile* NoOpenMember(const std::u16string&) { return nullptr; }
BOOL NoPackMember(const std::u16string&, const std::u16string&) { return FALSE; }

std::atomic<decltype(KvtArchiveHooks::openMember)> g_openMember{&NoOpenMember};
std::atomic<decltype(KvtArchiveHooks::packMember)> g_packMember{&NoPackMember};

void SetError(int* error, int code) {
  if (error) *error = code;
}

// Closes a file that was only read; a failing close changes nothing.
void CloseReadFile(CFile* file) {
  try {
    file->Close();
  } catch (const CFileException&) {
  }
  delete file;
}

// The process's file-creation mask (read without changing it).
mode_t CurrentUmask() {
  mode_t mask = 022;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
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
  return mask;
}

// Gives the new file the permissions and owner of the file it replaces (the
// access lists of the file), or those of a newly created file when there is
// no old one: the temporary file was made private by mkstemp. Failures are
// not reported.
void KeepFileAccess(const std::u16string& target, const std::u16string& written) {
  std::string to = HxOsPath(written);
  if (to.empty()) return;
  struct stat st;
  std::string from = HxOsPath(target);
  if (!from.empty() && ::stat(from.c_str(), &st) == 0) {
    if (::chown(to.c_str(), st.st_uid, st.st_gid) != 0) {
      // Only the owner's group may be kept without privileges.
      [[maybe_unused]] int ignored = ::chown(to.c_str(), static_cast<uid_t>(-1), st.st_gid);
    }
    ::chmod(to.c_str(), st.st_mode & 07777);
  } else {
    ::chmod(to.c_str(), 0666 & ~CurrentUmask());
  }
}

// The old file's generation copy, made before the new file replaces it and
// undone when the replacement fails.
class GenerationCopy {
public:
  // Makes `copy` name the same file as `target` (a hard link, so the target
  // stays in place); where links are refused the target is moved instead and
  // put back by Restore. Without either the save goes on without a copy.
  void Make(const std::u16string& target, const std::u16string& copy) {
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

  // Puts things back as they were before Make.
  void Restore() {
    if (m_state == kLinked) {
      std::string to = HxOsPath(m_copy);
      if (!to.empty()) ::unlink(to.c_str());
    } else if (m_state == kMoved) {
      HxMoveFile(m_copy.c_str(), m_target.c_str());
    }
    m_state = kNone;
  }

private:
  enum State { kNone, kLinked, kMoved };
  State m_state = kNone;
  std::u16string m_target, m_copy;
};

// A new, empty temporary file for writing `target`: "<folder><name>-XXXXXX<ext>"
// beside the target, or in the temporary folder for an archive target.
std::u16string MakeTempFileFor(const std::u16string& target, bool inTempFolder) {
  HxPathParts parts(target.c_str());
  std::u16string prefix = parts.Name();
  prefix.push_back(u'-');
  std::u16string folder;  // empty: the temporary folder
  if (!inTempFolder) {
    folder = parts.GetFolder();
    if (folder.empty()) folder.push_back(u'.');
  }
  return HxMakeTempFile(prefix, parts.Extension(), folder);
}

void RemoveFile(const std::u16string& path) {
  std::string os = HxOsPath(path);
  if (!os.empty()) ::unlink(os.c_str());
}

}  // namespace

void KvtSetArchiveHooks(const KvtArchiveHooks& hooks) {
  g_openMember = hooks.openMember ? hooks.openMember : &NoOpenMember;
  g_packMember = hooks.packMember ? hooks.packMember : &NoPackMember;
}

KvtArchiveHooks KvtGetArchiveHooks() { return {g_openMember.load(), g_packMember.load()}; }

bool KvtIsArchivePath(const std::u16string& path) {
  HxPathParts parts(path.c_str());
  std::u16string ext = parts.Extension();
  HxMakeUpperAscii(ext);
  if (ext == u".ATAV") return true;
  return ext.size() > 3 && HxEndsWith(ext, u"ZZ");
}

// ---- loading ---------------------------------------------------------------------

BOOL KvtBase::LoadFile(const std::u16string& path, int* error, HxProgress* progress) {
  CFile* file = nullptr;
  if (KvtIsArchivePath(path)) file = g_openMember.load()(path);
  if (!file) file = HxOpenReadFile(path.c_str());
  if (!file) {
    SetError(error, KvtErrOpen);
    return FALSE;
  }
  m_strLastIoPath = path;
  m_nGeneration = HxParseFileNumber(path.c_str());
  try {
    int protectedResult = ReadProtected(file, m_strPassword, error, progress);
    if (protectedResult < 0) {
      CloseReadFile(file);
      if (protectedResult == -1 || protectedResult == -2) SetError(error, KvtErrPassword);
      return FALSE;
    }
    if (protectedResult == 0) {
      file->SeekToBegin();
      if (!ReadBinary(file, error, progress)) {
        CloseReadFile(file);
        return FALSE;
      }
    }
  } catch (const CFileException&) {
    CloseReadFile(file);
    SetError(error, KvtErrRead);
    return FALSE;
  } catch (const CMemoryException&) {
    CloseReadFile(file);
    SetError(error, KvtErrRead);
    return FALSE;
  }
  SetTime(1, NowAsOleDate());
  CloseReadFile(file);
  std::u16string plain;
  SetPathName(HxStripFileNumber(plain, path.c_str()));
  SetFileStamp(path);
  return TRUE;
}

// ---- saving ----------------------------------------------------------------------

BOOL KvtBase::Save(const std::u16string& path, int* error, HxProgress* progress) {
  return SaveFile(path, nullptr, 0, error, progress);
}

BOOL KvtBase::SaveFile(const std::u16string& path, int* generation, unsigned flags, int* error,
                       HxProgress* progress) {
  if (path.empty()) {
    SetError(error, KvtErrCreate);
    return FALSE;
  }
  int lockMode = m_nLockMode;
  bool archive = KvtIsArchivePath(path);
  std::u16string temp = MakeTempFileFor(path, archive);
  if (temp.empty()) {
    SetError(error, KvtErrCreate);
    return FALSE;
  }
  m_strLastIoPath = temp;
  if (generation && *generation == 0) *generation = HxNextFileNumber(path.c_str());

  BOOL written = (flags & 1) ? WriteProtected(temp, flags, error, progress) : SaveByMode(temp, flags, error, progress);
  if (!written) {
    RemoveFile(temp);
    LockFile(lockMode);
    return FALSE;
  }

  SetTime(2, NowAsOleDate());
  LockFile(KvtLockNone);
  KeepFileAccess(path, temp);
  GenerationCopy copy;
  if (generation) {
    std::u16string copyName;
    copy.Make(path, HxNumberedFileName(copyName, path.c_str(), *generation, 0));
  }
  BOOL placed = archive ? g_packMember.load()(temp, path) : HxMoveFile(temp.c_str(), path.c_str());
  if (!placed) {
    // The old file stays (or comes back); the new content stays in the
    // temporary file so that it is not lost.
    copy.Restore();
    m_nLockMode = lockMode;
    SetError(error, KvtErrRename);
    return FALSE;
  }

  SetModified(FALSE);
  SetPathName(path);
  SetFileStamp(path);
  if (!m_strWorkFile.empty()) {
    RemoveFile(m_strWorkFile);
    m_strWorkFile.clear();
  }
  LockFile(lockMode);
  return TRUE;
}

BOOL KvtBase::SaveInPlace(const std::u16string& path, int* error, HxProgress* progress) {
  std::u16string target = !path.empty() ? path : m_strWorkFile;
  if (target.empty()) {
    SetError(error, KvtErrCreate);
    return FALSE;
  }
  std::u16string temp = MakeTempFileFor(target, false);
  if (temp.empty()) {
    SetError(error, KvtErrCreate);
    return FALSE;
  }
  if (!SaveByMode(temp, 0, error, progress)) {
    RemoveFile(temp);
    return FALSE;
  }
  KeepFileAccess(target, temp);
  // The rename replaces the old file in one step.
  if (!HxMoveFile(temp.c_str(), target.c_str())) {
    RemoveFile(temp);
    SetError(error, KvtErrRename);
    return FALSE;
  }
  if (target != m_strWorkFile) {
    if (!m_strWorkFile.empty()) RemoveFile(m_strWorkFile);
    m_strWorkFile = target;
  }
  return TRUE;
}

BOOL KvtBase::SaveByMode(const std::u16string& path, unsigned flags, int* error, HxProgress* progress) {
  if (flags & 1) return WriteProtected(path, flags, error, progress);
  HxFile* file = HxCreateHxFile(path.c_str(), HxFile::typeBuffered);
  if (!file) {
    SetError(error, KvtErrCreate);
    return FALSE;
  }
  BOOL ok = FALSE;
  try {
    ok = WriteBinary(file, error, progress);
    if (ok) {
      file->FlushBuffer();
      // On disk before it can replace anything.
      if (::fsync(file->GetHandle()) != 0) CFileException::ThrowOsError(HxErrGeneric, path);
      file->Close();
    }
  } catch (const CFileException&) {
    ok = FALSE;
    SetError(error, KvtErrCreate);
  } catch (const CMemoryException&) {
    ok = FALSE;
    SetError(error, KvtErrCreate);
  }
  if (!ok) {
    file->Abort();
    delete file;
    RemoveFile(path);
    return FALSE;
  }
  delete file;
  return TRUE;
}

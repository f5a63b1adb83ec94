// KvtBase: loading and saving by path. A save never writes over its target:
// the image goes to a new temporary file beside it, the old file optionally
// becomes a numbered generation copy, and the temporary file is renamed into
// place. Whenever a save reports failure the old file is still there. The
// whole save happens beneath the target's folder, held open from its first
// step to its last; a save under the document's own name goes into the very
// folder the document was read from or last saved into.
#include "doc/KvtArchiveHook.h"
#include "doc/KvtBase.h"
#include "doc/KvtFileReplace.h"
#include "doc/KvtLoadBeneath.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "doc/DocLoadReason.h"

#include "util/EngineServices.h"
#include "util/HxFile.h"
#include "util/HxFileFailure.h"
#include "util/HxFileOps.h"
#include "util/HxNumberedName.h"
#include "util/HxOpenFile.h"
#include "util/HxOsFile.h"
#include "util/HxPath.h"
#include "util/HxRoad.h"
#include "util/HxWideText.h"

namespace {

CFile* NoOpenMember(const std::u16string&) { return nullptr; }
BOOL NoPackMember(const std::u16string&, const std::u16string&) { return FALSE; }


void SetError(int* error, int code) {
  if (error) *error = code;
}

// Closes a file that was only read and lets it go; a failing close changes
// nothing.
void CloseReadFile(std::unique_ptr<CFile> file) {
  if (!file) return;
  try {
    file->Close();
  } catch (const CFileException&) {
  }
}

}  // namespace

const KvtArchiveHooks& KvtNoArchiveHooks() {
  static const KvtArchiveHooks none{&NoOpenMember, &NoPackMember};
  return none;
}

KvtArchiveHooks KvtGetArchiveHooks() {
  const KvtArchiveHooks* set = EngineGetServices().Archive;
  if (!set) EngineServiceMissing("Archive");
  if (!set) return KvtNoArchiveHooks();
  return {set->openMember ? set->openMember : &NoOpenMember, set->packMember ? set->packMember : &NoPackMember};
}

bool KvtIsArchivePath(const std::u16string& path) {
  HxPathParts parts(path.c_str());
  std::u16string ext = parts.Extension();
  HxMakeUpperAscii(ext);
  if (ext == u".ATAV") return true;
  return ext.size() > 3 && HxEndsWith(ext, u"ZZ");
}

// ---- loading ---------------------------------------------------------------------

BOOL KvtBase::LoadFile(const std::u16string& path, int* error, HxProgress* progress) {
  DocLoadReasonScope reason;
  int code = 0;
  if (!error) error = &code;
  std::unique_ptr<CFile> file;
  if (KvtIsArchivePath(path)) file.reset(KvtGetArchiveHooks().openMember(path));
  errno = 0;
  if (!file) file.reset(HxOpenReadFile(path.c_str()));
  if (!file) {
    const int cause = errno;
    SetError(error, KvtErrOpen);
    DocSetLoadReason(u"the file cannot be opened" +
                     (cause ? u" (" + HxU16FromUtf8(std::strerror(cause)) + u")" : std::u16string()));
    reason.Failed(KvtErrOpen);
    return FALSE;
  }
  EditFiles().lastIoPath = path;
  m_pFiles->home = KvtHomeFolderOf(path);
  m_nGeneration = HxParseFileNumber(path.c_str());
  try {
    int protectedResult = ReadProtected(file.get(), Files().password, error, progress);
    if (protectedResult < 0) {
      CloseReadFile(std::move(file));
      if (protectedResult == -1 || protectedResult == -2) SetError(error, KvtErrPassword);
      reason.Failed(*error);
      return FALSE;
    }
    if (protectedResult == 0) {
      file->SeekToBegin();
      if (!ReadBinary(file.get(), error, progress)) {
        CloseReadFile(std::move(file));
        reason.Failed(*error);
        return FALSE;
      }
    }
  } catch (const CFileException&) {
    CloseReadFile(std::move(file));
    SetError(error, KvtErrRead);
    reason.Failed(KvtErrRead);
    return FALSE;
  } catch (const CMemoryException&) {
    CloseReadFile(std::move(file));
    SetError(error, KvtErrRead);
    DocSetLoadReason(u"out of memory while reading");
    reason.Failed(KvtErrRead);
    return FALSE;
  }
  SetTime(1, NowAsOleDate());
  CloseReadFile(std::move(file));
  std::u16string plain;
  SetPathName(HxStripFileNumber(plain, path.c_str()));
  SetFileStamp(path);
  return TRUE;
}

BOOL KvtLoadBeneath(KvtBase& doc, const HxRoadFile& checked, const std::u16string& path, int* error,
                    HxProgress* progress) {
  if (!checked.IsOpen() || checked.Fd() < 0) {
    SetError(error, KvtErrOpen);
    return FALSE;
  }
  if (!doc.LoadFile(checked.WidePath(), error, progress)) return FALSE;
  doc.SetPathName(path);
  doc.SetCurrentFilePath(path);
  doc.SetFileStamp(path);
  doc.SetHomeFolder(KvtHomeFolderHeld(checked.Folder(), path));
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
  const KvtSaveFolder folder(path, &Files().home);
  if (!folder.IsOpen()) {
    SetError(error, KvtErrCreate);
    return FALSE;
  }
  // Every name of the save below is taken beneath the held folder.
  const std::u16string& target = folder.Target();
  int lockMode = m_nLockMode;
  bool archive = KvtIsArchivePath(path);
  std::u16string temp = KvtMakeTempFileFor(target, archive);
  if (temp.empty()) {
    SetError(error, KvtErrCreate);
    return FALSE;
  }
  // The names the written image keeps relative to its file are made against
  // the temporary file as the caller names its folder.
  EditFiles().lastIoPath = archive ? temp : folder.AsWritten(temp);
  if (generation && *generation == 0) *generation = HxNextFileNumber(target.c_str());

  BOOL written = (flags & 1) ? WriteProtected(temp, flags, error, progress) : SaveByMode(temp, flags, error, progress);
  if (!written) {
    KvtRemoveFile(temp);
    LockFile(lockMode);
    return FALSE;
  }

  SetTime(2, NowAsOleDate());
  LockFile(KvtLockNone);
  KvtKeepFileAccess(target, temp);
  KvtGenerationCopy copy;
  BOOL placed = FALSE;
  // A file that is read-only or in use elsewhere is not replaced.
  if (archive || KvtCanReplace(target, (flags & kKvtSaveTargetHeld) != 0)) {
    if (generation) {
      std::u16string copyName;
      copy.Make(target, HxNumberedFileName(copyName, target.c_str(), *generation, 0));
    }
    placed = archive ? KvtGetArchiveHooks().packMember(temp, target) : KvtPlaceFile(temp, target);
  }
  if (!placed) {
    // The old file stays (or comes back); the new content stays in the
    // temporary file so that it is not lost, unless the caller keeps none.
    copy.Restore();
    if (flags & kKvtSaveDropUnplaced) KvtRemoveFile(temp);
    m_nLockMode = lockMode;
    SetError(error, KvtErrRename);
    return FALSE;
  }

  SetModified(FALSE);
  SetPathName(path);
  SetFileStamp(path);
  EditFiles().home = folder.Home();
  if (!Files().workFile.empty()) {
    KvtRemoveFile(m_pFiles->workFile);
    m_pFiles->workFile.clear();
  }
  LockFile(lockMode);
  return TRUE;
}

BOOL KvtBase::SaveInPlace(const std::u16string& path, int* error, HxProgress* progress) {
  std::u16string target = !path.empty() ? path : Files().workFile;
  if (target.empty()) {
    SetError(error, KvtErrCreate);
    return FALSE;
  }
  const KvtSaveFolder folder(target, nullptr);
  std::u16string temp = folder.IsOpen() ? KvtMakeTempFileFor(folder.Target(), false) : std::u16string();
  if (temp.empty()) {
    SetError(error, KvtErrCreate);
    return FALSE;
  }
  if (!SaveByMode(temp, 0, error, progress)) {
    KvtRemoveFile(temp);
    return FALSE;
  }
  KvtKeepFileAccess(folder.Target(), temp);
  // The rename replaces the old file in one step.
  if (!KvtCanReplace(folder.Target()) || !KvtPlaceFile(temp, folder.Target())) {
    KvtRemoveFile(temp);
    SetError(error, KvtErrRename);
    return FALSE;
  }
  if (target != Files().workFile) {
    if (!Files().workFile.empty()) KvtRemoveFile(Files().workFile);
    EditFiles().workFile = target;
  }
  return TRUE;
}

BOOL KvtBase::SaveByMode(const std::u16string& path, unsigned flags, int* error, HxProgress* progress) {
  if (flags & 1) return WriteProtected(path, flags, error, progress);
  std::unique_ptr<HxFile> file(HxCreateHxFile(path.c_str(), HxFile::typeBuffered));
  if (!file) {
    SetError(error, KvtErrCreate);
    return FALSE;
  }
  BOOL ok = FALSE;
  try {
    // A block writer that answers 0 to a caller that goes on (a full disk
    // under a member's write) must not leave a short file to be placed.
    HxWriteWatch watch(file->GetHandle());
    ok = WriteBinary(file.get(), error, progress);
    if (ok) file->FlushBuffer();
    if (ok && watch.Failed()) {
      ok = FALSE;
      SetError(error, KvtErrCreate);
    }
    if (ok) {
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
    file.reset();
    KvtRemoveFile(path);
    return FALSE;
  }
  return TRUE;
}

// Loading and saving a project by the file name's extension: the binary
// project (".kvt" and every extension not listed), the protected binary
// project (".kvts"), the network-linked stub (".kvtl"), the XML description
// (".kvtex", ".pseax", ".fgdex"); ".cmb" is not read. Also the block reader's
// entry (format recognition and modes) and the binary image hooks of the
// document base.
#include "project/io/ProjectFile.h"

#include <memory>

#include "db/KvtDb.h"
#include "doc/BlockFile.h"
#include "doc/KvtLoadBeneath.h"
#include "doc/ObjectFileHeader.h"
#include "layer/KvtLayer.h"
#include "net/http/HxHttpClient.h"
#include "print/KvtPicture.h"
#include "project/KvtMgr.h"
#include "project/io/KvtPrjFile.h"
#include "project/io/KvtPrjFileSteps.h"
#include "project/io/KvtPrjNetLinked.h"
#include "project/io/KvtPrjReadView.h"
#include "util/HxFileBase.h"
#include "util/HxNotify.h"
#include "util/HxOpenFile.h"
#include "util/HxPath.h"
#include "util/HxRoad.h"
#include "util/HxWideText.h"

namespace {

std::u16string ExtensionOf(const std::u16string& path) {
  HxPathParts parts(path.c_str());
  return parts.Extension();
}

bool IsExt(const std::u16string& ext, const char16_t* want) { return HxEqualsNoCase(ext, want); }

bool IsXmlForm(const std::u16string& ext) {
  return IsExt(ext, u".kvtex") || IsExt(ext, u".pseax") || IsExt(ext, u".fgdex");
}

void SetFileError(int* error, int code) {
  if (error) *error = code;
}

// The path and modified flag of a document, given back after a write.
struct Kept {
  KvtBase* doc;
  std::u16string path;
  BOOL modified;
};

}  // namespace

BOOL KvtPrjReadBinary(KvtMgr& project, CFile* file, int* error, HxProgress* progress) {
  NotifyLevelGuard quiet(0);
  return KvtPrjReadFile(project, file, error, progress);
}

BOOL KvtPrjWriteBinary(KvtMgr& project, CFile* file, int* error, HxProgress* progress) {
  if (file && IsExt(ExtensionOf(file->GetFilePath()), u".kvtl") && project.HasNetSource())
    return KvtPrjWriteNetLinked(project, file, error, progress, 0);
  return KvtPrjWrite(project, file, error, progress, -1);
}

int KvtPrjImportCmb(KvtMgr&, const std::u16string&, int*, HxProgress*) { return 0; }

BOOL KvtPrjLoadFile(KvtMgr& project, const std::u16string& path, int* error, HxProgress* progress) {
  const std::u16string ext = ExtensionOf(path);
  if (IsExt(ext, u".cmb")) return KvtPrjImportCmb(project, path, error, progress);
  if (IsXmlForm(ext)) return project.ReadXml(path, error, progress);
  if (!project.KvtBase::LoadFile(path, error, progress)) return FALSE;
  project.ApplyLoadPathMap();
  return TRUE;
}

BOOL KvtPrjSaveFile(KvtMgr& project, const std::u16string& path, int* generation, unsigned flags, int* error,
                    HxProgress* progress) {
  const std::u16string ext = ExtensionOf(path);
  if (IsXmlForm(ext)) return project.SaveXml(path, error, progress, 0);
  // Only ".kvts" is written protected; every other binary save is written in
  // the clear and leaves the password on the project.
  const bool protect = IsExt(ext, u".kvts");
  const std::u16string password = project.GetPassword();
  const int mode = project.GetProtectMode();
  if (protect)
    flags |= 1;
  else
    project.SetPassword(std::u16string(), 0);
  const BOOL saved = project.KvtBase::SaveFile(path, generation, flags, error, progress);
  if (!protect) project.SetPassword(password, mode);
  return saved;
}

namespace {

// The modified flags of the project's layers and tables.
std::vector<Kept> KeepMemberFlags(KvtMgr& project) {
  std::vector<Kept> kept;
  auto keep = [&kept](KvtBase& doc) { kept.push_back({&doc, {}, doc.IsModified()}); };
  std::vector<KvtLayer*> layers;
  project.GetLayerFolder()->CollectAll(layers);
  for (KvtLayer* layer : layers) keep(*layer);
  std::vector<KvtDb*> tables;
  project.GetDbFolder()->CollectAll(tables);
  for (KvtDb* table : tables) keep(*table);
  return kept;
}

}  // namespace

BOOL KvtPrjSaveCopy(KvtMgr& project, const std::u16string& path, int* error, HxProgress* progress, unsigned flags) {
  const std::u16string own = project.GetPathName(), stampPath = project.GetStampPath();
  const KvtHomeFolder home = project.GetHomeFolder();
  const BOOL modified = project.IsModified();
  const int lockMode = project.GetLockModeValue();
  const std::vector<Kept> kept = KeepMemberFlags(project);
  const BOOL saved = KvtPrjSaveFile(project, path, nullptr, flags, error, progress);
  if (!saved) return FALSE;
  if (lockMode != KvtLockNone) project.LockFile(KvtLockNone);
  project.SetPathName(own);
  project.SetFileStamp(stampPath);
  project.SetHomeFolder(home);
  if (lockMode != KvtLockNone) project.LockFile(lockMode);
  for (const Kept& k : kept) k.doc->KvtBase::SetModified(k.modified);
  project.KvtBase::SetModified(modified);
  return TRUE;
}

namespace {

// A name beginning with `from` begins with `to` instead; false for any other.
bool Rebased(const std::u16string& name, const std::u16string& from, const std::u16string& to, std::u16string& out) {
  if (from.empty() || name.compare(0, from.size(), from) != 0) return false;
  out = to + name.substr(from.size());
  return true;
}

// A member found beside the project read beneath the road takes its names
// back from the road's folder name to the project's folder as written.
void RebaseMember(KvtBase& doc, const std::u16string& from, const std::u16string& to) {
  std::u16string name;
  if (Rebased(doc.GetPathNameRaw(), from, to, name)) doc.KvtBase::SetPathName(name);
  if (Rebased(doc.GetLastIoPath(), from, to, name)) doc.SetCurrentFilePath(name);
}

}  // namespace

BOOL KvtPrjLoadBeneath(KvtMgr& project, const HxRoadFile& checked, const std::u16string& path, int* error,
                       HxProgress* progress) {
  if (!KvtLoadBeneath(project, checked, path, error, progress)) return FALSE;
  const std::u16string from = KvtRoadFolderName(checked), to = KvtWrittenFolderOf(path);
  // The folder the pictures were found below, as the file system names it now.
  const std::string held = HxRoadCanonical(HxRoadFdPath(checked.Folder()));
  std::vector<KvtLayer*> layers;
  project.GetLayerFolder()->CollectAll(layers);
  for (KvtLayer* layer : layers) RebaseMember(*layer, from, to);
  std::vector<KvtDb*> tables;
  project.GetDbFolder()->CollectAll(tables);
  for (KvtDb* table : tables) RebaseMember(*table, from, to);
  for (int i = 0; i < project.GetPictureCount(); ++i) {
    KvtPicture* picture = project.GetPicture(i, 1);
    std::u16string name;
    if (!picture || !Rebased(picture->KvtBase::GetPathNameRaw(), from, to, name)) continue;
    picture->SetPathName(name);
    picture->SetCheckedFolder(name, held);
  }
  return TRUE;
}

BOOL KvtPrjSaveWithPathMap(KvtMgr& project, const std::u16string& path, const std::vector<std::u16string>& pairs,
                           int* error, HxProgress* progress) {
  KvtPrjFileSteps::SetPathMaps(project, pairs);
  const std::vector<Kept> kept = KeepMemberFlags(project);
  const BOOL saved = project.SaveInPlace(path, error, progress);
  for (const Kept& k : kept) k.doc->KvtBase::SetModified(k.modified);
  KvtPrjFileSteps::ClearSavePathMap(project);
  return saved;
}

// ---- the block reader's entry ------------------------------------------------------------

int KvtPrjReadFile(KvtMgr& project, CFile* file, int* error, HxProgress* progress) {
  SetFileError(error, 0);
  if (!file) return 0;
  try {
    const uint64_t p0 = file->GetPosition();
    ObjectFileHeader block;
    int code = 0;
    if (!block.Read(file, &code) || block.m_nKind != kObjectKindMgr ||
        block.m_nVersion < ObjectFileHeader::kVersion) {
      // Protected files and the older project forms.
      file->Seek(static_cast<int64_t>(p0), CFile::begin);
      return KvtPrjReadLegacy(project, file, error, progress);
    }
    _MGRHEADER head;
    if (!DocReadExact(file, &head, sizeof head) || head.nSize != static_cast<int32_t>(sizeof head)) {
      file->Seek(static_cast<int64_t>(p0), CFile::begin);
      SetFileError(error, kPrjErrShort);
      return 0;
    }
    file->Seek(static_cast<int64_t>(p0), CFile::begin);
    if (head.nMode == kPrjModeNetLinked) {
      theHttpClient.LoadSettings();
      if (!KvtPrjReadNetLinked(project, file, error, progress)) {
        file->Seek(static_cast<int64_t>(p0), CFile::begin);
        return 0;
      }
      project.SetLoadTime(KvtBase::NowAsOleDate());
      return 1;
    }
    if (head.nMode != kPrjModeFull) return 0;
    // The whole project, its embedded layers and tables with it, is read
    // through one view of the file; the file stands where the read left it
    // once the view is gone.
    bool read = false;
    {
      const std::unique_ptr<KvtPrjReadView> view = KvtPrjReadView::Over(file);
      read = KvtPrjRead(project, view ? view.get() : file, error, progress, -1, 0) != 0;
    }
    if (!read) {
      file->Seek(static_cast<int64_t>(p0), CFile::begin);
      return 0;
    }
    project.SetLoadTime(KvtBase::NowAsOleDate());
    project.SetLockModeValue(head.nLockMode);
    return 1;
  } catch (const CFileException&) {
    SetFileError(error, kPrjErrShort);
    return 0;
  }
}

int KvtPrjReadWithInfo(KvtMgr& project, CFile* file, int* error) {
  if (!file) return 0;
  const int ok = KvtPrjRead(project, file, error, nullptr, -1, 1);
  project.SetKeyInt(u"@ReadInfo", 1);
  return ok;
}

int KvtPrjListMemberFiles(const std::u16string& path, std::vector<std::u16string>& out) {
  out.clear();
  KvtMgr scratch(nullptr, 1);
  KvtPrjReadInfoFromPath(scratch, path, nullptr);
  for (const KvtFileStatus& status : scratch.GetFileStatusList())
    if ((status.nKind == 2 || status.nKind == 3) && !status.strRealPath.empty()) out.push_back(status.strRealPath);
  return static_cast<int>(out.size());
}

int KvtPrjReadInfoFromPath(KvtMgr& project, const std::u16string& path, int* error) {
  if (!IsExt(ExtensionOf(path), u".kvt")) return 0;
  std::unique_ptr<CFile> file(HxOpenReadFile(path.c_str()));
  if (!file) return 0;
  project.SetCurrentFilePath(path);
  const int ok = KvtPrjReadWithInfo(project, file.get(), error);
  file.reset();
  project.SetCurrentFilePath(u"");
  return ok;
}

// Loading and saving a project by the file name's extension: the binary
// project (".kvt" and every extension not listed), the protected binary
// project (".kvts"), the network-linked stub (".kvtl"), the XML description
// (".kvtex", ".pseax", ".fgdex"); ".cmb" is not read.
#include "layer/KvtLayer.h"
#include "db/KvtDb.h"
#include "project/KvtMgr.h"
#include "project/io/KvtPrjNetLinked.h"
#include "util/HxFileBase.h"
#include "util/HxNotify.h"
#include "util/HxPath.h"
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

// The path and modified flag of a document, given back after a write.
struct Kept {
  KvtBase* doc;
  std::u16string path;
  BOOL modified;
};

}  // namespace

BOOL KvtMgr::ReadBinary(CFile* file, int* error, HxProgress* progress) {
  NotifyLevelGuard quiet(0);
  return ReadFile(file, error, progress);
}

BOOL KvtMgr::WriteBinary(CFile* file, int* error, HxProgress* progress) {
  if (file && IsExt(ExtensionOf(file->GetFilePath()), u".kvtl") && HasNetSource())
    return KvtPrjWriteNetLinked(*this, file, error, progress, 0);
  return _Write(file, error, progress, -1);
}

int KvtMgr::ImportCmb(const std::u16string&, int*, HxProgress*) { return 0; }

BOOL KvtMgr::LoadFile(const std::u16string& path, int* error, HxProgress* progress) {
  const std::u16string ext = ExtensionOf(path);
  if (IsExt(ext, u".cmb")) return ImportCmb(path, error, progress);
  if (IsXmlForm(ext)) return ReadXml(path, error, progress);
  if (!KvtBase::LoadFile(path, error, progress)) return FALSE;
  ApplyLoadPathMap();
  return TRUE;
}

BOOL KvtMgr::Save(const std::u16string& path, int* error, HxProgress* progress) {
  return SaveFile(path, nullptr, 0, error, progress);
}

BOOL KvtMgr::SaveFile(const std::u16string& path, int* generation, unsigned flags, int* error,
                      HxProgress* progress) {
  const std::u16string ext = ExtensionOf(path);
  if (IsXmlForm(ext)) return SaveXml(path, error, progress, 0);
  // Only ".kvts" is written protected; every other binary save is written in
  // the clear and leaves the password on the project.
  const bool protect = IsExt(ext, u".kvts");
  const std::u16string password = GetPassword();
  const int mode = GetProtectMode();
  if (protect)
    flags |= 1;
  else
    SetPassword(std::u16string(), 0);
  const BOOL saved = KvtBase::SaveFile(path, generation, flags, error, progress);
  if (!protect) SetPassword(password, mode);
  return saved;
}

BOOL KvtMgr::SaveWithPathMap(const std::u16string& path, const std::vector<std::u16string>& pairs, int* error,
                             HxProgress* progress) {
  m_SavePathMap = pairs;
  m_LoadPathMap = pairs;
  std::vector<Kept> kept;
  auto keep = [&kept](KvtBase& doc) { kept.push_back({&doc, {}, doc.IsModified()}); };
  std::vector<KvtLayer*> layers;
  m_pLayerFolder->CollectAll(layers);
  for (KvtLayer* layer : layers) keep(*layer);
  std::vector<KvtDb*> tables;
  m_pDbFolder->CollectAll(tables);
  for (KvtDb* table : tables) keep(*table);
  const BOOL saved = SaveInPlace(path, error, progress);
  for (const Kept& k : kept) k.doc->KvtBase::SetModified(k.modified);
  m_SavePathMap.clear();
  return saved;
}

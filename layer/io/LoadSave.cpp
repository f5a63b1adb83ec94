// KvtLayer: loading and saving by name. ".navex" is the XML form, ".navzz" a
// zip archive holding one layer file, anything else the binary image.
#include "layer/io/FileIo.h"

#include <memory>

#include "layer/io/LayerZip.h"
#include "util/HxFileBase.h"
#include "util/HxOpenFile.h"
#include "util/HxPath.h"
#include "util/HxWideText.h"

namespace {

bool HasExtension(const std::u16string& path, const char16_t* upper) {
  HxPathParts parts(path.c_str());
  std::u16string ext = parts.Extension();
  HxMakeUpperAscii(ext);
  return ext == upper;
}

}  // namespace

BOOL KvtLayer::LoadFile(const std::u16string& path, int* error, HxProgress* progress) {
  if (HasExtension(path, u".NAVEX")) return static_cast<KvtBase*>(this)->ReadXml(path, error, progress);
  if (KvtLayerIsZipPath(path)) {
    if (!KvtLayerLoadZip(*this, path, error, progress)) return FALSE;
    // The layer was read from the extracted member: it belongs to the archive.
    SetPathName(path);
    ClearModified();
    return TRUE;
  }
  return KvtBase::LoadFile(path, error, progress);
}

BOOL KvtLayer::SaveFile(const std::u16string& path, int* generation, unsigned flags, int* error,
                        HxProgress* progress) {
  if (HasExtension(path, u".NAVEX")) return static_cast<KvtBase*>(this)->SaveXml(path, error, progress, 0);
  if (KvtLayerIsZipPath(path)) {
    if (!KvtLayerSaveZip(*this, path, error, progress)) return FALSE;
    SetPathName(path);
    return TRUE;
  }
  return KvtBase::SaveFile(path, generation, flags, error, progress);
}

BOOL KvtLayer::Save(const std::u16string& path, int* error, HxProgress* progress) {
  return SaveFile(path, nullptr, 0, error, progress);
}

BOOL KvtLayer::LoadDeferred(int mode, HxProgress* progress) {
  const BOOL result = KvtBase::LoadDeferred(mode, progress);
  if (result) RefreshTables(0xFFFF);
  return result;
}

int KvtLayer::LoadInfoFile(const std::u16string& path, int flags, int* error) {
  KvtLayerZipMember member;
  std::unique_ptr<CFile> file;
  if (KvtLayerIsZipPath(path)) {
    if (member.Extract(path)) file.reset(HxOpenReadFile(member.GetPath().c_str()));
  } else {
    file.reset(HxOpenReadFile(path.c_str()));
  }
  if (!file) return 0;
  const int result = ReadInfo(file.get(), error);
  try {
    file->Close();
  } catch (const CFileException&) {
  }
  SetPathName(flags & 1 ? path : std::u16string());
  return result;
}

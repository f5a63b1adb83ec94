// KvtLayer: loading and saving by name. ".navex" is the XML form, ".navzz" an
// archive holding one layer file (opened through the document base's archive
// hooks), anything else the binary image.
#include "layer/KvtLayerFileIo.h"

#include "doc/KvtArchiveHook.h"
#include "util/HxFileBase.h"
#include "util/HxOpenFile.h"
#include "util/HxPath.h"
#include "util/HxWideText.h"

namespace {

// The extension is folded to upper case before comparing, so the caller must pass it in capitals
// with its dot: "a.NavEx" matches u".NAVEX".
bool HasExtension(const std::u16string& path, const char16_t* upper) {
  HxPathParts parts(path.c_str());
  std::u16string ext = parts.Extension();
  HxMakeUpperAscii(ext);
  return ext == upper;
}

}  // namespace

BOOL KvtLayer::LoadFile(const std::u16string& path, int* error, HxProgress* progress) {
  if (HasExtension(path, u".NAVEX")) return static_cast<KvtBase*>(this)->ReadXml(path, error, progress);
  // The KvtBase qualifier is needed; a plain LoadFile would call this method again without end.
  return KvtBase::LoadFile(path, error, progress);
}

BOOL KvtLayer::SaveFile(const std::u16string& path, int* generation, unsigned flags, int* error,
                        HxProgress* progress) {
  if (HasExtension(path, u".NAVEX")) return static_cast<KvtBase*>(this)->SaveXml(path, error, progress, 0);
  return KvtBase::SaveFile(path, generation, flags, error, progress);
}

BOOL KvtLayer::Save(const std::u16string& path, int* error, HxProgress* progress) {
  return SaveFile(path, nullptr, 0, error, progress);
}

BOOL KvtLayer::LoadDeferred(int mode, HxProgress* progress) {
  const BOOL result = KvtBase::LoadDeferred(mode, progress);
  // The tables are refreshed only after a successful load; a failed one returns with them as they
  // were left.
  if (result) RefreshTables(0xFFFF);
  return result;
}

int KvtLayer::LoadInfoFile(const std::u16string& path, int flags, int* error) {
  CFile* file = nullptr;
  if (HasExtension(path, u".NAVZZ")) file = KvtGetArchiveHooks().openMember(path);
  else file = HxOpenReadFile(path.c_str());
  if (!file) return 0;
  const int result = ReadInfo(file, error);
  try {
    // An exception while closing is swallowed, so the result of ReadInfo still reaches the caller
    // and the delete below still runs.
    file->Close();
  } catch (const CFileException&) {
  }
  delete file;
  // Without bit 1 in flags the path name is cleared, even if one was set before.
  SetPathName(flags & 1 ? path : std::u16string());
  return result;
}

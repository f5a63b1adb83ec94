// KvtLayer: loading and saving by name. ".navex" is the XML form, ".navzz" a
// zip archive holding one layer file, anything else the binary image.
#include "layer/io/FileIo.h"

#include <memory>

#include "layer/io/LayerFiles.h"
#include "layer/io/LayerZip.h"
#include "util/HxFileBase.h"
#include "util/HxOpenFile.h"
#include "util/HxPath.h"
#include "util/HxWideText.h"

namespace {

// The extension is upper-cased before the comparison, so the second argument has to be in capitals
// and carry its dot: "plan.navex" gives ".NAVEX" and matches, "plan.navex.bak" does not.
bool HasExtension(const std::u16string& path, const char16_t* upper) {
  HxPathParts parts(path.c_str());
  std::u16string ext = parts.Extension();
  HxMakeUpperAscii(ext);
  return ext == upper;
}

}  // namespace

BOOL LoadFile(KvtLayer& layer, const std::u16string& path, int* error, HxProgress* progress) {
  if (HasExtension(path, u".NAVEX")) return static_cast<KvtBase*>(&layer)->ReadXml(path, error, progress);
  if (KvtLayerIsZipPath(path)) {
    if (!KvtLayerLoadZip(layer, path, error, progress)) return FALSE;
    // The layer was read from the extracted member: it belongs to the archive.
    layer.SetPathName(path);
    layer.ClearModified();
    return TRUE;
  }
  // The KvtBase:: qualifier calls the base implementation directly, without virtual dispatch, so
  // the call cannot come back here through an override.
  return layer.KvtBase::LoadFile(path, error, progress);
}

BOOL SaveFile(KvtLayer& layer, const std::u16string& path, int* generation, unsigned flags, int* error,
              HxProgress* progress) {
  if (HasExtension(path, u".NAVEX")) return static_cast<KvtBase*>(&layer)->SaveXml(path, error, progress, 0);
  if (KvtLayerIsZipPath(path)) {
    if (!KvtLayerSaveZip(layer, path, error, progress)) return FALSE;
    layer.SetPathName(path);
    return TRUE;
  }
  return layer.KvtBase::SaveFile(path, generation, flags, error, progress);
}

BOOL Save(KvtLayer& layer, const std::u16string& path, int* error, HxProgress* progress) {
  return SaveFile(layer, path, nullptr, 0, error, progress);
}

BOOL LoadDeferred(KvtLayer& layer, int mode, HxProgress* progress) {
  const BOOL result = layer.KvtBase::LoadDeferred(mode, progress);
  // The tables are refreshed only when the deferred load succeeded.
  if (result) layer.RefreshTables(0xFFFF);
  return result;
}

int LoadInfoFile(KvtLayer& layer, const std::u16string& path, int flags, int* error) {
  KvtLayerZipMember member;
  // Declared after the archive member so that it is destroyed first: the file is closed before the
  // member whose path it was opened from goes away.
  std::unique_ptr<CFile> file;
  if (KvtLayerIsZipPath(path)) {
    if (member.Extract(path)) file.reset(HxOpenReadFile(member.GetPath().c_str()));
  } else {
    file.reset(HxOpenReadFile(path.c_str()));
  }
  if (!file) return 0;
  const int result = ReadInfo(layer, file.get(), error);
  // The info has been read by now, so an exception from closing is swallowed and does not change
  // the result.
  try {
    file->Close();
  } catch (const CFileException&) {
  }
  // Bit 0 of flags keeps the path on the layer; without it the path name is emptied, whatever
  // ReadInfo returned.
  layer.SetPathName(flags & 1 ? path : std::u16string());
  return result;
}

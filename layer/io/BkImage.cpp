// The background image of a layer: the image object beside its record, and
// loading it from the record's path. A path read from a file is followed
// only inside the folder of the layer's (or its project's) file.
#include <algorithm>
#include <filesystem>
#include <mutex>

#include "layer/KvtLayer.h"
#include "layer/KvtLayerServices.h"
#include "layer/LayerStoredSettings.h"
#include "layer/io/FileIo.h"
#include "util/HxOsPath.h"
#include "util/HxPath.h"
#include "util/HxWideText.h"
#include "util/HxRoad.h"

namespace fs = std::filesystem;

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0x3000; }

void Trim(std::u16string& s) {
  auto first = std::find_if_not(s.begin(), s.end(), IsBlank);
  auto last = std::find_if_not(s.rbegin(), s.rend(), IsBlank).base();
  s = first < last ? std::u16string(first, last) : std::u16string();
}

bool InsideFolder(const fs::path& candidate, const fs::path& folder) {
  return HxRoadInside(candidate.string(), folder.string());
}

// The system path of the stored image path, combined with the document's
// folder; empty when it would lead out of that folder and the bare name is
// not there either.
std::u16string ResolveInFolder(const std::u16string& stored, const std::u16string& base) {
  std::error_code ec;
  const fs::path folder = fs::weakly_canonical(fs::path(HxOsPath(base)).parent_path(), ec);
  if (ec || folder.empty()) return {};
  const std::u16string combined = HxCombinePath(stored.c_str(), base.c_str());
  const fs::path candidate = fs::weakly_canonical(fs::path(HxOsPath(combined)), ec);
  if (!ec && InsideFolder(candidate, folder) && fs::is_regular_file(candidate, ec))
    return HxU16FromUtf8(candidate.string());
  // The bare file name in the document's folder.
  std::u16string name = stored;
  const size_t cut = name.find_last_of(u"\\/:");
  if (cut != std::u16string::npos) name.erase(0, cut + 1);
  if (name.empty() || name == u"." || name == u"..") return {};
  const fs::path bare = fs::path(HxOsPath(HxU16FromUtf8((folder / "").string()) + name));
  return fs::is_regular_file(bare, ec) ? HxU16FromUtf8(bare.string()) : std::u16string();
}

}  // namespace

int KvtLayerFileIo::HasBkImage(KvtLayer& layer) {
  if (StoredSettings(layer).bkImageObject && StoredSettings(layer).bkImageObject->HasPixels()) return 1;
  // Paints ask side by side: the record is written only when it had blanks to trim.
  const std::u16string& held = StoredSettings(std::as_const(layer)).bkImage.Record().ImagePath;
  std::u16string path = held;
  Trim(path);
  if (path != held) StoredSettings(layer).bkImage.EditRecord().ImagePath = path;
  return path.empty() ? 0 : 1;
}

// Paints of one project run side by side and load a layer's image at their
// first look: one load at a time, so the image is made and read once and a
// paint never sees another's half-loaded object.
std::mutex g_bkImageLoad;

LayerBkImageObject* KvtLayerFileIo::LoadBkImage(KvtLayer& layer, int flags) {
  const std::lock_guard<std::mutex> hold(g_bkImageLoad);
  if (StoredSettings(layer).bkImageObject && StoredSettings(layer).bkImageObject->HasPixels()) {
    StoredSettings(layer).bkImageObject->SetFrame(layer.Info());
    return StoredSettings(layer).bkImageObject.get();
  }
  if (!StoredSettings(layer).bkImageObject) StoredSettings(layer).bkImageObject = KvtLayerGetServices().NewBkImage();
  if (!StoredSettings(layer).bkImageObject) return nullptr;
  // No path, no image: nothing of the file system is asked.
  if (StoredSettings(layer).bkImage.Record().ImagePath.empty()) return nullptr;
  std::u16string base = layer.GetPathName();
  if (base.empty())
    if (KvtMgr* project = layer.GetMgr()) base = KvtLayerGetServices().GetProjectPath(project);
  std::u16string path = StoredSettings(layer).bkImage.Record().ImagePath;
  // A name resolved in the document's folder is read beneath that folder, as
  // the very file checked there.
  HxRoadFile checked;
  if (!base.empty() && !(flags & 2)) {
    path = ResolveInFolder(StoredSettings(layer).bkImage.Record().ImagePath, base);
    if (path.empty()) return nullptr;
    std::error_code ec;
    const fs::path folder = fs::weakly_canonical(fs::path(HxOsPath(base)).parent_path(), ec);
    if (!ec) checked = HxRoadOpenInside(HxOsPath(path), folder.string(), HxRoadPurpose::kReadPicture);
    if (!checked) return nullptr;
  }
  const std::u16string read = checked ? checked.WidePath() : path;
  if (path.empty() || !StoredSettings(layer).bkImageObject->LoadFile(read)) return nullptr;
  if (!base.empty() && !(flags & 2)) StoredSettings(layer).bkImage.EditRecord().ImagePath = path;
  StoredSettings(layer).bkImageObject->SetFrame(layer.Info());
  StoredSettings(layer).bkImageObject->ClearModified();
  return StoredSettings(layer).bkImageObject.get();
}

// Changes to a level's image entries: entries built from image files or
// loaded images, paths replaced, entries removed with the files the
// catalogue holds open for them, headers read again, and copies of levels
// and catalogues through their binary form.
#include <mutex>
#include <cstring>
#include <memory>
#include <string>

#include "image/KvtImage.h"
#include "image/KvtWImage.h"
#include "image/KvtWTiff.h"
#include "util/EngineServices.h"
#include "util/HxFileOps.h"
#include "util/HxFileSearch.h"
#include "util/HxMemFile.h"
#include "util/HxWideText.h"
#include "wide/KvtWai.h"
#include "wide/KvtWaiLayer.h"
#include "wide/WidePathGuard.h"

namespace {

std::u16string ProjectFileOf(KvtMgr* mgr) {
  const auto hook = mgr ? EngineGetServices().MgrPath : nullptr;
  return hook ? hook(mgr) : std::u16string();
}

bool IsTiffPath(const std::u16string& path) {
  return HxEndsWithNoCase(path, u".tif") || HxEndsWithNoCase(path, u".tiff");
}

_KvtWaiImage ZeroEntry() {
  _KvtWaiImage entry;
  std::memset(&entry, 0, sizeof entry);
  return entry;
}

// A tiled TIFF pyramid (two levels or more, tiled) gives the entry its
// header, frame and CMYK flag and marks it for region reading; 0 otherwise.
int TakeTiffPyramid(const std::u16string& path, KvtMgr* mgr, _KvtWaiImage& entry) {
  KvtWTiff tiff;
  tiff.SetMgr(mgr);
  if (tiff.OpenRead(path) < 2 || !tiff.IsTiled() || !tiff.GetDibHeader(&entry.Header)) return 0;
  entry.Frame = tiff.GetCoordInfo();
  entry.Cmyk = tiff.IsCmyk() ? 1 : 0;
  entry.Status |= kWaiImageTiledTiff;
  return 1;
}

// `to` reads what `from` writes; `from` keeps its modified flag.
void CopyThroughBinary(KvtBase& from, KvtBase& to) {
  HxMemFile file;
  int error = 0;
  const BOOL wasModified = from.IsModified();
  if (from.WriteBinary(&file, &error, nullptr)) {
    file.SeekToBegin();
    to.ReadBinary(&file, &error, nullptr);
  }
  if (wasModified) from.SetModified(TRUE);
}

// The path as it names a file: as written when a file is there, else looked
// for beside the project file.
std::u16string ExistingOrBesideProject(const char16_t* path, KvtMgr* mgr) {
  std::u16string stored = path;
  if (!HxFileExists(path)) {
    const std::u16string project = ProjectFileOf(mgr);
    if (!project.empty()) stored = HxSearchFile(path, project.c_str());
  }
  return stored;
}

}  // namespace

int KvtWaiLayer::AddImageFile(const char16_t* path, const _COORDINFO& fallback, int we, int force) {
  if (!path || !*path) return -1;
  const std::u16string stored = ExistingOrBesideProject(path, GetMgr());
  // The file is read only where the catalogue may open files, and beneath
  // the folder the road checked; elsewhere it counts as unreadable.
  HxRoadFile road;
  const std::u16string local = WideOpenFile(stored, GetMgr(), &road);
  const bool allowed = !local.empty();
  _KvtWaiImage entry = ZeroEntry();
  if (HxEndsWithNoCase(stored, u".wnai")) {
    KvtWImage store;
    store.SetMgr(GetMgr());
    if (allowed && store.Open(local) && store.GetInfoHeader(entry.Header)) {
      entry.Frame = store.GetCoordInfo();
      entry.Cmyk = store.IsCmyk() ? 1 : 0;
    } else {
      if (!force) return -1;
      entry.Header = BITMAPINFOHEADER{};
      entry.Frame = fallback;
    }
  } else if (!(allowed && IsTiffPath(stored) && TakeTiffPyramid(local, GetMgr(), entry))) {
    KvtImage image;
    int flags = 0;
    if (allowed && image.LoadHeader(local, &entry.Header, &flags)) entry.Status = kWaiImageRead;
    else if (!force) return -1;
    entry.Frame = fallback.CoordType != 0 ? fallback : image.GetCoordInfo();
    entry.Cmyk = KvtImage::IsCmyk(&image) ? 1 : 0;
  }
  entry.WE = we;
  SetImagePath(&entry, stored.c_str());
  CalcResolution(entry);
  return AppendEntry(entry);
}

int KvtWaiLayer::AddLoadedImage(KvtImage* image, const char16_t* path) {
  const BITMAPINFOHEADER* dib = image ? KvtImage::GetDib(image) : nullptr;
  if (!image || !path || !*path) return -1;
  _KvtWaiImage entry = ZeroEntry();
  const std::u16string name(path);
  HxRoadFile road;
  const std::u16string local = IsTiffPath(name) ? WideOpenFile(name, GetMgr(), &road) : std::u16string();
  if (local.empty() || !TakeTiffPyramid(local, GetMgr(), entry)) {
    if (dib) {
      entry.Header = *dib;
      entry.Header.biSize = sizeof(BITMAPINFOHEADER);
    }
    entry.Frame = image->GetCoordInfo();
    entry.Cmyk = KvtImage::IsCmyk(image) ? 1 : 0;
  }
  SetImagePath(&entry, path);
  CalcResolution(entry);
  return AppendEntry(entry);
}

int KvtWaiLayer::ReplaceImagePath(int i, const char16_t* path) {
  const _KvtWaiImage* current = GetImage(i);
  if (!current || !path || !*path) return 0;
  _KvtWaiImage entry = *current;
  SetImagePath(&entry, path);
  entry.Image = nullptr;
  SetEntry(i, entry);
  SetModified(TRUE);
  return 1;
}

void KvtWaiLayer::CloseFilesOf(int i) {
  _KvtWaiImage* entry = GetImage(i);
  const char16_t* stored = entry ? GetImagePath(entry) : nullptr;
  if (!m_pOwner || !stored || !*stored) return;
  // The catalogue opened the file under the path its pixels are read from.
  const std::u16string opened = EntryFilePath(entry);
  if (!m_pOwner->CloseOpenFiles(stored) && !opened.empty()) m_pOwner->CloseOpenFiles(opened.c_str());
}

int KvtWaiLayer::RemoveImage(int i) {
  if (!GetImage(i)) return 0;
  CloseFilesOf(i);
  m_Images.erase(m_Images.begin() + i);
  SetModified(TRUE);
  return 1;
}

const BITMAPINFOHEADER* KvtWaiLayer::GetImageHeader(int i) {
  const _KvtWaiImage* entry = GetImage(i);
  if (!entry) return nullptr;
  if (entry->Header.biSize == sizeof(BITMAPINFOHEADER)) return &entry->Header;
  if (!ReadImageHeader(i) || entry->Header.biSize != sizeof(BITMAPINFOHEADER)) return nullptr;
  return &entry->Header;
}

int KvtWaiLayer::ReadImageHeader(int i, int* cmyk) {
  _KvtWaiImage* entry = GetImage(i);
  const char16_t* stored = entry ? GetImagePath(entry) : nullptr;
  if (!stored || !*stored) return 0;
  std::u16string path = stored;
  const std::u16string project = ProjectFileOf(GetMgr());
  if (!project.empty()) path = HxSearchFile(stored, project.c_str());
  HxRoadFile road;
  const std::u16string local = WideOpenFile(path, GetMgr(), &road);
  if (local.empty()) return 0;
  KvtImage image;
  BITMAPINFOHEADER header{};
  int flags = 0;
  if (!image.LoadHeader(local, &header, &flags)) return 0;
  header.biSize = sizeof(BITMAPINFOHEADER);
  entry->Header = header;
  if (cmyk) *cmyk = KvtImage::IsCmyk(&image) ? 1 : 0;
  return 1;
}

std::unique_ptr<KvtWaiLayer> KvtWaiLayer::Dup() {
  auto copy = std::make_unique<KvtWaiLayer>();
  copy->SetOwner(m_pOwner);
  copy->SetMgr(GetMgr());
  CopyThroughBinary(*this, *copy);
  // Reading clears the entries' read bits: the copy takes this level's.
  if (copy->GetImageCount() == GetImageCount())
    for (int i = 0; i < GetImageCount(); ++i) copy->GetImage(i)->Status = GetImage(i)->Status;
  return copy;
}

std::unique_ptr<KvtWai> KvtWai::Dup() {
  auto copy = std::make_unique<KvtWai>();
  copy->SetMgr(GetMgr());
  CopyThroughBinary(*this, *copy);
  // The copy may hold more (empty) levels than this catalogue writes.
  for (int l = 0; l < GetLayerCount() && l < copy->GetLayerCount(); ++l) {
    KvtWaiLayer* from = GetLayer(l);
    KvtWaiLayer* to = copy->GetLayer(l);
    if (from->GetImageCount() != to->GetImageCount()) continue;
    for (int i = 0; i < from->GetImageCount(); ++i) to->GetImage(i)->Status = from->GetImage(i)->Status;
  }
  return copy;
}

int KvtWai::CloseOpenFiles(const char16_t* path) {
  if (!path || !*path) return 0;
  std::lock_guard<std::mutex> lock(m_lock);
  int closed = 0;
  auto closeFirst = [&](auto& files) {
    for (auto it = files.begin(); it != files.end(); ++it)
      if (HxEqualsNoCase(it->path, path)) {
        files.erase(it);
        ++closed;
        return;
      }
  };
  closeFirst(m_WImages);
  closeFirst(m_Tiffs);
  return closed;
}

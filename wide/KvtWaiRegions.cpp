// Regions of the catalogue's large images: tiled stores and tiled TIFF
// pyramids opened once per path, codec regions through the plug-in bridges,
// and the entries' loaders that choose among them by the kind of file.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "image/Jp2Region.h"
#include "image/RasterPluginBridge.h"
#include "util/EngineServices.h"
#include "util/HxFileSearch.h"
#include "wide/KvtWai.h"
#include "wide/WidePathGuard.h"
#include "util/HxWideText.h"

namespace {

bool EndsWith(const std::u16string& s, const char16_t* tail) { return HxEndsWithNoCase(s, tail); }

bool SamePath(const std::u16string& a, const std::u16string& b) { return HxEqualsNoCase(a, b); }

// A path the catalogue may open: not empty, not a memory layer's "@" name, allowed by the guard.
bool Openable(const char16_t* path, KvtMgr* mgr) { return path && WidePathAllowed(path, mgr); }

bool NetLinked(KvtMgr* mgr) {
  const auto hook = mgr ? EngineGetServices().TiffNetLinked : nullptr;
  return hook && hook(mgr) != 0;
}

std::u16string ProjectPath(KvtMgr* mgr) {
  const auto hook = mgr ? EngineGetServices().MgrPath : nullptr;
  return hook ? hook(mgr) : std::u16string();
}

}  // namespace

double KvtWai::QuantiseCodecFactor(double factor) {
  if (!(factor > 0)) return 1;
  double q;
  if (factor >= 2) {
    q = 2;
    while (q < factor) q *= 2;
  } else {
    q = 0.001;
    while (q < factor) q *= 2;
  }
  return q > 0.5 && q < 2 ? 1 : q;
}

double KvtWai::QuantiseTiffFactor(double factor) {
  if (!(factor > 0)) return 1;
  if (factor >= 2) {
    double q = 2;
    while (q < factor) q *= 2;
    return q;
  }
  if (factor <= 0.5) {
    double q = 0.5;
    while (q > factor && q > 1e-9) q /= 2;
    return q;
  }
  return 1;
}

KvtWai::LoadTurn::LoadTurn(const KvtWai& wai, const std::u16string& path) : m_wai(wai), m_path(path) {
  std::unique_lock<std::mutex> lock(m_wai.m_lock);
  auto busy = [this] {
    return std::any_of(m_wai.m_loading.begin(), m_wai.m_loading.end(),
                       [this](const std::u16string& p) { return SamePath(p, m_path); });
  };
  m_wai.m_loadEnded.wait(lock, [&] { return !busy(); });
  m_wai.m_loading.push_back(m_path);
}

KvtWai::LoadTurn::~LoadTurn() {
  {
    std::lock_guard<std::mutex> lock(m_wai.m_lock);
    for (auto it = m_wai.m_loading.begin(); it != m_wai.m_loading.end(); ++it)
      if (*it == m_path) {
        m_wai.m_loading.erase(it);
        break;
      }
  }
  m_wai.m_loadEnded.notify_all();
}

WaiShare KvtWai::FindCached(const std::u16string& path, double factor, WaiRect* rect) {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_Cache.Find(path, factor, rect, CacheLimit());
}

WaiShare KvtWai::AddCached(WaiDib dib, const std::u16string& path, const WaiRect* rect, double factor) {
  if (!dib) return nullptr;
  std::lock_guard<std::mutex> lock(m_lock);
  return m_Cache.Add(std::move(dib), path, rect, factor);
}

void KvtWai::TrimCache() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_Cache.Evict(m_Cache.Bytes(), CacheLimit());
}

// Opened under the catalogue's lock, so that two paints asking first for one
// file open it once. Open files are closed only by edits of the catalogue,
// which no paint runs beside, so the object and its lock outlive the call.
template <class T, class Open>
KvtWai::Opened<T> KvtWai::FindOrOpen(std::vector<OpenFile<T>>& files, const char16_t* path, Open open) {
  if (!Openable(path, GetMgr())) return {};
  const std::u16string name(path);
  std::lock_guard<std::mutex> lock(m_lock);
  for (OpenFile<T>& f : files)
    if (SamePath(f.path, name)) return {f.object.get(), f.lock.get()};
  // Opened beneath the folder the road checked: the reader gets the road's
  // name of that very file, never the stored name again.
  HxRoadFile road;
  const std::u16string local = WideOpenFile(name, GetMgr(), &road);
  if (local.empty()) return {};
  auto object = open(local);
  if (!object) return {};
  object->SetPathName(name);
  OpenFile<T> file;
  file.path = name;
  file.object = std::move(object);
  file.road = std::move(road);
  files.push_back(std::move(file));
  return {files.back().object.get(), files.back().lock.get()};
}

KvtWai::Opened<KvtWImage> KvtWai::OpenStore(const char16_t* path) {
  return FindOrOpen(m_WImages, path, [this](const std::u16string& name) {
    auto store = std::make_unique<KvtWImage>();
    store->SetMgr(GetMgr());
    if (!store->Open(name)) return std::unique_ptr<KvtWImage>();
    store->SetCacheLimit(static_cast<uint32_t>(std::min<uint64_t>(
        m_WaiCache > 0 ? static_cast<uint64_t>(m_WaiCache) * 524288u : 0, 0xFFFFFFFFu)));
    return store;
  });
}

KvtWai::Opened<KvtWTiff> KvtWai::OpenTiff(const char16_t* path) {
  return FindOrOpen(m_Tiffs, path, [this](const std::u16string& name) {
    auto tiff = std::make_unique<KvtWTiff>();
    tiff->SetMgr(GetMgr());
    if (!tiff->OpenRead(name)) return std::unique_ptr<KvtWTiff>();
    return tiff;
  });
}

KvtWImage* KvtWai::GetWImage(const char16_t* path) { return OpenStore(path).object; }

KvtWTiff* KvtWai::GetTiff(const char16_t* path) { return OpenTiff(path).object; }

uint64_t KvtWai::GetCacheBytes() const {
  std::lock_guard<std::mutex> lock(m_lock);
  uint64_t bytes = m_Cache.Bytes();
  for (const auto& f : m_WImages) {
    std::lock_guard<std::mutex> store(*f.lock);
    bytes += f.object->GetCacheBytes();
  }
  return bytes;
}

int KvtWai::CacheRemove(const char16_t* path) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (path) return m_Cache.Remove(path);
  m_Cache.Remove(nullptr);
  for (auto& f : m_WImages) {
    std::lock_guard<std::mutex> store(*f.lock);
    f.object->ClearCache();
  }
  return 1;
}

WaiShare KvtWai::LoadCodecRegion(const char16_t* path, WaiRect& rect, double factor) {
  if (!Openable(path, GetMgr())) return nullptr;
  const std::u16string name(path);
  const double q = QuantiseCodecFactor(factor);
  if (WaiShare hit = FindCached(name, q, &rect)) return hit;
  const LoadTurn turn(*this, name);
  if (WaiShare hit = FindCached(name, q, &rect)) return hit;
  // Read beneath the folder the road checked: the decoder gets the road's
  // name of that very file, never the stored name again. A plug-in opens
  // what it is handed by itself, following links: it gets the name of the
  // descriptor the road opened, which no name planted in the folder since
  // can turn elsewhere (a region read takes nothing from files beside it).
  HxRoadFile road;
  const std::u16string local = WideOpenFile(name, GetMgr(), &road);
  if (local.empty()) return nullptr;
  const std::u16string plugin = road.Fd() >= 0 ? HxU16FromUtf8(road.FdPath()) : local;
  RECT r{rect.left, rect.top, rect.right, rect.bottom};
  int code = 0;
  BITMAPINFOHEADER* dib = nullptr;
  // JPEG 2000 is decoded here; ECW and MrSID by their plug-ins only, without one nothing is drawn.
  const bool jp2 = EndsWith(name, u".jp2") || EndsWith(name, u".j2k");
  if (jp2) dib = LoadJp2Region(local.c_str(), &r, q);
  if (EndsWith(name, u".sid")) dib = MrSidLoadRegion(plugin.c_str(), &r, q, &code, nullptr);
  else if (!dib && (jp2 || EndsWith(name, u".ecw"))) dib = EcwLoadRegion(plugin.c_str(), &r, q, &code, nullptr);
  if (!dib) return nullptr;
  rect = WaiRect{static_cast<int32_t>(r.left), static_cast<int32_t>(r.top), static_cast<int32_t>(r.right),
                 static_cast<int32_t>(r.bottom)};
  return AddCached(WaiDib(dib), name, &rect, q);
}

WaiShare KvtWai::LoadTiffRegion(const char16_t* path, WaiRect& rect, double factor, COLORREF) {
  if (!Openable(path, GetMgr())) return nullptr;
  const std::u16string name(path);
  const double q = QuantiseTiffFactor(factor);
  if (WaiShare hit = FindCached(name, q, &rect)) return hit;
  const LoadTurn turn(*this, name);
  if (WaiShare hit = FindCached(name, q, &rect)) return hit;
  const Opened<KvtWTiff> tiff = OpenTiff(path);
  if (!tiff.object) return nullptr;
  // The pyramid's window is exclusive at its right and bottom.
  const RECT window{rect.left, rect.top, rect.right + 1, rect.bottom + 1};
  WaiDib dib;
  {
    std::lock_guard<std::mutex> lock(*tiff.lock);
    dib.reset(tiff.object->ReadWindow(&window, q));
  }
  return AddCached(std::move(dib), name, &rect, q);
}

namespace {

// A store's region is its own buffer until its next region: the caller's copy is made under the store's lock.
WaiDib CopyOfDib(const BITMAPINFOHEADER* dib) {
  if (!dib) return nullptr;
  const uint64_t bytes = WaiImageCache::DibBytes(dib);
  WaiDib copy(static_cast<BITMAPINFOHEADER*>(std::malloc(static_cast<size_t>(bytes))));
  if (copy) std::memcpy(copy.get(), dib, static_cast<size_t>(bytes));
  return copy;
}

}  // namespace

WaiShare KvtWai::LoadWImageRegion(const char16_t* path, WaiRect& rect, double factor, COLORREF colour) {
  const Opened<KvtWImage> store = OpenStore(path);
  if (!store.object) return nullptr;
  int r[4] = {rect.left, rect.top, rect.right, rect.bottom};
  WaiDib copy;
  {
    std::lock_guard<std::mutex> lock(*store.lock);
    const BITMAPINFOHEADER* dib = store.object->GetRegion(r, factor, 0, colour);
    if (!dib) return nullptr;
    copy = CopyOfDib(dib);
  }
  if (copy) rect = WaiRect{r[0], r[1], r[2], r[3]};
  return WaiShare(std::move(copy));
}

int KvtWai::PrefetchWImageRegion(const char16_t* path, const WaiRect& rect, double factor, COLORREF colour) {
  const Opened<KvtWImage> store = OpenStore(path);
  if (!store.object) return 0;
  int r[4] = {rect.left, rect.top, rect.right, rect.bottom};
  std::lock_guard<std::mutex> lock(*store.lock);
  return store.object->GetRegion(r, factor, 0, colour) ? 1 : 0;
}

// ---- the entries' loaders ---------------------------------------------------------------

namespace {

// The path an entry's pixels are read from: as stored without a project or
// for a network-linked one, else resolved against the project file's folder.
std::u16string EntryFile(KvtMgr* mgr, const char16_t* stored) {
  if (!mgr || NetLinked(mgr)) return stored;
  const std::u16string project = ProjectPath(mgr);
  return project.empty() ? std::u16string(stored) : HxSearchFile(stored, project.c_str());
}

}  // namespace

uint8_t WaiEntryStatus(const _KvtWaiImage& entry) {
  return std::atomic_ref<uint8_t>(const_cast<uint8_t&>(entry.Status)).load(std::memory_order_relaxed);
}

namespace {

// The mark of a read is set once, and only where it is missing, so that
// paints side by side write it at most once.
void MarkRead(_KvtWaiImage& entry) {
  std::atomic_ref<uint8_t> status(entry.Status);
  if (!(status.load(std::memory_order_relaxed) & kWaiImageRead)) status.fetch_or(kWaiImageRead);
}

// An entry without a path text has its status cleared (once).
void ClearStatus(_KvtWaiImage& entry) {
  std::atomic_ref<uint8_t> status(entry.Status);
  if (status.load(std::memory_order_relaxed)) status.store(0);
}

}  // namespace

// The entry's file as its pixels are read from; empty (the status byte
// cleared) when the entry has no path text.
std::u16string KvtWaiLayer::EntryFilePath(_KvtWaiImage* entry) const {
  const char16_t* stored = GetImagePath(entry);
  if (!stored || !*stored) {
    ClearStatus(*entry);
    return {};
  }
  return EntryFile(GetMgr(), stored);
}

int KvtWaiLayer::LoadImageEntry(int i) {
  _KvtWaiImage* entry = GetImage(i);
  if (!entry) return 0;
  const WaiShare dib = HoldImageEntry(i);
  if (!dib) return 0;
  // The cache owns the block the entry names: valid until the cache drops it.
  entry->Image = reinterpret_cast<BYTE*>(const_cast<BITMAPINFOHEADER*>(dib.get()));
  return 1;
}

WaiShare KvtWaiLayer::HoldImageEntry(int i) {
  _KvtWaiImage* entry = GetImage(i);
  if (!entry) return nullptr;
  const char16_t* path = GetImagePath(entry);
  if (!path || !*path) {
    ClearStatus(*entry);
    return nullptr;
  }
  KvtWai* wai = GetOwner();
  WaiShare dib = wai ? wai->LoadPlainImage(path) : nullptr;
  if (dib) MarkRead(*entry);
  return dib;
}

WaiShare KvtWaiLayer::LoadImage(int i, WaiRect& rect, double factor) {
  _KvtWaiImage* entry = GetImage(i);
  KvtWai* wai = GetOwner();
  if (!entry || !wai) return nullptr;
  const std::u16string path = EntryFilePath(entry);
  if (path.empty()) return nullptr;
  WaiShare dib;
  if (EndsWith(path, u".wnai")) dib = wai->LoadWImageRegion(path.c_str(), rect, factor, m_Color);
  else if (!(WaiEntryStatus(*entry) & kWaiImageTiledTiff) || !(EndsWith(path, u".tif") || EndsWith(path, u".tiff")))
    dib = wai->LoadCodecRegion(path.c_str(), rect, factor);
  else dib = wai->LoadTiffRegion(path.c_str(), rect, factor, m_Color);
  if (dib) MarkRead(*entry);
  return dib;
}

int KvtWaiLayer::PrefetchImage(int i, const WaiRect& rect, double factor) {
  _KvtWaiImage* entry = GetImage(i);
  KvtWai* wai = GetOwner();
  if (!entry || !wai) return 0;
  const std::u16string path = EntryFilePath(entry);
  return !path.empty() && wai->PrefetchWImageRegion(path.c_str(), rect, factor, m_Color);
}

KvtWImage* KvtWaiLayer::OpenWImage(int i) {
  _KvtWaiImage* entry = GetImage(i);
  KvtWai* wai = GetOwner();
  if (!entry || !wai) return nullptr;
  const std::u16string path = EntryFilePath(entry);
  return path.empty() ? nullptr : wai->GetWImage(path.c_str());
}

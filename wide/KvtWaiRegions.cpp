// Regions of the catalogue's large images: tiled stores and tiled TIFF
// pyramids opened once per path, codec regions through the plug-in bridges,
// and the entries' loaders that choose among them by the kind of file.
#include <algorithm>
#include <cmath>
#include <string>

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

template <class T, class Open>
auto FindOrOpen(std::vector<T>& files, const char16_t* path, KvtMgr* mgr, Open open)
    -> decltype(files.front().object.get()) {
  if (!Openable(path, mgr)) return nullptr;
  const std::u16string name(path);
  for (T& f : files)
    if (SamePath(f.path, name)) return f.object.get();
  auto object = open(name);
  if (!object) return nullptr;
  files.push_back(T{name, std::move(object)});
  return files.back().object.get();
}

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

KvtWImage* KvtWai::GetWImage(const char16_t* path) {
  return FindOrOpen(m_WImages, path, GetMgr(), [this](const std::u16string& name) {
    auto store = std::make_unique<KvtWImage>();
    store->SetMgr(GetMgr());
    if (!store->Open(name)) return std::unique_ptr<KvtWImage>();
    store->SetCacheLimit(static_cast<uint32_t>(std::min<uint64_t>(
        m_WaiCache > 0 ? static_cast<uint64_t>(m_WaiCache) * 524288u : 0, 0xFFFFFFFFu)));
    return store;
  });
}

KvtWTiff* KvtWai::GetTiff(const char16_t* path) {
  return FindOrOpen(m_Tiffs, path, GetMgr(), [this](const std::u16string& name) {
    auto tiff = std::make_unique<KvtWTiff>();
    tiff->SetMgr(GetMgr());
    if (!tiff->OpenRead(name)) return std::unique_ptr<KvtWTiff>();
    return tiff;
  });
}

uint64_t KvtWai::GetCacheBytes() const {
  uint64_t bytes = m_Cache.Bytes();
  for (const auto& f : m_WImages) bytes += f.object->GetCacheBytes();
  return bytes;
}

int KvtWai::CacheRemove(const char16_t* path) {
  if (path) return m_Cache.Remove(path);
  m_Cache.Remove(nullptr);
  for (auto& f : m_WImages) f.object->ClearCache();
  return 1;
}

BITMAPINFOHEADER* KvtWai::LoadCodecRegion(const char16_t* path, WaiRect& rect, double factor) {
  if (!Openable(path, GetMgr())) return nullptr;
  const std::u16string name(path);
  const double q = QuantiseCodecFactor(factor);
  if (BITMAPINFOHEADER* hit = m_Cache.Find(name, q, &rect, CacheLimit())) return hit;
  RECT r{rect.left, rect.top, rect.right, rect.bottom};
  int code = 0;
  BITMAPINFOHEADER* dib = nullptr;
  // JPEG 2000 is decoded here; ECW and MrSID by their plug-ins only, without one nothing is drawn.
  const bool jp2 = EndsWith(name, u".jp2") || EndsWith(name, u".j2k");
  if (jp2) dib = LoadJp2Region(path, &r, q);
  if (EndsWith(name, u".sid")) dib = MrSidLoadRegion(path, &r, q, &code, nullptr);
  else if (!dib && (jp2 || EndsWith(name, u".ecw"))) dib = EcwLoadRegion(path, &r, q, &code, nullptr);
  if (!dib) return nullptr;
  rect = WaiRect{static_cast<int32_t>(r.left), static_cast<int32_t>(r.top), static_cast<int32_t>(r.right),
                 static_cast<int32_t>(r.bottom)};
  return m_Cache.Add(WaiDib(dib), name, &rect, q);
}

BITMAPINFOHEADER* KvtWai::LoadTiffRegion(const char16_t* path, WaiRect& rect, double factor, COLORREF) {
  if (!Openable(path, GetMgr())) return nullptr;
  const std::u16string name(path);
  const double q = QuantiseTiffFactor(factor);
  if (BITMAPINFOHEADER* hit = m_Cache.Find(name, q, &rect, CacheLimit())) return hit;
  KvtWTiff* tiff = GetTiff(path);
  if (!tiff) return nullptr;
  // The pyramid's window is exclusive at its right and bottom.
  const RECT window{rect.left, rect.top, rect.right + 1, rect.bottom + 1};
  BITMAPINFOHEADER* dib = tiff->ReadWindow(&window, q);
  if (!dib) return nullptr;
  return m_Cache.Add(WaiDib(dib), name, &rect, q);
}

BITMAPINFOHEADER* KvtWai::LoadWImageRegion(const char16_t* path, WaiRect& rect, double factor, COLORREF colour) {
  KvtWImage* store = GetWImage(path);
  if (!store) return nullptr;
  int r[4] = {rect.left, rect.top, rect.right, rect.bottom};
  BITMAPINFOHEADER* dib = store->GetRegion(r, factor, 0, colour);
  if (dib) rect = WaiRect{r[0], r[1], r[2], r[3]};
  return dib;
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

// The entry's file as its pixels are read from; empty (the status byte
// cleared) when the entry has no path text.
std::u16string KvtWaiLayer::EntryFilePath(_KvtWaiImage* entry) const {
  const char16_t* stored = GetImagePath(entry);
  if (!stored || !*stored) {
    entry->Status = 0;
    return {};
  }
  return EntryFile(GetMgr(), stored);
}

int KvtWaiLayer::LoadImageEntry(int i) {
  _KvtWaiImage* entry = GetImage(i);
  if (!entry) return 0;
  const char16_t* path = GetImagePath(entry);
  if (!path || !*path) {
    entry->Status = 0;
    return 0;
  }
  KvtWai* wai = GetOwner();
  BITMAPINFOHEADER* dib = wai ? wai->LoadPlainImage(path) : nullptr;
  if (!dib) return 0;
  // The painter draws at most 8 bits a sample: 16-bit grey, 48- and 64-bit images are reduced once, in the cache.
  dib = wai->Cache().ReduceSamples(dib);
  entry->Image = reinterpret_cast<BYTE*>(dib);
  entry->Status |= kWaiImageRead;
  return 1;
}

std::shared_ptr<const BITMAPINFOHEADER> KvtWaiLayer::HoldImageEntry(int i) {
  if (!LoadImageEntry(i)) return nullptr;
  return GetOwner()->Cache().Hold(reinterpret_cast<const BITMAPINFOHEADER*>(GetImage(i)->Image));
}

BITMAPINFOHEADER* KvtWaiLayer::LoadImage(int i, WaiRect& rect, double factor) {
  _KvtWaiImage* entry = GetImage(i);
  KvtWai* wai = GetOwner();
  if (!entry || !wai) return nullptr;
  const std::u16string path = EntryFilePath(entry);
  if (path.empty()) return nullptr;
  BITMAPINFOHEADER* dib = nullptr;
  if (EndsWith(path, u".wnai")) dib = wai->LoadWImageRegion(path.c_str(), rect, factor, m_Color);
  else if (!(entry->Status & kWaiImageTiledTiff) || !(EndsWith(path, u".tif") || EndsWith(path, u".tiff")))
    dib = wai->LoadCodecRegion(path.c_str(), rect, factor);
  else dib = wai->LoadTiffRegion(path.c_str(), rect, factor, m_Color);
  if (dib) entry->Status |= kWaiImageRead;
  return dib;
}

KvtWImage* KvtWaiLayer::OpenWImage(int i) {
  _KvtWaiImage* entry = GetImage(i);
  KvtWai* wai = GetOwner();
  if (!entry || !wai) return nullptr;
  const std::u16string path = EntryFilePath(entry);
  return path.empty() ? nullptr : wai->GetWImage(path.c_str());
}

// Whole images of catalogue entries, decoded once and kept in the
// catalogue's byte-bounded cache.
#include <string>

#include "image/KvtImage.h"
#include "util/EngineServices.h"
#include "util/HxFileSearch.h"
#include "wide/KvtWai.h"
#include "wide/WidePathGuard.h"

namespace {

WaiDib Decode(const std::u16string& path, KvtMgr* mgr) {
  HxRoadFile road;
  const std::u16string local = WideOpenFile(path, mgr, &road);
  if (local.empty()) return nullptr;
  KvtImage image;
  int error = 0;
  if (!image.LoadFile(local, &error, nullptr)) return nullptr;
  return WaiDib(KvtImage::DetachDib(&image));
}

}  // namespace

WaiShare KvtWai::LoadPlainImage(const char16_t* path) {
  // A path beginning with "@" names a memory layer, never a file.
  if (!path || !*path || path[0] == u'@') return nullptr;
  const std::u16string name(path);
  if (WaiShare cached = FindCached(name, 0, nullptr)) return cached;
  const LoadTurn turn(*this, name);
  // Another paint may have loaded it while this one waited for its turn.
  if (WaiShare cached = FindCached(name, 0, nullptr)) return cached;
  KvtMgr* mgr = GetMgr();
  if (mgr) {
    const auto netLinked = EngineGetServices().TiffNetLinked;
    // Images of network-linked projects come through their data source.
    if (netLinked && netLinked(mgr)) return AddCached(WaiReduceSamples(WaiLoadNetImage(mgr, name)), name, nullptr, 0);
  }
  WaiDib dib = Decode(name, mgr);
  if (!dib && mgr) {
    const auto hook = EngineGetServices().MgrPath;
    const std::u16string project = hook ? hook(mgr) : std::u16string();
    if (!project.empty()) dib = Decode(HxSearchFile(path, project.c_str()), mgr);
  }
  return AddCached(WaiReduceSamples(std::move(dib)), name, nullptr, 0);
}

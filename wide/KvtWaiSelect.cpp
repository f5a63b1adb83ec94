// Which catalogue levels a view draws: visibility by the level flags, the
// scale range and a slave level's layer; the level whose density fits the
// view best, or every visible level in drawing order. Also the kinds of
// entries and the re-linking of their paths.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "coord/CoordInfo.h"
#include "db/StringPool.h"
#include "util/EngineServices.h"
#include "util/HxFileOps.h"
#include "util/HxFileSearch.h"
#include "util/HxPath.h"
#include "util/HxProgress.h"
#include "util/HxWideText.h"
#include "wide/KvtWai.h"
#include "wide/KvtWaLine.h"
#include "wide/KvtWaiLayer.h"

namespace {

bool EndsWith(const std::u16string& path, const char16_t* ext) {
  const std::u16string e(ext);
  return path.size() >= e.size() && HxEqualsNoCase(path.substr(path.size() - e.size()), e);
}

// A view in degrees takes only levels in degrees; any other view refuses them.
bool TypesMatch(const _COORDINFO& view, const _KvtWaiImage& first) {
  const bool deg = first.Frame.CoordType == 2;
  return view.CoordType == 2 ? deg : !deg;
}

// The first entry's frame bounds in the view's frame.
bool BoundsInView(const _COORDINFO& view, const _KvtWaiImage& entry, _FRECT& out) {
  CoordInfo frame;
  frame.SetData(entry.Frame);
  if (view.CoordType == 2 && frame.GetType() != 2) frame.ConvertToDeg();
  else if (view.CoordType == 1 && (frame.GetType() == 2 || frame.Info().RectKei != view.RectKei))
    frame.ConvertToRect(static_cast<int>(view.RectKei));
  return frame.GetBounds(out) != 0;
}

std::u16string ProjectFile(KvtMgr* mgr) {
  if (!mgr) return {};
  const auto hook = EngineGetServices().MgrPath;
  if (!hook) {
    EngineServiceMissing("MgrPath");
    return {};
  }
  return hook(mgr);
}

}  // namespace

int KvtWai::IsLevelShown(int index, const WaiLevelFlags& levelFlags) const {
  const KvtWaiLayer* level = GetLayer(index);
  if (!level) return 0;
  const auto it = levelFlags.find(index);
  if (it == levelFlags.end() || it->second < 0) return level->m_Hide ? 0 : 1;
  return it->second != 0 ? 1 : 0;
}

// The levels' first entries are read as copies: paints beside this one may
// be sorting a level they draw.
int KvtWai::SelectLevel(const _COORDINFO& view, const HxRotRect& viewRect, const _FRECT& device, double scale,
                        const WaiLevelFlags& levelFlags, int matchTypes, const WaiLayerFlags* layerFlags) {
  std::vector<std::pair<int, _KvtWaiImage>> candidates;
  auto qualifies = [&](int i, _KvtWaiImage& first) {
    const KvtWaiLayer& level = *GetLayer(i);
    return level.GetFirstEntry(first) && IsLevelShown(i, levelFlags) && (!matchTypes || TypesMatch(view, first)) &&
           first.Header.biSize == 40;
  };
  _KvtWaiImage first{};
  if (scale > 0) {
    // Slave levels follow the project's layers (the project's answer, WvecProjectHooks).
    const auto slave = GetMgr() ? KvtWaLine::GetProjectHooks().slaveLayerShown : nullptr;
    for (int i = 0; i < GetLayerCount(); ++i) {
      const KvtWaiLayer& level = *GetLayer(i);
      if (level.GetImageCount() < 1) continue;
      if (GetMgr() && level.m_SlaveLayer && slave && slave(GetMgr(), level.GetTitle(), scale, layerFlags) == 0)
        continue;
      if (!qualifies(i, first) || !level.GetScaleDispControl().IsVisible(scale)) continue;
      candidates.emplace_back(i, first);
    }
    if (candidates.empty()) return -1;
    if (candidates.size() == 1) return candidates.front().first;
  } else {
    for (int i = 0; i < GetLayerCount(); ++i)
      if (qualifies(i, first)) candidates.emplace_back(i, first);
  }
  const double density = viewRect.width != 0 ? (device.x2 - device.x1) / viewRect.width : 0;
  int best = -1;
  double bestDifference = 0;
  for (const auto& [i, entry] : candidates) {
    _FRECT bounds{};
    if (!BoundsInView(view, entry, bounds) || bounds.x2 == bounds.x1) continue;
    const double difference = std::fabs(entry.Header.biWidth / (bounds.x2 - bounds.x1) - density);
    if (best < 0 || difference < bestDifference) {
      best = i;
      bestDifference = difference;
    }
  }
  return best;
}

int KvtWai::SelectLevelDefault(const _COORDINFO& view, const HxRotRect& viewRect, const _FRECT& device, double scale,
                               int matchTypes, const WaiLayerFlags* layerFlags) {
  return SelectLevel(view, viewRect, device, scale, WaiLevelFlags{}, matchTypes, layerFlags);
}

// The order is worked out on the levels' resolutions in hand; each first
// entry keeps its level's index and resolution as before, written only where
// they change, so that paints of an unchanged catalogue write nothing.
int KvtWai::ListLevels(const _COORDINFO& view, double scale, const WaiLevelFlags& levelFlags, std::vector<int>& out,
                       int mode) {
  struct Listed {
    int index;
    double resolution;
  };
  std::vector<Listed> collected;
  for (int i = 0; i < GetLayerCount(); ++i) {
    KvtWaiLayer& level = *GetLayer(i);
    _KvtWaiImage first{};
    if (!IsLevelShown(i, levelFlags) || !level.GetFirstEntry(first)) continue;
    if ((mode & 1) && !TypesMatch(view, first)) continue;
    if (first.Header.biSize != 40 || !level.GetScaleDispControl().IsVisible(scale)) continue;
    const double resolution = KvtWaiLayer::ResolutionOf(first);
    level.NoteFirstEntry(i, resolution);
    collected.push_back(Listed{i, resolution});
  }
  // Coarsest first; equal resolutions keep the index order.
  if (collected.size() > 1 && (mode & 6) == 0)
    std::stable_sort(collected.begin(), collected.end(),
                     [](const Listed& a, const Listed& b) { return a.resolution < b.resolution; });
  if (((mode >> 1) & 3) == 1) std::reverse(collected.begin(), collected.end());
  for (const Listed& e : collected) out.push_back(e.index);
  return static_cast<int>(out.size());
}

void KvtWai::RelinkImages(int flag, const char16_t* folder, HxProgress* progress) {
  for (int i = 0; i < GetLayerCount(); ++i) {
    GetLayer(i)->RelinkImages(flag, folder, progress);
    if (progress && progress->IsCancelled()) break;
  }
}

// ---- entries ----------------------------------------------------------------------------

int KvtWaiLayer::GetImageKind(int i) const {
  const _KvtWaiImage* entry = GetImage(i);
  const char16_t* text = entry ? GetImagePath(entry) : nullptr;
  if (!text) return 0;
  const std::u16string path(text);
  bool netLinked = false;
  if (GetMgr()) {
    const auto hook = EngineGetServices().TiffNetLinked;
    netLinked = hook && hook(GetMgr()) != 0;
  }
  if (EndsWith(path, u".wnai")) return netLinked ? 2 : 3;
  if (netLinked) return 0;
  if (EndsWith(path, u".sid") || EndsWith(path, u".ecw") || EndsWith(path, u".jp2")) return 1;
  if ((EndsWith(path, u".tif") || EndsWith(path, u".tiff")) && (WaiEntryStatus(*entry) & kWaiImageTiledTiff)) return 2;
  return 0;
}

void KvtWaiLayer::RelinkImages(int flag, const char16_t* folder, HxProgress* progress) {
  const std::u16string project = ProjectFile(GetMgr());
  const unsigned mask = progress ? HxProgress::GetStepMask(static_cast<unsigned>(GetImageCount())) : 0;
  std::vector<std::u16string> texts;
  texts.reserve(m_Images.size());
  bool stopped = false;
  size_t relinked = 0;
  for (size_t i = 0; i < m_Images.size(); ++i) {
    const char16_t* stored = GetImagePath(&m_Images[i]);
    std::u16string path = stored ? stored : u"";
    if (progress && !stopped && (static_cast<unsigned>(i) & mask) == 1 &&
        progress->Step(static_cast<int>(i), GetImageCount()) != 0)
      stopped = true;
    // After a stop the remaining entries keep their paths as they are.
    if (!stopped && !path.empty()) {
      std::u16string resolved = path;
      if (folder && *folder) resolved = HxSearchFile(path.c_str(), folder);
      if (!HxFileExists(resolved.c_str()) && !project.empty()) resolved = HxSearchFile(path.c_str(), project.c_str());
      path = project.empty() ? resolved : HxRelativePath(project.c_str(), 0, resolved.c_str(), 0);
    }
    if (!stopped) relinked = i + 1;
    texts.push_back(std::move(path));
  }
  // The new pool holds every path, processed or not.
  m_pPool->Reset();
  for (size_t i = 0; i < m_Images.size(); ++i) m_Images[i].Path = static_cast<int32_t>(AddPoolString(texts[i].c_str()));
  if (!flag) return;
  for (size_t i = 0; i < relinked; ++i) {
    _KvtWaiImage& entry = m_Images[i];
    entry.Status &= static_cast<uint8_t>(~kWaiImageRead);
    int cmyk = 0;
    if (!ReadImageHeader(static_cast<int>(i), &cmyk)) continue;
    entry.Status |= kWaiImageRead;
    CalcResolution(entry);
    entry.Cmyk = static_cast<uint8_t>(cmyk);
  }
}

// The KML link layers of the background map (draw code 41, the second of
// its drawers). Each paint fetches the links' KML again; ground-overlay
// images are cached in "CJ4/kml/" and "CJ4/kml2/" and in the tile memory
// cache under the SHA-1 of their address. Every fetch goes through the data
// fetcher (http and https only, the download limits of the settings); a
// paint follows file links at most kMaxLinkDepth deep, each address once,
// and at most kMaxLinkFetches documents in all, and stops when cancelled.
#include "render/paint/drawers/KmlLinkDrawer.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>

#include "coord/CoordInfo.h"
#include "draw/HxGdiDib.h"
#include "project/KvtDispMode.h"
#include "project/KvtDispModeRecords.h"
#include "project/KvtMgr.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/PaintDrawers.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintView.h"
#include "render/paint/drawers/WebTileDrawer.h"
#include "render/paint/drawers/WebTileRoad.h"
#include "shape/kml/KmlReader.h"
#include "style/RenderParams.h"
#include "util/HxFormat.h"
#include "util/HxOsPath.h"
#include "util/HxWideText.h"
#include "util/HxZipExtract.h"
#include "util/net/HxFetchData.h"
#include "web/cjbk/KvtCJBK.h"
#include "web/cjbk/TileCache.h"
#include "platform/fs/FsSafeSave.h"
#include "util/HxRoad.h"

std::u16string KmlBboxRequest(const std::u16string& url, const _FRECT& v) {
  return HxFormat(u"%s?BBOX=%.9f,%.9f,%.9f,%.9f", url.c_str(), v.x1, v.y1, v.x2, v.y2);
}

namespace {

constexpr int kMaxLinkDepth = 5;
constexpr int kMaxLinkFetches = 64;
constexpr uint64_t kMaxKmlBytes = uint64_t{64} << 20;
constexpr uint64_t kMaxImageBytes = uint64_t{64} << 20;

// What one paint of the links shares: the addresses fetched and the count.
struct LinkPaint {
  const PaintDrawArgs& a;
  KvtCJBK& bk;
  _FRECT view;
  std::set<std::u16string> fetched;
  int fetches = 0;
  std::u16string kmlTitle;  // the name the last ground overlay drawn from a file link reported
};

bool Apart(const _FRECT& a, const _FRECT& b) { return a.x2 < b.x1 || a.x1 > b.x2 || a.y2 < b.y1 || a.y1 > b.y2; }

std::u16string FolderOfUrl(const std::u16string& url) {
  const size_t slash = url.rfind(u'/');
  return slash == std::u16string::npos ? std::u16string() : url.substr(0, slash + 1);
}

bool Fetch(LinkPaint& lp, const std::u16string& url, std::vector<uint8_t>& body) {
  if (lp.fetches >= kMaxLinkFetches) return false;
  ++lp.fetches;
  return HxFetchDataUrl(url, kMaxKmlBytes, body);
}

// The image of a ground overlay: from the caches, else fetched into the
// cache folder and decoded (PNG, then JPEG); null when there is none.
TileDib OverlayImage(LinkPaint& lp, const std::u16string& folder, const std::u16string& href, int& key) {
  key = 0;
  const std::u16string file = folder + TileCacheName(href);
  const int jpeg = href.size() > 1 && href.find(u".jpg", 1) != std::u16string::npos ? 1 : 0;
  if (TileDib dib = lp.bk.FindCachedTile(file, 33, jpeg, &key)) return dib;
  std::vector<uint8_t> body;
  if (lp.a.painter.IsCancelled() || !HxFetchDataUrl(href, kMaxImageBytes, body) ||
      !WriteFileWhole(file, body.data(), body.size()))
    return nullptr;
  uint32_t word = 0;
  TileDib dib = LoadTileDib(file, 0, &word);
  if (!dib) dib = LoadTileDib(file, 1, &word);
  if (!dib) {
    std::error_code ec;
    std::filesystem::remove(HxOsPath(file), ec);
    return nullptr;
  }
  key = static_cast<int>(word);
  lp.bk.StoreCachedTile(file, dib, key);
  return dib;
}

void DrawOverlay(LinkPaint& lp, const BITMAPINFOHEADER* dib, const _FRECT& box, int key, int alpha) {
  if (!dib) return;
  const _FPOINT quad[4] = {{box.x1, box.y1}, {box.x1, box.y2}, {box.x2, box.y2}, {box.x2, box.y1}};
  const bool keyed = key < 0;
  const int mode = alpha >= 1 && alpha <= 254 ? 1 : 0;
  lp.a.painter.DrawImage(dib, quad, 0xFFFFFF, nullptr, keyed ? 1 : 0,
                         keyed ? static_cast<COLORREF>(key & 0xFFFFFF) : RGB(255, 255, 255), mode, alpha, 1);
}

std::u16string CacheFolder(const char16_t* name) {
  const std::u16string folder = GetCj4CacheFolder() + name;
  std::error_code ec;
  std::filesystem::create_directories(HxOsPath(folder), ec);
  return folder;
}

// A KMZ answer: its first ".kml" entry, read from an extractor that
// removes what it unpacked.
bool KmlOfKmz(const std::vector<uint8_t>& data, std::vector<uint8_t>& kml) {
  HxZipExtract zip;
  const std::u16string folder = zip.Folder();
  if (folder.empty()) return false;
  const std::u16string archive = folder + u"link.kmz";
  // Written beneath the extractor's own folder, held without following a link.
  const bool written = HxRoadWriteName(HxOsPath(archive), [&](int fd) { return FsWriteAll(fd, data.data(), data.size()); });
  zip.m_arrRecorded.push_back(archive);
  if (!written) return false;
  if (zip.Open(archive) <= 0) return false;
  std::vector<std::u16string> names;
  zip.ListEntries(names);
  for (const std::u16string& name : names) {
    std::u16string path;
    if (!zip.ExtractEntry(name, path)) continue;
    if (!HxEndsWithNoCase(path, u".kml")) continue;
    std::string bytes;
    HxRoadReadName(HxOsPath(path), bytes);  // the archive's member in the drawer's own folder
    kml.assign(bytes.begin(), bytes.end());
    return true;
  }
  return false;
}

// The file's own placemarks, lines and polygons: imported into a project of
// their own, made translucent when the link asks for it, and painted into
// this paint without the project's grid, pictures, scale bar and map sets.
// Called with the paint's drawing object pushed away (DrawCjbkKmlLinks).
void DrawOwnFeatures(LinkPaint& lp, KmlReader& reader, int alpha) {
  // A document without a name of its own takes this one, under which its
  // styles are found.
  std::unique_ptr<KvtMgr> project(reader.Import(u"KmlLink", 0, 0));
  if (!project || !project->GetBaseLayer()) return;
  if (alpha > 0 && alpha < 255) {
    const auto a = static_cast<uint8_t>(alpha);
    for (int i = 0; i < project->GetRenderParamsCount(); ++i) {
      RenderParams* rp = project->GetRenderParamsAt(i);
      if (!rp) continue;
      for (int k = 0; k < rp->GetArcPenCount(); ++k) rp->ArcPenAt(k)->Record.Alpha = rp->ArcPenAt(k)->Record.Alpha2 = a;
      for (int k = 0; k < rp->GetPolBrushCount(); ++k)
        rp->PolBrushAt(k)->Record.Alpha = rp->PolBrushAt(k)->Record.Alpha2 = a;
      for (int k = 0; k < rp->GetPntPatCount(); ++k) rp->PntPatAt(k)->Record.Alpha = a;
    }
  }
  if (KvtDispMode* mode = project->GetDispMode()) {
    _DISPMODE* record = mode->GetModeRecord();
    record->Grid = record->BkPicture = record->ScaleBar2 = 0;
    auto* bytes = reinterpret_cast<uint8_t*>(record);
    for (size_t at : {size_t{26}, size_t{265}, size_t{270}}) bytes[at] = 0;  // map sets and two more switches
  }
  // The links' images go through GDI, but the features are painted like the
  // map's own layers: with the paint's drawing object, which translucent
  // fills and lines need.
  lp.a.painter.PopGraphics();
  lp.a.painter.PaintManager(project.get(), 0);
  lp.a.painter.PushGraphics();
  if (project->GetDbFolder()) project->GetDbFolder()->SetKind(1);
}

int DrawFileLink(LinkPaint& lp, const std::u16string& url, int alpha, int depth) {
  KvtPaint& p = lp.a.painter;
  if (depth > kMaxLinkDepth || p.IsCancelled() || !lp.fetched.insert(url).second) return 0;
  std::vector<uint8_t> body;
  if (!Fetch(lp, url, body) || p.IsCancelled()) return 0;
  if (url.find(u".kmz") != std::u16string::npos) {
    std::vector<uint8_t> kml;
    if (KmlOfKmz(body, kml)) body = std::move(kml);
  }
  KmlReader reader;
  if (!reader.ReadMemory(body.data(), body.size(), url, nullptr) || p.IsCancelled()) return 0;
  const std::u16string folder = FolderOfUrl(url);
  const auto absolute = [&](const std::u16string& href, bool collapse) {
    if (href.find(u"http") != std::u16string::npos) return href;
    return collapse ? KmlCollapseDotDot(folder + href) : folder + href;
  };
  int sum = 0;
  for (const KmlLink& link : reader.m_networkLinks) {
    const _FRECT& r = link.box;
    if (r.x2 - r.x1 <= 0) {
      sum += DrawFileLink(lp, absolute(link.strHref, true), alpha, depth + 1);
      continue;
    }
    if (Apart(r, lp.view)) continue;
    if (p.IsCancelled()) return 0;
    const double px = p.MapLenToView(r.x2 - r.x1, 1);
    if (px < link.nMinLod + 1) break;
    sum += DrawFileLink(lp, absolute(link.strHref, true), alpha, depth + 1);
  }
  if (sum > 0) return sum;
  DrawOwnFeatures(lp, reader, alpha);
  if (p.IsCancelled()) return 0;
  const std::u16string cache = CacheFolder(u"kml2/");
  int count = 0;
  for (auto it = reader.m_groundOverlays.rbegin(); it != reader.m_groundOverlays.rend(); ++it) {
    if (Apart(it->box, lp.view)) continue;
    if (p.IsCancelled()) return 0;
    int key = 0;
    TileDib dib = OverlayImage(lp, cache, absolute(it->strHref, false), key);

    if (dib && it->x >= 0 && it->y >= 0 && it->w >= 1 && it->h >= 1) {
      // The KML sub-image: x, y from the lower left corner.
      const int top = dib->biHeight - it->y - it->h;
      dib = MakeTileDib(HxGdiDibCrop(dib.get(), it->x, top, it->w, it->h));

    }
    DrawOverlay(lp, dib.get(), it->box, key, alpha);
    lp.kmlTitle = it->strName;
    ++count;
  }
  return count;
}

int DrawBboxLink(LinkPaint& lp, const std::u16string& url, int alpha) {
  const std::u16string request = KmlBboxRequest(url, lp.view);
  std::vector<uint8_t> body;
  if (!Fetch(lp, request, body)) return 0;
  KmlReader reader;
  if (!reader.ReadMemory(body.data(), body.size(), request, nullptr)) return 0;
  const std::u16string cache = CacheFolder(u"kml/");
  int count = 0;
  for (auto it = reader.m_groundOverlays.rbegin(); it != reader.m_groundOverlays.rend(); ++it) {
    int key = 0;
    TileDib dib = lp.a.painter.IsCancelled() ? nullptr : OverlayImage(lp, cache, it->strHref, key);
    DrawOverlay(lp, dib.get(), it->box, key, alpha);
    ++count;
  }
  return count;
}

}  // namespace

int DrawCjbkKmlLinks(const PaintDrawArgs& a, KvtCJBK& bk, const _FRECT& view) {
  KvtPaint& p = a.painter;
  LinkPaint lp{a, bk, view, {}, 0, {}};
  p.PushGraphics();
  std::u16string titles;
  int drawn = 0;
  for (auto it = bk.m_KmlLinks.rbegin(); it != bk.m_KmlLinks.rend(); ++it) {
    CJKmlLink& link = *it;
    if (link.nVisible <= 0) continue;
    lp.kmlTitle.clear();
    int n = 0;
    if (link.nType != 2) n = DrawBboxLink(lp, link.strUrl, link.nAlpha);
    else if (link.rcRegion.x2 - link.rcRegion.x1 <= 0 || !Apart(link.rcRegion, view))
      n = DrawFileLink(lp, link.strUrl, link.nAlpha, 0);
    if (n > 0) {
      std::vector<PaintScreenOverlay*> overlays;
      for (const auto& o : link.Overlays) overlays.push_back(o.get());
      p.AddScreenOverlays(overlays);
      if (!titles.empty()) titles += u"  ";
      titles += !lp.kmlTitle.empty() ? lp.kmlTitle : link.strName;
    }
    drawn += n;
  }
  p.PopGraphics();
  if (!titles.empty()) a.session.TileCredit().title = titles;
  return drawn > 0 ? 1 : 0;
}

void DrawKmlLinkLayers(const PaintDrawArgs& a) {
  KvtPaint& p = a.painter;
  KvtMgr* project = a.session.Mgr();
  if (p.IsCancelled() || !project) return;
  KvtCJBK* bk = project->GetCJBK();
  const CoordInfo* base = PaintBaseFrame(project);
  if (!bk || bk->m_KmlLinks.empty() || !base || !base->IsJgd()) return;
  PaintView check = a.view;
  check.SetCheckScale(1);
  if (!check.IsScaleVisible(&bk->m_ScaleRange)) return;
  _FRECT view;
  if (!WebViewBoxDegrees(a, base, view)) {
    p.GetTransform();
    return;
  }
  const int drawn = DrawCjbkKmlLinks(a, *bk, view);
  p.GetTransform();
  // The links' titles, as they stand, are the layer's title.
  if (drawn) DrawTileCreditLine(a, a.session.TileCredit().title);
}

void RegisterKmlLinkDrawers(PaintDrawers& table) { table.Register(PaintOp::kCjbkLinkLayers, DrawKmlLinkLayers); }

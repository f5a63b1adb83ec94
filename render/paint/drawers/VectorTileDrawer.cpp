// The vector tiles of the background map, filed into the wide-area vector
// slots before they are drawn. Every code of 801 to 899 runs it; a tile whose
// layer is still in its slot with its file on disk costs nothing, a tile that
// answered 404 is not asked again while the background map lives, and a cache
// file left from an earlier run is read without a request. Downloads run one
// at a time on the painting thread, or through the background map's worker
// pool, collected for at most "CJBK" "PoolWaitMs" (or until the paint is
// cancelled); what has not come by then is left for a later paint.
//
// The tile grid is the zoom-16 XYZ grid of Web Mercator. A column outside
// 0 .. 2^16 - 1 (a view past the antimeridian) names no tile of the service
// and is not asked for.
#include "render/paint/drawers/VectorTileDrawer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>

#include "coord/WebMercator.h"
#include "project/KvtMgr.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/PaintDrawers.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintView.h"
#include "render/paint/drawers/WebTileDrawer.h"
#include "render/paint/drawers/WebTileRoad.h"
#include "util/HxConf.h"
#include "util/HxFileOps.h"
#include "util/HxFormat.h"
#include "util/HxLog.h"
#include "web/cjbk/KvtCJBK.h"
#include "web/cjbk/TileDownload.h"
#include "web/cjbk/VectorTiles.h"
#include "wide/KvtWaLine.h"
#include "wide/KvtWvecSlot.h"

namespace {

constexpr int kVectorZoom = 16;
constexpr int kMaxTileSpan = 1000;   // columns or rows of one view
constexpr int kMinSlotCache = 256;   // layers the slot cache keeps at least
constexpr int kVectorTileFormat = 2;  // the request's format word: not a picture

// The slot of a kind: the one with its title, else the first empty slot
// (which takes the title), else a new one.
KvtWvecSlot* SlotOfKind(KvtWaLine& set, const VectorTileKind& kind) {
  int index = set.FindSlot(kind.slot);
  if (index < 0) {
    for (int i = 0; i < set.GetSlotCount() && index < 0; ++i)
      if (KvtWvecSlot* slot = set.GetSlot(i); slot && slot->GetCount() == 0) {
        slot->SetTitle(kind.slot);
        index = i;
      }
  }
  if (index < 0) index = set.AddSlot(kind.slot) - 1;
  KvtWvecSlot* slot = set.GetSlot(index);
  if (slot) slot->SetLayerSlave(1);
  return slot;
}

// Whether the slot already holds the tile: an entry titled with its key
// whose file is on disk, as stored or found beside the project.
bool SlotHoldsTile(const KvtWvecSlot& slot, const std::u16string& key) {
  _KvtLayerInfoSt entry;
  if (slot.FindEntry(key.c_str(), &entry) < 0) return false;
  const char16_t* stored = slot.GetEntryPath(&entry);
  if (!stored || !*stored) return false;
  if (HxFileExists(stored)) return true;
  const std::u16string resolved = slot.ResolvePath(stored);
  return !resolved.empty() && HxFileExists(resolved.c_str());
}

class VectorTileLoader {
public:
  VectorTileLoader(const PaintDrawArgs& a, KvtCJBK& bk, KvtWaLine& set, const std::u16string& root, bool ownRoot)
      : m_a(a), m_bk(bk), m_set(set), m_root(root), m_ownRoot(ownRoot) {}

  void Run(const VectorTileKind& kind, int x0, int x1, int y0, int y1, bool pool) {
    KvtWvecSlot* slot = SlotOfKind(m_set, kind);
    if (!slot) return;
    m_kind = &kind;
    m_slot = slot;
    m_pool = pool;
    m_paintId = pool ? m_bk.StartDownloadPool(HxConfGetInt(u"SystemEnvMgr", u"CJMulti", 32)) : 0;
    m_requests.clear();
    m_files.clear();
    const int columns = 1 << kVectorZoom;
    for (int y = y0; y <= y1; ++y) {
      if (m_a.painter.IsCancelled()) break;
      for (int x = x0; x <= x1; ++x) {
        if (m_a.painter.IsCancelled()) break;
        if (x < 0 || x >= columns) continue;
        Tile(x, y);
      }
    }
    if (m_pool) Collect();
  }

private:
  void Tile(int x, int y) {
    const std::u16string key = VectorTileKey(*m_kind, kVectorZoom, x, y);
    if (SlotHoldsTile(*m_slot, key)) return;
    const std::u16string url = VectorTileUrl(*m_kind, kVectorZoom, x, y);
    if (m_bk.IsMissingVectorTile(url)) return;
    m_requests[url] = key;
    const std::u16string file = VectorTileCacheFile(m_root, *m_kind, kVectorZoom, x, y);
    if (!m_ownRoot) MakeTileFolder(file.substr(0, file.rfind(u'/') + 1));
    // A cache file that does not read is fetched again.
    if (HxFileExists(file.c_str()) && File(file, key)) return;
    const int status = FetchTileFile(m_bk, url, file, m_paintId, m_pool, x, y, 0, kVectorTileFormat);
    if (status == kTileNoFile) return;
    if (status == kTileQueued) {
      m_files[url] = file;
      return;
    }
    if (status == 200) {
      File(file, key);
    } else if (status == 404) {
      m_bk.AddMissingVectorTile(url);
      RemoveTileFile(file);
    } else {
      RemoveTileFile(file);
      HxLogPrint(u"_HttpRead [%s][%d] failed.", url.c_str(), status);
    }
  }

  // Reads the tile file into a layer titled with the key and files it in
  // the slot; the cache takes the layer. False when the file gave no layer.
  bool File(const std::u16string& file, const std::u16string& key) {
    return FileVectorTile(*m_slot, file, m_kind->theme, key);
  }

  void Collect() {
    std::set<std::u16string> collected;
    CollectTilePool(m_a, m_bk, m_paintId, [&](const TileDownloadRequest& done, uint64_t length) {
      const auto file = m_files.find(done.strUrl);
      if (file == m_files.end()) return;
      collected.insert(done.strUrl);
      if (done.nStatus == 200 && length > 0) {
        const auto key = m_requests.find(done.strUrl);
        if (key == m_requests.end() || !File(file->second, key->second)) RemoveTileFile(file->second);
      } else if (done.nStatus == 404) {
        m_bk.AddMissingVectorTile(done.strUrl);
        RemoveTileFile(file->second);
      } else {
        RemoveTileFile(file->second);
        HxLogPrint(u"_HttpRead [%s][%d] %d bytes failed.", done.strUrl.c_str(), done.nStatus,
                   static_cast<int>(length));
      }
    });
    // What is still pending was abandoned: its empty file goes, so that a
    // later paint asks again.
    for (const auto& [url, file] : m_files)
      if (!collected.count(url)) RemoveEmptyTileFile(file);
  }

  const PaintDrawArgs& m_a;
  KvtCJBK& m_bk;
  KvtWaLine& m_set;
  std::u16string m_root;
  bool m_ownRoot = false;
  const VectorTileKind* m_kind = nullptr;
  KvtWvecSlot* m_slot = nullptr;
  bool m_pool = false;
  int m_paintId = 0;
  std::map<std::u16string, std::u16string> m_requests;  // URL -> tile key, of one kind
  std::map<std::u16string, std::u16string> m_files;     // URL -> cache file, of the queued requests
};

// The cache root: the default tile cache (made when missing), or the
// background map's own folder, read as it is.
std::u16string VectorTileRoot(const KvtCJBK& bk, bool& own) {
  WebTileStore store = WebTileStoreOf(bk, u"CJ4/");
  own = store.own;
  // A plain own folder gives the file stem straight after its name.
  if (store.own && store.plain && !store.folder.empty() && store.folder.back() == u'/') store.folder.pop_back();
  return store.folder;
}

}  // namespace

std::u16string VectorTileHost() {
  std::u16string host = HxConfGetString(u"VectorTiles", u"UrlBase", u"https://cyberjapandata.gsi.go.jp");
  while (!host.empty() && host.back() == u'/') host.pop_back();
  return host;
}

std::u16string VectorTileKey(const VectorTileKind& kind, int zoom, int x, int y) {
  return HxFormat(u"%s_%d_%d_%d", kind.stem, zoom, x, y);
}

std::u16string VectorTileUrl(const VectorTileKind& kind, int zoom, int x, int y) {
  return HxFormat(u"%s%s%d/%d/%d.geojson", VectorTileHost().c_str(), kind.path, zoom, x, y);
}

std::u16string VectorTileCacheFile(const std::u16string& root, const VectorTileKind& kind, int zoom, int x, int y) {
  return HxFormat(u"%s%s/%d/%d/%s_%02d_%d_%d.geojson", root.c_str(), kind.stem, zoom, x, kind.stem, zoom, x, y);
}

void DrawVectorTiles(const PaintDrawArgs& a) {
  KvtPaint& p = a.painter;
  KvtMgr* project = a.session.Mgr();
  if (!project || p.IsCancelled()) return;
  KvtCJBK* bk = project->GetCJBK();
  KvtWaLine* set = project->GetWaLine();
  const CoordInfo* base = PaintBaseFrame(project);
  if (!bk || !set || !base || !(bk->m_nVectorLayers & 7)) return;
  PaintView check = a.view;
  check.SetCheckScale(1);
  if (!check.IsScaleVisible(&bk->m_ScaleRange)) return;
  bool ownRoot = false;
  const std::u16string root = VectorTileRoot(*bk, ownRoot);
  _FRECT box;
  if (!WebViewBoxDegrees(a, base, box, false)) {
    p.GetTransform();
    return;
  }
  const _FRECT& dev = p.View().DeviceView();
  const int pixels = static_cast<int>(dev.x2 - dev.x1);
  const int flags = 1 | (UseWebMercatorFor(base) == 1 ? 2 : 0);
  if (ChooseZoomLevel(box.x2 - box.x1, pixels, flags) < kVectorZoom) {
    p.GetTransform();
    return;
  }
  bool pool = HxConfGetInt(u"SystemEnvMgr", u"CJMulti", 32) > 1;
  double cx1 = 0, cy1 = 0, cx2 = 0, cy2 = 0;
  LonLatToTile(box.x1, box.y1, kVectorZoom, cx1, cy1);
  LonLatToTile(box.x2, box.y2, kVectorZoom, cx2, cy2);
  const double x0 = std::floor(std::min(cx1, cx2)), x1 = std::floor(std::max(cx1, cx2));
  const double y0 = std::floor(std::min(cy1, cy2)), y1 = std::floor(std::max(cy1, cy2));
  if (!(x1 - x0 < kMaxTileSpan) || !(y1 - y0 < kMaxTileSpan)) {
    p.GetTransform();
    return;
  }
  if (x0 < 0 || x1 + 1 >= (1 << kVectorZoom)) pool = false;
  if (!ownRoot) MakeTileFolder(HxFormat(u"%s%d/", root.c_str(), kVectorZoom));
  set->SetCacheSize(std::max(set->GetCacheSize(), kMinSlotCache));
  VectorTileLoader loader(a, *bk, *set, root, ownRoot);
  for (const VectorTileKind& kind : kVectorTileKinds) {
    if (!(bk->m_nVectorLayers & kind.bit)) continue;
    loader.Run(kind, static_cast<int>(x0), static_cast<int>(x1), static_cast<int>(y0), static_cast<int>(y1), pool);
  }
  p.GetTransform();
}

void RegisterVectorTileDrawer(PaintDrawers& table) { table.Register(PaintOp::kVectorTiles, DrawVectorTiles); }

// The web tiles at draw code 41: key-path tiles (display mode tile scheme 10
// to 19) and z/x/y tiles (20 to 29); the sheet grid (1 to 9) and the XYZ
// tile layers (30 and above) have drawers of their own. The painter names each tile of the
// view, takes it from the caches or fetches it, and draws it at its four
// corners (lower-left, upper-left, upper-right, lower-right) in degrees.
// Downloads run one at a time on the painting thread, or through the
// background map's worker pool: the paint queues its requests under its own
// id, collects them for at most "CJBK" "PoolWaitMs" (or until it is
// cancelled) and abandons the rest, whose tiles stay undrawn.
#include "render/paint/drawers/WebTileDrawer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "coord/CoordInfo.h"
#include "coord/WebMercator.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/PaintDrawers.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintView.h"
#include "util/HxConf.h"
#include "util/HxFile.h"
#include "util/HxFormat.h"
#include "util/HxLog.h"
#include "util/HxOpenFile.h"
#include "util/HxOsPath.h"
#include "util/HxWideText.h"
#include "render/paint/drawers/VectorTileDrawer.h"
#include "render/paint/drawers/WebTileRoad.h"
#include "web/cjbk/KvtCJBK.h"
#include "web/cjbk/TileBitmaps.h"
#include "web/cjbk/TileCache.h"
#include "web/cjbk/TileDownload.h"
#include "web/cjbk/TilePrep.h"

namespace {

constexpr int kMaxTileSpan = 1000;  // columns or rows of one view

struct ViewExtent {
  double west = 0, south = 0, east = 0, north = 0;
};

// One tile of the sweep: what it is called and where it is drawn.
struct TileJob {
  std::u16string url, file, ext;
  int format = 0;  // 1: JPEG
  int x = 0, y = 0, zoom = 0;
  _FPOINT quad[4];
};

// The sweep of one scheme: key-path tiles (legacy) or z/x/y tiles.
class TilePainter {
public:
  TilePainter(const PaintDrawArgs& a, KvtCJBK& bk, bool legacy)
      : m_a(a), m_bk(bk), m_store(WebTileStoreOf(bk, u"CJ4/")), m_legacy(legacy) {
    // A z/x/y tile the server does not have is drawn with the blank tile.
    if (!m_legacy) m_blank = LoadBlankTile();
  }
  // 1 when a tile (also a blank one) was drawn: the credit then follows.
  bool AnyDrawn() const { return m_anyDrawn; }

  // mercator: the view is in Web Mercator (a zoom below 3 is then allowed).
  // False: the zoom or the tile range ended the call (no credit).
  bool Run(const ViewExtent& e, int pixels, bool mercator) {
    KvtPaint& p = m_a.painter;
    const int zoom0 = ChooseZoomLevel(e.east - e.west, pixels, mercator ? 3 : 1);
    if (zoom0 < 0) return false;
    const int workers = HxConfGetInt(u"SystemEnvMgr", u"CJMulti", 15);
    m_pool = workers > 1;
    int bands = m_legacy ? m_bk.m_nWebLevelSeries : m_bk.m_nXyzLevelSeries;
    int code = m_legacy ? m_bk.m_nWebStyle : m_bk.m_nXyzLayer;
    for (int zoom = zoom0;;) {
      double cx1 = 0, cy1 = 0, cx2 = 0, cy2 = 0;
      LonLatToTile(e.west, e.south, zoom, cx1, cy1);
      LonLatToTile(e.east, e.north, zoom, cx2, cy2);
      const int x0 = static_cast<int>(std::floor(std::min(cx1, cx2)));
      const int x1 = static_cast<int>(std::floor(std::max(cx1, cx2)));
      const int y0 = static_cast<int>(std::floor(std::min(cy1, cy2)));
      const int y1 = static_cast<int>(std::floor(std::max(cy1, cy2)));
      // The key-path scheme sets no limit of its own; both keep one, so that a
      // view cannot ask for millions of tiles.
      if (x1 - x0 + 1 > kMaxTileSpan || y1 - y0 + 1 > kMaxTileSpan) return false;
      if (x0 < 0 || x1 >= (1 << zoom)) m_pool = false;
      m_zoomFolder = m_store.own ? m_store.folder : HxFormat(u"%s%d/", m_store.folder.c_str(), zoom);
      if (!m_store.own) MakeTileFolder(m_zoomFolder);
      m_drawn = 0;
      const int second = SecondPassCode(code, zoom);
      for (int pass = 0; pass < (second == kNoPass ? 1 : 2); ++pass) {
        if (p.IsCancelled()) return true;
        Sweep(x0, x1, y0, y1, zoom, pass == 0 ? code : second, bands, pass == 1);
      }
      m_range = {x0, x1, y0, y1, zoom};
      if (m_drawn) break;
      if (zoom == 18) {
        if ((bands & 0xF) == 8) {
          bands = (bands & ~0xF0) | 0x80;
          if (m_legacy) code = 0;
        }
        zoom = 17;
      } else if (m_legacy && zoom >= 15 && zoom <= 17 && (code == 2 || code == 3)) {
        code = 0;
      } else {
        break;
      }
    }
    DrawOutlines();
    // The key-path credit is the one its first pass named.
    if (m_legacy && m_creditTaken) m_a.session.TileCredit().title = m_credit;
    return true;
  }

private:
  static constexpr int kNoPass = -1;
  // The set code of the transparent pass over the first, or kNoPass.
  int SecondPassCode(int code, int zoom) const {
    if (m_legacy) {
      const auto d = static_cast<unsigned>(code);
      if (d <= 3) return kNoPass;
      return d <= 6 && zoom >= 9 && zoom <= 14 ? 2 : 0;
    }
    const bool overlay = (code & (1 << 28)) && (code & 0xFF) >= 2 && (code & 0xFF) <= 4;
    return overlay ? ((code & ~0xFF) | 1) : kNoPass;
  }

  // Names the tile: its URL, cache file and format. False: no such tile.
  bool Name(int x, int y, int zoom, int code, int bands, TileJob& job) {
    std::u16string rel, set;
    if (m_legacy) {
      std::u16string key;
      const int server = m_bk.MakeLegacyTileUrl(x, y, zoom, rel, key, set, bands, code, &m_a.session.TileCredit());
      if (!m_transparent) {
        m_credit = m_a.session.TileCredit().title;
        m_creditTaken = true;
      }
      if (!server || set.empty()) return false;
      job.url = GetTileBaseUrl(server) + rel;
      job.ext = key.size() >= 4 ? key.substr(key.size() - 4) : std::u16string();
      if (!IsSafeTileSetName(set)) return false;
      job.file = m_store.own ? m_store.folder + rel : m_zoomFolder + TileCacheName(m_zoomFolder + set + u"\\" + key);
    } else {
      if (!m_bk.MakeZxyTileUrl(x, y, zoom, rel, set, job.ext, code, bands, &m_a.session.TileCredit())) return false;
      job.url = GetTileBaseUrl(3) + rel;
      if (m_store.own) {
        if (!IsSafeTileSetName(set)) return false;
        const int wrapped = ((x % (1 << zoom)) + (1 << zoom)) % (1 << zoom);
        // Folder flag 0x10: the set id follows the folder's name directly.
        std::u16string folder = m_store.folder;
        if (m_store.plain && !folder.empty() && folder.back() == u'/') folder.pop_back();
        job.file = HxFormat(u"%s%s/%d/%d/%d%s", folder.c_str(), set.c_str(), zoom, wrapped, y, job.ext.c_str());
      } else {
        job.file = m_zoomFolder + TileCacheName(rel);
      }
    }
    job.format = IsJpegTileExtension(job.ext) ? 1 : 0;
    return true;
  }

  void Sweep(int x0, int x1, int y0, int y1, int zoom, int code, int bands, bool transparent) {
    KvtPaint& p = m_a.painter;
    m_transparent = transparent;
    int paintId = 0;
    if (m_pool) paintId = m_bk.StartDownloadPool(HxConfGetInt(u"SystemEnvMgr", u"CJMulti", 15));
    std::map<std::pair<int, int>, TileJob> queued;
    for (int y = y0; y <= y1; ++y) {
      if (p.IsCancelled()) break;
      for (int x = x0; x <= x1; ++x) {
        if (p.IsCancelled()) break;
        TileJob job;
        if (!Name(x, y, zoom, code, bands, job)) continue;
        XyzTileCorners(x, y, zoom, job.quad);
        job.x = x, job.y = y, job.zoom = zoom;
        int key = 0;
        if (TileDib dib = m_bk.FindCachedTile(job.file, m_store.own ? 0 : 1, job.format, &key)) {
          Draw(dib, job);
          continue;
        }
        if (m_store.own) continue;  // a read-only store: what it lacks stays undrawn
        const int status = FetchTileFile(m_bk, job.url, job.file, paintId, m_pool, x, y, 0, job.format);
        if (status == kTileNoFile) continue;
        if (status == kTileQueued) {
          queued.emplace(std::make_pair(x, y), std::move(job));
          continue;
        }
        // A z/x/y 404 leaves its empty file in place (the next request
        // replaces it) and draws the blank tile, which counts as drawn.
        if (status == 200) {
          Fetched(job);
        } else if (!m_legacy && status == 404) {
          DrawBlank(job, true);
        } else {
          RemoveTileFile(job.file);
          HxLogPrint(u"_HttpRead [%s][%d] failed.", job.url.c_str(), status);
        }
      }
    }
    if (!m_pool) return;
    CollectPool(paintId, queued);
  }

  void CollectPool(int paintId, std::map<std::pair<int, int>, TileJob>& queued) {
    std::set<std::pair<int, int>> collected;
    CollectTilePool(m_a, m_bk, paintId, [&](const TileDownloadRequest& done, uint64_t length) {
      auto it = queued.find({done.nArg1, done.nArg2});
      if (it == queued.end()) return;
      collected.insert(it->first);
      const TileJob& job = it->second;
      const bool accepted = m_legacy ? done.nStatus != 0 && length > 0 : done.nStatus == 200 && length > 0;
      if (accepted) {
        Fetched(job);
      } else if (!m_legacy && done.nStatus == 404) {
        RemoveTileFile(job.file);
        DrawBlank(job, false);
      } else {
        RemoveTileFile(job.file);
        if (m_legacy)
          HxLogPrint(u"_HttpRead [%s] failed.", job.url.c_str());
        else
          HxLogPrint(u"_HttpRead [%s][%d] %d bytes failed.", job.url.c_str(), done.nStatus, static_cast<int>(length));
      }
    });
    // What is still pending was abandoned: the empty files go, so that a
    // later paint fetches them again.
    for (auto& [xy, job] : queued)
      if (!collected.count(xy)) RemoveEmptyTileFile(job.file);
  }

  // A downloaded tile: decoded, normalised with its file rewritten, drawn and kept in memory.
  void Fetched(const TileJob& job) {
    uint32_t key = 0;
    TileDib dib = LoadTileDib(job.file, job.format, &key);
    if (!dib) {
      RemoveTileFile(job.file);
      return;
    }
    dib = ConvertTileDib(dib, job.file.c_str(), job.format ? u".jpg" : u".png", key);
    if (!dib) return;
    Draw(dib, job);
    m_bk.StoreCachedTile(job.file, dib, static_cast<int>(key));
  }

  void Draw(const TileDib& dib, const TileJob& job) {
    int flags = 0;
    TileDib look = m_bk.AdjustTileImage(dib, &flags);
    if (!look) return;
    DrawXyzTiles(m_a, look.get(), job.x, job.y, 1, 1, job.zoom, m_transparent ? 1 : 0, RGB(255, 255, 255), 0, 0, true);
    ++m_drawn;
    m_anyDrawn = true;
  }
  // The blank tile in place of one the server does not have: neither
  // normalised nor given the document's look nor cached.
  void DrawBlank(const TileJob& job, bool counts) {
    if (!m_blank) return;
    DrawTileAt(m_a, m_blank.get(), job.quad, m_transparent ? 1 : 0, RGB(255, 255, 255), 0, 0, true);
    if (counts) ++m_drawn;
    m_anyDrawn = true;
  }

  void DrawOutlines() {
    if (!HxConfGetInt(u"CJTILE", u"GRID", 0) || m_range.zoom < 0) return;
    for (int y = m_range.y0; y <= m_range.y1; ++y)
      for (int x = m_range.x0; x <= m_range.x1; ++x) {
        _FPOINT q[4];
        XyzTileCorners(x, y, m_range.zoom, q);
        DrawQuadOutline(m_a, q);
      }
  }

  struct Range {
    int x0 = 0, x1 = -1, y0 = 0, y1 = -1, zoom = -1;
  };
  const PaintDrawArgs& m_a;
  KvtCJBK& m_bk;
  WebTileStore m_store;
  std::u16string m_zoomFolder;
  Range m_range;
  bool m_legacy = false;
  bool m_pool = false;
  bool m_transparent = false;
  bool m_anyDrawn = false;
  bool m_creditTaken = false;
  int m_drawn = 0;
  TileDib m_blank;
  std::u16string m_credit;
};

}  // namespace

bool WebViewBoxDegrees(const PaintDrawArgs& a, const CoordInfo* base, _FRECT& box, bool checkPrintSize) {
  KvtPaint& p = a.painter;
  CoordInfo degrees;
  degrees.SetCoordType(2);
  degrees.SetJgd(base->GetCoordInfo().JGD);
  if (p.SetLayerCoord(&degrees, 1, nullptr) < 0) return false;
  const _FRECT& dev = p.View().DeviceView();
  const _FPOINT corners[4] = {{dev.x1, dev.y2}, {dev.x1, dev.y1}, {dev.x2, dev.y1}, {dev.x2, dev.y2}};
  ViewExtent e;
  for (int i = 0; i < 4; ++i) {
    _FPOINT w;
    p.ViewToMap(corners[i], w);
    if (i == 0) e = {w.x, w.y, w.x, w.y};
    e.west = std::min(e.west, w.x), e.east = std::max(e.east, w.x);
    e.south = std::min(e.south, w.y), e.north = std::max(e.north, w.y);
  }
  const int dpi = p.View().Dpi();
  const double width = dev.x2 - dev.x1, height = dev.y2 - dev.y1;
  if (checkPrintSize && (dpi > 200 || (dpi > 100 && a.session.Printing())) && !IsImageSizeAllowed(dpi, width, height))
    return false;
  // A view of another world (far beyond the date line, or not a number) draws
  // nothing.
  const auto sane = [](double lon) { return std::isfinite(lon) && std::fabs(lon) <= 540.0; };
  if (!sane(e.west) || !sane(e.east) || !std::isfinite(e.south) || !std::isfinite(e.north)) return false;
  box = _FRECT{e.west, e.south, e.east, e.north};
  return true;
}

void DrawWebTiles(const PaintDrawArgs& a) {
  const PaintDispMode* mode = a.session.DispMode();
  if (!mode || mode->VectorTileLevel == 0) return;
  const int scheme = mode->VectorTileLevel;
  if (scheme >= 30) return DrawXyzTileLayers(a);
  if (scheme < 10) return DrawSheetTiles(a);
  KvtCJBK* bk = nullptr;
  const CoordInfo* base = nullptr;
  if (!BeginWebTiles(a, bk, base)) return;
  WebTileView v;
  if (!TakeWebTileView(a, base, v)) return;
  KvtPaint& p = a.painter;
  ViewExtent e{v.box.x1, v.box.y1, v.box.x2, v.box.y2};
  bool credit = false, drawn = false;
  if (e.east > e.west) {
    TilePainter painter(a, *bk, scheme < 20);
    credit = painter.Run(e, v.pixels, v.mercator);
    drawn = painter.AnyDrawn();
  }
  p.GetTransform();
  if (credit) DrawTileCredit(a, drawn);
}

void RegisterWebTileDrawers(PaintDrawers& table) {
  RegisterTilePictures();
  table.Register(PaintOp::kWebTiles, DrawWebTiles);
  table.Register(PaintOp::kCjbkMap, DrawCjbkMap);
  table.Register(PaintOp::kMeshCellLabels, DrawMeshCellLabels);
  RegisterVectorTileDrawer(table);
}

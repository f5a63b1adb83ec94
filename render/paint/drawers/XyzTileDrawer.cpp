// The XYZ tile layers of the background map (display mode tile schemes 30
// and above): each layer of the background map's list names, per zoom, the
// catalogue tile sets drawn there, the first opaque and the others over it
// with white transparent; "@up" and "@low" borrow the first set of the
// next finer or coarser zoom. A layer named "@base" is drawn under the
// first layer. In a Web Mercator view the tiles of a set are gathered into
// one mosaic where it fits "CJMaxDib".
#include <algorithm>
#include <cmath>
#include <mutex>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "coord/CoordInfo.h"
#include "image/KvtImage.h"
#include "project/KvtMgr.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/PaintDispMode.h"
#include "render/paint/PaintDrawers.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintView.h"
#include "render/paint/drawers/WebTileDrawer.h"
#include "render/paint/drawers/WebTileRoad.h"
#include "util/HxConf.h"
#include "util/HxFile.h"
#include "util/HxFormat.h"
#include "util/HxLog.h"
#include "util/HxOpenFile.h"
#include "web/cjbk/CJCatalogue.h"
#include "web/cjbk/CJMapSet.h"
#include "web/cjbk/KvtCJBK.h"
#include "web/cjbk/TileBitmaps.h"
#include "web/cjbk/TileCache.h"
#include "web/cjbk/TileDownload.h"
#include "web/cjbk/TilePrep.h"

namespace {

// A set whose range is wider or higher than this many tiles is skipped whole by DrawLayer, so
// neither the loops nor the mosaic size ever see a larger span.
constexpr int kMaxTileSpan = 1000;
// Ends the chase of "@up" and "@low": zoom 12 may say "@up" while zoom 13 says "@low", and "@up"
// at zoom 18 reads the same list again, so without a bound the loop would not stop.
constexpr int kMaxRedirects = 20;

// One tile of the range. x is the view's own column and may lie below 0 or past the last column;
// only the url and the own store's file name use the wrapped one.
struct XyzJob {
  std::u16string url, file;
  int x = 0, y = 0;
  _FPOINT quad[4];
};

// One set of a layer at one zoom.
class XyzSetPainter {
public:
  // Arguments are kept by reference, so the store and the catalogue entry must outlive Run.
  XyzSetPainter(const PaintDrawArgs& a, KvtCJBK& bk, const WebTileStore& store, const CJCatalogue& entry, int zoom,
                bool transparent, COLORREF key)
      : m_a(a), m_bk(bk), m_store(store), m_entry(entry), m_zoom(zoom), m_transparent(transparent), m_key(key) {
    m_format = IsJpegTileExtension(entry.ext) ? 1 : 0;
    // A 0 in the catalogue entry means "not given" for both blend and alpha, and the map's general
    // setting is taken instead.
    m_alphaMode = entry.blend ? entry.blend : bk.m_nTileBlend;
    m_alpha = (entry.alpha ? entry.alpha : bk.m_nTileAlpha) & 0xFF;
  }

  // 1 when a tile of the set counts as drawn; *any: a tile (also a blank one) was drawn.
  bool Run(int x0, int x1, int y0, int y1, bool mercator, uint64_t ceiling, bool* any) {
    KvtPaint& p = m_a.painter;
    // Tiles across the world at this zoom: zoom 3 gives 8, columns 0 to 7.
    const int side = 1 << m_zoom;
    bool pool = HxConfGetInt(u"SystemEnvMgr", u"CJMulti", 15) > 1;
    int paintId = 0;
    if (pool) paintId = m_bk.StartDownloadPool(HxConfGetInt(u"SystemEnvMgr", u"CJMulti", 15));
    // Loaded once per set, because Draw and DrawPlaced recognise the blank tile by comparing with
    // this very image.
    m_blank = LoadBlankTile();
    // An own store is laid out as folder/sid/zoom/x/y.ext; otherwise the files of one zoom share a
    // folder and take their names from the url.
    if (!m_store.own) {
      m_zoomFolder = HxFormat(u"%s%d/", m_store.folder.c_str(), m_zoom);
      MakeTileFolder(m_zoomFolder);
    }
    // Past the world's edge two columns can wrap to the same url and file, so such a range is
    // fetched one tile after the other instead of through the pool.
    if (x0 < 0 || x1 >= side) pool = false;
    m_x0 = x0, m_y0 = y0;
    // 64-bit sizes, since the product can pass 32 bits. With a ceiling of 64 MiB (67,108,864
    // bytes), 18 x 18 tiles need 4608 * 4608 * 3 = 63,700,992 bytes and get a mosaic; 20 x 20 need
    // 78,643,200 and do not.
    const uint64_t w = static_cast<uint64_t>(x1 - x0 + 1) * 256, h = static_cast<uint64_t>(y1 - y0 + 1) * 256;
    if (mercator && w * h * 3 < ceiling) {
      m_mosaic = std::make_unique<KvtImage>();
      // When the image cannot be made the pointer is cleared, and Draw falls back to placing tiles
      // singly.
      if (!KvtImage::Create(m_mosaic.get(), static_cast<int>(w), static_cast<int>(h), 24, 0, nullptr, 0))
        m_mosaic.reset();
    }
    // Tiles handed to the pool, keyed by the unwrapped column and row that come back as nArg1 and
    // nArg2.
    std::map<std::pair<int, int>, XyzJob> queued;
    for (int y = y0; y <= y1 && !p.IsCancelled(); ++y)
      for (int x = x0; x <= x1 && !p.IsCancelled(); ++x) {
        XyzJob job;
        job.x = x, job.y = y;
        // The remainder of a negative number is negative in C++, hence the second step: with side
        // 8, x = -1 gives -1 + 8 = 7, and x = 8 gives 0.
        const int wrapped = ((x % side) + side) % side;
        job.url = HxFormat(u"%s%d/%d/%d.%s", m_entry.url.c_str(), m_zoom, wrapped, y, m_entry.ext.c_str());
        // Skipped before it counts as asked, so a url already known to be missing does not show up
        // in the note below.
        if (!m_store.own && m_bk.IsMissingUrl(job.url)) continue;
        if (m_store.own) {
          job.file = HxFormat(u"%s%s/%d/%d/%d.%s", m_store.folder.c_str(), m_entry.sid.c_str(), m_zoom, wrapped, y,
                              m_entry.ext.c_str());
        } else {
          job.file = m_zoomFolder + TileCacheName(job.url);
        }
        XyzTileCorners(x, y, m_zoom, job.quad);
        int key = 0;
        if (TileDib dib = m_bk.FindCachedTile(job.file, m_store.own ? 0 : 1, m_format, &key)) {
          Draw(dib, job, true);
          continue;
        }
        // An own store is complete in itself: a tile not found there is left out and never asked
        // from the server.
        if (m_store.own) continue;
        const int status = FetchTileFile(m_bk, job.url, job.file, paintId, pool, x, y, 0, m_format);
        if (status == kTileNoFile) continue;
        if (status == kTileQueued) {
          queued.emplace(std::make_pair(x, y), std::move(job));
          continue;
        }
        // Counts the requests answered on the spot; the queued ones are added once the pool has
        // been collected.
        ++m_asked;
        if (status == 200) {
          Fetched(job);
        } else if (status == 404) {
          Missing(job, status);
          // An opaque set covers the gap with the blank tile; a transparent one leaves what lies
          // below visible.
          if (!m_transparent) Draw(m_blank, job, true);
        } else {
          RemoveTileFile(job.file);
          Missing(job, status);
          HxLogPrint(u"_HttpRead [%s][%d] failed.", job.url.c_str(), status);
        }
      }
    if (pool) {
      std::set<std::pair<int, int>> collected;
      CollectTilePool(m_a, m_bk, paintId, [&](const TileDownloadRequest& done, uint64_t length) {
        // Answers for tiles this run did not queue are passed over.
        auto it = queued.find({done.nArg1, done.nArg2});
        if (it == queued.end()) return;
        collected.insert(it->first);
        const XyzJob& job = it->second;
        // A 200 with an empty body is handled as a failure, and its file is removed in the last
        // branch.
        if (done.nStatus == 200 && length > 0) {
          Fetched(job);
        } else if (done.nStatus == 404) {
          Missing(job, done.nStatus);
          RemoveTileFile(job.file);
          if (!m_transparent) {
            // A blank that came through the pool does not count as a drawn tile; m_poolBlank
            // carries the same rule over to the mosaic, where single tiles can no longer be told
            // apart.
            Draw(m_blank, job, false);
            m_poolBlank = true;
          }
        } else {
          RemoveTileFile(job.file);
          Missing(job, done.nStatus);
          HxLogPrint(u"_HttpRead [%s][%d] %d bytes failed.", job.url.c_str(), done.nStatus, static_cast<int>(length));
        }
      });
      m_asked += static_cast<int>(queued.size());
      // Whatever was queued but never reported back counts as missing with status 0, "no answer in
      // time".
      for (auto& [xy, job] : queued)
        if (!collected.count(xy)) {
          RemoveEmptyTileFile(job.file);
          Missing(job, 0);
        }
    }
    // One note per set, giving the totals and the reason of the first failure only.
    if (m_missing > 0) {
      const std::u16string who = u"Tiles " + (m_entry.title.empty() ? m_entry.url : m_entry.title);
      m_a.session.WebNotes().Note(&m_entry, who,
                                  HxFormat(u"%d of %d tiles did not arrive: %s", m_missing, m_asked,
                                           m_firstMissing.c_str()));
    }
    // Only one of the two outputs holds tiles: m_mosaic is settled before the first Draw, and Draw
    // fills either it or m_placed.
    DrawPlaced();
    if (m_mosaic && m_inMosaic > 0) {
      DrawXyzTiles(m_a, KvtImage::GetDib(m_mosaic.get()), x0, y0, x1 - x0 + 1, y1 - y0 + 1, m_zoom,
                   m_transparent ? 1 : 0, m_key, m_alphaMode, m_alpha, false);
      *any = true;
      if (!m_poolBlank) m_counted = true;
    }
    // Set to true but never back to false, so the flag gathers over all sets of the layer.
    if (m_drawnSingly) *any = true;
    return m_counted;
  }

private:
  // A tile that did not arrive: the server's status, the transfer's error
  // (below 0) or none in time (0).
  void Missing(const XyzJob&, int status) {
    // Every call counts, but only the first one writes its reason.
    if (m_missing++ > 0) return;
    if (status > 0) m_firstMissing = HxFormat(u"the server answered HTTP %d", status);
    else if (status < 0) m_firstMissing = HxFormat(u"internet error %d", -status);
    else m_firstMissing = u"the server gave no answer in time";
  }

  // Turns a file that has just arrived into a drawn and cached tile. A file that does not load is
  // removed, so it is not taken for a good tile later.
  void Fetched(const XyzJob& job) {
    uint32_t key = 0;
    TileDib dib = LoadTileDib(job.file, m_format, &key);
    if (!dib) {
      RemoveTileFile(job.file);
      return;
    }
    dib = ConvertTileDib(dib, job.file.c_str(), m_format ? u".jpg" : u".png", key);
    if (!dib) return;
    Draw(dib, job, true);
    // The converted tile goes to the cache; the adjustment made in Draw is applied anew whenever
    // the tile is found there.
    m_bk.StoreCachedTile(job.file, dib, static_cast<int>(key));
  }

  // Puts a tile into the mosaic or keeps it for DrawPlaced. `counts` matters only for tiles kept
  // singly.
  void Draw(const TileDib& dib, const XyzJob& job, bool counts) {
    if (!dib) return;
    TileDib look = dib;
    if (dib != m_blank) {
      int flags = 0;
      look = m_bk.AdjustTileImage(dib, &flags);
      if (!look) return;
    }
    if (m_mosaic) {
      // Pixel place relative to the range's first tile: column m_x0 + 2 and row m_y0 + 1 land at
      // (512, 256).
      CopyIntoMosaic(*m_mosaic, (job.x - m_x0) * 256, (job.y - m_y0) * 256, look.get());
      ++m_inMosaic;
      return;
    }
    // Neighbouring tiles warped into the view overlap at their edges: they
    // are drawn in tile order once all are at hand, whichever came from the
    // cache or the pool first, so a picture never depends on which paint
    // fetched a tile or when it arrived.
    m_placed[{job.y, job.x}] = PlacedTile{std::move(look), job, counts, dib == m_blank};
  }

  void DrawPlaced() {
    // The map's key is row, then column, so the tiles come out row by row from the top whatever
    // order they were added in.
    for (const auto& [yx, tile] : m_placed) {
      if (tile.blank)
        DrawTileAt(m_a, tile.dib.get(), tile.job.quad, m_transparent ? 1 : 0, m_key, m_alphaMode, m_alpha, true);
      else
        DrawXyzTiles(m_a, tile.dib.get(), tile.job.x, tile.job.y, 1, 1, m_zoom, m_transparent ? 1 : 0, m_key,
                     m_alphaMode, m_alpha, true);
      m_drawnSingly = true;
      if (tile.counts) m_counted = true;
    }
    m_placed.clear();
  }

  // Holds its own copy of the job, because the loop's job is gone by the time DrawPlaced runs.
  struct PlacedTile {
    TileDib dib;
    XyzJob job;
    bool counts = false;
    bool blank = false;  // the blank tile: drawn on its four corners
  };

  const PaintDrawArgs& m_a;
  KvtCJBK& m_bk;
  const WebTileStore& m_store;
  const CJCatalogue& m_entry;
  int m_zoom;
  bool m_transparent;
  COLORREF m_key;
  int m_format = 0, m_alphaMode = 0, m_alpha = 0;
  std::u16string m_zoomFolder;
  TileDib m_blank;
  std::unique_ptr<KvtImage> m_mosaic;
  int m_inMosaic = 0, m_x0 = 0, m_y0 = 0;
  std::map<std::pair<int, int>, PlacedTile> m_placed;  // by row, then column
  bool m_counted = false, m_drawnSingly = false, m_poolBlank = false;
  int m_asked = 0, m_missing = 0;
  std::u16string m_firstMissing;
};

// Both ends are inclusive. The defaults describe an empty range, and zoom -1 tells DrawLayer that
// no set got as far as a range.
struct TileRange {
  int x0 = 0, x1 = -1, y0 = 0, y1 = -1, zoom = -1;
};

TileRange RangeOf(const _FRECT& box, int zoom) {
  double cx1 = 0, cy1 = 0, cx2 = 0, cy2 = 0;
  LonLatToTile(box.x1, box.y1, zoom, cx1, cy1);
  LonLatToTile(box.x2, box.y2, zoom, cx2, cy2);
  TileRange r;
  // The box corners may give their tile numbers in either order, hence min and max. Floor is
  // needed left of the origin, where a cast would turn -0.3 into 0 instead of -1; 3.2 and 5.9 give
  // columns 3 to 5.
  r.x0 = static_cast<int>(std::floor(std::min(cx1, cx2)));
  r.x1 = static_cast<int>(std::floor(std::max(cx1, cx2)));
  r.y0 = static_cast<int>(std::floor(std::min(cy1, cy2)));
  r.y1 = static_cast<int>(std::floor(std::max(cy1, cy2)));
  r.zoom = zoom;
  return r;
}

void DrawLayer(const PaintDrawArgs& a, KvtCJBK& bk, const CoordInfo* base, int index, int flags) {
  KvtPaint& p = a.painter;
  if (index < 0 || index >= static_cast<int>(bk.m_MapSets.size())) return;
  const CJMapSet layer = bk.m_MapSets[index];
  // Bit 1 of the flags makes even the first set transparent, bit 2 moves the transparent colour
  // from pure white to 254, 254, 254.
  bool transparent = (flags & 1) != 0;
  const COLORREF key = (flags & 2) ? RGB(254, 254, 254) : RGB(255, 255, 255);
  const WebTileStore store = WebTileStoreOf(bk, u"CJ4/");
  // Bytes allowed for a mosaic, "CJMaxDib" being in MiB. Above 1:100000 it is 0, which no size is
  // below, so tiles are then always placed singly.
  const uint64_t ceiling =
      p.View().ScaleDenomi() <= 100000
          ? static_cast<uint64_t>(std::max(0, HxConfGetInt(u"SystemEnvMgr", u"CJMaxDib", 64))) << 20
          : 0;
  WebTileView v;
  if (!TakeWebTileView(a, base, v)) return;
  int zoom = v.box.x2 > v.box.x1 ? ChooseZoomLevel(v.box.x2 - v.box.x1, v.pixels, v.mercator ? 3 : 1) : -1;
  if (zoom < 0) {
    // Both ways out after TakeWebTileView has succeeded pass through this call; a new early return
    // needs it too.
    p.GetTransform();
    return;
  }
  bool any = false;
  TileRange last;
  for (size_t i = 0; i < layer.Levels[zoom].size(); ++i) {
    if (p.IsCancelled()) break;
    if (i > 0) transparent = true;
    std::u16string sid = layer.Levels[zoom][i];
    for (int hops = 0; hops < kMaxRedirects && (sid == u"@up" || sid == u"@low"); ++hops) {
      // The changed zoom stays in force below: "@up" at zoom 12 takes the first set of zoom 13,
      // and the range, catalogue and tiles are those of 13.
      if (sid == u"@up" && zoom < 18) ++zoom;
      else if (sid == u"@low" && zoom > 3) --zoom;
      sid = layer.Levels[zoom].empty() ? std::u16string() : layer.Levels[zoom][0];
    }
    if (sid.empty() || sid == u"@up" || sid == u"@low") continue;
    const TileRange r = RangeOf(v.box, zoom);
    if (r.x1 - r.x0 + 1 > kMaxTileSpan || r.y1 - r.y0 + 1 > kMaxTileSpan) continue;
    last = r;
    std::vector<CJCatalogue> entries;
    GetCatalogueForZoom(zoom, entries);
    const CJCatalogue* entry = nullptr;
    // Searched from the back, so the last of several entries with the same sid wins. `entry`
    // points into `entries`, which must stay unchanged until Run returns.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
      if (it->sid == sid) {
        entry = &*it;
        break;
      }
    if (!entry) continue;
    // In an own store the sid becomes part of a path, so a name refused by the check is skipped;
    // the log line appears once per process.
    if (store.own && !IsSafeTileSetName(entry->sid)) {
      static std::once_flag logged;
      std::call_once(logged, [&] { HxLogPrint(u"Tile set id [%s] cannot name a folder.", entry->sid.c_str()); });
      continue;
    }
    XyzSetPainter set(a, bk, store, *entry, zoom, transparent, key);
    // Each set that counts overwrites the title, so the credit names the last one drawn.
    if (set.Run(r.x0, r.x1, r.y0, r.y1, v.mercator, ceiling, &any))
      a.session.TileCredit().title = HxFormat(u"%s (Zoomレベル %d）", entry->src.c_str(), zoom);
  }
  // Optional outlines of the tiles, only for the last set that had a usable range.
  if (HxConfGetInt(u"CJTILE", u"GRID", 0) && last.zoom >= 0)
    for (int y = last.y0; y <= last.y1; ++y)
      for (int x = last.x0; x <= last.x1; ++x) {
        _FPOINT q[4];
        XyzTileCorners(x, y, last.zoom, q);
        DrawQuadOutline(a, q);
      }
  p.GetTransform();
  DrawTileCredit(a, any);
}

}  // namespace

void DrawXyzTileLayer(const PaintDrawArgs& a, int index, int flags) {
  KvtCJBK* bk = nullptr;
  const CoordInfo* base = nullptr;
  if (!BeginWebTiles(a, bk, base)) return;
  DrawLayer(a, *bk, base, index, flags);
}

void DrawXyzTileLayers(const PaintDrawArgs& a) {
  KvtCJBK* bk = nullptr;
  const CoordInfo* base = nullptr;
  const PaintDispMode* mode = a.session.DispMode();
  if (!mode || mode->VectorTileLevel == 0) return;
  if (a.painter.IsCancelled() || !a.session.Mgr()) return;
  bk = a.session.Mgr()->GetCJBK();
  base = PaintBaseFrame(a.session.Mgr());
  if (!bk || !base || !base->IsJgd() || bk->m_MapSets.empty()) return;
  int baseLayer = -1;
  // Starts at 1 because layer 0 is the one drawn on top; the first "@base" found is used.
  for (size_t i = 1; i < bk->m_MapSets.size(); ++i)
    if (bk->m_MapSets[i].strSetName == u"@base") {
      baseLayer = static_cast<int>(i);
      break;
    }
  if (baseLayer > 0) DrawXyzTileLayer(a, baseLayer, 0);
  // With a base layer underneath, layer 0 is drawn with bit 1 set, so its white lets the base show
  // through.
  if (!a.painter.IsCancelled()) DrawXyzTileLayer(a, 0, baseLayer > 0 ? 1 : 0);
}

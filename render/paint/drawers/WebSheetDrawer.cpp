// The sheet grid of the tile service (display mode tile schemes 1 to 9):
// square sheets of 7.5 x m arc seconds of the background map's sheet
// series, from the caches or the service's sheet data, gathered into one
// mosaic where it fits "CJMaxDib" (scale 1:100,000 and larger) and drawn at
// the corners of the range, else drawn one by one. At levels 0 and 1 a
// sheet the service does not answer restarts the sweep one level coarser.
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "image/KvtImage.h"
#include "draw/FeatureSource.h"
#include "render/paint/KvtPaint.h"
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
#include "web/cjbk/KvtCJBK.h"
#include "web/cjbk/SheetGrid.h"
#include "web/cjbk/TileBitmaps.h"
#include "web/cjbk/TileCache.h"
#include "web/cjbk/TileDownload.h"
#include "web/cjbk/TilePrep.h"

namespace {

// A range of 16 x 16 sheets is still drawn; one of 17 x 16 = 272 is refused as a whole.
constexpr long long kMaxSheets = 256;

// All that is needed to decode and place one sheet, kept so that a queued download can be finished
// after the sweep. l and k are the sheet's column and row; rowOffset is the summed pixel height of
// the rows up to and including its own.
struct SheetJob {
  std::u16string url, file, ext;
  int format = 0;
  int l = 0, k = 0, rowOffset = 0;
  _FPOINT quad[4];
};

// Run picks the level and range, and Sweep visits the sheets, each of which reaches Place from a
// cache or through Fetched. Place either copies into the mosaic, which Run draws at the end, or
// draws directly. m_range, m_side, m_mosaic and m_height describe the current level and must be
// set before Sweep starts.
class SheetPainter {
public:
  SheetPainter(const PaintDrawArgs& a, KvtCJBK& bk) : m_a(a), m_bk(bk), m_store(WebTileStoreOf(bk, u"CJ3/")) {}

  // False: nothing to draw and no credit (no series, too many sheets).
  bool Run(const WebTileView& v) {
    KvtPaint& p = m_a.painter;
    const double scale = p.View().ScaleDenomi();
    // Above 1:100,000 the ceiling is 0, which no mosaic can be under, so sheets are drawn singly.
    // The setting counts megabytes: 64 becomes 67,108,864 bytes.
    const uint64_t ceiling = scale <= 100000
                                 ? static_cast<uint64_t>(std::max(0, HxConfGetInt(u"SystemEnvMgr", u"CJMaxDib", 64))) << 20
                                 : 0;
    int level = m_bk.ChooseSecondLevel(v.pixels, v.box.x2 - v.box.x1);
    const int workers = HxConfGetInt(u"SystemEnvMgr", u"CJMulti", 15);
    // With a setting of 1 or less no pool is started and no pool results are collected.
    m_pool = workers > 1;
    for (;;) {
      const double side = SheetSide(level);
      std::u16string product, sub, infix, ext;
      if (!m_bk.GetTileSeries(level, product, sub, infix, ext, &m_a.session.TileCredit())) return false;
      const SheetRange r = SheetRangeOf(v.box, side);
      if (r.Count() > kMaxSheets || r.Count() <= 0) return false;
      m_range = r;
      m_side = side;
      // Both names become parts of cache paths and of the request address, so they are checked
      // before either is built.
      if (!IsSafeTileSetName(product) || (!sub.empty() && !IsSafeTileSetName(sub))) return false;
      std::vector<int> heights;
      uint64_t height = 0;
      // Row heights differ with k, so they are kept one by one for Sweep, while a sheet's width is
      // fixed at 300 pixels.
      for (int k = r.k0; k < r.k1; ++k) heights.push_back(SheetRowHeight(k, side, false)), height += heights.back();
      const uint64_t width = static_cast<uint64_t>(r.l1 - r.l0) * 300;
      m_mosaic.reset();
      m_inMosaic = 0;
      // Three bytes a pixel: 3000 x 3000 pixels need 27,000,000 bytes and fit under the default.
      // If the image cannot be created, the sheets are drawn one by one instead.
      if (width * height * 3 < ceiling) {
        m_mosaic = std::make_unique<KvtImage>();
        if (!KvtImage::Create(m_mosaic.get(), static_cast<int>(width), static_cast<int>(height), 24, 0, nullptr, 0))
          m_mosaic.reset();
      }
      m_height = static_cast<int>(height);
      const int outcome = Sweep(level, product, sub, infix, ext, heights);
      // Sweep asks for a restart only at level 1 or below, and an empty result counts only there
      // too, so the loop ends at level 2 at the latest when it starts below that. The next pass
      // rebuilds range, heights and mosaic.
      if (outcome == kRestart || (outcome == kNone && level <= 1)) {
        ++level;
        continue;
      }
      break;
    }
    // A mosaic that received no sheet is not drawn, so it cannot cover the map with an empty
    // image.
    if (m_mosaic && m_inMosaic > 0) {
      _FPOINT q[4];
      BoxCorners(SheetRangeBox(m_range, m_side), q);
      DrawTileAt(m_a, KvtImage::GetDib(m_mosaic.get()), q, 0, 0, 0, 0, false);
      m_drawn = true;
    }
    m_mosaic.reset();
    if (HxConfGetInt(u"CJTILE", u"GRID", 0))
      for (int k = m_range.k0; k < m_range.k1; ++k)
        for (int l = m_range.l0; l < m_range.l1; ++l) {
          _FPOINT q[4];
          BoxCorners(SheetBox(l, k), q);
          DrawQuadOutline(m_a, q);
        }
    return true;
  }
  bool AnyDrawn() const { return m_drawn; }

private:
  // kNone means that no sheet was found, kFound at least one, and kRestart that a request failed
  // at a level where a coarser one is to be tried.
  enum { kNone, kFound, kRestart };

  _FRECT SheetBox(int l, int k) const {
    // Sheet numbers count sides of m_side arc seconds, and 3600 turns them into degrees: with a
    // side of 7.5, l = 67200 starts at 140 degrees.
    return _FRECT(l * m_side / 3600, k * m_side / 3600, (l + 1) * m_side / 3600, (k + 1) * m_side / 3600);
  }

  int Sweep(int level, const std::u16string& product, const std::u16string& sub, const std::u16string& infix,
            const std::u16string& ext, const std::vector<int>& heights) {
    KvtPaint& p = m_a.painter;
    const SheetRange& r = m_range;
    const int format = IsJpegTileExtension(ext) ? 1 : 0;
    std::u16string levelFolder;
    if (!m_store.own) {
      levelFolder = HxFormat(u"%s%d/", m_store.folder.c_str(), level);
      MakeTileFolder(levelFolder);
    }
    const std::u16string base = HxConfGetString(u"CJBK", u"UrlBaseData", u"https://cyberjapandata.gsi.go.jp/data/");
    int paintId = 0;
    if (m_pool) paintId = m_bk.StartDownloadPool(HxConfGetInt(u"SystemEnvMgr", u"CJMulti", 15));
    std::map<std::pair<int, int>, SheetJob> queued;
    bool found = false;
    int rowOffset = 0;
    for (int k = r.k0; k < r.k1; ++k) {
      if (p.IsCancelled()) break;
      // Added before the row's sheets are visited, so the offset includes the row itself, as Place
      // expects.
      rowOffset += heights[k - r.k0];
      for (int l = r.l0; l < r.l1; ++l) {
        if (p.IsCancelled()) break;
        SheetJob job;
        job.l = l, job.k = k, job.rowOffset = rowOffset, job.ext = ext, job.format = format;
        const int west = SheetCornerCode(l, m_side), south = SheetCornerCode(k, m_side);
        std::u16string folder = m_store.folder + product + u"/";
        if (!sub.empty()) folder += sub + u"/";
        folder += HxFormat(u"%d/", west);
        const std::u16string own = HxFormat(u"%s%d-%d-%s%s", folder.c_str(), west, south, infix.c_str(), ext.c_str());
        // An own store is read in its folder tree; otherwise the same path is turned into a single
        // cache name inside the level's folder.
        job.file = m_store.own ? own : levelFolder + TileCacheName(own);
        std::u16string path = base + product + u"/";
        if (!sub.empty()) path += sub + u"/";
        job.url = path + HxFormat(u"%d/%d-%d-%s%s", west, west, south, infix.c_str(), ext.c_str());
        BoxCorners(SheetBox(l, k), job.quad);
        int key = 0;
        if (TileDib dib = m_bk.FindCachedTile(job.file, 1, format, &key)) {
          found = true;
          Place(dib, job);
          continue;
        }
        // An own store is never filled by downloading: a sheet missing there is simply left out.
        if (m_store.own) continue;
        const int status = FetchTileFile(m_bk, job.url, job.file, paintId, m_pool, l, k, rowOffset, format);
        if (status == kTileNoFile) continue;
        if (status == kTileQueued) {
          // The job is moved into the map and must not be used afterwards. The pair (l, k) is the
          // key by which the finished request finds it again.
          queued.emplace(std::make_pair(l, k), std::move(job));
          continue;
        }
        if (status == 200) {
          if (Fetched(job)) found = true;
          continue;
        }
        RemoveTileFile(job.file);
        // At levels 0 and 1 one failed request ends the sweep at once; from level 2 on it is
        // logged and the other sheets go on.
        if (level <= 1) return kRestart;
        HxLogPrint(u"_HttpRead [%s] failed.", job.url.c_str());
      }
    }
    if (m_pool) {
      std::set<std::pair<int, int>> collected;
      CollectTilePool(m_a, m_bk, paintId, [&](const TileDownloadRequest& done, uint64_t length) {
        auto it = queued.find({done.nArg1, done.nArg2});
        // Results that belong to no job of this sweep are ignored.
        if (it == queued.end()) return;
        collected.insert(it->first);
        if (done.nStatus != 0 && length > 0 && Fetched(it->second)) {
          found = true;
          return;
        }
        RemoveTileFile(it->second.file);
        HxLogPrint(u"_HttpRead [%s] failed.", it->second.url.c_str());
      });
      // Jobs the collection did not report, for instance after a cancel, may have left an empty
      // file behind, which is cleared here.
      for (auto& [lk, job] : queued)
        if (!collected.count(lk)) RemoveEmptyTileFile(job.file);
    }
    return found ? kFound : kNone;
  }

  // A downloaded sheet: decoded, normalised with its file rewritten, kept in memory and placed.
  bool Fetched(const SheetJob& job) {
    uint32_t key = 0;
    TileDib dib = LoadTileDib(job.file, job.format, &key);
    if (!dib) {
      RemoveTileFile(job.file);
      return false;
    }
    // From here on dib is the converted picture, and that one is stored in memory, not the picture
    // as it was decoded.
    dib = ConvertTileDib(dib, job.file.c_str(), job.format ? u".jpg" : u".png", key);
    if (!dib) return false;
    m_bk.StoreCachedTile(job.file, dib, static_cast<int>(key));
    Place(dib, job);
    return true;
  }

  // Cached and downloaded sheets both pass here, so both get the same image adjustment before they
  // are shown.
  void Place(const TileDib& dib, const SheetJob& job) {
    int flags = 0;
    TileDib look = m_bk.AdjustTileImage(dib, &flags);
    if (!look) return;
    if (m_mosaic) {
      // Rows are numbered upwards but the mosaic's y runs down. With row heights 250, 250 and 260,
      // m_height is 760: the first row has offset 250 and y = 510, the last has offset 760 and y =
      // 0.
      const int x = (job.l - m_range.l0) * 300, y = m_height - job.rowOffset;
      CopyIntoMosaic(*m_mosaic, x, y, look.get());
      ++m_inMosaic;
      return;
    }
    DrawTileAt(m_a, look.get(), job.quad, 0, 0, 0, 0, true);
    m_drawn = true;
  }

  const PaintDrawArgs& m_a;
  KvtCJBK& m_bk;
  WebTileStore m_store;
  SheetRange m_range;
  double m_side = 7.5;
  bool m_pool = false;
  // Not reset by a restart, so it stays true for sheets drawn singly at a finer level.
  bool m_drawn = false;
  std::unique_ptr<KvtImage> m_mosaic;
  int m_inMosaic = 0;
  int m_height = 0;
};

}  // namespace

// The credit depends on Run having reached its end, not on a sheet having been drawn; whether one
// was is passed on separately.
void DrawSheetTiles(const PaintDrawArgs& a) {
  KvtCJBK* bk = nullptr;
  const CoordInfo* base = nullptr;
  if (!BeginWebTiles(a, bk, base)) return;
  WebTileView v;
  if (!TakeWebTileView(a, base, v)) return;
  bool credit = false, drawn = false;
  if (v.box.x2 > v.box.x1 && v.box.y2 > v.box.y1) {
    SheetPainter painter(a, *bk);
    credit = painter.Run(v);
    drawn = painter.AnyDrawn();
  }
  // Also runs when the view's box is empty and no painter was made.
  a.painter.GetTransform();
  if (credit) DrawTileCredit(a, drawn);
}

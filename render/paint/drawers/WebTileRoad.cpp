// The shared road of the web tile drawers and the credit of the background map.
#include "render/paint/drawers/WebTileRoad.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "coord/CoordInfo.h"
#include "draw/HxGdiGraphics.h"
#include "draw/PaintCanvas.h"
#include "image/KvtImage.h"
#include "coord/WebMercator.h"
#include "project/KvtMgr.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/PaintDrawers.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintView.h"
#include "render/paint/drawers/MarkDrawer.h"
#include "render/paint/drawers/WebPicture.h"
#include "render/paint/drawers/WebTileDrawer.h"
#include "util/HxFile.h"
#include "util/HxFormat.h"
#include "util/HxNumber.h"
#include "util/HxOpenFile.h"
#include "util/HxOsPath.h"
#include "web/cjbk/KvtCJBK.h"
#include "web/cjbk/TileBitmaps.h"
#include "web/cjbk/TileCache.h"
#include "web/cjbk/TileDownload.h"
#include "util/HxWideText.h"
#include "util/HxRoad.h"

// Web tile drawers start here by checking the paint and switching it to degrees, and finish by
// writing the credit. In between they settle where tiles are kept, fetch missing ones at once or
// through the pool, and place the pictures by their longitude and latitude. A download lands in a
// part file that is renamed over the cache file, so the later steps deal with the cache path
// alone. BeginWebTiles must succeed before TakeWebTileView, which needs its base frame. After a
// successful TakeWebTileView the paint is still in degrees, and the caller has to call
// GetTransform when it is done.
bool BeginWebTiles(const PaintDrawArgs& a, KvtCJBK*& bk, const CoordInfo*& base) {
  KvtPaint& p = a.painter;
  KvtMgr* project = a.session.Mgr();
  if (p.IsCancelled() || !project) return false;
  base = PaintBaseFrame(project);
  bk = project->GetCJBK();
  if (!base || !bk || !base->IsJgd()) return false;
  // The scale check is switched on in a local copy, so the paint's own view keeps its setting.
  PaintView check = a.view;
  check.SetCheckScale(1);
  return check.IsScaleVisible(&bk->m_ScaleRange) != 0;
}

bool TakeWebTileView(const PaintDrawArgs& a, const CoordInfo* base, WebTileView& v) {
  KvtPaint& p = a.painter;
  if (!WebViewBoxDegrees(a, base, v.box)) {
    p.GetTransform();
    return false;
  }
  const int dpi = p.View().Dpi();
  const _FRECT& dev = p.View().DeviceView();
  double pixels = dev.x2 - dev.x1;
  // A finer device asks for no more detail than m_nCjbkDpi allows: 2400 pixels at 300 dpi with a
  // limit of 100 count as 800, which leads to a coarser zoom. A limit of 0 leaves the width alone.
  if (p.m_nCjbkDpi > 0 && p.m_nCjbkDpi < dpi) pixels = pixels * p.m_nCjbkDpi / dpi;
  v.pixels = static_cast<int>(pixels);
  v.mercator = UseWebMercatorFor(base) == 1;
  // Corners of a wide view can lie past the poles, so latitudes are cut to -90 to 90. Longitudes
  // stay as they are, since a view may cross the date line.
  v.box.y1 = std::clamp(v.box.y1, -90.0, 90.0);
  v.box.y2 = std::clamp(v.box.y2, -90.0, 90.0);
  return true;
}

WebTileStore WebTileStoreOf(const KvtCJBK& bk, const char16_t* sub) {
  WebTileStore s;
  const int flags = bk.GetLocalMode();
  if (flags == 0) {
    s.folder = sub[1] == u'3' ? GetCj3CacheFolder() : GetCj4CacheFolder();
    MakeTileFolder(s.folder);
    return s;
  }
  // An own folder is only read: unlike the default cache it is not created here, and callers test
  // this flag before they fetch.
  s.own = true;
  s.plain = (flags & 0x10) != 0;
  // The stored folder may carry backslashes.
  s.folder = bk.GetLocalFolder();
  for (char16_t& c : s.folder)
    if (c == u'\\') c = u'/';
  // An empty folder stays empty, as a lone slash would point at the file system root. With sub
  // "CJ4/", "D:\tiles" becomes "D:/tiles/CJ4/", or just "D:/tiles/" when flag 0x10 is set.
  if (!s.folder.empty() && s.folder.back() != u'/') s.folder += u'/';
  if (!s.plain) s.folder += sub;
  return s;
}

// Names are joined into paths as plain text, so a separator or ".." would lead to another folder.
// "a.b" passes; "a/b" and "a..b" do not.
bool IsSafeTileSetName(const std::u16string& set) {
  return set.find(u'/') == std::u16string::npos && set.find(u'\\') == std::u16string::npos &&
         set.find(u"..") == std::u16string::npos;
}

// The extension may come with or without its dot and in either case; ".jpeg" does not count.
bool IsJpegTileExtension(const std::u16string& ext) {
  return HxEqualsNoCase(ext, u".jpg") || HxEqualsNoCase(ext, u"jpg");
}

// Errors are swallowed here. A folder that could not be made shows up later, when FetchTileFile
// cannot create its part file and returns kTileNoFile.
void MakeTileFolder(const std::u16string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(HxOsPath(folder), ec);
}

void RemoveTileFile(const std::u16string& path) {
  std::error_code ec;
  std::filesystem::remove(HxOsPath(path), ec);
}

void BoxCorners(const _FRECT& box, _FPOINT quad[4]) {
  quad[0] = _FPOINT(box.x1, box.y1, 0);
  quad[1] = _FPOINT(box.x1, box.y2, 0);
  quad[2] = _FPOINT(box.x2, box.y2, 0);
  quad[3] = _FPOINT(box.x2, box.y1, 0);
}

void XyzTileCorners(int x, int y, int zoom, _FPOINT quad[4]) {
  _FRECT box;
  TileToLonLatBox(x, y, zoom, box);
  BoxCorners(box, quad);
}

void DrawQuadOutline(const PaintDrawArgs& a, const _FPOINT q[4]) {
  KvtPaint& p = a.painter;
  // The pen has to stay in scope until FlushPolyline, because the segments are gathered first and
  // drawn there.
  const BlackDevicePen pen(a.canvas);
  p.ClearPolyline();
  p.ResetPenPos();
  p.MoveTo(q[0]);
  p.SegmentToIfMoved(q[1]);
  p.SegmentToIfMoved(q[2]);
  p.SegmentToIfMoved(q[3]);
  p.SegmentTo(q[0]);
  p.FlushPolyline();
}

void DrawXyzTiles(const PaintDrawArgs& a, const BITMAPINFOHEADER* dib, int x0, int y0, int columns, int rows,
                  int zoom, int transparency, COLORREF transparentColor, int alphaMode, int alpha, bool throughGdi) {
  if (!dib || columns <= 0 || rows <= 0) return;
  _FRECT first, last;
  if (!TileToLonLatBox(x0, y0, zoom, first) || !TileToLonLatBox(x0 + columns - 1, y0 + rows - 1, zoom, last)) return;
  // Rows count southwards, so the first tile gives the west and north edges and the last one the
  // east and south edges.
  const _FRECT box(first.x1, last.y1, last.x2, first.y2);
  // The height of a top-down DIB is negative, hence the absolute value.
  const double tileW = double(dib->biWidth) / columns, tileH = double(std::abs(dib->biHeight)) / rows;
  WebPicturePlace place;
  place.outline = WebBoxOutline(box, 2, [](const _FPOINT& q, _FPOINT& geo) {
    geo = q;
    return true;
  });
  // Turns a position in degrees into a pixel of the joined picture. With 256-pixel tiles and x0 =
  // 100, tile column 100.5 gives pixel 128.
  place.pixelOf = [&](const _FPOINT& geo, _FPOINT& px) {
    double c = 0, r = 0;
    if (!LonLatToTile(geo.x, geo.y, zoom, c, r)) return false;
    px.x = (c - x0) * tileW;
    px.y = (r - y0) * tileH;
    return true;
  };
  WebPictureStyle style;
  style.transparency = transparency;
  style.transparentColor = transparentColor;
  style.alphaMode = alphaMode;
  style.alpha = alpha;
  style.flags = 1;
  style.throughGdi = throughGdi;
  DrawWebPicture(a.painter, nullptr, dib, place, style);
}

void DrawTileAt(const PaintDrawArgs& a, const BITMAPINFOHEADER* dib, const _FPOINT quad[4], int transparency,
                COLORREF transparentColor, int alphaMode, int alpha, bool throughGdi) {
  KvtPaint& p = a.painter;
  // The push and the pop must stay paired. A PaintCanvas reference taken before this call must not
  // be used after it.
  if (throughGdi) p.PushGraphics();
  p.DrawImage(dib, quad, 0xFFFFFF, nullptr, transparency, transparentColor, alphaMode, alpha, 1);
  if (throughGdi) p.PopGraphics();
}

namespace {

// A download goes to a name of its own beside the cache file and takes the
// cache file's name only once it is whole: a paint drawing beside it never
// reads half a tile, nor removes a tile another paint is writing. Two paints
// that fetch one tile at once each write their own part; the second rename
// puts the same bytes in place.
constexpr char16_t kTilePartMark[] = u".part-";

// The process id keeps programs sharing one cache apart, and the atomic counter does the same for
// threads within one: "5.png" may become "5.png.part-812-1".
std::u16string TilePartName(const std::u16string& path) {
  static std::atomic<uint64_t> serial{0};
  return path + kTilePartMark + HxU16FromUtf8(std::to_string(::getpid()) + "-" + std::to_string(++serial));
}

// Puts a part in place of its cache file, else removes it with the cache
// file (a fetch always replaces the old file).
void FinishTilePart(const std::u16string& part, bool whole) {
  // The last mark is the one TilePartName added, so cutting there gives back the cache path even
  // if a folder name contains the same text.
  const size_t mark = part.rfind(kTilePartMark);
  if (part.empty() || mark == std::u16string::npos) return;
  const std::u16string path = part.substr(0, mark);
  if (!whole || HxRoadRenameName(HxOsPath(part), HxOsPath(path)) != 0) {
    RemoveTileFile(part);
    RemoveTileFile(path);
  }
}

}  // namespace

void CollectTilePool(const PaintDrawArgs& a, KvtCJBK& bk, int paintId,
                     const std::function<void(const TileDownloadRequest& done, uint64_t length)>& take) {
  // The time limit is set once, from the number of requests waiting at the start; a negative count
  // would turn into a huge size_t, so it is raised to 0.
  const auto deadline = GetTilePoolDeadline(static_cast<size_t>(std::max(0, bk.CountPendingDownloads(paintId))));
  for (;;) {
    TileDownloadRequest done;
    int busy = 0;
    bool any = false;
    while (bk.CollectFinishedDownloads(done, &busy, paintId)) {
      any = true;
      // Ownership of the file passes from the request to this pointer, and the request's own
      // pointer is cleared so that take cannot use a file about to be closed.
      std::unique_ptr<HxFile> file(done.pFile);
      done.pFile = nullptr;
      const uint64_t length = file ? file->GetLength() : 0;
      const std::u16string part = file ? file->GetFilePath() : std::u16string();
      if (file) file->Close();
      file.reset();
      // The length and path were read while the file was open, and it is closed before the rename.
      // Only the length decides here: an error reply with a body also replaces the cache file, so
      // take must remove what it rejects.
      FinishTilePart(part, length > 0);
      take(done, length);
    }
    if (bk.CountPendingDownloads(paintId) == 0) break;
    // Checked only after the finished requests are drained, so tiles that have already arrived are
    // still handed to take.
    if (a.painter.IsCancelled() || std::chrono::steady_clock::now() >= deadline) break;
    if (!any) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  bk.ClearDownloads(paintId);
}

int FetchTileFile(KvtCJBK& bk, const std::u16string& url, const std::u16string& path, int paintId, bool pool,
                  int arg1, int arg2, int arg3, int format) {
  const std::u16string part = TilePartName(path);
  std::unique_ptr<HxFile> file(HxCreateHxFile(part.c_str(), 0));
  if (!file) return kTileNoFile;
  if (pool) {
    // The pool owns the file from here on. CollectTilePool later reads the part's path back from
    // it, so nothing else has to be remembered.
    bk.QueueTileDownloads(url, file.release(), arg1, arg2, arg3, format, paintId);
    return kTileQueued;
  }
  const int status = _HttpRead(url, file.get());
  file->Close();
  file.reset();
  // What the fetch left takes the cache file's place, as the body of a 200
  // or empty (the callers remove what they do not draw).
  FinishTilePart(part, true);
  return status;
}

void CopyIntoMosaic(KvtImage& mosaic, int x, int y, const BITMAPINFOHEADER* dib) {
  // The pixels follow the header and a palette of 4 bytes per entry: 40 + 4 * 256 = 1064 bytes in
  // for a 256-colour tile with a 40-byte header. The palette size must be given in biClrUsed.
  const BYTE* bits = reinterpret_cast<const BYTE*>(dib) + dib->biSize + 4 * static_cast<size_t>(dib->biClrUsed);
  mosaic.CopyRectFromDib(x, y, dib->biWidth, std::abs(dib->biHeight), dib, bits, 0, 0);
}

void RemoveEmptyTileFile(const std::u16string& path) {
  std::error_code ec;
  // A size that cannot be read counts as empty. A filled file from an earlier fetch stays, since
  // an abandoned download wrote only to its part.
  if (std::filesystem::file_size(HxOsPath(path), ec) == 0 || ec) RemoveTileFile(path);
}

// ---- credit ------------------------------------------------------------------------------

int TileCreditFontHeight(int dpi) { return static_cast<int>(dpi * -12.0 / 96.0); }
// Gives 1 pixel at 96 dpi and 3 at 300; below 48 dpi it rounds to 0 and the credit has no halo.
int TileCreditHalo(int dpi) { return static_cast<int>(std::lround(dpi / 96.0)); }

std::u16string TileCreditText(const KvtCJBK& bk, const TileCreditPick& pick, int scheme) {
  const std::u16string& credit = pick.title;
  if (credit.empty()) return {};
  std::u16string text;
  if (scheme >= 30) {
    text = credit;
  } else if (bk.IsFixedKind() || (scheme >= 1 && scheme <= 9)) {
    // Level 0 stands for 3 seconds and the others for 7.5 seconds times the level: level 4 gives
    // 30 seconds, and level 8 gives 60, which is written as 1 minute.
    const double seconds = pick.level == 0 ? 3.0 : 7.5 * pick.level;
    if (seconds < 60)
      text = HxFormat(u"%s (%s秒タイル）", credit.c_str(), HxFormatNumber(seconds, 1).c_str());
    else
      text = HxFormat(u"%s (%s分タイル）", credit.c_str(), HxFormatNumber(seconds / 60, 0).c_str());
  } else if (pick.level > 0) {
    text = HxFormat(u"%s (Zoomレベル %d）", credit.c_str(), pick.level);
  } else {
    // Without a level there is no text, and DrawTileCreditLine draws nothing for an empty one.
    return {};
  }
  return u"地理院タイル " + text;
}


void DrawTileCredit(const PaintDrawArgs& a, bool tileDrawn) {
  KvtMgr* project = a.session.Mgr();
  if (!tileDrawn || a.session.Nested() || a.session.Printing() || !project) return;
  KvtCJBK* bk = project->GetCJBK();
  if (!bk) return;
  const PaintDispMode* mode = a.session.DispMode();
  DrawTileCreditLine(a, TileCreditText(*bk, a.session.TileCredit(), mode ? mode->VectorTileLevel : 0));
}

void DrawTileCreditLine(const PaintDrawArgs& a, const std::u16string& text) {
  KvtPaint& p = a.painter;
  KvtMgr* project = a.session.Mgr();
  // Nested paints and printing are tested again because this function can also be called without
  // DrawTileCredit.
  if (text.empty() || a.session.Nested() || a.session.Printing() || !project) return;
  const int dpi = p.View().Dpi();
  // Margins grow only above 150 dpi: at 300 dpi the factor is 3.125, which puts the text 18 to 19
  // pixels above the lower edge instead of 6.
  const double k = dpi > 150 ? dpi / 96.0 : 1.0;
  const _FRECT& dev = p.View().DeviceView();
  int x = static_cast<int>(dev.x1 + 4 * k) + 4;
  int y = static_cast<int>(dev.y2 - 6 * k);
  LOGFONTW lf{};
  if (a.session.SysSettings().given) lf = a.session.SysSettings().creditFont;
  else lf = PaintCanvas::GuiFont();
  // A negative height asks for the character height without internal leading: -12 at 96 dpi, -37
  // at 300. Width 0 lets the font keep its natural proportions.
  lf.lfHeight = TileCreditFontHeight(dpi);
  lf.lfWidth = 0;
  // The tiles before it may have drawn through GDI alone (PushGraphics), which
  // makes the painter's canvas anew: the credit takes the one in use now.
  PaintCanvas& canvas = p.Canvas();
  const int halo = TileCreditHalo(dpi);
  const bool right = p.m_nScaleBarMode == 2;
  if (right) {
    const SIZE size = canvas.TextRunExtent(FaceOf(lf), text);
    x = static_cast<int>(dev.x2 - size.cx - 20);
    y -= size.cy / 4;
    // The half-transparent white panel must be painted before the text. As y is the text's bottom,
    // the panel reaches up by the text height, with 3 pixels to spare on each side.
    if (canvas.IsAntiAliased()) {
      const RECT behind{x - 3, y - static_cast<int>(size.cy) - 3, x + static_cast<int>(size.cx) + 3, y + 3};
      canvas.FillPath(CanvasPath::Rect(behind), PaintCanvas::SolidPaint(RGB(255, 255, 255), 128));
    }
  }
  constexpr CanvasTextAnchor kBottomLeft{CanvasTextAnchor::kLeft, CanvasTextAnchor::kBottom};
  if (halo > 0) {
    const POINT around[4] = {{x - halo, y - halo}, {x - halo, y + halo}, {x + halo, y - halo}, {x + halo, y + halo}};
    // Four white copies shifted diagonally form the halo; the coloured text has to come last to
    // lie on top.
    for (const POINT& at : around) canvas.DrawAlignedTextRun(FaceOf(lf), RGB(255, 255, 255), kBottomLeft, at.x, at.y, text);
  }
  // COLORREF keeps blue in the high byte, so 0x800000 is dark blue.
  canvas.DrawAlignedTextRun(FaceOf(lf), right ? RGB(0, 0, 0) : static_cast<COLORREF>(0x800000), kBottomLeft, x, y, text);
}

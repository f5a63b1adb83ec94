// What the web tile drawers share (draw code 41): the view in degrees with
// the pixel width that chooses a level or zoom, the tile store (default
// cache or the background map's own read-only folder), the corners of a
// tile, the tile outlines and the credit written into a corner of the picture.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/win/WinTypes.h"
#include "util/HxRecords.h"
#include "web/cjbk/TileCreditPick.h"

class CoordInfo;
class KvtCJBK;
class KvtImage;
struct TileDownloadRequest;
struct PaintDrawArgs;

// The view of a web tile paint: its box in degrees (west, south, east,
// north), the pixel width (scaled down to "CJBKDPI" on a finer device) and
// whether the base layer shows Web Mercator.
struct WebTileView {
  _FRECT box{};
  int pixels = 0;
  bool mercator = false;
};

// The preamble of every web tile scheme: the paint is not cancelled, the
// base layer is on a JGD datum, the project has a background map whose
// scale range holds the paint's scale; then the paint is put into degrees
// and the view taken. False: nothing is drawn (the transform is reset when
// it was changed).
bool BeginWebTiles(const PaintDrawArgs& a, KvtCJBK*& bk, const CoordInfo*& base);
bool TakeWebTileView(const PaintDrawArgs& a, const CoordInfo* base, WebTileView& v);

// Where the tiles are kept: the default cache (sub-folder "CJ3/" or "CJ4/"
// under the cache root, made when missing) or the background map's own
// read-only folder (with that sub-folder unless folder flag 0x10).
struct WebTileStore {
  std::u16string folder;
  bool own = false;
  bool plain = false;  // folder flag 0x10
};
WebTileStore WebTileStoreOf(const KvtCJBK& bk, const char16_t* sub);
// A set id or product name that may become part of a path in an own folder.
bool IsSafeTileSetName(const std::u16string& set);
bool IsJpegTileExtension(const std::u16string& ext);
void MakeTileFolder(const std::u16string& folder);
void RemoveTileFile(const std::u16string& path);

// Corners of a tile or sheet box: lower-left, upper-left, upper-right, lower-right.
void BoxCorners(const _FRECT& box, _FPOINT quad[4]);
void XyzTileCorners(int x, int y, int zoom, _FPOINT quad[4]);
// The closed outline of a quad with the black stock pen.
void DrawQuadOutline(const PaintDrawArgs& a, const _FPOINT quad[4]);
// z/x/y tiles drawn where their Web Mercator pixels lie in the view (the
// paint in degrees): a picture of columns x rows tiles from tile (x0, y0) of
// the zoom, warped so that no pixel is more than a quarter pixel off.
void DrawXyzTiles(const PaintDrawArgs& a, const BITMAPINFOHEADER* dib, int x0, int y0, int columns, int rows,
                  int zoom, int transparency, COLORREF transparentColor, int alphaMode, int alpha, bool throughGdi);
// A tile drawn through GDI (the drawing object detached) at its corners.
void DrawTileAt(const PaintDrawArgs& a, const BITMAPINFOHEADER* dib, const _FPOINT quad[4], int transparency,
                COLORREF transparentColor, int alphaMode, int alpha, bool throughGdi);

// The credit of the background map ("地理院タイル " and the text of the
// scheme) in the lower-left corner, when a tile was drawn, the paint is not
// nested and not printing. The text alone:
std::u16string TileCreditText(const KvtCJBK& bk, const TileCreditPick& pick, int scheme);
void DrawTileCredit(const PaintDrawArgs& a, bool tileDrawn);
// One line of credit text in the credit place (bottom left, or bottom right
// beside a right-hand scale bar); nothing for nested paints and printing.
void DrawTileCreditLine(const PaintDrawArgs& a, const std::u16string& text);
// Font height and halo of the credit at a device resolution.
int TileCreditFontHeight(int dpi);
int TileCreditHalo(int dpi);


// Collects the paint's pool requests until none is pending, at most "CJBK"
// "PoolWaitMs" in all and not past the paint's cancellation: take gets each
// finished one (its file already closed) with the file's length. What is
// still pending then is dropped: its tiles stay undrawn.
void CollectTilePool(const PaintDrawArgs& a, KvtCJBK& bk, int paintId,
                     const std::function<void(const TileDownloadRequest& done, uint64_t length)>& take);
// Removes the file when it is empty (an abandoned download's).
void RemoveEmptyTileFile(const std::u16string& path);

// The cache file of a tile fetched afresh: written under a name of its own
// and put in place of the old one once whole (a failed fetch removes the old
// one), queued to the pool (which then owns the file; CollectTilePool puts
// it in place), or fetched at once. The status of the GET, or one of these.
constexpr int kTileQueued = -1000;  // handed to the pool
constexpr int kTileNoFile = -1001;  // the cache file cannot be made: skip the tile
int FetchTileFile(KvtCJBK& bk, const std::u16string& url, const std::u16string& path, int paintId, bool pool,
                  int arg1, int arg2, int arg3, int format);

// Copies a whole tile or sheet into a mosaic at (x, y) counted from the top.
void CopyIntoMosaic(KvtImage& mosaic, int x, int y, const BITMAPINFOHEADER* dib);

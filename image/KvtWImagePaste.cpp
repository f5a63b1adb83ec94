// Filling level 0 of a store being written: bitmaps pasted over the tiles
// they cover (transparent pixels left as holes) and lone white pixels of
// 24-bit images filled from their neighbours.
#include <algorithm>
#include <cstring>
#include <vector>

#include "image/KvtWImage.h"
#include "util/HxProgress.h"

namespace {

// Pastes caller bitmaps into level 0 tiles and repairs lone white pixels there, all at the store's
// own bit depth. PutPackedImage finds the rows behind a packed header and hands them to PutImage,
// which works out the covered tiles and takes each one through TakeTileForRewrite, PasteRect and
// PutTileBack. FillWhiteSpecks reads tiles itself but writes them by the same PutTileBack. Both
// entry paths refuse to run unless the store is being written and not yet finished.
uint32_t RowOf(int width, int bits) { return static_cast<uint32_t>(((int64_t(width) * bits + 31) / 32) * 4); }
// The weights add up to 100 and the sum is not scaled back, so results run from 0 to 25500 and
// serve only for comparing two colours.
int Luma(const RGBQUAD& q) { return 11 * q.rgbBlue + 59 * q.rgbGreen + 30 * q.rgbRed; }
bool PureWhite(const uint8_t* p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; }

}  // namespace

// The weights 3, 4 and 3 add up to 10, hence the tolerance times 10. With tolerance 5 the limit is
// 50: a grey of 250 gives 15 + 20 + 15 = 50 and passes, 249 gives 60 and does not.
int KvtWImage::NearWhite(const uint8_t* bgr) const {
  const int t = m_nWhiteTolerance * 10;
  return 3 * (255 - bgr[0]) + 4 * (255 - bgr[1]) + 3 * (255 - bgr[2]) <= t;
}

// The source rectangle is inclusive and counted from the top row whatever the bitmap's
// orientation; tx, ty is where its corner sx1, sy1 lands in the tile. Source and tile must share
// m_nBitCount, as pixels are copied without conversion. lastLevelColumn is the tile column of the
// image's right edge, or -1 if this tile does not hold it.
void KvtWImage::PasteRect(const BITMAPINFOHEADER* header, const uint8_t* rows, uint8_t* tile, int sx1, int sy1,
                          int sx2, int sy2, int tx, int ty, int lastLevelColumn) const {
  const int bits = m_nBitCount;
  const int sw = header->biWidth, sh = std::abs(header->biHeight);
  const bool bottomUp = header->biHeight > 0;
  const uint32_t srcRow = RowOf(sw, bits), tileRow = RowOf(m_nTileWidth, bits);
  const bool holes = m_bTransparent != 0;
  for (int sy = std::max(sy1, 0); sy <= sy2 && sy < sh; ++sy) {
    const uint8_t* s = rows + size_t(srcRow) * (bottomUp ? sh - 1 - sy : sy);
    uint8_t* t = tile + size_t(tileRow) * (ty + sy - sy1);
    int last = -1;
    for (int sx = std::max(sx1, 0); sx <= sx2 && sx < sw; ++sx) {
      const int x = tx + sx - sx1;
      last = x;
      switch (bits) {
        case 1: {
          // Bit 7 is the leftmost pixel: for sx = 10 this is byte 1, shifted right by 5. A 0 bit
          // is written in either mode, while a 1 bit is skipped when holes are on.
          const int v = (s[sx / 8] >> (7 - sx % 8)) & 1;
          if (!v) t[x / 8] = uint8_t(t[x / 8] & ~(0x80 >> (x % 8)));
          else if (!holes) t[x / 8] = uint8_t(t[x / 8] | (0x80 >> (x % 8)));
          break;
        }
        case 4: {
          const int v = (sx & 1) ? s[sx / 2] & 0x0F : s[sx / 2] >> 4;
          if (holes && m_Transparent[v]) break;
          uint8_t& b = t[x / 2];
          b = (x & 1) ? uint8_t((b & 0xF0) | v) : uint8_t((b & 0x0F) | (v << 4));
          break;
        }
        case 8:
          if (!(holes && m_Transparent[s[sx]])) t[x] = s[sx];
          break;
        case 16:
          if (!(holes && s[2 * sx] == 0xFF && s[2 * sx + 1] == 0xFF)) std::memcpy(t + 2 * x, s + 2 * sx, 2);
          break;
        case 24:
          if (!(holes && NearWhite(s + 3 * sx))) std::memcpy(t + 3 * x, s + 3 * sx, 3);
          break;
        case 32: {
          const uint8_t* q = s + 4 * sx;
          uint8_t* d = t + 4 * x;
          const int a = q[3];
          // A fully transparent source pixel leaves the tile pixel alone, its alpha included.
          if (a == 0 || (holes && NearWhite(q))) break;
          const int below = d[3];
          // Coverage adds up over what lies below: a = 128 over below = 128 gives 128 + 127 * 128
          // / 255 = 191.
          const int g = (a + (255 - a) * below / 255) & 0xFF;
          if (g != 0)
            for (int k = 0; k < 3; ++k) d[k] = uint8_t(std::min(255, (q[k] * a + d[k] * (255 - a) * below / g) / 255));
          d[3] = uint8_t(g);
          break;
        }
        default: break;
      }
    }
    // A pasted span ending at the image's right edge inside the tile: the
    // pixel beyond it repeats the last one. Pixels of the image are never
    // touched this way, so pieces pasted in any order keep their edges.
    if (last >= 0 && last + 1 < m_nTileWidth && last == lastLevelColumn) {
      const int x = last + 1;
      // The pixel is repeated from the tile, not from the source, so where the source had a hole
      // the value already in the tile is carried over.
      switch (bits) {
        case 1: t[x / 8] = uint8_t(((t[last / 8] >> (7 - last % 8)) & 1) ? t[x / 8] | (0x80 >> (x % 8))
                                                                         : t[x / 8] & ~(0x80 >> (x % 8)));
          break;
        case 4: {
          const int v = (last & 1) ? t[last / 2] & 0x0F : t[last / 2] >> 4;
          uint8_t& b = t[x / 2];
          b = (x & 1) ? uint8_t((b & 0xF0) | v) : uint8_t((b & 0x0F) | (v << 4));
          break;
        }
        default: std::memcpy(t + size_t(x) * (bits / 8), t + size_t(last) * (bits / 8), size_t(bits / 8));
      }
    }
  }
}

int KvtWImage::TakeTileForRewrite(int index, std::vector<uint8_t>& tile) {
  const _FILEPTR_S& entry = m_Levels[0][static_cast<size_t>(index)];
  // In raw mode a tile without a slot is skipped, and 0 tells PutImage to go on rather than fail.
  // In direct mode such a tile is started from the background instead, as is one that cannot be
  // read at its full size.
  if (!m_bDirect && (entry.length <= 0 || entry.offset <= 0)) return 0;
  const uint32_t raw = RawTileBytes(0);
  if (entry.length <= 0 || !ReadLevelTile(index, 0, tile) || tile.size() != raw) {
    tile.assign(raw, m_bBackground);
    if (m_nBitCount == 32)
      for (uint32_t k = 3; k < raw; k += 4) tile[k] = 0;
  }
  return 1;
}

int KvtWImage::PutTileBack(int index, const std::vector<uint8_t>& tile) {
  if (m_bDirect) return WriteLevelTile(index, 0, tile.data());
  // Raw mode: the tile goes back into its slot uncompressed.
  std::lock_guard<std::mutex> hold(m_lock);
  try {
    // The store and the ForgetTile after it happen under one hold of m_lock. An exception becomes
    // a return of 0, and ForgetTile is then not reached.
    StoreTile(0, index, tile.data(), static_cast<uint32_t>(tile.size()), static_cast<uint32_t>(tile.size()));
  } catch (...) {
    return 0;
  }
  ForgetTile(index, 0);
  return 1;
}

// x, y place the source's lower left corner, with y counted up from the image's bottom row. With
// image height 1000, y = 100 and a source 200 high, it covers level rows 700 to 899. Parts outside
// the image are cut off.
int KvtWImage::PutImage(const BITMAPINFOHEADER* header, const uint8_t* rows, int x, int y, HxProgress* progress) {
  if (!m_bWriting || m_bFinished || !m_pFile || m_Levels.empty() || !header || !rows) return 0;
  if (header->biBitCount != m_nBitCount || header->biWidth <= 0 || header->biHeight == 0) return 0;
  const int w = header->biWidth, h = std::abs(header->biHeight);
  const uint64_t srcBytes = uint64_t(RowOf(w, m_nBitCount)) * h;
  // A 1-bit source whose bit 1 is the darker colour is pasted inverted, so
  // that bit 1 is the lighter one as in the store; the caller's rows stay.
  std::vector<uint8_t> inverted;
  if (m_nBitCount == 1) {
    const DWORD colours = header->biClrUsed ? header->biClrUsed : 2;
    const auto* pal = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(header) + header->biSize);
    // Black as colour 1 and white as colour 0 compare as 0 < 25500, so the rows are inverted;
    // equal colours leave them as they are.
    if (colours >= 2 && Luma(pal[1]) < Luma(pal[0])) {
      inverted.assign(rows, rows + srcBytes);
      for (uint8_t& b : inverted) b = uint8_t(~b);
      rows = inverted.data();
    }
  }
  const int tw = m_nTileWidth, th = m_nTileHeight;
  // Level rows from the top that the source covers, and its columns.
  const int64_t top = int64_t(m_nHeight) - y - h, bottom = int64_t(m_nHeight) - y - 1;
  const int64_t left = x, right = int64_t(x) + w - 1;
  const int64_t Y1 = std::max<int64_t>(top, 0), Y2 = std::min<int64_t>(bottom, m_nHeight - 1);
  const int64_t X1 = std::max<int64_t>(left, 0), X2 = std::min<int64_t>(right, m_nWidth - 1);
  // A source wholly outside the image is not an error.
  if (Y1 > Y2 || X1 > X2) return 1;
  const int r1 = int(Y1 / th), r2 = int(Y2 / th), c1 = int(X1 / tw), c2 = int(X2 / tw);
  std::vector<uint8_t> tile;
  for (int r = r1; r <= r2; ++r) {
    // A stop also returns 1, and the tile rows done so far stay pasted.
    if (progress && progress->Step(r - r1, r2 - r1 + 1)) return 1;
    for (int c = c1; c <= c2; ++c) {
      const int index = r * m_nTilesX + c;
      if (!TakeTileForRewrite(index, tile)) continue;
      // The part of the tile the source covers, in level pixels.
      const int64_t ty1 = std::max<int64_t>(Y1, int64_t(r) * th), ty2 = std::min<int64_t>(Y2, int64_t(r) * th + th - 1);
      const int64_t tx1 = std::max<int64_t>(X1, int64_t(c) * tw), tx2 = std::min<int64_t>(X2, int64_t(c) * tw + tw - 1);
      // With width 1000 and tiles 256 wide, column 3 gets 999 % 256 = 231 and the other columns
      // get -1.
      const int lastColumn = (m_nWidth - 1) / tw == c ? (m_nWidth - 1) % tw : -1;
      PasteRect(header, rows, tile.data(), int(tx1 - left), int(ty1 - top), int(tx2 - left), int(ty2 - top),
                int(tx1 - int64_t(c) * tw), int(ty1 - int64_t(r) * th), lastColumn);
      if (!PutTileBack(index, tile)) return 0;
    }
  }
  return 1;
}

int KvtWImage::PutPackedImage(const BITMAPINFOHEADER* packed, int x, int y, HxProgress* progress) {
  if (!packed || packed->biSize < sizeof(BITMAPINFOHEADER)) return 0;
  DWORD colours = packed->biClrUsed;
  // A zero count means the full table for palette depths: at 8 bits, 256 entries or 1024 bytes lie
  // between header and rows.
  if (!colours && packed->biBitCount <= 8) colours = 1u << packed->biBitCount;
  const auto* rows = reinterpret_cast<const uint8_t*>(packed) + packed->biSize + 4u * colours;
  return PutImage(packed, rows, x, y, progress);
}

// A speck is judged along one line at a time, so a white line one pixel wide running down the tile
// is filled by the row pass. Neighbours are looked up only inside the same tile; tiles without
// bytes or not readable are skipped.
int KvtWImage::FillWhiteSpecks() {
  if (m_nBitCount != 24 || !m_bWriting || m_bFinished || !m_pFile || m_Levels.empty()) return 0;
  const int tw = m_nTileWidth, th = m_nTileHeight;
  const uint32_t row = RowOf(tw, 24);
  const int n = static_cast<int>(m_Levels[0].size());
  std::vector<uint8_t> tile, before;
  for (int index = 0; index < n; ++index) {
    const _FILEPTR_S& entry = m_Levels[0][static_cast<size_t>(index)];
    if (entry.length <= 0 || entry.offset <= 0) continue;
    if (!ReadLevelTile(index, 0, tile) || tile.size() < size_t(row) * th) continue;
    bool changed = false;
    // One pass along rows, then one along columns, each judged on the pixels
    // as they were before the pass.
    for (int pass = 0; pass < 2; ++pass) {
      // The copy is taken anew for each pass, so the column pass already sees what the row pass
      // filled.
      before = tile;
      const int lines = pass == 0 ? th : tw, length = pass == 0 ? tw : th;
      for (int a = 0; a < lines; ++a)
        for (int b = 0; b < length; ++b) {
          auto at = [&](std::vector<uint8_t>& v, int k) {
            return pass == 0 ? v.data() + size_t(row) * a + 3 * k : v.data() + size_t(row) * k + 3 * a;
          };
          const uint8_t* p = at(before, b);
          if (!PureWhite(p)) continue;
          const uint8_t* l = b > 0 ? at(before, b - 1) : nullptr;
          const uint8_t* r = b + 1 < length ? at(before, b + 1) : nullptr;
          // A white neighbour on either side means a white area, which stays. A pixel with no
          // neighbour at all has nothing to be filled from.
          if ((l && PureWhite(l)) || (r && PureWhite(r)) || (!l && !r)) continue;
          uint8_t* out = at(tile, b);
          // Between 100 and 201 a channel becomes 150; at a tile edge the single neighbour is
          // copied.
          for (int k = 0; k < 3; ++k) out[k] = l && r ? uint8_t((l[k] + r[k]) / 2) : (l ? l[k] : r[k]);
          changed = true;
        }
    }
    if (changed && !PutTileBack(index, tile)) return 0;
  }
  return 1;
}

// KvtWTiff: tiled pyramids assembled from image blocks. Blocks are painted
// into a temporary level store (one block per level, rows top first, every
// byte first the fill byte); writing turns level 0 into 256 x 256 tiles and
// each further level into the half-size average of the one before.
#include "image/KvtWTiff.h"

#include "image/KvtImage.h"
#include "image/KvtWTiffRows.h"
#include "image/LibTiffGeo.h"
#include "image/RasterDesc.h"
#include "util/HxFileTemp.h"
#include "util/HxFormat.h"
#include "util/HxProgress.h"

#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

// Images are composed in an uncompressed temporary file and only then encoded as tiled TIFF
// directories. OpenWriteTiled opens the target and the store, fixes palette, fill byte and
// transparency, and has InitLevelStore lay down blank rows; PutImage and PutImageBits then paint
// over them, clipped to the level. WriteTiledLevels comes last and runs WriteOneLevel from the
// largest level down, handing each level's description to the next so that it can be halved when
// the store has no painted copy. The store descriptor, the level offsets, the end of the store and
// the DIB header are shared by all these steps, so the order of calls matters. Close, called
// afterwards, completes the file.
struct KvtWTiff::TiledLevel {
  int width = 0, height = 0, bits = 0;
  uint64_t offset = 0;
  size_t stride = 0;
  RGBQUAD palette[256] = {};
  int colours = 0;
};

namespace {

// The weights sum to 100, so white gives 25500; results are only compared with each other, never
// used as a 0 to 255 grey.
int Brightness(const RGBQUAD& q) { return 11 * q.rgbBlue + 59 * q.rgbGreen + 30 * q.rgbRed; }

bool IsWhite(const RGBQUAD& q) { return q.rgbRed == 255 && q.rgbGreen == 255 && q.rgbBlue == 255; }

// The reserved byte is left out, so entries that differ only there count as the same colour.
bool SameColour(const RGBQUAD& a, const RGBQUAD& b) {
  return a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue;
}

// The weights sum to 10 and the caller passes its setting times 10, so a setting of 5 gives 50 and
// still accepts grey 250 (10 x 5 = 50). A tolerance of 0 accepts pure white only.
bool IsNearWhite(int blue, int green, int red, int tolerance) {
  return 3 * std::abs(blue - 255) + 4 * std::abs(green - 255) + 3 * std::abs(red - 255) <= tolerance;
}


// Pixels run from the most significant bit down: pixel 10 is in byte 1, shifted right by 5.
int Bit(const BYTE* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }
int Nibble(const BYTE* row, int x) { return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15; }
void SetBit(BYTE* row, int x, int v) {
  const BYTE m = static_cast<BYTE>(0x80 >> (x & 7));
  row[x >> 3] = static_cast<BYTE>(v ? row[x >> 3] | m : row[x >> 3] & ~m);
}
// The value must be 0 to 15: it is not masked, so a larger one at an odd pixel would spill into
// the neighbour on its left.
void SetNibble(BYTE* row, int x, int v) {
  BYTE& b = row[x >> 1];
  b = (x & 1) ? static_cast<BYTE>((b & 0xF0) | v) : static_cast<BYTE>((b & 0x0F) | v << 4);
}

// One output row of a half-size level from two source rows (2 x 2 blocks;
// the last column and row repeat at odd sizes).
void AverageRows(const BYTE* a, const BYTE* b, BYTE* out, int count, int srcWidth, int srcBits, int dstBits,
                 const RGBQUAD* palette) {
  for (int j = 0; j < count; ++j) {
    // Clamping repeats the last column: with a source width of 5, output column 2 reads columns 4
    // and 4 rather than 4 and 5.
    const int x0 = std::min(2 * j, srcWidth - 1), x1 = std::min(2 * j + 1, srcWidth - 1);
    if (srcBits == 1) {
      // The count of set bits is 0 to 4. At 4 bits it becomes 0, 4, 8, 12 or 15, the last one
      // capped because 16 does not fit a nibble.
      const int n = Bit(a, x0) + Bit(a, x1) + Bit(b, x0) + Bit(b, x1);
      if (dstBits == 1) SetBit(out, j, n >= 2);
      else SetNibble(out, j, std::min(4 * n, 15));
    } else if (srcBits == 4) {
      const int sum = Nibble(a, x0) + Nibble(a, x1) + Nibble(b, x0) + Nibble(b, x1);
      if (dstBits == 4) SetNibble(out, j, sum >> 2);
      else out[j] = static_cast<BYTE>(sum >> 1);
    } else if (srcBits == 8) {
      if (dstBits == 8) {
        out[j] = a[x0];
      } else {
        // Palette indices cannot be averaged, so the four colours are looked up first and the
        // result is a 24-bit pixel in blue, green, red order.
        const RGBQUAD q[4] = {palette[a[x0]], palette[a[x1]], palette[b[x0]], palette[b[x1]]};
        out[3 * j] = static_cast<BYTE>((q[0].rgbBlue + q[1].rgbBlue + q[2].rgbBlue + q[3].rgbBlue) >> 2);
        out[3 * j + 1] = static_cast<BYTE>((q[0].rgbGreen + q[1].rgbGreen + q[2].rgbGreen + q[3].rgbGreen) >> 2);
        out[3 * j + 2] = static_cast<BYTE>((q[0].rgbRed + q[1].rgbRed + q[2].rgbRed + q[3].rgbRed) >> 2);
      }
    } else if (srcBits == 16) {
      // A 16-bit value spans both bytes, and averaging them separately would lose carries between
      // them, so the upper left pixel is taken whole.
      std::memcpy(out + 2 * j, a + 2 * x0, 2);
    } else {
      // Three or four channels are averaged one by one, alpha like the others; the largest sum,
      // 1020, comes back to 255 after the shift.
      const int n = srcBits / 8;
      for (int c = 0; c < n; ++c)
        out[n * j + c] = static_cast<BYTE>((a[n * x0 + c] + a[n * x1 + c] + b[n * x0 + c] + b[n * x1 + c]) >> 2);
    }
  }
}

// Every second pixel of one row (1-bit pixels: the two rows' bits ORed).
void DecimateRow(const BYTE* a, const BYTE* b, BYTE* out, int count, int srcWidth, int bits) {
  for (int j = 0; j < count; ++j) {
    // Only the even column is looked at: output pixel 3 comes from source pixel 6, and pixel 7 has
    // no influence, even at 1 bit.
    const int x = std::min(2 * j, srcWidth - 1);
    if (bits == 1) SetBit(out, j, Bit(a, x) | Bit(b, x));
    else if (bits == 4) SetNibble(out, j, Nibble(a, x));
    else std::memcpy(out + size_t(j) * (bits / 8), a + size_t(x) * (bits / 8), bits / 8);
  }
}

}  // namespace

// The offset is explicit, so reads and writes share no file position. A short read counts as a
// failure, which also catches reading past the end of the store.
bool KvtWTiff::StoreRead(uint64_t at, void* data, size_t size) const {
  return ::pread(m_nStoreFd, data, size, static_cast<off_t>(at)) == static_cast<ssize_t>(size);
}

// A partial write, as on a full disk, is a failure too; callers stop at once and do not retry the
// rest.
bool KvtWTiff::StoreWrite(uint64_t at, const void* data, size_t size) const {
  return ::pwrite(m_nStoreFd, data, size, static_cast<off_t>(at)) == static_cast<ssize_t>(size);
}

// Gives 1 when ready for painting, 0 when refused or failed, and -1 when the temporary store
// cannot be created. In the flags, 2 turns transparency off, 4 asks for BigTIFF and bits 4 to 11
// hold the number of separately painted levels: 0x34 means BigTIFF with three levels.
int KvtWTiff::OpenWriteTiled(const std::u16string& path, const _COORDINFO* frame, int width, int height, int bits,
                             int colours, const RGBQUAD* palette, int compressionWord, unsigned flags) {
  if (m_nStoreFd >= 0) ::close(m_nStoreFd);
  m_nStoreFd = -1;
  // Size and depth are checked before OpenWrite, because that call closes whatever file this
  // object has open.
  if (width <= 0 || height <= 0 || width > kKvtImageMaxSide || height > kKvtImageMaxSide) return 0;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return 0;
  m_bTransparent = (flags & 2) ? 0 : 1;
  if (!OpenWrite(path, (flags & 4) ? 4 : 0)) return 0;
  m_DibHeader = BITMAPINFOHEADER{};
  m_DibHeader.biSize = 40;
  m_DibHeader.biWidth = width;
  m_DibHeader.biHeight = height;
  m_DibHeader.biPlanes = 1;
  m_DibHeader.biBitCount = static_cast<WORD>(bits);
  m_DibHeader.biClrUsed = palette ? static_cast<DWORD>(std::clamp(colours, 0, 256)) : 0;
  m_nTiledCompress = compressionWord;
  m_nFlagLevels = static_cast<int>((flags >> 4) & 0xFF);
  m_nFillByte = 255;
  std::memset(m_TransparentIndex, 0, sizeof m_TransparentIndex);
  std::memset(m_Palette, 0, sizeof m_Palette);
  int count = static_cast<int>(m_DibHeader.biClrUsed);
  // A 1-bit store has a fixed black and white palette whatever the caller passed. PutImageBits
  // relies on this when it inverts sources with the opposite order.
  if (bits == 1) {
    m_Palette[0] = RGBQUAD{0, 0, 0, 0};
    m_Palette[1] = RGBQUAD{255, 255, 255, 0};
    count = 2;
  } else if (bits <= 8 && count > 0) {
    // The palette may not exceed what an index can address, for example 16 entries at 4 bits.
    count = std::min(count, 1 << bits);
    std::memcpy(m_Palette, palette, sizeof(RGBQUAD) * count);
  }
  if (bits <= 8 && count > 0) {
    int fill = -1;
    for (int i = 0; i < count && fill < 0; ++i)
      if (IsWhite(m_Palette[i])) fill = i;
    // With no white in the palette but an index to spare, white is appended, so the background
    // gets an index that no original entry used.
    if (fill < 0 && count < (1 << bits)) {
      m_Palette[count] = RGBQUAD{255, 255, 255, 0};
      fill = count++;
    }
    // A full palette without white leaves no index to stand for the background. The brightest
    // entry fills the store instead, and transparency goes off so that real pixels of that colour
    // are still painted.
    if (fill < 0) {
      m_bTransparent = 0;
      fill = 0;
      for (int i = 1; i < count; ++i)
        if (Brightness(m_Palette[i]) > Brightness(m_Palette[fill])) fill = i;
    }
    // Duplicates of the fill colour are marked as well, since a source may use any of them for its
    // background.
    if (m_bTransparent)
      for (int i = 0; i < count; ++i) m_TransparentIndex[i] = SameColour(m_Palette[i], m_Palette[fill]) ? 1 : 0;
    // The fill index is spread over a whole byte so that rows can be filled bytewise: index 3 at 4
    // bits becomes 3 x 17 = 0x33, two pixels of index 3.
    m_nFillByte = bits == 1 ? ((fill & 1) ? 255 : 0) : bits == 4 ? static_cast<BYTE>(fill * 17) : static_cast<BYTE>(fill);
    m_DibHeader.biClrUsed = static_cast<DWORD>(count);
  }
  // The division rounds up: with tiles of 256, a width of 256 needs one tile and 257 needs two.
  m_nTilesAcross = (width - 1) / m_nTileWidth + 1;
  m_nTilesDown = (height - 1) / m_nTileHeight + 1;
  if (frame) SetData(*frame);
  std::string name = std::filesystem::path(HxTempFolder()).string();
  name += "kvt-levels-XXXXXX";
  m_nStoreFd = ::mkstemp(name.data());
  if (m_nStoreFd < 0) return -1;
  ::unlink(name.c_str());
  // The name is already unlinked here, so the data lives only as long as the descriptor and
  // nothing stays on disk after a crash. Without a level count in the flags only level 0 is
  // stored, and WriteOneLevel derives the smaller ones.
  return InitLevelStore(std::max(1, m_nFlagLevels), nullptr) ? 1 : 0;
}

// Writes the levels one after another and records where each begins. Gives 0 on a failed write or
// when the user cancels.
int KvtWTiff::InitLevelStore(int levels, HxProgress* progress) {
  if (m_nStoreFd < 0) return 0;
  m_LevelOffsets.clear();
  uint64_t at = 0;
  const int bits = m_DibHeader.biBitCount;
  for (int i = 0; i < levels; ++i) {
    // Stored sizes round down, and the loop ends when a side reaches zero: a width of 3 gives
    // levels of 3 and 1, however many were asked for. The number of offsets is therefore the true
    // level count.
    const int lw = m_DibHeader.biWidth >> i, lh = m_DibHeader.biHeight >> i;
    if (lw <= 0 || lh <= 0) break;
    const size_t stride = DibRowBytes(uint64_t(bits) * lw);
    std::vector<BYTE> row(stride, m_nFillByte);
    // A picture with transparency starts see-through (white, alpha 0), so
    // that what no put image covers stays transparent in the file.
    if (bits == 32 && m_bTransparent)
      for (size_t k = 3; k < row.size(); k += 4) row[k] = 0;
    m_LevelOffsets.push_back(at);
    for (int r = 0; r < lh; ++r) {
      if (!StoreWrite(at, row.data(), stride)) return 0;
      at += stride;
      if (i == 0 && progress && (r & 255) == 1 && progress->Step(r, lh)) return 0;
    }
  }
  // Derived levels are later appended from this point, behind all the painted ones.
  m_nStoreEnd = at;
  return 1;
}

// Takes a packed DIB, whose pixels follow the 40-byte header and the palette. biClrUsed must state
// the real number of palette entries, as the pixel address is computed from it.
int KvtWTiff::PutImage(const BITMAPINFOHEADER* dib, int x, int y, int level) {
  if (!dib || dib->biSize != 40) return 0;
  const BYTE* pixels = reinterpret_cast<const BYTE*>(dib) + 40 + 4ull * dib->biClrUsed;
  return PutImageBits(dib, pixels, x, y, level);
}

// Paints by reading a stored row, changing the covered pixels and writing it back. x counts from
// the left edge, y from the bottom edge of the level up to the DIB's bottom row; parts outside are
// clipped without an error. Palette indices are copied as they are, so a 4- or 8-bit source must
// share the store's palette.
int KvtWTiff::PutImageBits(const BITMAPINFOHEADER* dib, const BYTE* pixels, int x, int y, int level) {
  if (m_nStoreFd < 0 || !dib || !pixels || level < 0 || level >= static_cast<int>(m_LevelOffsets.size())) return 0;
  const int bits = m_DibHeader.biBitCount;
  const int lw = m_DibHeader.biWidth >> level, lh = m_DibHeader.biHeight >> level;
  if (lw < 4 || lh < 4 || dib->biBitCount != bits || dib->biWidth <= 0 || dib->biHeight == 0) return 0;
  const int dw = dib->biWidth;
  const int dh = dib->biHeight > 0 ? dib->biHeight : -dib->biHeight;
  const bool bottomUp = dib->biHeight > 0;
  // Bit 1 means light in the store: a DIB whose second entry is the darker is read inverted.
  const auto* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(dib) + 40);
  // The colour table is read from right behind the header even when the pixels are passed
  // separately, so a 1-bit header that claims two colours must be followed by them.
  const bool invert = bits == 1 && dib->biClrUsed >= 2 && Brightness(table[1]) < Brightness(table[0]);
  const size_t srcStride = DibRowBytes(uint64_t(dw) * bits), dstStride = DibRowBytes(uint64_t(lw) * bits);
  std::vector<BYTE> row(dstStride);
  const uint64_t base = m_LevelOffsets[level];
  const int tolerance = m_nNearWhite * 10;
  for (int i = 0; i < dh; ++i) {
    const int fromBottom = bottomUp ? i : dh - 1 - i;
    // The store keeps its top row first: in a level 100 rows high with y = 10, the DIB's bottom
    // row lands in row 100 - 1 - 10 = 89.
    const int64_t target = int64_t(lh) - 1 - (int64_t(y) + fromBottom);
    // Bottom-up rows climb, so once one is above the level the rest are too. Top-down rows start
    // at the top and may still come into the level.
    if (target < 0) {
      if (bottomUp) break;
      continue;
    }
    if (target >= lh) continue;
    const BYTE* src = pixels + size_t(i) * srcStride;
    if (!StoreRead(base + uint64_t(target) * dstStride, row.data(), dstStride)) return 0;
    BYTE* dst = row.data();
    for (int k = 0; k < dw; ++k) {
      const int64_t j = int64_t(x) + k;
      if (j < 0 || j >= lw) continue;
      switch (bits) {
        case 1: {
          const int v = Bit(src, k) ^ (invert ? 1 : 0);
          // With transparency on, light pixels leave the store as it is, so overlapping line
          // drawings add up instead of erasing each other.
          if (v == 0 || !m_bTransparent) SetBit(dst, static_cast<int>(j), v);
          break;
        }
        case 4: {
          const int v = Nibble(src, k);
          if (!m_bTransparent || !m_TransparentIndex[v]) SetNibble(dst, static_cast<int>(j), v);
          break;
        }
        case 8:
          if (!m_bTransparent || !m_TransparentIndex[src[k]]) dst[j] = src[k];
          break;
        case 16:
          if (!m_bTransparent || src[2 * k] != 0xFF || src[2 * k + 1] != 0xFF) std::memcpy(dst + 2 * j, src + 2 * k, 2);
          break;
        case 24: {
          const BYTE* p = src + 3 * size_t(k);
          if (!m_bTransparent || !IsNearWhite(p[0], p[1], p[2], tolerance)) std::memcpy(dst + 3 * j, p, 3);
          break;
        }
        default: {
          const BYTE* p = src + 4 * size_t(k);
          BYTE* q = dst + 4 * j;
          const int a = p[3];
          if (a == 0 || (m_bTransparent && IsNearWhite(p[0], p[1], p[2], tolerance))) break;
          // Source over what the store holds, the colours unassociated
          // with their alpha (as the file marks them).
          const int s = q[3];
          // The resulting alpha: a = 128 over an opaque pixel gives 127 + 128 = 255, and over an
          // empty one (s = 0) it stays 128.
          const int t = (255 - a) * s / 255 + a;
          if (t != 0) {
            // Each colour is weighted by its alpha and divided by the new one: 200 at alpha 128
            // over an opaque 100 gives 150, while over an empty pixel the source colour comes
            // through unchanged. The cap is needed because t was rounded down.
            for (int c = 0; c < 3; ++c)
              q[c] = static_cast<BYTE>(std::min((p[c] * a * 255 + q[c] * s * (255 - a)) / (255 * t), 255));
            q[3] = static_cast<BYTE>(t);
          }
        }
      }
    }
    if (!StoreWrite(base + uint64_t(target) * dstStride, row.data(), dstStride)) return 0;
  }
  return 1;
}

int KvtWTiff::WriteTiledLevels(const std::map<int, int>* compression, const std::map<int, std::u16string>* names,
                               HxProgress* progress) {
  if (m_nStoreFd < 0 || !m_pTiff || !m_bWriting) return 0;
  const int w = m_DibHeader.biWidth, h = m_DibHeader.biHeight;
  int count = 1;
  // Painted levels decide the count themselves. Otherwise halving goes on while both sides stay
  // above a tile: with tiles of 256, 1000 x 600 gets a second level of 500 x 300, but 250 x 150 is
  // not written. The limit of 31 keeps the shift defined.
  if (m_nFlagLevels > 0) {
    count = static_cast<int>(m_LevelOffsets.size());
  } else {
    while (count < 31 && ((w - 1) >> count) + 1 > m_nTileWidth && ((h - 1) >> count) + 1 > m_nTileHeight) ++count;
  }
  TiledLevel previous;
  for (int level = 0; level < count; ++level) {
    const int rc = WriteOneLevel(level, count, compression, names, previous, progress);
    // Passes on 0 for a failure and -1 for a cancel; levels already written stay in the file.
    if (rc != 1) return rc;
  }
  return 1;
}

// Writes one directory and leaves its description in prev. Levels must come in rising order,
// because a derived level is computed from the rows that prev points to.
int KvtWTiff::WriteOneLevel(int L, int count, const std::map<int, int>* compressionMap,
                            const std::map<int, std::u16string>* names, TiledLevel& prev, HxProgress* progress) {
  TIFF* tif = m_pTiff;
  if (progress) {
    progress->SetText(HxFormat(u"Fixup Level %d", L));
    progress->SetPos(0);
  }
  // File sizes round up, unlike the painted levels: 513 pixels become 257 here but 256 in the
  // store. The tile loop below fills the difference.
  const int W = ((m_DibHeader.biWidth - 1) >> L) + 1, H = ((m_DibHeader.biHeight - 1) >> L) + 1;
  const bool fromStore = L == 0 || m_nFlagLevels > 0;
  TiledLevel cur;
  cur.bits = m_DibHeader.biBitCount;
  BYTE fill = m_nFillByte;
  if (fromStore) {
    cur.width = m_DibHeader.biWidth >> L;
    cur.height = m_DibHeader.biHeight >> L;
    cur.offset = m_LevelOffsets[L];
    cur.colours = static_cast<int>(m_DibHeader.biClrUsed);
    std::memcpy(cur.palette, m_Palette, sizeof m_Palette);
  } else {
    // Half of the level before, averaged (or decimated) into the store's second area.
    fill = 255;
    cur.width = W;
    cur.height = H;
    cur.bits = prev.bits;
    // Averaging yields shades the old depth cannot hold, so each smoothed level goes one step
    // deeper until 24 bits: a 1-bit base is followed by levels of 4, 8 and 24 bits.
    if (m_bSmoothing) cur.bits = prev.bits == 1 ? 4 : prev.bits == 4 ? 8 : prev.bits == 8 ? 24 : prev.bits;
    if (m_bSmoothing && prev.bits == 1) {
      cur.colours = 16;
      for (int i = 0; i < 16; ++i) cur.palette[i] = RGBQUAD{BYTE(i * 16), BYTE(i * 16), BYTE(i * 16), 0};
    } else if (m_bSmoothing && prev.bits == 4) {
      cur.colours = 256;
      for (int i = 0; i < 256; ++i) cur.palette[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    } else if (cur.bits <= 8) {
      cur.colours = prev.colours;
      std::memcpy(cur.palette, prev.palette, sizeof cur.palette);
    }
    // The new level goes behind everything stored so far, because its source rows are still being
    // read while it is written.
    cur.offset = m_nStoreEnd;
    cur.stride = DibRowBytes(uint64_t(cur.bits) * W);
    const size_t prevStride = DibRowBytes(uint64_t(prev.bits) * prev.width);
    std::vector<BYTE> a(prevStride), b(prevStride), out(cur.stride);
    for (int r = 0; r < H; ++r) {
      const int r0 = std::min(2 * r, prev.height - 1), r1 = std::min(2 * r + 1, prev.height - 1);
      if (!StoreRead(prev.offset + uint64_t(r0) * prevStride, a.data(), prevStride) ||
          !StoreRead(prev.offset + uint64_t(r1) * prevStride, b.data(), prevStride))
        return 0;
      // SetBit and SetNibble keep neighbouring pixels, so without this the padding would carry
      // stale bits.
      std::fill(out.begin(), out.end(), 0);
      if (m_bSmoothing) AverageRows(a.data(), b.data(), out.data(), W, prev.width, prev.bits, cur.bits, prev.palette);
      else DecimateRow(a.data(), b.data(), out.data(), W, prev.width, prev.bits);
      if (!StoreWrite(cur.offset + uint64_t(r) * cur.stride, out.data(), cur.stride)) return 0;
    }
    m_nStoreEnd += uint64_t(H) * cur.stride;
  }
  // For painted levels this repeats the stride InitLevelStore used, from the same rounded-down
  // width; any other value would shear the rows.
  cur.stride = DibRowBytes(uint64_t(cur.bits) * std::max(cur.width, 1));

  // Tags.
  const int bits = cur.bits;
  uint16_t spp = 1, bps = static_cast<uint16_t>(bits), photometric = PHOTOMETRIC_MINISBLACK;
  if (bits == 1) {
    photometric = Brightness(cur.palette[0]) < Brightness(cur.palette[1]) ? PHOTOMETRIC_MINISBLACK
                                                                          : PHOTOMETRIC_MINISWHITE;
  } else if (bits <= 8) {
    photometric = cur.colours > 0 ? PHOTOMETRIC_PALETTE : PHOTOMETRIC_MINISBLACK;
  } else if (bits >= 24) {
    spp = static_cast<uint16_t>(bits / 8);
    bps = 8;
    photometric = PHOTOMETRIC_RGB;
  }
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(W));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(H));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bps);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
  if (spp == 4) {
    const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  if (photometric == PHOTOMETRIC_PALETTE) {
    // libtiff reads 2^bits entries from each array whatever the palette's size, so unused entries
    // must exist and are zero. Scaling maps 255 to 65535 and 128 to 32896.
    std::vector<uint16_t> red(size_t(1) << bits, 0), green(red.size(), 0), blue(red.size(), 0);
    for (int i = std::min<int>(cur.colours, static_cast<int>(red.size())) - 1; i >= 0; --i) {
      red[i] = static_cast<uint16_t>(cur.palette[i].rgbRed * 65535 / 255);
      green[i] = static_cast<uint16_t>(cur.palette[i].rgbGreen * 65535 / 255);
      blue[i] = static_cast<uint16_t>(cur.palette[i].rgbBlue * 65535 / 255);
    }
    TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
  }
  uint16_t compression = bits == 1 ? COMPRESSION_CCITTFAX4
                         : (bits == 4 || bits == 8 || bits == 24 || bits == 32) ? COMPRESSION_LZW
                                                                               : COMPRESSION_NONE;
  if (compressionMap) {
    const auto named = compressionMap->find(L);
    if (named != compressionMap->end()) compression = static_cast<uint16_t>(named->second);
  }
  // libtiff can read old-style JPEG but not write it, so the request becomes the current JPEG
  // scheme.
  if (compression == COMPRESSION_OJPEG) compression = COMPRESSION_JPEG;
  // Must come before the quality and predictor tags, which libtiff only knows once their codec has
  // been chosen.
  TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
  if (compression == COMPRESSION_JPEG) TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 90);
  if (compression == COMPRESSION_LZW && bits >= 8) TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  TIFFSetField(tif, TIFFTAG_SUBFILETYPE, L == 0 ? FILETYPE_PAGE : FILETYPE_REDUCEDIMAGE);
  TIFFSetField(tif, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(L + 1), static_cast<uint16_t>(count));
  TIFFSetField(tif, TIFFTAG_TILEWIDTH, static_cast<uint32_t>(m_nTileWidth));
  TIFFSetField(tif, TIFFTAG_TILELENGTH, static_cast<uint32_t>(m_nTileHeight));
  GeoTiffCrsInfo crs;
  // The frame's own EPSG code, as the striped writer gives it: a
  // user-defined transverse Mercator would name only a GRS80 datum, and GDAL
  // would take JGD2011 zones for JGD2000 ones.
  crs.FromCoordInfo(this, W, H);
  // Names count from 1: for the title Map, the first reduced level is called Map_2. An entry in
  // the names map replaces this, at level 0 too.
  crs.description = L == 0 ? GetTitle() : HxFormat(u"%s_%d", GetTitle().c_str(), L + 1);
  if (names) {
    const auto named = names->find(L);
    if (named != names->end()) crs.description = named->second;
  }
  WriteGeoTiffKeys(tif, &crs, W, H);

  // Tiles in row-major order from the level's rows.
  const size_t tileRow = size_t(m_nTileWidth) * bits / 8;
  std::vector<BYTE> rows(size_t(m_nTileHeight) * cur.stride), tile(tileRow * m_nTileHeight);
  const int across = (W - 1) / m_nTileWidth + 1, down = (H - 1) / m_nTileHeight + 1;
  for (int ty = 0; ty < down; ++ty) {
    // Refilled for each row of tiles, so that the last one shows the fill below the image and not
    // rows left from the tiles above.
    std::fill(rows.begin(), rows.end(), fill);
    for (int k = 0; k < m_nTileHeight; ++k) {
      const int r = ty * m_nTileHeight + k;
      if (r >= cur.height) break;
      if (!StoreRead(cur.offset + uint64_t(r) * cur.stride, rows.data() + size_t(k) * cur.stride, cur.stride)) return 0;
    }
    for (int tx = 0; tx < across; ++tx) {
      std::fill(tile.begin(), tile.end(), fill);
      const int x0 = tx * m_nTileWidth;
      // In the last column n is what remains of the row. It is 0 when a painted level is 256 wide
      // but the file's is 257, and that tile then stays pure fill.
      const int n = std::min(m_nTileWidth, cur.width - x0);
      for (int k = 0; k < m_nTileHeight && n > 0; ++k) {
        const BYTE* src = rows.data() + size_t(k) * cur.stride + size_t(x0) * bits / 8;
        BYTE* dst = tile.data() + size_t(k) * tileRow;
        if (bits == 24 || bits == 32) ConvertDeepRow(dst, src, n, bits, 0, 0);
        else std::memcpy(dst, src, (size_t(n) * bits + 7) / 8);
      }
      const uint32_t index = static_cast<uint32_t>(ty * across + tx);
      if (TIFFWriteEncodedTile(tif, index, tile.data(), static_cast<tmsize_t>(tile.size())) < 0) return 0;
      if (progress && progress->Step(static_cast<int>(index), across * down)) return -1;
    }
    if (progress && progress->IsCancelled()) return -1;
  }
  // Ends this directory and starts an empty one, so no tag of this level reaches the next.
  if (!TIFFWriteDirectory(tif)) return 0;
  TIFFFlush(tif);
  prev = cur;
  return 1;
}

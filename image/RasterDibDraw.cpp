// DIB stretching in strips, nearest-neighbour resampling and keyed bitmap
// blits in pieces.
#include "image/RasterDibDraw.h"

#include "platform/gdi/GdiBitmap.h"
#include "platform/gdi/GdiBlit.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiObject.h"
#include "util/HxRecords.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Widths up to this stay in one piece in Pieces().
constexpr int kPieceMax = 2048;
// Compared with pixels times bits per pixel, without row padding. A 24-bit row reaches it at 2667
// pixels, since 2667 * 24 = 64008.
constexpr int64_t kRowBitsMax = 64000;
constexpr int64_t kSampledPixelsMax = 24000000;
constexpr DWORD kCopyWhereMaskSet = 0xAACC0020;  // source where the mask is 1, destination where 0
constexpr uint32_t kMaxColourEntries = 256;

bool DibDepthOk(int bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32; }

// Header sanity the resamplers rely on: bottom-up, uncompressed, a known
// depth and a colour table of at most 256 entries.
bool DibUsable(const BITMAPINFOHEADER* h) {
  return h && h->biWidth > 0 && h->biHeight > 0 && h->biCompression == 0 && DibDepthOk(h->biBitCount) &&
         h->biClrUsed <= kMaxColourEntries;
}

// Bytes per row, rounded up to a multiple of four as DIB rows require. Five pixels at 24 bits are
// 120 bits, (120 + 31) / 32 = 4 words, so 16 bytes. The 64-bit width keeps the product from
// overflowing.
int64_t DibStride(int64_t width, int bits) { return ((width * bits + 31) / 32) * 4; }

const BYTE* PixelsOf(const BITMAPINFOHEADER* header, const void* bits) {
  return bits ? static_cast<const BYTE*>(bits) : DibBits(header);
}

// One sampling job: output rows map to source rows through a start and a
// step, output columns through a table (-1: outside the image).
struct SampleJob {
  // The pointers here are borrowed: header, pixels and column table must outlive the SampleDib
  // call.
  const BITMAPINFOHEADER* src;
  const BYTE* pixels;
  int outWidth, outHeight;
  // rowStep must be positive, because SampleDib stops at the first row past the image and takes
  // the later ones to be outside too.
  double rowStart, rowStep;
  const std::vector<int>* columns;
  int outsideBit;  // 1-bit index for outside pixels
  // Rows allocated and filled with 0xFF after the image. They count in neither biHeight nor
  // biSizeImage.
  size_t spareRows;
};

// Builds the new DIB in one malloc block, laid out as header, colour table and rows. The column
// table must hold outWidth entries, each -1 or below biWidth, because they index the source row
// without a further check. The caller owns the block.
BITMAPINFOHEADER* SampleDib(const SampleJob& j) {
  const BITMAPINFOHEADER& s = *j.src;
  const int bpp = s.biBitCount;
  const int64_t outStride = DibStride(j.outWidth, bpp);
  const int64_t srcStride = DibStride(s.biWidth, bpp);
  // The same offset DibBits computes, so it finds the pixels of the result through the copied
  // biClrUsed.
  const size_t table = sizeof(BITMAPINFOHEADER) + 4 * size_t(s.biClrUsed);
  const int64_t imageBytes = outStride * j.outHeight;
  // Keeps the size within what the DWORD biSizeImage can hold, and refuses an empty image.
  if (imageBytes <= 0 || imageBytes > (int64_t(1) << 31)) return nullptr;
  const size_t total = table + size_t(outStride) * (size_t(j.outHeight) + j.spareRows);
  auto* block = static_cast<BYTE*>(std::malloc(total));
  if (!block) return nullptr;
  const std::vector<int>& col = *j.columns;
  const int bytes = bpp / 8;
  // Pixels outside the image are 0xFF bytes. When every column is inside
  // and the rows have no padding, only the rows outside are filled first.
  const bool wholeRows = bpp >= 8 && outStride == int64_t(j.outWidth) * bytes &&
                         std::all_of(col.begin(), col.end(), [](int c) { return c >= 0; });
  // Has to come before the header copy, which overwrites the front of the filled block. The fill
  // also settles row padding and the rows the sampling loop skips.
  if (!wholeRows) std::memset(block, 0xFF, total);
  std::memcpy(block, j.src, table);
  auto* out = reinterpret_cast<BITMAPINFOHEADER*>(block);
  out->biWidth = j.outWidth;
  out->biHeight = j.outHeight;
  out->biSizeImage = DWORD(imageBytes);
  BYTE* dst = block + table;
  if (wholeRows) {
    int written = 0;  // rows below this one are sampled
    for (int i = 0; i < j.outHeight; ++i) {
      // The same expression as in the sampling loop below, so both agree on which rows lie
      // outside. Truncation goes toward zero: a position of -0.5 counts as row 0.
      const double r = std::trunc(j.rowStart + j.rowStep * i);
      if (r >= s.biHeight) break;
      if (r < 0) std::memset(dst + int64_t(i) * outStride, 0xFF, size_t(outStride));
      written = i + 1;
    }
    // Fills everything after the last sampled row, spare rows included. If no row falls inside the
    // image, written stays 0 and the whole picture is filled.
    std::memset(dst + int64_t(written) * outStride, 0xFF, size_t(outStride) * (size_t(j.outHeight - written) + j.spareRows));
  }
  for (int i = 0; i < j.outHeight; ++i) {
    const double r = std::trunc(j.rowStart + j.rowStep * i);
    // The row keeps the 0xFF bytes it was given above.
    if (r < 0) continue;
    if (r >= s.biHeight) break;
    const BYTE* sr = j.pixels + int64_t(r) * srcStride;
    BYTE* dr = dst + int64_t(i) * outStride;
    if (bytes == 3) {
      for (int x = 0; x < j.outWidth; ++x)
        if (col[x] >= 0) std::memcpy(dr + int64_t(x) * 3, sr + int64_t(col[x]) * 3, 3);
    } else if (bytes == 4) {
      for (int x = 0; x < j.outWidth; ++x)
        if (col[x] >= 0) std::memcpy(dr + int64_t(x) * 4, sr + int64_t(col[x]) * 4, 4);
    } else if (bpp >= 8) {
      for (int x = 0; x < j.outWidth; ++x)
        if (col[x] >= 0) std::memcpy(dr + int64_t(x) * bytes, sr + int64_t(col[x]) * bytes, bytes);
    } else if (bpp == 4) {
      // Pixels are ORed in below, so the 0xFF fill must be cleared first or each one would stay
      // 15.
      std::memset(dr, 0, size_t(outStride));
      for (int x = 0; x < j.outWidth; ++x) {
        const int c = col[x];
        // The left pixel of a pair sits in the high nibble. Column 5 is in byte 2 and odd, so it
        // is read without a shift; column 4 is shifted down by four.
        const int v = c < 0 ? 15 : (sr[c >> 1] >> ((c & 1) ? 0 : 4)) & 0x0F;
        dr[x >> 1] |= BYTE(v << ((x & 1) ? 0 : 4));
      }
    } else {
      std::memset(dr, 0, size_t(outStride));
      for (int x = 0; x < j.outWidth; ++x) {
        const int c = col[x];
        // The leftmost pixel is the top bit. Column 10 lies in byte 1 and is shifted down by 7 - 2
        // = 5.
        const int v = c < 0 ? j.outsideBit : (sr[c >> 3] >> (7 - (c & 7))) & 1;
        if (v) dr[x >> 3] |= BYTE(0x80 >> (x & 7));
      }
    }
  }
  return out;
}

// The lighter of two colour-table entries takes the margin of 1-bit images.
int LighterIndex(const BITMAPINFOHEADER* h) {
  if (h->biClrUsed != 2) return 1;
  const BYTE* c = reinterpret_cast<const BYTE*>(h) + sizeof(BITMAPINFOHEADER);
  return c[4] + c[5] + c[6] < c[0] + c[1] + c[2] ? 0 : 1;
}

// Both sides must exceed twice the source before either is halved, so the aspect ratio is kept and
// detail of the source is not sampled away. 10000 x 8000 from 1000 x 800 holds 80 million pixels
// and becomes 5000 x 4000, which is 20 million. The result can still be over the limit when one
// side is not that much enlarged.
void HalveWhileHuge(int& outWidth, int& outHeight, double srcWidth, double srcHeight) {
  while (outWidth > 2 * srcWidth && outHeight > 2 * srcHeight && int64_t(outWidth) * outHeight > kSampledPixelsMax) {
    outWidth /= 2;
    outHeight /= 2;
  }
}

// Draws a resampled DIB whole into the destination and frees it.
int DrawSampled(HDC dc, int x, int y, int width, int height, BITMAPINFOHEADER* s, UINT usage) {
  // The DIB's own size is the source rectangle, since it may differ from width x height after
  // halving; the device then scales the rest. The block must stay allocated until this call
  // returns.
  const int r = StretchDibStrips(dc, x, y, width, height, 0, 0, s->biWidth, s->biHeight, DibBits(s), s, usage);
  std::free(s);
  return r;
}

// A compatible bitmap of the given size on the target (null on failure).
struct MemDc {
  HDC dc;
  explicit MemDc(HDC of) : dc(CreateCompatibleDC(of)) {}
  ~MemDc() {
    if (dc) DeleteDC(dc);
  }
  MemDc(const MemDc&) = delete;
  MemDc& operator=(const MemDc&) = delete;
};

// The bitmap's size in the logical units of mem, which the blits expect. The zeroed structure
// makes a failed GetObject come out as an empty size.
POINT BitmapSize(HDC mem, HBITMAP bitmap) {
  BITMAP bm{};
  GetObject(bitmap, sizeof bm, &bm);
  POINT p{bm.bmWidth, bm.bmHeight};
  DPtoLP(mem, &p, 1);
  return p;
}

// Rounds up: 2048 gives 1 piece, 2049 gives 2. Empty or negative extents give 1, so callers can
// divide by the result.
int Pieces(int extent) { return extent <= 0 ? 1 : (extent - 1) / kPieceMax + 1; }

}  // namespace

// The table length is taken from biClrUsed alone, so that field must hold the real number of
// entries. With 256 entries the pixels start 40 + 1024 = 1064 bytes in.
BYTE* DibBits(const BITMAPINFOHEADER* header) {
  if (!header) return nullptr;
  return const_cast<BYTE*>(reinterpret_cast<const BYTE*>(header)) + sizeof(BITMAPINFOHEADER) +
         4 * size_t(header->biClrUsed);
}

int IsHighResolutionDc(HDC dc) { return GetDeviceCaps(dc, LOGPIXELSX) >= 200 ? 1 : 0; }

int StretchDibStrips(HDC dc, int x, int y, int width, int height, int srcX, int srcY, int srcWidth, int srcHeight,
                     const void* bits, const BITMAPINFOHEADER* header, UINT usage) {
  if (!header) return 0;
  const BYTE* pixels = PixelsOf(header, bits);
  const auto* info = reinterpret_cast<const BITMAPINFO*>(header);
  const int64_t b = header->biBitCount;
  int64_t n = 1;
  // The count follows from the destination width: 3000 pixels at 24 bits are 72000 bits, and 72000
  // / 64000 + 1 = 2 strips. A wide source drawn 1000 pixels wide still gives 24000 / 64000 + 1 =
  // 1.
  if (int64_t(srcWidth) * b >= kRowBitsMax || int64_t(width) * b >= kRowBitsMax)
    n = std::max<int64_t>(1, int64_t(width) * b / kRowBitsMax + 1);
  if (!IsHighResolutionDc(dc)) {
    const int limit = (x < 0 && y < 0) ? 1000 : 1200;
    // Height raises the count as well, although the cuts always run across the width. A
    // destination 2500 high with limit 1200 asks for 2500 / 1200 + 1 = 3 strips.
    if (width >= limit || height >= limit) n = std::max({n, int64_t(width / limit + 1), int64_t(height / limit + 1)});
  }
  if (n <= 1) return StretchDIBits(dc, x, y, width, height, srcX, srcY, srcWidth, srcHeight, pixels, info, usage, SRCCOPY);
  const int count = int(n);
  const int step = width / count, srcStep = srcWidth / count;
  int sum = 0;
  for (int i = 0; i < count; ++i) {
    // The last strip takes what the divisions dropped, so the strips add up to the full width on
    // both sides. 1000 pixels in 3 strips become 333, 333 and 334.
    const bool last = i == count - 1;
    const int w = last ? width - (count - 1) * step : step;
    const int sw = last ? srcWidth - (count - 1) * srcStep : srcStep;
    // Each strip covers the full height, so the sum counts scan lines once per strip. Use it only
    // as a sign that something was drawn, as the callers here do.
    sum += StretchDIBits(dc, x + i * step, y, w, height, srcX + i * srcStep, srcY, sw, srcHeight, pixels, info, usage,
                         SRCCOPY);
  }
  return sum;
}

int DibStretchBlt(HDC dc, int x, int y, int width, int height, int srcX, int srcY, int srcWidth, int srcHeight,
                  const void* bits, const BITMAPINFOHEADER* header, UINT usage) {
  if (!header || width <= 0 || height <= 0 || srcWidth <= 0 || srcHeight <= 0) return 0;
  const BYTE* pixels = PixelsOf(header, bits);
  const bool high = IsHighResolutionDc(dc);
  // Enlarging on both axes is left to the device, but on a high-resolution one only when the
  // source starts at column 0. If nothing was drawn, control goes on to the paths below.
  if (srcWidth < width && srcHeight < height && (!high || srcX == 0)) {
    const int r = StretchDibStrips(dc, x, y, width, height, srcX, srcY, srcWidth, srcHeight, pixels, header, usage);
    if (r > 0) return r;
  }
  // Shrinking on either axis is sampled beforehand: 800 x 600 into 400 x 300 becomes a 400 x 300
  // DIB that is copied one to one. A null result, as for a compressed DIB, falls through to the
  // device call.
  if ((high && srcX != 0) || width < srcWidth || height < srcHeight) {
    if (BITMAPINFOHEADER* s = ResampleDibLimited(width, height, srcX, srcY, srcWidth, srcHeight, header, pixels))
      return DrawSampled(dc, x, y, width, height, s, usage);
  }
  return StretchDibStrips(dc, x, y, width, height, srcX, srcY, srcWidth, srcHeight, pixels, header, usage);
}

int DibStretchBltF(HDC dc, int x, int y, int width, int height, double srcX, double srcY, double srcWidth,
                   double srcHeight, const void* bits, const BITMAPINFOHEADER* header, UINT usage) {
  // The negated comparisons also reject NaN, which a test for <= 0 would let through.
  if (!header || width <= 0 || height <= 0 || !(srcWidth > 0) || !(srcHeight > 0)) return 0;
  const BYTE* pixels = PixelsOf(header, bits);
  const int rx = HxRound(srcX), ry = HxRound(srcY), rw = HxRound(srcWidth), rh = HxRound(srcHeight);
  BITMAPINFOHEADER* s = nullptr;
  // Below a twofold enlargement on both axes, whole source pixels are used. Otherwise the fraction
  // is kept: a source 10.5 wide drawn 100 wide fails 21 > 100 and goes to ResampleDibFLimited.
  if (2 * srcWidth > width && 2 * srcHeight > height) {
    // The device scales directly only while the shrink is also less than twofold; stronger
    // shrinking is sampled first.
    if ((!IsHighResolutionDc(dc) || srcX == 0.0) && srcWidth < 2.0 * width && srcHeight < 2.0 * height) {
      const int r = StretchDibStrips(dc, x, y, width, height, rx, ry, rw, rh, pixels, header, usage);
      if (r > 0) return r;
    }
    s = ResampleDibLimited(width, height, rx, ry, rw, rh, header, pixels);
  } else {
    s = ResampleDibFLimited(width, height, srcX, srcY, srcWidth, srcHeight, header, pixels);
  }
  if (s) return DrawSampled(dc, x, y, width, height, s, usage);
  return StretchDibStrips(dc, x, y, width, height, rx, ry, rw, rh, pixels, header, usage);
}

BITMAPINFOHEADER* ResampleDib(int outWidth, int outHeight, int srcX, int srcY, int srcWidth, int srcHeight,
                              const BITMAPINFOHEADER* header, const void* bits) {
  if (!DibUsable(header) || outWidth <= 0 || outHeight <= 0 || srcWidth <= 0 || srcHeight <= 0) return nullptr;
  const int64_t insideW = std::min<int64_t>(int64_t(header->biWidth) - std::max(srcX, 0), srcWidth);
  const int64_t insideH = std::min<int64_t>(int64_t(header->biHeight) - std::max(srcY, 0), srcHeight);
  if (insideW <= 0 || insideH <= 0) return nullptr;
  // Refuses a rectangle whose part inside the image would not fill one output pixel. With 5 of 100
  // source columns inside and 10 output columns, 10 * 5 / 100 is 0.
  if (insideW < srcWidth && int64_t(outWidth) * insideW / srcWidth < 1) return nullptr;
  if (insideH < srcHeight && int64_t(outHeight) * insideH / srcHeight < 1) return nullptr;
  std::vector<int> columns(static_cast<size_t>(outWidth));
  for (int j = 0; j < outWidth; ++j) {
    // The division drops the fraction before srcX is added, so a negative start shifts the columns
    // without changing their spacing. For 100 source columns into 40, output column 1 reads column
    // 2 and column 39 reads 97.
    const int64_t c = int64_t(srcX) + int64_t(srcWidth) * j / outWidth;
    columns[size_t(j)] = (c < 0 || c >= header->biWidth) ? -1 : int(c);
  }
  const SampleJob job{header, PixelsOf(header, bits), outWidth, outHeight, double(srcY),
                      double(srcHeight) / outHeight, &columns, LighterIndex(header), 2};
  return SampleDib(job);
}

BITMAPINFOHEADER* ResampleDibLimited(int outWidth, int outHeight, int srcX, int srcY, int srcWidth, int srcHeight,
                                     const BITMAPINFOHEADER* header, const void* bits) {
  // Works on this function's own copies of the sizes, so the caller must read the actual size from
  // the returned header.
  HalveWhileHuge(outWidth, outHeight, srcWidth, srcHeight);
  return ResampleDib(outWidth, outHeight, srcX, srcY, srcWidth, srcHeight, header, bits);
}

BITMAPINFOHEADER* ResampleDibF(int outWidth, int outHeight, double srcX, double srcY, double srcWidth,
                               double srcHeight, const BITMAPINFOHEADER* header, const void* bits) {
  if (!DibUsable(header) || outWidth < 1 || outHeight < 1 || !(srcWidth > 0) || !(srcHeight > 0) ||
      !std::isfinite(srcX) || !std::isfinite(srcY))
    return nullptr;
  const double insideW = std::min(header->biWidth - std::max(srcX, 0.0), srcWidth);
  const double insideH = std::min(header->biHeight - std::max(srcY, 0.0), srcHeight);
  if (!(insideW > 0) || !(insideH > 0)) return nullptr;
  double w = outWidth, h = outHeight;
  // A rectangle running past the right edge gets a larger grid than asked for. With an image 40
  // wide, a source of 0 to 50 and outWidth 100, the grid is 100 * 50 / 40 = 125 columns, of which
  // the first 100 lie inside. Take the size from the returned header.
  if (srcX + srcWidth > header->biWidth) w = std::trunc(w * (srcWidth / insideW));
  if (srcY + srcHeight > header->biHeight) h = std::trunc(h * (srcHeight / insideH));
  // Bounds the values before the casts to int. An infinite source width ends here too, because it
  // makes w infinite.
  if (!(w > 0) || !(h > 0) || w > 1e8 || h > 1e8) return nullptr;
  const int gridW = int(w), gridH = int(h);
  const bool floorColumns = header->biBitCount == 24;
  std::vector<int> columns(static_cast<size_t>(gridW));
  for (int j = 0; j < gridW; ++j) {
    const double v = j * srcWidth / gridW + srcX;
    // The two differ just left of the image: -0.5 floors to -1 and counts as outside, but
    // truncates to 0 and reads the first column.
    const double c = floorColumns ? std::floor(v) : std::trunc(v);
    columns[size_t(j)] = (c < 0 || c >= header->biWidth) ? -1 : int(c);
  }
  const SampleJob job{header, PixelsOf(header, bits), gridW, gridH, srcY, srcHeight / gridH, &columns, 1, 0};
  return SampleDib(job);
}

BITMAPINFOHEADER* ResampleDibFLimited(int outWidth, int outHeight, double srcX, double srcY, double srcWidth,
                                      double srcHeight, const BITMAPINFOHEADER* header, const void* bits) {
  HalveWhileHuge(outWidth, outHeight, srcWidth, srcHeight);
  return ResampleDibF(outWidth, outHeight, srcX, srcY, srcWidth, srcHeight, header, bits);
}

int DrawBitmapTransparent(HDC dc, HBITMAP bitmap, int x, int y, int width, int height, int mode) {
  HDC screen = GetDC(nullptr);
  int result = 0;
  {
    MemDc mem(screen);
    // A bitmap can be selected into only one memory context at a time, so callers must pass it
    // deselected.
    HGDIOBJ old = SelectObject(mem.dc, bitmap);
    if (mode >= 0) {
      result = BitBlt(dc, x, y, width, height, mem.dc, 0, 0, SRCCOPY) > 0 ? 1 : 0;
    } else {
      const POINT size = BitmapSize(mem.dc, bitmap);
      if (width == 0 && height == 0) {
        width = size.x;
        height = size.y;
      }
      HBITMAP keyMask = CreateBitmap(size.x, size.y, 1, 1, nullptr);
      HBITMAP drawMask = CreateBitmap(size.x, size.y, 1, 1, nullptr);
      {
        MemDc keyDc(screen), drawDc(screen);
        HGDIOBJ oldKey = SelectObject(keyDc.dc, keyMask);
        HGDIOBJ oldDraw = SelectObject(drawDc.dc, drawMask);
        // Blitting a colour bitmap to a 1-bit one sets the pixels equal to the background colour
        // and clears the rest, so keyMask marks the key. A mode of -1 keys on 0xFFFFFF, white.
        const COLORREF oldBk = SetBkColor(mem.dc, COLORREF(uint32_t(mode) & 0xFFFFFFu));
        BitBlt(keyDc.dc, 0, 0, size.x, size.y, mem.dc, 0, 0, SRCCOPY);
        SetBkColor(mem.dc, oldBk);
        // Inverted, because the raster operation used by MaskBlt takes the source where the mask
        // is 1.
        BitBlt(drawDc.dc, 0, 0, size.x, size.y, keyDc.dc, 0, 0, NOTSRCCOPY);
        // GDI does not delete a bitmap that is still selected, so both masks are taken out before
        // DeleteObject.
        SelectObject(keyDc.dc, oldKey);
        SelectObject(drawDc.dc, oldDraw);
      }
      MaskBlt(dc, x, y, width, height, mem.dc, 0, 0, drawMask, 0, 0, kCopyWhereMaskSet);
      DeleteObject(keyMask);
      DeleteObject(drawMask);
      result = 1;
    }
    SelectObject(mem.dc, old);
  }
  ReleaseDC(nullptr, screen);
  return result;
}

int DrawBitmapTiled(HDC dc, HBITMAP bitmap, int x, int y, int width, int height, int mode) {
  if (!bitmap) return 0;
  // The requested size sets the number of pieces, but the bitmap's own size is what gets cut, so
  // the two should agree. At 5000 wide there are 3 pieces of 1666, 1666 and 1668.
  const int nx = Pieces(width), ny = Pieces(height);
  if (nx == 1 && ny == 1) return DrawBitmapTransparent(dc, bitmap, x, y, width, height, mode);
  MemDc mem(dc), piece(dc);
  HGDIOBJ old = SelectObject(mem.dc, bitmap);
  const POINT size = BitmapSize(mem.dc, bitmap);
  const int stepX = size.x / nx, stepY = size.y / ny;
  int result = 0;
  for (int i = 0; i < nx; ++i) {
    const int pw = i == nx - 1 ? size.x - (nx - 1) * stepX : stepX;
    for (int j = 0; j < ny; ++j) {
      const int ph = j == ny - 1 ? size.y - (ny - 1) * stepY : stepY;
      HBITMAP part = CreateCompatibleBitmap(dc, pw, ph);
      HGDIOBJ oldPart = SelectObject(piece.dc, part);
      BitBlt(piece.dc, 0, 0, pw, ph, mem.dc, i * stepX, j * stepY, SRCCOPY);
      // Must precede the draw, which selects the same bitmap into a context of its own.
      SelectObject(piece.dc, oldPart);
      result |= DrawBitmapTransparent(dc, part, x + i * stepX, y + j * stepY, pw, ph, mode);
      DeleteObject(part);
    }
  }
  SelectObject(mem.dc, old);
  return result;
}

int StretchBltTransparentTiled(HDC dc, int x, int y, int width, int height, HDC srcDc, int srcX, int srcY,
                               int srcWidth, int srcHeight, int mode) {
  const int nx = Pieces(width), ny = Pieces(height);
  // Both sides are cut into the same number of pieces so that they stay paired: 1000 source pixels
  // onto 5000 give 333, 333 and 334 onto 1666, 1666 and 1668.
  const int stepX = width / nx, stepY = height / ny, srcStepX = srcWidth / nx, srcStepY = srcHeight / ny;
  MemDc piece(dc);
  int result = 0;
  for (int i = 0; i < nx; ++i) {
    const bool lastX = i == nx - 1;
    const int pw = lastX ? width - (nx - 1) * stepX : stepX;
    const int spw = lastX ? srcWidth - (nx - 1) * srcStepX : srcStepX;
    for (int j = 0; j < ny; ++j) {
      const bool lastY = j == ny - 1;
      const int ph = lastY ? height - (ny - 1) * stepY : stepY;
      const int sph = lastY ? srcHeight - (ny - 1) * srcStepY : srcStepY;
      HBITMAP part = CreateCompatibleBitmap(dc, pw, ph);
      HGDIOBJ oldPart = SelectObject(piece.dc, part);
      // Scaling comes before keying, so the key is compared with the stretched pixels.
      StretchBlt(piece.dc, 0, 0, pw, ph, srcDc, srcX + i * srcStepX, srcY + j * srcStepY, spw, sph, SRCCOPY);
      SelectObject(piece.dc, oldPart);
      result |= DrawBitmapTransparent(dc, part, x + i * stepX, y + j * stepY, pw, ph, mode);
      DeleteObject(part);
    }
  }
  return result;
}

int DrawDibThroughBitmap(HDC dc, int x1, int y1, int x2, int y2, const void* bits, const BITMAPINFOHEADER* header,
                         int srcX1, int srcY1, int srcX2, int srcY2, int mode) {
  if (!header || !dc) return 0;
  // Corners are inclusive: 10 to 19 is ten pixels.
  const int width = x2 - x1 + 1, height = y2 - y1 + 1;
  HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
  {
    MemDc mem(dc);
    HGDIOBJ old = SelectObject(mem.dc, bitmap);
    DibStretchBlt(mem.dc, 0, 0, width, height, srcX1, srcY1, srcX2 - srcX1 + 1, srcY2 - srcY1 + 1,
                  PixelsOf(header, bits), header, DIB_RGB_COLORS);
    // Frees the bitmap for DrawBitmapTiled, which selects it into another context.
    SelectObject(mem.dc, old);
  }
  DrawBitmapTiled(dc, bitmap, x1, y1, width, height, mode);
  DeleteObject(bitmap);
  return 1;
}

int DrawWholeDibThroughBitmap(HDC dc, int x1, int y1, int x2, int y2, const BITMAPINFOHEADER* header, int mode) {
  if (!header) return 0;
  return DrawDibThroughBitmap(dc, x1, y1, x2, y2, DibBits(header), header, 0, 0, header->biWidth - 1,
                              header->biHeight - 1, mode);
}

int DrawDibRect(HDC dc, int x, int y, int width, int height, const BITMAPINFOHEADER* header, int srcX, int srcY,
                int srcWidth, int srcHeight, int mode) {
  // A null header needs no test here: DibBits passes null on and both calls return 0. When a plain
  // copy fails, the same mode reaches the bitmap path, which then copies without a key.
  if (mode >= 0 && DibStretchBlt(dc, x, y, width, height, srcX, srcY, srcWidth, srcHeight, DibBits(header), header,
                                 DIB_RGB_COLORS) > 0)
    return 1;
  return DrawDibThroughBitmap(dc, x, y, x + width - 1, y + height - 1, DibBits(header), header, srcX, srcY,
                              srcX + srcWidth - 1, srcY + srcHeight - 1, mode);
}

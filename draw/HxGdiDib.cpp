/*
 * Makes, measures and copies packed DIBs, each one malloc block of header, colour table and
 * bottom-up rows. Cropping, resampling, bitmap capture and file loading all get their block from
 * NewDib, prefilled with a byte value, and then write their pixels into it. Row turns a row number
 * counted from the top into a memory address, so the copying loops can run top-down. Crop and
 * resample pass their source through HxGdiDibUsable first, because the row and pixel helpers trust
 * the header they are given.
 */
#include "draw/HxGdiDib.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "draw/HxGdiContext.h"
#include "platform/gdi/GdiBitmap.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiObject.h"
#include "platform/gdiplus/GdipFlat.h"

namespace G = Gdiplus;

namespace {

constexpr int32_t kMaxDibSide = 1000000;
// The cap covers header and colour table too, so a size that passes also fits the 32-bit
// biSizeImage.
constexpr uint64_t kMaxScaledBytes = 1073741824;  // 1 GiB

// Header and colour table are copied from like, which must therefore be followed in memory by
// biClrUsed entries. fill is a byte value that covers the pixels and the row padding. The sizes
// are worked out in unsigned 64-bit arithmetic before the range check, and nothing is allocated
// until width, height and size have passed it.
BITMAPINFOHEADER* NewDib(const BITMAPINFOHEADER* like, int width, int height, int fill) {
  const uint64_t row = HxGdiDibRowBytes(uint64_t(width) * like->biBitCount);
  const uint64_t table = 4ull * like->biClrUsed;
  const uint64_t size = 40 + table + row * uint64_t(height);
  if (width <= 0 || height <= 0 || size > kMaxScaledBytes) return nullptr;
  auto* dib = static_cast<BITMAPINFOHEADER*>(std::malloc(size_t(size)));
  if (!dib) return nullptr;
  std::memset(dib, fill, size_t(size));
  std::memcpy(dib, like, size_t(40 + table));
  dib->biWidth = width;
  dib->biHeight = height;
  dib->biSizeImage = DWORD(row * uint64_t(height));
  return dib;
}

// Memory row of the top-down row y.
BYTE* Row(const BITMAPINFOHEADER* dib, int y) {
  // Rows are stored bottom-up: with a height of 3, y = 0 is memory row 2 and y = 2 is memory row
  // 0. y is not checked and must lie inside the DIB.
  const uint64_t row = HxGdiDibRowBytes(uint64_t(dib->biWidth) * dib->biBitCount);
  return const_cast<BYTE*>(HxGdiDibPixels(dib)) + row * uint64_t(dib->biHeight - 1 - y);
}

// Pixel x of a sub-byte row as an index; written the same way.
int GetIndex(const BYTE* row, int x, int bits) {
  // The leftmost pixel sits in the highest bits: at 1 bit, x = 10 is in byte 1, shifted down by 5;
  // at 4 bits, an even x is the high half of its byte.
  if (bits == 1) return (row[x >> 3] >> (7 - (x & 7))) & 1;
  return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
}

void SetIndex(BYTE* row, int x, int bits, int v) {
  if (bits == 1) {
    const int m = 0x80 >> (x & 7);
    row[x >> 3] = BYTE(v ? (row[x >> 3] | m) : (row[x >> 3] & ~m));
  } else {
    const int shift = (x & 1) ? 0 : 4;
    row[x >> 1] = BYTE((row[x >> 1] & ~(0xF << shift)) | ((v & 0xF) << shift));
  }
}

}  // namespace

// Width 5 at 24 bits is 120 bits; 151 div 32 is 4, so the row takes 16 bytes, the last one
// padding.
uint32_t HxGdiDibRowBytes(uint64_t bitWidth) { return uint32_t(((bitWidth + 31) / 32) * 4); }

const BYTE* HxGdiDibPixels(const BITMAPINFOHEADER* dib) {
  return dib ? reinterpret_cast<const BYTE*>(dib) + 40 + 4 * size_t(dib->biClrUsed) : nullptr;
}

uint64_t HxGdiDibBytes(const BITMAPINFOHEADER* dib) {
  if (!dib) return 0;
  return 40 + 4ull * dib->biClrUsed +
         uint64_t(HxGdiDibRowBytes(uint64_t(uint32_t(dib->biWidth)) * dib->biBitCount)) * uint32_t(dib->biHeight);
}

int HxGdiDibUsable(const BITMAPINFOHEADER* dib, size_t dibBytes) {
  // A known block shorter than the header is refused before any header field is read.
  if (!dib || (dibBytes && dibBytes < 40)) return 0;
  if (dib->biSize != 40 || dib->biPlanes != 1 || dib->biCompression != BI_RGB) return 0;
  const int bits = dib->biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return 0;
  if (dib->biWidth < 1 || dib->biWidth > kMaxDibSide || dib->biHeight < 1 || dib->biHeight > kMaxDibSide) return 0;
  // A palette DIB states its colour count: its pixels follow that many entries.
  const uint32_t maxColours = bits <= 8 ? 1u << bits : 256u;
  if (dib->biClrUsed > maxColours || (bits <= 8 && dib->biClrUsed == 0)) return 0;
  return dibBytes == 0 || HxGdiDibBytes(dib) <= dibBytes ? 1 : 0;
}

double HxGdiPointDistance(const POINT& a, const POINT& b) {
  const double x = double(a.x) - b.x, y = double(a.y) - b.y;
  return std::sqrt(x * x + y * y);
}

// Parts of the window outside the source keep the zero bytes from NewDib: index 0 at the palette
// depths, transparent black at 32 bits.
BITMAPINFOHEADER* HxGdiDibCrop(const BITMAPINFOHEADER* dib, int x, int y, int width, int height) {
  if (!HxGdiDibUsable(dib) || width <= 0 || height <= 0 || width > kMaxDibSide || height > kMaxDibSide)
    return nullptr;
  BITMAPINFOHEADER* out = NewDib(dib, width, height, 0);
  if (!out) return nullptr;
  const int bits = dib->biBitCount;
  const int W = dib->biWidth, H = dib->biHeight;
  // Columns of the window that lie in the source.
  const int j0 = std::max(0, -x), j1 = int(std::min<int64_t>(width, int64_t(W) - x));
  for (int i = 0; i < height; ++i) {
    const int64_t sr = int64_t(y) + i;
    if (sr < 0) continue;
    if (sr >= H) break;
    if (j1 <= j0) break;
    const BYTE* src = Row(dib, int(sr));
    BYTE* dst = Row(out, i);
    if (bits >= 8) {
      const int bpp = bits / 8;
      // With x = -3, width 8 and a source 10 wide, j0 is 3 and j1 is 8: five pixels go from source
      // column 0 to column 3 of the copy. The unsigned sum size_t(x) + j0 comes out as 0 there.
      std::memcpy(dst + size_t(j0) * bpp, src + (size_t(x) + j0) * bpp, size_t(j1 - j0) * bpp);
    } else {
      for (int j = j0; j < j1; ++j) SetIndex(dst, j, bits, GetIndex(src, x + j, bits));
    }
  }
  return out;
}

BITMAPINFOHEADER* HxGdiDibScale(int W, int H, int sx, int sy, int sw, int sh, const BITMAPINFOHEADER* dib) {
  if (!HxGdiDibUsable(dib) || W <= 0 || H <= 0 || sw <= 0 || sh <= 0) return nullptr;
  const int width = dib->biWidth, height = dib->biHeight;
  // A window that runs past the right or bottom edge fills only its share of the result. With sx =
  // 0, sw = 200, a source 150 wide and W = 100, uw is 150 and cw is 75, so columns 75 to 99 keep
  // the 0xFF fill. A share that rounds down to 0 gives null.
  const int64_t uw = std::min<int64_t>(sw, int64_t(width) - std::max(sx, 0));
  const int64_t uh = std::min<int64_t>(sh, int64_t(height) - std::max(sy, 0));
  if (uw <= 0 || uh <= 0) return nullptr;
  const int cw = uw < sw ? int(int64_t(W) * uw / sw) : W;
  const int ch = uh < sh ? int(int64_t(H) * uh / sh) : H;
  if (cw <= 0 || ch <= 0) return nullptr;
  BITMAPINFOHEADER* out = NewDib(dib, W, H, 0xFF);
  if (!out) return nullptr;
  const int bits = dib->biBitCount;
  // The source column depends only on j, so it is worked out once for all rows; sw = 200 and W =
  // 100 map column 3 to sx + 6.
  std::vector<int64_t> srcCol(static_cast<size_t>(cw));
  for (int j = 0; j < cw; ++j) srcCol[size_t(j)] = sx + int64_t(sw) * j / W;
  const double step = double(sh) / H;
  for (int i = 0; i < ch; ++i) {
    const double tt = sy + step * i;
    // This test must precede the cast: truncation would turn -0.5 into row 0, while a row above
    // the source has to stay at the fill value.
    if (tt < 0) continue;
    const int64_t t = int64_t(tt);
    if (t >= height) break;
    const BYTE* src = Row(dib, int(t));
    BYTE* dst = Row(out, i);
    for (int j = 0; j < cw; ++j) {
      const int64_t s = srcCol[size_t(j)];
      const bool inside = s >= 0 && s < width;
      if (bits < 8) {
        SetIndex(dst, j, bits, inside ? GetIndex(src, int(s), bits) : (bits == 1 ? 1 : 15));
      } else if (inside) {
        const int bpp = bits / 8;
        std::memcpy(dst + size_t(j) * bpp, src + size_t(s) * bpp, size_t(bpp));
      }
    }
  }
  return out;
}

BITMAPINFOHEADER* HxGdiDibFromBitmap(HBITMAP bitmap) {
  if (!bitmap) return nullptr;
  BITMAP bm{};
  if (!GetObject(bitmap, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return nullptr;
  int depth = int(bm.bmPlanes) * bm.bmBitsPixel;
  // No colour table is kept: palette depths are captured as 24 bits.
  if (depth <= 8) depth = 24;
  BITMAPINFOHEADER head{};
  head.biSize = 40;
  head.biPlanes = 1;
  head.biBitCount = WORD(depth);
  BITMAPINFOHEADER* dib = NewDib(&head, bm.bmWidth, bm.bmHeight, 0);
  if (!dib) return nullptr;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  const int rows = GetDIBits(mem, bitmap, 0, UINT(bm.bmHeight), const_cast<BYTE*>(HxGdiDibPixels(dib)),
                             reinterpret_cast<BITMAPINFO*>(dib), DIB_RGB_COLORS);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  // HxGdiDibPixels locates the pixels through biClrUsed, so the count must be 0 to match the bare
  // 40-byte header they were stored behind.
  dib->biClrUsed = 0;
  if (rows <= 0) {
    std::free(dib);
    return nullptr;
  }
  return dib;
}

G::Image* HxGdiOpenBitmapFile(const WCHAR* path, int* width, int* height, int* pixelFormat) {
  G::GpImage* image = nullptr;
  const G::GpStatus status = G::GdipLoadImageFromFile(path, &image);
  HxGdiContext::Get()->SetLastStatus(status);
  if (status != G::Ok || !image) return nullptr;
  // Only raster bitmaps: a metafile gives nothing.
  if (!dynamic_cast<G::Bitmap*>(image) || !image->Surface()) {
    G::GdipDisposeImage(image);
    return nullptr;
  }
  if (width) *width = int(image->GetWidth());
  if (height) *height = int(image->GetHeight());
  if (pixelFormat) *pixelFormat = image->GetPixelFormat();
  return image;
}

int HxGdiLoadImage(const WCHAR* path, BITMAPINFOHEADER** out) {
  if (out) *out = nullptr;
  if (!out) return 0;
  int w = 0, h = 0, format = 0;
  const std::unique_ptr<G::Image> image(HxGdiOpenBitmapFile(path, &w, &h, &format));
  if (!image) return 0;
  const int depth = format == G::PixelFormat1bppIndexed   ? 1
                    : format == G::PixelFormat4bppIndexed ? 4
                    : format == G::PixelFormat8bppIndexed ? 8
                    : format == G::PixelFormat32bppARGB   ? 32
                                                          : 24;
  BITMAPINFOHEADER head{};
  head.biSize = 40;
  head.biPlanes = 1;
  head.biBitCount = WORD(std::max(depth, 24));
  // 24-bit pictures start white (it shows through transparent pixels); 32-bit ones transparent.
  BITMAPINFOHEADER* dib = w > 0 && h > 0 && w <= kMaxDibSide && h <= kMaxDibSide
                              ? NewDib(&head, w, h, head.biBitCount == 24 ? 0xFF : 0)
                              : nullptr;
  if (!dib) return 0;
  const int row = int(HxGdiDibRowBytes(uint64_t(w) * head.biBitCount));
  const G::PixelFormat f = head.biBitCount == 32 ? G::PixelFormat32bppARGB : G::PixelFormat24bppRGB;
  // The bitmap stands directly on the DIB's memory. Its first scan line is the top picture row,
  // which is the last in memory, and the negative stride walks back from there, so what GDI+ draws
  // lands bottom-up without a copy.
  std::unique_ptr<G::Bitmap> target(new (std::nothrow) G::Bitmap(w, h, -row, f, Row(dib, 0)));
  G::Graphics* g = nullptr;
  if (!target || target->GetLastStatus() != G::Ok || G::GdipGetImageGraphicsContext(target.get(), &g) != G::Ok) {
    target.reset();  // it stands on the DIB's pixels
    std::free(dib);
    return 0;
  }
  // The explicit w x h maps one file pixel to one DIB pixel; without a size GDI+ would scale by
  // the file's resolution.
  HxGdiContext::Get()->SetLastStatus(G::GdipDrawImageRectI(g, image.get(), 0, 0, w, h));
  G::GdipDeleteGraphics(g);  // the drawn pixels reach the DIB
  *out = dib;
  return depth;
}

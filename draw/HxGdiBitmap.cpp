// Paths, bitmaps, metafiles and fonts of the GDI+ layer, and drawing objects
// on packed DIBs.
#include <memory>
#include <new>
#include <vector>

#include "draw/HxGdiContext.h"
#include "draw/HxGdiDib.h"
#include "draw/HxGdiObjects.h"
#include "platform/gdiplus/GdipGraphics.h"

namespace G = Gdiplus;

G::GraphicsPath* HxGdiCreatePath(int fillMode) { return new (std::nothrow) G::GraphicsPath(G::FillMode(fillMode)); }
void HxGdiDeletePath(G::GraphicsPath* path) { delete path; }
void HxGdiPathStartFigure(G::GraphicsPath* path) {
  if (path) path->StartFigure();
}
void HxGdiPathClose(G::GraphicsPath* path) {
  if (path) path->CloseFigure();
}

// Converts the integer points to the floats GDI+ wants in a temporary buffer that lives only
// through the call. A null argument, a count of 0 or less, or a refusal by GDI+ gives 0.
int HxGdiPathAddLines(G::GraphicsPath* path, const POINT* points, int count) {
  if (!path || !points || count <= 0) return 0;
  std::vector<G::PointF> p(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) p[static_cast<size_t>(i)] = G::PointF(G::REAL(points[i].x), G::REAL(points[i].y));
  return path->AddLines(p.data(), count) == G::Ok ? 1 : 0;
}

// The angles are GDI+ degrees, clockwise from the positive x axis, unlike the pie slices of
// HxChart.h, which count from up. In an open figure that already has points, GDI+ joins the arc's
// start to the last point with a straight line.
int HxGdiPathAddArc(G::GraphicsPath* path, int x, int y, int width, int height, float startAngle, float sweepAngle) {
  if (!path) return 0;
  return path->AddArc(G::REAL(x), G::REAL(y), G::REAL(width), G::REAL(height), startAngle, sweepAngle) == G::Ok
             ? 1
             : 0;
}

G::Bitmap* HxGdiCreateBitmap(int width, int height, int pixelFormat) {
  if (width <= 0 || height <= 0) return nullptr;
  return HxGdiMade(new (std::nothrow) G::Bitmap(width, height, pixelFormat));
}

G::Bitmap* HxGdiBitmapFromHbitmap(HBITMAP bitmap, HPALETTE palette) {
  if (!bitmap) return nullptr;
  return HxGdiMade(new (std::nothrow) G::Bitmap(bitmap, palette));
}

G::Bitmap* HxGdiBitmapFromDib(const BITMAPINFOHEADER* dib, size_t dibBytes) {
  if (!HxGdiDibUsable(dib, dibBytes)) return nullptr;
  const int bits = dib->biBitCount;
  BYTE* pixels = const_cast<BYTE*>(HxGdiDibPixels(dib));
  if (bits == 24 || bits == 32) {
    // A bottom-up DIB stores its last picture row first, so the bitmap starts at the final stored
    // row and walks back with a negative stride. At 24 bits, width 5 and height 4, a row is 15
    // bytes padded to 16, so top is pixels + 48 and the stride is -16. The bitmap works directly
    // on these pixels, so the DIB has to outlive it.
    const int row = int(HxGdiDibRowBytes(uint64_t(dib->biWidth) * bits));
    BYTE* top = pixels + uint64_t(row) * uint64_t(dib->biHeight - 1);
    return HxGdiMade(new (std::nothrow) G::Bitmap(dib->biWidth, dib->biHeight, -row,
                                             bits == 24 ? G::PixelFormat24bppRGB : G::PixelFormat32bppRGB, top));
  }
  return HxGdiMade(new (std::nothrow) G::Bitmap(reinterpret_cast<const BITMAPINFO*>(dib), pixels));
}

// The header is checked without a byte count and the bits are merely tested for null, so the
// caller vouches that they are long enough for the header's size.
G::Bitmap* HxGdiBitmapFromDibBits(const BITMAPINFO* info, const void* bits) {
  if (!info || !bits || !HxGdiDibUsable(&info->bmiHeader)) return nullptr;
  return HxGdiMade(new (std::nothrow) G::Bitmap(info, bits));
}

// GDI+ draws on the caller's buffer here and doesn't free it, so it must stay allocated as long as
// the bitmap.
G::Bitmap* HxGdiBitmapFromBits(int width, int height, int stride, int pixelFormat, BYTE* bits) {
  if (width <= 0 || height <= 0 || !bits) return nullptr;
  return HxGdiMade(new (std::nothrow) G::Bitmap(width, height, stride, pixelFormat, bits));
}

void HxGdiDeleteBitmap(G::Bitmap* bitmap) { delete bitmap; }

G::Image* HxGdiCreateMetafile(const void*) { return nullptr; }
void HxGdiDeleteMetafile(G::Image* metafile) { delete metafile; }
int HxGdiGetEmfHeader(const void*, void*) { return 0; }
G::Image* HxGdiRecordMetafileFile(const WCHAR*, HDC, int, const WCHAR*) { return nullptr; }
G::Image* HxGdiLoadMetafile(const WCHAR*) { return nullptr; }
G::Image* HxGdiRecordMetafile(HDC, int, const WCHAR*) { return nullptr; }
const void* HxGdiGetMetafileHandle(G::Image*) { return nullptr; }

// Without a LOGFONT the font is made from the one currently selected into the device context.
G::Font* HxGdiCreateFont(HDC dc, const LOGFONTW* logFont) {
  G::Font* font = logFont ? new (std::nothrow) G::Font(dc, logFont) : new (std::nothrow) G::Font(dc);
  return HxGdiMade(font);
}

void HxGdiDeleteFont(G::Font* font) { delete font; }

HxGdiGraphics* HxGdiContext::CreateGraphicsOnDib(BITMAPINFOHEADER* dib) {
  // Other depths are refused because HxGdiBitmapFromDib lays a bitmap straight over the pixels
  // just for 24 and 32 bits, and drawing has to land in the caller's DIB.
  if (!dib || (dib->biBitCount != 24 && dib->biBitCount != 32)) return nullptr;
  std::unique_ptr<G::Bitmap> bitmap(HxGdiBitmapFromDib(dib));
  if (!bitmap) return nullptr;
  // The drawing object takes the bitmap only when it is made.
  HxGdiGraphics* g = CreateGraphicsOnImage(bitmap.get());
  // On failure the unique_ptr still owns the bitmap and deletes it; releasing it earlier would
  // leak it.
  if (g) bitmap.release();
  return g;
}

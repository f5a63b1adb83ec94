/*
 * Turns handle-style function calls into method calls on the layer's classes and reports the
 * outcome as a status. A null object gives InvalidParameter; otherwise the method's own status
 * comes back. Graphics objects, and bitmaps built from a DIB, a handle or raw pixels, pass through
 * Made, which hands out an object only when its constructor left it with status Ok; the caller
 * then owns it until the matching delete or dispose call. The state shared between calls is two
 * atomics, the token counter and the image loader, and a loader must be installed before
 * GdipLoadImageFromFile can succeed.
 */
#include "platform/gdiplus/GdipFlat.h"

#include <atomic>
#include <memory>
#include <new>

namespace Gdiplus {
namespace {

// Starts at 1, so the first token handed out is not zero; atomic, so concurrent start-ups get
// different tokens.
std::atomic<uintptr_t> g_nextToken{1};
std::atomic<GdipImageFileLoader> g_imageLoader{nullptr};

// Settles ownership of a freshly constructed object: it goes to *out when its status is Ok, else
// it is deleted here and *out becomes null.
template <class T>
Status Made(T* p, T** out) {
  // A null p is a failed nothrow allocation; this return comes before *out is written.
  if (!p) return OutOfMemory;
  // The status is copied out first because the object is gone by the time it is returned.
  const Status s = p->GetLastStatus();
  if (s != Ok) {
    delete p;
    *out = nullptr;
    return s;
  }
  *out = p;
  return Ok;
}

}  // namespace

Status GdiplusStartup(uintptr_t* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output) {
  // Version 1 is the only one accepted, and *token stays unwritten on a refusal.
  if (!token || !input || input->GdiplusVersion != 1) return InvalidParameter;
  *token = g_nextToken++;
  // Both hooks become null, so a caller that looks at them finds nothing to call.
  if (output) *output = GdiplusStartupOutput{};
  return Ok;
}

// Start-up allocates nothing, so there is nothing to release and the token is not looked at.
void GdiplusShutdown(uintptr_t) {}

GpStatus GdipCreateFromHDC(HDC hdc, GpGraphics** graphics) {
  if (!hdc || !graphics) return InvalidParameter;
  // The nothrow form gives null instead of throwing, which Made turns into OutOfMemory.
  return Made(new (std::nothrow) Graphics(hdc), graphics);
}

GpStatus GdipGetImageGraphicsContext(GpImage* image, GpGraphics** graphics) {
  if (!image || !graphics) return InvalidParameter;
  return Made(new (std::nothrow) Graphics(image), graphics);
}

GpStatus GdipDeleteGraphics(GpGraphics* graphics) {
  if (!graphics) return InvalidParameter;
  delete graphics;
  return Ok;
}

GpStatus GdipSetSmoothingMode(GpGraphics* g, SmoothingMode mode) { return g ? g->SetSmoothingMode(mode) : InvalidParameter; }

GpStatus GdipGetSmoothingMode(GpGraphics* g, SmoothingMode* mode) {
  if (!g || !mode) return InvalidParameter;
  *mode = g->GetSmoothingMode();
  return Ok;
}

GpStatus GdipSetTextRenderingHint(GpGraphics* g, TextRenderingHint h) { return g ? g->SetTextRenderingHint(h) : InvalidParameter; }
GpStatus GdipSetCompositingQuality(GpGraphics* g, CompositingQuality q) { return g ? g->SetCompositingQuality(q) : InvalidParameter; }
GpStatus GdipSetInterpolationMode(GpGraphics* g, InterpolationMode m) { return g ? g->SetInterpolationMode(m) : InvalidParameter; }
GpStatus GdipSetPageUnit(GpGraphics* g, GpUnit unit) { return g ? g->SetPageUnit(unit) : InvalidParameter; }
// Only g is tested here; m is passed on as given, null included.
GpStatus GdipSetWorldTransform(GpGraphics* g, GpMatrix* m) { return g ? g->SetTransform(m) : InvalidParameter; }
GpStatus GdipResetWorldTransform(GpGraphics* g) { return g ? g->ResetTransform() : InvalidParameter; }
GpStatus GdipRotateWorldTransform(GpGraphics* g, REAL a, MatrixOrder o) { return g ? g->RotateTransform(a, o) : InvalidParameter; }
GpStatus GdipTranslateWorldTransform(GpGraphics* g, REAL dx, REAL dy, MatrixOrder o) {
  return g ? g->TranslateTransform(dx, dy, o) : InvalidParameter;
}
GpStatus GdipSetClipRectI(GpGraphics* g, INT x, INT y, INT w, INT h, CombineMode mode) {
  // Position and size are packed into a Rect, so w and h are extents and not the right and bottom
  // edges.
  return g ? g->SetClip(Rect(x, y, w, h), mode) : InvalidParameter;
}
GpStatus GdipSetClipHrgn(GpGraphics* g, HRGN hrgn, CombineMode mode) { return g ? g->SetClip(hrgn, mode) : InvalidParameter; }
GpStatus GdipSetClipRegion(GpGraphics* g, GpRegion* r, CombineMode mode) { return g ? g->SetClip(r, mode) : InvalidParameter; }
GpStatus GdipResetClip(GpGraphics* g) { return g ? g->ResetClip() : InvalidParameter; }

GpStatus GdipDrawLineI(GpGraphics* g, GpPen* pen, INT x1, INT y1, INT x2, INT y2) {
  return g ? g->DrawLine(pen, x1, y1, x2, y2) : InvalidParameter;
}
GpStatus GdipDrawLinesI(GpGraphics* g, GpPen* pen, const Point* pts, INT count) {
  return g ? g->DrawLines(pen, pts, count) : InvalidParameter;
}
GpStatus GdipDrawRectangleI(GpGraphics* g, GpPen* pen, INT x, INT y, INT w, INT h) {
  return g ? g->DrawRectangle(pen, Rect(x, y, w, h)) : InvalidParameter;
}
GpStatus GdipDrawEllipseI(GpGraphics* g, GpPen* pen, INT x, INT y, INT w, INT h) {
  return g ? g->DrawEllipse(pen, Rect(x, y, w, h)) : InvalidParameter;
}
GpStatus GdipDrawArcI(GpGraphics* g, GpPen* pen, INT x, INT y, INT w, INT h, REAL start, REAL sweep) {
  // The integer box is converted to REAL to match the start and sweep angles, which are REAL
  // already.
  return g ? g->DrawArc(pen, REAL(x), REAL(y), REAL(w), REAL(h), start, sweep) : InvalidParameter;
}
GpStatus GdipDrawPieI(GpGraphics* g, GpPen* pen, INT x, INT y, INT w, INT h, REAL start, REAL sweep) {
  return g ? g->DrawPie(pen, REAL(x), REAL(y), REAL(w), REAL(h), start, sweep) : InvalidParameter;
}
// The pen and the path go through untested, so the status for a null one is whatever DrawPath
// returns.
GpStatus GdipDrawPath(GpGraphics* g, GpPen* pen, GpPath* path) { return g ? g->DrawPath(pen, path) : InvalidParameter; }
GpStatus GdipFillRectangle(GpGraphics* g, GpBrush* b, REAL x, REAL y, REAL w, REAL h) {
  return g ? g->FillRectangle(b, x, y, w, h) : InvalidParameter;
}
GpStatus GdipFillRectangleI(GpGraphics* g, GpBrush* b, INT x, INT y, INT w, INT h) {
  return g ? g->FillRectangle(b, Rect(x, y, w, h)) : InvalidParameter;
}
GpStatus GdipFillPolygonI(GpGraphics* g, GpBrush* b, const Point* pts, INT count, GpFillMode mode) {
  return g ? g->FillPolygon(b, pts, count, mode) : InvalidParameter;
}
GpStatus GdipFillEllipseI(GpGraphics* g, GpBrush* b, INT x, INT y, INT w, INT h) {
  return g ? g->FillEllipse(b, Rect(x, y, w, h)) : InvalidParameter;
}
GpStatus GdipFillPieI(GpGraphics* g, GpBrush* b, INT x, INT y, INT w, INT h, REAL start, REAL sweep) {
  return g ? g->FillPie(b, REAL(x), REAL(y), REAL(w), REAL(h), start, sweep) : InvalidParameter;
}
GpStatus GdipFillPath(GpGraphics* g, GpBrush* b, GpPath* path) { return g ? g->FillPath(b, path) : InvalidParameter; }

GpStatus GdipCreateBitmapFromGdiDib(const BITMAPINFO* info, void* bits, GpBitmap** bitmap) {
  if (!info || !bits || !bitmap) return InvalidParameter;
  return Made(new (std::nothrow) Bitmap(info, bits), bitmap);
}

GpStatus GdipCreateBitmapFromHBITMAP(HBITMAP hbm, HPALETTE hpal, GpBitmap** bitmap) {
  if (!hbm || !bitmap) return InvalidParameter;
  return Made(new (std::nothrow) Bitmap(hbm, hpal), bitmap);
}

GpStatus GdipCreateBitmapFromScan0(INT w, INT h, INT stride, PixelFormat format, BYTE* scan0, GpBitmap** bitmap) {
  if (!bitmap) return InvalidParameter;
  // With scan0 the bitmap is built over the caller's pixels and stride; without it only size and
  // format count and stride is ignored.
  return Made(scan0 ? new (std::nothrow) Bitmap(w, h, stride, format, scan0) : new (std::nothrow) Bitmap(w, h, format),
              bitmap);
}

GpStatus GdipCloneBitmapAreaI(INT x, INT y, INT w, INT h, PixelFormat format, GpBitmap* src, GpBitmap** out) {
  if (!src || !out) return InvalidParameter;
  *out = src->Clone(Rect(x, y, w, h), format);
  // Clone reports failure by a null result, so every cause comes back as InvalidParameter and *out
  // is then null.
  return *out ? Ok : InvalidParameter;
}

GpStatus GdipImageRotateFlip(GpImage* image, RotateFlipType type) { return image ? image->RotateFlip(type) : InvalidParameter; }

GpStatus GdipDisposeImage(GpImage* image) {
  if (!image) return InvalidParameter;
  delete image;
  return Ok;
}

GpStatus GdipDrawImageRectI(GpGraphics* g, GpImage* image, INT x, INT y, INT w, INT h) {
  return g ? g->DrawImage(image, Rect(x, y, w, h)) : InvalidParameter;
}

GpStatus GdipDrawImageRectRectI(GpGraphics* g, GpImage* image, INT dx, INT dy, INT dw, INT dh, INT sx, INT sy,
                                INT sw, INT sh, GpUnit unit, const GpImageAttributes* attr, void*, void*) {
  // The two unnamed pointers, the callback and its data, are dropped, so the draw cannot be
  // interrupted through them.
  return g ? g->DrawImage(image, Rect(dx, dy, dw, dh), sx, sy, sw, sh, unit, attr) : InvalidParameter;
}

GpStatus GdipCreateFontFromDC(HDC hdc, GpFont** font) {
  if (!hdc || !font) return InvalidParameter;
  *font = nullptr;
  // The unique_ptr frees the font on the early returns below; release hands it over only once both
  // checks have passed.
  auto f = std::make_unique<Font>(hdc);
  if (f->GetLastStatus() != Ok) return f->GetLastStatus();
  if (!f->IsAvailable()) return NotTrueTypeFont;
  *font = f.release();
  return Ok;
}

GpStatus GdipDeleteFont(GpFont* font) {
  if (!font) return InvalidParameter;
  delete font;
  return Ok;
}

GpStatus GdipDrawString(GpGraphics* g, const WCHAR* s, INT length, const GpFont* font, const RectF* layout,
                        const GpStringFormat* format, const GpBrush* brush) {
  // layout is tested here because it is dereferenced for the call; the string, font, format and
  // brush are passed on as given.
  if (!g || !layout) return InvalidParameter;
  return g->DrawString(s, length, font, *layout, format, brush);
}

void GdipSetImageFileLoader(GdipImageFileLoader loader) { g_imageLoader.store(loader); }
GdipImageFileLoader GdipGetImageFileLoader() { return g_imageLoader.load(); }

GpStatus GdipLoadImageFromFile(const WCHAR* path, GpImage** image) {
  // An empty path is refused like a null one, before the loader is looked up.
  if (!path || !*path || !image) return InvalidParameter;
  *image = nullptr;
  // Read once into a local, so the null test and the call use the same pointer even if another
  // thread changes the loader between them.
  const GdipImageFileLoader load = g_imageLoader.load();
  if (!load) return NotImplemented;
  const GpStatus st = load(path, image);
  // A loader may fail after it has stored an image; that image is deleted so the caller gets no
  // object along with an error.
  if (st != Ok && *image) {
    delete *image;
    *image = nullptr;
  }
  return st;
}

}  // namespace Gdiplus

// The flat GDI+ calls the engine's drawing wrapper is written against, each a
// thin call of the graphics layer's classes. Start-up needs no background
// thread here: GdiplusStartup and GdiplusShutdown only count.
#pragma once

#include "platform/gdiplus/GdipGraphics.h"

namespace Gdiplus {

using GpStatus = Status;
using GpGraphics = Graphics;
using GpPen = Pen;
using GpBrush = Brush;
using GpPath = GraphicsPath;
using GpImage = Image;
using GpBitmap = Bitmap;
using GpMatrix = Matrix;
using GpRegion = Region;
using GpImageAttributes = ImageAttributes;
using GpUnit = Unit;
using GpFillMode = FillMode;
using GpFont = Font;
using GpStringFormat = StringFormat;

// GdiplusStartup reads GdiplusVersion alone, and the default of 1 is the value it accepts; the
// other fields have no effect.
struct GdiplusStartupInput {
  uint32_t GdiplusVersion = 1;
  void* DebugEventCallback = nullptr;
  BOOL SuppressBackgroundThread = FALSE;
  BOOL SuppressExternalCodecs = FALSE;
};
// Filled with null hooks by GdiplusStartup; callers that do not want it may pass null for the
// whole structure.
struct GdiplusStartupOutput {
  Status (*NotificationHook)(uintptr_t* token) = nullptr;
  void (*NotificationUnhook)(uintptr_t token) = nullptr;
};

// Each successful call gives a new token, so repeated start-ups are allowed.
Status GdiplusStartup(uintptr_t* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output);
// May be called with any value, since the token is ignored; objects still alive are not touched.
void GdiplusShutdown(uintptr_t token);

// On Ok the caller owns the graphics object and ends it with GdipDeleteGraphics. A null handle
// gives InvalidParameter.
GpStatus GdipCreateFromHDC(HDC hdc, GpGraphics** graphics);
GpStatus GdipGetImageGraphicsContext(GpImage* image, GpGraphics** graphics);
// Deletes the object, so the pointer must not be used again; null gives InvalidParameter rather
// than being ignored.
GpStatus GdipDeleteGraphics(GpGraphics* graphics);
GpStatus GdipSetSmoothingMode(GpGraphics* g, SmoothingMode mode);
// Leaves *mode unwritten when either pointer is null.
GpStatus GdipGetSmoothingMode(GpGraphics* g, SmoothingMode* mode);
GpStatus GdipSetTextRenderingHint(GpGraphics* g, TextRenderingHint hint);
GpStatus GdipSetCompositingQuality(GpGraphics* g, CompositingQuality q);
GpStatus GdipSetInterpolationMode(GpGraphics* g, InterpolationMode mode);
GpStatus GdipSetPageUnit(GpGraphics* g, GpUnit unit);
GpStatus GdipSetWorldTransform(GpGraphics* g, GpMatrix* m);
GpStatus GdipResetWorldTransform(GpGraphics* g);
// The order says on which side of the current world transform the rotation is multiplied, which
// matters once a translation is already in it.
GpStatus GdipRotateWorldTransform(GpGraphics* g, REAL angle, MatrixOrder order);
GpStatus GdipTranslateWorldTransform(GpGraphics* g, REAL dx, REAL dy, MatrixOrder order);
// The mode says how the rectangle combines with the current clip, so a call need not replace that
// clip.
GpStatus GdipSetClipRectI(GpGraphics* g, INT x, INT y, INT w, INT h, CombineMode mode);
GpStatus GdipSetClipHrgn(GpGraphics* g, HRGN hrgn, CombineMode mode);
GpStatus GdipSetClipRegion(GpGraphics* g, GpRegion* region, CombineMode mode);
GpStatus GdipResetClip(GpGraphics* g);

GpStatus GdipDrawLineI(GpGraphics* g, GpPen* pen, INT x1, INT y1, INT x2, INT y2);
// count is the number of points, not of segments: 4 points make 3 joined lines.
GpStatus GdipDrawLinesI(GpGraphics* g, GpPen* pen, const Point* pts, INT count);
GpStatus GdipDrawRectangleI(GpGraphics* g, GpPen* pen, INT x, INT y, INT w, INT h);
GpStatus GdipDrawEllipseI(GpGraphics* g, GpPen* pen, INT x, INT y, INT w, INT h);
GpStatus GdipDrawArcI(GpGraphics* g, GpPen* pen, INT x, INT y, INT w, INT h, REAL start, REAL sweep);
GpStatus GdipDrawPieI(GpGraphics* g, GpPen* pen, INT x, INT y, INT w, INT h, REAL start, REAL sweep);
GpStatus GdipDrawPath(GpGraphics* g, GpPen* pen, GpPath* path);
GpStatus GdipFillRectangle(GpGraphics* g, GpBrush* brush, REAL x, REAL y, REAL w, REAL h);
GpStatus GdipFillRectangleI(GpGraphics* g, GpBrush* brush, INT x, INT y, INT w, INT h);
// The points need not repeat the first one at the end, as filling closes the figure; mode decides
// which overlapping parts are filled.
GpStatus GdipFillPolygonI(GpGraphics* g, GpBrush* brush, const Point* pts, INT count, GpFillMode mode);
GpStatus GdipFillEllipseI(GpGraphics* g, GpBrush* brush, INT x, INT y, INT w, INT h);
GpStatus GdipFillPieI(GpGraphics* g, GpBrush* brush, INT x, INT y, INT w, INT h, REAL start, REAL sweep);
GpStatus GdipFillPath(GpGraphics* g, GpBrush* brush, GpPath* path);

// bits must not be null, even where info alone would describe the size.
GpStatus GdipCreateBitmapFromGdiDib(const BITMAPINFO* info, void* bits, GpBitmap** bitmap);
GpStatus GdipCreateBitmapFromHBITMAP(HBITMAP hbm, HPALETTE hpal, GpBitmap** bitmap);
// A null scan0 makes a bitmap of the given size and format without caller memory.
GpStatus GdipCreateBitmapFromScan0(INT w, INT h, INT stride, PixelFormat format, BYTE* scan0, GpBitmap** bitmap);
// On Ok *out is a separate bitmap that the caller disposes of; src stays the caller's.
GpStatus GdipCloneBitmapAreaI(INT x, INT y, INT w, INT h, PixelFormat format, GpBitmap* src, GpBitmap** out);
GpStatus GdipImageRotateFlip(GpImage* image, RotateFlipType type);
// Deletes the image; null gives InvalidParameter.
GpStatus GdipDisposeImage(GpImage* image);
GpStatus GdipDrawImageRectI(GpGraphics* g, GpImage* image, INT x, INT y, INT w, INT h);
// The d values are the target rectangle and the s values the part of the image shown in it, so
// differing sizes scale the picture. callback and callbackData are ignored.
GpStatus GdipDrawImageRectRectI(GpGraphics* g, GpImage* image, INT dx, INT dy, INT dw, INT dh, INT sx, INT sy,
                                INT sw, INT sh, GpUnit unit, const GpImageAttributes* attr, void* callback,
                                void* callbackData);

// Image files are decoded by the image codecs, which sit above this layer:
// they install their loader once at start-up (null removes it). Without one,
// GdipLoadImageFromFile gives NotImplemented.
using GdipImageFileLoader = GpStatus (*)(const WCHAR* path, GpImage** image);
// The new loader replaces the previous one for every thread.
void GdipSetImageFileLoader(GdipImageFileLoader loader);
GdipImageFileLoader GdipGetImageFileLoader();
// On a failure past the argument check *image is null; on Ok the caller disposes of the image.
GpStatus GdipLoadImageFromFile(const WCHAR* path, GpImage** image);

// The font selected into the context (its LOGFONTW); deleted with GdipDeleteFont.
GpStatus GdipCreateFontFromDC(HDC hdc, GpFont** font);
// Deletes the font; null gives InvalidParameter.
GpStatus GdipDeleteFont(GpFont* font);
// The string laid out in the rectangle (a zero width or height: unbounded that way).
GpStatus GdipDrawString(GpGraphics* g, const WCHAR* s, INT length, const GpFont* font, const RectF* layout,
                        const GpStringFormat* format, const GpBrush* brush);

}  // namespace Gdiplus

// GDI+ objects made for the drawing layer: pens from a colour, a width and a
// GDI pen style word or from a pen entry; brushes of every kind a brush entry
// asks for (solid, hatches, bitmap textures, transparent screens, path and
// linear gradients); texture recolouring and dithering; paths, bitmaps and
// fonts. Every object belongs to the caller, who deletes it with the matching
// delete function (null allowed); a factory that can't make its object
// answers null. Colours are ARGB words (0xAARRGGBB) unless a COLORREF is named.
#pragma once

#include <cstddef>

#include "platform/gdiplus/GdipTypes.h"

namespace Gdiplus {
class Pen;
class Brush;
class SolidBrush;
class HatchBrush;
class TextureBrush;
class LinearGradientBrush;
class PathGradientBrush;
class GraphicsPath;
class Image;
class Bitmap;
class Font;
}  // namespace Gdiplus
struct _ARCPEN;
struct _POLBRUSH;
struct CanvasStroke;
struct CanvasPaint;

// A COLORREF whose top byte is an alpha (0 meaning opaque) as ARGB.
Gdiplus::ARGB ColorToArgb(COLORREF color);

// The object, or null (and the object deleted) when GDI+ reports it failed.
template <class T>
T* HxGdiMade(T* object) {
  if (object && object->GetLastStatus() != Gdiplus::Ok) {
    delete object;
    return nullptr;
  }
  return object;
}

// The GDI+ hatch style of the basic patterns 2 to 7 of pens and brushes.
int HxGdiBasicHatch(int pattern);

// ---- Pens ----
// Width in device pixels, at least 1; then HxGdiApplyPenStyle.
Gdiplus::Pen* HxGdiCreatePen(Gdiplus::ARGB color, float width, int style);
// A pen painting with (a copy of) the brush.
Gdiplus::Pen* HxGdiCreatePenFromBrush(const Gdiplus::Brush* brush, float width, int style);
// Dash kind, end caps and join of a GDI pen style word; the null kind makes the
// pen fully transparent and sets nothing else. Always 1.
int HxGdiApplyPenStyle(Gdiplus::Pen* pen, int style);
// Dash and gap lengths in pen widths; 1 when GDI+ took them.
int HxGdiSetDashPattern(Gdiplus::Pen* pen, const float* dashes, int count);
// The pen of a pen entry at a resolution (96 when dpi is not positive); the
// entry's alpha only when useAlpha is non-zero.
Gdiplus::Pen* CreateArcPenGdip(const _ARCPEN* entry, int dpi, int useAlpha);
// The pen of a stroke's smoothed line; the caller deletes it.
Gdiplus::Pen* HxGdiCreateStrokePen(const CanvasStroke& stroke);
// The device pen width of an entry width in mm: 1 at most, never rounded.
float HxGdiPenWidth(float widthMm, int dpi);
// The dash array CreateArcPenGdip gives a user-style pen of width w pixels
// (up to 12 values); the count, even.
int HxGdiPenDashes(const _ARCPEN* entry, int dpi, float w, float* dashes);
void HxGdiDeletePen(Gdiplus::Pen* pen);

// ---- Brushes ----
Gdiplus::SolidBrush* HxGdiCreateSolidBrush(Gdiplus::ARGB color);
Gdiplus::HatchBrush* HxGdiCreateHatchBrush(int hatchStyle, Gdiplus::ARGB fore, Gdiplus::ARGB back);
// A tiled texture of a packed DIB (dibBytes: the size of the block holding it,
// 0 when the header's own sizes are to be trusted). A key with a non-zero top
// byte makes the pixels of that ARGB value transparent; alpha 1..254 makes the
// rest translucent.
Gdiplus::TextureBrush* HxGdiCreateTextureBrush(const BITMAPINFOHEADER* dib, Gdiplus::ARGB key, int alpha,
                                               size_t dibBytes = 0);
Gdiplus::LinearGradientBrush* HxGdiCreateLinearGradient(int x, int y, int width, int height, Gdiplus::ARGB c1,
                                                        Gdiplus::ARGB c2, float angle, int angleIsScalable,
                                                        int gammaCorrection);
int HxGdiSetLineBlend(Gdiplus::LinearGradientBrush* brush, const Gdiplus::ARGB* colors, const float* positions,
                      int count);
int HxGdiSetPathBlend(Gdiplus::PathGradientBrush* brush, const Gdiplus::ARGB* colors, const float* positions,
                      int count);
// Path gradients (wrap mode clamp): a centre colour, one surround colour, the
// centre point when given.
Gdiplus::PathGradientBrush* HxGdiCreatePathGradient(const POINT* points, int count, Gdiplus::ARGB centre,
                                                    Gdiplus::ARGB surround, const POINT* centrePoint,
                                                    int gammaCorrection);
Gdiplus::PathGradientBrush* HxGdiCreateEllipseGradient(int x, int y, int width, int height, Gdiplus::ARGB centre,
                                                       Gdiplus::ARGB surround, const POINT* centrePoint,
                                                       int gammaCorrection);
Gdiplus::PathGradientBrush* HxGdiCreatePathGradientFromPath(const Gdiplus::GraphicsPath* path,
                                                            Gdiplus::ARGB centre, Gdiplus::ARGB surround,
                                                            const POINT* centrePoint, int gammaCorrection);
// The brush of a brush entry for the figure of the points (or none); scale
// above 1.5 magnifies hatches.
Gdiplus::Brush* HxGdiCreateBrush(const _POLBRUSH* entry, const POINT* points, int count, const POINT* centrePoint,
                                 double scale);
// The brush of a paint's smoothed fill (draw/StyleBrushPaint resolves an
// entry's); null when the drawing object makes none.
Gdiplus::Brush* HxGdiCreatePaintBrush(const CanvasPaint& paint);
// 0 for brushes GDI draws itself (symbols, aurora bands, bitmaps without a DIB).
int PolBrushNeedsGdip(const _POLBRUSH* entry);
// The rectangles (x, y, width, height) of the gradients of HxGdiCreateBrush:
// 0 when the figure gives none.
int HxGdiEllipseGradientRect(const POINT* points, int count, int rect[4]);
int HxGdiLinearGradientRect(const POINT* points, int count, int rect[4]);
void HxGdiDeleteBrush(Gdiplus::Brush* brush);

// ---- Texture utilities ----
// Pixels equal to key become replacement; with alpha 1..254 the others take it.
void HxGdiRecolorImage(Gdiplus::Bitmap* bitmap, Gdiplus::ARGB key, Gdiplus::ARGB replacement, int alpha);
// Pixels equal to from become to; the bitmap's height.
int HxGdiReplaceColor(Gdiplus::Bitmap* bitmap, Gdiplus::ARGB from, Gdiplus::ARGB to);
// An 8 x 8 24-bit packed DIB (C heap) of the colour dithered to the eight pure colours.
BITMAPINFOHEADER* HxGdiDitherDib(COLORREF color);

// ---- Paths ----
Gdiplus::GraphicsPath* HxGdiCreatePath(int fillMode);
void HxGdiDeletePath(Gdiplus::GraphicsPath* path);
void HxGdiPathStartFigure(Gdiplus::GraphicsPath* path);
void HxGdiPathClose(Gdiplus::GraphicsPath* path);
int HxGdiPathAddLines(Gdiplus::GraphicsPath* path, const POINT* points, int count);
int HxGdiPathAddArc(Gdiplus::GraphicsPath* path, int x, int y, int width, int height, float startAngle,
                    float sweepAngle);

// ---- Bitmaps, metafiles and fonts ----
Gdiplus::Bitmap* HxGdiCreateBitmap(int width, int height, int pixelFormat);
// A copy of a GDI bitmap (which must not be selected into a device context).
Gdiplus::Bitmap* HxGdiBitmapFromHbitmap(HBITMAP bitmap, HPALETTE palette);
// A bitmap of a packed DIB: over the DIB's own pixels at 24 and 32 bits (what
// a graphics on it draws reaches them), a copy at the palette depths. Null for
// a DIB the layer doesn't use (HxGdiDibUsable).
Gdiplus::Bitmap* HxGdiBitmapFromDib(const BITMAPINFOHEADER* dib, size_t dibBytes = 0);
Gdiplus::Bitmap* HxGdiBitmapFromDibBits(const BITMAPINFO* info, const void* bits);
Gdiplus::Bitmap* HxGdiBitmapFromBits(int width, int height, int stride, int pixelFormat, BYTE* bits);
void HxGdiDeleteBitmap(Gdiplus::Bitmap* bitmap);
// No metafile player exists here: the makers answer null, the header reader 0.
Gdiplus::Image* HxGdiCreateMetafile(const void* enhMetafile);
void HxGdiDeleteMetafile(Gdiplus::Image* metafile);
int HxGdiGetEmfHeader(const void* enhMetafile, void* header);
Gdiplus::Image* HxGdiRecordMetafileFile(const WCHAR* fileName, HDC reference, int emfType, const WCHAR* description);
Gdiplus::Image* HxGdiLoadMetafile(const WCHAR* fileName);
Gdiplus::Image* HxGdiRecordMetafile(HDC reference, int emfType, const WCHAR* description);
const void* HxGdiGetMetafileHandle(Gdiplus::Image* metafile);
// From the LOGFONT, or from the font selected into the device context when null.
Gdiplus::Font* HxGdiCreateFont(HDC dc, const LOGFONTW* logFont);
void HxGdiDeleteFont(Gdiplus::Font* font);

// Point-pattern symbols drawn at one device point: bitmaps anchored at their
// hot spot (optionally recoloured, transparent or translucent) and vector
// symbols of polyline, polygon and circle parts with their own pens and
// brushes.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/GdiTypes.h"
#include "util/HxRecords.h"

struct _ARCPEN;
struct _POLBRUSH;
struct _PNTPAT;
class PaintCanvas;

constexpr int kNoRecolor = -1;

// The main operation: scale and scale2 size the symbol, dpi (below 1: the
// device's) sizes vector symbols, knockOut draws the white silhouette,
// recolor is a COLORREF or kNoRecolor, angle turns bitmaps (degrees).
void DrawPntPatSymbol(PaintCanvas& canvas, const _PNTPAT* entry, int x, int y, double scale, int dpi, int knockOut,
                      double scale2, int recolor, double angle);
void DrawPntPatNoGdip(HDC dc, const _PNTPAT* entry, int x, int y, double scale, int dpi, int knockOut,
                      double scale2);
// A vector symbol at a device point: width and height in mm (0: from
// Factor), angle in radians counter-clockwise, pen and brush overrides (or
// null) for the parts' own styles, outline in mm (0: none), scale2 for lines.
void DrawPntPatVector(PaintCanvas& canvas, const _PNTPAT* entry, _FPOINT point, double width, double angle,
                      const _ARCPEN* penOverride, const _POLBRUSH* brushOverride, int dpi, double height,
                      double outline, double scale2);
void DrawPntPatAt(PaintCanvas& canvas, const _PNTPAT* entry, int x, int y, double width, double angle,
                  const _ARCPEN* penOverride, const _POLBRUSH* brushOverride, int dpi, double height, double outline,
                  double scale2);
// DrawPntPatAt through GDI on dc.
void DrawPntPatVectorAt(HDC dc, const _PNTPAT* entry, int x, int y, double width, double angle,
                        const _ARCPEN* penOverride, const _POLBRUSH* brushOverride, int dpi, double height,
                        double outline, double scale2);

// A copy of a vector symbol entry whose symbol's own rotation is `degrees`
// (an entry holding no vector symbol is copied as it is).
_PNTPAT VectorEntryWithRotation(const _PNTPAT& entry, double degrees);
// The own rotation of an entry's vector symbol in degrees (0: none).
double VectorEntryRotation(const _PNTPAT& entry);

// The device box of a bitmap symbol (left, top, width, height); false when
// the entry has no drawable bitmap or the box is under 2 x 2 pixels.
bool PntPatBitmapBox(const _PNTPAT* entry, int x, int y, double scale, double scale2, int box[4]);
// Tints colours (0x00RRGGBB words, as in a DIB colour table) towards the
// replacement COLORREF: white and the kept grey stay, the others scale by
// their red against the largest red among them.
void TintColours(uint32_t* colours, int count, COLORREF replacement, int tpMode, COLORREF colorTP);

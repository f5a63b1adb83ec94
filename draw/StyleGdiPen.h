// GDI pens and brushes made from the pen and brush entries of a style table.
// Every call builds a new object from one entry and hands it to the caller,
// who selects it, draws and deletes it.
#pragma once

#include <cstdint>

#include "platform/gdi/GdiTypes.h"

struct _ARCPEN;
struct _POLBRUSH;
struct CanvasPaint;
class StyleBlock;

// Flags of CreatePolBrushObject.
enum : int {
  kPolBrushTransparent = 1,  // solid brushes become the 8 x 8 dither pattern
  kPolBrushScaled = 2,       // hatch and pattern brushes grow with the resolution ratio
};

// A pen of the entry at dpi (96 when not positive); null when GDI refuses it.
HPEN CreateArcPenObject(const _ARCPEN* pen, int dpi);
// The GDI description of the brush entry; always 1.
int PolBrushToLogBrush(const _POLBRUSH* brush, LOGBRUSH* out);
// A brush of the entry (null for a null entry or when GDI refuses it).
// ratio is the drawing resolution over the device's own (0 when unknown).
HBRUSH CreatePolBrushObject(const _POLBRUSH* brush, int flags, double ratio);
// The device's brush of a paint's aliased fill (null when GDI refuses it).
HBRUSH GdiPaintBrush(const CanvasPaint& paint);

// The pieces the pen and brush makers share with the other style painters.
// Device width of a pen: 0 for no width, else HxDevicePixels(mm / 25.4 * dpi + 0.1).
int ArcPenGdiWidth(const _ARCPEN& pen, int dpi);
// The user dash list of the pen in device pixels (up to 12 entries); returns
// the even number of entries the pen uses (0 when it has no user dashes).
int ArcPenDeviceDashes(const _ARCPEN& pen, int dpi, DWORD dashes[12]);
// The GDI hatch of a pattern number 2..7, -1 for any other.
int StylePatternHatch(int pattern);
// Threshold of the transparent-brush dither at column x and line y (0..7).
int StyleDitherThreshold(int x, int y);
// True when the block is a packed DIB the drawing layers use (HxGdiDibUsable)
// with all its pixels inside the block.
bool StyleBlockUsableDib(const StyleBlock& block);

// Draws the polyline with the pen, then restores the previous pen and
// deletes this one; a null pen draws with the pen already selected.
void PolylineWithOwnPen(HDC dc, HPEN pen, const POINT* points, int count);

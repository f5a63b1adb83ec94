// The device measures of the pen and brush entries of a style table that
// the pen and brush compositions (draw/StylePenStroke, draw/StyleBrushPaint)
// and the other style painters share. The GDI objects of strokes and paints
// are the GDI canvas's (draw/GdiCanvas.h).
#pragma once

#include <cstdint>

#include "platform/gdi/GdiTypes.h"

struct _ARCPEN;
struct _POLBRUSH;
class StyleBlock;

// Flags of a brush entry's paint (BrushPaintFit::gdiFlags).
enum : int {
  kPolBrushTransparent = 1,  // solid brushes become the 8 x 8 dither pattern
  kPolBrushScaled = 2,       // hatch and pattern brushes grow with the resolution ratio
};

// The GDI description of the brush entry; always 1.
int PolBrushToLogBrush(const _POLBRUSH* brush, LOGBRUSH* out);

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

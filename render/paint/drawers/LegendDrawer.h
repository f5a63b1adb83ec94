// LegendDrawer: the legend of a palette (a style table) as a grid of items,
// each a sample cell with optional caption and key-range cells, under an
// optional title row and with optional grid lines, stretched over a device
// quadrilateral. The picture elements that show legends call it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gdi/GdiTypes.h"
#include "style/RenderParams.h"
#include "util/HxRecords.h"

class PaintCanvas;
struct PaintDrawContext;

inline int PaletteIdIndex(int32_t id) { return id & kPaletteIdIndexMask; }
inline int PaletteIdIsPen(int32_t id) { return (id & kPaletteIdPen) ? 1 : 0; }
inline int PaletteIdIsBrush(int32_t id) { return (id & kPaletteIdBrush) ? 1 : 0; }
inline int PaletteIdIsPntPat(int32_t id) { return (id & kPaletteIdPntPat) ? 1 : 0; }
inline int PaletteIdIsArrow(int32_t id) { return (id & kPaletteIdArrow) ? 1 : 0; }
inline int PaletteIdIsTextBox(int32_t id) { return (id & kPaletteIdTextBox) ? 1 : 0; }

// A text in the font and colour in the cell (l, t, r, b), vertically
// centred, at x = l or horizontally centred; with stretch a text too large is written smaller
// (not at all below 3 pixels).
void DrawLegendCellText(PaintCanvas& canvas, const std::u16string& text, int l, int t, int r, int b, bool stretch,
                        const LOGFONTW& font, COLORREF color, bool centre);

// The key-range text of an entry: the default text for the default entry,
// else " %7d" of one key or " %7d - %7d" of both.
std::u16string LegendRangeText(int32_t range0, int32_t range1, bool japanese);

// The legend of the palette over the device corners (lower left, upper left,
// upper right, lower right; drawn upright); level is the picture's level.
// A slave legend (slaveFlags 0 or more: bit 0 usage counts in the captions,
// bit 1 entries without uses too) shows no arrows or text boxes. 0 when
// nothing was drawn.
int DrawPaletteLegend(const PaintDrawContext& ctx, RenderParams* palette, const _FPOINT corners[4], int level,
                      int slaveFlags = -1);

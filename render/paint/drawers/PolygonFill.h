// The fill of the accumulated polygon rings: the layer's pass's policy of
// the area drawer (AreaSymbolDrawers.h), in the pen the pass holds in the
// device context, its brush fitted as the view's resolution and the
// settings ask, its aurora bands as wide as the map ratio makes them.
#pragma once

#include "platform/gdi/GdiTypes.h"
#include "platform/win/WinTypes.h"
#include "render/paint/drawers/PaintDrawContext.h"

struct PolFillState;

// Fills the closed rings (counts[i] points each) by the even-odd rule and
// outlines them with the pen selected in the device context; 1
// when something was drawn, 0 for a hollow brush or one outside its scale range.
int FillPolygonRings(const PaintDrawContext& ctx, const PolFillState& state, const POINT* points, const INT* counts,
                     int rings);

// The device width of an aurora fill band: AuroraWidth mm at dpi, rounded,
// times ratio unless the entry's size is fixed; at least 1.
int PolAuroraWidth(float auroraWidthMm, int sizeFix, int dpi, double ratio);

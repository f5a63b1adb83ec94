// Plain pixel moves between descriptors: region copies (overlap-safe),
// palette copies and palette expansion to blue-green-red bytes.
#pragma once

#include "image/RasterDesc.h"

int RasterCopy(RASTERDESC* src, RASTERDESC* dst);
int RasterCopyPixels(RASTERDESC* src, RASTERDESC* dst);
void RasterCopyPalette(const RASTERDESC* src, RASTERDESC* dst);
// count indices at the start of buf become 3 * count bytes (blue, green, red).
void PaletteExpandRow(BYTE* buf, int count, const RGBQUAD* palette);
int RasterPaletteTo24(RASTERDESC* src, RASTERDESC* dst);
int RasterRegionsOverlap(const RASTERDESC* a, const RASTERDESC* b);

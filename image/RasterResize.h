// Scaling a source region onto a destination region: nearest neighbour by
// selection masks, bilinear in 15-bit fixed point, box averages for reductions.
#pragma once

#include "image/RasterDesc.h"
#include "image/RasterProgress.h"

#include <vector>

// mode 0 nearest, any other value interpolating; progress may be null.
int RasterResize(RASTERDESC* src, RASTERDESC* dst, int mode, RasterProgress progress);
int RasterResizeNearest(RASTERDESC* src, RASTERDESC* dst);
// Bit i is set when ceil((i + 1) lo / hi) > ceil(i lo / hi), over max(a, b) bits.
std::vector<bool> RasterSelectionMask(int destLength, int sourceLength);

// The names the other half of the library calls these by.
inline int RasterResample(RASTERDESC* src, RASTERDESC* dst, int mode, RasterProgress progress) {
  return RasterResize(src, dst, mode, progress);
}
// Resamples the whole source DIB into the whole destination DIB.
int ResizeDib(const BITMAPINFOHEADER* src, BITMAPINFOHEADER* dst, int mode, RasterProgress progress);

// Reduction of 16-bit samples (16-bit grey, 48- and 64-bit colour) to 8
// bits each, in a packed DIB allocated with malloc.
#pragma once

#include "platform/win/WinTypes.h"

class HxProgress;

// 16-bit grey becomes 8-bit grey with a 256-entry grey palette, 48 bits 24
// and 64 bits 32 (samples red, green, blue[, alpha] become blue, green,
// red[, alpha]). Flag bit 0 stretches by the largest colour sample (else
// the high byte is kept; 16-bit grey shifts by significantBits - 8), bit 1
// equalises the 8- or 24-bit result's histogram. Returns the block, which
// may have moved (a small 16-bit image grows by its palette): the owner
// takes the returned pointer in place of its own. `converted` gets 1 when
// the DIB was converted, 0 for another depth (the block untouched); when
// the growth cannot be had the old block comes back unchanged with 0.
BITMAPINFOHEADER* ReduceDibSampleDepth(BITMAPINFOHEADER* dib, int significantBits, int flags, HxProgress* progress,
                                       int* converted = nullptr);

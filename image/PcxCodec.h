// PCX files: 1-, 4-, 8-bit, 16-colour planar and 24-bit planar read; 1-, 4-
// and 8-bit images written with one plane. No shared state.
#pragma once

#include "image/RasterDesc.h"
#include "image/RasterProgress.h"

// resolution (optional): the smaller of the header's two resolutions.
int LoadPcxFromFile(const char16_t* path, RASTERDESC* desc, int* resolution, RasterProgress progress);
// resolution (optional) goes into both fields; 640 x 480 without one.
int SavePcxToFile(const char16_t* path, const BITMAPINFOHEADER* dib, const int* resolution, RasterProgress progress);

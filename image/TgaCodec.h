// Truevision TGA files: colour-mapped, true-colour and grey, plain or
// run-length encoded, read into 8- or 24-bit DIBs; 24-bit images written
// with a version 2 footer. No shared state.
#pragma once

#include "image/RasterDesc.h"
#include "image/RasterProgress.h"

int LoadTgaFromFile(const char16_t* path, RASTERDESC* desc, RasterProgress progress);
int SaveTgaToFile(const char16_t* path, const BITMAPINFOHEADER* dib, RasterProgress progress, int rle);

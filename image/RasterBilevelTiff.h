// 1-bit pictures as TIFF files with CCITT group 4 compression, over libtiff:
// the form in which style pictures of 1 bit per pixel are kept beside a
// document's XML. Black-and-white palettes are written as such (min-is-black
// or min-is-white); any other two colours as a palette image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/WinTypes.h"

// Writes a packed 1-bit DIB (bottom-up or top-down); false for any other DIB
// or when the file cannot be written, and then no file is left at the path.
bool SaveBilevelTiff(const BITMAPINFOHEADER* dib, const std::u16string& path);
// Reads a TIFF of one 1-bit sample per pixel (any compression libtiff
// decodes) as a bottom-up packed DIB with a two-entry palette; false for
// other TIFF files, damaged ones and pictures over the size limit.
bool LoadBilevelTiff(const std::u16string& path, std::vector<uint8_t>& dib);
// The number of pages (image directories) of a TIFF file; 0 when it cannot
// be read.
int TiffPageCount(const std::u16string& path);

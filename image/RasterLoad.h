// The codec library's loader of a whole picture file into a packed DIB.
#pragma once

#include "image/RasterDesc.h"

// The picture of the file, decoded by the driver its first bytes name, else
// the driver of its extension (image/ImageDrivers.h: PNG, GIF, JPEG, BMP and
// DIB, TIFF, PCX, TGA); the caller frees the DIB with free(). Null for a file
// no such driver reads or a failed decode.
BITMAPINFOHEADER* LoadImageByExtension(const char16_t* path);

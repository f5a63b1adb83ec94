// Picks a decoder by the file's extension and hands back the packed DIB.
#pragma once

#include "image/RasterDesc.h"

// ".gif", ".pcx", ".tga", ".png", ".bmp" and ".dib" (any case), and the
// extensions of registered decoders; the caller frees the DIB with free().
// Null for an unknown extension (the file is not opened) or a failed decode.
BITMAPINFOHEADER* LoadImageByExtension(const char16_t* path);

// A decoder for more extensions (the JPEG and TIFF codecs register theirs at
// start-up): (path, descriptor out) -> 0 or a negative code.
using RasterFileDecoder = int (*)(const char16_t* path, RASTERDESC* desc);
void RasterRegisterDecoder(const char16_t* extension, RasterFileDecoder decoder);

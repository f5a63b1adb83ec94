// The image library's own codecs as the utility library's image-file codecs
// (EngineServices::WicCodecs): PNG, JPEG, TIFF, BMP and GIF streams become
// packed 24- or 32-bit bitmaps (palette images widened to 24 bits) with the
// file's resolution in pixels a metre, and back, the bitmap's resolution
// written into the file. An icon file decodes its first image to 32 bits, the
// AND mask as alpha.
#pragma once

#include "util/HxWicImage.h"

// The codecs; they live as long as the process.
const HxWicCodecs& RasterWicCodecs();

// The image library's own codecs as the utility library's image-file codecs
// (EngineServices::WicCodecs): PNG, BMP and GIF streams become packed 24- or
// 32-bit bitmaps and back.
#pragma once

#include "util/HxWicImage.h"

// The codecs; they live as long as the process.
const HxWicCodecs& RasterWicCodecs();

// The JPEG decoder proper: header pass, frame checks, entropy decoding of
// sequential, multi-scan and progressive frames, IDCT, upsampling, colour
// conversion and writing into a descriptor it allocates.
#pragma once

#include "image/JpegReader.h"
#include "image/RasterProgress.h"

// Decodes the reader's data into desc (allocated here at the image's size).
// The reader keeps the header values and the detail code for the caller.
int JpegDecodeStream(JpegReader& reader, RASTERDESC* desc, RasterProgress progress);

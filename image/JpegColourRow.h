// Row colour conversions of the JPEG codec: libjpeg's integer YCbCr
// equations (the decoder's as truncating-divide tables, see JpegColour),
// eight pixels at a time with a scalar tail. Pixels are stored B, G, R. The
// encoder's chroma downsampling goes the same way.
#pragma once

#include "image/JpegSimd.h"

#include <cstdint>

void JpegYccToBgrRow(JpegPath path, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int n, uint8_t* bgr);
void JpegBgrToYccRow(JpegPath path, const uint8_t* bgr, int n, uint8_t* y, uint8_t* cb, uint8_t* cr);
// 2 x 2 average of rows r0 and r1 into n samples, with the bias 1, 2, 1, 2 ...
// along the row (libjpeg's alternating rounding).
void JpegDownsampleRow(JpegPath path, const uint8_t* r0, const uint8_t* r1, int n, uint8_t* out);

// The same conversion in two steps for chroma at half the width: the red,
// green and blue offsets of n chroma samples (what the Y sample adds), then a
// row of n pixels where pixel x takes the offsets of chroma sample x / 2.
void JpegChromaOffsets(JpegPath path, const uint8_t* cb, const uint8_t* cr, int n, int32_t* red, int32_t* green,
                       int32_t* blue);
void JpegYPlusHalfOffsetsRow(JpegPath path, const uint8_t* y, const int32_t* red, const int32_t* green,
                             const int32_t* blue, int n, uint8_t* bgr);

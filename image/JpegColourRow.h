// Row colour conversions of the JPEG codec: libjpeg's integer YCbCr
// equations (the decoder's as truncating-divide tables, see JpegColour),
// eight pixels at a time with a scalar tail. Pixels are stored B, G, R.
#pragma once

#include "image/JpegSimd.h"

#include <cstdint>

void JpegYccToBgrRow(JpegPath path, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int n, uint8_t* bgr);
void JpegBgrToYccRow(JpegPath path, const uint8_t* bgr, int n, uint8_t* y, uint8_t* cb, uint8_t* cr);

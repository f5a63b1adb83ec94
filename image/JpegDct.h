// The 8 x 8 integer DCT pair of the JPEG codec: Loeffler, Ligtenberg and
// Moschytz in 13-bit fixed point (the "islow" transform of libjpeg).
#pragma once

#include <cstdint>

// Dequantises coef (natural order) by quant and writes the 8 x 8 samples,
// level-shifted and clamped, at out with the given row stride.
void JpegIdct(const int16_t* coef, const uint16_t* quant, uint8_t* out, int stride);
// Forward transform of 8 x 8 samples (stride between rows); the results are
// eight times the true coefficients, natural order.
void JpegFdct(const uint8_t* in, int stride, int32_t* out);

// The 8 x 8 integer DCT pair of the JPEG codec: Loeffler, Ligtenberg and
// Moschytz in 13-bit fixed point (the "islow" transform of libjpeg).
#pragma once

#include "image/JpegSimd.h"

#include <cstdint>

// Dequantises coef (natural order) by quant and writes the 8 x 8 samples,
// level-shifted and clamped, at out with the given row stride.
void JpegIdct(const int16_t* coef, const uint16_t* quant, uint8_t* out, int stride);
// Forward transform of 8 x 8 samples (stride between rows); the results are
// eight times the true coefficients, natural order.
void JpegFdct(const uint8_t* in, int stride, int32_t* out);

// The transforms on a chosen code path, for tests that hold the paths to the
// same results (JpegIdct and JpegFdct take JpegBestPath). The inverse
// transform computes in 32 bits and turns to JpegIdctWide (64 bits
// throughout) for a block whose values could overflow 32 bits, so every path
// gives the samples of JpegIdctWide.
void JpegIdctOn(JpegPath path, const int16_t* coef, const uint16_t* quant, uint8_t* out, int stride);
void JpegFdctOn(JpegPath path, const uint8_t* in, int stride, int32_t* out);
void JpegIdctWide(const int16_t* coef, const uint16_t* quant, uint8_t* out, int stride);

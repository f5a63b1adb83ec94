// The 8 x 8 integer DCT pair of the JPEG codec: Loeffler, Ligtenberg and
// Moschytz in 13-bit fixed point (the "islow" transform of libjpeg).
#pragma once

#include "image/JpegSimd.h"

#include <cstdint>

// Dequantises coef (natural order) by quant and writes the 8 x 8 samples,
// level-shifted and clamped, at out with the given row stride.
void JpegIdct(const int16_t* coef, const uint16_t* quant, uint8_t* out, int stride);
// JpegIdct of a block whose AC coefficients are all zero: its 64 samples
// are one value.
void JpegIdctDc(int16_t dc, uint16_t quant, uint8_t* out, int stride);
// Forward transform of 8 x 8 samples (stride between rows); the results are
// eight times the true coefficients, natural order.
void JpegFdct(const uint8_t* in, int stride, int32_t* out);

// The transforms on a chosen code path, for tests that hold the paths to the
// same results (JpegIdct and JpegFdct take JpegBestPath). The portable
// inverse transform is JpegIdctWide (64 bits throughout); the AVX2 one
// computes in 32-bit lanes and turns to JpegIdctWide for a block whose values
// could overflow 32 bits, so both give the same samples.
void JpegIdctOn(JpegPath path, const int16_t* coef, const uint16_t* quant, uint8_t* out, int stride);
void JpegFdctOn(JpegPath path, const uint8_t* in, int stride, int32_t* out);
void JpegIdctWide(const int16_t* coef, const uint16_t* quant, uint8_t* out, int stride);
// The inverse transform of a path as a function, for loops that take it once.
using JpegIdctFunction = void (*)(const int16_t* coef, const uint16_t* quant, uint8_t* out, int stride);
// knownAc: for blocks known to hold AC coefficients, no look for a block of
// DC alone first (such a block still gets its samples).
JpegIdctFunction JpegIdctOf(JpegPath path, bool knownAc = false);

// Quantisation by the divisors d (natural order, 8..32,767): q = (|c| + d / 2)
// / d with the sign of c, the division a multiply by ceil(2^32 / d).
struct JpegQuantiser {
  uint16_t div[64];
  uint64_t recip[64];
  uint16_t half16[64];       // d / 2; the same division in 16-bit lanes: a multiply and a shift
  uint16_t mul16[64];
  uint16_t shift16[64];
};
void JpegQuantiserInit(JpegQuantiser* q, const uint16_t div[64]);
// Quantises 64 transform results into out; returns the mask of the non-zero
// results (bit i for natural index i).
uint64_t JpegQuantise(const JpegQuantiser& q, const int32_t* dct, int16_t* out);
uint64_t JpegQuantiseOn(JpegPath path, const JpegQuantiser& q, const int32_t* dct, int16_t* out);
// JpegFdct then JpegQuantise in one go, on the given path.
uint64_t JpegFdctQuantise(JpegPath path, const uint8_t* in, int stride, const JpegQuantiser& q, int16_t* out);
// The same mask of any block.
uint64_t JpegNonZeroMask(const int16_t* blk);

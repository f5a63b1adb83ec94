// The JPEG encoder: JFIF 1.02 files, baseline with the standard Huffman
// tables, sequential with optimal tables, or progressive; 4:2:0 YCbCr for
// colour, one component for grey; an optional JFXX thumbnail.
#pragma once

#include "image/JpegCodec.h"
#include "image/JpegSimd.h"
#include "image/RasterIo.h"

#include <cstdint>

// Quantisation divisors (8 x table value, natural order) of one quality;
// returns 1 when a table holds values above 255 (a 16-bit table).
int JpegQualityTable(int quality, const uint8_t* base, uint16_t divisors[64]);

// The magnitudes of a block's 64 values shifted right by al (0 to 13) into
// absv, and the mask of the non-zero ones (bit k for value k), on a code
// path the processor has.
uint64_t JpegMagnitudesOn(JpegPath path, const int16_t* blk, int al, uint16_t absv[64]);

// Encodes desc's region into out. detail receives the detail code; the coding
// mode used (0 baseline, 1 progressive, 2 optimal tables) goes to codingMode.
int JpegEncodeStream(RasterStream& out, RASTERDESC* desc, int quality, int mode, RasterProgress progress,
                     const JpegSaveSettings& settings, int* detail, int* codingMode);

// Tables and small pieces the JPEG decoder and encoder share: zigzag order,
// the T.81 Annex K quantisation and Huffman tables, Huffman table building
// (Annex C, F.2.2.3 and K.2), the decoder's colour and range-limit tables, and
// the codec's result and detail codes.
#pragma once

#include <array>
#include <cstdint>

// Results of the JPEG codec beyond the library's shared codes.
enum JpegResult : int {
  JPEG_ENOTHUMB = -15,     // no thumbnail; end of image where a scan was expected
  JPEG_EBADSTREAM = -43,   // not a stream this codec reads (see the detail code)
  JPEG_EDECODE = -62,      // failure while decoding (see the detail code)
  JPEG_ETHUMB = -70,       // thumbnail to write unusable
  JPEG_ETOOLARGE = -73,    // image to encode wider or higher than 65,535
};

// Detail codes, kept as the last error.
enum JpegDetail : int {
  JPEG_D_PRECISION = -100,
  JPEG_D_EOD = -101,
  JPEG_D_READ = -104,
  JPEG_D_HUFFCODE = -105,
  JPEG_D_COMPONENT = -106,
  JPEG_D_BLOCKS = -107,
  JPEG_D_NCOMP = -109,
  JPEG_D_FRAMETYPE = -110,
  JPEG_D_SCAN = -113,
  JPEG_D_MEMFLUSH = -114,
  JPEG_D_FILEFLUSH = -115,
};

// Raised inside the codec and caught where a call turns it into its result.
struct JpegFailure {
  int detail;
};

extern const uint8_t kJpegZigzag[64 + 16];   // zigzag position -> natural index (padded with 63)
// Zigzag-order mask of a block from its natural-order mask, a byte (one row
// of the block) at a time: kJpegZigzagMask[row][bits of the row].
extern const std::array<std::array<uint64_t, 256>, 8> kJpegZigzagMask;
inline uint64_t JpegZigzagOrder(uint64_t natural) {
  uint64_t zigzag = 0;
  for (int r = 0; r < 8; ++r) zigzag |= kJpegZigzagMask[r][(natural >> (8 * r)) & 0xFF];
  return zigzag;
}
extern const uint8_t kJpegBaseLuma[64];      // Table K.1, natural order
extern const uint8_t kJpegBaseChroma[64];    // Table K.2, natural order
extern const uint8_t kJpegDcLumaBits[17];    // Tables K.3 to K.6: counts at [1..16], then symbols
extern const uint8_t kJpegDcLumaVals[12];
extern const uint8_t kJpegDcChromaBits[17];
extern const uint8_t kJpegDcChromaVals[12];
extern const uint8_t kJpegAcLumaBits[17];
extern const uint8_t kJpegAcLumaVals[162];
extern const uint8_t kJpegAcChromaBits[17];
extern const uint8_t kJpegAcChromaVals[162];

// One Huffman table: the counts and symbols as stored, plus the arrays of
// either direction.
struct JpegHuffTable {
  uint8_t bits[17] = {};     // codes of each length 1..16
  uint8_t vals[256] = {};    // symbols in code order
  int count = 0;             // symbols
  bool defined = false;      // built from a stream's definition or a standard table
  // Decoder: 8-bit lookahead (length 0 = longer code) and F.2.2.3 arrays.
  uint8_t lookLen[256] = {};
  uint8_t lookSym[256] = {};
  // Decoder, AC tables: what the next 10 bits hold when a code and its value
  // bits fit in them: value << 16 | end of block << 10 | run << 6 | bits
  // taken (at most 10: the low six bits are the count a shift takes); when
  // only the code fits: size << 12 | kJpegFastCode | run << 6 | code length,
  // the value bits still to be taken after the code; 0 for a longer code.
  int32_t fastAc[1024] = {};
  int32_t maxcode[18] = {};
  int32_t valoff[17] = {};   // valptr - mincode
  // Encoder: code and length per symbol.
  uint16_t code[256] = {};
  uint8_t size[256] = {};
};

// Builds both directions from bits/vals; false when the counts describe no
// valid code (more than 256 symbols or a length overflowing its code space).
bool JpegBuildHuffTable(JpegHuffTable* t);
constexpr int kJpegFastBits = 10;
constexpr int32_t kJpegFastEob = 1 << 10;
constexpr int32_t kJpegFastCode = 1 << 11;
// Loads one of the standard tables and builds it.
void JpegStdHuffTable(JpegHuffTable* t, const uint8_t* bits, const uint8_t* vals, int count);
// T.81 K.2: optimal code lengths from symbol frequencies (freq[256] is
// overwritten by the reserved symbol); fills bits/vals/count and builds.
void JpegOptimalTable(JpegHuffTable* t, int32_t freq[257]);

// Decoder colour tables (index x + 128 for x = -128..127) and range limit.
struct JpegColourTables {
  int16_t crToRed[256];
  int16_t cbToBlue[256];
  int32_t crToGreen[256];
  int32_t cbToGreen[256];
  uint8_t range[1408];   // clamp v in -256..1151 as range[256 + v]
};
const JpegColourTables& JpegColour();

/*
 * Supplies the constant tables of the codec and derives the Huffman and colour tables from them or
 * from caller data. Counts and symbols arrive through JpegStdHuffTable, or symbol frequencies
 * through JpegOptimalTable; both fill bits and vals and end in JpegBuildHuffTable, whose result
 * becomes the table's defined flag. That builder turns the counts into codes once, then fills the
 * encoder's arrays and the decoder's from the same codes, so the two directions agree. The colour
 * tables are built on the first call of JpegColour and shared from then on.
 */
#include "image/JpegTables.h"

#include <cstring>

// T.81 Figure A.6, padded so that a run past position 63 reads a harmless index.
const uint8_t kJpegZigzag[64 + 16] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13,
    6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31,
    39, 46, 53, 60, 61, 54, 47, 55, 62, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

// Inverts kJpegZigzag and spreads each row byte over its zigzag positions. Natural index 8 (row 1,
// bit 0) sits at zigzag position 2, so t[1][1] is 4.
const std::array<std::array<uint64_t, 256>, 8> kJpegZigzagMask = [] {
  std::array<uint8_t, 64> pos{};
  // Stops at 64: the padding entries would overwrite the position of index 63.
  for (int k = 0; k < 64; ++k) pos[kJpegZigzag[k]] = static_cast<uint8_t>(k);
  std::array<std::array<uint64_t, 256>, 8> t{};
  for (int r = 0; r < 8; ++r)
    for (int b = 0; b < 256; ++b)
      for (int j = 0; j < 8; ++j)
        if (b & (1 << j)) t[r][b] |= uint64_t{1} << pos[8 * r + j];
  return t;
}();

const uint8_t kJpegBaseLuma[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,  14, 13, 16, 24, 40,  57,
    69, 56, 14, 17, 22,  29,  51,  87,  80, 62, 18, 22, 37,  56,  68,  109, 103, 77, 24, 35, 55, 64,
    81, 104, 113, 92, 49, 64, 78, 87,  103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};

const uint8_t kJpegBaseChroma[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Entry 0 is unused, and the counts must add up to the length of the symbol list: here 1 + 5 + 6 x
// 1 = 12.
const uint8_t kJpegDcLumaBits[17] = {0, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
const uint8_t kJpegDcLumaVals[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const uint8_t kJpegDcChromaBits[17] = {0, 0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
const uint8_t kJpegDcChromaVals[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
// 37 codes of up to 15 bits and 0x7d = 125 of 16 bits make the 162 symbols.
const uint8_t kJpegAcLumaBits[17] = {0, 0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
const uint8_t kJpegAcLumaVals[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
    0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
    0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
    0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
    0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
    0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
    0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
    0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
const uint8_t kJpegAcChromaBits[17] = {0, 0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
const uint8_t kJpegAcChromaVals[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
    0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1,
    0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36,
    0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
    0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a,
    0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba,
    0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
    0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

// Annex C (Figures C.1 to C.3) and the F.2.2.3 decoding arrays.
bool JpegBuildHuffTable(JpegHuffTable* t) {
  uint8_t sizes[257];
  uint16_t codes[257];
  int n = 0;
  for (int l = 1; l <= 16; ++l) {
    for (int i = 0; i < t->bits[l]; ++i) {
      // A 257th code would run past vals, so it is refused before the table is touched.
      if (n >= 256) return false;
      sizes[n++] = static_cast<uint8_t>(l);
    }
  }
  t->count = n;
  uint32_t code = 0;
  int si = n ? sizes[0] : 0;
  // Codes of one length count upwards; going to the next length appends a zero bit. With the DC
  // luma counts, length 2 gets 00, length 3 gets 010 to 110, and length 4 starts at 1110.
  for (int k = 0; k < n;) {
    while (k < n && sizes[k] == si) {
      codes[k++] = static_cast<uint16_t>(code);
      ++code;
    }
    // At this point code is one past the last one given out, so equality means the length is
    // exactly full and is still valid.
    if (code > (1u << si)) return false;  // more codes than the length allows
    code <<= 1;
    ++si;
  }
  std::memset(t->size, 0, sizeof t->size);
  std::memset(t->code, 0, sizeof t->code);
  // Symbols without a code keep size 0. A symbol listed twice keeps its later code here.
  for (int k = 0; k < n; ++k) {
    t->code[t->vals[k]] = codes[k];
    t->size[t->vals[k]] = sizes[k];
  }
  int p = 0;
  for (int l = 1; l <= 16; ++l) {
    if (t->bits[l]) {
      // Makes vals[code + valoff[l]] the symbol of a code of length l. For DC luma length 3, p is
      // 1 and the first code 2, so valoff is -1 and code 6 gives vals[5].
      t->valoff[l] = p - codes[p];
      p += t->bits[l];
      t->maxcode[l] = codes[p - 1];
    } else {
      // No code is as low as -1, so a comparison with maxcode never accepts an unused length.
      t->maxcode[l] = -1;
    }
  }
  // Larger than any 17-bit value, so a search that lengthens the code while it exceeds maxcode
  // ends here.
  t->maxcode[17] = 0xFFFFF;
  std::memset(t->lookLen, 0, sizeof t->lookLen);
  std::memset(t->lookSym, 0, sizeof t->lookSym);
  // Sizes ascend, so the loop may stop at the first longer code. Each code fills every index that
  // starts with it: 010 has shift 5 and fills 64 to 95.
  for (int k = 0; k < n && sizes[k] <= 8; ++k) {
    const int shift = 8 - sizes[k];
    const int first = codes[k] << shift;
    for (int j = 0; j < (1 << shift); ++j) {
      t->lookLen[first + j] = sizes[k];
      t->lookSym[first + j] = t->vals[k];
    }
  }
  std::memset(t->fastAc, 0, sizeof t->fastAc);
  for (int k = 0; k < n && sizes[k] <= kJpegFastBits; ++k) {
    const int len = sizes[k];
    const int run = t->vals[k] >> 4, size = t->vals[k] & 15;
    // The code fits in the window but its value bits do not, so the entry can carry only their
    // number.
    const bool codeOnly = size && len + size > kJpegFastBits;
    const int free = kJpegFastBits - len;
    for (int j = 0; j < (1 << free); ++j) {
      // Stands unchanged for run 15 with size 0, which has no value bits. The length is at least
      // 1, so a filled entry is never 0.
      int32_t e = run << 6 | len;
      if (codeOnly) {
        e |= size << 12 | kJpegFastCode;
      } else if (size == 0 && run != 15) {
        e = kJpegFastEob | len;
      } else if (size) {
        // Takes the value bits right after the code. A leading 0 bit means a negative value: with
        // size 2, 01 gives 1 - 4 + 1 = -2 and 10 gives 2.
        const int bits = (j >> (free - size)) & ((1 << size) - 1);
        const int value = bits < (1 << (size - 1)) ? bits - (1 << size) + 1 : bits;
        // Shifted as unsigned because value may be negative; the sign lands in the top half of the
        // entry.
        e = static_cast<int32_t>(static_cast<uint32_t>(value) << 16) | run << 6 | (len + size);
      }
      t->fastAc[(codes[k] << free) | j] = e;
    }
  }
  return true;
}

void JpegStdHuffTable(JpegHuffTable* t, const uint8_t* bits, const uint8_t* vals, int count) {
  std::memcpy(t->bits, bits, 17);
  std::memcpy(t->vals, vals, static_cast<size_t>(count));
  t->defined = JpegBuildHuffTable(t);
}

// T.81 K.2 with a reserved symbol 256 so that no real code is all ones.
void JpegOptimalTable(JpegHuffTable* t, int32_t freq[257]) {
  constexpr int kMaxLen = 64;
  int bits[kMaxLen + 1] = {};
  int codesize[257] = {};
  int others[257];
  for (int& o : others) o = -1;
  int64_t f[257];
  // Widened to 64 bits so that the sums of merged frequencies cannot overflow.
  for (int i = 0; i < 257; ++i) f[i] = freq[i];
  f[256] = 1;
  for (;;) {
    int c1 = -1;
    int64_t v = INT64_MAX;
    for (int i = 0; i <= 256; ++i) {
      // The <= takes the highest index among equals, so symbol 256 goes before real symbols that
      // also occur once.
      if (f[i] && f[i] <= v) { v = f[i]; c1 = i; }
    }
    int c2 = -1;
    v = INT64_MAX;
    for (int i = 0; i <= 256; ++i) {
      if (f[i] && f[i] <= v && i != c1) { v = f[i]; c2 = i; }
    }
    // One tree is left. Without any frequencies that is symbol 256 alone, all sizes stay 0 and an
    // empty table is built.
    if (c2 < 0) break;
    f[c1] += f[c2];
    f[c2] = 0;
    // Merging puts every symbol of both trees one bit deeper. The others links chain a tree's
    // symbols; c1 walks to the end of its chain, where c2's chain is attached.
    ++codesize[c1];
    while (others[c1] >= 0) { c1 = others[c1]; ++codesize[c1]; }
    others[c1] = c2;
    ++codesize[c2];
    while (others[c2] >= 0) { c2 = others[c2]; ++codesize[c2]; }
  }
  for (int i = 0; i <= 256; ++i) {
    if (codesize[i]) bits[codesize[i] < kMaxLen ? codesize[i] : kMaxLen]++;
  }
  // Figure K.3: bring every length down to 16 or less.
  for (int i = kMaxLen; i > 16; --i) {
    // Two codes of length i give way to their common prefix at i - 1, and a code at j is split
    // into two at j + 1. With bits[17] = 2 and bits[15] = 1, the result is three codes of length
    // 16: the same number of symbols in the same code space.
    while (bits[i] > 0) {
      int j = i - 2;
      while (bits[j] == 0) --j;
      bits[i] -= 2;
      bits[i - 1]++;
      bits[j + 1] += 2;
      bits[j]--;
    }
  }
  int i = 16;
  while (i > 0 && bits[i] == 0) --i;
  if (i > 0) bits[i]--;  // the reserved symbol's code
  std::memset(t->bits, 0, sizeof t->bits);
  for (int l = 1; l <= 16; ++l) t->bits[l] = static_cast<uint8_t>(bits[l]);
  int p = 0;
  // Orders symbols by their length before the limiting, and bits then hands out the final lengths
  // in that order, so rarer symbols never get shorter codes. Symbol 256 is left out.
  for (int l = 1; l <= kMaxLen; ++l) {
    for (int j = 0; j <= 255; ++j) {
      if (codesize[j] == l) t->vals[p++] = static_cast<uint8_t>(j);
    }
  }
  t->defined = JpegBuildHuffTable(t);
}

namespace {
JpegColourTables MakeColourTables() {
  JpegColourTables c{};
  for (int i = 0; i < 256; ++i) {
    const int x = i - 128;
    // Fixed point with 16 fraction bits. The division truncates towards zero: x = -128 gives -178,
    // where a right shift would give -179.
    c.crToRed[i] = static_cast<int16_t>((91881 * x + 32768) / 65536);
    c.cbToBlue[i] = static_cast<int16_t>((116130 * x + 32768) / 65536);
    // The green parts stay scaled by 65536 and are meant to be added before scaling down; only
    // this one carries the rounding half, so the sum is rounded once.
    c.crToGreen[i] = 32768 - 46802 * x;
    c.cbToGreen[i] = -22554 * x;
  }
  std::memset(c.range, 0, sizeof c.range);
  for (int i = 0; i < 256; ++i) c.range[256 + i] = static_cast<uint8_t>(i);
  // Covers v = 256 to 639. From 640 up the entries equal those of v - 1024 clamped: 0 up to 1023,
  // then 0 to 127.
  std::memset(c.range + 512, 255, 384);
  for (int i = 0; i < 128; ++i) c.range[1280 + i] = static_cast<uint8_t>(i);
  return c;
}
}  // namespace

const JpegColourTables& JpegColour() {
  // A function-local static, so simultaneous first calls still build it once.
  static const JpegColourTables tables = MakeColourTables();
  return tables;
}

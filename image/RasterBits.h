// Row routines on bit-aligned pixels (most significant bit first, as in a
// 1-bit DIB) and the PackBits run-length codec of TIFF.
#pragma once

#include <cstdint>

// Copies count bits from bit (offset mod 8) of *row into buf from its bit 0,
// clearing the bits after the last one in the buffer's last byte.
void BitRowExtract(uint8_t* buf, const uint8_t* row, int offset, int count);
// Writes count bits from bit 0 of buf into *row from bit (offset mod 8),
// keeping the row's other bits.
void BitRowInsert(uint8_t* row, const uint8_t* buf, int offset, int count);
// Sets bits [first, first + length) of row to 1, cut at width bits.
void BitRunSet(int first, uint8_t* row, int length, int width);
// Clears count bits from bit (offset mod 8) of *row.
void BitRowClear(uint8_t* row, int offset, int count);
// Lengths of the runs of equal bytes among count bytes, then a 0.
void RunLengths(const uint8_t* src, uint8_t* out, int count);
int PackBitsEncode(uint8_t* dst, const uint8_t* src, int count);
// Decodes until count bytes were produced; returns the source bytes consumed.
// srcSize bounds the source (reading stops at it).
int PackBitsDecode(uint8_t* dst, const uint8_t* src, int count, int srcSize);

// Names the other half of the library calls these by.
inline void RasterGetBitsRow(uint8_t* dst, const uint8_t* row, int offset, int count) {
  BitRowExtract(dst, row, offset, count);
}
inline void RasterPutBitsRow(uint8_t* row, const uint8_t* src, int offset, int count) {
  BitRowInsert(row, src, offset, count);
}
void SwapRgb24(uint8_t* bytes, int pixels);

// What the PNG writer and reader share: chunk CRCs, Adam7 passes, the
// filters and the calling thread's detail code. Internal to the codec library.
#pragma once

#include <cstddef>
#include <cstdint>

namespace png {

extern const uint8_t kSignature[8];

struct Pass {
  int colStart, colStep, rowStart, rowStep;
};
extern const Pass kAdam7[7];
constexpr Pass kNoInterlace{0, 1, 0, 1};

inline int PassWidth(const Pass& p, int width) {
  return width > p.colStart ? (width - p.colStart + p.colStep - 1) / p.colStep : 0;
}
inline bool RowInPass(const Pass& p, int row) {
  return row >= p.rowStart && (row - p.rowStart) % p.rowStep == 0;
}

void SetDetail(int detail);

inline uint32_t Be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
inline void PutBe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}
// The Paeth predictor of left a, above b and upper left c: whichever is
// nearest to a + b - c, preferring a, then b. Selects instead of branches.
inline uint8_t Paeth(int a, int b, int c) {
  const int pa = b - c < 0 ? c - b : b - c;  // |p - a|
  const int pb = a - c < 0 ? c - a : a - c;  // |p - b|
  const int pc = a + b - 2 * c < 0 ? 2 * c - a - b : a + b - 2 * c;
  const int bOrC = pb <= pc ? b : c;
  return uint8_t(pa <= pb && pa <= pc ? a : bOrC);
}

// Undoes the filter of one row in place: row[0] is the filter type, the n
// bytes after it the filtered row; prior is the unfiltered row above (zeros
// for the first row of a pass); bpp the bytes per whole pixel, at least 1.
// Unknown filter types leave the row as it is.
void Unfilter(uint8_t* row, const uint8_t* prior, size_t n, int bpp);

}  // namespace png

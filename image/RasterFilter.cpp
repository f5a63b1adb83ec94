/*
 * Applies 3 x 3 neighbourhood filters to the area two raster descriptors have in common. Each
 * public filter pairs a row function with an optional context and passes them to Run, which sends
 * palette images through RasterOnTrueColour and the rest straight to RasterFilter3x3. That
 * function copies the source into the destination and then filters it in place, keeping three
 * unfiltered rows in a buffer. The outermost rows and pixels keep their copied values.
 */
#include "image/RasterFilter.h"

#include "image/RasterCopy.h"
#include "image/RasterPalette.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

inline BYTE Clamp(int v) { return static_cast<BYTE>(std::clamp(v, 0, 255)); }

// Nine values of byte k's neighbourhood, in the order of the kernel offsets.
inline void Neighbours(const BYTE* mid, int k, int b, int d, int v[9]) {
  const BYTE* p = mid + k;
  v[0] = p[-d - b];
  v[1] = p[-d];
  v[2] = p[-d + b];
  v[3] = p[-b];
  v[4] = p[0];
  v[5] = p[b];
  v[6] = p[d - b];
  v[7] = p[d];
  v[8] = p[d + b];
}

// Runs value(v) over every byte but the first and last pixel, which are copied.
template <class Value>
void EachInner(int bits, const BYTE* mid, BYTE* out, int length, int distance, Value value) {
  const int b = bits / 8;
  std::memcpy(out, mid, b);
  std::memcpy(out + length - b, mid + length - b, b);
  int v[9];
  for (int k = b; k < length - b; ++k) {
    Neighbours(mid, k, b, distance, v);
    out[k] = Clamp(value(v));
  }
}

void MeanRow(int bits, const BYTE* mid, BYTE* out, int length, int distance, void*) {
  EachInner(bits, mid, out, length, distance, [](const int* v) {
    int s = 0;
    for (int i = 0; i < 9; ++i) s += v[i];
    return s / 9;
  });
}

void SharpenRow(int bits, const BYTE* mid, BYTE* out, int length, int distance, void* ctx) {
  // The centre weight decides what a flat area becomes. At value 100, weight 9 gives 900 - 800 =
  // 100 and keeps it, while weight 8 gives 0 and leaves only the edges.
  const int centre = *static_cast<const int*>(ctx) == 115 ? 9 : 8;
  EachInner(bits, mid, out, length, distance, [centre](const int* v) {
    int s = 0;
    for (int i = 0; i < 9; ++i)
      if (i != 4) s += v[i];
    return centre * v[4] - s;
  });
}

void MedianRow(int bits, const BYTE* mid, BYTE* out, int length, int distance, void*) {
  EachInner(bits, mid, out, length, distance, [](const int* v) {
    int w[9];
    std::copy(v, v + 9, w);
    // Puts the fifth smallest of nine at index 4, so a single 255 among eight 10s yields 10.
    std::nth_element(w, w + 4, w + 9);
    return w[4];
  });
}

void ConvolveRow(int bits, const BYTE* mid, BYTE* out, int length, int distance, void* ctx) {
  const int* kernel = static_cast<const int*>(ctx);
  EachInner(bits, mid, out, length, distance, [kernel](const int* v) {
    int64_t s = 0;
    for (int i = 0; i < 9; ++i) s += int64_t(kernel[i]) * v[i];
    // Narrowed to just outside the byte range before the cast, so large weights cannot wrap and
    // Clamp still ends at 0 or 255.
    return static_cast<int>(std::clamp<int64_t>(s / kernel[9], -1, 256));
  });
}

void SharpenHorizontalRow(int, const BYTE* mid, BYTE* out, int length, int, void*) {
  if (length <= 6) {
    std::memcpy(out, mid, length);
    return;
  }
  std::memcpy(out, mid, 3);
  std::memcpy(out + length - 3, mid + length - 3, 3);
  // Flat runs stay as they are, 300 - 200 = 100. At a step from 100 to 200 the sides become 0 and
  // 300, clamped to 255.
  for (int k = 3; k < length - 3; ++k) out[k] = Clamp(3 * mid[k] - mid[k - 3] - mid[k + 3]);
}

struct FilterCall {
  RasterFilterRowFn fn;
  void* context;
};

int FilterOp(RASTERDESC* src, RASTERDESC* dst, void* ctx) {
  const auto* c = static_cast<const FilterCall*>(ctx);
  return RasterFilter3x3(src, dst, c->fn, c->context);
}

int Run(RASTERDESC* src, RASTERDESC* dst, RasterFilterRowFn fn, void* context) {
  // Palette indices cannot be averaged: the mean of entries 3 and 9 is entry 6, an unrelated
  // colour. A null source goes on to RasterFilter3x3, which checks it.
  if (src && src->lpHeader && RasterIsPaletteColour(src)) {
    FilterCall call{fn, context};
    return RasterOnTrueColour(FilterOp, src, dst, &call);
  }
  return RasterFilter3x3(src, dst, fn, context);
}

}  // namespace

int RasterFilter3x3(RASTERDESC* src, RASTERDESC* dst, RasterFilterRowFn fn, void* context) {
  if (const int rc = RasterCheckDesc(src)) return rc;
  if (const int rc = RasterCheckDesc(dst)) return rc;
  const int bits = RasterBits(src);
  if (bits != RasterBits(dst)) return RASTER_EDEPTH;
  int cols = 0, rows = 0;
  RasterCommonSize(src, dst, &cols, &rows);
  // Two rows are accepted but have no inner row, so the result is the plain copy.
  if (rows < 2 || cols < 3) return RASTER_EBADDESC;
  if (const int rc = RasterCopy(src, dst)) return rc;
  const int length = cols * (bits / 8);
  // A row of 10 bytes takes 12 + 8 = 20. Row functions receive this as the distance to the rows
  // above and below.
  const int slot = ((length + 3) & ~3) + 8;
  std::vector<BYTE> area;
  try {
    area.assign(4 + 3 * static_cast<size_t>(slot) + static_cast<size_t>(slot), 0);
  } catch (const std::bad_alloc&) {
    return RASTER_ENOMEM;
  }
  BYTE* slots[3] = {area.data() + 4, area.data() + 4 + slot, area.data() + 4 + 2 * slot};
  BYTE* out = area.data() + 4 + 3 * static_cast<size_t>(slot);
  const size_t off = static_cast<size_t>(dst->nLeft) * (bits / 8);
  // Rows come from the destination, which still holds the source below the row being written.
  std::memcpy(slots[0], RasterRow(dst, dst->nTop) + off, length);
  std::memcpy(slots[1], RasterRow(dst, dst->nTop + 1) + off, length);
  for (int r = 1; r + 1 < rows; ++r) {
    std::memcpy(slots[2], RasterRow(dst, dst->nTop + r + 1) + off, length);
    fn(bits, slots[1], out, length, slot, context);
    std::memcpy(RasterRow(dst, dst->nTop + r) + off, out, length);
    // Moves the middle and lower rows up one slot. The ranges overlap, hence memmove.
    std::memmove(slots[0], slots[1], 2 * static_cast<size_t>(slot));
  }
  return RASTER_OK;
}

int RasterSmooth(RASTERDESC* src, RASTERDESC* dst) { return Run(src, dst, MeanRow, nullptr); }
int RasterSharpen(RASTERDESC* src, RASTERDESC* dst) {
  static int kSharpen = 115;
  return Run(src, dst, SharpenRow, &kSharpen);
}
int RasterEdges(RASTERDESC* src, RASTERDESC* dst) {
  static int kEdges = 111;
  return Run(src, dst, SharpenRow, &kEdges);
}
int RasterSharpenHorizontal(RASTERDESC* src, RASTERDESC* dst) { return Run(src, dst, SharpenHorizontalRow, nullptr); }
int RasterMedian(RASTERDESC* src, RASTERDESC* dst) { return Run(src, dst, MedianRow, nullptr); }
int RasterConvolve(const int* kernel, RASTERDESC* src, RASTERDESC* dst) {
  // kernel must hold ten values: nine weights in Neighbours order, then the divisor.
  if (!kernel || kernel[9] == 0) return RASTER_ERANGE;
  return Run(src, dst, ConvolveRow, const_cast<int*>(kernel));
}

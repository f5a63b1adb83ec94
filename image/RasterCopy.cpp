#include "image/RasterCopy.h"

#include "image/RasterBits.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

int RasterCopyPixels(RASTERDESC* src, RASTERDESC* dst) {
  if (const int rc = RasterCheckDescAny(src)) return rc;
  if (const int rc = RasterCheckDescAny(dst)) return rc;
  const int bits = RasterBits(src);
  if (bits != RasterBits(dst)) return RASTER_EDEPTH;
  int cols = 0, rows = 0;
  RasterCommonSize(src, dst, &cols, &rows);
  // Copy bottom-up when the destination's top row is stored below the source's.
  const int srcTopStored = src->lpHeader->biHeight - 1 - src->nTop;
  const int dstTopStored = dst->lpHeader->biHeight - 1 - dst->nTop;
  const bool upward = dstTopStored < srcTopStored;
  std::vector<BYTE> scratch;
  if (bits < 8) {
    try {
      scratch.assign(static_cast<size_t>(cols) * bits / 8 + 4, 0);
    } catch (const std::bad_alloc&) {
      return RASTER_ENOMEM;
    }
  }
  const size_t bytes = static_cast<size_t>(cols) * (bits / 8);
  for (int k = 0; k < rows; ++k) {
    const int r = upward ? rows - 1 - k : k;
    const BYTE* s = RasterRow(src, src->nTop + r);
    BYTE* d = RasterRow(dst, dst->nTop + r);
    if (bits >= 8) {
      std::memmove(d + static_cast<size_t>(dst->nLeft) * (bits / 8), s + static_cast<size_t>(src->nLeft) * (bits / 8),
                   bytes);
    } else {
      const int sOff = src->nLeft * bits, dOff = dst->nLeft * bits;
      BitRowExtract(scratch.data(), s + sOff / 8, sOff, cols * bits);
      BitRowInsert(d + dOff / 8, scratch.data(), dOff, cols * bits);
    }
  }
  return RASTER_OK;
}

void RasterCopyPalette(const RASTERDESC* src, RASTERDESC* dst) {
  if (!src || !dst || !src->lpPalette || !dst->lpPalette || !src->lpHeader || !dst->lpHeader) return;
  if (src->lpHeader->biBitCount > 8 || dst->lpHeader->biBitCount > 8) return;
  const int capacity = DibColorCount(dst->lpHeader);
  const int n = std::max(0, std::min(capacity, src->nColors));
  if (src->lpPalette != dst->lpPalette) std::memmove(dst->lpPalette, src->lpPalette, sizeof(RGBQUAD) * n);
  dst->nColors = n;
  dst->nFlags = (dst->nFlags & ~RASTER_FLAG_GREY) | (src->nFlags & RASTER_FLAG_GREY);
  RasterSyncSectionColors(dst);
}

int RasterCopy(RASTERDESC* src, RASTERDESC* dst) {
  const int rc = RasterCopyPixels(src, dst);
  if (rc == RASTER_OK) RasterCopyPalette(src, dst);
  return rc;
}

void PaletteExpandRow(BYTE* buf, int count, const RGBQUAD* palette) {
  if (count <= 0) return;
  std::memmove(buf + 2 * count, buf, count);
  const BYTE* idx = buf + 2 * count;
  for (int i = 0; i < count; ++i) {
    const RGBQUAD& q = palette[idx[i]];
    buf[3 * i] = q.rgbBlue;
    buf[3 * i + 1] = q.rgbGreen;
    buf[3 * i + 2] = q.rgbRed;
  }
}

int RasterPaletteTo24(RASTERDESC* src, RASTERDESC* dst) {
  if (const int rc = RasterCheckDesc(src)) return rc;
  if (const int rc = RasterCheckDesc(dst)) return rc;
  if (RasterBits(src) != 8 || RasterBits(dst) != 24) return RASTER_EDEPTH;
  if (!src->lpPalette) return RASTER_EBADDESC;
  int cols = 0, rows = 0;
  RasterCommonSize(src, dst, &cols, &rows);
  // Indices point into a full 256-entry table, so a short palette reads zeros.
  RGBQUAD table[256] = {};
  std::memcpy(table, src->lpPalette, sizeof(RGBQUAD) * std::clamp(DibColorCount(src->lpHeader), 0, 256));
  std::vector<BYTE> scratch;
  try {
    scratch.resize(static_cast<size_t>(cols) * 4);
  } catch (const std::bad_alloc&) {
    return RASTER_ENOMEM;
  }
  for (int r = 0; r < rows; ++r) {
    std::memcpy(scratch.data(), RasterRow(src, src->nTop + r) + src->nLeft, cols);
    PaletteExpandRow(scratch.data(), cols, table);
    std::memcpy(RasterRow(dst, dst->nTop + r) + 3 * dst->nLeft, scratch.data(), 3 * static_cast<size_t>(cols));
  }
  return RASTER_OK;
}

int RasterRegionsOverlap(const RASTERDESC* a, const RASTERDESC* b) {
  if (a->nRowBytes != b->nRowBytes) return 0;
  const RASTERDESC* first = a->nLeft <= b->nLeft ? a : b;
  const RASTERDESC* second = first == a ? b : a;
  if (second->nLeft > first->nRight || first->nLeft > second->nRight) return 0;
  const BYTE* a0 = first->lpBits + static_cast<size_t>(first->nRowBytes) * first->nTop;
  const BYTE* a1 = first->lpBits + static_cast<size_t>(first->nRowBytes) * first->nBottom;
  const BYTE* b0 = second->lpBits + static_cast<size_t>(second->nRowBytes) * second->nTop;
  const BYTE* b1 = second->lpBits + static_cast<size_t>(second->nRowBytes) * second->nBottom;
  return (a0 <= b1 && b0 <= a1) ? 1 : 0;
}

/*
 * Scales a source region onto a destination region of the same bit depth. RasterResize picks the
 * route: equal sizes go to RasterCopy, mode 0 and 1-bit images to the mask walk of
 * RasterResizeNearest, and the rest to Resample, which works on whole-byte channels. Palette
 * images are widened to 24 bits for Resample and mapped back to indices afterwards. When the
 * regions overlap, a TempImage is put between them so that source pixels are not overwritten
 * before they are read. The public functions turn std::bad_alloc into RASTER_ENOMEM.
 */
#include "image/RasterResize.h"

#include "image/RasterBits.h"
#include "image/RasterCopy.h"
#include "image/RasterPalette.h"
#include "image/RasterQuantize.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr int kOne = 32768;  // 1.0 in 15-bit fixed point

// Frees its image on every way out of the scope, early returns and exceptions included. d starts
// zeroed because the destructor also runs when MakeLike failed or was never reached for this
// object.
struct TempImage {
  RASTERDESC d{};
  ~TempImage() { RasterFreeImage(&d); }
};

// Makes an image of the given size and depth carrying the model's palette.
int MakeLike(const RASTERDESC* model, int w, int h, int bits, TempImage* out) {
  if (RasterCreateImage(&out->d, w, h, bits) != RASTER_OK) return RASTER_ENOMEM;
  if (bits <= 8) RasterCopyPalette(model, &out->d);
  return RASTER_OK;
}

// Maps each destination pixel back to a source position by multiplying its index by the step: the
// bits above 15 give the source pixel, the low 15 bits the weight of its right or lower neighbour.
// The 64-bit products keep large images from overflowing.
void Bilinear(const RASTERDESC* src, RASTERDESC* dst, int bpp, int stepX, int stepY, RasterProgressState& progress) {
  const int dw = RasterRegionWidth(dst), dh = RasterRegionHeight(dst);
  const int sw = RasterRegionWidth(src), sh = RasterRegionHeight(src);
  progress.Begin(dh);
  for (int i = 0; i < dh; ++i) {
    progress.RowQuiet(i, i, dh);
    const int sy = static_cast<int>((int64_t(i) * stepY) >> 15);
    const int fy = static_cast<int>((int64_t(i) * stepY) & (kOne - 1));
    if (sy >= sh) continue;
    const BYTE* row0 = RasterRow(src, src->nTop + sy);
    // The last source row has no neighbour below, so it is blended with itself; x1 does the same
    // for the last column.
    const BYTE* row1 = RasterRow(src, src->nTop + std::min(sy + 1, sh - 1));
    BYTE* out = RasterRow(dst, dst->nTop + i);
    for (int j = 0; j < dw; ++j) {
      const int sx = static_cast<int>((int64_t(j) * stepX) >> 15);
      const int fx = static_cast<int>((int64_t(j) * stepX) & (kOne - 1));
      if (sx >= sw) continue;
      const int x0 = src->nLeft + sx, x1 = src->nLeft + std::min(sx + 1, sw - 1);
      BYTE* o = out + static_cast<size_t>(dst->nLeft + j) * bpp;
      for (int c = 0; c < bpp; ++c) {
        const int64_t p00 = row0[x0 * bpp + c], p10 = row0[x1 * bpp + c];
        const int64_t p01 = row1[x0 * bpp + c], p11 = row1[x1 * bpp + c];
        // Horizontal blend, left scaled by kOne. With p00 = 10, p10 = 20 and fx = 16384 (one
        // half), top is 491520, which is 15 * 32768.
        const int64_t top = fx * (p10 - p00) + kOne * p00;
        const int64_t bottom = fx * (p11 - p01) + kOne * p01;
        // Dividing the vertical difference by kOne first keeps the product with fy at the same
        // scale as top; 16384 adds one half for rounding. With top at 15, bottom at 25 and fy =
        // 16384, v / kOne gives 20. The result lies between top and bottom, so v is never negative
        // and fits a BYTE.
        const int64_t v = top + ((bottom - top) / kOne) * fy + 16384;
        o[c] = static_cast<BYTE>(static_cast<uint64_t>(v) / kOne);
      }
    }
  }
}

// Rounds a step to whole source pixels, except that steps above 1.0 and up to 1.5 go up to 2. A
// step of 1.25 (40960) would otherwise round to 1 and average nothing; 2.5 (81920) gives 3.
int BlockSize(int step) { return (step + ((step >= 32769 && step <= 49152) ? 32767 : 16384)) >> 15; }

// Averages a block of source pixels for each destination pixel. The block size is fixed while its
// start follows the truncated step, so neighbouring blocks may share a pixel or leave one out: a
// step of 1.5 starts blocks of 2 at 0, 1, 3 and 4.
void Box(const RASTERDESC* src, RASTERDESC* dst, int bpp, int stepX, int stepY, RasterProgressState& progress) {
  const int dw = RasterRegionWidth(dst), dh = RasterRegionHeight(dst);
  const int bw = BlockSize(stepX), bh = BlockSize(stepY);
  progress.Begin(dh);
  for (int i = 0; i < dh; ++i) {
    progress.RowQuiet(i, i, dh);
    const int y0 = src->nTop + static_cast<int>((int64_t(i) * stepY) >> 15);
    // nBottom and nRight are inclusive, hence the + 1; blocks at the far edges are cut short, and
    // n counts the pixels really summed.
    const int y1 = std::min(y0 + bh, src->nBottom + 1);
    BYTE* out = RasterRow(dst, dst->nTop + i);
    for (int j = 0; j < dw; ++j) {
      const int x0 = src->nLeft + static_cast<int>((int64_t(j) * stepX) >> 15);
      const int x1 = std::min(x0 + bw, src->nRight + 1);
      uint64_t sum[4] = {0, 0, 0, 0};
      uint64_t n = 0;
      for (int y = y0; y < y1; ++y) {
        const BYTE* p = RasterRow(src, y);
        for (int x = x0; x < x1; ++x, ++n)
          for (int c = 0; c < bpp; ++c) sum[c] += p[x * bpp + c];
      }
      BYTE* o = out + static_cast<size_t>(dst->nLeft + j) * bpp;
      for (int c = 0; c < bpp && n > 0; ++c) o[c] = static_cast<BYTE>(sum[c] / n);
    }
  }
}

// A step is the source length per destination pixel in 15-bit fixed point: 100 pixels onto 150
// gives 21845, about 0.67. The destination region must not be empty, which RasterResize checks
// before coming here, and the depth must be at least 8 bits.
void Resample(const RASTERDESC* src, RASTERDESC* dst, RasterProgressState& progress) {
  const int bpp = RasterBits(src) / 8;
  const int stepX = static_cast<int>(int64_t(RasterRegionWidth(src)) * kOne / RasterRegionWidth(dst));
  const int stepY = static_cast<int>(int64_t(RasterRegionHeight(src)) * kOne / RasterRegionHeight(dst));
  // Box needs a real reduction on both axes; if either one keeps its size or grows, both are
  // interpolated.
  if (stepX <= kOne || stepY <= kOne) Bilinear(src, dst, bpp, stepX, stepY, progress);
  else Box(src, dst, bpp, stepX, stepY, progress);
}

// One pixel of any depth, as an integer (sub-byte depths most significant first).
inline uint32_t GetPixel(const BYTE* row, int x, int bits) {
  if (bits == 1) return (row[x >> 3] >> (7 - (x & 7))) & 1;
  if (bits == 4) return (x & 1) ? row[x >> 1] & 15 : row[x >> 1] >> 4;
  uint32_t v = 0;
  std::memcpy(&v, row + static_cast<size_t>(x) * (bits / 8), std::min(bits / 8, 4));
  return v;
}
// Below 8 bits the value v is written; from 8 bits up v is ignored and the pixel's bytes are
// copied straight from srcRow, whatever the depth. The 1-bit case only sets bits, so the target
// bits must be cleared beforehand. The 4-bit case keeps the other half of the byte and needs v
// below 16.
inline void PutPixel(BYTE* row, int x, int bits, uint32_t v, const BYTE* srcRow, int sx) {
  if (bits == 1) {
    if (v) row[x >> 3] |= static_cast<BYTE>(0x80 >> (x & 7));
  } else if (bits == 4) {
    BYTE& b = row[x >> 1];
    b = (x & 1) ? static_cast<BYTE>((b & 0xF0) | v) : static_cast<BYTE>((b & 0x0F) | (v << 4));
  } else {
    std::memcpy(row + static_cast<size_t>(x) * (bits / 8), srcRow + static_cast<size_t>(sx) * (bits / 8), bits / 8);
  }
}

// The mask covers the longer of the two widths. When enlarging, it has one entry per destination
// pixel and a set entry moves on to the next source pixel; when reducing, it has one per source
// pixel and a set entry keeps that pixel. With the mask 1 0 1 0 0, widening 2 to 5 reads sources 0
// 0 1 1 1, and narrowing 5 to 2 keeps pixels 0 and 2.
void NearestRow(const RASTERDESC* src, RASTERDESC* dst, const BYTE* s, BYTE* d, const std::vector<bool>& mask,
                bool enlarging) {
  const int bits = RasterBits(src);
  const int dw = RasterRegionWidth(dst), sw = RasterRegionWidth(src);
  if (bits == 1) BitRowClear(d + dst->nLeft / 8, dst->nLeft, dw);
  int out = 0;
  if (enlarging) {
    int cursor = 0, last = 0;
    for (int i = 0; i < dw; ++i) {
      if (mask[i]) last = cursor++;
      const int sx = src->nLeft + last;
      PutPixel(d, dst->nLeft + out++, bits, GetPixel(s, sx, bits), s, sx);
    }
  } else {
    for (int i = 0; i < sw && out < dw; ++i) {
      if (!mask[i]) continue;
      const int sx = src->nLeft + i;
      PutPixel(d, dst->nLeft + out++, bits, GetPixel(s, sx, bits), s, sx);
    }
  }
}

// Copies the region's bytes of the destination row above into this row.
void RepeatRow(RASTERDESC* dst, int y) {
  const int bits = RasterBits(dst);
  const int dw = RasterRegionWidth(dst);
  // y must not be the region's first row, and the row above must be finished. NearestWalk ensures
  // both, since entry 0 of its row mask is set.
  const BYTE* above = RasterRow(dst, y - 1);
  BYTE* row = RasterRow(dst, y);
  if (bits >= 8) {
    const size_t bpp = bits / 8;
    std::memcpy(row + dst->nLeft * bpp, above + dst->nLeft * bpp, dw * bpp);
    return;
  }
  // Packed pixels may start inside a byte, so the bits go through a buffer. The 4 extra bytes
  // cover the part byte that the division drops.
  std::vector<BYTE> tmp(static_cast<size_t>(dw) * bits / 8 + 4);
  const int off = dst->nLeft * bits;
  BitRowExtract(tmp.data(), above + off / 8, off, dw * bits);
  BitRowInsert(row + off / 8, tmp.data(), off, dw * bits);
}

// Applies the same mask scheme to rows. A set entry writes a row and advances both images; a clear
// one repeats the previous row when enlarging, or skips a source row when reducing.
void NearestWalk(RASTERDESC* src, RASTERDESC* dst) {
  const int dw = RasterRegionWidth(dst), sw = RasterRegionWidth(src);
  const int dh = RasterRegionHeight(dst), sh = RasterRegionHeight(src);
  const std::vector<bool> xMask = RasterSelectionMask(dw, sw), yMask = RasterSelectionMask(dh, sh);
  const bool wider = dw >= sw, taller = dh >= sh;
  int sy = src->nTop, dy = dst->nTop;
  for (size_t i = 0; i < yMask.size(); ++i) {
    if (yMask[i]) {
      NearestRow(src, dst, RasterRow(src, sy), RasterRow(dst, dy), xMask, wider);
      ++sy;
      ++dy;
    } else if (taller) {
      RepeatRow(dst, dy);
      ++dy;
    } else {
      ++sy;
    }
  }
}

}  // namespace

// Spreads min(a, b) set bits evenly over max(a, b) entries, using running sums instead of
// division. For lengths 2 and 5, s runs 2, 4, 6, 8, 10 and passes t = 5 only at 6, giving 1 0 1 0
// 0. Equal lengths set every bit.
std::vector<bool> RasterSelectionMask(int destLength, int sourceLength) {
  const int lo = std::min(destLength, sourceLength), hi = std::max(destLength, sourceLength);
  std::vector<bool> mask(std::max(hi, 0), false);
  if (hi <= 0) return mask;
  mask[0] = true;
  int64_t s = lo, t = hi;
  for (int i = 1; i < hi; ++i) {
    s += lo;
    if (s > t) {
      mask[i] = true;
      t += hi;
    }
  }
  return mask;
}

int RasterResizeNearest(RASTERDESC* src, RASTERDESC* dst) {
  if (const int rc = RasterCheckDescAny(src)) return rc;
  if (const int rc = RasterCheckDescAny(dst)) return rc;
  if (RasterBits(src) != RasterBits(dst)) return RASTER_EDEPTH;
  try {
    if (RasterRegionsOverlap(src, dst)) {
      TempImage tmp;
      if (MakeLike(dst, RasterRegionWidth(dst), RasterRegionHeight(dst), RasterBits(dst), &tmp) == RASTER_OK) {
        NearestWalk(src, &tmp.d);
        RASTERDESC whole = tmp.d;
        RasterCopyPixels(&whole, dst);
      } else {
        NearestWalk(src, dst);
      }
    } else {
      NearestWalk(src, dst);
    }
  } catch (const std::bad_alloc&) {
    return RASTER_ENOMEM;
  }
  // Pixel values were copied unchanged, so indices keep their meaning only with the source's
  // palette.
  RasterCopyPalette(src, dst);
  return RASTER_OK;
}

int RasterResize(RASTERDESC* src, RASTERDESC* dst, int mode, RasterProgress progress) {
  if (RasterBits(src) != RasterBits(dst)) return RASTER_EDEPTH;
  if (RasterRegionWidth(src) < 1 || RasterRegionHeight(src) < 1 || RasterRegionWidth(dst) < 1 ||
      RasterRegionHeight(dst) < 1)
    return RASTER_EBADDESC;
  // Also spares equal sizes from resampling. Neither this route nor the nearest one reports
  // progress.
  if (RasterRegionWidth(src) == RasterRegionWidth(dst) && RasterRegionHeight(src) == RasterRegionHeight(dst))
    return RasterCopy(src, dst);
  if (mode == 0 || RasterBits(src) == 1) return RasterResizeNearest(src, dst);
  if (const int rc = RasterCheckDesc(src)) return rc;
  if (const int rc = RasterCheckDesc(dst)) return rc;
  RasterProgressState state(progress);
  try {
    // Indices cannot be averaged: halfway between entries 2 and 6 is entry 4, which may be an
    // unrelated colour. So the blending is done on 24-bit copies.
    if (RasterIsPaletteColour(src)) {
      TempImage a, b;
      if (MakeLike(src, RasterRegionWidth(src), RasterRegionHeight(src), 24, &a) ||
          MakeLike(dst, RasterRegionWidth(dst), RasterRegionHeight(dst), 24, &b))
        return RASTER_ENOMEM;
      if (const int rc = RasterPaletteTo24(src, &a.d)) return rc;
      if (const int rc = RasterPaletteTo24(dst, &b.d)) return rc;
      Resample(&a.d, &b.d, state);
      // The palette has to be in place before the mapping, which chooses indices for dst.
      RasterCopyPalette(src, dst);
      return RasterMapToPalette(&b.d, dst, 3);
    }
    if (RasterRegionsOverlap(src, dst)) {
      const int64_t srcArea = int64_t(RasterRegionWidth(src)) * RasterRegionHeight(src);
      const int64_t dstArea = int64_t(RasterRegionWidth(dst)) * RasterRegionHeight(dst);
      TempImage tmp;
      // The smaller side gets the temporary image. Going from 100 x 100 to 200 x 200 copies the
      // 10,000 source pixels first; going the other way resamples into a temporary of 10,000
      // pixels and copies that to dst.
      if (dstArea >= srcArea) {
        if (MakeLike(src, RasterRegionWidth(src), RasterRegionHeight(src), RasterBits(src), &tmp)) return RASTER_ENOMEM;
        if (const int rc = RasterCopyPixels(src, &tmp.d)) return rc;
        Resample(&tmp.d, dst, state);
      } else {
        if (MakeLike(dst, RasterRegionWidth(dst), RasterRegionHeight(dst), RasterBits(dst), &tmp)) return RASTER_ENOMEM;
        Resample(src, &tmp.d, state);
        if (const int rc = RasterCopyPixels(&tmp.d, dst)) return rc;
      }
    } else {
      Resample(src, dst, state);
    }
  } catch (const std::bad_alloc&) {
    return RASTER_ENOMEM;
  }
  RasterCopyPalette(src, dst);
  return RASTER_OK;
}

// Both DIBs must have the same depth, as nothing is converted here; otherwise the result is
// RASTER_EDEPTH.
int ResizeDib(const BITMAPINFOHEADER* src, BITMAPINFOHEADER* dst, int mode, RasterProgress progress) {
  RASTERDESC s, d;
  RasterDescFromDib(src, &s);
  RasterDescFromDib(dst, &d);
  return RasterResize(&s, &d, mode, progress);
}

/*
 * Changes and measures the tones of image regions. Most adjustments build a 256-entry table and
 * hand it to RasterApplyLut, while range replacement and thresholding of 24-bit pixels judge a
 * pixel as a whole and run a row callback through RasterForEachRow. Palette images take a detour
 * through RasterOnTrueColour, whose callback calls the same public function again. RasterEqualize
 * joins the two halves: it takes a histogram first and derives its tables from it.
 */
#include "image/RasterTone.h"

#include "image/RasterBits.h"
#include "image/RasterCopy.h"
#include "image/RasterPalette.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

const BYTE kContrast[256] = {
    0,   0,   0,   0,   0,   1,   1,   1,   2,   2,   2,   2,   4,   5,   6,   7,   8,   12,  16,  20,  24,  26,
    28,  30,  32,  34,  36,  38,  40,  44,  48,  52,  55,  57,  60,  63,  65,  68,  70,  73,  76,  78,  81,  84,
    86,  89,  91,  93,  95,  97,  99,  101, 103, 105, 107, 109, 111, 113, 115, 117, 119, 121, 123, 125, 127, 130,
    132, 134, 136, 138, 140, 142, 144, 146, 148, 150, 152, 154, 156, 158, 160, 162, 163, 164, 165, 166, 167, 168,
    169, 170, 172, 174, 176, 178, 180, 182, 184, 186, 187, 188, 189, 190, 191, 192, 193, 194, 195, 196, 197, 198,
    199, 200, 201, 202, 203, 204, 205, 206, 207, 208, 209, 210, 211, 212, 213, 215, 216, 217, 218, 218, 219, 219,
    220, 220, 221, 221, 222, 222, 223, 223, 223, 224, 224, 224, 225, 225, 225, 226, 226, 226, 227, 227, 227, 228,
    228, 228, 229, 229, 229, 230, 230, 230, 231, 231, 231, 231, 232, 232, 232, 233, 233, 233, 234, 234, 234, 234,
    235, 235, 235, 236, 236, 236, 236, 237, 237, 237, 238, 238, 238, 238, 239, 239, 239, 240, 240, 240, 240, 241,
    241, 241, 241, 242, 242, 242, 242, 243, 243, 243, 243, 244, 244, 244, 244, 245, 245, 245, 245, 246, 246, 246,
    246, 247, 247, 247, 247, 248, 248, 248, 248, 249, 249, 249, 249, 250, 250, 250, 250, 250, 251, 251, 251, 251,
    252, 252, 252, 252, 253, 253, 253, 253, 253, 254, 254, 254, 254, 255,
};

// Carries the three tables through the void* context of RasterOnTrueColour. The pointers are
// borrowed, so the tables must outlive that call.
struct Luts {
  const BYTE* r;
  const BYTE* g;
  const BYTE* b;
};

// Enters RasterApplyLut a second time, so the images passed here must no longer count as palette
// colour, or the detour would start over.
int ApplyLutOp(RASTERDESC* src, RASTERDESC* dst, void* ctx) {
  const Luts* t = static_cast<const Luts*>(ctx);
  return RasterApplyLut(t->r, t->g, t->b, src, dst);
}

// Suits grey and colour alike: 8-bit pixels use the red table, 24-bit ones all three.
int SameTable(const BYTE* table, RASTERDESC* src, RASTERDESC* dst) { return RasterApplyLut(table, table, table, src, dst); }

// Scratch row of 3 x width bytes holding a region row as blue, green, red.
const BYTE* RowAsBgr(const RASTERDESC* d, int y, int cols, std::vector<BYTE>& scratch) {
  const BYTE* row = RasterRow(d, y);
  // A 24-bit row is returned in place, without a copy; otherwise the result lives in scratch and
  // lasts until the next call with the same buffer.
  if (RasterBits(d) == 24) return row + 3 * static_cast<size_t>(d->nLeft);
  RGBQUAD table[256] = {};
  // The entry count is clamped to the table's size, and entries past the palette's end stay zero,
  // so a stray index still finds a defined entry.
  std::memcpy(table, d->lpPalette, sizeof(RGBQUAD) * std::clamp(DibColorCount(d->lpHeader), 0, 256));
  // The indices go to the front of scratch and are expanded there, which is why the buffer needs 3
  // bytes per pixel and not one.
  std::memcpy(scratch.data(), row + d->nLeft, cols);
  PaletteExpandRow(scratch.data(), cols, table);
  return scratch.data();
}

struct ReplaceArgs {
  int low, high, value;
};
// A pixel is replaced only if all three components lie in the range, bounds included. With 200 to
// 255, the pixel 210, 220, 199 is kept. It uses memmove because source and destination may be the
// same row.
void ReplaceRow(BYTE* d, const BYTE* s, int width, void* ctx) {
  const auto* a = static_cast<const ReplaceArgs*>(ctx);
  for (int x = 0; x < width; ++x, s += 3, d += 3) {
    const bool in = s[0] >= a->low && s[0] <= a->high && s[1] >= a->low && s[1] <= a->high && s[2] >= a->low &&
                    s[2] <= a->high;
    if (in) d[0] = d[1] = d[2] = static_cast<BYTE>(a->value);
    else std::memmove(d, s, 3);
  }
}
void ThresholdRow(BYTE* d, const BYTE* s, int width, void* ctx) {
  const int level = *static_cast<const int*>(ctx);
  for (int x = 0; x < width; ++x, s += 3, d += 3) {
    // Compares the sum with three times the level, which avoids a rounded mean. At level 100 the
    // components 100, 100, 101 sum to 301 and give 255, while 100, 100, 100 gives 0.
    const BYTE v = s[0] + s[1] + s[2] > 3 * level ? 255 : 0;
    d[0] = d[1] = d[2] = v;
  }
}

int ReplaceOp(RASTERDESC* src, RASTERDESC* dst, void* ctx) {
  const auto* a = static_cast<const ReplaceArgs*>(ctx);
  return RasterReplaceRange(a->low, a->high, a->value, src, dst);
}
int ThresholdOp(RASTERDESC* src, RASTERDESC* dst, void* ctx) {
  return RasterThreshold(*static_cast<const int*>(ctx), src, dst);
}

}  // namespace

int RasterApplyLut(const BYTE* red, const BYTE* green, const BYTE* blue, RASTERDESC* src, RASTERDESC* dst) {
  // The pointers are tested here because this check looks into the descriptor before
  // RasterCheckDesc has run.
  if (src && src->lpHeader && RasterIsPaletteColour(src)) {
    Luts t{red, green, blue};
    return RasterOnTrueColour(ApplyLutOp, src, dst, &t);
  }
  if (const int rc = RasterCheckDesc(src)) return rc;
  if (const int rc = RasterCheckDesc(dst)) return rc;
  const int bits = RasterBits(src);
  if (bits != RasterBits(dst) || (bits != 8 && bits != 24)) return RASTER_EDEPTH;
  int cols = 0, rows = 0;
  RasterCommonSize(src, dst, &cols, &rows);
  for (int y = 0; y < rows; ++y) {
    const BYTE* s = RasterRow(src, src->nTop + y);
    BYTE* d = RasterRow(dst, dst->nTop + y);
    if (bits == 8) {
      s += src->nLeft;
      d += dst->nLeft;
      // Eight-bit pixels without a colour palette are levels in themselves. Only the red table is
      // read, so callers need to fill just that one for them.
      for (int x = 0; x < cols; ++x) d[x] = red[s[x]];
    } else {
      s += 3 * static_cast<size_t>(src->nLeft);
      d += 3 * static_cast<size_t>(dst->nLeft);
      // Components are stored blue, green, red. Each is read before its own byte is written, so
      // src and dst may be the same region.
      for (int x = 0; x < cols; ++x, s += 3, d += 3) {
        d[0] = blue[s[0]];
        d[1] = green[s[1]];
        d[2] = red[s[2]];
      }
    }
  }
  return RASTER_OK;
}

namespace {

// The row pass of a pixel judged as a whole works on 24-bit pixels; a 16-bit
// image, which the descriptor check lets through, has no such pixels.
int TrueColourRows(RASTERDESC* src, RASTERDESC* dst, RasterRowFn fn, void* context) {
  if (src && src->lpHeader && RasterBits(src) == 16) return RASTER_EDEPTH;
  return RasterForEachRow(0, src, dst, fn, context);
}

}  // namespace

int RasterContrastCurve(RASTERDESC* src, RASTERDESC* dst) { return SameTable(kContrast, src, dst); }

// Sums beyond the byte range are clamped, not wrapped: with an offset of 40, 230 becomes 255. The
// extremes of -255 and 255 turn everything to 0 or to 255.
int RasterBrightness(int offset, RASTERDESC* src, RASTERDESC* dst) {
  if (offset < -255 || offset > 255) return RASTER_ERANGE;
  BYTE t[256];
  for (int i = 0; i < 256; ++i) t[i] = static_cast<BYTE>(std::clamp(i + offset, 0, 255));
  return SameTable(t, src, dst);
}

// Maps low to 0 and high to 255 with a straight line between, accepting the bounds in either
// order. With 50 and 150, level 100 becomes 50 * 255 / 100 = 127.
int RasterStretchLevels(int low, int high, RASTERDESC* src, RASTERDESC* dst) {
  if (low < 0 || low > 255 || high < 0 || high > 255) return RASTER_ERANGE;
  if (high < low) std::swap(low, high);
  BYTE t[256];
  for (int i = 0; i < 256; ++i) {
    // This test comes first so that equal bounds never reach the division: levels up to the bound
    // become 0 and those above it 255.
    if (i <= low) t[i] = 0;
    else if (i >= high) t[i] = 255;
    else t[i] = static_cast<BYTE>(unsigned(i - low) * 255u / unsigned(high - low));
  }
  return SameTable(t, src, dst);
}

int RasterGamma(double exponent, RASTERDESC* src, RASTERDESC* dst) {
  // Written as a negation because a comparison with NaN is false, so NaN lands here together with
  // negative values.
  if (!(exponent >= 0)) exponent = 0;  // NaN too
  exponent = std::min(exponent, 2000.0);
  BYTE t[256];
  // Set by hand, since pow(0, 0) is 1 and an exponent of 0 would turn black into 255.
  t[0] = 0;
  // Results are cut down, not rounded: with an exponent of 2, level 128 gives 64.25 and is stored
  // as 64.
  for (int i = 1; i < 256; ++i) t[i] = static_cast<BYTE>(std::pow(i / 255.0, exponent) * 255.0);
  return SameTable(t, src, dst);
}

// With expand at 0, a palette image is counted by index into red, not by colour.
int RasterHistogram(RASTERDESC* region, int* red, int* green, int* blue) {
  return RasterHistogramEx(region, red, green, blue, 0);
}

// Each array passed in must hold 256 counts. red is required; green and blue may be null unless
// colours are counted separately, which happens for 24-bit images and for palette images with
// expand set. Arrays that are passed but not needed are still cleared.
int RasterHistogramEx(RASTERDESC* region, int* red, int* green, int* blue, int expand) {
  if (const int rc = RasterCheckDesc(region)) return rc;
  const int bits = RasterBits(region);
  const bool three = bits == 24 || (expand && RasterIsPaletteColour(region));
  if (!red || (three && (!green || !blue))) return RASTER_EBADDESC;
  std::fill(red, red + 256, 0);
  if (green) std::fill(green, green + 256, 0);
  if (blue) std::fill(blue, blue + 256, 0);
  const int cols = RasterRegionWidth(region), rows = RasterRegionHeight(region);
  std::vector<BYTE> scratch;
  try {
    scratch.resize(3 * static_cast<size_t>(cols) + 4);
  } catch (const std::bad_alloc&) {
    return RASTER_ENOMEM;
  }
  for (int y = 0; y < rows; ++y) {
    if (!three) {
      const BYTE* s = RasterRow(region, region->nTop + y) + region->nLeft;
      for (int x = 0; x < cols; ++x) ++red[s[x]];
      continue;
    }
    const BYTE* p = RowAsBgr(region, region->nTop + y, cols, scratch);
    for (int x = 0; x < cols; ++x, p += 3) {
      ++blue[p[0]];
      ++green[p[1]];
      ++red[p[2]];
    }
  }
  return RASTER_OK;
}

// Builds each table from the running total of its component's histogram, so crowded levels are
// spread apart. The histogram is complete before any pixel is written, so src may also be dst.
int RasterEqualize(RASTERDESC* src, RASTERDESC* dst) {
  int h[3][256];
  if (const int rc = RasterHistogramEx(src, h[0], h[1], h[2], 1)) return rc;
  const bool three = RasterBits(src) == 24 || RasterIsPaletteColour(src);
  BYTE table[3][256] = {};
  for (int k = 0; k < (three ? 3 : 1); ++k) {
    int64_t c[256];
    for (int i = 0; i < 256; ++i) c[i] = h[k][i];
    // The two end levels count by half. With 100 pixels at 0, 200 at 128 and 100 at 255, the
    // totals are 50, 250 and 300, and the table gives 42, 212 and 255.
    c[0] /= 2;
    for (int i = 1; i <= 254; ++i) c[i] += c[i - 1];
    c[255] = c[255] / 2 + c[254];
    // Halving can leave a total of 0, as for a single pixel of level 0, and the total is the
    // divisor below.
    if (c[255] == 0) c[255] = 1;
    for (int i = 0; i < 256; ++i) table[k][i] = static_cast<BYTE>(std::min<int64_t>(255, c[i] * 255 / c[255]));
  }
  return RasterApplyLut(table[0], table[1], table[2], src, dst);
}

int RasterReplaceRange(int low, int high, int value, RASTERDESC* src, RASTERDESC* dst) {
  if (low < 0 || low > 255 || high < 0 || high > 255 || value < 0 || value > 255) return RASTER_ERANGE;
  // Orders the bounds once, for the table and for the row callback. args stays on this stack
  // frame, which outlives the calls that get its address.
  ReplaceArgs args{std::min(low, high), std::max(low, high), value};
  if (src && src->lpHeader && RasterIsPaletteColour(src)) return RasterOnTrueColour(ReplaceOp, src, dst, &args);
  if (src && src->lpHeader && RasterBits(src) == 8) {
    BYTE t[256];
    for (int i = 0; i < 256; ++i) t[i] = static_cast<BYTE>(i >= args.low && i <= args.high ? value : i);
    return SameTable(t, src, dst);
  }
  return TrueColourRows(src, dst, ReplaceRow, &args);
}

int RasterThreshold(int level, RASTERDESC* src, RASTERDESC* dst) {
  if (level < 0 || level > 255) return RASTER_ERANGE;
  if (src && src->lpHeader && RasterIsPaletteColour(src)) return RasterOnTrueColour(ThresholdOp, src, dst, &level);
  if (src && src->lpHeader && RasterBits(src) == 8) {
    BYTE t[256];
    // For grey pixels the level itself already counts as bright: at level 100, 99 becomes 0 and
    // 100 becomes 255.
    for (int i = 0; i < 256; ++i) t[i] = i < level ? 0 : 255;
    return SameTable(t, src, dst);
  }
  return TrueColourRows(src, dst, ThresholdRow, &level);
}

// Means are cut down to whole numbers. first gets the red mean, or the grey mean when the grey
// flag is set. second and third, green and blue, are written only for 24-bit images and otherwise
// keep their old values. Any of the three pointers may be null.
int RasterMeanLevels(RASTERDESC* region, int* first, int* second, int* third) {
  if (const int rc = RasterCheckDesc(region)) return rc;
  const int cols = RasterRegionWidth(region), rows = RasterRegionHeight(region);
  const uint64_t n = uint64_t(cols) * rows;
  std::vector<BYTE> scratch;
  try {
    scratch.resize(3 * static_cast<size_t>(cols) + 4);
  } catch (const std::bad_alloc&) {
    return RASTER_ENOMEM;
  }
  uint64_t sum[3] = {0, 0, 0};
  // The flag decides whether an 8-bit value is itself a level or has to be looked up in the
  // palette.
  const bool grey = RasterBits(region) == 8 && (region->nFlags & RASTER_FLAG_GREY);
  for (int y = 0; y < rows; ++y) {
    if (grey) {
      const BYTE* s = RasterRow(region, region->nTop + y) + region->nLeft;
      for (int x = 0; x < cols; ++x) sum[0] += s[x];
      continue;
    }
    const BYTE* p = RowAsBgr(region, region->nTop + y, cols, scratch);
    for (int x = 0; x < cols; ++x, p += 3) {
      sum[0] += p[2];
      sum[1] += p[1];
      sum[2] += p[0];
    }
  }
  if (first) *first = static_cast<int>(sum[0] / n);
  if (!grey && RasterBits(region) == 24) {
    if (second) *second = static_cast<int>(sum[1] / n);
    if (third) *third = static_cast<int>(sum[2] / n);
  }
  return RASTER_OK;
}

// Runs fn on each row of the area the regions share. The width passed to fn counts pixels, not
// bytes, and fn has no return value, so it cannot stop the loop. From 8 bits up, fn writes
// straight into dst and must cope with both pointers being equal if src and dst are the same
// region.
int RasterForEachRow(int checkMode, RASTERDESC* src, RASTERDESC* dst, RasterRowFn fn, void* context) {
  const auto check = checkMode == 1 ? RasterCheckDescAny : RasterCheckDesc;
  if (const int rc = check(src)) return rc;
  if (const int rc = check(dst)) return rc;
  const int bits = RasterBits(src);
  if (bits != RasterBits(dst)) return RASTER_EDEPTH;
  int cols = 0, rows = 0;
  RasterCommonSize(src, dst, &cols, &rows);
  std::vector<BYTE> scratch;
  if (bits < 8) {
    try {
      // One buffer serves both directions: the front half takes the source bits, the back half the
      // output. Ten 4-bit pixels need 5 bytes, so the buffer has 18 and each half 9.
      scratch.assign(2 * ((static_cast<size_t>(cols) * bits + 7) / 8) + 8, 0);
    } catch (const std::bad_alloc&) {
      return RASTER_ENOMEM;
    }
  }
  const size_t half = scratch.size() / 2;
  for (int y = 0; y < rows; ++y) {
    const BYTE* s = RasterRow(src, src->nTop + y);
    BYTE* d = RasterRow(dst, dst->nTop + y);
    if (bits >= 8) {
      const size_t bpp = bits / 8;
      fn(d + dst->nLeft * bpp, s + src->nLeft * bpp, cols, context);
      continue;
    }
    const int sOff = src->nLeft * bits, dOff = dst->nLeft * bits;
    // Packed rows may start inside a byte, so the bits are moved to the buffer's start for fn and
    // then put back at the destination's own offset. The back half is not cleared between rows, so
    // fn must write every pixel, or bits of the previous row reach dst.
    BitRowExtract(scratch.data(), s + sOff / 8, sOff, cols * bits);
    fn(scratch.data() + half, scratch.data(), cols, context);
    BitRowInsert(d + dOff / 8, scratch.data() + half, dOff, cols * bits);
  }
  return RASTER_OK;
}

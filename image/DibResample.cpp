/*
 * Scales a window of a packed DIB into a newly allocated one by bilinear interpolation, and
 * composites one 24- or 32-bit DIB onto another in place. Both routines accept a separate pixel
 * pointer; when it is null, the pixels are taken from behind the header and palette. Small byte
 * helpers do the arithmetic for one channel at a time. The two routines count rows differently:
 * scaling follows stored order, while compositing counts from the top of a bottom-up image.
 */
#include "image/DibResample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "image/RasterDesc.h"
#include "util/HxRecords.h"

namespace {

// Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, which makes 16 bytes. The
// 64-bit width keeps the product from overflowing.
int64_t ResampleRowBytes(int64_t width, int bits) { return ((width * bits + 31) / 32) * 4; }

// The palette entries that follow the header (a full palette when a
// bitmap of up to 8 bits names none).
int ResamplePaletteEntries(const BITMAPINFOHEADER* h) { return std::min(DibColorCount(h), 256); }

const BYTE* ResampleOwnBits(const BITMAPINFOHEADER* h) {
  return reinterpret_cast<const BYTE*>(h) + h->biSize + 4 * size_t(ResamplePaletteEntries(h));
}

}  // namespace

// a is the fraction across and b the fraction between rows; c and d come from the first row, e and
// f from the second. With a = 0.5 and b = 0, values 10 and 20 give 15.
BYTE BilinearByte(double a, double b, int c, int d, int e, int f) {
  const double v = (1 - b) * ((1 - a) * c + a * d) + b * ((1 - a) * e + a * f);
  return static_cast<BYTE>(std::clamp(static_cast<double>(HxRound(v)), 0.0, 255.0));
}
BYTE ScaleDown255(unsigned a) { return static_cast<BYTE>(std::min(a / 255, 255u)); }
BYTE MultiplyBlend(unsigned a, unsigned b, unsigned c) {
  // b * c - c * 255 can wrap below zero as unsigned, but adding 65025 brings it back into range.
  // Target 200, source 128 and alpha 255 give 200 * 32640 / 65025 = 100; alpha 0 returns the
  // target.
  return static_cast<BYTE>(std::min(a * (b * c - c * 255 + 65025) / 65025, 255u));
}
// a is the target, b the source and c the source's weight: 100 and 200 at 128 give 38300 / 255 =
// 150.
BYTE AlphaBlend(int a, int b, int c) { return static_cast<BYTE>(std::clamp((a * (255 - c) + b * c) / 255, 0, 255)); }

BITMAPINFOHEADER* ResampleDibBilinear(int newWidth, int newHeight, int x0, int y0, int windowWidth,
                                      int windowHeight, const BITMAPINFOHEADER* source, const BYTE* bits) {
  if (!source || newWidth < 1 || newHeight < 1 || windowWidth < 1 || windowHeight < 1) return nullptr;
  const int srcW = source->biWidth, srcH = source->biHeight, depth = source->biBitCount;
  if (srcW <= 0 || srcH <= 0 || depth <= 0 || depth > 32) return nullptr;
  // This is how much of the window the source can fill. With a source 100 wide, x0 = 60 and a
  // window of 80, 40 columns remain, so a new width of 160 has outW = 80.
  const int64_t usedW = std::min<int64_t>(int64_t(srcW) - std::max(x0, 0), windowWidth);
  const int64_t usedH = std::min<int64_t>(int64_t(srcH) - std::max(y0, 0), windowHeight);
  if (usedW <= 0 || usedH <= 0) return nullptr;
  const int64_t outW = usedW < windowWidth ? int64_t(newWidth) * usedW / windowWidth : newWidth;
  const int64_t outH = usedH < windowHeight ? int64_t(newHeight) * usedH / windowHeight : newHeight;
  if (outW <= 0 || outH <= 0) return nullptr;
  const int palette = ResamplePaletteEntries(source);
  const int64_t R = ResampleRowBytes(newWidth, depth);
  const int64_t size = R * (int64_t(newHeight) + 2) + 4 * palette + 40;
  if (size <= 0 || size > 0x40000000) return nullptr;
  // The caller owns the block and releases it with free.
  auto* out = static_cast<BITMAPINFOHEADER*>(std::malloc(static_cast<size_t>(size)));
  if (!out) return nullptr;
  // Output pixels that no source pixel reaches keep this fill, which is white, and opaque at 32
  // bits.
  std::memset(out, 0xFF, static_cast<size_t>(size));
  std::memcpy(out, source, 40);
  // Only 40 header bytes are copied, so a longer source header must be renamed to that size for
  // the palette to be found.
  out->biSize = 40;
  std::memcpy(reinterpret_cast<BYTE*>(out) + 40, reinterpret_cast<const BYTE*>(source) + source->biSize,
              4 * size_t(palette));
  out->biWidth = newWidth;
  out->biHeight = newHeight;
  out->biClrUsed = static_cast<DWORD>(palette);
  out->biSizeImage = static_cast<DWORD>(R * newHeight);
  // Palette indices can't be interpolated meaningfully, so other depths return with header,
  // palette and the 0xFF fill only.
  if (depth != 24 && depth != 32) return out;
  const BYTE* src = bits ? bits : ResampleOwnBits(source);
  BYTE* dst = reinterpret_cast<BYTE*>(out) + 40 + 4 * size_t(palette);
  const int64_t Rs = ResampleRowBytes(srcW, depth);
  const int px = depth / 8;
  const double stepY = double(windowHeight) / newHeight, stepX = double(windowWidth) / newWidth;
  for (int i = 0; i < newHeight; ++i) {
    const double u = y0 + stepY * i;
    if (u < 0) continue;
    // u only grows, so no later row can fall inside the source again.
    if (u >= srcH) break;
    // The second row is held to the last one: with srcH = 100, u = 99.5 gives 99 for both. A whole
    // u also gives the same row twice.
    const int r0 = static_cast<int>(std::floor(u)), r1 = std::min(static_cast<int>(std::ceil(u)), srcH - 1);
    const double fy = u - r0;
    const BYTE* row0 = src + Rs * r0;
    const BYTE* row1 = src + Rs * r1;
    BYTE* o = dst + R * i;
    for (int64_t j = 0; j < outW; ++j) {
      const double v = j * stepX + x0;
      if (v < 0) continue;
      if (v >= srcW) break;
      const int c0 = static_cast<int>(std::floor(v)), c1 = std::min(static_cast<int>(std::ceil(v)), srcW - 1);
      const double fx = v - c0;
      const BYTE* a = row0 + px * c0;
      const BYTE* b = row0 + px * c1;
      const BYTE* c = row1 + px * c0;
      const BYTE* d = row1 + px * c1;
      BYTE* p = o + px * j;
      for (int k = 0; k < 3; ++k) p[k] = BilinearByte(fx, fy, a[k], b[k], c[k], d[k]);
      // Alpha isn't interpolated; it comes from the first of the four neighbours.
      if (px == 4) p[3] = a[3];
    }
  }
  return out;
}

int BlendDib(BITMAPINFOHEADER* target, BYTE* targetBits, int targetX, int targetY, int width, int height,
             const BITMAPINFOHEADER* source, const BYTE* sourceBits, int sourceX, int sourceY, COLORREF transparent,
             int opacity, int mode) {
  if (!target || !source || width < 1 || height < 1) return 0;
  const int tb = target->biBitCount, sb = source->biBitCount;
  if ((tb != 24 && tb != 32) || (sb != 24 && sb != 32)) return 0;
  const int tw = target->biWidth, th = target->biHeight, sw = source->biWidth, sh = source->biHeight;
  if (tw <= 0 || th <= 0 || sw <= 0 || sh <= 0) return 0;
  BYTE* tbits = targetBits ? targetBits : const_cast<BYTE*>(ResampleOwnBits(target));
  const BYTE* sbits = sourceBits ? sourceBits : ResampleOwnBits(source);
  const int64_t tr = ResampleRowBytes(tw, tb), sr = ResampleRowBytes(sw, sb);
  const int tpx = tb / 8, spx = sb / 8;
  opacity = std::clamp(opacity, 0, 255);
  // Bit 31 switches the colour key on, as a plain colour reference has a zero top byte: 0x80FF00FF
  // skips exact magenta, 0x00FF00FF skips nothing.
  const bool multiply = (mode & 1) != 0, keyed = (transparent & 0x80000000u) != 0;
  const int keyR = transparent & 0xFF, keyG = (transparent >> 8) & 0xFF, keyB = (transparent >> 16) & 0xFF;
  const bool both32 = tb == 32 && sb == 32;
  for (int i = 0; i < height; ++i) {
    const int64_t ty = int64_t(targetY) + i, sy = int64_t(sourceY) + i;
    // Coordinates before either image are skipped one by one, which keeps source and target in
    // step.
    if (ty < 0 || sy < 0) continue;
    if (ty >= th || sy >= sh) break;
    BYTE* trow = tbits + tr * (th - 1 - ty);
    const BYTE* srow = sbits + sr * (sh - 1 - sy);
    for (int j = 0; j < width; ++j) {
      const int64_t tx = int64_t(targetX) + j, sx = int64_t(sourceX) + j;
      if (tx < 0 || sx < 0) continue;
      if (tx >= tw || sx >= sw) break;
      BYTE* t = trow + tpx * tx;
      const BYTE* s = srow + spx * sx;
      if (keyed && s[0] == keyB && s[1] == keyG && s[2] == keyR) continue;
      if (spx == 4 && s[3] == 0) continue;
      // The pixel's alpha is scaled by the overall opacity: 128 with opacity 128 gives 16384 / 255
      // = 64. A 24-bit source counts as opaque.
      const int a = (spx == 3 ? 255 : s[3]) * opacity / 255;
      if (a == 0 && !multiply) continue;
      // Unless both sides have alpha the target is treated as opaque, and a 32-bit target keeps
      // its fourth byte.
      if (!both32) {
        for (int k = 0; k < 3; ++k)
          t[k] = static_cast<BYTE>(multiply   ? MultiplyBlend(t[k], s[k], a)
                                   : a == 255 ? s[k]
                                              : AlphaBlend(t[k], s[k], a));
        continue;
      }
      const int g = a, at = t[3];
      if (multiply) {
        for (int k = 0; k < 3; ++k) t[k] = static_cast<BYTE>(MultiplyBlend(t[k], s[k], g));
        t[3] = static_cast<BYTE>(g + (255 - g) * at / 255);
        continue;
      }
      // Coverage adds the source's share to what it leaves of the target's: g = 128 over at = 128
      // gives 128 + 63 = 191.
      const int o = g + (255 - g) * at / 255;
      if (o == 0) continue;
      // Straight (not premultiplied) colours over: both shares are divided by
      // the new coverage o, so a source over a clear target keeps its colour.
      for (int k = 0; k < 3; ++k)
        t[k] = ScaleDown255(static_cast<unsigned>((s[k] * g * 255 + at * t[k] * (255 - g)) / o));
      t[3] = static_cast<BYTE>(o);
    }
  }
  return 1;
}

/*
 * Replaces a strongly magnified image by a smaller cut-out whose pixels are already repeated, so
 * the warped drawing has little left to stretch. DrawImageEnlarged drives the steps: factor, crop
 * rectangle, enlarged copy, then map corners for exactly that crop. Crop and corners must come
 * from the same rectangle, or the picture shifts on the map. A refusal at the factor or copy step
 * falls back to drawing the whole image on its own corners.
 */
#include "render/paint/drawers/ImageEnlarge.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "coord/MapViewTransform.h"
#include "coord/WebMercator.h"
#include "doc/Block180Record.h"
#include "image/RasterDesc.h"
#include "render/paint/KvtPaint.h"

namespace {
constexpr int kMaxFactor = 256;
constexpr uint64_t kMaxEnlargedBytes = uint64_t{256} << 20;

_FPOINT Lerp(const _FPOINT& a, const _FPOINT& b, double t) {
  _FPOINT p;
  p.x = a.x + (b.x - a.x) * t;
  p.y = a.y + (b.y - a.y) * t;
  return p;
}

// The point at (u across, v down) of the quad lower left, upper left, upper right, lower right.
_FPOINT Bilinear(const _FPOINT q[4], double u, double v) {
  return Lerp(Lerp(q[1], q[2], u), Lerp(q[0], q[3], u), v);
}
}  // namespace

int ImageEnlargeFactor(double r) {
  // Written as a negated test so that a NaN also gives 0. Exactly 2 gives 0, 3.7 gives 3 and 1000
  // gives 256.
  if (!(r > 2)) return 0;
  return static_cast<int>(std::floor(std::min(r, double(kMaxFactor))));
}

RECT ImageCropRect(const _FRECT& visible, int width, int height) {
  RECT c;
  // A visible span of 10.2 to 20.5 becomes columns 10 to 21. A span wholly outside the image
  // leaves right below left, which CropEnlargeDib rejects as empty.
  c.left = std::max(0, HxRound(std::floor(visible.x1)));
  c.top = std::max(0, HxRound(std::floor(visible.y1)));
  c.right = std::min(width - 1, HxRound(std::ceil(visible.x2)));
  c.bottom = std::min(height - 1, HxRound(std::ceil(visible.y2)));
  return c;
}

OwnedDib CropEnlargeDib(const BITMAPINFOHEADER* dib, const RECT& crop, int f) {
  if (!dib || dib->biSize != 40 || f < 1) return nullptr;
  const int bits = dib->biBitCount;
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return nullptr;
  const int W = dib->biWidth, H = std::abs(dib->biHeight);
  if (W <= 0 || H <= 0 || crop.left < 0 || crop.top < 0 || crop.right >= W || crop.bottom >= H) return nullptr;
  const int w = crop.right - crop.left + 1, h = crop.bottom - crop.top + 1;
  if (w <= 0 || h <= 0) return nullptr;
  // Computed in 64 bits because width times factor can exceed an int; the later limit keeps both
  // sizes valid for the header.
  const uint64_t ow = uint64_t(w) * f, oh = uint64_t(h) * f;
  const uint32_t colours = static_cast<uint32_t>(DibColorCount(dib));
  if (ow > 0x7FFFFFFF || oh > 0x7FFFFFFF) return nullptr;
  const uint64_t orow = DibRowBytes(ow * bits);
  const uint64_t total = 40 + 4 * uint64_t(colours) + orow * oh;
  if (total > kMaxEnlargedBytes) return nullptr;
  OwnedDib out(static_cast<BITMAPINFOHEADER*>(std::calloc(1, static_cast<size_t>(total))));
  if (!out) return nullptr;
  DibInitHeader(out.get(), static_cast<int>(ow), static_cast<int>(oh), bits, colours);
  const BYTE* srcTable = reinterpret_cast<const BYTE*>(dib) + 40;
  BYTE* dstTable = reinterpret_cast<BYTE*>(out.get()) + 40;
  // The table goes over unchanged because 8-bit pixels are indices into it.
  std::memcpy(dstTable, srcTable, 4 * size_t(colours));
  const BYTE* src = srcTable + 4 * size_t(colours);
  BYTE* dst = dstTable + 4 * size_t(colours);
  const size_t srow = DibRowBytes(uint64_t(W) * bits);
  const int bpp = bits / 8;
  const bool bottomUp = dib->biHeight > 0;
  for (int y = 0; y < h; ++y) {
    const int sy = crop.top + y;
    // A positive biHeight means the rows are stored from the bottom: with 100 rows, top row 0 lies
    // at stored row 99.
    const BYTE* s = src + srow * size_t(bottomUp ? H - 1 - sy : sy) + size_t(crop.left) * bpp;
    // The output is bottom-up: source row y (from the top) fills output rows y*f .. y*f+f-1 from the top.
    BYTE* first = dst + orow * size_t(oh - 1 - uint64_t(y) * f);
    BYTE* d = first;
    for (int x = 0; x < w; ++x, s += bpp)
      for (int k = 0; k < f; ++k, d += bpp) std::memcpy(d, s, bpp);
    // Going back in memory moves down the picture. With f = 3 and two source rows, the first fills
    // output rows 5, 4 and 3, the second 2, 1 and 0.
    for (int k = 1; k < f; ++k) std::memcpy(first - orow * size_t(k), first, static_cast<size_t>(orow));
  }
  return out;
}

void CropCorners(const _FPOINT quad[4], int width, int height, const RECT& crop, const WebMercatorXform* mercator,
                 _FPOINT out[4]) {
  // The crop's right and bottom are inclusive, hence the + 1: columns 10 to 19 of 100 span 0.1 to
  // 0.2.
  const double u1 = double(crop.left) / width, u2 = double(crop.right + 1) / width;
  const double v1 = double(crop.top) / height, v2 = double(crop.bottom + 1) / height;
  _FPOINT q[4];
  for (int i = 0; i < 4; ++i) {
    q[i] = quad[i];
    if (mercator) mercator->Project(quad[i], &q[i].x, &q[i].y, nullptr);
  }
  out[0] = Bilinear(q, u1, v2);
  out[1] = Bilinear(q, u1, v1);
  out[2] = Bilinear(q, u2, v1);
  out[3] = Bilinear(q, u2, v2);
  if (mercator)
    for (int i = 0; i < 4; ++i) {
      // Copied first, since Unproject writes into the same element that holds its input.
      const _FPOINT p = out[i];
      mercator->Unproject(p, &out[i].x, &out[i].y, nullptr);
    }
}

int DrawImageEnlarged(KvtPaint& painter, const BITMAPINFOHEADER* dib, const _FPOINT quad[4], const _FRECT& visible,
                      double r, int enlarge, const PaintImageArgs& d) {
  const int f = enlarge ? ImageEnlargeFactor(r) : 0;
  if (f > 0 && dib) {
    const int W = dib->biWidth, H = std::abs(dib->biHeight);
    const RECT crop = ImageCropRect(visible, W, H);
    // The copy lives only inside this block and is freed right after DrawImage returns.
    if (OwnedDib big = CropEnlargeDib(dib, crop, f)) {
      _FPOINT corners[4];
      const PaintView& view = painter.View();
      CropCorners(quad, W, H, crop, view.Transform().UsesWebMercator() ? &view.Transform().Mercator() : nullptr,
                  corners);
      painter.DrawImage(big.get(), corners, d.color, d.block, d.transparency, d.transparentColor, d.alphaMode,
                        d.alpha, d.flags);
      return 1;
    }
  }
  painter.DrawImage(dib, quad, d.color, d.block, d.transparency, d.transparentColor, d.alphaMode, d.alpha, d.flags);
  return 0;
}

Block180Record ImageMaskRecord(BYTE bitMask, BYTE bitMaskC, const void* colours) {
  Block180Record mask;
  mask.BitMask = bitMask;
  mask.BitMaskC = bitMaskC;
  // Reads as many bytes as mask.Colors holds, so the caller's buffer must be at least that long.
  std::memcpy(mask.Colors, colours, sizeof(mask.Colors));
  return mask;
}

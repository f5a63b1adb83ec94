// Alpha blending with shifts by 8, DIB sections and 24-bit copies.
#include "image/DibBlend.h"

#include <cstdlib>
#include <cstring>

#include "image/RasterDesc.h"
#include "platform/gdi/GdiBitmap.h"

namespace {

// Clips one axis: 0 when nothing is left.
int ClipAxis(int& d, int& s, int& n, int dstSize, int srcSize) {
  if (d < 0) {
    s -= d;
    n += d;
    d = 0;
  }
  if (d + n > dstSize) n = dstSize - d;
  if (s < 0) {
    d -= s;
    n += s;
    s = 0;
  }
  if (s + n > srcSize) n = srcSize - s;
  return n > 0 && d < dstSize && s < srcSize;
}

BYTE* TopRow(const BITMAP* b, int r) {
  return static_cast<BYTE*>(b->bmBits) + static_cast<ptrdiff_t>(b->bmHeight - 1 - r) * b->bmWidthBytes;
}

}  // namespace

int BlendArgbBits(BITMAP* dst, int x, int y, int width, int height, const BITMAP* src, int srcX, int srcY,
                  int alpha) {
  if (!dst || !src || !dst->bmBits || !src->bmBits || src->bmBitsPixel != 32 ||
      (dst->bmBitsPixel != 24 && dst->bmBitsPixel != 32))
    return 0;
  if (!ClipAxis(x, srcX, width, dst->bmWidth, src->bmWidth) ||
      !ClipAxis(y, srcY, height, dst->bmHeight, src->bmHeight))
    return 0;
  const int a = alpha & 0xFF;
  const int step = dst->bmBitsPixel / 8;
  for (int r = 0; r < height; ++r) {
    const BYTE* s = TopRow(src, srcY + r) + 4 * srcX;
    BYTE* d = TopRow(dst, y + r) + step * x;
    for (int c = 0; c < width; ++c, s += 4, d += step) {
      int b = s[3];
      if (a >= 1 && a <= 254) b = (a * b) >> 8;
      for (int k = 0; k < 3; ++k) d[k] = static_cast<BYTE>(d[k] + (((s[k] - d[k]) * b) >> 8));
      if (step == 4) d[3] = static_cast<BYTE>(b + (((255 - b) * d[3]) >> 8));
    }
  }
  return 1;
}

HBITMAP CreateDibSectionBits(HDC dc, int width, int height, int depth, BITMAPINFO* header, void** bits) {
  // Room for the two entries a 1-bit section reads (black, white); the caller's
  // copy is the 44-byte header with the first entry.
  struct {
    BITMAPINFOHEADER head;
    RGBQUAD colours[2];
  } info{};
  const int bitCount = depth < 2 ? depth : (depth <= 24 ? 24 : 32);
  DibInitHeader(&info.head, width, height > 0 ? height : -height, bitCount, 0);
  info.head.biSizeImage = 0;
  info.colours[1] = RGBQUAD{255, 255, 255, 0};
  void* pixels = nullptr;
  HBITMAP section = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &pixels, nullptr, 0);
  if (header) std::memcpy(header, &info, sizeof(BITMAPINFO));
  if (bits) *bits = pixels;
  return section;
}

BITMAPINFOHEADER* CopyDibAs24(const BITMAPINFOHEADER* dib) {
  if (!dib || (dib->biBitCount != 24 && dib->biBitCount != 32) || dib->biWidth <= 0 || dib->biHeight <= 0) return nullptr;
  const int w = dib->biWidth, h = dib->biHeight, step = dib->biBitCount / 8;
  const uint32_t dstRow = DibRowBytes(static_cast<uint64_t>(w) * 24);
  const uint32_t srcRow = DibRowBytes(static_cast<uint64_t>(w) * dib->biBitCount);
  auto* out = static_cast<BITMAPINFOHEADER*>(std::malloc(sizeof(BITMAPINFOHEADER) + static_cast<size_t>(dstRow) * h));
  if (!out) return nullptr;
  *out = *dib;
  out->biBitCount = 24;
  out->biCompression = BI_RGB;
  out->biClrUsed = 0;
  out->biClrImportant = 0;
  out->biSizeImage = dstRow * static_cast<uint32_t>(h);
  const BYTE* s = reinterpret_cast<const BYTE*>(dib) + dib->biSize + 4ull * DibColorCount(dib);
  BYTE* d = reinterpret_cast<BYTE*>(out + 1);
  for (int r = 0; r < h; ++r, s += srcRow, d += dstRow) {
    std::memset(d, 0, dstRow);
    for (int c = 0; c < w; ++c) std::memcpy(d + 3 * c, s + step * c, 3);
  }
  return out;
}

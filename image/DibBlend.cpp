// Alpha blending with shifts by 8, DIB sections and 24-bit copies.
#include "image/DibBlend.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "image/RasterDesc.h"
#include "platform/gdi/GdiBitmap.h"
#include "platform/gdi/GdiBlit.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiObject.h"
#include "util/HxRecords.h"

namespace {

// Clips one axis: 0 when nothing is left.
int ClipAxis(int& d, int& s, int& n, int dstSize, int srcSize) {
  // An area starting before the destination gives up its first pixels and the source start moves
  // along: d = -3, s = 0, n = 10 becomes d = 0, s = 3, n = 7.
  if (d < 0) {
    s -= d;
    n += d;
    d = 0;
  }
  if (d + n > dstSize) n = dstSize - d;
  // Raising d and lowering n by the same amount keeps d + n as it was, so the destination limit
  // set above still holds.
  if (s < 0) {
    d -= s;
    n += s;
    s = 0;
  }
  if (s + n > srcSize) n = srcSize - s;
  // n can be zero or negative by now, when the spans don't meet; the caller must then drop d, s
  // and n.
  return n > 0 && d < dstSize && s < srcSize;
}

// Row 0 is the top of the picture, which a bottom-up bitmap stores last: with bmHeight 10 it is
// stored row 9. bmHeight has to be positive.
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
  // Only the low byte counts. Both 0 and 255 leave the pixel's own alpha unscaled.
  const int a = alpha & 0xFF;
  const int step = dst->bmBitsPixel / 8;
  for (int r = 0; r < height; ++r) {
    const BYTE* s = TopRow(src, srcY + r) + 4 * srcX;
    BYTE* d = TopRow(dst, y + r) + step * x;
    for (int c = 0; c < width; ++c, s += 4, d += step) {
      int b = s[3];
      if (a >= 1 && a <= 254) b = (a * b) >> 8;
      // The difference may be negative, and the shift then rounds down. Source 200 over 100 with b
      // = 128 gives 100 + (100 * 128 >> 8) = 150.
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
  // A negative height is turned positive, so the section is bottom-up whatever the caller passes,
  // as TopRow expects.
  DibInitHeader(&info.head, width, height > 0 ? height : -height, bitCount, 0);
  info.head.biSizeImage = 0;
  info.colours[1] = RGBQUAD{255, 255, 255, 0};
  void* pixels = nullptr;
  HBITMAP section = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &pixels, nullptr, 0);
  // Header and pixel pointer are written even when the section could not be created, so callers
  // must test the returned handle. The caller deletes the section.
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
  out->biSize = sizeof(BITMAPINFOHEADER);  // the copy's pixels follow its 40-byte header
  out->biBitCount = 24;
  out->biCompression = BI_RGB;
  out->biClrUsed = 0;
  out->biClrImportant = 0;
  out->biSizeImage = dstRow * static_cast<uint32_t>(h);
  // Pixels are looked for behind the source's own header size and its colour entries, which allows
  // headers longer than 40 bytes.
  const BYTE* s = reinterpret_cast<const BYTE*>(dib) + dib->biSize + 4ull * DibColorCount(dib);
  BYTE* d = reinterpret_cast<BYTE*>(out + 1);
  for (int r = 0; r < h; ++r, s += srcRow, d += dstRow) {
    // malloc leaves the row padding undefined; clearing the row first gives the padding a fixed
    // value.
    std::memset(d, 0, dstRow);
    for (int c = 0; c < w; ++c) std::memcpy(d + 3 * c, s + step * c, 3);
  }
  return out;
}

namespace {

// Serves both as the size above which a failed blend is retried and as the divisor for the tile
// count.
constexpr int kBlendTile = 1000;

// The per-pixel blend: a 32-bit copy of the destination area takes the
// source's pixels by their alpha and goes back. 1 when blended.
int BlendPerPixel(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, int alpha) {
  HBITMAP selected = static_cast<HBITMAP>(GetCurrentObject(src, OBJ_BITMAP));
  DIBSECTION ds{};
  // GetObject fills a whole DIBSECTION only for a DIB section. A device-dependent bitmap yields
  // the shorter BITMAP and has no pixel pointer, so it ends here and the caller falls back to the
  // constant blend.
  if (!selected || GetObject(selected, sizeof ds, &ds) != static_cast<int>(sizeof ds) || ds.dsBm.bmBitsPixel != 32 ||
      !ds.dsBm.bmBits)
    return 0;
  BITMAPINFO head{};
  void* bits = nullptr;
  HBITMAP section = CreateDibSectionBits(dst, width, height, 32, &head, &bits);
  if (!section || !bits) {
    if (section) DeleteObject(section);
    return 0;
  }
  HDC mem = CreateCompatibleDC(dst);
  HGDIOBJ old = SelectObject(mem, section);
  // The blend reads what it covers, so the destination's present pixels must be in the section
  // first.
  BitBlt(mem, 0, 0, width, height, dst, x, y, SRCCOPY);
  BITMAP target{};
  target.bmWidth = width;
  target.bmHeight = height;
  target.bmWidthBytes = width * 4;
  target.bmPlanes = 1;
  target.bmBitsPixel = 32;
  target.bmBits = bits;
  const int blended = BlendArgbBits(&target, 0, 0, width, height, &ds.dsBm, srcX, srcY, alpha);
  // Pixels that clipping left out still hold the copied destination, so writing the whole area
  // back doesn't alter their colours.
  if (blended) BitBlt(dst, x, y, width, height, mem, 0, 0, SRCCOPY);
  // GDI won't delete a bitmap that is selected into a context, so the old one goes back in before
  // the section is deleted.
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(section);
  return blended;
}

BOOL ConstantBlend(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, int alpha) {
  // The last field, the alpha format, is 0: the source's per-pixel alpha is ignored and only the
  // constant counts.
  BLENDFUNCTION bf{AC_SRC_OVER, 0, static_cast<BYTE>(alpha), 0};
  return AlphaBlend(dst, x, y, width, height, src, srcX, srcY, width, height, bf);
}

}  // namespace

int AlphaBlendDc(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, int alpha, int perPixel) {
  if (!dst || !src || width <= 0 || height <= 0) return 0;
  if (perPixel && BlendPerPixel(dst, x, y, width, height, src, srcX, srcY, alpha)) return 1;
  BOOL r = ConstantBlend(dst, x, y, width, height, src, srcX, srcY, alpha);
  if (r || width <= kBlendTile || height <= kBlendTile) return r;
  // Tiles: the source span divided evenly, each tile's destination the
  // linear image of its source corners.
  const int nx = width / kBlendTile + 1, ny = height / kBlendTile + 1;
  // Spans run from the first to the last pixel, hence the - 1 here and the + 1 where a tile's size
  // is formed. A width of 2500 makes 3 tiles with u from 0, 833 and 1666, the last ending at 2499.
  const double spanX = width - 1, spanY = height - 1;
  for (int j = 0; j < ny; ++j) {
    const double v1 = spanY * j / ny, v2 = spanY * (j + 1) / ny;
    for (int i = 0; i < nx; ++i) {
      const double u1 = spanX * i / nx, u2 = spanX * (i + 1) / nx;
      const int left = x + static_cast<int>(u1), top = y + static_cast<int>(v1);
      const int right = x + static_cast<int>(std::ceil(u2)), bottom = y + static_cast<int>(std::ceil(v2));
      BLENDFUNCTION bf{AC_SRC_OVER, 0, static_cast<BYTE>(alpha), 0};
      r = AlphaBlend(dst, left, top, right - left + 1, bottom - top + 1, src, srcX + HxRound(u1), srcY + HxRound(v1),
                     HxRound(u2 - u1) + 1, HxRound(v2 - v1) + 1, bf);
      // Tiles drawn before the failing one stay on the destination.
      if (!r) return 0;
    }
  }
  return r;
}

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "elev/HMeshRelief.h"

void FillSpan32(uint8_t* bits, int stride, int width, int height, int x1, int x2, int row, uint8_t red, uint8_t green,
                uint8_t blue, uint8_t fourth) {
  if (!bits || row < 0 || row >= height || x2 < 0 || x1 >= width) return;
  if (x1 < 0) x1 = 0;
  if (x2 >= width) x2 = width - 1;
  uint8_t* p = bits + static_cast<size_t>(stride) * row + static_cast<size_t>(x1) * 4;
  for (int x = x1; x <= x2; ++x, p += 4) p[0] = blue, p[1] = green, p[2] = red, p[3] = fourth;
}

void BlitMasked32To24(BITMAPINFOHEADER* target, int x, int y, int columns, int rows, const BITMAPINFOHEADER* source,
                      int sourceX, int sourceY) {
  if (!target || !source || target->biBitCount != 24 || source->biBitCount != 32) return;
  const int TW = target->biWidth, TH = std::abs(target->biHeight);
  const int SW = source->biWidth, SH = std::abs(source->biHeight);
  const uint32_t ts = HMeshDibStride(TW, 24), ss = HMeshDibStride(SW, 32);
  uint8_t* tb = HMeshDibBits(target);
  const uint8_t* sb = HMeshDibBits(source);
  for (int k = 0; k < rows; ++k) {
    const int ty = y + k, sy = sourceY + k;
    if (ty < 0 || sy < 0) continue;
    if (ty >= TH || sy >= SH) break;
    uint8_t* trow = tb + static_cast<size_t>(ts) * (TH - 1 - ty);
    const uint8_t* srow = sb + static_cast<size_t>(ss) * (SH - 1 - sy);
    for (int m = 0; m < columns && x + m < TW && sourceX + m < SW; ++m) {
      if (x + m < 0 || sourceX + m < 0) continue;
      const uint8_t* s = srow + static_cast<size_t>(sourceX + m) * 4;
      if (s[3] != 0) continue;
      std::memcpy(trow + static_cast<size_t>(x + m) * 3, s, 3);
    }
  }
}

BITMAPINFOHEADER* HMeshNewDib(int width, int height, int bits, uint8_t fill) {
  if (width <= 0 || height <= 0 || (bits != 24 && bits != 32)) return nullptr;
  const uint64_t size = static_cast<uint64_t>(HMeshDibStride(width, bits)) * static_cast<uint64_t>(height);
  if (size > 0xFFFFFFFFull - sizeof(BITMAPINFOHEADER)) return nullptr;
  auto* dib = static_cast<BITMAPINFOHEADER*>(std::malloc(sizeof(BITMAPINFOHEADER) + size));
  if (!dib) return nullptr;
  std::memset(dib, 0, sizeof(BITMAPINFOHEADER));
  dib->biSize = sizeof(BITMAPINFOHEADER);
  dib->biWidth = width;
  dib->biHeight = height;
  dib->biPlanes = 1;
  dib->biBitCount = static_cast<WORD>(bits);
  dib->biSizeImage = static_cast<DWORD>(size);
  std::memset(dib + 1, fill, size);
  return dib;
}

bool HMeshVisiblePart(const _FRECT& box, int DW, int DH, HMeshViewPart* out) {
  const double bw = box.x2 - box.x1, bh = box.y2 - box.y1;
  if (!(bw > 0) || !(bh > 0) || DW <= 0 || DH <= 0) return false;
  HMeshViewPart& v = *out;
  v.vx1 = std::max(box.x1, 0.0), v.vy1 = std::max(box.y1, 0.0);
  v.vx2 = std::min(box.x2, 1.0), v.vy2 = std::min(box.y2, 1.0);
  v.mx1 = (v.vx1 - box.x1) / bw, v.mx2 = (v.vx2 - box.x1) / bw;
  v.my1 = (v.vy1 - box.y1) / bh, v.my2 = (v.vy2 - box.y1) / bh;
  v.px1 = static_cast<int>(std::floor(v.vx1 * DW)), v.py1 = static_cast<int>(std::floor(v.vy1 * DH));
  return true;
}

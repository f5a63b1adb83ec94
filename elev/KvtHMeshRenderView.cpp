// The colour relief of a mesh over a map rectangle, for the map painter: the
// rectangle snapped to the cell grid (multiples of the cell size counted from
// 0) and cut to the extent, each pixel taking the cell under it (nearest).
// Absent cells take the colour map's "none" colour, no-data cells (and
// heights below -30000 m) its sea colour, the others the colour of their
// height.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "elev/HColorMap.h"
#include "elev/KvtHMesh.h"
#include "platform/win/WinTypes.h"

namespace {

constexpr int32_t kAbsent = static_cast<int32_t>(0xF0000001u);
constexpr int32_t kNoData = static_cast<int32_t>(0xF0000002u);
// The largest picture side, so that a bad view cannot ask for gigabytes.
constexpr int kMaxSide = 16384;

// Cell class: 0 absent, 1 a height, 2 no data.
int ClassOf(int32_t v, double factor, double* height) {
  *height = 0;
  if (v == kAbsent) return 0;
  if (v == kNoData) return 2;
  *height = v * factor;
  return *height < -30000 ? 2 : 1;
}

}  // namespace

BITMAPINFOHEADER* KvtHMesh::RenderView(_FRECT* rect, int width, int height, const HColorMap& colours,
                                       unsigned flags, HxProgress*) const {
  if (!rect || !HasCells()) return nullptr;
  const _FRECT& e = m_Extent;
  _FRECT r = *rect;
  if (r.x2 < e.x1 || r.x1 > e.x2 || r.y2 < e.y1 || r.y1 > e.y2) return nullptr;
  const double cellW = (e.x2 - e.x1) / m_nWidth, cellH = (e.y2 - e.y1) / m_nHeight;
  if (!(cellW > 0) || !(cellH > 0)) return nullptr;
  if (!(flags & kViewNoSnap)) {
    const double eps = std::min(cellW / 100, 0.001);
    r.x1 = std::floor(r.x1 / cellW + eps) * cellW;
    r.x2 = std::ceil(r.x2 / cellW - eps) * cellW;
    r.y1 = std::floor(r.y1 / cellH + eps) * cellH;
    r.y2 = std::ceil(r.y2 / cellH - eps) * cellH;
  }
  if (flags & kViewClip) {
    r.x1 = std::max(r.x1, e.x1), r.y1 = std::max(r.y1, e.y1);
    r.x2 = std::min(r.x2, e.x2), r.y2 = std::min(r.y2, e.y2);
  }
  *rect = r;
  const double cols = std::trunc((r.x2 - r.x1) / cellW + 0.5), rows = std::trunc((r.y2 - r.y1) / cellH + 0.5);
  if (!(cols >= 1) || !(rows >= 1)) return nullptr;
  const int w = width > 0 && height > 0 ? width : static_cast<int>(std::min<double>(cols, kMaxSide + 1));
  const int h = width > 0 && height > 0 ? height : static_cast<int>(std::min<double>(rows, kMaxSide + 1));
  if (w > kMaxSide || h > kMaxSide) return nullptr;

  const bool alpha = flags & kViewAlpha;
  const int bits = alpha ? 32 : 24;
  const size_t stride = ((static_cast<size_t>(w) * bits + 31) / 32) * 4;
  auto* dib = static_cast<BITMAPINFOHEADER*>(std::calloc(1, sizeof(BITMAPINFOHEADER) + stride * h));
  if (!dib) return nullptr;
  dib->biSize = sizeof(BITMAPINFOHEADER);
  dib->biWidth = w;
  dib->biHeight = h;
  dib->biPlanes = 1;
  dib->biBitCount = static_cast<WORD>(bits);
  dib->biSizeImage = static_cast<DWORD>(stride * h);
  uint8_t* bits0 = reinterpret_cast<uint8_t*>(dib + 1);

  // The window's first cell in the mesh.
  const double c0 = std::floor((r.x1 - e.x1) / cellW + 0.5), r0 = std::floor((r.y1 - e.y1) / cellH + 0.5);
  for (int py = 0; py < h; ++py) {
    const double row = r0 + std::floor((py + 0.5) * rows / h);
    uint8_t* out = bits0 + stride * py;
    for (int px = 0; px < w; ++px, out += bits / 8) {
      const double col = c0 + std::floor((px + 0.5) * cols / w);
      double z = 0;
      int cls = 0;
      if (col >= 0 && col < m_nWidth && row >= 0 && row < m_nHeight)
        cls = ClassOf(Cell(static_cast<int>(col), static_cast<int>(row)), m_fHeightFactor, &z);
      BYTE red = 0, green = 0, blue = 0;
      uint8_t a = 255;
      if (cls == 1) {
        colours.GetColor(z, &red, &green, &blue);
      } else {
        const COLORREF c = cls == 0 ? colours.ColorNone : colours.ColorSea;
        red = c & 0xFF, green = (c >> 8) & 0xFF, blue = (c >> 16) & 0xFF;
        if ((cls == 0 && (flags & kViewClearNone)) || (cls == 2 && (flags & kViewClearSea))) a = 0;
      }
      out[0] = blue, out[1] = green, out[2] = red;
      if (alpha) out[3] = a;
    }
  }
  return dib;
}

// The colour relief of a mesh over a map rectangle, for the map painter: the
// rectangle snapped to the cell grid (multiples of the cell size counted from
// 0) and cut to the extent, each pixel taking the cell under it (nearest),
// hill-shaded from the colour map's light over the cells of the window.
// Absent cells take the colour map's "none" colour, no-data cells (and
// heights below -30000 m) its sea colour, the others the colour of their
// height.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <vector>

#include "coord/TmParams.h"
#include "elev/H3DCamera.h"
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

constexpr uint16_t kNoShade = 0xFFFF;

}  // namespace

// The shade of every cell of the window of cols x rows cells from (c0, r0),
// from the triangles of its quadrants inside the window (the first usable
// one, or with average the mean of all usable ones), lit from the colour
// map's light; kNoShade where no quadrant can be used. With the row and
// column lists only the cells of a listed row and a listed column are shaded.
std::vector<uint16_t> KvtHMesh::ShadeWindow(int c0, int r0, int cols, int rows, const HColorMap& colours,
                                            bool average, const std::vector<uint8_t>* rowsUsed,
                                            const std::vector<uint8_t>* colsUsed) const {
  std::vector<uint16_t> shade(static_cast<size_t>(cols) * rows, kNoShade);
  H3DCamera camera;
  const double deg = std::numbers::pi / 180;
  camera.SetView(0, colours.ViewElevation * deg, colours.ViewAzimuth * deg, _FPOINT(0, 0, 0), 0.1, 0.1,
                 colours.HeightFactor, 1.0);
  camera.SetLighting(-colours.LightElevation * deg, std::numbers::pi + colours.LightAzimuth * deg,
                     colours.ShadowLevel, colours.ScatterLevel, 1.0, 0);
  // Cell size in metres (degree grids through the plane differences of a small step at the centre).
  double cw = (m_Extent.x2 - m_Extent.x1) / m_nWidth, ch = (m_Extent.y2 - m_Extent.y1) / m_nHeight;
  if (m_nCoordType == 2) {
    const _FPOINT centre((m_Extent.x1 + m_Extent.x2) / 2, (m_Extent.y1 + m_Extent.y2) / 2);
    TmParams tm;
    double de = 0, dn = 0;
    UtmDeltaAt(tm, centre.x, centre.y, 0.001, &de, &dn, &centre);
    cw *= de * 1000, ch *= dn * 1000;
  }
  auto height = [&](int j, int i, double* z) {
    if (j < 0 || i < 0 || j >= cols || i >= rows) return false;
    const int c = c0 + j, r = r0 + i;
    if (c < 0 || r < 0 || c >= m_nWidth || r >= m_nHeight) return false;
    return ClassOf(Cell(c, r), m_fHeightFactor, z) == 1;
  };
  static constexpr int kQuadrants[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
  for (int i = 0; i < rows; ++i) {
    if (rowsUsed && !(*rowsUsed)[static_cast<size_t>(i)]) continue;
    for (int j = 0; j < cols; ++j) {
      if (colsUsed && !(*colsUsed)[static_cast<size_t>(j)]) continue;
      double z;
      if (!height(j, i, &z)) continue;
      uint16_t& out = shade[static_cast<size_t>(i) * cols + j];
      if (cols == 1 || rows == 1) {
        out = 255;
        continue;
      }
      _FPOINT sum(0, 0, 0);
      int used = 0;
      for (const auto& q : kQuadrants) {
        double zx, zy;
        if (!height(j + q[0], i, &zx) || !height(j, i + q[1], &zy)) continue;
        _FPOINT n;
        camera.Normal3(j * cw, i * ch, z, j * cw, (i + q[1]) * ch, zy, (j + q[0]) * cw, i * ch, zx, &n);
        if (!average) {
          out = static_cast<uint16_t>(camera.Shade(n) & 0xFF);
          used = 0;
          break;
        }
        const double sign = n.z <= 0 ? 1 : -1;
        sum = _FPOINT(sum.x + sign * n.x, sum.y + sign * n.y, sum.z + sign * n.z);
        ++used;
      }
      if (used > 0) out = static_cast<uint16_t>(camera.Shade(_FPOINT(sum.x / used, sum.y / used, sum.z / used)));
    }
  }
  return shade;
}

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
  std::vector<uint16_t> shade;
  if (!(flags & kViewNoShade) && cols * rows <= 4.0 * kMaxSide * kMaxSide) {
    // Only the cells the pixels take are shaded.
    std::vector<uint8_t> rowsUsed(static_cast<size_t>(rows), 0), colsUsed(static_cast<size_t>(cols), 0);
    for (int py = 0; py < h; ++py) rowsUsed[static_cast<size_t>(std::floor((py + 0.5) * rows / h))] = 1;
    for (int px = 0; px < w; ++px) colsUsed[static_cast<size_t>(std::floor((px + 0.5) * cols / w))] = 1;
    shade = ShadeWindow(static_cast<int>(c0), static_cast<int>(r0), static_cast<int>(cols), static_cast<int>(rows),
                        colours, (flags & kViewAverageShade) != 0, &rowsUsed, &colsUsed);
  }
  for (int py = 0; py < h; ++py) {
    const double wrow = std::floor((py + 0.5) * rows / h), row = r0 + wrow;
    uint8_t* out = bits0 + stride * py;
    for (int px = 0; px < w; ++px, out += bits / 8) {
      const double wcol = std::floor((px + 0.5) * cols / w), col = c0 + wcol;
      double z = 0;
      int cls = 0;
      if (col >= 0 && col < m_nWidth && row >= 0 && row < m_nHeight)
        cls = ClassOf(Cell(static_cast<int>(col), static_cast<int>(row)), m_fHeightFactor, &z);
      BYTE red = 0, green = 0, blue = 0;
      uint8_t a = 255;
      const uint16_t s = shade.empty() ? 255 : shade[static_cast<size_t>(wrow * cols + wcol)];
      if (cls == 1 && s == kNoShade) {
        const COLORREF c = colours.ColorNone;
        red = c & 0xFF, green = (c >> 8) & 0xFF, blue = (c >> 16) & 0xFF;
        if (flags & kViewClearNone) a = 0;
      } else if (cls == 1) {
        colours.GetColor(z, &red, &green, &blue);
        red = static_cast<BYTE>(red * s / 255), green = static_cast<BYTE>(green * s / 255);
        blue = static_cast<BYTE>(blue * s / 255);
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

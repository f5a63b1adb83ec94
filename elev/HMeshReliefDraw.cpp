// A mesh drawn into the picture of a project view: the visible part of the
// mesh is sampled at no more than one sample a pixel (plus a border sample
// on each side), each sample's colour fills its run of pixels in a 32-bit
// working picture whose fourth byte says whether the pixel is copied, and
// the working picture is copied into the view over what is already there.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <vector>

#include "elev/H3DCamera.h"
#include "elev/HColorMap.h"
#include "elev/HMeshRelief.h"
#include "elev/KvtHMesh.h"
#include "elev/KvtHMeshMgr.h"
#include "elev/KvtHMeshRender.h"
#include "util/HxProgress.h"

namespace {

struct DibFree {
  void operator()(BITMAPINFOHEADER* dib) const { std::free(dib); }
};

void Channels(COLORREF c, uint8_t* red, uint8_t* green, uint8_t* blue) {
  *red = c & 0xFF, *green = (c >> 8) & 0xFF, *blue = (c >> 16) & 0xFF;
}

// 1 when the mask holds 0 at the sample and its eight neighbours (the first
// and last rows and columns reading their own row or column where one is missing).
bool MaskedOut(const uint8_t* mask, int cols, int rows, int i, int j) {
  const int i0 = i > 0 ? i - 1 : i, i1 = i < rows - 1 ? i + 1 : i;
  const int j0 = j > 0 ? j - 1 : j, j1 = j < cols - 1 ? j + 1 : j;
  for (int r = i0; r <= i1; ++r)
    for (int c = j0; c <= j1; ++c)
      if (mask[static_cast<size_t>(r) * cols + c]) return false;
  return true;
}

constexpr uint16_t kNoShade = 0xFFFF;
constexpr double kDegree = std::numbers::pi / 180;

// The shade of sample (i, j), else of the first neighbour that has one; kNoShade for none.
uint16_t ShadeAt(const std::vector<uint16_t>& shade, int cols, int rows, int i, int j) {
  static constexpr int kOrder[9][2] = {{0, 0}, {0, -1}, {0, 1}, {-1, 0}, {-1, -1}, {-1, 1}, {1, 0}, {1, -1}, {1, 1}};
  for (const auto& d : kOrder) {
    const int r = i + d[0], c = j + d[1];
    if (d[0] == 0 && d[1] == 1 && j >= cols - 1) continue;
    if (r < 0 || c < 0 || r >= rows || c >= cols) continue;
    const uint16_t s = shade[static_cast<size_t>(r) * cols + c];
    if (s != kNoShade) return s;
  }
  return kNoShade;
}

}  // namespace

int KvtHMesh::DrawRelief(BITMAPINFOHEADER* dib, const _FRECT& box, H3DCamera* camera, const HColorMap& colours,
                         const MeshNeighbours& neighbours, const KvtHMeshMgr* project, int interval,
                         const uint8_t* mask, int maskCols, int maskRows, HxProgress* progress) {
  if (!dib || dib->biBitCount != 24 || !HasCells()) return 0;
  const int DW = dib->biWidth, DH = std::abs(dib->biHeight);
  HMeshViewPart part;
  if (!HMeshVisiblePart(box, DW, DH, &part)) return 0;
  const auto [vx1, vy1, vx2, vy2, mx1, mx2, my1, my2, px1, py1] = part;
  const int px2 = static_cast<int>(std::floor(vx2 * DW)), py2 = static_cast<int>(std::floor(vy2 * DH));
  const int w = px2 - px1, h = py2 - py1;
  if (w <= 0 || h <= 0) return 0;
  const int W = m_nWidth, H = m_nHeight;
  const int c1 = std::max(static_cast<int>(std::floor(mx1 * W)), 0);
  const int c2 = std::min(static_cast<int>(std::floor(mx2 * W)), W - 1);
  const int r1 = std::max(static_cast<int>(std::floor(my1 * H)), 0);
  const int r2 = std::min(static_cast<int>(std::floor(my2 * H)), H - 1);
  int cols, rows;
  if (mask) {
    cols = maskCols, rows = maskRows;
  } else {
    cols = std::min(w, c2 - c1 + 1), rows = std::min(h, r2 - r1 + 1);
    if (cols <= 1) cols = 2;
    if (rows <= 1) rows = 2;
    cols += 2, rows += 2;
  }
  if (cols < 3 || rows < 3) return 0;
  const bool denseX = w < c2 - c1 + 1, denseY = h < r2 - r1 + 1;
  const double cx1 = mx1 * W, cx2 = mx2 * W, cy1 = my1 * H, cy2 = my2 * H;
  if (std::fabs(cx1 - cx2) < 0.001 || std::fabs(cy1 - cy2) < 0.001) return 0;

  HMeshRenderBlock block;
  RenderRows(cols, rows, neighbours, _LRECT(c1, r1, c2, r2), &block, mx1, my1, mx2, my2);
  double* heights = block.heights.get();
  const uint8_t* flags = block.flags.get();
  if (interval > 0)
    for (size_t k = 0; k < static_cast<size_t>(cols) * rows; ++k)
      if (flags[k] == kHMeshFlagHeight) heights[k] = std::floor(heights[k] / interval) * interval;

  // Hill shading, from the colour map's light, in the project's metric frame.
  int counter = 0;
  const int total = camera ? 2 * rows - 2 : rows - 1;
  std::vector<uint16_t> shade;
  if (camera) {
    camera->SetLighting(-colours.LightElevation * kDegree, std::numbers::pi + colours.LightAzimuth * kDegree,
                        colours.ShadowLevel, colours.ScatterLevel, 1.0, 0);
    _FRECT L = m_Extent;
    if (project) project->RectToLocal(m_Extent, &L);
    const double Xa = (1 - mx1) * L.x1 + mx1 * L.x2, Xb = (1 - mx2) * L.x1 + mx2 * L.x2;
    const double Ya = (1 - my1) * L.y1 + my1 * L.y2, Yb = (1 - my2) * L.y1 + my2 * L.y2;
    shade = HMeshShadeMap(*camera, heights, flags, cols, rows, Xa, Xb, Ya, Yb, 2, progress, &counter, total);
  }
  const bool shading = !shade.empty() && interval < 1;

  std::unique_ptr<BITMAPINFOHEADER, DibFree> work(HMeshNewDib(w, h, 32, 0xFF));
  if (!work) return 0;
  uint8_t* bits = HMeshDibBits(work.get());
  const int stride = static_cast<int>(HMeshDibStride(w, 32));
  const double sx = denseX ? static_cast<double>(w) / (cols - 2) : w / (cx2 - cx1);
  const double ox = denseX ? 0.0 : cx1 - c1;
  const double sy = denseY ? static_cast<double>(h) / (rows - 2) : h / (cy2 - cy1);
  const double oy = denseY ? 0.0 : cy1 - r1;
  for (int i = 1; i <= rows - 2; ++i) {
    if (progress) progress->Step(++counter, total);
    const int y0 = static_cast<int>((i - 1 - oy) * sy);
    const int yEnd = i == rows - 2 ? h : static_cast<int>((i - oy) * sy);
    for (int j = 1; j <= cols - 2; ++j) {
      const int x0 = static_cast<int>((j - 1 - ox) * sx);
      const int xEnd = j == cols - 2 ? w : static_cast<int>((j - ox) * sx);
      if (xEnd <= x0 || yEnd <= y0) continue;
      const size_t at = static_cast<size_t>(i) * cols + j;
      uint8_t red, green, blue, skip = 0;
      if (flags[at] == kHMeshFlagHeight) {
        colours.GetColor(heights[at], &red, &green, &blue);
        if (shading && heights[at] >= colours.ShadowCutHeight) {
          const uint16_t own = shade[at];
          const uint16_t v = own != kNoShade ? own : ShadeAt(shade, cols, rows, i, j);
          if (v == kNoShade) {
            Channels(colours.ColorNone, &red, &green, &blue);
            skip = (colours.ColorNone & 0x80000000u) ? 1 : 0;
          } else {
            red = static_cast<uint8_t>(red * v / 255), green = static_cast<uint8_t>(green * v / 255);
            blue = static_cast<uint8_t>(blue * v / 255);
          }
        }
      } else {
        const COLORREF c = flags[at] == kHMeshFlagNoData ? colours.ColorSea : colours.ColorNone;
        Channels(c, &red, &green, &blue);
        skip = (c & 0x80000000u) ? 1 : 0;
      }
      if (mask && MaskedOut(mask, cols, rows, i, j)) red >>= 1, green >>= 1, blue >>= 1;
      // Spans of one pixel (a cell a pixel) are written here; FillSpan32 clips the others.
      if (xEnd - x0 == 1 && x0 >= 0 && x0 < w && y0 >= 0 && yEnd <= h) {
        uint8_t* p = bits + static_cast<size_t>(stride) * y0 + static_cast<size_t>(x0) * 4;
        for (int y = y0; y < yEnd; ++y, p += stride) p[0] = blue, p[1] = green, p[2] = red, p[3] = skip;
      } else {
        for (int y = y0; y < yEnd; ++y) FillSpan32(bits, stride, w, h, x0, xEnd - 1, y, red, green, blue, skip);
      }
    }
  }
  // Terrace edges (every |interval| metres), in the light turned by the view.
  if (interval != 0)
    DrawTerraceEdges(interval, cols, rows, w, h, heights, flags, colours.LightAzimuth + colours.ViewAzimuth - 180,
                     colours.ColorLight, colours.ColorShadow, work.get(), denseX, denseY, c1, r1,
                     _FRECT(cx1, cy1, cx2, cy2));
  // Working rows are bottom first; the copy counts rows from the top.
  BlitMasked32To24(dib, px1, DH - py1 - h, w, h, work.get(), 0, 0);
  return 1;
}

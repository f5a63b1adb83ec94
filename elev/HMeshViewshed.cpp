// Viewshed pictures of a mesh: the sight map of an observer (KvtHMesh::
// Viewshed) painted over a colour relief with the hidden ground darkened,
// or as the bits of a 1-bit mask. Samples and cells share their positions:
// the relief is resampled to Width x Height samples with a border sample on
// each side, and sample (l, p) fills the pixels of the cell before it.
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
#include "elev/KvtHMeshRender.h"
#include "util/HxProgress.h"

namespace {

constexpr uint16_t kViewshedNoShade = 0xFFFF;
constexpr uint8_t kSightHidden = 4;

// Whether (l, p) is in a hidden pair: it and its east neighbour hidden, or
// the two cells north of them. Only a byte of exactly 4 is hidden (seen on
// no ray, not within the near radius).
bool InHiddenPair(const std::vector<uint8_t>& sight, int W, int l, int p) {
  auto hidden = [&](int row, int col) { return sight[static_cast<size_t>(row) * W + col] == kSightHidden; };
  return (hidden(l, p) && hidden(l, p + 1)) || (hidden(l + 1, p) && hidden(l + 1, p + 1));
}

// The pixels of sample k at scale s: trunc((k - 1) s + 0.5) .. trunc(k s + 0.5).
int SpanStart(int k, double s) { return static_cast<int>((k - 1) * s + 0.5); }
int SpanEnd(int k, double s) { return static_cast<int>(k * s + 0.5); }

int DibPaletteEntries(const BITMAPINFOHEADER* dib) {
  if (dib->biClrUsed) return static_cast<int>(dib->biClrUsed);
  return dib->biBitCount <= 8 ? 1 << dib->biBitCount : 0;
}

}  // namespace

int KvtHMesh::DrawViewshed(BITMAPINFOHEADER* picture, H3DCamera* camera, const HColorMap& colours,
                           double earthRadius, double nearRadius, const _FPOINT& observer, KvtHMeshMgr* project,
                           int interval, HxProgress* progress) {
  static_cast<void>(project);
  if (!picture || picture->biBitCount != 24 || picture->biClrUsed != 0 || !HasCells()) return 0;
  const int W = m_nWidth, H = m_nHeight;
  // The scales divide by Width - 2 and Height - 2 and the shade gaps read
  // column Width - 4 and row Height - 3.
  if (W < 4 || H < 3) return 0;
  const int PW = picture->biWidth, PH = std::abs(picture->biHeight);
  if (PW <= 0 || PH <= 0) return 0;

  HMeshRenderBlock block;
  RenderRows(W, H, MeshNeighbours(), _LRECT(0, 0, W - 1, H - 1), &block, 0, 0, 1, 1);
  double* heights = block.heights.get();
  const uint8_t* flags = block.flags.get();
  const size_t n = static_cast<size_t>(W) * H;
  if (interval > 0)
    for (size_t k = 0; k < n; ++k)
      if (flags[k] == kHMeshFlagHeight) heights[k] = std::floor(heights[k] / interval) * interval;

  std::vector<uint8_t> sight(n, 0);
  if (!Viewshed(observer, earthRadius, sight.data(), nearRadius, progress)) return 0;

  int counter = 0;
  const int total = camera ? 2 * H - 2 : H - 1;
  std::vector<uint16_t> shade;
  if (camera) {
    const double deg = std::numbers::pi / 180;
    camera->SetLighting(-colours.LightElevation * deg, std::numbers::pi + colours.LightAzimuth * deg,
                        colours.ShadowLevel, colours.ScatterLevel, 1.0, 0);
    // Cell units: column i at i / W x (W - 1), row j at j / H x (H - 1).
    shade = HMeshShadeMap(*camera, heights, flags, W, H, 0, W - 1, 0, H - 1, 1, progress, &counter, total);
  }
  const bool shading = camera && interval < 1;

  uint8_t* bits = HMeshDibBits(picture);
  const int stride = static_cast<int>(HMeshDibStride(PW, 24));
  const double sx = static_cast<double>(PW) / (W - 2), sy = static_cast<double>(PH) / (H - 2);
  auto at = [W](int row, int col) { return static_cast<size_t>(row) * W + col; };
  for (int l = 0; l <= H - 2; ++l) {
    if (progress) progress->Step(++counter, total);
    const int y0 = std::max(SpanStart(l, sy), 0), y1 = std::min(SpanEnd(l, sy), PH - 1);
    if (y0 > y1) continue;
    for (int p = 0; p <= W - 2; ++p) {
      const size_t k = at(l, p);
      COLORREF c = colours.ColorNone;
      uint8_t red, green, blue;
      bool own = false;
      if (shading) {
        const bool covered = flags[k] != kHMeshFlagNone && flags[at(l, p + 1)] != kHMeshFlagNone &&
                             flags[at(l + 1, p)] != kHMeshFlagNone && flags[at(l + 1, p + 1)] != kHMeshFlagNone;
        if (covered && flags[k] == kHMeshFlagNoData) {
          c = colours.ColorSea;
        } else if (covered) {
          colours.GetColor(heights[k], &red, &green, &blue);
          own = true;
          if (colours.ShadowCutHeight <= heights[k]) {
            const unsigned s = shade[k] == kViewshedNoShade ? 255u : shade[k];
            red = static_cast<uint8_t>((red * s) >> 8), green = static_cast<uint8_t>((green * s) >> 8);
            blue = static_cast<uint8_t>((blue * s) >> 8);
          }
        }
      } else if (flags[k] == kHMeshFlagHeight) {
        colours.GetColor(heights[k], &red, &green, &blue);
        own = true;
      }
      if (!own) red = c & 0xFF, green = (c >> 8) & 0xFF, blue = (c >> 16) & 0xFF;
      if (InHiddenPair(sight, W, l, p)) red >>= 1, green >>= 1, blue >>= 1;
      const int x0 = SpanStart(p, sx), x1 = SpanEnd(p, sx);
      for (int y = y0; y <= y1; ++y) FillSpan24(bits, stride, PW, PH, x0, x1, y, red, green, blue);
    }
  }
  if (interval != 0)
    DrawTerraceEdges(interval, W, H, PW, PH, heights, flags, colours.LightAzimuth + colours.ViewAzimuth - 180,
                     colours.ColorLight, colours.ColorShadow, picture, 1, 1, 0, 0, _FRECT());
  return 1;
}

int KvtHMesh::DrawViewshedMask(BITMAPINFOHEADER* picture, double earthRadius, double nearRadius,
                               const _FPOINT& observer, KvtHMeshMgr* project, int flags, HxProgress* progress) {
  static_cast<void>(project);
  if (!picture || picture->biBitCount != 1 || !HasCells()) return 0;
  const int W = m_nWidth, H = m_nHeight;
  if (W < 3 || H < 3) return 0;
  const int PW = picture->biWidth, PH = std::abs(picture->biHeight);
  if (PW <= 0 || PH <= 0) return 0;
  const size_t n = static_cast<size_t>(W) * H;
  std::vector<uint8_t> sight(n, 0);
  if (!Viewshed(observer, earthRadius, sight.data(), nearRadius, progress)) return 0;

  uint8_t* bits = reinterpret_cast<uint8_t*>(picture) + picture->biSize + 4 * static_cast<size_t>(DibPaletteEntries(picture));
  const int stride = static_cast<int>(HMeshDibStride(PW, 1));
  const double sx = static_cast<double>(PW) / (W - 2), sy = static_cast<double>(PH) / (H - 2);
  const bool hiddenOnes = flags & 1;
  for (int l = 0; l <= H - 2; ++l) {
    if (progress) progress->Step(l + 1, H - 1);
    const int y0 = SpanStart(l, sy), y1 = SpanEnd(l, sy);
    for (int p = 0; p <= W - 2; ++p) {
      // Class 1 only: absent and no-data cells, or heights below -30000 m, are never marked.
      const int32_t v = Cell(p, l);
      if (HMeshIsMarker(v) || v * m_fHeightFactor < -30000) continue;
      if (InHiddenPair(sight, W, l, p) != hiddenOnes) continue;
      const int x0 = SpanStart(p, sx), x1 = SpanEnd(p, sx);
      for (int y = y0; y <= y1; ++y) FillSpan1(bits, stride, PW, PH, x0, x1, y);
    }
  }
  return 1;
}

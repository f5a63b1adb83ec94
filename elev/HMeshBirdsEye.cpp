// One height grid drawn as a surface seen through a camera: the mesh is
// sampled into a grid whose density follows its size on the picture (about
// one sample every two pixels), every sample is projected, and the quads of
// the grid are painted from the farthest to the nearest, each in the colour
// of its height with hill shading or covered with its block of a texture.
// On request the quads are also written into an index buffer, from which a
// line buffer drapes the project's lines over the seen surface and a top
// view darkens the ground the camera does not see.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <numbers>
#include <vector>

#include "elev/H3DCamera.h"
#include "elev/HColorMap.h"
#include "elev/HMeshBirdsEye.h"
#include "elev/HMeshLineBuffer.h"
#include "elev/HMeshRelief.h"
#include "elev/KvtHMesh.h"
#include "elev/KvtHMeshMgr.h"
#include "elev/KvtHMeshRender.h"
#include "util/HxProgress.h"

namespace {

constexpr double kDegree = std::numbers::pi / 180;
// A sample projected outside the picture's margin or behind the eye.
constexpr uint8_t kClassOff = 3;

bool Painted(uint8_t c) { return c == kHMeshFlagHeight || c == kHMeshFlagNoData; }

template <class T>
std::unique_ptr<T[]> Allocate(size_t n) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[n]());
}

// Half a sample a pixel of the mesh's box (`L`, heights lo..hi) on the
// picture, at least 4 (the caller caps it by the mesh's cells).
int SamplesAcross(H3DCamera* camera, const _FRECT& viewBox, int W, int H, const _FRECT& L, double lo, double hi) {
  const double bw = viewBox.x2 - viewBox.x1, bh = viewBox.y2 - viewBox.y1;
  const _FPOINT box[8] = {{L.x1, L.y1, lo}, {L.x1, L.y2, lo}, {L.x2, L.y2, lo}, {L.x2, L.y1, lo},
                          {L.x1, L.y1, hi}, {L.x1, L.y2, hi}, {L.x2, L.y2, hi}, {L.x2, L.y1, hi}};
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  for (int k = 0; k < 8; ++k) {
    _FPOINT p;
    camera->Project(box[k], &p);
    if (k == 0) minX = maxX = p.x, minY = maxY = p.y;
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
  }
  // Pixels the mesh spans on each axis (counted in doubles: a mesh far off
  // the picture spans more than an int holds, and is capped by its cells).
  const double o = std::trunc(std::ceil(W * (maxX - viewBox.x1) / bw)) -
                   std::trunc(std::floor(W * (minX - viewBox.x1) / bw)) + 1;
  const double t = std::trunc(std::ceil(H * (maxY - viewBox.y1) / bh)) -
                   std::trunc(std::floor(H * (minY - viewBox.y1) / bh)) + 1;
  double m = std::max(o, t);
  if (!(m == m)) m = 0;
  return static_cast<int>(std::clamp(std::trunc(std::trunc(m) / 2), 4.0, 1e9));
}

// The colour of a quad of class `cls` and mean height `mean` under shade
// `shade`; false for a no-data quad where the sea is not painted.
bool QuadColour(const HColorMap& colours, uint8_t cls, double mean, unsigned shade, bool sea, COLORREF& colour) {
  if (cls == kHMeshFlagNoData) {
    if (sea) return false;
    colour = colours.ColorSea;
    return true;
  }
  BYTE red, green, blue;
  colours.GetColor(mean, &red, &green, &blue);
  if (colours.ShadowCutHeight <= mean) {
    red = static_cast<BYTE>((red * shade) >> 8), green = static_cast<BYTE>((green * shade) >> 8);
    blue = static_cast<BYTE>((blue * shade) >> 8);
  }
  colour = red | (green << 8) | (static_cast<COLORREF>(blue) << 16);
  return true;
}

// The hill shade of each quad whose corners all hold heights, from the
// normal of its first triangle; `step` counts the rows done for `progress`.
void ShadeQuads(H3DCamera& camera, const uint8_t* cls, const double* xs, const double* ys, const double* h, int cols,
                int rows, uint8_t* shade, HxProgress* progress, int& step, int total) {
  for (int j = 0; j + 1 < rows; ++j) {
    if (progress) progress->Step(++step, total);
    for (int i = 0; i + 1 < cols; ++i) {
      const size_t k = static_cast<size_t>(j) * cols + i, kn = k + cols;
      if (cls[k] == kHMeshFlagNone || cls[kn] == kHMeshFlagNone || cls[kn + 1] == kHMeshFlagNone) continue;
      _FPOINT normal;
      camera.Normal3(xs[i], ys[j], h[k], xs[i], ys[j + 1], h[kn], xs[i + 1], ys[j + 1], h[kn + 1], &normal);
      shade[k] = static_cast<uint8_t>(std::clamp(camera.Shade(normal), 0, 255));
    }
  }
}

}  // namespace

int KvtHMesh::DrawBirdsEye(BITMAPINFOHEADER* picture, const _FRECT& viewBox, H3DCamera* camera,
                           const HColorMap& colours, const MeshNeighbours& neighbours, KvtHMeshMgr* project,
                           const BITMAPINFOHEADER* texture, H3DLineBuffer* lineBuffer, BITMAPINFOHEADER* topView,
                           HxProgress* progress) {
  if (!picture || picture->biBitCount != 24 || !camera || !HasCells()) return 0;
  // The sample columns are spaced over Width - 1 intervals: a grid of one
  // row or column has none.
  if (m_nWidth < 2 || m_nHeight < 2) return 0;
  const int W = picture->biWidth, H = std::abs(picture->biHeight);
  const double bw = viewBox.x2 - viewBox.x1, bh = viewBox.y2 - viewBox.y1;
  if (W <= 0 || H <= 0 || !(bw != 0) || !(bh != 0) || !std::isfinite(bw) || !std::isfinite(bh)) return 0;
  HTextureBlockBuffer blocks;

  _FRECT L = m_Extent;
  if (project) project->RectToLocal(m_Extent, &L);
  const double lo = GetMinHeight(), hi = GetMaxHeight();
  const int half = SamplesAcross(camera, viewBox, W, H, L, lo, hi);
  const int cols = std::min(half, m_nWidth) + 2, rows = std::min(half, m_nHeight) + 2;
  const size_t N = static_cast<size_t>(cols) * rows;

  HMeshRenderBlock block;
  try {
    RenderRows(cols, rows, neighbours, _LRECT(0, 0, m_nWidth - 1, m_nHeight - 1), &block, 0, 0, 1, 1);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  const double* h = block.heights.get();
  std::unique_ptr<uint8_t[]> cls = Allocate<uint8_t>(N);
  std::unique_ptr<double[]> xs = Allocate<double>(static_cast<size_t>(cols));
  std::unique_ptr<double[]> ys = Allocate<double>(static_cast<size_t>(rows));
  std::unique_ptr<double[]> depth = Allocate<double>(N);
  std::unique_ptr<int64_t[]> order = Allocate<int64_t>(N);
  std::unique_ptr<uint8_t[]> shade = Allocate<uint8_t>(N);
  std::unique_ptr<int32_t[]> screen = Allocate<int32_t>(2 * N);
  if (!cls || !xs || !ys || !depth || !order || !shade || !screen) return 0;
  std::copy(block.flags.get(), block.flags.get() + N, cls.get());
  for (size_t k = 0; k < N; ++k) order[k] = static_cast<int64_t>(k), shade[k] = 255;

  for (int i = 0; i < cols; ++i) xs[i] = static_cast<double>(i - 1) / (cols - 3) * (L.x2 - L.x1) + L.x1;
  xs[cols - 1] = L.x2;
  for (int j = 0; j < rows; ++j) ys[j] = static_cast<double>(j - 1) / (rows - 3) * (L.y2 - L.y1) + L.y1;
  ys[rows - 1] = L.y2;

  const bool perspective = camera->Perspective == 1;
  const double nearLimit = camera->PerspectiveDepth * 0.99999 - 2 * GetUPP();
  const double R = camera->EarthRadius;
  const bool curved = perspective && 2 * R > 0;
  const int total = 3 * rows;
  int step = 0;

  // Projection.
  const int marginX = W / 32, marginY = H / 32;
  for (int j = 0; j < rows; ++j) {
    if (progress) progress->Step(++step, total);
    for (int i = 0; i < cols; ++i) {
      const size_t k = static_cast<size_t>(j) * cols + i;
      double z = cls[k] == kHMeshFlagNone ? lo : h[k];
      if (curved) {
        const double dx = xs[i] - camera->Target.x, dy = ys[j] - camera->Target.y;
        z -= (dx * dx + dy * dy) / (2 * R);
      }
      _FPOINT p;
      camera->Project(_FPOINT(xs[i], ys[j], z), &p);
      const int X = HxRound(W * (p.x - viewBox.x1) / bw), Y = HxRound(H * (p.y - viewBox.y1) / bh);
      screen[2 * k] = X, screen[2 * k + 1] = Y;
      depth[k] = p.z;
      if (X < -marginX || X > W + marginX || Y < -marginY || Y > H + marginY || (perspective && p.z >= nearLimit))
        cls[k] = kClassOff;
    }
  }
  // Farthest first.
  const double* d = depth.get();
  std::sort(order.get(), order.get() + N,
            [d](const int64_t& a, const int64_t& b) { return CompareDepth(&a, &b, d) < 0; });

  // Shading: one light for the map and the bird's-eye view (from pi + azimuth).
  camera->SetLight(-colours.LightElevation * kDegree, std::numbers::pi + colours.LightAzimuth * kDegree,
                   colours.ShadowLevel, colours.ScatterLevel, 1.0, 0);
  ShadeQuads(*camera, cls.get(), xs.get(), ys.get(), h, cols, rows, shade.get(), progress, step, total);

  std::unique_ptr<int32_t[]> quads;
  if (lineBuffer || topView) {
    quads = Allocate<int32_t>(static_cast<size_t>(W) * H);
    if (!quads) return 0;
    std::fill(quads.get(), quads.get() + static_cast<size_t>(W) * H, -1);
  }

  // Painting.
  uint8_t* bits = HMeshDibBits(picture);
  const int stride = static_cast<int>(HMeshDibStride(W, 24));
  const bool sea = (colours.ColorSea & 0x80000000u) != 0;
  const size_t rowStep = static_cast<size_t>(cols);
  for (size_t s = 0; s < N; ++s) {
    if (progress && s % rowStep == 0) progress->Step(++step, total);
    const size_t k = static_cast<size_t>(order[s]);
    const int j = static_cast<int>(k / cols), i = static_cast<int>(k % cols);
    if (i >= cols - 2 || j >= rows - 2) continue;
    const size_t corner[4] = {k, k + cols, k + cols + 1, k + 1};
    if (!Painted(cls[corner[0]]) || !Painted(cls[corner[1]]) || !Painted(cls[corner[2]]) || !Painted(cls[corner[3]]))
      continue;
    HQuadCorner q[4];
    for (int c = 0; c < 4; ++c) q[c].x = screen[2 * corner[c]], q[c].y = screen[2 * corner[c] + 1];
    bool filled = false;
    if (texture) {
      // The texture covers the mesh's extent, samples 1 .. cols - 2: quad
      // (i, j) takes block (i - 1, j - 1), and the quads of the border
      // samples (on the neighbour, which drapes its own texture there) are
      // left to the neighbour.
      if (i == 0 || j == 0) continue;
      int TW = 0, TH = 0;
      const uint8_t* got = GetTextureBlock(texture, i - 1, j - 1, cols - 3, rows - 3, &TW, &TH, &blocks);
      if (got) {
        uint8_t* b = blocks.bytes.data();
        const unsigned v = shade[k];
        for (size_t c = 0, e = static_cast<size_t>(TW) * TH * 3; c < e; ++c) b[c] = static_cast<uint8_t>((b[c] * v) >> 8);
        FillQuadTexture(bits, stride, W, H, q, b, TW, TH);
        filled = true;
      }
    }
    if (!filled) {
      COLORREF colour;
      if (!QuadColour(colours, cls[k], (h[k] + h[k + cols]) / 2, shade[k], sea, colour)) continue;
      if (!lineBuffer) FillQuadColor(bits, stride, W, H, q, colour & 0xFFFFFF);
    }
    if (quads) FillQuadValue(quads.get(), W * 4, W, H, q, static_cast<int32_t>(k));
  }
  blocks.bytes = std::vector<uint8_t>();

  if (topView && project && quads) {
    std::unique_ptr<uint8_t[]> mask = Allocate<uint8_t>(N);
    _FRECT P;
    if (mask && project->GetBounds(&P) && P.x2 > P.x1 && P.y2 > P.y1) {
      for (size_t p = 0, e = static_cast<size_t>(W) * H; p < e; ++p)
        if (quads[p] >= 0 && static_cast<size_t>(quads[p]) < N) mask[static_cast<size_t>(quads[p])] = 1;
      const double pw = P.x2 - P.x1, ph = P.y2 - P.y1;
      const _FRECT fractions((m_Extent.x1 - P.x1) / pw, (m_Extent.y1 - P.y1) / ph, (m_Extent.x2 - P.x1) / pw,
                             (m_Extent.y2 - P.y1) / ph);
      DrawRelief(topView, fractions, camera, colours, neighbours, project, 0, mask.get(), cols, rows, progress);
    }
  }
  if (lineBuffer) {
    lineBuffer->SetGrid(project, cols, rows, quads.get(), W, H, screen.get());
    lineBuffer->Draw(m_Extent, picture);
  }
  return 1;
}

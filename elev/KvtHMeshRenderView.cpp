// The colour relief of a mesh over a map rectangle, for the map painter: the
// rectangle snapped to the cell grid (multiples of the cell size counted from
// 0), widened by a margin and cut to the extent as the flags ask, the cells
// under it cut into a mesh of their own unless it is the whole mesh, that
// mesh rendered at one pixel a cell, and the picture stretched (nearest
// cell) to the pixel size and cropped back from the margin.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "elev/HColorMap.h"
#include "elev/HMeshRelief.h"
#include "elev/KvtHMesh.h"
#include "platform/win/WinTypes.h"

namespace {

// The largest stretched picture side, so that a bad view cannot ask for gigabytes.
constexpr int kReliefMaxSide = 16384;

struct ReliefDibFree {
  void operator()(BITMAPINFOHEADER* dib) const { std::free(dib); }
};

bool NearlyEqualTol(double a, double b, double tol) { return std::fabs(a - b) <= tol; }

}  // namespace

BITMAPINFOHEADER* KvtHMesh::RenderView(_FRECT* rect, int width, int height, const HColorMap& colours,
                                       unsigned flags, HxProgress* progress) const {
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
  int targetW = width, targetH = height;
  if (flags & kViewMargin) {
    const double sw = r.x2 - r.x1, sh = r.y2 - r.y1;
    r.x1 -= 10 * cellW, r.x2 += 10 * cellW, r.y1 -= 10 * cellH, r.y2 += 10 * cellH;
    if (sw > 0 && sh > 0 && width > 0 && height > 0) {
      const double w = std::trunc(width * (r.x2 - r.x1) / sw), h = std::trunc(height * (r.y2 - r.y1) / sh);
      if (!(w <= kReliefMaxSide) || !(h <= kReliefMaxSide)) return nullptr;
      targetW = static_cast<int>(w), targetH = static_cast<int>(h);
    }
  }
  if (flags & kViewClip) {
    r.x1 = std::max(r.x1, e.x1), r.y1 = std::max(r.y1, e.y1);
    r.x2 = std::min(r.x2, e.x2), r.y2 = std::min(r.y2, e.y2);
  }
  *rect = r;
  const double cols = std::trunc((r.x2 - r.x1) / cellW + 0.5), rows = std::trunc((r.y2 - r.y1) / cellH + 0.5);
  if (!(cols >= 1) || !(rows >= 1)) return nullptr;
  if (cols * rows > static_cast<double>(kHMeshMaxCells)) return nullptr;
  const bool whole = NearlyEqualTol(r.x1, e.x1, 1e-9) && NearlyEqualTol(r.y1, e.y1, 1e-9) &&
                     NearlyEqualTol(r.x2, e.x2, 1e-9) && NearlyEqualTol(r.y2, e.y2, 1e-9);
  std::unique_ptr<KvtHMesh> part;
  if (!whole) {
    part.reset(ExtractRect(r, 0));
    if (!part) return nullptr;
  }
  const KvtHMesh& drawn = whole ? *this : *part;
  const int W = drawn.GetWidth(), H = drawn.GetHeight();
  const bool stretch = targetW > 0 && targetH > 0 && targetW != W && targetH != H;
  if (stretch && (targetW > kReliefMaxSide || targetH > kReliefMaxSide)) return nullptr;
  const unsigned cellFlags = flags & ~0xF00u;
  if (!stretch) return drawn.RenderCells(colours, cellFlags, progress);
  // Each cell the stretch takes is rendered once, straight into the stretched picture.
  std::unique_ptr<BITMAPINFOHEADER, ReliefDibFree> big(
      HMeshRenderStretched(drawn, colours, cellFlags, progress, targetW, targetH));
  if (!big) return nullptr;
  // Margin mode: back to the asked size around the centre.
  if (width > 0 && height > 0 && width < big->biWidth) CropDibCentre(big.get(), width, height);
  return big.release();
}

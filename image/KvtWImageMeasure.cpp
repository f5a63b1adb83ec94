// Sheet millimetres and lengths at the centre of a tiled image: pixel
// positions through world coordinates and the frame's sheet conversions.
#include <cmath>

#include "image/KvtWImage.h"

int KvtWImage::PixelToMm(const _FPOINT& pixel, _FPOINT& mm) const {
  _FPOINT world;
  return PixelToWorld(pixel, world) && WorldToMm(world, mm) ? 1 : 0;
}

int KvtWImage::MmToPixel(const _FPOINT& mm, _FPOINT& pixel) const {
  _FPOINT world;
  return IsValid() && MmToWorld(mm, world) && WorldToPixel(world, pixel) ? 1 : 0;
}

namespace {

// n times the distance of the two points half a pixel either side of the centre along one axis.
template <class Convert>
int CentreLength(double cx, double cy, int n, int alongX, double& out, Convert convert) {
  const _FPOINT a(alongX ? cx - 0.5 : cx, alongX ? cy : cy - 0.5), b(alongX ? cx + 0.5 : cx, alongX ? cy : cy + 0.5);
  _FPOINT pa, pb;
  if (!convert(a, pa) || !convert(b, pb)) return 0;
  out = n * std::hypot(pb.x - pa.x, pb.y - pa.y);
  return 1;
}

}  // namespace

int KvtWImage::GetPixelWorldSize(int n, double& out, int alongX) const {
  if (!IsValid()) return 0;
  return CentreLength(m_nWidth / 2.0, m_nHeight / 2.0, n, alongX, out,
                      [this](const _FPOINT& p, _FPOINT& w) { return PixelToWorld(p, w); });
}

int KvtWImage::GetPixelMmSize(int n, double& out, int alongX, int integerCentre) const {
  if (!IsValid()) return 0;
  const double cx = integerCentre ? double(m_nWidth / 2) : m_nWidth / 2.0;
  const double cy = integerCentre ? double(m_nHeight / 2) : m_nHeight / 2.0;
  return CentreLength(cx, cy, n, alongX, out, [this](const _FPOINT& p, _FPOINT& mm) { return PixelToMm(p, mm); });
}

int KvtWImage::GetPixelsPerWorldUnit(double& out, int alongX) const {
  if (!IsValid()) return 0;
  _FRECT b;
  GetBounds(b);
  const _FPOINT c((b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2);
  const _FPOINT d(alongX ? c.x + 1e-5 : c.x, alongX ? c.y : c.y + 1e-5);
  _FPOINT pc, pd;
  if (!WorldToPixel(c, pc) || !WorldToPixel(d, pd)) return 0;
  out = std::fabs(alongX ? pd.x - pc.x : pd.y - pc.y) / 1e-5;
  return 1;
}

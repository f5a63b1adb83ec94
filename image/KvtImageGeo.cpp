// KvtImage georeference: pixel positions to the frame and back. A rotated
// (or free-cornered) frame maps bilinearly over its four corners, any other
// linearly over its bounds.
#include <cmath>

#include "geom/QuadCornerMap.h"
#include "image/KvtImage.h"
#include "image/RasterIo.h"
#include "image/WorldFile.h"
#include "platform/fs/FsSafeSave.h"

// Each coordinate type has its own rotation flag, while free corners count for both types 1 and 2.
// Any other type is mapped over its bounds.
int FrameIsRotated(const _COORDINFO& c) {
  if (c.CoordType == 1) return c.RectRotated || c.CornersFree;
  if (c.CoordType == 2) return c.DegRotated || c.CornersFree;
  return 0;
}

namespace {

// Success guarantees a picture with a width and height above 0, so the callers can divide by them.
int ImageSize(const KvtImage* image, double& w, double& h) {
  if (!image || !KvtImage::GetDib(image)) return 0;
  w = image->GetWidth();
  h = KvtImage::GetHeight(image);
  return w > 0 && h > 0;
}

}  // namespace

int KvtImage::PixelToWorld(const KvtImage* image, const _FPOINT* pixel, _FPOINT* out) {
  double w, h;
  _FPOINT q[4];
  if (!pixel || !out || !ImageSize(image, w, h) || !image->GetCorners(q)) return 0;
  // Pixel rows run downwards and the frame's y upwards, so v is flipped. In a 100 by 50 image,
  // pixel (25, 10) gives u = 0.25 and v = 0.8; over bounds 0 to 1000 and 0 to 500 that is (250,
  // 400).
  const double u = pixel->x / w, v = 1.0 - pixel->y / h;
  if (FrameIsRotated(image->Info())) {
    // The corners run lower left, upper left, upper right, lower right: q[1] and q[2] form the top
    // edge, weighted by v, and q[0] and q[3] the bottom edge.
    out->x = (q[1].x * (1 - u) + q[2].x * u) * v + (q[0].x * (1 - u) + q[3].x * u) * (1 - v);
    out->y = (q[1].y * (1 - u) + q[2].y * u) * v + (q[0].y * (1 - u) + q[3].y * u) * (1 - v);
  } else {
    _FRECT b;
    image->GetBounds(b);
    out->x = b.x1 + u * (b.x2 - b.x1);
    out->y = b.y1 + v * (b.y2 - b.y1);
  }
  out->z = pixel->z;
  return 1;
}

// The inverse of PixelToWorld. Points outside the frame are not refused by the linear branch and
// give positions outside the picture.
int KvtImage::WorldToPixel(const KvtImage* image, const _FPOINT* world, _FPOINT* out) {
  double w, h;
  _FPOINT q[4];
  if (!world || !out || !ImageSize(image, w, h) || !image->GetCorners(q)) return 0;
  double u, v;
  if (FrameIsRotated(image->Info())) {
    QuadCornerMap map;
    map.SetCorners(q);
    if (!map.ToUnit(*world, u, v)) return 0;
  } else {
    _FRECT b;
    image->GetBounds(b);
    // Bounds without width or height would divide by zero.
    if (b.x2 == b.x1 || b.y2 == b.y1) return 0;
    u = (world->x - b.x1) / (b.x2 - b.x1);
    v = (world->y - b.y1) / (b.y2 - b.y1);
  }
  out->x = u * w;
  out->y = (1.0 - v) * h;
  out->z = world->z;
  return 1;
}

int KvtImage::WorldToPixelInt(const KvtImage* image, const _FPOINT* world, _LPOINT* out) {
  _FPOINT p;
  if (!out || !WorldToPixel(image, world, &p)) return 0;
  // Rounds to the nearest whole position, so 2.5 becomes 3; GetValueAt floors instead.
  out->x = static_cast<int32_t>(std::lround(p.x));
  out->y = static_cast<int32_t>(std::lround(p.y));
  return 1;
}

int KvtImage::WriteWorldFile(const KvtImage* image, const std::u16string& path) {
  double w, h;
  if (!ImageSize(image, w, h) || path.empty()) return 0;
  const std::string text = FormatWorldFile(*image, image->GetWidth(), GetHeight(image));
  const std::filesystem::path target = RasterPath(path.c_str());
  if (text.empty() || target.empty()) return 0;
  return FsSaveFile(target.string(), text) ? 1 : 0;
}

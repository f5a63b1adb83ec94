// Nearest-pixel warps of whole images through a bilinear quadrilateral, and
// the resize, rotation and unrotation built on them.
#include <memory>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "geom/QuadCornerMap.h"
#include "image/DibPixels.h"
#include "image/KvtImage.h"
#include "image/RasterDesc.h"
#include "image/RasterResize.h"
#include "util/HxConf.h"
#include "util/HxProgress.h"

namespace {

// Resamples an image by walking the output pixels and fetching, for each, the source pixel under
// its centre. WarpQuadEx does that work; its callers find the quadrilateral of source pixels the
// output should show, in the order top-left, top-right, bottom-right, bottom-left, and then
// correct the frame or the control points. Rotate also relies on the per-thread angle, which must
// be set before RotateOffset is called. Resize hands 8 and 24 bit pictures to ResizeDib in mode 1.
constexpr int kErrNoMemory = 90;
constexpr int kErrStopped = 9;

void SetWarpError(int* error, int code) {
  if (error) *error = code;
}

// The cosine and sine of the current free rotation, per thread.
thread_local double t_rotateCos = 1.0;
thread_local double t_rotateSin = 0.0;

// Tests the sides before any cast to unsigned, then sizes the picture in 64 bits with rows padded
// to 4 bytes: 10 pixels of 24 bits take 32 bytes.
bool PixelBytesFit(int64_t width, int64_t height, int bits) {
  if (width < 1 || height < 1 || width > kKvtImageMaxSide || height > kKvtImageMaxSide) return false;
  const uint64_t row = ((static_cast<uint64_t>(width) * bits + 31) / 32) * 4;
  return row * static_cast<uint64_t>(height) <= kRasterMaxImageBytes;
}

}  // namespace

void SetRotateOffsetAngle(double cosine, double sine) {
  t_rotateCos = cosine;
  t_rotateSin = sine;
}

// Turns (x, y) about the origin by the angle last set on this thread; at 90 degrees (1, 0) becomes
// (0, 1).
void RotateOffset(int x, int y, double out[2]) {
  out[0] = x * t_rotateCos - y * t_rotateSin;
  out[1] = x * t_rotateSin + y * t_rotateCos;
}

// The corners describe the source area shown in the width x height part of the output. Margins
// (left, top, right, bottom) add pixels around that part, or remove them when negative, without
// changing the scale.
KvtImage* KvtImage::WarpQuadEx(int width, int height, const _FPOINT corners[4], const int margins[4], int* error,
                               HxProgress* progress) const {
  SetWarpError(error, 0);
  if (width <= 0 || height <= 0 || !corners || !m_pDib) return nullptr;
  const COLORREF back = HxConfGetColor(u"KvtImageImpl", u"BackColor", 0xFFFFFF) & 0xFFFFFFu;
  const int left = margins ? margins[0] : 0, top = margins ? margins[1] : 0;
  const int64_t ow = int64_t(width) + left + (margins ? margins[2] : 0);
  const int64_t oh = int64_t(height) + top + (margins ? margins[3] : 0);
  if (margins && (ow <= 1 || oh <= 1)) return nullptr;
  if (!PixelBytesFit(ow, oh, GetBitCount())) {
    SetWarpError(error, kErrNoMemory);
    return nullptr;
  }
  std::unique_ptr<KvtImage> out(
      NewShapedLike(static_cast<int>(ow), static_cast<int>(oh), 1, back | 0xFF000000u, error));
  if (!out) return nullptr;
  const BITMAPINFOHEADER* sh = m_pDib;
  const BITMAPINFOHEADER* dh = out->m_pDib;
  const BYTE* sb = GetBits(this);
  BYTE* db = GetBits(out.get());
  const int bits = GetBitCount(), sw = GetWidth(), shh = GetHeight(this);
  const unsigned mask = progress ? std::min(HxProgress::GetStepMask(static_cast<unsigned>(oh)), 63u) : 0;
  for (int i = 0; i < oh; ++i) {
    if (progress && (static_cast<unsigned>(i) & mask) == 1 && progress->Step(i, static_cast<int>(oh))) {
      SetWarpError(error, kErrStopped);
      return nullptr;
    }
    // Samples at pixel centres: with height 4 and no margin, row 0 has v 0.125. In a top margin v
    // is negative and the quadrilateral is extended past its edge.
    const double v = (i + 0.5 - top) / height;
    const double lx = corners[0].x * (1 - v) + corners[3].x * v, ly = corners[0].y * (1 - v) + corners[3].y * v;
    const double rx = corners[1].x * (1 - v) + corners[2].x * v, ry = corners[1].y * (1 - v) + corners[2].y * v;
    BYTE* drow = DibTopDownRow(db, dh, i);
    for (int j = 0; j < ow; ++j) {
      const double u = (j + 0.5 - left) / width;
      // Uses floor and not a plain cast, which would turn -0.3 into 0 and smear the edge pixels
      // outwards.
      const double px = std::floor(lx * (1 - u) + rx * u), py = std::floor(ly * (1 - u) + ry * u);
      // Written as a negated test so that NaN fails too; the output pixel then keeps the
      // background.
      if (!(px >= 0 && py >= 0 && px < sw && py < shh)) continue;
      DibCopyPixel(drow, j, DibTopDownRow(sb, sh, static_cast<int>(py)), static_cast<int>(px), bits);
    }
  }
  UpdateDib(out.get(), 1, 0);
  // Control points hold pixel positions in the source, which no longer apply; Resize puts scaled
  // ones back.
  ResetControlPoints(out.get());
  return out.release();
}

KvtImage* KvtImage::WarpQuad(int width, int height, const _FPOINT corners[4], int* error,
                             HxProgress* progress) const {
  if (width <= 0 || height <= 0) return nullptr;
  return WarpQuadEx(width, height, corners, nullptr, error, progress);
}

KvtImage* KvtImage::Resize(int width, int height, int mode, HxProgress* progress, int* error) const {
  SetWarpError(error, 0);
  if (!m_pDib || width <= 0 || height <= 0) return nullptr;
  const int bits = GetBitCount();
  if (!PixelBytesFit(width, height, bits)) {
    SetWarpError(error, kErrNoMemory);
    return nullptr;
  }
  const double w = GetWidth(), h = GetHeight(this);
  KvtImage* out = nullptr;
  if (mode == 1 && (bits == 8 || bits == 24)) {
    std::unique_ptr<KvtImage> shaped(NewShapedLike(width, height, 0, 0xFFFFFFFFu, error));
    if (shaped && ResizeDib(m_pDib, shaped->m_pDib, 1, nullptr) != RASTER_OK) return nullptr;
    out = shaped.release();
  } else {
    const _FPOINT quad[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    out = WarpQuadEx(width, height, quad, nullptr, error, progress);
  }
  if (!out) return nullptr;
  // The resized picture covers the same frame: its control points keep
  // their map positions, their pixel positions scale with the picture.
  out->AssignControlPoints(ControlPointData(), GetControlPointCount());
  for (_BPOS& r : out->m_ControlPoints) {
    // Halving a width of 200 moves a point at x 50 to 25.
    _FPOINT p = PackedPointGet(&r.P);
    p.x *= width / w;
    p.y *= height / h;
    PackedPointSet(&r.P, p);
  }
  return out;
}

// Positive degrees turn the picture counterclockwise: a 100 x 50 image at 90 gives 50 x 100, with
// the source's top-right corner at the output's top-left.
KvtImage* KvtImage::Rotate(double degrees, int* error, HxProgress* progress) const {
  if (!m_pDib) return nullptr;
  const double theta = degrees / 180.0 * std::numbers::pi;
  const double c = std::cos(theta), s = std::sin(theta);
  const int hw = GetWidth() / 2, hh = GetHeight(this) / 2;
  // The source's corners turned by -theta give the output size.
  SetRotateOffsetAngle(c, -s);
  double minX = HUGE_VAL, maxX = -HUGE_VAL, minY = HUGE_VAL, maxY = -HUGE_VAL;
  const int pts[4][2] = {{-hw, -hh}, {-hw, hh}, {hw, hh}, {hw, -hh}};
  for (const auto& p : pts) {
    double o[2];
    RotateOffset(p[0], p[1], o);
    minX = std::min(minX, o[0]);
    maxX = std::max(maxX, o[0]);
    minY = std::min(minY, o[1]);
    maxY = std::max(maxY, o[1]);
  }
  const int ow = static_cast<int>(maxX - minX), oh = static_cast<int>(maxY - minY);
  // The size came from turning the source by -theta; the output corners now turn by +theta to find
  // where they lie in the source, around its centre.
  SetRotateOffsetAngle(c, s);
  const int corner[4][2] = {{-ow / 2, -oh / 2}, {ow / 2, -oh / 2}, {ow / 2, oh / 2}, {-ow / 2, oh / 2}};
  _FPOINT quad[4];
  for (int k = 0; k < 4; ++k) {
    double o[2];
    RotateOffset(corner[k][0], corner[k][1], o);
    quad[k] = _FPOINT(o[0] + hw, o[1] + hh);
  }
  KvtImage* out = WarpQuad(ow, oh, quad, error, progress);
  if (!out) return nullptr;
  const bool paper = out->IsType(3);
  if (paper) out->ConvertToRect(0);
  HxRotRect rr;
  if (out->GetRotRect(rr)) {
    // The frame becomes the upright box around the rotated rectangle, so the angle must be set
    // before GetBounds.
    rr.angle = theta;
    _FRECT b;
    rr.GetBounds(b);
    out->SetRotRect(HxRotRect(b));
    out->Update();
  }
  if (paper) out->ConvertToPaper();
  return out;
}

// Maps the image onto frame by its first four control points. Either these are taken as the
// picture's corners, or a mapping fitted through them gives the source pixel under each output
// corner. The error stays 0 when null comes from unusable points or an unusable frame.
KvtImage* KvtImage::WarpToFrame(int width, int height, const _COORDINFO* frame, int useCorners,
                                const int margins[4], int* error, HxProgress* progress) const {
  SetWarpError(error, 0);
  if (!m_pDib || !frame || width <= 0 || height <= 0 || GetControlPointCount() < 4) return nullptr;
  const _BPOS* cps = ControlPointData();
  _FPOINT quad[4];
  if (useCorners) {
    // Control points 1, 2, 3, 0 are the top-left, top-right, bottom-right
    // and bottom-left corners.
    for (int k = 0; k < 4; ++k) quad[k] = PackedPointGet(&cps[(k + 1) % 4].P);
  } else {
    CoordInfo target;
    target.SetData(*frame);
    // Each control point's map position placed in the output, y upwards.
    _FPOINT placed[4], image[4];
    QuadCornerMap map;
    _FRECT b;
    const int rotated = FrameIsRotated(target.Info());
    if (rotated) {
      _FPOINT corners[4];
      if (!target.GetCorners(corners)) return nullptr;
      map.SetCorners(corners);
    } else {
      target.GetBounds(b);
      // A box without width or height would divide by zero below; the negated test refuses NaN
      // too.
      if (!(b.x2 != b.x1 && b.y2 != b.y1)) return nullptr;
    }
    for (int k = 0; k < 4; ++k) {
      const _FPOINT m = PackedPointGet(&cps[k].R);
      image[k] = PackedPointGet(&cps[k].P);
      if (rotated) {
        double u, v;
        if (!map.ToUnit(m, u, v)) return nullptr;
        placed[k] = _FPOINT(u * width, v * height);
      } else {
        // With width 1000 and a box from x 200 to 700, map x 450 lands at 500.
        placed[k] = _FPOINT(width * (m.x - b.x1) / (b.x2 - b.x1), height * (m.y - b.y1) / (b.y2 - b.y1));
      }
    }
    QuadCornerMap fit;
    if (!fit.SetCornersAligned(placed, image)) return nullptr;
    // Here y grows upwards as in placed, so the output's top-left is (0, height).
    const _FPOINT out[4] = {{0.0, double(height)}, {double(width), double(height)}, {double(width), 0.0}, {0.0, 0.0}};
    for (int k = 0; k < 4; ++k) fit.MapPoint(out[k], image, quad[k]);
    if (fit.failures > 0) return nullptr;
  }
  for (const _FPOINT& p : quad)
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return nullptr;
  KvtImage* warped = WarpQuadEx(width, height, quad, margins, error, progress);
  if (!warped) return nullptr;
  warped->SetTitle(GetTitle());
  warped->SetData(*frame);
  return warped;
}

// Draws a rotated image upright in the box around its corners. The edge lengths below rely on
// GetCorners starting at the bottom-left and going on to the top-left and top-right.
KvtImage* KvtImage::Unrotate(HxProgress* progress) const {
  if (!m_pDib) return nullptr;
  _FPOINT q[4];
  if (!GetCorners(q)) return nullptr;
  _FRECT box(q[0].x, q[0].y, q[0].x, q[0].y);
  for (const _FPOINT& p : q) {
    box.x1 = std::min(box.x1, p.x);
    box.y1 = std::min(box.y1, p.y);
    box.x2 = std::max(box.x2, p.x);
    box.y2 = std::max(box.y2, p.y);
  }
  // Keep the pixel size along the image's top and left edges.
  const double w = GetWidth(), h = GetHeight(this);
  const double px = std::hypot(q[2].x - q[1].x, q[2].y - q[1].y) / w;
  const double py = std::hypot(q[1].x - q[0].x, q[1].y - q[0].y) / h;
  if (!(px > 0) || !(py > 0)) return nullptr;
  // Rounds up so that the whole box is covered; the 1e-9 keeps a rounding error such as
  // 100.0000000001 from adding a column.
  const double fw = std::ceil((box.x2 - box.x1) / px - 1e-9), fh = std::ceil((box.y2 - box.y1) / py - 1e-9);
  if (!(fw >= 1 && fh >= 1 && fw <= kKvtImageMaxSide && fh <= kKvtImageMaxSide)) return nullptr;
  // The box's corners in source pixels: top-left, top-right, bottom-right, bottom-left.
  const _FPOINT world[4] = {{box.x1, box.y2}, {box.x2, box.y2}, {box.x2, box.y1}, {box.x1, box.y1}};
  _FPOINT quad[4];
  for (int k = 0; k < 4; ++k)
    if (!WorldToPixel(this, &world[k], &quad[k])) return nullptr;
  KvtImage* out = WarpQuadEx(static_cast<int>(fw), static_cast<int>(fh), quad, nullptr, nullptr, progress);
  if (!out) return nullptr;
  // The frame becomes the box itself, no longer rotated.
  out->SetBounds(box);
  return out;
}

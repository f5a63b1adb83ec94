// The view's transforms, clip boxes and scale: world to device and back,
// lengths, symbol sizes, scale ranges and the placement of raster images.
#include "render/paint/PaintView.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "coord/CoordInfo.h"
#include "coord/WebMercator.h"
#include "geom/FitParam.h"
#include "geom/HxMatrix3.h"
#include "style/ScaleDispControl.h"

namespace {
// Halves round up, to whole numbers from 10 and to tenths from 1: 12.5 gives 13, 2.34 gives 2.3.
// Below 1 the value passes unrounded.
double RoundScale(double s) {
  if (s >= 10) return std::floor(s + 0.5);
  if (s >= 1) return std::floor(s * 10 + 0.5) / 10;
  return s;
}
}  // namespace

// A null argument leaves the rectangle it stands for as it was.
void PaintView::SetRects(const HxRotRect* view, const _FRECT* viewRect, const _FRECT* clipRect) {
  if (view) m_rrView = *view;
  if (viewRect) m_rcView = *viewRect;
  if (clipRect) m_rcClip = *clipRect;
}

void PaintView::SetDpi(int dpi, int deviceDpi) {
  m_nDeviceDpi = deviceDpi;
  m_nDpi = dpi > 0 ? dpi : deviceDpi;
}

void PaintView::SetRotation(double radians) {
  m_fRotation = radians;
  m_fRotationDeg = radians / std::numbers::pi * 180;
}

// Turns the angle in degrees alone; m_fRotation, from which the frames are built, keeps its value.
void PaintView::RotateBy(double radians) { m_fRotationDeg -= radians / std::numbers::pi * 180; }

// Keeps a narrow band about the rounded scale for IsScaleVisible, so that a computed 9999.6 counts
// as 10000 at the edge of a scale range.
void PaintView::SetScale(double scale) {
  m_fScaleDenomi = scale;
  const double rounded = RoundScale(scale);
  m_fScaleLo = rounded - 1e-6;
  m_fScaleHi = rounded + 1e-6;
  m_fScaleDenomiView = scale;
}

// Needs the rectangles and the rotation set first, since the transform is built from them.
void PaintView::SetBaseFrame(const CoordInfo& base) {
  const double angle = m_rrView.angle + m_fRotation;
  if (base.IsDeg())
    m_xform.SetViewDeg(m_rrView, m_rcView, angle, 1, &base, IsLayerWebMercator(&base));
  else
    m_xform.SetView(m_rrView, m_rcView, angle, 1);
  // The copy is what ResetToBase brings back after SetConvertedFrame has replaced m_xform.
  m_xformView.CopyFrom(m_xform);
  RefreshMapClip();
}

MapViewTransform& PaintView::ResetToBase() {
  m_xform.CopyFrom(m_xformView);
  return m_xform;
}

// Replaces only m_xform; the base copy and the map clip stay those of the base frame.
void PaintView::SetConvertedFrame(const _FPOINT corners[4], const CoordInfo& frame, const CoordInfo* base) {
  HxRotRect rr;
  HxRotRect::SetFromCorners(corners, rr);
  // The rectangle's own angle moves into the rotation, so it must be read before it is cleared;
  // left in both, it would count twice.
  const double rotation = m_fRotation - rr.angle;
  rr.angle = 0;
  if (frame.IsDeg())
    m_xform.SetViewDeg(rr, m_rcView, rotation, 1, &frame, IsLayerWebMercator(base));
  else
    m_xform.SetView(rr, m_rcView, rotation, 1);
}

// Works through the current m_xform, so it has to follow the change of transform it is to reflect.
void PaintView::RefreshMapClip() {
  CalcClipRect(m_rcClip, m_rcMapClip, m_ptClip);
  const _FRECT& in = m_rcMapClip;
  const double cx = (in.x1 + in.x2) / 2, cy = (in.y1 + in.y2) / 2, w = in.x2 - in.x1, h = in.y2 - in.y1;
  m_rcMapClipOuter = _FRECT(cx - w, cy - h, cx + w, cy + h);  // doubled about the centre
}

// Maps the view's centre and the point one pixel further on both axes, and takes the world
// differences as the steps.
void PaintView::RefreshMinSteps(int printing) {
  const _FPOINT c((m_rcView.x1 + m_rcView.x2) / 2, (m_rcView.y1 + m_rcView.y2) / 2), d(c.x + 1, c.y + 1);
  double ax, ay, az, bx, by, bz;
  m_xform.DeviceToWorld(c, &ax, &ay, &az);
  m_xform.DeviceToWorld(d, &bx, &by, &bz);
  m_fMinStepPx = m_fMinStepX = std::fabs(bx - ax);
  m_fMinStepY = std::fabs(by - ay);
  // Printing makes the x step four times finer; m_fMinStepPx keeps the full pixel.
  if (printing) m_fMinStepX /= 4;
}

namespace {
// Step 4 to 6 of the image placement: the clip rectangle back in image pixels.
int VisibleImagePart(const HxMatrix3& imageToDevice, const _FRECT& clip, const _FRECT& img, _FRECT& out,
                     double* scale) {
  HxMatrix3 back = imageToDevice;
  // A matrix without an inverse ends here, with `out` and `scale` unwritten.
  if (!back.Invert()) return 0;
  _FPOINT c[4];
  clip.GetCorners(c);
  _FRECT box;
  // All four corners are needed, as under a rotation any of them can be the extreme one; the first
  // seeds the box.
  for (int i = 0; i < 4; ++i) {
    double x, y;
    back.Apply(c[i].x, c[i].y, x, y);
    if (i == 0) box = _FRECT(x, y, x, y);
    box.x1 = std::min(box.x1, x), box.y1 = std::min(box.y1, y);
    box.x2 = std::max(box.x2, x), box.y2 = std::max(box.y2, y);
  }
  // Device length of the image's top edge per image pixel: 200 pixels landing on 100 device pixels
  // give 0.5. It is set even when no part turns out visible.
  if (scale) {
    double ax, ay, bx, by;
    imageToDevice.Apply(img.x1, img.y1, ax, ay);
    imageToDevice.Apply(img.x2, img.y2, bx, by);
    const double w = std::fabs(img.x2 - img.x1);
    *scale = w > 0 ? std::hypot(bx - ax, by - ay) / w : 0.0;
  }
  // Two pixels of margin on each side, then cut to the image: a box from 50 to 80 in a 100 pixel
  // image gives 48 to 82. Without overlap the edges cross and the result is 0.
  out.x1 = std::max(box.x1 - 2, img.x1);
  out.y1 = std::max(box.y1 - 2, img.y1);
  out.x2 = std::min(box.x2 + 2, img.x2);
  out.y2 = std::min(box.y2 + 2, img.y2);
  return (out.x1 < out.x2 && out.y1 < out.y2) ? 1 : 0;
}
}  // namespace

// The transform's z is dropped: the point keeps the z it came with, as in MapToViewF.
int PaintView::ViewToMap(const _FPOINT& device, _FPOINT& world) const {
  double x, y, z;
  m_xform.DeviceToWorld(device, &x, &y, &z);
  world.x = x, world.y = y, world.z = device.z;
  return 1;
}

int PaintView::MapToViewF(const _FPOINT& world, _FPOINT& device) const {
  double x, y, z;
  m_xform.WorldToDevice(world, &x, &y, &z);
  device.x = x, device.y = y, device.z = world.z;
  return 1;
}

int PaintView::MapToView(const _FPOINT& world, int* x, int* y) const {
  _FPOINT d;
  MapToViewF(world, d);
  *x = HxRound(d.x);
  *y = HxRound(d.y);
  return 1;
}

// Measured from the view's centre along one device axis; the distance between the mapped ends
// holds under rotation too.
double PaintView::ViewLenToMap(double len, int alongX) const {
  const _FPOINT c((m_rcView.x1 + m_rcView.x2) / 2, (m_rcView.y1 + m_rcView.y2) / 2);
  const _FPOINT d(c.x + (alongX ? len : 0.0), c.y + (alongX ? 0.0 : len));
  _FPOINT a, b;
  ViewToMap(c, a);
  ViewToMap(d, b);
  return std::hypot(b.x - a.x, b.y - a.y);
}

double PaintView::MapLenToView(double len, int alongX) const {
  const _FPOINT c(m_rrView.cx, m_rrView.cy);
  const _FPOINT d(c.x + (alongX ? len : 0.0), c.y + (alongX ? 0.0 : len));
  _FPOINT a, b;
  MapToViewF(c, a);
  MapToViewF(d, b);
  return std::hypot(b.x - a.x, b.y - a.y);
}

// Gives at least 1, also when the length cannot be converted. A fixed width depends on the dpi
// alone: 25.4 mm at 96 dpi is 96 pixels. Otherwise the size goes through world units and follows
// the zoom.
int PaintView::SymbolScaleFactor(double mm, const CoordInfo* frame, int fixWidth, double widthFactor) const {
  if (fixWidth) {
    const int n = HxDevicePixels(widthFactor * mm / 25.4 * m_nDpi);
    return n >= 1 ? n : 1;
  }
  double world = 0.0;
  if (!frame || !frame->MmToWorldLength(widthFactor * mm, 1, world)) return 1;
  const double frameScale = frame->GetScaleDenomi();
  // With a reference scale of 5000 and a frame scale of 10000 the symbol is halved.
  if (m_fRefScale > 0 && frameScale > 0) world *= m_fRefScale / frameScale;
  const double px = MapLenToView(world, 1);
  return px >= 1.0 ? HxDevicePixels(px) : 1;
}

int PaintView::IsScaleVisible(const ScaleDispControl* rec) const {
  if (!m_bCheckScale || !rec || rec->Ctrl == 0 || m_fScaleDenomi <= 0) return 1;
  // MaxDenomi serves as the lower bound and MinDenomi as the upper one; a bound of zero or less is
  // open.
  const double lo = rec->MaxDenomi, hi = rec->MinDenomi;
  return ((lo <= 0 || m_fScaleHi >= lo) && (hi <= 0 || hi >= m_fScaleLo)) ? 1 : 0;
}

// When given, `c` must have room for five points: the corners in ring order and the first again to
// close it.
void PaintView::CalcClipRect(const _FRECT& r, _FRECT& out, _FPOINT* c) const {
  const _FPOINT dev[4] = {{r.x1, r.y1}, {r.x1, r.y2}, {r.x2, r.y2}, {r.x2, r.y1}};
  _FPOINT w[4];
  for (int i = 0; i < 4; ++i) {
    ViewToMap(dev[i], w[i]);
    if (i == 0) out = _FRECT(w[0].x, w[0].y, w[0].x, w[0].y);
    out.x1 = std::min(out.x1, w[i].x), out.y1 = std::min(out.y1, w[i].y);
    out.x2 = std::max(out.x2, w[i].x), out.y2 = std::max(out.y2, w[i].y);
  }
  if (!c) return;
  for (int i = 0; i < 4; ++i) c[i] = w[i];
  const auto near = [](double a, double b) { return std::fabs(a - b) <= 1e-9; };
  // Corner 1 has to be the box's minimum and corner 3 its maximum, so a view turned by 90 degrees
  // does not pass either.
  const bool axisParallel = near(c[1].x, out.x1) && near(c[1].y, out.y1) && near(c[3].x, out.x2) &&
                            near(c[3].y, out.y2);
  // The first corner's z carries the answer: 0 when the box is the clip itself, 1 when the corners
  // are needed.
  c[0].z = axisParallel ? 0.0 : 1.0;
  c[4] = c[0];
}

int PaintView::GetProjectedRect(const _FPOINT q[4], const _FRECT& img, _FRECT& out, double* scale) const {
  const double W = img.x2, H = img.y2;
  // The order `q` must follow: image corners (0, H), (0, 0), (W, 0), (W, H).
  std::vector<_FPOINT> src = {{0, H}, {0, 0}, {W, 0}, {W, H}}, dst(4);
  for (int i = 0; i < 4; ++i) MapToViewF(q[i], dst[i]);
  FitParam fit;
  // Four point pairs set eight conditions on six terms, so corners that form no parallelogram are
  // met only approximately.
  if (!FitAffine(src, dst, fit, nullptr, 0)) return 0;
  HxMatrix3 m;
  // Coefficients 0 to 2 fill the first column and 3 to 5 the second, as the matrix multiplies row
  // vectors.
  m.m[0][0] = fit.coef[0], m.m[1][0] = fit.coef[1], m.m[2][0] = fit.coef[2];
  m.m[0][1] = fit.coef[3], m.m[1][1] = fit.coef[4], m.m[2][1] = fit.coef[5];
  return VisibleImagePart(m, m_rcClip, img, out, scale);
}

int PaintView::GetProjectedBounds(const HxRotRect& p, int flag, double angle, const _FRECT& img, _FRECT& out,
                                 double* scale) const {
  // Both extents are divisors below.
  if (img.x2 == 0 || img.y2 == 0) return 0;
  const double A = m_rrView.angle + m_fRotation;
  _FPOINT c;
  MapToViewF(_FPOINT(p.cx, p.cy), c);
  const HxAffine& affine = m_xform.Affine();
  // Image pixels to map units, with y flipped because image rows run downwards; the next shift
  // puts pixel (0, 0) at the rectangle's upper left corner.
  HxMatrix3 m = HxMatrix3::Scale(p.width / img.x2, -(p.height / img.y2));
  m.PostMultiply(HxMatrix3::Translate(p.cx - p.width / 2, p.cy + p.height / 2));
  m.PostMultiply(affine.forward);
  // From here the image turns about its centre on the device: centre to the origin, scale taken
  // off, rotation, scale put back, centre restored. Rotating between the two scale steps keeps
  // unequal x and y scales from skewing it.
  m.PostMultiply(HxMatrix3::Translate(-c.x, -c.y));
  m.PostMultiply(affine.unscale);
  m.PostMultiply(HxMatrix3::Rotate(flag ? A - angle : -angle));
  m.PostMultiply(affine.scale);
  m.PostMultiply(HxMatrix3::Translate(c.x, c.y));
  return VisibleImagePart(m, m_rcClip, img, out, scale);
}

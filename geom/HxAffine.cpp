/*
 * Builds the world-to-device matrix of a view and keeps its inverse in step. Each setter measures
 * the scale, stores the state, chains matrices that apply from left to right, and ends in Finish,
 * which adds the optional flip and rebuilds the inverse.
 */
#include "geom/HxAffine.h"

#include <cmath>

namespace {

struct ViewScale {
  double sx, sy, dcx, dcy;
};

// Device size over view size, so 800 across a view 200 wide gives 4. The view's width and height
// must not be zero.
ViewScale ScaleOf(const HxRotRect& view, const _FRECT& device) {
  return ViewScale{(device.x2 - device.x1) / view.width, (device.y2 - device.y1) / view.height,
                   (device.x1 + device.x2) / 2, (device.y1 + device.y2) / 2};
}

}  // namespace

void HxAffine::SetState(int isRotated, double a, double sx, double sy) {
  rotated = isRotated;
  angle = a;
  scale = HxMatrix3::Scale(sx, sy);
  unscale = HxMatrix3::Scale(1 / sx, 1 / sy);
}

void HxAffine::Finish(const HxMatrix3& chain, const _FRECT& device, int flipY) {
  forward = chain;
  if (flipY) forward = forward.Multiply(HxMatrix3::FlipY(device.y1 + device.y2));
  UpdateInverse();
}

void HxAffine::SetViewRectNoAngle(const HxRotRect& view, const _FRECT& device, int flipY) {
  ViewScale v = ScaleOf(view, device);
  // Must come before the chain, which reads the scale member set here.
  SetState(0, 0.0, v.sx, v.sy);
  HxMatrix3 chain = HxMatrix3::Translate(-view.cx, -view.cy).Multiply(scale).Multiply(
      HxMatrix3::Translate(v.dcx, v.dcy));
  Finish(chain, device, flipY);
}

void HxAffine::SetViewRect(const HxRotRect& view, const _FRECT& device, double a, int flipY) {
  if (a == 0.0) {
    SetViewRectNoAngle(view, device, flipY);
    return;
  }
  ViewScale v = ScaleOf(view, device);
  SetState(1, a, v.sx, v.sy);
  HxMatrix3 chain = HxMatrix3::Translate(-view.cx, -view.cy)
                        .Multiply(HxMatrix3::Rotate(a))
                        .Multiply(scale)
                        .Multiply(HxMatrix3::Translate(v.dcx, v.dcy));
  Finish(chain, device, flipY);
}

void HxAffine::SetViewRectXY(const HxRotRect& view, const _FRECT& device, double a, double fx, double fy,
                             int flipY) {
  if (a == 0.0) {
    SetViewRectNoAngle(view, device, flipY);
    return;
  }
  ViewScale v = ScaleOf(view, device);
  // Here scale holds fx and fy, not the device scale. The later factor makes up the rest: with fx
  // 2 and v.sx 4, it is 2 before the turn and 2 after.
  SetState(1, a, fx, fy);
  HxMatrix3 chain = HxMatrix3::Translate(-view.cx, -view.cy)
                        .Multiply(scale)
                        .Multiply(HxMatrix3::Rotate(a))
                        .Multiply(HxMatrix3::Scale(v.sx / fx, v.sy / fy))
                        .Multiply(HxMatrix3::Translate(v.dcx, v.dcy));
  Finish(chain, device, flipY);
}

int HxAffine::UpdateInverse() {
  if (std::fabs(forward.m[0][1]) < 1e-15) forward.m[0][1] = 0.0;
  if (std::fabs(forward.m[1][0]) < 1e-15) forward.m[1][0] = 0.0;
  inverse = forward;
  return inverse.Invert();
}

int HxAffine::IsRotatedOrFlipped() const {
  const auto& m = forward.m;
  // Reads the matrix, not the rotated flag, so a flip counts too. A half turn has almost zero here
  // and is caught by the negative diagonal.
  if (std::fabs(m[0][1]) > 1e-12) return 1;
  if (std::fabs(m[1][0]) > 1e-12) return 1;
  if (m[0][0] < 0) return 1;
  if (m[1][1] < 0) return 1;
  return 0;
}

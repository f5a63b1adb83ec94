// The view transform that maps world coordinates of a map view onto a
// device rectangle, with its inverse.
#pragma once

#include "geom/HxMatrix3.h"
#include "platform/win/WinTypes.h"
#include "util/HxRecords.h"

class HxAffine {
public:
  HxMatrix3 forward;  // world to device
  HxMatrix3 inverse;  // device to world
  int rotated = 0;
  double angle = 0.0;
  HxMatrix3 scale;
  HxMatrix3 unscale;

  // Only the view's centre, width and height are read.
  void SetViewRectNoAngle(const HxRotRect& view, const _FRECT& device, int flipY);
  void SetViewRect(const HxRotRect& view, const _FRECT& device, double angle, int flipY);
  // Turns in true lengths: fx and fy are the lengths of one x and one y unit.
  void SetViewRectXY(const HxRotRect& view, const _FRECT& device, double angle, double fx, double fy,
                     int flipY);
  // Snaps |m01|, |m10| below 1e-15 to 0 and rebuilds the inverse.
  int UpdateInverse();

  void Forward(const _FPOINT& in, _FPOINT& out) const {
    double x, y;
    forward.Apply(in.x, in.y, x, y);
    out.x = x;
    out.y = y;
    out.z = in.z;
  }
  void Inverse(const _FPOINT& in, _FPOINT& out) const {
    double x, y;
    inverse.Apply(in.x, in.y, x, y);
    out.x = x;
    out.y = y;
    out.z = in.z;
  }
  POINT ForwardToPoint(double x, double y) const {
    double ox, oy;
    forward.Apply(x, y, ox, oy);
    return POINT{HxRound(ox), HxRound(oy)};
  }
  POINT ForwardIntToPoint(int x, int y) const {
    return ForwardToPoint(static_cast<double>(x), static_cast<double>(y));
  }
  int IsRotatedOrFlipped() const;

private:
  void SetState(int isRotated, double angle, double sx, double sy);
  void Finish(const HxMatrix3& chain, const _FRECT& device, int flipY);
};

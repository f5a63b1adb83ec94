// The view transform that maps world coordinates of a map view onto a
// device rectangle, with its inverse.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  // The device point of a world point: Forward, each coordinate rounded by
  // HxRound.
  POINT ForwardToPoint(double x, double y) const {
#if defined(__SSE2__)
    // Both coordinates at once, with HxRound's results without its branches:
    // the same products and sums in the same order, half a unit added with
    // the coordinate's sign, the sum held within the 32-bit range and
    // truncated, NaN to 0.
    const __m128d xx = _mm_set1_pd(x), yy = _mm_set1_pd(y);
    const __m128d o = _mm_add_pd(_mm_add_pd(_mm_mul_pd(xx, _mm_loadu_pd(forward.m[0])),
                                            _mm_mul_pd(yy, _mm_loadu_pd(forward.m[1]))),
                                 _mm_loadu_pd(forward.m[2]));
    const __m128d sign = _mm_and_pd(o, _mm_set1_pd(-0.0));
    __m128d r = _mm_add_pd(o, _mm_or_pd(_mm_set1_pd(0.5), sign));
    r = _mm_min_pd(_mm_max_pd(r, _mm_set1_pd(-2147483648.0)), _mm_set1_pd(2147483647.0));
    r = _mm_and_pd(r, _mm_cmpord_pd(o, o));
    const __m128i i = _mm_cvttpd_epi32(r);
    return POINT{_mm_cvtsi128_si32(i), _mm_cvtsi128_si32(_mm_shuffle_epi32(i, 1))};
#else
    double ox, oy;
    forward.Apply(x, y, ox, oy);
    return POINT{HxRound(ox), HxRound(oy)};
#endif
  }
  POINT ForwardIntToPoint(int x, int y) const {
    return ForwardToPoint(static_cast<double>(x), static_cast<double>(y));
  }
  int IsRotatedOrFlipped() const;

private:
  void SetState(int isRotated, double angle, double sx, double sy);
  void Finish(const HxMatrix3& chain, const _FRECT& device, int flipY);
};

// The plain records that carry coordinates, boxes and colours through the
// whole system, with the small inline operations every subsystem applies to
// them. Their sizes are part of the file formats that contain them.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "platform/win/WinTypes.h"

// A point in map units; z is a height or third value (0 in plane work).
struct _LPOINT;

struct _FPOINT {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;

  _FPOINT() = default;
  _FPOINT(double px, double py) : x(px), y(py) {}
  _FPOINT(double px, double py, double pz) : x(px), y(py), z(pz) {}
  // Each coordinate converted exactly.
  explicit _FPOINT(const _LPOINT& p);

  // Exact comparison of x and y; z is not compared.
  bool operator==(const _FPOINT& other) const { return x == other.x && y == other.y; }
  bool operator!=(const _FPOINT& other) const { return !(*this == other); }
};

// The two-coordinate point of 2-D point arrays.
struct _FPOINT2D {
  double x = 0.0;
  double y = 0.0;

  _FPOINT2D() = default;
  _FPOINT2D(double px, double py) : x(px), y(py) {}
};

// A point inside a packed record (points of layers, control points of
// images): three doubles with no constructor, so that clearing, copying or
// making such a record never constructs a point at an unaligned address.
// Read and written whole, by bytes.
struct _PACKEDFPOINT {
  double x;
  double y;
  double z;
};
static_assert(std::is_trivial_v<_PACKEDFPOINT> && sizeof(_PACKEDFPOINT) == sizeof(_FPOINT));
// The point at any address.
inline _FPOINT PackedPointGet(const void* at) {
  _PACKEDFPOINT v;
  std::memcpy(&v, at, sizeof v);
  return _FPOINT(v.x, v.y, v.z);
}
inline void PackedPointSet(void* at, const _FPOINT& p) {
  const _PACKEDFPOINT v{p.x, p.y, p.z};
  std::memcpy(at, &v, sizeof v);
}

// A point in stored integer coordinates.
struct _LPOINT {
  int32_t x = 0;
  int32_t y = 0;
  int32_t z = 0;

  _LPOINT() = default;
  _LPOINT(int32_t px, int32_t py) : x(px), y(py) {}
  _LPOINT(int32_t px, int32_t py, int32_t pz) : x(px), y(py), z(pz) {}
  // Each coordinate rounded by HxRound.
  explicit _LPOINT(const _FPOINT& p);

  // x and y compared; z is not.
  bool operator==(const _LPOINT& other) const { return x == other.x && y == other.y; }
  bool operator!=(const _LPOINT& other) const { return !(*this == other); }
};

inline _FPOINT::_FPOINT(const _LPOINT& p) : x(p.x), y(p.y), z(p.z) {}

// A box from the minimum corner (x1, y1) to the maximum corner (x2, y2);
// neither checked nor normalised.
struct _FRECT {
  double x1 = 0.0;
  double y1 = 0.0;
  double x2 = 0.0;
  double y2 = 0.0;

  _FRECT() = default;
  _FRECT(double a1, double b1, double a2, double b2) : x1(a1), y1(b1), x2(a2), y2(b2) {}

  // Signed: swapped corners give a negative size.
  double Width() const { return x2 - x1; }
  double Height() const { return y2 - y1; }

  // Corners 0 = (x1, y1), 1 = (x1, y2), 2 = (x2, y2), 3 = (x2, y1); only x and y are written.
  void GetCorners(_FPOINT out[4]) const {
    out[0].x = x1; out[0].y = y1;
    out[1].x = x1; out[1].y = y2;
    out[2].x = x2; out[2].y = y2;
    out[3].x = x2; out[3].y = y1;
  }
};

// An integer box; where it bounds pixels or cells, x2 and y2 are inclusive.
struct _LRECT {
  int32_t x1 = 0;
  int32_t y1 = 0;
  int32_t x2 = 0;
  int32_t y2 = 0;

  _LRECT() = default;
  _LRECT(int32_t a1, int32_t b1, int32_t a2, int32_t b2) : x1(a1), y1(b1), x2(a2), y2(b2) {}
};

// A rectangle of full size width x height centred on (cx, cy), turned by
// angle radians (its corner operations are in util/HxRotRect.cpp).
struct HxRotRect {
  double cx = 0.0;
  double cy = 0.0;
  double width = 0.0;
  double height = 0.0;
  double angle = 0.0;

  HxRotRect() = default;
  HxRotRect(double pcx, double pcy, double w, double h) : cx(pcx), cy(pcy), width(w), height(h) {}
  explicit HxRotRect(const _FRECT& r)
      : cx((r.x1 + r.x2) / 2), cy((r.y1 + r.y2) / 2), width(r.x2 - r.x1), height(r.y2 - r.y1) {}

  // Corners in the order of _FRECT::GetCorners, the offsets from the centre
  // turned clockwise by the angle (y upwards); only x and y are written.
  void GetCorners(_FPOINT out[4]) const;
  // The rectangle four corners describe; its angle is measured
  // counter-clockwise (corners of angle a give back 2pi - a).
  static void SetFromCorners(const _FPOINT in[4], HxRotRect& out);
  // The axis-parallel box around the rectangle.
  void GetBounds(_FRECT& out) const;
  // Enlarges this rectangle to hold other.
  HxRotRect& Union(const HxRotRect& other);
};

static_assert(sizeof(_FPOINT) == 24);
static_assert(sizeof(_FPOINT2D) == 16);
static_assert(sizeof(_LPOINT) == 12);
static_assert(sizeof(_FRECT) == 32);
static_assert(sizeof(_LRECT) == 16);
static_assert(sizeof(HxRotRect) == 40);

// 1 when x and y differ by at most tol each (inclusive); z is not compared.
inline int HxPointNear(const _FPOINT& a, const _FPOINT& b, double tol) {
  return (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol) ? 1 : 0;
}

// As HxPointNear, with z compared too.
inline int HxPointNear3D(const _FPOINT& a, const _FPOINT& b, double tol) {
  return (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol &&
          std::fabs(a.z - b.z) <= tol) ? 1 : 0;
}

// Rounds halves away from zero: x + 0.5 (or x - 0.5) in double precision,
// then truncated. NaN gives 0; results outside the 32-bit range saturate.
inline int32_t HxRound(double x) {
  double r = (x >= 0.0) ? x + 0.5 : x - 0.5;
  if (!(r == r)) return 0;
  if (r >= 2147483648.0) return INT32_MAX;
  if (r <= -2147483649.0) return INT32_MIN;
  return static_cast<int32_t>(r);
}

// A stored size or position (a width, a radius, a length a file gives) once
// it is in device pixels: NaN gives 0 and values are held within +-2^28
// pixels, so that boxes and sums of a few of them never overflow an int and
// nothing a file declares reaches a float-to-integer conversion unbounded.
constexpr double kHxMaxDevicePixels = 268435456.0;
inline double HxPixelRange(double v) {
  return v != v ? 0.0 : v < -kHxMaxDevicePixels ? -kHxMaxDevicePixels : v > kHxMaxDevicePixels ? kHxMaxDevicePixels : v;
}
// The same rounded (halves away from zero, as HxRound).
inline int32_t HxDevicePixels(double v) { return HxRound(HxPixelRange(v)); }
// The same truncated toward zero.
inline int32_t HxDevicePixelsTrunc(double v) { return static_cast<int32_t>(HxPixelRange(v)); }

inline _LPOINT::_LPOINT(const _FPOINT& p) : x(HxRound(p.x)), y(HxRound(p.y)), z(HxRound(p.z)) {}

inline void HxRoundPoint(_LPOINT& out, const _FPOINT& in) {
  out.x = HxRound(in.x);
  out.y = HxRound(in.y);
  out.z = HxRound(in.z);
}

// GDI colour 0x00BBGGRR to GDI+ colour 0xAARRGGBB; an alpha of 0 means opaque.
DWORD HxColorRefToArgb(COLORREF color, BYTE alpha);

// Outcodes: where a point lies relative to a box, as a 4-bit set
// (1 left, 2 right, 4 below, 8 above). Comparisons are strict, so a point
// on the boundary has outcode 0, and a NaN coordinate sets no bit.
// The segment and box forms AND two point outcodes: non-zero means wholly
// outside (trivial rejection).
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"
#include "util/HxRecords.h"

enum : unsigned {
  OUTCODE_LEFT = 1,
  OUTCODE_RIGHT = 2,
  OUTCODE_BELOW = 4,
  OUTCODE_ABOVE = 8,
};

// A 64-bit integer rectangle and point, used only by the 64-bit outcodes.
struct HxRect64 {
  int64_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
struct HxPoint64 {
  int64_t x = 0, y = 0;
};

template <typename T>
inline unsigned OutcodeOf(T x, T y, T x1, T y1, T x2, T y2) {
  return (y > y2 ? 8u : 0u) | (y < y1 ? 4u : 0u) | (x > x2 ? 2u : 0u) | (x < x1 ? 1u : 0u);
}

inline unsigned PointOutcodeXY(double x, double y, const _FRECT& b) {
  return OutcodeOf(x, y, b.x1, b.y1, b.x2, b.y2);
}
inline unsigned PointOutcode(const _FPOINT& p, const _FRECT& b) { return PointOutcodeXY(p.x, p.y, b); }
inline unsigned IntPointOutcode(int32_t x, int32_t y, const _FRECT& b) {
  return PointOutcodeXY(static_cast<double>(x), static_cast<double>(y), b);
}
inline unsigned LPointOutcode(const _LPOINT& p, const _FRECT& b) { return IntPointOutcode(p.x, p.y, b); }
inline unsigned PointOutcodeIntXY(int32_t x, int32_t y, const RECT& r) {
  return OutcodeOf<int32_t>(x, y, r.left, r.top, r.right, r.bottom);
}
inline unsigned PointOutcodeInt(const POINT& p, const RECT& r) { return PointOutcodeIntXY(p.x, p.y, r); }
inline unsigned PointOutcodeInt64XY(int64_t x, int64_t y, const HxRect64& b) {
  return OutcodeOf(x, y, b.x1, b.y1, b.x2, b.y2);
}
inline unsigned PointOutcodeInt64(const HxPoint64& p, const HxRect64& b) {
  return PointOutcodeInt64XY(p.x, p.y, b);
}

inline unsigned SegmentOutcode(const _FPOINT& a, const _FPOINT& b, const _FRECT& box) {
  return PointOutcodeXY(a.x, a.y, box) & PointOutcodeXY(b.x, b.y, box);
}
inline unsigned RectOutcode(const _FRECT& r, const _FRECT& box) {
  return PointOutcodeXY(r.x1, r.y1, box) & PointOutcodeXY(r.x2, r.y2, box);
}
// The box of a segment.
inline _FRECT SegmentBox(const _FPOINT& a, const _FPOINT& b) {
  return _FRECT(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
}
inline _FRECT WidenFRect(const _FRECT& box, double tol) {
  return _FRECT(box.x1 - tol, box.y1 - tol, box.x2 + tol, box.y2 + tol);
}
inline unsigned RectOutcodeTol(const _FRECT& r, const _FRECT& box, double tol) {
  return RectOutcode(r, WidenFRect(box, tol));
}
inline unsigned SegmentOutcodeTol(const _FPOINT& a, const _FPOINT& b, const _FRECT& box, double tol) {
  return SegmentOutcode(a, b, WidenFRect(box, tol));
}
inline unsigned SegmentOutcodeInt(const POINT& a, const POINT& b, const RECT& r) {
  return PointOutcodeIntXY(a.x, a.y, r) & PointOutcodeIntXY(b.x, b.y, r);
}
inline unsigned RectOutcodeInt(const RECT& r, const RECT& box) {
  return PointOutcodeIntXY(r.left, r.top, box) & PointOutcodeIntXY(r.right, r.bottom, box);
}
inline unsigned RectOutcodeInt64(const HxRect64& r, const HxRect64& box) {
  return PointOutcodeInt64XY(r.x1, r.y1, box) & PointOutcodeInt64XY(r.x2, r.y2, box);
}

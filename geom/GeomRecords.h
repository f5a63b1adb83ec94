// Small operations on the geometry records: conversions between the point
// and box records, box centres and the platform rectangle.
#pragma once

#include "platform/win/WinTypes.h"
#include "util/HxRecords.h"

inline _FPOINT FPointFromLPoint(const _LPOINT& p) { return _FPOINT(p); }
inline _LPOINT LPointFromFPoint(const _FPOINT& p) { return _LPOINT(p); }
inline int FPointNotEqual(const _FPOINT& a, const _FPOINT& b) { return (a.x != b.x || a.y != b.y) ? 1 : 0; }

inline _FRECT MakeFRect(const _FPOINT& p, const _FPOINT& q) { return _FRECT(p.x, p.y, q.x, q.y); }
inline double FRectCenterX(const _FRECT& r) { return (r.x1 + r.x2) / 2; }
inline double FRectCenterY(const _FRECT& r) { return (r.y1 + r.y2) / 2; }

inline RECT RectFromDoubles(double x1, double y1, double x2, double y2) {
  return RECT{HxRound(x1), HxRound(y1), HxRound(x2), HxRound(y2)};
}
inline RECT RectFromFRect(const _FRECT& r) { return RectFromDoubles(r.x1, r.y1, r.x2, r.y2); }

// Scales a box in place about its centre by f.
inline void ScaleFRect(_FRECT& r, double f) {
  double w = r.Width() * f, h = r.Height() * f;
  r.x1 = FRectCenterX(r) - w / 2;
  r.x2 = r.x1 + w;
  r.y1 = FRectCenterY(r) - h / 2;
  r.y2 = r.y1 + h;
}

#include "geom/DevicePath.h"

void DevicePath::AddPoint(const _FPOINT& world, DeviceParts& out) const {
  const POINT d = map_(world);
  if (out.lengths.back() > 0) {
    const POINT& last = out.points.back();
    if (last.x == d.x && last.y == d.y) return;
  }
  out.points.push_back(d);
  ++out.lengths.back();
}

void DevicePath::AddSegment(_FPOINT a, _FPOINT b, _FPOINT& end, bool& any, DeviceParts& out) const {
  if (!Clip(a, b)) return;
  if (!any || end.x != a.x || end.y != a.y) {
    out.lengths.push_back(0);
    AddPoint(a, out);
  }
  AddPoint(b, out);
  end = b, any = true;
}

void DevicePath::PolylineParts(const _FPOINT* points, int count, DeviceParts& out) const {
  out.Clear();
  _FPOINT end;
  bool any = false;
  for (int i = 0; i + 1 < count; ++i) {
    const _FPOINT& a = points[i];
    const _FPOINT& b = points[i + 1];
    if (i + 2 < count && IsShort(a, b) && (b.x != a.x || b.y != a.y)) {
      AddSegment(a, points[i + 2], end, any, out);
      ++i;
      continue;
    }
    AddSegment(a, b, end, any, out);
  }
}

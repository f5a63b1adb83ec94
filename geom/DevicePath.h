// The road a drawer's map points take to device pixels, after Mapnik's vertex
// converters: steps shorter than a minimum thinned out, segments clipped to
// the view box (the outcode clipping of ClipSegment), points taken through
// the caller's map-to-device mapping and repeated device points dropped. Each
// step is switched on per case; a step left off lets points through.
#pragma once

#include <cmath>
#include <vector>

#include "geom/ClipSegment.h"
#include "geom/HxAffine.h"
#include "geom/Outcode.h"
#include "platform/win/WinTypes.h"
#include "util/HxRawBytes.h"
#include "util/HxRecords.h"

// The caller's map-to-device mapping with its rounding: a function and its
// context, since the view transforms live on a higher floor; or, when the
// mapping is the affine transform alone, that transform, applied in place
// (the call per point costs more than the transform).
struct DeviceMapping {
  using Function = POINT (*)(const void* context, const _FPOINT& world);
  Function function = nullptr;
  const void* context = nullptr;
  const HxAffine* affine = nullptr;

  POINT operator()(const _FPOINT& world) const {
    return affine ? affine->ForwardToPoint(world.x, world.y) : function(context, world);
  }
};

// Device points in parts: the points one part after another and the number
// of points of each part.
struct DeviceParts {
  std::vector<POINT, HxRawAllocator<POINT>> points;  // sized first, then written
  std::vector<int, HxRawAllocator<int>> lengths;

  void Clear() {
    points.clear();
    lengths.clear();
  }
  // Calls draw(first point, count) for each part in order.
  template <typename Draw>
  void ForEachPart(Draw&& draw) const {
    const POINT* first = points.data();
    for (int n : lengths) draw(first, n), first += n;
  }
};

// The thinning test: `to` lies less than the step away from `from` along both
// axes. A step of 0 lets every move through.
inline bool IsShortStep(const _FPOINT& from, const _FPOINT& to, double stepX, double stepY) {
  return std::fabs(to.x - from.x) < stepX && std::fabs(to.y - from.y) < stepY;
}

// The thinning walk of a run of points: the points kept, in order, each
// the first after the one kept before it (`from` before the first) that is
// not a short step (IsShortStep) away from it. `kept` has room for count
// points; returns how many were kept. The same points as the walk by
// IsShortStep, several compared at once.
size_t ThinRunByStep(const _FPOINT& from, const _FPOINT* points, size_t count, double stepX, double stepY,
                     const _FPOINT** kept);

// The device points of the points kept (n of them, ThinRunByStep's), each
// as HxAffine::ForwardToPoint rounds it, two at a time on the wide lanes.
void ForwardKeptPoints(const HxAffine& affine, const _FPOINT* const* kept, size_t n, POINT* out);

// The widest lanes the walks take, 128 or 256 bits (the widest the
// processor has of those; every width gives the same points); the width
// taken. Set before walking, on one thread: it is for tests that compare
// the widths.
int DevicePathLanes(int widest);

// The view clipping of one segment (at most four border moves): 1 with a and
// b the visible part, a's side first; 0, a and b unchanged, when it is wholly
// outside, when the moves do not settle it or when the clipped ends meet. A
// zero-length segment inside the box stays visible.
inline int ClipSegmentToView(_FPOINT& a, _FPOINT& b, const _FRECT& box) {
  if (!(PointOutcode(a, box) | PointOutcode(b, box))) return 1;
  _FPOINT s = a, e = b;
  if (!ClipSegmentByOutcodes(s, e, box, 4) || (s.x == e.x && s.y == e.y)) return 0;
  a = s, b = e;
  return 1;
}

class DevicePath {
public:
  DevicePath() = default;
  explicit DevicePath(DeviceMapping map) : map_(map) {}

  // The steps, each switched on for the case at hand.
  DevicePath& ClipTo(const _FRECT& box) {
    clip_ = box, clipOn_ = true;
    return *this;
  }
  DevicePath& ThinBelow(double stepX, double stepY) {
    stepX_ = stepX, stepY_ = stepY;
    return *this;
  }

  // `to` is within the thinning step of `from` (never with thinning off).
  bool IsShort(const _FPOINT& from, const _FPOINT& to) const { return IsShortStep(from, to, stepX_, stepY_); }
  double StepX() const { return stepX_; }
  double StepY() const { return stepY_; }
  // The visible part of a segment, as ClipSegmentToView; 1 with clipping off.
  int Clip(_FPOINT& a, _FPOINT& b) const { return clipOn_ ? ClipSegmentToView(a, b, clip_) : 1; }
  POINT ToDevice(const _FPOINT& world) const { return map_(world); }

  // A polyline as parts of device points (out is emptied first). A short
  // step that is not the last one is joined to the next segment, leaving its
  // middle vertex out; each segment is clipped; a part begins wherever a
  // visible piece does not start exactly where the previous one ended; a
  // device point equal to the last one of its part is dropped.
  void PolylineParts(const _FPOINT* points, int count, DeviceParts& out) const;

private:
  DeviceMapping map_;
  _FRECT clip_;
  bool clipOn_ = false;
  double stepX_ = 0.0, stepY_ = 0.0;
};

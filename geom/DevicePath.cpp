#include "geom/DevicePath.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

size_t ThinRunByStep(const _FPOINT& from, const _FPOINT* points, size_t count, double stepX, double stepY,
                     const _FPOINT** kept) {
  size_t n = 0;
  size_t i = 0;
#if defined(__SSE2__)
  // x and y of a point side by side: |p - last| < step on both lanes is the
  // short step, the same subtraction and comparison as IsShortStep's.
  const __m128d step = _mm_set_pd(stepY, stepX);
  const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFLL));
  __m128d last = _mm_set_pd(from.y, from.x);
  auto shortFrom = [&](size_t k) {
    const __m128d d = _mm_and_pd(_mm_sub_pd(_mm_loadu_pd(&points[k].x), last), magnitude);
    return _mm_movemask_pd(_mm_cmplt_pd(d, step));  // 3: short along both axes
  };
  while (i + 4 <= count) {
    // The run is read once, front to back: its points are asked for ahead.
    _mm_prefetch(reinterpret_cast<const char*>(points + i + 24), _MM_HINT_T0);
    const int m0 = shortFrom(i), m1 = shortFrom(i + 1), m2 = shortFrom(i + 2), m3 = shortFrom(i + 3);
    if ((m0 & m1 & m2 & m3) == 3) {
      i += 4;
      continue;
    }
    // The first of the four that is not short is kept; the walk goes on after it.
    const size_t j = m0 != 3 ? 0 : m1 != 3 ? 1 : m2 != 3 ? 2 : 3;
    kept[n++] = points + i + j;
    last = _mm_loadu_pd(&points[i + j].x);
    i += j + 1;
  }
  for (; i < count; ++i) {
    if (shortFrom(i) == 3) continue;
    kept[n++] = points + i;
    last = _mm_loadu_pd(&points[i].x);
  }
#else
  const _FPOINT* at = &from;
  for (; i < count; ++i) {
    if (IsShortStep(*at, points[i], stepX, stepY)) continue;
    kept[n++] = at = points + i;
  }
#endif
  return n;
}

namespace {

// The parts as they are written: room for every point and part a polyline
// of `count` points can give (a part of two points per segment at most),
// filled in place and cut to size at the end.
class PartsWriter {
public:
  PartsWriter(DeviceParts& out, int count) : out_(out) {
    const size_t segments = static_cast<size_t>(count - 1);
    out.points.resize(2 * segments);
    out.lengths.resize(segments);
    points_ = out.points.data();
    lengths_ = out.lengths.data();
  }
  ~PartsWriter() {
    if (parts_ > 0) lengths_[parts_ - 1] = length_;
    out_.points.resize(used_);
    out_.lengths.resize(parts_);
  }
  PartsWriter(const PartsWriter&) = delete;
  PartsWriter& operator=(const PartsWriter&) = delete;

  void StartPart(const POINT& d) {
    if (parts_ > 0) lengths_[parts_ - 1] = length_;
    ++parts_;
    points_[used_++] = d;
    last_ = d;
    length_ = 1;
  }
  // A device point equal to the last one of the part is left out.
  void Add(const POINT& d) {
    const int fresh = (last_.x != d.x) | (last_.y != d.y);
    points_[used_] = d;
    used_ += static_cast<size_t>(fresh);
    length_ += fresh;
    last_ = d;  // a repeat equals it
  }
  // Add of every point next(d) gives until it gives none, the part's end
  // held in locals meanwhile (the stores of the points may not touch them).
  template <typename Next>
  void AddWhile(Next&& next) {
    POINT* at = points_ + used_;
    POINT last = last_;
    int length = length_;
    POINT d;
    while (next(d)) {
      const int fresh = (last.x != d.x) | (last.y != d.y);
      *at = d;
      at += fresh;
      length += fresh;
      last = d;
    }
    used_ = static_cast<size_t>(at - points_);
    last_ = last;
    length_ = length;
  }

private:
  DeviceParts& out_;
  POINT* points_ = nullptr;
  int* lengths_ = nullptr;
  size_t used_ = 0, parts_ = 0;
  int length_ = 0;
  POINT last_{};  // the part's last point
};

struct AffineMap {
  const HxAffine& affine;
  POINT operator()(const _FPOINT& w) const { return affine.ForwardToPoint(w.x, w.y); }
};
struct FunctionMap {
  const DeviceMapping& map;
  POINT operator()(const _FPOINT& w) const { return map.function(map.context, w); }
};

// The walk of the segments: a short step that is not the last one is
// joined to the next segment (its middle vertex left out); each segment
// is clipped (the outcode of each vertex found once), and a visible piece
// that does not start where the last one ended starts a part.
class SegmentWalk {
public:
  SegmentWalk(const DevicePath& path, const _FPOINT* points, int count, const _FRECT* clip)
      : path_(path), points_(points), count_(count), clip_(clip), codeA_(Code(points[0])) {}

  // The segment from vertex i; the vertex the next one starts from.
  template <typename Map>
  int Step(int i, const Map& map, PartsWriter& parts) {
    const _FPOINT& a = points_[i];
    int to = i + 1;
    if (i + 2 < count_ && path_.IsShort(a, points_[i + 1]) && (points_[i + 1].x != a.x || points_[i + 1].y != a.y))
      to = i + 2;
    const _FPOINT& b = points_[to];
    const unsigned codeB = Code(b);
    if (!(codeA_ | codeB)) {
      // Wholly inside: the segment as it is.
      if (!any_ || end_.x != a.x || end_.y != a.y) parts.StartPart(map(a));
      parts.Add(map(b));
      end_ = b, any_ = true;
    } else {
      _FPOINT s = a, e = b;
      if (ClipSegmentToView(s, e, *clip_)) {
        if (!any_ || end_.x != s.x || end_.y != s.y) parts.StartPart(map(s));
        parts.Add(map(e));
        end_ = e, any_ = true;
      }
    }
    codeA_ = codeB;
    return to;
  }

  // The segments from vertex i while the walk goes on inside the view from
  // where it ended (what Step does there, with the part's end in locals and
  // the bounds in registers); the vertex it stopped at, i when it
  // cannot start there. Every vertex it passes is ordered (no NaN) and has
  // no outcode bit.
  template <typename Map>
  int Inside(int i, const Map& map, PartsWriter& parts) {
    if (!any_ || codeA_ || end_.x != points_[i].x || end_.y != points_[i].y) return i;
    constexpr double kInf = __builtin_inf();
    const double x1 = clip_ ? clip_->x1 : -kInf, x2 = clip_ ? clip_->x2 : kInf;
    const double y1 = clip_ ? clip_->y1 : -kInf, y2 = clip_ ? clip_->y2 : kInf;
    const double stepX = path_.StepX(), stepY = path_.StepY();
    const _FPOINT* points = points_;
    const int count = count_;
    int at = i;
    parts.AddWhile([&](POINT& d) {
      if (at + 1 >= count) return false;
      const _FPOINT& a = points[at];
      const _FPOINT& n = points[at + 1];
      int to = at + 1;
      if (at + 2 < count && std::fabs(n.x - a.x) < stepX && std::fabs(n.y - a.y) < stepY && (n.x != a.x || n.y != a.y))
        to = at + 2;
      const _FPOINT& b = points[to];
      if (!(b.x >= x1 && b.x <= x2 && b.y >= y1 && b.y <= y2)) return false;
      d = map(b);
      at = to;
      return true;
    });
    end_ = points[at];
    return at;
  }

private:
  unsigned Code(const _FPOINT& p) const { return clip_ ? PointOutcode(p, *clip_) : 0u; }

  const DevicePath& path_;
  const _FPOINT* points_;
  int count_;
  const _FRECT* clip_;  // null with clipping off
  _FPOINT end_;         // where the last visible piece ended
  bool any_ = false;    // a piece was visible
  unsigned codeA_ = 0;  // the outcode of the segment's first vertex
};

template <typename Map>
void WalkParts(const DevicePath& path, const _FPOINT* points, int count, const _FRECT* clip, const Map& map,
               DeviceParts& out) {
  PartsWriter parts(out, count);
  SegmentWalk walk(path, points, count, clip);
  for (int i = 0; i + 1 < count;) {
    const int inside = walk.Inside(i, map, parts);
    i = inside != i ? inside : walk.Step(i, map, parts);
  }
}

}  // namespace

void DevicePath::PolylineParts(const _FPOINT* points, int count, DeviceParts& out) const {
  out.Clear();
  if (count < 2) return;
  const _FRECT* clip = clipOn_ ? &clip_ : nullptr;
  if (map_.affine)
    WalkParts(*this, points, count, clip, AffineMap{*map_.affine}, out);
  else
    WalkParts(*this, points, count, clip, FunctionMap{map_}, out);
}

#include "geom/DevicePath.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

#if defined(__x86_64__)
#include <immintrin.h>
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

#if defined(__x86_64__) && defined(__GNUC__)
#define KVT_PATH_AVX2 __attribute__((target("avx2")))

// Two points in one register: a's x and y, then b's.
KVT_PATH_AVX2 inline __m256d PointPair(const _FPOINT& a, const _FPOINT& b) {
  return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(&a.x)), _mm_loadu_pd(&b.x), 1);
}

#endif

// The widest lanes the walks take: 256 where the processor has AVX2.
int& LaneBits() {
  static int bits = [] {
#ifdef KVT_PATH_AVX2
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return 256;
#endif
    return 128;
  }();
  return bits;
}

}  // namespace

int DevicePathLanes(int widest) {
  static const int best = LaneBits();
  return LaneBits() = widest >= 256 ? best : 128;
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
  // The end of the part being written: where its next point goes, its last
  // point and its length, held in locals by the walks that add many points
  // (the stores of the points may not touch them).
  struct End {
    POINT* at;
    POINT last;
    int length;
  };
  End TakeEnd() const { return End{points_ + used_, last_, length_}; }
  void PutEnd(const End& end) {
    used_ = static_cast<size_t>(end.at - points_);
    last_ = end.last;
    length_ = end.length;
  }
  // Add of every point next(d) gives until it gives none.
  template <typename Next>
  void AddWhile(Next&& next) {
    End end = TakeEnd();
    POINT d;
    while (next(d)) AddTo(end, d);
    PutEnd(end);
  }
  static void AddTo(End& end, const POINT& d) {
    const int fresh = (end.last.x != d.x) | (end.last.y != d.y);
    *end.at = d;
    end.at += fresh;
    end.length += fresh;
    end.last = d;  // a repeat equals it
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

// The stretch of the segment walk inside the view, as SegmentWalk::Inside
// walks it: from vertex `at`, the next vertex is the one after when the
// step to it is no short step or the last one, else the one after that;
// the walk stops before a vertex outside the view (or NaN). With AVX2 the
// short steps and the vertices inside are found 32 at a time, two points
// to a register, and the walk goes from bit to bit; the comparisons are
// the scalar walk's, and each vertex passed is mapped by the same affine
// rounding.
struct InsideView {
  double x1, y1, x2, y2;  // the view box, infinite with clipping off
  double stepX, stepY;
};

#ifdef KVT_PATH_AVX2
// The affine transform's terms for two points side by side.
struct AffineLanes {
  __m256d x, y, shift;  // the factors of x and of y and the shift, each for (device x, device y) twice
};

KVT_PATH_AVX2 inline AffineLanes LanesOf(const HxAffine& affine) {
  const HxMatrix3& f = affine.forward;
  return AffineLanes{_mm256_setr_pd(f.m[0][0], f.m[0][1], f.m[0][0], f.m[0][1]),
                     _mm256_setr_pd(f.m[1][0], f.m[1][1], f.m[1][0], f.m[1][1]),
                     _mm256_setr_pd(f.m[2][0], f.m[2][1], f.m[2][0], f.m[2][1])};
}

// The device points of two map points (a's x and y, then b's), as
// HxAffine::ForwardToPoint rounds them: the same products and sums in the
// same order, half a unit added with the sign, held within the 32-bit range
// and truncated, NaN to 0.
KVT_PATH_AVX2 inline __m128i ForwardPair(__m256d pair, const AffineLanes& t) {
  const __m256d xx = _mm256_movedup_pd(pair), yy = _mm256_permute_pd(pair, 0xF);
  const __m256d o = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(xx, t.x), _mm256_mul_pd(yy, t.y)), t.shift);
  const __m256d sign = _mm256_and_pd(o, _mm256_set1_pd(-0.0));
  __m256d r = _mm256_add_pd(o, _mm256_or_pd(_mm256_set1_pd(0.5), sign));
  r = _mm256_min_pd(_mm256_max_pd(r, _mm256_set1_pd(-2147483648.0)), _mm256_set1_pd(2147483647.0));
  r = _mm256_and_pd(r, _mm256_cmp_pd(o, o, _CMP_ORD_Q));
  return _mm256_cvttpd_epi32(r);
}

// The vertices among 1, 2, ... that a walk from vertex 0 passes over, when
// bit k of joins tells that the step from vertex k joins the next one: vertex
// k + 1 is passed over when the walk stands on vertex k and its step joins.
// In a run of joining steps the walk stands on the run's first vertex, so
// every other vertex from the run's second on is passed over: the bits of
// the runs that start on odd places are flipped by the carry of adding
// their starts to them (the escaped characters of runs of backslashes, as
// simdjson finds them). At most 62 steps.
inline uint64_t PassedOver(uint64_t joins) {
  constexpr uint64_t kEven = 0x5555555555555555ULL;
  const uint64_t follows = joins << 1;
  const uint64_t oddStarts = joins & ~kEven & ~follows;
  return (kEven ^ ((oddStarts + joins) << 1)) & follows;
}

// The x and y lanes of each point of a comparison's pair: both true (and)
// or either true (or), in both lanes of the point.
KVT_PATH_AVX2 inline __m256d BothAxes(__m256d c) { return _mm256_and_pd(c, _mm256_permute_pd(c, 0x5)); }
KVT_PATH_AVX2 inline __m256d EitherAxis(__m256d c) { return _mm256_or_pd(c, _mm256_permute_pd(c, 0x5)); }

KVT_PATH_AVX2 int InsideWalkAvx2(const _FPOINT* points, int count, int at, const InsideView& v,
                                 const HxAffine& affine, PartsWriter::End& partEnd) {
  PartsWriter::End end = partEnd;  // in registers: the points' stores may not touch it
  const __m256d step = _mm256_setr_pd(v.stepX, v.stepY, v.stepX, v.stepY);
  const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFLL));
  const __m256d low = _mm256_setr_pd(v.x1, v.y1, v.x1, v.y1), high = _mm256_setr_pd(v.x2, v.y2, v.x2, v.y2);
  const AffineLanes lanes = LanesOf(affine);
  constexpr int kSegments = 60;  // segments looked at in one block, a multiple of four up to 60
  POINT device[kSegments + 1];   // the device points of the block's vertices after its first
  // Segment k joins: the step is short on both axes and a move on either.
  auto joinsOf = [&](__m256d from, __m256d to) KVT_PATH_AVX2 {
    const __m256d d = _mm256_and_pd(_mm256_sub_pd(to, from), magnitude);
    return _mm256_and_pd(BothAxes(_mm256_cmp_pd(d, step, _CMP_LT_OQ)), EitherAxis(_mm256_cmp_pd(to, from, _CMP_NEQ_UQ)));
  };
  auto insideOf = [&](__m256d p) KVT_PATH_AVX2 {
    return BothAxes(_mm256_and_pd(_mm256_cmp_pd(p, low, _CMP_GE_OQ), _mm256_cmp_pd(p, high, _CMP_LE_OQ)));
  };
  for (;;) {
    // Segment k of the block runs from vertex at + k to at + k + 1; bit k
    // of joins: the step is short, no repeat; bit k of inside: vertex at +
    // k lies in the view. The last segments of the polyline are left to the
    // walk one vertex at a time.
    const int left = count - 1 - at;
    if (left < 4) break;
    const int segments = std::min(kSegments, left & ~3);
    const _FPOINT* p = points + at;
    uint64_t joins = 0, inside = 0;
    for (int k = 0; k < segments; k += 4) {
      // Four segments at once, two to a register: k and k + 2 from the
      // even vertices, k + 1 and k + 3 from the odd ones; blended back the
      // lanes are segments k to k + 3 in order, and vertices k + 1 to k + 4.
      const __m256d even = PointPair(p[k], p[k + 2]), odd = PointPair(p[k + 1], p[k + 3]);
      const __m256d next = PointPair(p[k + 2], p[k + 4]);
      const __m256d j = _mm256_blend_pd(joinsOf(even, odd), joinsOf(odd, next), 0xA);
      const __m256d in = _mm256_blend_pd(insideOf(odd), insideOf(next), 0xA);
      joins |= static_cast<uint64_t>(_mm256_movemask_pd(j)) << k;
      inside |= static_cast<uint64_t>(_mm256_movemask_pd(in)) << (k + 1);
      const __m128i dOdd = ForwardPair(odd, lanes), dNext = ForwardPair(next, lanes);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(device + k + 1), _mm_unpacklo_epi64(dOdd, dNext));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(device + k + 3), _mm_unpackhi_epi64(dOdd, dNext));
    }
    // The vertices the walk stands on (vertex 0 is where it stands now).
    // A join from the block's last segment would pass the block: the walk
    // stops before it, on the block's last vertex but one.
    const uint64_t block = (uint64_t{2} << segments) - 2;  // vertices 1 to segments
    uint64_t visited = ~PassedOver(joins) & block;
    const uint64_t outside = visited & ~inside;
    const bool leaves = outside != 0;
    if (leaves) visited &= (outside & -outside) - 1;  // those before the first outside the view
    const int last = visited ? 63 - __builtin_clzll(visited) : 0;
    for (; visited; visited &= visited - 1) PartsWriter::AddTo(end, device[__builtin_ctzll(visited)]);
    at += last;
    if (leaves) break;
  }
  partEnd = end;
  return at;
}
#endif

#ifdef KVT_PATH_AVX2
KVT_PATH_AVX2 void ForwardKeptAvx2(const HxAffine& affine, const _FPOINT* const* kept, size_t n, POINT* out) {
  const AffineLanes lanes = LanesOf(affine);
  size_t k = 0;
  for (; k + 2 <= n; k += 2)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), ForwardPair(PointPair(*kept[k], *kept[k + 1]), lanes));
  if (k < n) out[k] = affine.ForwardToPoint(kept[k]->x, kept[k]->y);
}
#endif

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
    const InsideView v{clip_ ? clip_->x1 : -kInf, clip_ ? clip_->y1 : -kInf, clip_ ? clip_->x2 : kInf,
                       clip_ ? clip_->y2 : kInf, path_.StepX(), path_.StepY()};
    const _FPOINT* points = points_;
    const int count = count_;
    int at = i;
#ifdef KVT_PATH_AVX2
    if constexpr (std::is_same_v<Map, AffineMap>) {
      // A stretch of a few vertices costs the wide walk more to set up than it saves.
      constexpr int kWideFrom = 16;
      if (LaneBits() == 256 && count - at > kWideFrom) {
        PartsWriter::End end = parts.TakeEnd();
        at = InsideWalkAvx2(points, count, at, v, map.affine, end);
        parts.PutEnd(end);
      }
    }
#endif
    // The walk one vertex at a time (the last steps of the wide walk).
    parts.AddWhile([&](POINT& d) {
      if (at + 1 >= count) return false;
      const _FPOINT& a = points[at];
      const _FPOINT& n = points[at + 1];
      int to = at + 1;
      if (at + 2 < count && std::fabs(n.x - a.x) < v.stepX && std::fabs(n.y - a.y) < v.stepY &&
          (n.x != a.x || n.y != a.y))
        to = at + 2;
      const _FPOINT& b = points[to];
      if (!(b.x >= v.x1 && b.x <= v.x2 && b.y >= v.y1 && b.y <= v.y2)) return false;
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

void ForwardKeptPoints(const HxAffine& affine, const _FPOINT* const* kept, size_t n, POINT* out) {
#ifdef KVT_PATH_AVX2
  if (LaneBits() == 256) return ForwardKeptAvx2(affine, kept, n, out);
#endif
  for (size_t k = 0; k < n; ++k) out[k] = affine.ForwardToPoint(kept[k]->x, kept[k]->y);
}

void DevicePath::PolylineParts(const _FPOINT* points, int count, DeviceParts& out) const {
  out.Clear();
  if (count < 2) return;
  const _FRECT* clip = clipOn_ ? &clip_ : nullptr;
  if (map_.affine)
    WalkParts(*this, points, count, clip, AffineMap{*map_.affine}, out);
  else
    WalkParts(*this, points, count, clip, FunctionMap{map_}, out);
}

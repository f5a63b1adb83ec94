#include "geom/RingInBox.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

bool WholeBoxOf(const _FRECT& box, WholeBox& out) {
  constexpr double kMin = INT32_MIN, kMax = INT32_MAX;
  const double x1 = std::ceil(box.x1), y1 = std::ceil(box.y1), x2 = std::floor(box.x2), y2 = std::floor(box.y2);
  // NaN, an empty box or one beyond the 32-bit range hold no point.
  if (!(x1 <= x2 && y1 <= y2 && x1 <= kMax && y1 <= kMax && x2 >= kMin && y2 >= kMin)) return false;
  out = WholeBox{static_cast<int32_t>(std::max(x1, kMin)), static_cast<int32_t>(std::max(y1, kMin)),
                 static_cast<int32_t>(std::min(x2, kMax)), static_cast<int32_t>(std::min(y2, kMax))};
  return true;
}

// One walk copies the points, drops the repeats and tests the box, two
// points at a time.
bool AppendInsideRing(const POINT* ring, size_t n, const WholeBox* inBox, RingPoints& points,
                      std::vector<INT>& counts) {
  if (!inBox) return false;
  const WholeBox& box = *inBox;
  const size_t start = points.size();
  points.resize(start + n + 2);  // the points, the first again and the closing one at most
  POINT* out = points.data() + start;
  auto differ = [](const POINT& a, const POINT& b) { return static_cast<size_t>((a.x != b.x) | (a.y != b.y)); };
  auto outsideOf = [&](const POINT& p) { return p.x < box.x1 || p.y < box.y1 || p.x > box.x2 || p.y > box.y2; };
  size_t count = 1;
  out[0] = ring[0];
  bool outside = outsideOf(ring[0]);
  size_t i = 1;
#if defined(__SSE2__)
  static_assert(sizeof(POINT) == 8, "two 32-bit coordinates");
  // Points i and i + 1 beside points i - 1 and i: a point equal to the one
  // before it in the ring is a repeat.
  const __m128i low = _mm_setr_epi32(box.x1, box.y1, box.x1, box.y1);
  const __m128i high = _mm_setr_epi32(box.x2, box.y2, box.x2, box.y2);
  __m128i away = _mm_setzero_si128();
  for (; i + 2 <= n; i += 2) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ring + i));
    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ring + i - 1));
    away = _mm_or_si128(away, _mm_or_si128(_mm_cmplt_epi32(p, low), _mm_cmpgt_epi32(p, high)));
    const unsigned same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi32(p, before)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + count), p);
    count += (same & 0xFFu) != 0xFFu;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + count), _mm_unpackhi_epi64(p, p));
    count += (same >> 8) != 0xFFu;
  }
  outside = outside || _mm_movemask_epi8(away) != 0;
#endif
  for (; i <= n; ++i) {
    const POINT p = ring[i < n ? i : 0];  // the ring closed
    outside = outside || outsideOf(p);
    out[count] = p;
    count += differ(p, ring[i - 1]);
  }
  if (outside) {
    points.resize(start);
    return false;
  }
  if (count >= 2 && differ(out[0], out[count - 1])) out[count] = out[0], ++count;
  if (count >= 4) {
    counts.push_back(static_cast<INT>(count));
    points.resize(start + count);
  } else {
    points.resize(start);
  }
  return true;
}

// The orientation predicate and the segment intersection built on it,
// judged by GEOS (its orientation index, relate matrix and segment
// intersection) and by exact integer arithmetic, on random and
// near-degenerate inputs at the offsets of plane coordinates.
#include <gtest/gtest.h>

#include <geos_c.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "geom/Orientation.h"
#include "geom/SegmentCross.h"

namespace {

const double kOffsets[] = {0.0, 1e5, 1e6, 1e7};

int Sign(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

struct Geos {
  GEOSContextHandle_t h = GEOS_init_r();
  ~Geos() { GEOS_finish_r(h); }
  Geos() = default;
  Geos(const Geos&) = delete;
  Geos& operator=(const Geos&) = delete;

  int Orientation(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c) const {
    return GEOSOrientationIndex_r(h, a.x, a.y, b.x, b.y, c.x, c.y);
  }
  GEOSGeometry* Line(const _FPOINT& a, const _FPOINT& b) const {
    GEOSCoordSequence* s = GEOSCoordSeq_create_r(h, 2, 2);
    GEOSCoordSeq_setXY_r(h, s, 0, a.x, a.y);
    GEOSCoordSeq_setXY_r(h, s, 1, b.x, b.y);
    return GEOSGeom_createLineString_r(h, s);
  }
  // The DE-9IM matrix of segments AB and CD.
  std::string Relate(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d) const {
    GEOSGeometry* l1 = Line(a, b);
    GEOSGeometry* l2 = Line(c, d);
    char* m = GEOSRelate_r(h, l1, l2);
    std::string out = m ? m : "";
    GEOSFree_r(h, m);
    GEOSGeom_destroy_r(h, l1);
    GEOSGeom_destroy_r(h, l2);
    return out;
  }
  // The kind of meeting by GEOS's orientation index alone (with the boxes
  // and, for collinear segments, the order along the line).
  SegmentMeeting MeetingByOrientation(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d) const {
    const int pc = Orientation(a, b, c), pd = Orientation(a, b, d), qa = Orientation(c, d, a),
              qb = Orientation(c, d, b);
    if (pc * pd > 0 || qa * qb > 0) return SegmentMeeting::kApart;
    auto key = [&](const _FPOINT& p) { return a.x != b.x ? p.x : p.y; };
    if (pc == 0 && pd == 0) {
      const double lo = std::max(std::min(key(a), key(b)), std::min(key(c), key(d)));
      const double hi = std::min(std::max(key(a), key(b)), std::max(key(c), key(d)));
      return lo > hi ? SegmentMeeting::kApart : lo == hi ? SegmentMeeting::kTouching : SegmentMeeting::kOverlapping;
    }
    const bool boxes = std::max(std::min(a.x, b.x), std::min(c.x, d.x)) <=
                           std::min(std::max(a.x, b.x), std::max(c.x, d.x)) &&
                       std::max(std::min(a.y, b.y), std::min(c.y, d.y)) <=
                           std::min(std::max(a.y, b.y), std::max(c.y, d.y));
    if (!boxes) return SegmentMeeting::kApart;
    return pc == 0 || pd == 0 || qa == 0 || qb == 0 ? SegmentMeeting::kTouching : SegmentMeeting::kCrossing;
  }
  bool SegmentPoint(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d, _FPOINT& out) const {
    return GEOSSegmentIntersection_r(h, a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y, &out.x, &out.y) == 1;
  }
};

// The kind of meeting a relate matrix of two segments of positive length
// describes.
SegmentMeeting MeetingOf(const std::string& m) {
  if (m.size() != 9) return SegmentMeeting::kApart;
  if (m[0] == '1') return SegmentMeeting::kOverlapping;
  if (m[0] == '0' && m[1] == 'F' && m[3] == 'F' && m[4] == 'F') return SegmentMeeting::kCrossing;
  if (m[0] != 'F' || m[1] != 'F' || m[3] != 'F' || m[4] != 'F') return SegmentMeeting::kTouching;
  return SegmentMeeting::kApart;
}

const char* Name(SegmentMeeting m) {
  switch (m) {
    case SegmentMeeting::kApart: return "apart";
    case SegmentMeeting::kCrossing: return "crossing";
    case SegmentMeeting::kTouching: return "touching";
    case SegmentMeeting::kOverlapping: return "overlapping";
  }
  return "?";
}

// How far p lies from the line AB, worked out about A in long double.
long double OffLine(const _FPOINT& a, const _FPOINT& b, const _FPOINT& p) {
  const long double ex = (long double)b.x - a.x, ey = (long double)b.y - a.y;
  const long double px = (long double)p.x - a.x, py = (long double)p.y - a.y;
  return std::fabs(ex * py - ey * px) / std::sqrt(ex * ex + ey * ey);
}

std::string Show(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d) {
  char buf[256];
  std::snprintf(buf, sizeof buf, "(%.17g %.17g, %.17g %.17g) x (%.17g %.17g, %.17g %.17g)", a.x, a.y, b.x, b.y, c.x,
                c.y, d.x, d.y);
  return buf;
}

// p moved by k ulps in x and l in y.
_FPOINT Nudge(const _FPOINT& p, int k, int l) {
  _FPOINT q = p;
  for (; k > 0; --k) q.x = std::nextafter(q.x, HUGE_VAL);
  for (; k < 0; ++k) q.x = std::nextafter(q.x, -HUGE_VAL);
  for (; l > 0; --l) q.y = std::nextafter(q.y, HUGE_VAL);
  for (; l < 0; ++l) q.y = std::nextafter(q.y, -HUGE_VAL);
  return q;
}

}  // namespace

// Shewchuk's grid: points within 64 ulps of a point of the line y = x,
// against two points far along it (farther at larger offsets). The plain double determinant gets many of
// these wrong; the exact answer is the sign of j - i.
TEST(Orient2d, NearCollinearGridIsExact) {
  Geos geos;
  for (double offset : kOffsets) {
    const double x0 = offset + 0.5;
    const double u = std::nextafter(x0, HUGE_VAL) - x0;
    const double far = std::max(offset, 1.0);
    const _FPOINT q(offset + 12 * far, offset + 12 * far), r(offset + 24 * far, offset + 24 * far);
    int wrongNaive = 0;
    for (int i = 0; i < 64; ++i) {
      for (int j = 0; j < 64; ++j) {
        const _FPOINT p(x0 + i * u, x0 + j * u);
        const int want = j > i ? 1 : (j < i ? -1 : 0);
        ASSERT_EQ(OrientationSign(p, q, r), want) << "offset " << offset << " i " << i << " j " << j;
        ASSERT_EQ(OrientationSign(q, r, p), want);
        ASSERT_EQ(OrientationSign(r, q, p), -want);
        ASSERT_EQ(geos.Orientation(q, r, p), want);
        const double naive = (p.x - r.x) * (q.y - r.y) - (p.y - r.y) * (q.x - r.x);
        if (Sign(naive) != want) ++wrongNaive;
      }
    }
    EXPECT_GT(wrongNaive, 0) << "the grid at offset " << offset << " should defeat the plain determinant";
  }
}

// Points on grids of the offset's ulp, nearly collinear: the exact sign by
// 128-bit integers over the grid, and GEOS's orientation index, agree with
// Orient2d.
TEST(Orient2d, AgreesWithExactIntegersAndGeos) {
  Geos geos;
  std::mt19937_64 rng(104);
  for (double offset : kOffsets) {
    const double base = offset + 1.0;
    const double u = std::nextafter(base, HUGE_VAL) - base;  // a power of two
    std::uniform_int_distribution<int64_t> small(-(int64_t(1) << 20), int64_t(1) << 20);
    std::uniform_int_distribution<int> wobble(-3, 3);
    for (int n = 0; n < 4000; ++n) {
      // a and b on the grid; c near the line through them, rounded to the
      // grid and moved a few steps.
      const int64_t ax = small(rng), ay = small(rng), bx = small(rng), by = small(rng);
      const int64_t k = small(rng) % 1024;
      int64_t cx = ax + (bx - ax) * k / 1024 + wobble(rng), cy = ay + (by - ay) * k / 1024 + wobble(rng);
      if (n % 3 == 0) {  // exactly collinear along an integer direction
        cx = ax + (bx - ax) * 3;
        cy = ay + (by - ay) * 3;
      }
      const _FPOINT a(base + ax * u, base + ay * u), b(base + bx * u, base + by * u), c(base + cx * u, base + cy * u);
      const __int128 exact = (__int128)(ax - cx) * (by - cy) - (__int128)(ay - cy) * (bx - cx);
      const int want = exact > 0 ? 1 : (exact < 0 ? -1 : 0);
      ASSERT_EQ(OrientationSign(a, b, c), want) << "offset " << offset << " case " << n;
      ASSERT_EQ(geos.Orientation(a, b, c), want) << "offset " << offset << " case " << n;
    }
    // Random points far apart, and c nearly on AB by arithmetic: GEOS judges.
    std::uniform_real_distribution<double> coord(-1e4, 1e4), along(0.0, 1.0);
    for (int n = 0; n < 4000; ++n) {
      const _FPOINT a(offset + coord(rng), offset + coord(rng)), b(offset + coord(rng), offset + coord(rng));
      const double t = along(rng);
      _FPOINT c(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y));
      if (n % 2) c = Nudge(c, wobble(rng), wobble(rng));
      ASSERT_EQ(OrientationSign(a, b, c), geos.Orientation(a, b, c)) << Show(a, b, c, c);
    }
  }
}

TEST(IntersectSegments, CasesOfMeeting) {
  struct Case {
    _FPOINT a, b, c, d;
    SegmentMeeting meeting;
    _FPOINT p, q;
    const char* what;
  };
  using M = SegmentMeeting;
  const Case cases[] = {
      {{0, 0}, {2, 2}, {0, 2}, {2, 0}, M::kCrossing, {1, 1}, {1, 1}, "crossing in the middles"},
      {{0, 0}, {2, 0}, {2, 0}, {2, 2}, M::kTouching, {2, 0}, {2, 0}, "end meets end"},
      {{0, 0}, {4, 0}, {1, 0}, {1, 3}, M::kTouching, {1, 0}, {1, 0}, "an end inside the other"},
      {{1, 3}, {1, 0}, {0, 0}, {4, 0}, M::kTouching, {1, 0}, {1, 0}, "the first's end inside the second"},
      {{0, 0}, {4, 0}, {1, 0}, {3, 0}, M::kOverlapping, {1, 0}, {3, 0}, "collinear, inside"},
      {{4, 0}, {0, 0}, {1, 0}, {3, 0}, M::kOverlapping, {3, 0}, {1, 0}, "collinear, the first reversed"},
      {{0, 0}, {2, 0}, {1, 0}, {3, 0}, M::kOverlapping, {1, 0}, {2, 0}, "collinear, sticking out"},
      {{0, 0}, {2, 0}, {2, 0}, {5, 0}, M::kTouching, {2, 0}, {2, 0}, "collinear, end to end"},
      {{0, 0}, {2, 0}, {3, 0}, {5, 0}, M::kApart, {}, {}, "collinear, apart"},
      {{0, 0}, {0, 4}, {0, 1}, {0, 2}, M::kOverlapping, {0, 1}, {0, 2}, "vertical, inside"},
      {{0, 0}, {1, 1}, {3, 0}, {4, 4}, M::kApart, {}, {}, "apart"},
      {{0, 0}, {4, 4}, {1, 0}, {5, 4}, M::kApart, {}, {}, "parallel"},
      {{0, 0}, {4, 0}, {2, 1}, {2, 5}, M::kApart, {}, {}, "would meet beyond the second's end"},
      {{1, 1}, {1, 1}, {0, 0}, {2, 2}, M::kTouching, {1, 1}, {1, 1}, "a point on a segment"},
      {{1, 1}, {1, 1}, {0, 0}, {2, 3}, M::kApart, {}, {}, "a point off a segment"},
      {{1, 1}, {1, 1}, {1, 1}, {1, 1}, M::kTouching, {1, 1}, {1, 1}, "two equal points"},
  };
  for (const Case& c : cases) {
    const SegmentIntersection r = IntersectSegments(c.a, c.b, c.c, c.d);
    EXPECT_EQ(Name(r.meeting), std::string(Name(c.meeting))) << c.what;
    if (c.meeting == M::kApart || r.meeting != c.meeting) continue;
    EXPECT_EQ(r.p, c.p) << c.what;
    EXPECT_EQ(r.q, c.q) << c.what;
  }
}

// Random and near-degenerate segment pairs at each offset: the kind of
// meeting is GEOS's relate matrix, and a crossing point lies in both boxes
// and no farther from either line than GEOS's own point (up to a few ulps of
// the coordinates).
TEST(IntersectSegments, AgreesWithGeos) {
  Geos geos;
  std::mt19937_64 rng(1040);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_int_distribution<int> wobble(-2, 2), pick(0, 5);
  int counts[4] = {0, 0, 0, 0};
  int roundedByRelate = 0;
  for (double offset : kOffsets) {
    for (double size : {1.0, 100.0, 1e4}) {
      const double base = offset + size;
      const double u = std::nextafter(base, HUGE_VAL) - base;
      auto rand = [&] { return _FPOINT(offset + size * unit(rng), offset + size * unit(rng)); };
      // A grid point near the box: exact multiples of the ulp.
      auto grid = [&](int64_t i, int64_t j) { return _FPOINT(base + i * u, base + j * u); };
      std::uniform_int_distribution<int64_t> step(-1000, 1000);
      for (int n = 0; n < 1500; ++n) {
        _FPOINT a = rand(), b = rand(), c = rand(), d = rand();
        switch (pick(rng)) {
          case 0: break;  // random
          case 1: {       // c on AB by arithmetic, nudged: a near T
            const double t = unit(rng);
            c = Nudge(_FPOINT(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)), wobble(rng), wobble(rng));
            break;
          }
          case 2:  // sharing an end
            c = n % 2 ? a : b;
            break;
          case 3: {  // exactly collinear on a grid line, in any overlap
            const int64_t i0 = step(rng), j0 = step(rng), di = step(rng) % 7 + 8, dj = step(rng) % 5;
            const int64_t s0 = step(rng) % 4, s1 = step(rng) % 4 + 5, s2 = step(rng) % 9, s3 = step(rng) % 9;
            a = grid(i0 + s0 * di, j0 + s0 * dj);
            b = grid(i0 + s1 * di, j0 + s1 * dj);
            c = grid(i0 + s2 * di, j0 + s2 * dj);
            d = grid(i0 + s3 * di, j0 + s3 * dj);
            break;
          }
          case 4: {  // nearly parallel, nearly collinear
            c = Nudge(a, wobble(rng), wobble(rng));
            d = Nudge(b, wobble(rng), wobble(rng));
            const double t = unit(rng);
            c = _FPOINT(c.x + t * (d.x - c.x), c.y + t * (d.y - c.y));
            break;
          }
          case 5: {  // an exact T on the grid: c the midpoint of AB
            const int64_t i = step(rng) * 2, j = step(rng) * 2, k = step(rng) * 2, l = step(rng) * 2;
            a = grid(i, j);
            b = grid(k, l);
            c = grid((i + k) / 2, (j + l) / 2);
            d = grid(step(rng), step(rng));
            break;
          }
        }
        if (a == b || c == d) continue;
        const SegmentIntersection r = IntersectSegments(a, b, c, d);
        const SegmentMeeting want = MeetingOf(geos.Relate(a, b, c, d));
        if (r.meeting != want) {
          // GEOS's relate nodes at rounded crossing points, which may round
          // onto an end point or onto the other segment. Its exact
          // orientation index must then bear the kind out.
          ASSERT_STREQ(Name(r.meeting), Name(geos.MeetingByOrientation(a, b, c, d)))
              << Show(a, b, c, d) << " " << geos.Relate(a, b, c, d);
          ++roundedByRelate;
        }
        ++counts[static_cast<int>(r.meeting)];
        // The order of the arguments does not change the answer.
        ASSERT_EQ(IntersectSegments(c, d, a, b).meeting, r.meeting) << Show(a, b, c, d);
        if (r.meeting == SegmentMeeting::kApart) continue;
        const double mag = std::max({std::fabs(a.x), std::fabs(a.y), std::fabs(b.x), std::fabs(b.y), 1.0});
        const long double slack = 4 * mag * 0x1p-52;
        if (r.meeting == SegmentMeeting::kCrossing) {
          ASSERT_GE(r.p.x, std::max(std::min(a.x, b.x), std::min(c.x, d.x)));
          ASSERT_LE(r.p.x, std::min(std::max(a.x, b.x), std::max(c.x, d.x)));
          ASSERT_GE(r.p.y, std::max(std::min(a.y, b.y), std::min(c.y, d.y)));
          ASSERT_LE(r.p.y, std::min(std::max(a.y, b.y), std::max(c.y, d.y)));
          _FPOINT g;
          ASSERT_TRUE(geos.SegmentPoint(a, b, c, d, g)) << Show(a, b, c, d);
          const long double ours = std::max(OffLine(a, b, r.p), OffLine(c, d, r.p));
          const long double theirs = std::max(OffLine(a, b, g), OffLine(c, d, g));
          ASSERT_LE(ours, theirs + slack) << Show(a, b, c, d);
        } else {
          // Touching and overlapping points are input points, on both segments.
          for (const _FPOINT& p : {r.p, r.q}) {
            ASSERT_TRUE(p == a || p == b || p == c || p == d) << Show(a, b, c, d);
            ASSERT_EQ(OrientationSign(a, b, p), 0);
            ASSERT_EQ(OrientationSign(c, d, p), 0);
          }
        }
      }
    }
  }
  // Every kind of meeting was met many times.
  for (int k = 0; k < 4; ++k) EXPECT_GT(counts[k], 100) << Name(static_cast<SegmentMeeting>(k));
  EXPECT_LT(roundedByRelate, counts[static_cast<int>(SegmentMeeting::kCrossing)] / 10);
}

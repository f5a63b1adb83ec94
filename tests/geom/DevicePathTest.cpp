#include "geom/DevicePath.h"

#include <gtest/gtest.h>


#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TestDataPath.h"
#include "support/JsonOf.h"

// Device points compare by their coordinates.
bool operator==(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }

namespace {
const _FRECT kBox(0, 0, 10, 10);

// The painter's own outcode clipping as it was before the device path took
// its place, kept here as the reference the view clipping must repeat bit
// for bit.
unsigned ReferenceMoveToBorder(_FPOINT& p, const _FPOINT& q, unsigned code, const _FRECT& box) {
  if (code & OUTCODE_LEFT) {
    p.y += (q.y - p.y) * (box.x1 - p.x) / (q.x - p.x);
    p.x = box.x1;
  } else if (code & OUTCODE_RIGHT) {
    p.y += (q.y - p.y) * (box.x2 - p.x) / (q.x - p.x);
    p.x = box.x2;
  } else if (code & OUTCODE_BELOW) {
    p.x += (q.x - p.x) * (box.y1 - p.y) / (q.y - p.y);
    p.y = box.y1;
  } else {
    p.x += (q.x - p.x) * (box.y2 - p.y) / (q.y - p.y);
    p.y = box.y2;
  }
  return PointOutcode(p, box);
}

int ReferenceClipToBox(_FPOINT& a, _FPOINT& b, const _FRECT& box) {
  unsigned ca = PointOutcode(a, box), cb = PointOutcode(b, box);
  if (!(ca | cb)) return 1;
  if (ca & cb) return 0;
  _FPOINT p = a, q = b;
  unsigned cp = ca, cq = cb;
  int swaps = 0;
  if (!ca) std::swap(p, q), std::swap(cp, cq), swaps = 1;
  for (int move = 0; move < 4; ++move) {
    cp = ReferenceMoveToBorder(p, q, cp, box);
    if (!(cp | cq)) {
      if (p.x == q.x && p.y == q.y) return 0;
      if (swaps & 1) a = q, b = p;
      else a = p, b = q;
      return 1;
    }
    if (cp & cq) return 0;
    if (!cp) std::swap(p, q), std::swap(cp, cq), ++swaps;
  }
  return 0;
}

// The arcs' run building as it was: visible pieces with z = 1, a z = 0 point
// between runs that do not join, then device points without repeats.
int ReferenceAppendClipped(_FRECT& state, const _FPOINT& a, const _FPOINT& b, const _FRECT& clip,
                           std::vector<_FPOINT>& out) {
  _FPOINT s(a.x, a.y), e(b.x, b.y);
  if (!ReferenceClipToBox(s, e, clip)) return 0;
  s.z = 1.0, e.z = 1.0;
  const bool joins = state.x2 != 0 && state.x1 == s.x && state.y1 == s.y;
  if (!joins) {
    if (state.x2 != 0) out.push_back(_FPOINT(s.x, s.y));
    out.push_back(s);
  }
  out.push_back(e);
  state.x1 = e.x, state.y1 = e.y, state.x2 = 1;
  return 1;
}

std::vector<std::vector<POINT>> ReferenceRuns(const std::vector<_FPOINT>& pts, const _FRECT& clip, double stepX,
                                              double stepY, const DeviceMapping& map) {
  std::vector<std::vector<POINT>> runs;
  std::vector<_FPOINT> vis;
  _FRECT state(0, 0, 0, 0);
  const int n = static_cast<int>(pts.size());
  for (int i = 0; i + 1 < n; ++i) {
    const _FPOINT& a = pts[i];
    const _FPOINT& b = pts[i + 1];
    if (i + 2 < n && std::fabs(b.x - a.x) < stepX && std::fabs(b.y - a.y) < stepY && (b.x != a.x || b.y != a.y)) {
      ReferenceAppendClipped(state, a, pts[i + 2], clip, vis);
      ++i;
      continue;
    }
    ReferenceAppendClipped(state, a, b, clip, vis);
  }
  for (const _FPOINT& w : vis) {
    if (w.z == 0.0 || runs.empty()) runs.emplace_back();
    if (w.z == 0.0) continue;
    const POINT d = map(w);
    std::vector<POINT>& r = runs.back();
    if (r.empty() || r.back().x != d.x || r.back().y != d.y) r.push_back(d);
  }
  return runs;
}

POINT ScaledPoint(const void* scale, const _FPOINT& w) {
  const double s = *static_cast<const double*>(scale);
  return POINT{HxRound(w.x * s), HxRound(w.y * s)};
}

std::vector<std::vector<POINT>> PartsAsRuns(const DeviceParts& parts) {
  std::vector<std::vector<POINT>> runs;
  size_t total = 0;
  parts.ForEachPart([&](const POINT* first, int n) {
    runs.emplace_back(first, first + n);
    total += static_cast<size_t>(n);
  });
  EXPECT_EQ(total, parts.points.size());
  return runs;
}

bool SameBits(const _FPOINT& a, const _FPOINT& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::vector<std::vector<POINT>> Runs(std::initializer_list<std::vector<POINT>> runs) { return runs; }
}  // namespace

TEST(DevicePathClip, SegmentsAgainstTheView) {
  struct Case {
    const char* what;
    _FPOINT a, b;
    int visible;
    _FPOINT s, e;
  };
  const Case cases[] = {
      {"inside", {1, 1}, {5, 5}, 1, {1, 1}, {5, 5}},
      {"entering across the left side", {-5, 5}, {5, 5}, 1, {0, 5}, {5, 5}},
      {"leaving across the right side", {5, 5}, {15, 5}, 1, {5, 5}, {10, 5}},
      {"across two opposite sides", {-5, 5}, {15, 5}, 1, {0, 5}, {10, 5}},
      {"across two sides, right to left", {15, 5}, {-5, 5}, 1, {10, 5}, {0, 5}},
      {"across two adjacent sides", {-2, 5}, {5, 12}, 1, {0, 7}, {3, 10}},
      {"corner to corner", {-5, -5}, {15, 15}, 1, {0, 0}, {10, 10}},
      {"along the left side", {0, -5}, {0, 15}, 1, {0, 0}, {0, 10}},
      {"along the top side, inside", {2, 10}, {8, 10}, 1, {2, 10}, {8, 10}},
      {"beside the left side", {-1, -5}, {-1, 15}, 0, {}, {}},
      {"touching a corner only", {-5, 5}, {5, 15}, 0, {}, {}},
      {"wholly on the right", {11, 1}, {12, 20}, 0, {}, {}},
      {"passing the box by", {-5, 8}, {8, 25}, 0, {}, {}},
      {"zero length inside", {3, 3}, {3, 3}, 1, {3, 3}, {3, 3}},
      {"zero length outside", {20, 3}, {20, 3}, 0, {}, {}},
      {"huge ends", {-1e300, 5}, {1e300, 5}, 1, {0, 5}, {10, 5}},
      {"far diagonal", {-std::ldexp(1.0, 40), -std::ldexp(1.0, 40)}, {std::ldexp(1.0, 40), std::ldexp(1.0, 40)},
       1, {0, 0}, {10, 10}},
      // The products of the interpolation round away the far end's offset.
      {"huge diagonal", {-std::ldexp(1.0, 500), -std::ldexp(1.0, 500)}, {std::ldexp(1.0, 500), std::ldexp(1.0, 500)},
       1, {0, 0}, {10, 0}},
  };
  for (const Case& c : cases) {
    _FPOINT s = c.a, e = c.b;
    ASSERT_EQ(ClipSegmentToView(s, e, kBox), c.visible) << c.what;
    _FPOINT rs = c.a, re = c.b;
    EXPECT_EQ(ReferenceClipToBox(rs, re, kBox), c.visible) << c.what;
    EXPECT_TRUE(SameBits(s, rs) && SameBits(e, re)) << c.what;
    if (!c.visible) continue;
    EXPECT_FALSE(std::isnan(s.x) || std::isnan(s.y) || std::isnan(e.x) || std::isnan(e.y)) << c.what;
    EXPECT_NEAR(s.x, c.s.x, 1e-12) << c.what;
    EXPECT_NEAR(s.y, c.s.y, 1e-12) << c.what;
    EXPECT_NEAR(e.x, c.e.x, 1e-12) << c.what;
    EXPECT_NEAR(e.y, c.e.y, 1e-12) << c.what;
  }
}

TEST(DevicePathClip, RandomSegmentsClipAsThePainterDid) {
  std::mt19937 rng(2026);
  std::uniform_real_distribution<double> coord(-30.0, 40.0);
  std::uniform_int_distribution<int> grid(-3, 13), pick(0, 9);
  const _FRECT boxes[] = {kBox, _FRECT(-0.5, -0.5, 639.5, 479.5), _FRECT(1e5, 2e5, 1e5 + 1e-3, 2e5 + 1e-3)};
  int visible = 0;
  for (const _FRECT& box : boxes) {
    const double w = box.x2 - box.x1, h = box.y2 - box.y1;
    auto draw = [&](bool x) {
      const double base = x ? box.x1 : box.y1, size = x ? w : h;
      const int kind = pick(rng);
      if (kind < 3) return base + size * grid(rng) / 10.0;  // on the sides and a grid around them
      if (kind == 3) return base + size * (grid(rng) < 5 ? -1e12 : 1e12);
      return base + size * coord(rng) / 10.0;
    };
    for (int i = 0; i < 4000; ++i) {
      const _FPOINT a(draw(true), draw(false)), b(draw(true), draw(false));
      _FPOINT s = a, e = b, rs = a, re = b;
      const int got = ClipSegmentToView(s, e, box);
      ASSERT_EQ(got, ReferenceClipToBox(rs, re, box)) << a.x << "," << a.y << " " << b.x << "," << b.y;
      ASSERT_TRUE(SameBits(s, rs) && SameBits(e, re)) << a.x << "," << a.y << " " << b.x << "," << b.y;
      visible += got;
    }
  }
  EXPECT_GT(visible, 1000);  // the draw reaches inside the boxes
}

TEST(DevicePathClip, GeneralClippingMovesOnceMoreThanTheView) {
  // Both keep the direction of the segment; the view gives up after four moves.
  _FPOINT a(-5, 5), b(15, 5);
  ASSERT_EQ(ClipSegmentByOutcodes(a, b, kBox, 5), 1);
  EXPECT_EQ(a, _FPOINT(0, 5));
  EXPECT_EQ(b, _FPOINT(10, 5));
  _FPOINT c(-5, -5), d(15, 15);
  EXPECT_EQ(ClipSegmentByOutcodes(c, d, kBox, 1), 0);  // one move cannot settle two outside ends
}

TEST(DevicePathThinning, ShortStepsAreBelowTheStepAlongBothAxes) {
  struct Case {
    _FPOINT from, to;
    bool isShort;
  };
  const Case cases[] = {
      {{0, 0}, {0.4, 0.4}, true},  {{0, 0}, {0.5, 0.1}, false}, {{0, 0}, {0.1, -0.6}, false},
      {{1, 1}, {1, 1}, true},      {{0, 0}, {-0.49, 0.49}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsShortStep(c.from, c.to, 0.5, 0.5), c.isShort) << c.to.x << "," << c.to.y;
  EXPECT_FALSE(IsShortStep(_FPOINT(1, 1), _FPOINT(1, 1), 0.0, 0.0));  // a step of 0: thinning off
}

TEST(DevicePathParts, PolylinesBecomeDeviceParts) {
  const double unit = 1.0, hundred = 100.0, thousand = 1000.0;
  const DeviceMapping units{&ScaledPoint, &unit}, hundredths{&ScaledPoint, &hundred},
      thousandths{&ScaledPoint, &thousand};
  struct Case {
    const char* what;
    DeviceMapping map;
    double step;
    std::vector<_FPOINT> pts;
    std::vector<std::vector<POINT>> runs;
  };
  const Case cases[] = {
      {"inside: one part", units, 0, {{1, 1}, {5, 1}, {5, 5}}, Runs({{{1, 1}, {5, 1}, {5, 5}}})},
      {"a short step joins the next segment", thousandths, 0.005,
       {{0, 0}, {0.004, 0.003}, {0.01, 0.01}, {0.014, 0.013}},
       Runs({{{0, 0}, {10, 10}, {14, 13}}})},
      {"a short step is kept when it is the last", hundredths, 0.5,
       {{0, 0}, {0.2, 0.1}, {5, 5}, {5.2, 5.1}},
       Runs({{{0, 0}, {500, 500}, {520, 510}}})},
      {"a zero step is not joined", hundredths, 0.5, {{1, 1}, {1, 1}, {1.2, 1.2}, {3, 3}},
       Runs({{{100, 100}, {300, 300}}})},
      {"leaving and coming back starts a part", units, 0, {{5, 5}, {15, 5}, {15, 6}, {5, 6}},
       Runs({{{5, 5}, {10, 5}}, {{10, 6}, {5, 6}}})},
      {"leaving and coming back at the same point joins", units, 0, {{5, 5}, {15, 5}, {5, 5}},
       Runs({{{5, 5}, {10, 5}, {5, 5}}})},
      {"repeated device points are dropped", units, 0, {{1, 1}, {1.2, 1.1}, {1.3, 0.9}, {4, 1}},
       Runs({{{1, 1}, {4, 1}}})},
      {"a piece within one pixel is a part of one point", units, 0, {{-5, 5}, {0.2, 5.1}},
       Runs({{{0, 5}}})},
      {"wholly outside: no part", units, 0, {{-5, 5}, {-1, 20}, {20, 20}}, Runs({})},
      {"one point: no part", units, 0, {{5, 5}}, Runs({})},
  };
  DeviceParts parts;
  for (const Case& c : cases) {
    DevicePath(c.map).ClipTo(kBox).ThinBelow(c.step, c.step).PolylineParts(c.pts.data(),
                                                                            static_cast<int>(c.pts.size()), parts);
    EXPECT_EQ(PartsAsRuns(parts), c.runs) << c.what;
  }
}

TEST(DevicePathParts, WithoutClippingEveryPointIsMapped) {
  const double unit = 1.0;
  const std::vector<_FPOINT> pts = {{-50, 5}, {50, 5}, {50, -7}};
  DeviceParts parts;
  DevicePath(DeviceMapping{&ScaledPoint, &unit}).PolylineParts(pts.data(), 3, parts);
  EXPECT_EQ(PartsAsRuns(parts), Runs({{{-50, 5}, {50, 5}, {50, -7}}}));
  _FPOINT a(-50, 5), b(50, 5);
  EXPECT_EQ(DevicePath().Clip(a, b), 1);
  EXPECT_EQ(a, _FPOINT(-50, 5));
}

TEST(DevicePathParts, RandomPolylinesGiveTheArcRunsOfThePainter) {
  const double scale = 3.0, minStep = 0.5 / scale;
  const DeviceMapping map{&ScaledPoint, &scale};
  // The same scale as an affine transform, applied in place.
  HxAffine affine;
  affine.forward.m[0][0] = affine.forward.m[1][1] = scale;
  const DeviceMapping inPlace{nullptr, nullptr, &affine};
  for (const DeviceMapping& road : {map, inPlace}) {
    SCOPED_TRACE(road.affine ? "affine" : "function");
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> start(-15.0, 25.0), step(-3.0, 3.0), tiny(-0.2, 0.2);
    std::uniform_int_distribution<int> pick(0, 5), length(2, 12);
    const DevicePath path = DevicePath(road).ClipTo(kBox).ThinBelow(minStep, minStep);
    DeviceParts parts;
    size_t points = 0;
    for (int i = 0; i < 3000; ++i) {
      std::vector<_FPOINT> pts{{start(rng), start(rng)}};
      for (int n = length(rng); n > 1; --n) {
        const _FPOINT& last = pts.back();
        const int kind = pick(rng);
        if (kind == 0) pts.push_back(last);
        else if (kind <= 2) pts.emplace_back(last.x + tiny(rng), last.y + tiny(rng));
        else pts.emplace_back(last.x + step(rng) * 3, last.y + step(rng) * 3);
      }
      path.PolylineParts(pts.data(), static_cast<int>(pts.size()), parts);
      ASSERT_EQ(PartsAsRuns(parts), ReferenceRuns(pts, kBox, minStep, minStep, map)) << "polyline " << i;
      points += parts.points.size();
    }
    EXPECT_GT(points, 1000u);  // the walks do cross the box
  }
}

// The thinning walk of a run keeps the points the walk by IsShortStep keeps,
// one at a time: runs of every length around the four compared at once,
// repeated points, NaN coordinates and a zero step.
TEST(DevicePathThinning, RunWalkKeepsThePointsOfTheStepByStepWalk) {
  std::mt19937 rng(97);
  std::uniform_real_distribution<double> tiny(-0.3, 0.3), far(-3.0, 3.0);
  std::uniform_int_distribution<int> pick(0, 9), length(0, 40);
  const double nan = std::nan("");
  std::vector<const _FPOINT*> kept;
  size_t keptTotal = 0, total = 0;
  for (int i = 0; i < 4000; ++i) {
    const _FPOINT from(tiny(rng), tiny(rng));
    std::vector<_FPOINT> pts;
    _FPOINT at = from;
    for (int n = length(rng); n > 0; --n) {
      const int kind = pick(rng);
      if (kind == 0) pts.push_back(at);
      else if (kind == 1) pts.emplace_back(i % 7 == 0 ? nan : at.x, at.y + tiny(rng));
      else if (kind <= 3) pts.emplace_back(at.x + far(rng), at.y + far(rng));
      else pts.emplace_back(at.x + tiny(rng), at.y + tiny(rng));
      if (pts.back().x == pts.back().x) at = pts.back();
    }
    const double step = i % 11 == 0 ? 0.0 : 0.5;
    std::vector<const _FPOINT*> expected;
    const _FPOINT* last = &from;
    for (const _FPOINT& p : pts)
      if (!IsShortStep(*last, p, step, step * 0.8)) expected.push_back(last = &p);
    kept.assign(pts.size(), nullptr);
    const size_t n = ThinRunByStep(from, pts.data(), pts.size(), step, step * 0.8, kept.data());
    kept.resize(n);
    ASSERT_EQ(kept, expected) << "run " << i;
    keptTotal += n, total += pts.size();
  }
  EXPECT_GT(keptTotal, total / 5);  // both outcomes are common
  EXPECT_LT(keptTotal, total * 4 / 5);
}

namespace {

// The segment walk as it was before the inside stretches were taken apart
// from it, kept as the reference the device parts must repeat point for
// point: one segment at a time, a short step joined to the next segment,
// each segment clipped, a part begun wherever a piece does not start where
// the last one ended, repeated device points dropped.
std::vector<std::vector<POINT>> ReferenceWalk(const std::vector<_FPOINT>& points, const _FRECT* clip, double stepX,
                                              double stepY, const DeviceMapping& map) {
  std::vector<std::vector<POINT>> runs;
  const int count = static_cast<int>(points.size());
  if (count < 2) return runs;
  auto start = [&](const POINT& d) { runs.push_back({d}); };
  auto add = [&](const POINT& d) {
    std::vector<POINT>& r = runs.back();
    if (r.back().x != d.x || r.back().y != d.y) r.push_back(d);
  };
  auto code = [&](const _FPOINT& p) { return clip ? PointOutcode(p, *clip) : 0u; };
  _FPOINT end;
  bool any = false;
  unsigned codeA = code(points[0]);
  for (int i = 0; i + 1 < count; ++i) {
    const _FPOINT& a = points[i];
    int to = i + 1;
    if (i + 2 < count && IsShortStep(a, points[i + 1], stepX, stepY) &&
        (points[i + 1].x != a.x || points[i + 1].y != a.y))
      to = i + 2;
    const _FPOINT& b = points[to];
    const unsigned codeB = code(b);
    if (!(codeA | codeB)) {
      if (!any || end.x != a.x || end.y != a.y) start(map(a));
      add(map(b));
      end = b, any = true;
    } else {
      _FPOINT s = a, e = b;
      if (ClipSegmentToView(s, e, *clip)) {
        if (!any || end.x != s.x || end.y != s.y) start(map(s));
        add(map(e));
        end = e, any = true;
      }
    }
    codeA = codeB;
    i = to - 1;
  }
  return runs;
}

POINT AffinePoint(const void* affine, const _FPOINT& w) {
  return static_cast<const HxAffine*>(affine)->ForwardToPoint(w.x, w.y);
}

}  // namespace

// The walks on each lane width: the 128-bit lanes and the widest the
// processor has (256 with AVX2), put back to the widest after each test.
class DevicePathLanesTest : public ::testing::TestWithParam<int> {
protected:
  void SetUp() override { taken = DevicePathLanes(GetParam()); }
  void TearDown() override { DevicePathLanes(256); }
  int taken = 0;
};
INSTANTIATE_TEST_SUITE_P(Widths, DevicePathLanesTest, ::testing::Values(128, 256));

TEST_P(DevicePathLanesTest, TheWidthAskedForIsTaken) {
  EXPECT_TRUE(taken == GetParam() || (taken == 128 && !__builtin_cpu_supports("avx2")));
}

// Random polylines through random views (turned, scaled, shifted far off the
// picture, with and without clipping and thinning), with long stretches
// inside the view, short steps, repeats, NaN and infinite coordinates and
// points far away: the device parts of both mapping roads are the reference
// walk's, point for point, on every lane width.
TEST_P(DevicePathLanesTest, RandomViewsGiveTheReferenceWalkPointForPoint) {
  std::mt19937 rng(2099);
  std::uniform_real_distribution<double> unit(0.0, 1.0), signedUnit(-1.0, 1.0);
  std::uniform_int_distribution<int> pick(0, 19), length(0, 300);
  const double nan = std::nan(""), inf = HUGE_VAL;
  size_t points = 0, parts = 0, joined = 0;
  DeviceParts got;
  for (int v = 0; v < 300; ++v) {
    // The view: a box of the map, a scale, a turn and a shift of the device.
    const double size = std::ldexp(1.0, static_cast<int>(signedUnit(rng) * 12));
    const _FRECT box(signedUnit(rng) * 100, signedUnit(rng) * 100, 0, 0);
    const _FRECT view(box.x1, box.y1, box.x1 + size, box.y1 + size * (0.3 + unit(rng)));
    const double scale = (v % 5 == 0 ? 1e9 : 1000.0) / size, turn = v % 3 == 0 ? 0.0 : signedUnit(rng) * 3.2;
    HxAffine affine;
    affine.forward.m[0][0] = scale * std::cos(turn), affine.forward.m[0][1] = scale * std::sin(turn);
    affine.forward.m[1][0] = -scale * std::sin(turn), affine.forward.m[1][1] = -scale * std::cos(turn);
    affine.forward.m[2][0] = signedUnit(rng) * (v % 7 == 0 ? 1e10 : 500.0);
    affine.forward.m[2][1] = signedUnit(rng) * 500.0;
    const double step = v % 4 == 0 ? 0.0 : size * 0.01 * unit(rng);
    const bool clipped = v % 6 != 0;
    const DeviceMapping roads[] = {{nullptr, nullptr, &affine}, {&AffinePoint, &affine, nullptr}};
    for (int k = 0; k < 20; ++k) {
      // A walk that wanders inside the view and now and then off it.
      const double w = view.x2 - view.x1, h = view.y2 - view.y1;
      std::vector<_FPOINT> pts;
      _FPOINT at(view.x1 + w * unit(rng), view.y1 + h * unit(rng));
      for (int n = length(rng); n > 0; --n) {
        const int kind = pick(rng);
        _FPOINT p = at;
        if (kind == 0) p = at;  // a repeat
        else if (kind == 1 && k % 3 == 0) p.x = nan;
        else if (kind == 2 && k % 5 == 0) p.y = k % 2 ? inf : -inf;
        else if (kind == 3) p = _FPOINT(view.x1 + w * signedUnit(rng) * 3, view.y1 + h * signedUnit(rng) * 3);
        else if (kind == 4 && k % 4 == 0) p = _FPOINT(signedUnit(rng) * 1e13, at.y);
        else if (kind <= 9) p = _FPOINT(at.x + step * signedUnit(rng) * 1.5, at.y + step * signedUnit(rng) * 1.5);
        else p = _FPOINT(at.x + w * 0.05 * signedUnit(rng), at.y + h * 0.05 * signedUnit(rng));
        pts.push_back(p);
        if (std::isfinite(p.x) && std::isfinite(p.y) && std::fabs(p.x) < 1e12) at = p;
      }
      const auto expected = ReferenceWalk(pts, clipped ? &view : nullptr, step, step, roads[1]);
      for (const DeviceMapping& road : roads) {
        DevicePath path(road);
        if (clipped) path.ClipTo(view);
        path.ThinBelow(step, step).PolylineParts(pts.data(), static_cast<int>(pts.size()), got);
        ASSERT_EQ(PartsAsRuns(got), expected) << "view " << v << " polyline " << k << (road.affine ? " affine" : "");
      }
      points += got.points.size(), parts += expected.size();
      for (size_t i = 0; i + 1 < pts.size(); ++i) joined += IsShortStep(pts[i], pts[i + 1], step, step);
    }
  }
  // The draw reaches every case: many points and parts, short steps to join.
  EXPECT_GT(points, 100000u);
  EXPECT_GT(parts, 5000u);
  EXPECT_GT(joined, 100000u);
}

// Stretches inside the view of every length around the blocks the wide
// walk reads at once (four and 60 segments), with every pattern of short
// steps, steps of exactly the thinning step, repeats and zero steps, and a
// vertex far off the view, on its border or just past it at every place:
// the reference walk's parts, point for point, on every lane width. Some
// mappings are near the 32-bit limits (the rounding holds its coordinates
// there), some map coordinates huge.
TEST_P(DevicePathLanesTest, StretchesAtEveryBlockEdgeGiveTheReferenceWalk) {
  struct Pattern {
    const char* what;
    double dx, dy;  // the step from vertex i (a multiple of the thinning step)
    int every;      // every `every`th step is three times as long (0: none)
    bool repeats;   // every third vertex repeats the one before
  };
  const Pattern patterns[] = {
      {"all short", 0.3, 0.2, 0, false},          {"none short", 1.5, 0.1, 0, false},
      {"every other long", 0.4, 0.1, 2, false},   {"every third long", 0.2, 0.45, 3, false},
      {"short with repeats", 0.3, 0.3, 0, true},  {"long with repeats", 2.0, 1.0, 5, true},
      {"along x only", 0.99, 0.0, 7, false},      {"exactly the step along x", 1.0, 0.5, 4, false},
      {"exactly the step along y", 0.25, 1.0, 0, false},
  };
  struct View {
    const char* what;
    double origin, scale, shift, step;
  };
  const View views[] = {{"near the origin", 0.0, 7.0, 0.0, 0.01},
                        {"a binary grid", 0.0, 3.0, 0.0, 0.25},
                        {"huge coordinates", 1e9, 1e-3, 0.0, 0.01},
                        {"at the 32-bit edge", 0.0, 1.0, 2147483000.0, 0.01},
                        {"past the 32-bit edge", 0.0, 3.0e7, -2147483000.0, 0.01}};
  enum Off { kFar, kOnBorder, kPastBorder };
  DeviceParts got;
  size_t points = 0;
  for (const View& view : views) {
    HxAffine affine;
    affine.forward.m[0][0] = view.scale, affine.forward.m[1][1] = -view.scale;
    affine.forward.m[2][0] = view.shift - view.origin * view.scale, affine.forward.m[2][1] = 100.0;
    const DeviceMapping map{nullptr, nullptr, &affine};
    const double step = view.step;
    const double extent = std::fabs(view.origin) * 1e-9 + 100.0 * step;
    const _FRECT box(view.origin - extent, -extent, view.origin + extent, extent);
    for (const Pattern& pattern : patterns)
      for (int count = 2; count <= 70; ++count)
        for (int off = -1; off < count; off += off < 3 || off > count - 4 ? 1 : 5)
          for (const Off kind : {kFar, kOnBorder, kPastBorder}) {
            if (off < 0 && kind != kFar) continue;
            std::vector<_FPOINT> pts;
            _FPOINT at(view.origin, 0.0);
            for (int i = 0; i < count; ++i) {
              if (i > 0 && pattern.repeats && i % 3 == 0) {
                pts.push_back(pts.back());
                continue;
              }
              const double f = pattern.every && i % pattern.every == 0 ? 3.0 : 1.0;
              if (i > 0) at = _FPOINT(at.x + pattern.dx * step * f, at.y + pattern.dy * step * f);
              pts.push_back(at);
            }
            if (off >= 0) {
              _FPOINT& p = pts[static_cast<size_t>(off)];
              if (kind == kFar) p.y = 1e300;
              else if (kind == kOnBorder) p.x = box.x2;
              else p.x = std::nextafter(box.x2, HUGE_VAL);
            }
            const auto expected =
                ReferenceWalk(pts, &box, step, step, DeviceMapping{&AffinePoint, &affine, nullptr});
            DevicePath(map).ClipTo(box).ThinBelow(step, step).PolylineParts(pts.data(), count, got);
            ASSERT_EQ(PartsAsRuns(got), expected) << view.what << ", " << pattern.what << ", " << count
                                                  << " vertices, vertex " << off << " moved (" << kind << ")";
            points += got.points.size();
          }
  }
  EXPECT_GT(points, 100000u);  // the stretches do give points
}

namespace {

// The arcs of a world-atlas TopoJSON file as map points: each arc's
// quantized steps summed and scaled.
std::vector<std::vector<_FPOINT>> TopoJsonArcs(const char* relative) {
  using testjson::Number;
  std::vector<std::vector<_FPOINT>> arcs;
  const auto doc = testjson::ParseFile(KvtTestDataPath(relative).string());
  if (!*doc) {
    ADD_FAILURE() << relative << " cannot be read: " << doc->error;
    return arcs;
  }
  const auto t = doc->root["transform"];
  const double sx = Number(t["scale"].at(0)), sy = Number(t["scale"].at(1));
  const double tx = Number(t["translate"].at(0)), ty = Number(t["translate"].at(1));
  for (simdjson::dom::element arc : testjson::Items(doc->root["arcs"])) {
    std::vector<_FPOINT>& points = arcs.emplace_back();
    long long x = 0, y = 0;
    for (simdjson::dom::element step : testjson::Items(arc)) {
      x += static_cast<long long>(Number(step.at(0))), y += static_cast<long long>(Number(step.at(1)));
      points.emplace_back(x * sx + tx, y * sy + ty);
    }
  }
  return arcs;
}

}  // namespace

// The world's borders at 1:110m and 1:50m through the views of the demo
// page (the whole world at several sizes, a zoom that cuts many arcs, a
// quarter of the world): the device parts are the reference walk's, point
// for point, on every lane width.
TEST_P(DevicePathLanesTest, WorldBordersGiveTheReferenceWalkPointForPoint) {
  struct View {
    double x1, y1, x2, y2;
    int width, height;
  };
  const View views[] = {{-180, -90, 180, 90, 1024, 512}, {-180, -90, 180, 90, 333, 177},
                        {-180, -90, 180, 90, 2048, 1024}, {-12, 34, 40, 72, 800, 600},
                        {-180, -90, 0, 0, 500, 500},      {5, 45, 5.5, 45.3, 1024, 512}};
  DeviceParts got;
  size_t points = 0, parts = 0;
  for (const char* file : {"world/countries-110m.json", "world/countries-50m.json"}) {
    const auto arcs = TopoJsonArcs(file);
    ASSERT_GT(arcs.size(), 500u) << file;
    for (const View& view : views) {
      // The map view on the picture, y up, clipped a step past its edges
      // and thinned below a pixel, as the arc drawer walks it.
      HxAffine affine;
      const double scaleX = view.width / (view.x2 - view.x1), scaleY = view.height / (view.y2 - view.y1);
      affine.forward.m[0][0] = scaleX, affine.forward.m[1][1] = -scaleY;
      affine.forward.m[2][0] = -view.x1 * scaleX, affine.forward.m[2][1] = view.y2 * scaleY;
      const double stepX = 1 / scaleX, stepY = 1 / scaleY;
      const _FRECT clip(view.x1 - stepX, view.y1 - stepY, view.x2 + stepX, view.y2 + stepY);
      const DevicePath path = DevicePath(DeviceMapping{nullptr, nullptr, &affine}).ClipTo(clip).ThinBelow(stepX, stepY);
      for (size_t a = 0; a < arcs.size(); ++a) {
        const auto expected =
            ReferenceWalk(arcs[a], &clip, stepX, stepY, DeviceMapping{&AffinePoint, &affine, nullptr});
        path.PolylineParts(arcs[a].data(), static_cast<int>(arcs[a].size()), got);
        ASSERT_EQ(PartsAsRuns(got), expected) << file << ", view " << view.x1 << "," << view.y1 << " "
                                              << view.width << "x" << view.height << ", arc " << a;
        points += got.points.size(), parts += expected.size();
      }
    }
  }
  EXPECT_GT(points, 100000u);  // the borders do reach the pictures
  EXPECT_GT(parts, 5000u);
}

// The device points of kept points, on every lane width, are ForwardToPoint's
// one by one: random turned, scaled and far-shifted transforms, any number of
// points, points kept twice, NaN, infinite and far coordinates.
TEST_P(DevicePathLanesTest, KeptPointsMapAsForwardToPointMapsEach) {
  std::mt19937 rng(104);
  std::uniform_real_distribution<double> signedUnit(-1.0, 1.0);
  std::uniform_int_distribution<int> pick(0, 15), length(0, 13);
  const double nan = std::nan(""), inf = HUGE_VAL;
  for (int c = 0; c < 3000; ++c) {
    HxAffine affine;
    const double scale = std::ldexp(1.0, static_cast<int>(signedUnit(rng) * 20)), turn = signedUnit(rng) * 3.2;
    affine.forward.m[0][0] = scale * std::cos(turn), affine.forward.m[0][1] = scale * std::sin(turn);
    affine.forward.m[1][0] = -scale * std::sin(turn), affine.forward.m[1][1] = -scale * std::cos(turn);
    affine.forward.m[2][0] = signedUnit(rng) * (c % 7 == 0 ? 1e10 : 500.0);
    affine.forward.m[2][1] = signedUnit(rng) * 500.0;
    std::vector<_FPOINT> points;
    for (int n = length(rng) + 1; n > 0; --n) {
      const int kind = pick(rng);
      const double far = kind == 0 ? 1e12 : kind == 1 ? inf : 100.0;
      points.emplace_back(kind == 2 ? nan : signedUnit(rng) * far, kind == 3 ? -inf : signedUnit(rng) * 100.0);
    }
    std::vector<const _FPOINT*> kept;
    for (int n = length(rng); n > 0; --n) kept.push_back(&points[static_cast<size_t>(pick(rng)) % points.size()]);
    std::vector<POINT> got(kept.size() + 1, POINT{7, 7});
    ForwardKeptPoints(affine, kept.data(), kept.size(), got.data());
    for (size_t k = 0; k < kept.size(); ++k) {
      const POINT want = affine.ForwardToPoint(kept[k]->x, kept[k]->y);
      ASSERT_EQ(got[k].x, want.x) << "case " << c << " point " << k;
      ASSERT_EQ(got[k].y, want.y) << "case " << c << " point " << k;
    }
    EXPECT_EQ(got.back().x, 7) << "case " << c << ": written past the points";
  }
}

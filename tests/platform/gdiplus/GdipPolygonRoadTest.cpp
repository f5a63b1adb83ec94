// The graphics' own road for opaque strokes and fills of polylines against
// cairo's: random figures, pens, views and pictures painted both ways on
// copies of the same random picture give the same bytes, and a cover broken
// on purpose is caught. Strokes of level and upright lines only (which
// cairo strokes as boxes under miter joins and square or flat ends, and
// through its polygon otherwise) have a table of their own.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/gdiplus/GdipBitmap.h"
#include "platform/gdiplus/GdipBrush.h"
#include "platform/gdiplus/GdipCairoPrivate.h"
#include "platform/gdiplus/GdipGraphics.h"
#include "platform/gdiplus/GdipPath.h"
#include "platform/gdiplus/GdipPen.h"
#include "platform/gdiplus/GdipPolygonCover.h"
#include "platform/gdiplus/GdipPolygonFill.h"
#include "platform/gdiplus/GdipPolygonRoad.h"
#include "platform/gdiplus/GdipPolylineStroke.h"
#include "platform/gdiplus/GdipRandomDrawing.h"

using namespace Gdiplus;

namespace {

using namespace gdip_random;

// The drawing of a seed on its random picture, by the own road or by cairo's.
std::vector<unsigned char> Painted(const Picture& pic, uint32_t seed, bool bOwn, bool bUpright) {
  const bool bWasOn = GdipOwnRoadIsOn();
  GdipOwnRoadForTest(bOwn);
  std::unique_ptr<Bitmap> bm = RandomPicture(pic, seed);
  {
    Graphics g(bm.get());
    Drawing d(seed, pic, DrawingKind{bUpright, false});
    d.Paint(g);
  }
  GdipOwnRoadForTest(bWasOn);
  return Bytes(*bm);
}

// The cases painted by cairo's road and by the own road: the first seed
// whose bytes differ, or 0; paints: how many paints the own road made;
// unsteady: the cases whose bytes change from one paint to the next within
// the process whichever road paints them (the own road then paints some of
// them as cairo's road paints some: they say nothing of it).
uint32_t FirstDifference(const Picture& pic, uint32_t from, int count, bool bUpright, long& paints, int& unsteady) {
  const long before = GdipOwnRoadPaints();
  for (int i = 0; i < count; ++i) {
    const uint32_t seed = from + uint32_t(i);
    const std::vector<unsigned char> cairo = Painted(pic, seed, false, bUpright), own = Painted(pic, seed, true, bUpright);
    if (cairo == own) continue;
    std::vector<std::vector<unsigned char>> cairos{cairo}, owns{own};
    for (int k = 0; k < 3; ++k) {
      cairos.push_back(Painted(pic, seed, false, bUpright));
      owns.push_back(Painted(pic, seed, true, bUpright));
    }
    bool bMet = false;
    for (const auto& o : owns) bMet = bMet || std::find(cairos.begin(), cairos.end(), o) != cairos.end();
    if (!bMet) return seed;
    ++unsteady;
  }
  paints = GdipOwnRoadPaints() - before;
  return 0;
}

class PolygonRoad : public ::testing::TestWithParam<Picture> {};

// A program linking cairo's archive finds cairo's insides and takes the
// road; one linking the shared cairo (a build of shared folder libraries)
// finds none and leaves every paint to cairo.
constexpr bool kRoadLinked = KVT_TEST_CAIRO_ARCHIVE;

TEST(PolygonRoadInsides, CairoLaidOutAsDeclaredWhereLinked) { EXPECT_EQ(GdipCairoInsidesKnown(), kRoadLinked); }

// 1500 drawings of a picture, from a seed of its own, painted both ways;
// the road paints more than minPaints of them where it is linked. Where it
// is not, both ways are cairo's: a few drawings show that the road paints
// none (the program that links it compares all 1500).
void ExpectSameBytes(const Picture& pic, uint32_t base, bool bUpright, long minPaints) {
  long paints = 0;
  int unsteady = 0;
  const int drawings = kRoadLinked ? 1500 : 40;
  EXPECT_EQ(FirstDifference(pic, base, drawings, bUpright, paints, unsteady), 0u);
  EXPECT_LE(unsteady, 3) << "cases cairo's own road paints two ways";
  if (kRoadLinked)
    EXPECT_GT(paints, minPaints);
  else
    EXPECT_EQ(paints, 0);
}

// Most drawings are opaque, antialiased and unclipped: the road paints them.
TEST_P(PolygonRoad, SameBytesAsCairo) {
  const Picture pic = GetParam();
  ExpectSameBytes(pic, uint32_t(pic.w * 7919 + pic.h * 104729 + pic.format), false, 1500);
}

// Level and upright strokes: cairo strokes those with miter joins and square
// or flat ends under a matrix that does not turn as boxes (left to it: over
// half of them), the others (round joins or ends, bevels, a quarter turn,
// dots) through its polygon, as the road does.
TEST_P(PolygonRoad, SameBytesAsCairoOnLevelAndUprightStrokes) {
  const Picture pic = GetParam();
  ExpectSameBytes(pic, uint32_t(pic.w * 6151 + pic.h * 12289 + pic.format), true, 750);
}

// A cover broken on purpose shows where the road is taken; where cairo's
// insides are not linked every paint is cairo's, broken cover or not.
TEST(PolygonRoadBroken, ABrokenCoverIsSeenWhereTheRoadIsTaken) {
  const bool bWasOn = GdipOwnRoadIsOn();
  const Picture pic{200, 120, PixelFormat32bppARGB};
  for (const bool bUpright : {false, true}) {
    // Level and upright strokes go the road less often: twice the seeds.
    const uint32_t seeds = bUpright ? 40 : 20;
    int seen = 0;
    for (uint32_t seed = 1; seed <= seeds; ++seed) {
      std::vector<unsigned char> out[2];
      for (int road = 0; road < 2; ++road) {
        GdipOwnRoadForTest(road == 1, road == 1);
        std::unique_ptr<Bitmap> bm = RandomPicture(pic, seed);
        {
          Graphics g(bm.get());
          Drawing d(seed, pic, DrawingKind{bUpright, false});
          d.Paint(g);
        }
        out[road] = Bytes(*bm);
      }
      seen += out[0] != out[1];
    }
    if (kRoadLinked)
      EXPECT_GT(seen, 10) << (bUpright ? "level and upright strokes" : "any figures");
    else
      EXPECT_EQ(seen, 0);
  }
  GdipOwnRoadForTest(bWasOn, false);
}

// The cover alone, in every build: polygons of random points inside a
// picture, their edges made as cairo's filler makes them (a point that
// repeats the last or goes on along its line is dropped, level edges leave
// none), painted by the cover and filled by cairo on copies of the same
// random picture.
struct Ring {
  std::vector<GdipCairoPoint> pts;
};

void AddPoint(std::vector<GdipCairoPoint>& pts, GdipCairoPoint p) {
  if (pts.size() >= 2) {
    const GdipCairoPoint a = pts[pts.size() - 2], b = pts.back();
    if (a.x == b.x && a.y == b.y) {
      pts.pop_back();
    } else {
      const int64_t dx1 = b.x - a.x, dy1 = b.y - a.y, dx2 = p.x - b.x, dy2 = p.y - b.y;
      if (dy1 * dx2 == dy2 * dx1 && dx1 * dx2 + dy1 * dy2 >= 0 && !(dx2 == 0 && dy2 == 0)) pts.pop_back();
    }
  }
  pts.push_back(p);
}

std::vector<GdipCairoEdge> EdgesOf(const std::vector<Ring>& rings) {
  std::vector<GdipCairoEdge> edges;
  for (const Ring& r : rings) {
    std::vector<GdipCairoPoint> pts;
    for (const GdipCairoPoint& p : r.pts) AddPoint(pts, p);
    AddPoint(pts, r.pts[0]);
    for (size_t i = 0; i < pts.size(); ++i) {
      GdipCairoPoint a = pts[i], b = i + 1 < pts.size() ? pts[i + 1] : pts[0];
      if (a.y == b.y) continue;
      int dir = 1;
      if (a.y > b.y) std::swap(a, b), dir = -1;
      edges.push_back(GdipCairoEdge{a, b, a.y, b.y, dir});
    }
  }
  return edges;
}

TEST(PolygonCover, SameBytesAsCairoFill) {
  std::mt19937 rng(99);
  GdipPolygonCover cover;
  for (int n = 0; n < 3000; ++n) {
    const int w = std::uniform_int_distribution<int>(1, 160)(rng), h = std::uniform_int_distribution<int>(1, 120)(rng);
    const bool bNonZero = rng() & 1, bAlpha = rng() & 1;
    const Picture pic{w, h, bAlpha ? PixelFormat32bppARGB : PixelFormat32bppRGB};
    std::vector<Ring> rings(size_t(std::uniform_int_distribution<int>(1, 3)(rng)));
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    for (Ring& r : rings) {
      const int count = std::uniform_int_distribution<int>(3, n % 50 == 0 ? 400 : 25)(rng);
      for (int i = 0; i < count; ++i) {
        // Sometimes on whole pixels or whole sample rows, sometimes anywhere.
        const int kind = int(rng() % 4);
        int32_t x = int32_t(rng() % uint32_t(w * 256 + 1)), y = int32_t(rng() % uint32_t(h * 256 + 1));
        if (kind == 0) x &= ~255, y &= ~255;
        if (kind == 1) y = y / 17 * 17;
        r.pts.push_back({x, y});
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
    }
    // Sometimes a ring again, the same way round or the other (edges alike
    // side by side, winding alike or cancelling).
    if (rng() % 4 == 0) {
      Ring again = rings[rng() % rings.size()];
      if (rng() & 1) std::reverse(again.pts.begin(), again.pts.end());
      rings.push_back(std::move(again));
    }
    const std::vector<GdipCairoEdge> edges = EdgesOf(rings);
    const uint32_t seed = rng();
    const uint32_t colour = 0xFF000000u | (rng() & 0xFFFFFF);
    std::unique_ptr<Bitmap> ours = RandomPicture(pic, seed), theirs = RandomPicture(pic, seed);
    {
      cairo_t* cr = cairo_create(theirs->Surface());
      cairo_set_source_rgb(cr, (colour >> 16 & 255) / 255.0, (colour >> 8 & 255) / 255.0, (colour & 255) / 255.0);
      cairo_set_fill_rule(cr, bNonZero ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
      for (const Ring& r : rings) {
        cairo_move_to(cr, r.pts[0].x / 256.0, r.pts[0].y / 256.0);
        for (size_t i = 1; i < r.pts.size(); ++i) cairo_line_to(cr, r.pts[i].x / 256.0, r.pts[i].y / 256.0);
        cairo_close_path(cr);
      }
      cairo_fill(cr);
      cairo_destroy(cr);
    }
    if (!edges.empty()) {
      // The box cairo covers: the picture, the path's extents and the polygon's, in whole pixels.
      int32_t ex0 = INT32_MAX, ey0 = INT32_MAX, ex1 = INT32_MIN, ey1 = INT32_MIN;
      for (const GdipCairoEdge& e : edges) {
        ex0 = std::min({ex0, e.p1.x, e.p2.x}), ex1 = std::max({ex1, e.p1.x, e.p2.x});
        ey0 = std::min(ey0, e.top), ey1 = std::max(ey1, e.bottom);
      }
      auto ceil = [](int32_t f) { return (f + 255) >> 8; };
      cairo_surface_t* s = ours->Surface();
      cairo_surface_flush(s);
      GdipPixelBox box;
      box.data = cairo_image_surface_get_data(s);
      box.stride = cairo_image_surface_get_stride(s);
      box.x0 = std::max({0, x0 >> 8, ex0 >> 8}), box.y0 = std::max({0, y0 >> 8, ey0 >> 8});
      box.x1 = std::min({w, ceil(x1), ceil(ex1)}), box.y1 = std::min({h, ceil(y1), ceil(ey1)});
      cover.Paint(edges.data(), int(edges.size()), bNonZero, colour, box);
      cairo_surface_mark_dirty(s);
    }
    ASSERT_EQ(Bytes(*ours), Bytes(*theirs)) << "polygon " << n << ", " << w << " x " << h;
  }
}

// The polyline stroker against cairo's own stroker: random polylines of
// round joins and ends in device space (repeated points, lines going
// straight on or turning back, dots, several figures, points far off), each
// stroked both ways into a polygon unlimited or limited to a box: the same
// edges in the same order, the same extents, the same approximate reach.
struct StrokeCase {
  GdipFixedFigures figures;
  double width, tolerance;
  bool bLimited;
  GdipCairoBox limit;
};

StrokeCase RandomStrokeCase(std::mt19937& rng, int count = 0) {
  auto I = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
  StrokeCase c;
  const double widths[] = {1, 1, 1, 0.3, 0.75, 2.5, 7, 31};
  const double tolerances[] = {0.1, 0.1, 0.25, 1.0};
  c.width = widths[I(0, 7)];
  c.tolerance = tolerances[I(0, 3)];
  const int32_t span = 256 * (I(0, 3) == 0 ? 2000 : 60);
  c.bLimited = I(0, 2) == 0;
  // Limits as the road's (whole pixels) or anywhere, never empty (the road
  // strokes nothing then).
  const int32_t lx = I(-span, span), ly = I(-span, span);
  c.limit = GdipCairoBox{{lx, ly}, {lx + I(1, span), ly + I(1, span)}};
  if (I(0, 1)) {
    const int32_t px = lx & ~255, py = ly & ~255;
    c.limit = GdipCairoBox{{px, py}, {px + 256 * I(1, 400), py + 256 * I(1, 300)}};
  }
  const int n = count ? count : I(1, I(0, 9) == 0 ? 300 : 12);
  GdipCairoPoint p{I(-span, span), I(-span, span)}, prev = p;
  for (int i = 0; i < n; ++i) {
    int64_t qx, qy;
    const int64_t dx = int64_t(p.x) - prev.x, dy = int64_t(p.y) - prev.y;
    const int kind = I(0, 11);
    if (kind == 0) qx = p.x, qy = p.y;                             // repeated
    else if (kind == 1) qx = p.x + I(-3, 3), qy = p.y + I(-3, 3);  // a step of a few units
    else if (kind == 2) qx = p.x + dx * I(1, 3), qy = p.y + dy * I(1, 3);  // straight on
    else if (kind == 3) qx = p.x - dx * I(1, 2), qy = p.y - dy * I(1, 2);  // back
    else if (kind == 4) qx = p.x, qy = I(-span, span);                     // upright
    else if (kind == 5) qx = I(-span, span), qy = p.y;                     // level
    else if (kind == 6 && I(0, 9) == 0) qx = I(-(1 << 29), 1 << 29), qy = I(-(1 << 29), 1 << 29);  // far off
    else qx = p.x + I(-span / 8, span / 8), qy = p.y + I(-span / 8, span / 8);
    constexpr int64_t kFar = int64_t(1) << 30;
    const GdipCairoPoint q{int32_t(std::clamp(qx, -kFar, kFar)), int32_t(std::clamp(qy, -kFar, kFar))};
    const uint8_t op = i == 0 ? uint8_t(I(0, 5) == 0 ? GdipFixedFigures::kLine : GdipFixedFigures::kMove)
                              : uint8_t(I(0, 15) == 0 ? GdipFixedFigures::kMove : GdipFixedFigures::kLine);
    c.figures.ops.push_back(op);
    c.figures.points.push_back(q);
    prev = p, p = q;
  }
  return c;
}

// cairo's path of the figures, made as cairo_move_to, cairo_line_to and
// cairo_close_path make it.
void CairoPathOf(const GdipFixedFigures& figures, GdipCairoPathFixed& path) {
  _cairo_path_fixed_init(&path);
  for (size_t i = 0; i < figures.ops.size(); ++i) {
    const GdipCairoPoint p = figures.points[i];
    if (figures.ops[i] == GdipFixedFigures::kMove) _cairo_path_fixed_move_to(&path, p.x, p.y);
    else if (figures.ops[i] == GdipFixedFigures::kLine) _cairo_path_fixed_line_to(&path, p.x, p.y);
    else _cairo_path_fixed_close_path(&path);
  }
}

// The first difference between a polygon made here (its edges, extents and
// the reach approximated before) and cairo's, or "".
std::string PolygonDifference(cairo_status_t ourStatus, cairo_status_t theirStatus, const GdipCairoRect& ourReach,
                              const GdipCairoRect& theirReach, const GdipCairoEdge* edges, int count,
                              const GdipCairoBox& extents, const GdipCairoPolygon& theirs) {
  const GdipCairoBox& e = theirs.extents;
  if (ourStatus != theirStatus) return "status";
  if (ourReach.x != theirReach.x || ourReach.y != theirReach.y || ourReach.width != theirReach.width ||
      ourReach.height != theirReach.height)
    return "approximate extents";
  if (count != theirs.numEdges)
    return "edges " + std::to_string(count) + " against cairo's " + std::to_string(theirs.numEdges);
  if (count && !(extents.p1.x == e.p1.x && extents.p1.y == e.p1.y && extents.p2.x == e.p2.x && extents.p2.y == e.p2.y))
    return "extents";
  for (int i = 0; i < count; ++i)
    if (std::memcmp(&edges[i], &theirs.edges[i], sizeof edges[i]) != 0) return "edge " + std::to_string(i);
  return "";
}

// cairo's polygon and ours, set up alike: unlimited, or limited to a box.
struct BothPolygons {
  BothPolygons(bool bLimitedTo, const GdipCairoBox& limit) : bLimited(bLimitedTo) {
    _cairo_polygon_init(&theirs, bLimited ? &limit : nullptr, bLimited ? 1 : 0);
    _cairo_polygon_init(&ours, bLimited ? &limit : nullptr, bLimited ? 1 : 0);
  }
  ~BothPolygons() {
    _cairo_polygon_fini(&theirs);
    _cairo_polygon_fini(&ours);
  }
  BothPolygons(const BothPolygons&) = delete;
  BothPolygons& operator=(const BothPolygons&) = delete;
  // The first difference, or "": ours are the edges the maker kept
  // unless the polygon was limited (it then holds them).
  std::string Difference(cairo_status_t ourStatus, cairo_status_t theirStatus, const GdipCairoRect& ourReach,
                         const GdipCairoRect& theirReach, const GdipCairoEdge* edges, int count,
                         const GdipCairoBox& extents) const {
    return PolygonDifference(ourStatus, theirStatus, ourReach, theirReach, bLimited ? ours.edges : edges,
                             bLimited ? ours.numEdges : count, bLimited ? ours.extents : extents, theirs);
  }
  bool bLimited;
  GdipCairoPolygon theirs, ours;
};

// The first difference between the stroker's polygon and cairo's, or "".
std::string StrokeDifference(const StrokeCase& c) {
  GdipCairoPathFixed path;
  CairoPathOf(c.figures, path);
  const GdipCairoStrokeStyle style{c.width, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_JOIN_ROUND, 10.0, nullptr, 0, 0.0};
  cairo_matrix_t identity;
  cairo_matrix_init_identity(&identity);
  GdipCairoRect theirReach, ourReach;
  _cairo_path_fixed_approximate_stroke_extents(&path, &style, &identity, 0, &theirReach);
  BothPolygons both(c.bLimited, c.limit);
  const cairo_status_t theirStatus =
      _cairo_path_fixed_stroke_to_polygon(&path, &style, &identity, &identity, c.tolerance, &both.theirs);
  _cairo_path_fixed_fini(&path);
  thread_local GdipPolylineStroker stroker;
  std::string why;
  if (!stroker.Take(c.figures)) why = "not taken";
  ourReach = stroker.ApproximateExtents(c.width);
  const cairo_status_t ourStatus = stroker.Stroke(c.width, c.tolerance, &both.ours);
  if (why.empty())
    why = both.Difference(ourStatus, theirStatus, ourReach, theirReach, stroker.Edges(), stroker.EdgeCount(),
                          stroker.Extents());
  stroker.Trim();
  return why;
}

TEST(PolylineStroker, SameEdgesAsCairosStroker) {
  ASSERT_EQ(GdipCairoInsidesKnown(), kRoadLinked);
  if (!kRoadLinked) return;
  std::mt19937 rng(102);
  for (int n = 0; n < 50000; ++n) {
    // Now and then a polyline longer than the stroker keeps room for.
    const StrokeCase c = RandomStrokeCase(rng, n % 5000 == 1 ? 80000 : 0);
    ASSERT_EQ(StrokeDifference(c), "") << "case " << n << ": width " << c.width << ", tolerance " << c.tolerance
                                       << (c.bLimited ? ", limited" : "") << ", " << c.figures.ops.size()
                                       << " points";
  }
}

// Polylines whose lines run along the pen's own slopes and their opposites,
// a unit either side of them, nearly parallel to the line before, straight
// back (a U-turn), a few units long, or far off: the joins and ends where a
// fan's vertices change, stroked both ways.
TEST(PolylineStroker, SameEdgesAsCairosStrokerAlongThePensSlopes) {
  if (!kRoadLinked) return;
  std::mt19937 rng(104);
  auto I = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
  const double widths[] = {1, 0.3, 0.75, 1.5, 2.5, 4, 7, 31};
  const double tolerances[] = {0.1, 0.25, 1.0};
  cairo_matrix_t identity;
  cairo_matrix_init_identity(&identity);
  int cases = 0;
  for (const double width : widths) {
    for (const double tolerance : tolerances) {
      GdipCairoPen pen;
      ASSERT_EQ(_cairo_pen_init(&pen, width / 2, tolerance, &identity), CAIRO_STATUS_SUCCESS);
      std::vector<GdipCairoPoint> slopes;
      for (int i = 0; i < pen.numVertices; ++i) {
        const GdipCairoPoint s = pen.vertices[i].slopeCw;
        slopes.push_back(s);
        slopes.push_back(GdipCairoPoint{-s.x, -s.y});
      }
      _cairo_pen_fini(&pen);
      if (slopes.empty()) continue;
      for (int n = 0; n < 400; ++n) {
        StrokeCase c;
        c.width = width, c.tolerance = tolerance;
        c.bLimited = I(0, 3) == 0;
        const int32_t span = 256 * 100;
        c.limit = GdipCairoBox{{-span, -span}, {I(-span, span), I(-span, span)}};
        if (c.limit.p2.x <= c.limit.p1.x) c.limit.p2.x = span;
        if (c.limit.p2.y <= c.limit.p1.y) c.limit.p2.y = span;
        const bool bFar = I(0, 7) == 0;
        int64_t x = bFar ? I(-(1 << 30), 1 << 30) : I(-span, span), y = bFar ? I(-(1 << 30), 1 << 30) : I(-span, span);
        int64_t dx = 0, dy = 0;
        const int count = I(1, 14);
        for (int i = 0; i < count; ++i) {
          const GdipCairoPoint s = slopes[size_t(I(0, int(slopes.size()) - 1))];
          const int64_t k = std::array<int64_t, 5>{1, 2, 7, 300, 5000}[size_t(I(0, 4))];
          const int kind = I(0, 6);
          if (kind == 0 || (dx == 0 && dy == 0)) dx = s.x * k, dy = s.y * k;           // along a slope
          else if (kind == 1) dx = s.x * k + I(-1, 1), dy = s.y * k + I(-1, 1);     // a unit beside it
          else if (kind == 2) dx = -dx, dy = -dy;                                    // straight back
          else if (kind == 3) dx = dx * 1000 + I(-1, 1), dy = dy * 1000 + I(-1, 1);  // nearly on
          else if (kind == 4) dx = I(-3, 3), dy = I(-3, 3);                          // a few units
          else if (kind == 5) dx = -dx * 3 + I(-1, 1), dy = -dy * 3 + I(-1, 1);      // nearly back
          else dx = s.x * k, dy = -s.y * k;                                          // mirrored
          constexpr int64_t kFar = int64_t(1) << 30;
          dx = std::clamp(dx, -2 * kFar, 2 * kFar), dy = std::clamp(dy, -2 * kFar, 2 * kFar);
          x = std::clamp(x + dx, -kFar, kFar), y = std::clamp(y + dy, -kFar, kFar);
          c.figures.ops.push_back(i == 0 ? GdipFixedFigures::kMove : GdipFixedFigures::kLine);
          c.figures.points.push_back(GdipCairoPoint{int32_t(x), int32_t(y)});
        }
        ASSERT_EQ(StrokeDifference(c), "") << "width " << width << ", tolerance " << tolerance << ", case " << n
                                           << (c.bLimited ? ", limited" : "");
        ++cases;
      }
    }
  }
  EXPECT_EQ(cases, 8 * 3 * 400);
}

// A stroker broken on purpose (a fan's last point dropped) is caught on
// over half the cases (the rest have no fan: pens of one vertex, joins
// and ends beyond a limited polygon's reach).
TEST(PolylineStroker, ABrokenStrokerIsSeen) {
  if (!kRoadLinked) return;
  std::mt19937 rng(7);
  int seen = 0;
  GdipOwnStrokerForTest(true, true);
  for (int n = 0; n < 200; ++n) seen += !StrokeDifference(RandomStrokeCase(rng)).empty();
  GdipOwnStrokerForTest(true, false);
  EXPECT_GT(seen, 100);
}

// Fills of random figures (rings of many sizes, repeated points, lines
// going straight on or turning back, closed and open figures, several of
// them, points anywhere in 32 bits), each filled both ways into a polygon
// unlimited or limited to a box: the same flags, approximate extents and
// status, the same edges in the same order, the same extents.
struct FillCase {
  GdipFixedFigures figures;
  bool bLimited;
  GdipCairoBox limit;
};

FillCase RandomFillCase(std::mt19937& rng, int count = 0) {
  auto I = [&](int64_t a, int64_t b) { return std::uniform_int_distribution<int64_t>(a, b)(rng); };
  FillCase c;
  const int64_t span = I(0, 15) == 0 ? INT32_MAX : 256 * (I(0, 3) == 0 ? 3000 : 60);
  c.bLimited = I(0, 2) == 0;
  const int64_t lspan = std::min<int64_t>(span, 256 * 4000);
  const int32_t lx = int32_t(I(-lspan, lspan)), ly = int32_t(I(-lspan, lspan));
  c.limit = GdipCairoBox{{lx, ly}, {int32_t(lx + I(1, lspan)), int32_t(ly + I(1, lspan))}};
  if (I(0, 1)) {
    const int32_t px = lx & ~255, py = ly & ~255;
    c.limit = GdipCairoBox{{px, py}, {int32_t(px + 256 * I(1, 400)), int32_t(py + 256 * I(1, 300))}};
  }
  const int n = count ? count : int(I(1, I(0, 9) == 0 ? 400 : 14));
  auto Any = [&] { return int32_t(I(std::max<int64_t>(INT32_MIN, -span), std::min<int64_t>(INT32_MAX, span))); };
  auto Clamp = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  GdipCairoPoint p{Any(), Any()}, prev = p;
  for (int i = 0; i < n; ++i) {
    const int64_t dx = int64_t(p.x) - prev.x, dy = int64_t(p.y) - prev.y;
    int64_t qx, qy;
    const int kind = int(I(0, 11));
    if (kind == 0) qx = p.x, qy = p.y;                                        // repeated
    else if (kind == 1) qx = p.x + I(-3, 3), qy = p.y + I(-3, 3);             // a step of a few units
    else if (kind == 2) qx = p.x + dx * I(1, 3), qy = p.y + dy * I(1, 3);     // straight on
    else if (kind == 3) qx = p.x - dx * I(1, 2), qy = p.y - dy * I(1, 2);     // back
    else if (kind == 4) qx = p.x, qy = Any();                                 // upright
    else if (kind == 5) qx = Any(), qy = p.y;                                 // level
    else if (kind == 6) qx = Any(), qy = Any();
    else qx = p.x + I(-span / 8, span / 8), qy = p.y + I(-span / 8, span / 8);
    const GdipCairoPoint q{Clamp(qx), Clamp(qy)};
    const int what = int(I(0, 19));
    uint8_t op = GdipFixedFigures::kLine;
    if (i == 0) op = I(0, 5) == 0 ? GdipFixedFigures::kLine : GdipFixedFigures::kMove;
    else if (what == 0) op = GdipFixedFigures::kMove;
    else if (what <= 2) op = GdipFixedFigures::kClose;
    c.figures.ops.push_back(op);
    c.figures.points.push_back(op == GdipFixedFigures::kClose ? GdipCairoPoint{0, 0} : q);
    if (op != GdipFixedFigures::kClose) prev = p, p = q;
  }
  return c;
}

// The first difference between the filler's polygon and cairo's, or "".
std::string FillDifference(const FillCase& c) {
  GdipCairoPathFixed path;
  CairoPathOf(c.figures, path);
  GdipCairoRect theirReach;
  _cairo_path_fixed_approximate_fill_extents(&path, &theirReach);
  BothPolygons both(c.bLimited, c.limit);
  const cairo_status_t theirStatus = _cairo_path_fixed_fill_to_polygon(&path, 0.1, &both.theirs);
  const unsigned theirFlags = path.flags & (kGdipPathFillEmpty | kGdipPathFillRectilinear);
  _cairo_path_fixed_fini(&path);
  thread_local GdipPolygonFiller filler;
  filler.Take(c.figures);
  const GdipCairoRect ourReach = filler.ApproximateExtents();
  const cairo_status_t ourStatus = filler.Fill(&both.ours);
  std::string why;
  if (filler.FillFlags() != theirFlags)
    why = "flags " + std::to_string(filler.FillFlags()) + " against cairo's " + std::to_string(theirFlags);
  else
    why = both.Difference(ourStatus, theirStatus, ourReach, theirReach, filler.Edges(), filler.EdgeCount(),
                          filler.Extents());
  filler.Trim();
  return why;
}

TEST(PolygonFiller, SameEdgesAsCairosFiller) {
  ASSERT_EQ(GdipCairoInsidesKnown(), kRoadLinked);
  if (!kRoadLinked) return;
  std::mt19937 rng(103);
  for (int n = 0; n < 60000; ++n) {
    // Now and then a path longer than the filler keeps room for.
    const FillCase c = RandomFillCase(rng, n % 6000 == 1 ? 90000 : 0);
    ASSERT_EQ(FillDifference(c), "") << "case " << n << (c.bLimited ? ", limited" : "") << ", "
                                     << c.figures.ops.size() << " ops";
  }
}

// A filler broken on purpose (a line going straight on kept) is caught on
// many of the cases.
TEST(PolygonFiller, ABrokenFillerIsSeen) {
  if (!kRoadLinked) return;
  std::mt19937 rng(8);
  int seen = 0;
  GdipOwnFillerForTest(true, true);
  for (int n = 0; n < 400; ++n) seen += !FillDifference(RandomFillCase(rng)).empty();
  GdipOwnFillerForTest(true, false);
  EXPECT_GT(seen, 40);
}

// Random fills through the graphics (polygons, several figures, either
// rule, under views that move, turn or scale): the road's pictures with
// the filler and with cairo's filler.
std::vector<unsigned char> FillsPainted(const Picture& pic, uint32_t seed, bool bFiller) {
  GdipOwnFillerForTest(bFiller);
  std::unique_ptr<Bitmap> bm = RandomPicture(pic, seed);
  {
    Graphics g(bm.get());
    std::mt19937 rng(seed);
    auto U = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    g.TranslateTransform(REAL(U(-3, 3)), REAL(U(-3, 3)));
    if (seed % 3 == 0) g.RotateTransform(REAL(U(-40, 40)));
    if (seed % 4 == 0) g.ScaleTransform(REAL(U(0.3, 3)), REAL(U(0.3, 3)));
    for (int k = 0; k < 4; ++k) {
      SolidBrush brush(Color(255, uint8_t(rng()), uint8_t(rng()), uint8_t(rng())));
      GraphicsPath path(k % 2 ? FillModeWinding : FillModeAlternate);
      const int figures = int(U(1, 4));
      for (int f = 0; f < figures; ++f) {
        std::vector<PointF> pts;
        double x = U(-10, pic.w + 10), y = U(-10, pic.h + 10);
        const int count = int(U(2, k == 1 ? 300 : 30));
        for (int i = 0; i < count; ++i) {
          const int kind = int(U(0, 6));
          if (kind == 0) x += U(-0.4, 0.4), y += U(-0.4, 0.4);
          else if (kind == 1) y += 0;
          else if (kind == 2) x = std::round(x) + 0.5;
          else x = U(-10, pic.w + 10), y = U(-10, pic.h + 10);
          pts.emplace_back(REAL(x), REAL(y));
        }
        path.AddPolygon(pts.data(), INT(pts.size()));
      }
      g.FillPath(&brush, &path);
    }
  }
  GdipOwnFillerForTest(true, false);
  return Bytes(*bm);
}

TEST(PolygonFiller, SameBytesAsCairosFiller) {
  if (!kRoadLinked) return;
  const Picture pic{240, 160, PixelFormat32bppRGB};
  const long paints = GdipOwnRoadPaints();
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    const std::vector<unsigned char> cairo = FillsPainted(pic, seed, false);
    ASSERT_EQ(FillsPainted(pic, seed, true), cairo) << "seed " << seed;
  }
  EXPECT_GT(GdipOwnRoadPaints() - paints, 1000);
}

// The demo's pens (one pixel, round joins and ends) and others of round
// joins and ends on random polylines under a view that merely moves: the
// road's pictures with the polyline stroker and with cairo's stroker, and
// with a stroker broken on purpose.
std::vector<unsigned char> RoundPensPainted(const Picture& pic, uint32_t seed, bool bStroker, bool bBroken) {
  GdipOwnStrokerForTest(bStroker, bBroken);
  std::unique_ptr<Bitmap> bm = RandomPicture(pic, seed);
  {
    Graphics g(bm.get());
    std::mt19937 rng(seed);
    auto U = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    g.TranslateTransform(REAL(U(-3, 3)), REAL(U(-3, 3)));
    for (int k = 0; k < 4; ++k) {
      Pen pen(Color(255, uint8_t(rng()), uint8_t(rng()), uint8_t(rng())), REAL(k == 0 ? 1.0 : U(0.5, 6)));
      pen.SetStartCap(LineCapRound);
      pen.SetEndCap(LineCapRound);
      pen.SetLineJoin(LineJoinRound);
      std::vector<PointF> pts;
      double x = U(-10, pic.w + 10), y = U(-10, pic.h + 10);
      const int count = int(U(1, k == 1 ? 400 : 40));
      for (int i = 0; i < count; ++i) {
        const int kind = int(U(0, 6));
        if (kind == 0) x += U(-0.4, 0.4), y += U(-0.4, 0.4);
        else if (kind == 1) y += 0;
        else if (kind == 2) x = std::round(x) + 0.5;
        else x = U(-10, pic.w + 10), y = U(-10, pic.h + 10);
        pts.emplace_back(REAL(x), REAL(y));
      }
      g.DrawLines(&pen, pts.data(), INT(pts.size()));
    }
  }
  GdipOwnStrokerForTest(true, false);
  return Bytes(*bm);
}

TEST(PolylineStroker, SameBytesAsCairosStrokerOnRoundPens) {
  if (!kRoadLinked) return;
  const Picture pic{240, 160, PixelFormat32bppRGB};
  int broken = 0;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    const std::vector<unsigned char> cairo = RoundPensPainted(pic, seed, false, false);
    ASSERT_EQ(RoundPensPainted(pic, seed, true, false), cairo) << "seed " << seed;
    broken += RoundPensPainted(pic, seed, true, true) != cairo;
  }
  EXPECT_GT(broken, 250);
}

INSTANTIATE_TEST_SUITE_P(Pictures, PolygonRoad,
                         ::testing::Values(Picture{200, 120, PixelFormat32bppARGB},
                                           Picture{97, 301, PixelFormat24bppRGB},
                                           Picture{640, 320, PixelFormat32bppRGB}));

}  // namespace

// Geometry of the symbol engine on the item list: repeat fitting, placement
// along lines, offsets, waves, point parts and the overlap tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "coord/CoordInfo.h"
#include "geom/RayCrossingCounter.h"
#include "render/sym/CLineSymbol.h"
#include "render/sym/SymOverlap.h"
#include "render/sym/SymPartBuilder.h"
#include "render/sym/SymPaintServices.h"
#include "render/sym/SymPolygonFill.h"
#include "render/sym/SymMonitor.h"
#include "util/HxConf.h"
#include "tests/render/sym/SymTestKit.h"

namespace {

_SYMARC Line(std::initializer_list<_FPOINT> pts) {
  _SYMARC a;
  a.points = pts;
  if (!a.points.empty()) {
    a.points.front().z = 1;
    a.points.back().z = 2;
  }
  a.UpdateBox(1);
  return a;
}

// A library of one line symbol (id 0x10100001) with the given line definitions.
SymLibraryLists LineLibrary(std::vector<SLINE> lines) {
  SymLibraryLists lib;
  SYMLIST list;
  list.TYPE = kSymTypeArc;
  list.KEY = 1;
  SYMDEF d;
  d.ID = 1;
  d.ATTR = 1;
  d.LINE_DEF = std::move(lines);
  list.SYMDEF_DEF.push_back(d);
  lib.lists.push_back(list);
  return lib;
}

SymLibraryLists PointLibrary(std::vector<PART> parts, int type = kSymTypePnt) {
  SymLibraryLists lib;
  SYMLIST list;
  list.TYPE = type;
  list.KEY = 1;
  SYMDEF d;
  d.ID = 1;
  d.ATTR = 1;
  d.PART_DEF = std::move(parts);
  list.SYMDEF_DEF.push_back(d);
  USRPHASE ph;
  ph.ID = 1;
  USRLINE ul;
  ul.W = 0.2;
  ul.POS = {{0, 0, 0}, {1, 0, 0}};
  ph.USRLINE_DEF.push_back(ul);
  list.USRPHASE_DEF.push_back(ph);
  lib.lists.push_back(list);
  return lib;
}

// A dash of L mm and a gap of L mm repeated (RPT_LEN 2L).
SLINE Dashes(double dash, int mode) {
  SLINE l;
  l.DIR = kSymDirRight;
  l.DRAWMODE = mode;
  l.PART_DEF = {MakePart(kSymRpt, {}), MakePart(kSymLin, {0.3, dash}), MakePart(kSymSpc, {dash}),
                MakePart(kSymEnd, {})};
  DeriveSLineLists(l);
  return l;
}

struct Engine {
  SymItemList items;
  SymPartBuilder b;
  CoordInfo frame;
  Engine() { b.m_pItems = &items; }
  // 1 mm on the sheet is `unitsPerMm` map units.
  void Scale(double unitsPerMm) {
    frame.SetCoordType(1);
    frame.InfoForEdit().RectScaleDenomi = unitsPerMm * 1000;
    b.m_pLayer = &frame;
  }
};


}  // namespace

TEST(SymEngine, RepeatFit) {
  Engine e;
  SLINE kahen;
  kahen.DRAWMODE = kSymModeKahen;
  SLINE plain;
  struct Case {
    double length, repeat;
    const SLINE* sl;
    double factor;
    int count;
  } cases[] = {
      {2.6, 1, &kahen, 2.6 / 3, 3}, {2.4, 1, &kahen, 1.2, 2}, {0.3, 1, &kahen, 0.3, 1},
      {2.6, 1, &plain, 1, 2},       {95, 10, &kahen, 95.0 / 90, 9}, {96, 10, &kahen, 0.96, 10},
      {3, 10, &kahen, 0.3, 1},      {95, 10, &plain, 1, 9},
      // A repeat length that is not positive fits nothing.
      {5, 0, &kahen, 0, 0},         {5, -2, &plain, 0, 0},
  };
  for (const Case& c : cases) {
    const _SYMARC line = Line({{0, 0, 0}, {c.length, 0, 0}});
    int count = -1;
    double usable = 0, rest = 0;
    EXPECT_NEAR(e.b.RepeatFit(line, *c.sl, c.repeat, &usable, &rest, &count), c.factor, 1e-12) << c.length;
    EXPECT_EQ(count, c.count) << c.length;
    EXPECT_DOUBLE_EQ(usable, c.length);
  }
  const _SYMARC line = Line({{0, 0, 0}, {5, 0, 0}});
  int count = -7;
  EXPECT_EQ(e.b.RepeatFit(line, kahen, -1, nullptr, nullptr, &count), 1);
  EXPECT_EQ(count, -7);  // not written
}

// The builder's conversions: unchanged without a layer, the frame's millimetre
// at its scale with one (1:25,000: 25 map units a millimetre); the common box
// of no items, and a turn that leaves the point on its centre.
TEST(SymEngine, BuilderUnitsBoxAndTurn) {
  struct Case {
    double denominator;  // 0: no layer
    double mm, world, perAxis;
  } cases[] = {{0, 2, 2, 1}, {0, -2, -2, 1}, {25000, 2, 50, 25}, {25000, -2, -50, 25}};
  for (const Case& c : cases) {
    Engine e;
    if (c.denominator > 0) e.Scale(c.denominator / 1000);
    EXPECT_DOUBLE_EQ(e.b.MmToWorld(c.mm), c.world) << c.denominator << " " << c.mm;
    double x = 0, y = 0;
    e.b.MmToWorldXY(1, x, y);
    EXPECT_DOUBLE_EQ(x, c.perAxis) << c.denominator;
    EXPECT_DOUBLE_EQ(y, c.perAxis) << c.denominator;
    e.b.m_fStretch = 2;  // vectors take each axis's factor and the stretch
    const _FPOINT v = e.b.MmVecToWorldStretch(c.mm, -c.mm);
    EXPECT_DOUBLE_EQ(v.x, 2 * c.mm * c.perAxis) << c.denominator;
    EXPECT_DOUBLE_EQ(v.y, -2 * c.mm * c.perAxis) << c.denominator;
  }
  const _FPOINT on = RotatePointAbout(_FPOINT(3, 4, 7), _FPOINT(3, 4), 1.0);
  EXPECT_TRUE(on.x == 3 && on.y == 4 && on.z == 7);
  Engine e;
  _FPOINT ring[5];
  for (_FPOINT& p : ring) p = _FPOINT(7, 7);
  _FRECT box(7, 7, 7, 7);
  EXPECT_EQ(e.b.GetItemsBox(ring, &box), 0);
  EXPECT_EQ(box.x1, 0);
  EXPECT_EQ(box.y2, 0);
  for (const _FPOINT& p : ring) EXPECT_TRUE(p.x == 0 && p.y == 0);  // five points at the origin
  _SYMARC& a = e.b.NewArc(MakePart(kSymLin, {0.2, 1}), 0.2, 0, 0, 0);
  a.points = {{1, 1, 0}, {3, 1, 0}};
  e.b.RotateItems(std::acos(-1.0) / 2, _FPOINT(1, 1));
  EXPECT_EQ(e.items.arcs[0].points[0].x, 1);  // on the centre: left alone
  EXPECT_EQ(e.items.arcs[0].points[0].y, 1);
  EXPECT_NEAR(e.items.arcs[0].points[1].x, 1, 1e-12);
  EXPECT_NEAR(e.items.arcs[0].points[1].y, 3, 1e-12);
  e.items.UpdateBoxes(0);
  ASSERT_EQ(e.b.GetItemsBox(ring, &box), 5);
  EXPECT_NEAR(box.y2, 3, 1e-12);
  EXPECT_EQ(ring[4].x, ring[0].x);
}

TEST(SymEngine, KahenStretchesWholeRepetitions) {
  struct Case {
    double length;
    size_t dashes;
    double dash;
  } cases[] = {{95, 9, 5 * 95.0 / 90}, {96, 10, 4.8}, {3, 1, 1.5}};
  for (const Case& c : cases) {
    Engine e;
    const SymLibraryLists lib = LineLibrary({Dashes(5, kSymModeKahen)});
    ASSERT_TRUE(e.b.DrawLine(lib, Line({{0, 0, 0}, {c.length, 0, 0}}), 0x10100001, -1));
    ASSERT_EQ(e.items.arcs.size(), c.dashes) << c.length;
    const _SYMARC& first = e.items.arcs[0];
    EXPECT_NEAR(first.GetLength(), c.dash, 1e-9) << c.length;
    EXPECT_NEAR(e.items.arcs.back().points.front().x, (c.dashes - 1) * 2 * c.dash, 1e-9) << c.length;
  }
}

// A definition taken by its place in a symbol list: the second of two draws
// its own line; a place outside the list, or a line of no extent, draws none.
TEST(SymEngine, LineByIndexOfASymbolList) {
  SLINE thin;
  thin.DIR = kSymDirRight;
  thin.PART_DEF = {MakePart(kSymLin, {0.2, -1})};
  DeriveSLineLists(thin);
  SLINE wide = thin;
  wide.PART_DEF = {MakePart(kSymLin, {0.7, -1})};
  DeriveSLineLists(wide);
  SymLibraryLists lib = LineLibrary({thin});
  SYMDEF second = lib.lists[0].SYMDEF_DEF[0];
  second.ATTR = 2;
  second.DRAWCOLOR = 0x123456;
  second.LINE_DEF = {wide};
  lib.lists[0].SYMDEF_DEF.push_back(second);
  const SYMLIST& list = lib.lists[0];
  Engine e;
  SymBuildColours colours;
  e.b.m_pColours = &colours;
  ASSERT_EQ(e.b.DrawLineByIndex(list, Line({{0, 0, 0}, {20, 0, 0}}), 1, -1), &list.SYMDEF_DEF[1]);
  ASSERT_EQ(e.items.arcs.size(), 1u);
  EXPECT_DOUBLE_EQ(e.items.arcs[0].fWidth, 0.7);
  EXPECT_EQ(colours.draw, 0x123456u);
  EXPECT_EQ(e.b.m_pSymList, &list);
  for (const int index : {2, -1}) EXPECT_EQ(e.b.DrawLineByIndex(list, Line({{0, 0, 0}, {20, 0, 0}}), index, -1), nullptr);
  EXPECT_EQ(e.b.DrawLineByIndex(list, Line({{5, 5, 0}, {5, 5, 0}}), 0, -1), nullptr);
}

TEST(SymEngine, KoteiSEndPiece) {
  struct Case {
    int mode;
    double z;  // end mark of the caller's last vertex
    size_t items;
  } cases[] = {{kSymModeKoteiS, 2, 2}, {kSymModeKoteiS | kSymModeYohaku, 2, 3}, {kSymModeKoteiS, 0, 3}};
  for (const Case& c : cases) {
    Engine e;
    const SymLibraryLists lib = LineLibrary({Dashes(5, c.mode)});
    _SYMARC line = Line({{0, 0, 0}, {25, 0, 0}});
    line.points.back().z = c.z;
    ASSERT_TRUE(e.b.DrawLine(lib, line, 0x10100001, -1));
    ASSERT_EQ(e.items.arcs.size(), c.items) << c.mode << " " << c.z;
    EXPECT_DOUBLE_EQ(e.items.arcs[1].points.front().x, 10);
    if (c.items == 3) {
      EXPECT_DOUBLE_EQ(e.items.arcs[2].points.front().x, 20);
      EXPECT_DOUBLE_EQ(e.items.arcs[2].points.back().x, 25);
    }
  }
}

TEST(SymEngine, OffsetLinesRightAndLeft) {
  Engine e;
  e.Scale(100);  // 1 mm = 100 map units
  SLINE right;
  right.DIR = kSymDirRight;
  right.LEN = 1.5;
  right.PART_DEF = {MakePart(kSymLin, {0.2, -1})};
  DeriveSLineLists(right);
  SLINE left = right;
  left.DIR = kSymDirLeft;
  SLINE centre = right;
  centre.DIR = kSymDirCenter;
  const SymLibraryLists lib = LineLibrary({right, left, centre, right});
  ASSERT_TRUE(e.b.DrawLine(lib, Line({{0, 0, 0}, {10000, 0, 0}}), 0x10100001, -1));
  ASSERT_EQ(e.items.arcs.size(), 4u);
  EXPECT_DOUBLE_EQ(e.items.arcs[0].points[0].y, -150);
  EXPECT_DOUBLE_EQ(e.items.arcs[1].points[0].y, 150);
  EXPECT_DOUBLE_EQ(e.items.arcs[2].points[0].y, -150);  // CENTER with a length lies right
  EXPECT_EQ(e.items.arcs[3].points[0].y, e.items.arcs[0].points[0].y);
  EXPECT_EQ(e.b.m_lines[3].points[0].y, -150);  // the equal offset copied
}

TEST(SymEngine, OffsetsInADegreeFrameRoundToTheSheetsMillimetre) {
  // 1 mm on the sheet is 0.01 degrees: offsets round to that, not to whole degrees.
  Engine e;
  e.frame.SetCoordType(2);
  e.frame.InfoForEdit().MetersPerDegree = _FPOINT2D(100000, 100000);
  e.frame.InfoForEdit().DegScaleDenomi = 1000000;
  e.b.m_pLayer = &e.frame;
  EXPECT_NEAR(e.b.MmToWorld(1), 0.01, 1e-15);
  EXPECT_NEAR(e.b.Unit(), 0.01, 1e-15);
  SLINE right;
  right.DIR = kSymDirRight;
  right.LEN = 1.5;
  right.PART_DEF = {MakePart(kSymLin, {0.2, -1})};
  DeriveSLineLists(right);
  SLINE left = right;
  left.DIR = kSymDirLeft;
  const SymLibraryLists lib = LineLibrary({right, left});
  ASSERT_TRUE(e.b.DrawLine(lib, Line({{135, 35, 0}, {135.5, 35.2, 0}, {136, 35, 0}}), 0x10100001, -1));
  ASSERT_EQ(e.items.arcs.size(), 2u);
  const _FPOINT& r = e.items.arcs[0].points[0];
  const _FPOINT& l = e.items.arcs[1].points[0];
  EXPECT_NEAR(PlaneDistance(r, l), 0.03, 0.011);  // 3 mm apart, to within one unit of rounding
  EXPECT_LT(r.y, 35);
  EXPECT_GT(l.y, 35);
  EXPECT_NEAR(std::remainder(r.x, 0.01), 0, 1e-9);
}

TEST(SymEngine, SpacingPastTheEndStopsExactlyAtTheEndGoesOn) {
  // Repeated: dash 2, gap L. A gap that passes the end stops the repetitions.
  auto run = [](double length, double gap) {
    Engine e;
    SLINE l;
    l.DIR = kSymDirRight;
    l.PART_DEF = {MakePart(kSymRpt, {}), MakePart(kSymSpc, {gap}), MakePart(kSymLin, {0.3, 2}), MakePart(kSymEnd, {})};
    DeriveSLineLists(l);
    l.RPT_LEN = 1;  // many repetitions asked for
    const SymLibraryLists lib = LineLibrary({l});
    e.b.DrawLine(lib, Line({{0, 0, 0}, {length, 0, 0}}), 0x10100001, -1);
    return e.items.arcs.size();
  };
  EXPECT_EQ(run(10, 3), 2u);  // 3..5, 8..10, then the gap passes the end
  EXPECT_EQ(run(10, 4), 2u);  // 4..6, then 10 exactly: one more try ends on the end
}

TEST(SymEngine, VertexStepAndBreakPoints) {
  _SYMARC line = Line({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
  _SYMPOS pos{10, 10, 2};
  EXPECT_EQ(MoveAlong(line, pos, -1), 1);
  EXPECT_EQ(pos.nSeg, 2);
  EXPECT_DOUBLE_EQ(pos.y, 10);

  Engine e;
  SLINE l;
  l.DIR = kSymDirRight;
  l.DRAWMODE = kSymModeBp;
  l.PART_DEF = {MakePart(kSymStp, {0}), MakePart(kSymLin, {0.3, 1})};
  DeriveSLineLists(l);
  const SymLibraryLists lib = LineLibrary({l});
  ASSERT_TRUE(e.b.DrawLine(lib, Line({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {20, 10, 0}}), 0x10100001, -1));
  ASSERT_EQ(e.items.arcs.size(), 3u);  // three segments, three starts
  EXPECT_DOUBLE_EQ(e.items.arcs[1].points[0].x, 10);
  EXPECT_DOUBLE_EQ(e.items.arcs[1].points[0].y, 0);
  EXPECT_DOUBLE_EQ(e.items.arcs[2].points[0].y, 10);
}

TEST(SymEngine, WaveGenerators) {
  EXPECT_EQ(CurveSegments(0.1, 0, 360), 16);
  EXPECT_EQ(CurveSegments(5, 0, 360), 286);
  EXPECT_EQ(CurveSegments(100, 0, 360), 1440);
  const std::vector<_FPOINT> z = ZigzagPoints(MakePart(kSymVwv, {2, 4, 10, 0.2, 0}));
  const double want[][2] = {{0, 0}, {1, 1}, {3, -1}, {5, 1}, {7, -1}, {9, 1}, {10, 0}};
  ASSERT_EQ(z.size(), 7u);
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_NEAR(z[i].x, want[i][0], 1e-12) << i;
    EXPECT_NEAR(z[i].y, want[i][1], 1e-12) << i;
  }
  // Far more quarter cycles than a drawing holds: no points.
  EXPECT_TRUE(ZigzagPoints(MakePart(kSymVwv, {2, 1e-6, 10, 0.2, 0})).empty());
  const std::vector<_FPOINT> s = SineWavePoints(MakePart(kSymSwv, {2, 4, 10, 0.2, 0}), 4);
  ASSERT_EQ(s.size(), 5u);
  EXPECT_DOUBLE_EQ(s[1].x, -2.5);
  EXPECT_DOUBLE_EQ(s[4].x, 5);
  std::vector<_FPOINT> ell;
  EllipsePoints(ell, _FPOINT(), _FPOINT{1, 0, 0}, 1, 0, 0, 2 * std::numbers::pi);
  // 17 segments; the first point comes again when the last one differs from it in its last bits.
  ASSERT_GE(ell.size(), 18u);
  EXPECT_LE(ell.size(), 19u);
  EXPECT_NEAR(ell[17].x, 1, 1e-12);
  EXPECT_NEAR(ell[17].y, 0, 1e-12);
  ell.clear();
  EllipsePoints(ell, _FPOINT(), _FPOINT{1000, 0, 0}, 1, 0, 0, 2 * std::numbers::pi);
  ASSERT_GE(ell.size(), 362u);  // 361 segments
  EXPECT_LE(ell.size(), 363u);
  EXPECT_NEAR(ell[361].x, 1000, 1e-9);
}

TEST(SymEngine, WholeLineWaveIsCappedToItsBaseLine) {
  Engine e;
  SLINE l;
  l.DIR = kSymDirRight;
  l.PART_DEF = {MakePart(kSymSwv, {1, 0.01, -1, 0.2, 0})};
  DeriveSLineLists(l);
  const SymLibraryLists lib = LineLibrary({l});
  ASSERT_TRUE(e.b.DrawLine(lib, Line({{0, 0, 0}, {1e6, 0, 0}}), 0x10100001, -1));
  ASSERT_EQ(e.items.arcs.size(), 1u);
  EXPECT_EQ(e.items.arcs[0].points.size(), 2u);
}

TEST(SymEngine, Offsets) {
  const _FPOINT two[] = {{0, 0, 0}, {10, 0, 0}};
  std::vector<_FPOINT> o = OffsetPolyline(two, 2, 2);
  ASSERT_EQ(o.size(), 2u);
  EXPECT_EQ(o[0].y, -2);
  EXPECT_EQ(OffsetPolyline(two, 2, -2)[1].y, 2);
  const _FPOINT three[] = {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}};
  o = OffsetPolyline(three, 3, 2);
  ASSERT_EQ(o.size(), 3u);
  EXPECT_EQ(o[1].x, 5);
  EXPECT_EQ(o[1].y, -2);
  // A right-angle outer turn (to the left, offset right): the mitre at 2 sqrt 2.
  const _FPOINT corner[] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
  o = OffsetPolyline(corner, 3, 2);
  ASSERT_EQ(o.size(), 3u);
  EXPECT_NEAR(PlaneDistance(o[1], corner[1]), 2 * std::sqrt(2.0), 1e-12);
  // A turn of 150 degrees: two cut points instead of a mitre.
  const _FPOINT sharp[] = {{0, 0, 0}, {10, 0, 0}, {10 + 10 * std::cos(5 * std::numbers::pi / 6), 10 * std::sin(5 * std::numbers::pi / 6), 0}};
  o = OffsetPolyline(sharp, 3, 2);
  ASSERT_EQ(o.size(), 4u);
  // The first cut point lies 2|d| on along the first offset segment; the
  // other offset points are whole numbers.
  EXPECT_NEAR(o[1].x, 14, 1e-9);
  EXPECT_NEAR(o[1].y, -2, 1e-9);
  for (size_t i : {size_t{0}, size_t{2}, size_t{3}}) {
    EXPECT_EQ(o[i].x, std::round(o[i].x)) << i;
    EXPECT_EQ(o[i].y, std::round(o[i].y)) << i;
  }
  const _FPOINT slanted[] = {{0, 0, 0}, {10, 3, 0}};
  for (const _FPOINT& q : OffsetPolyline(slanted, 2, 2)) {
    EXPECT_EQ(q.x, std::round(q.x));
    EXPECT_EQ(q.y, std::round(q.y));
  }
  // A closed square: the joint point first and last.
  const _FPOINT square[] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}};
  o = OffsetPolyline(square, 5, 1);
  const std::vector<_FPOINT> open = OffsetPolyline(square, 4, 1);
  EXPECT_EQ(o.front().x, o.back().x);
  EXPECT_EQ(o.front().y, o.back().y);
  EXPECT_NEAR(PlaneDistance(o.front(), square[0]), 1, 1e-12);
  // Five vertices give five offset points, and the joint two more; the joint is no whole number.
  EXPECT_EQ(o.size(), 7u);
  EXPECT_EQ(open.size(), 4u);
  EXPECT_NE(o.front().x, std::round(o.front().x));
}

TEST(SymEngine, MoveAlongEndRules) {
  const _SYMARC line = Line({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
  _FPOINT pts[8];
  int count = -1;
  _SYMPOS pos{0, 0, 0};
  EXPECT_EQ(MoveAlong(line, pos, 0, pts, 8, &count), 1);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(MoveAlong(line, pos, 20, pts, 8, &count), 1);  // exactly the length
  EXPECT_EQ(pos.nSeg, 2);
  EXPECT_EQ(count, 3);  // the start, the corner and the last vertex
  pos = {0, 0, 0};
  EXPECT_EQ(MoveAlong(line, pos, 21), 0);
  pos = {10, 10, 2};
  EXPECT_EQ(MoveAlong(line, pos, -3), 1);
  EXPECT_EQ(pos.nSeg, 1);
  EXPECT_DOUBLE_EQ(GetAngleAt(line, pos), std::numbers::pi / 2);
  pos = {4, 0, 0};
  EXPECT_EQ(MoveAlong(line, pos, -1.5), 0);
  EXPECT_DOUBLE_EQ(pos.x, 0);
  // A vertex step at the last vertex stays there; no count is written.
  pos = {10, 9, 2};
  count = -1;
  EXPECT_EQ(MoveAlong(line, pos, -1, pts, 8, &count), 1);
  EXPECT_EQ(pos.nSeg, 2);
  EXPECT_DOUBLE_EQ(pos.y, 10);
  EXPECT_EQ(count, -1);
  // The mean of 350 and 10 degrees is 180 degrees (no turn-around).
  const double a = 350 * std::numbers::pi / 180;
  const _SYMARC bent = Line({{-std::cos(a) * 10, -std::sin(a) * 10, 0}, {0, 0, 0}, {std::cos(0.1745329251994330) * 10,
                                                                                   std::sin(0.1745329251994330) * 10, 0}});
  _SYMPOS at{0, 0, 1};
  EXPECT_NEAR(GetAngleAt(bent, at), std::numbers::pi, 1e-9);
}

TEST(SymEngine, PolylineCutPointAndTrim) {
  const _FPOINT v[] = {{0, 0, 7}, {10, 0, 8}};
  _FPOINT p;
  EXPECT_EQ(PolylineCutPoint(p, v, 2, 1, 1), 1);
  EXPECT_DOUBLE_EQ(p.x, 1);
  EXPECT_EQ(PolylineCutPoint(p, v, 2, 1, 2), 0);
  EXPECT_DOUBLE_EQ(p.x, 9);
  EXPECT_EQ(PolylineCutPoint(p, v, 2, 50, 1), 1);
  EXPECT_DOUBLE_EQ(p.z, 8);
  EXPECT_EQ(PolylineCutPoint(p, v, 2, 0, 2), 0);
  EXPECT_DOUBLE_EQ(p.z, 8);
  // Three vertices: past the length the far end, at 0 the near end.
  const _FPOINT w[] = {{0, 0, 1}, {10, 0, 2}, {10, 10, 3}};
  struct Case {
    double d;
    int fromStart, index;
    double x, y;
  } cases[] = {{50, 1, 2, 10, 10}, {50, 2, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 2, 1, 10, 10},
               {10, 1, 2, 10, 0},  // ending on a vertex goes on into the next segment
               {12, 2, 0, 8, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(PolylineCutPoint(p, w, 3, c.d, c.fromStart), c.index) << c.d << " " << c.fromStart;
    EXPECT_DOUBLE_EQ(p.x, c.x) << c.d << " " << c.fromStart;
    EXPECT_DOUBLE_EQ(p.y, c.y) << c.d << " " << c.fromStart;
  }
}

TEST(SymEngine, OverlapPrimitives) {
  const _FPOINT sq[] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}};
  struct Case {
    double x, y;
    int inside;
  } cases[] = {{5, 5, 1}, {0, 0, 0}, {5, 0, 1}, {5, 10, 0}, {0, 5, 1}, {10, 5, 0}};
  for (const Case& c : cases) EXPECT_EQ(IsPointInside(_FPOINT{c.x, c.y, 0}, sq, 5), c.inside) << c.x << "," << c.y;
  const _FPOINT apex[] = {{0, 5, 0}, {5, 10, 0}, {10, 5, 0}};
  EXPECT_EQ(RayCrossings(5.0, 0.0, 0.0, 1.0, apex, 3), 1);
  // Crossing 0.4 units beyond an end counts, 0.6 units does not.
  EXPECT_EQ(SegmentsCross({0, 0, 0}, {10, 0, 0}, {10.4, -5, 0}, {10.4, 5, 0}, nullptr), 1);
  EXPECT_EQ(SegmentsCross({0, 0, 0}, {10, 0, 0}, {10.6, -5, 0}, {10.6, 5, 0}, nullptr), 0);
  EXPECT_EQ(SegmentsCross({0, 0, 0}, {10, 0, 0}, {2, 0, 0}, {12, 0, 0}, nullptr), 0);  // collinear
  // 0.3 from a slanted segment gives the squared distance.
  const double s = 0.3 / std::sqrt(2.0);
  EXPECT_NEAR(PointSegmentDistance(5 - s, 5 + s, 0, 0, 10, 10, nullptr, nullptr, 1), 0.09, 1e-12);
  EXPECT_NEAR(PointSegmentDistance(5, 0.3, 0, 0, 10, 0, nullptr, nullptr, 1), 0.3, 1e-12);
  const double t = 1 / std::sqrt(2.0);
  EXPECT_NEAR(PointSegmentDistance(5 - t, 5 + t, 0, 0, 10, 10, nullptr, nullptr, 1), 1, 1e-12);
}

TEST(SymEngine, PairwiseOverlapsOfItems) {
  auto arc = [](std::vector<_FPOINT> pts, double width) {
    _SYMARC a;
    a.points = std::move(pts);
    a.fWidth = width;
    return a;
  };
  auto group = [](std::vector<_FPOINT> centres, double width) {
    _SYMPNT g;
    g.points = std::move(centres);
    g.fWidth = width;
    g.fHalfX = g.fHalfY = 2;  // the radii take no part in the tests
    return g;
  };
  auto polygon = [](std::vector<_FPOINT> pts) {
    _SYMPOL p;
    p.points = std::move(pts);
    return p;
  };
  const _FPOINT placement{5, 0, 0};
  // Line against line: each segment lengthened at both ends by its own line's width.
  struct ArcCase {
    const char* what;
    _SYMARC a, b;
    const _FPOINT* ex;
    int overlaps;
  } arcs[] = {
      // b's line meets a some 1.5 units before b's start, inside both boxes.
      {"width beyond the gap", arc({{0, 0, 0}, {10, 10, 0}}, 0), arc({{4, 2, 0}, {8, 0, 0}}, 2), nullptr, 1},
      {"width short of the gap", arc({{0, 0, 0}, {10, 10, 0}}, 0), arc({{4, 2, 0}, {8, 0, 0}}, 0.5), nullptr, 0},
      {"boxes apart whatever the widths", arc({{0, 0, 0}, {10, 0, 0}}, 5), arc({{12, -5, 0}, {12, 5, 0}}, 5), nullptr,
       0},
      {"tick on the base line, placement excluded", arc({{5, 0, 0}, {5, 3, 0}}, 0.2), arc({{0, 0, 0}, {20, 0, 0}}, 0.2),
       &placement, 0},
      {"tick on the base line, nothing excluded", arc({{5, 0, 0}, {5, 3, 0}}, 0.2), arc({{0, 0, 0}, {20, 0, 0}}, 0.2),
       nullptr, 1},
  };
  for (const ArcCase& c : arcs) EXPECT_EQ(OverlapsArcArc(c.a, c.b, 1.0, c.ex, 1.0), c.overlaps) << c.what;
  // The excluded start of a tick stays, its far end is still lengthened by its width.
  EXPECT_EQ(ExtendedSegmentsCross({5, 0, 0}, {5, 3, 0}, {0, 4, 0}, {20, 4, 0}, &placement, 1.2, 0), 1);
  EXPECT_EQ(ExtendedSegmentsCross({5, 0, 0}, {5, 3, 0}, {0, 4, 0}, {20, 4, 0}, &placement, 0.2, 0), 0);

  // Groups: their reach is the pen width times the factor, never the radii.
  const _SYMARC base = arc({{0, 0, 0}, {20, 0, 0}}, 0.3);
  struct PntCase {
    const char* what;
    _SYMPNT g;
    double f;
    int overlaps;
  } pnts[] = {
      {"two centres, both 1 from the line, reach 0.5", group({{3, 1, 0}, {15, 1, 0}}, 0.5), 1, 0},
      {"two centres, reach 1.5", group({{3, 1, 0}, {15, 1, 0}}, 1.5), 1, 1},
      {"only the second centre near", group({{3, 5, 0}, {15, 0.5, 0}}, 1), 1, 1},
      {"the factor scales the reach", group({{3, 1, 0}}, 0.75), 2, 1},
      {"filled discs on the line", group({{3, 0, 0}, {4, 0, 0}}, -1), 1, 0},
  };
  for (const PntCase& c : pnts) EXPECT_EQ(OverlapsArcPnt(base, c.g, c.f), c.overlaps) << c.what;
  const _SYMPNT discs = group({{5, 5, 0}}, -1), pen = group({{5, 5, 0}}, 1), near = group({{6.5, 5, 0}}, 1);
  EXPECT_EQ(OverlapsPntPnt(discs, pen, 1), 0);  // the same centre, but no reach of their own
  EXPECT_EQ(OverlapsPntPnt(pen, near, 1), 1);    // 1.5 apart, reach 1 + 1
  EXPECT_EQ(OverlapsPntPnt(pen, near, 0.5), 0);

  const _SYMPOL outer = polygon({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}});
  const _SYMPOL inner = polygon({{2, 2, 0}, {8, 2, 0}, {8, 8, 0}, {2, 8, 0}, {2, 2, 0}});
  EXPECT_EQ(OverlapsPntPol(discs, outer), 1);  // a centre inside: discs do overlap a polygon
  EXPECT_EQ(OverlapsPntPol(group({{12, 5, 0}}, 3), outer), 0);
  EXPECT_EQ(OverlapsPolPol(inner, outer, nullptr, 1.0), 1);
  EXPECT_EQ(OverlapsPolPol(outer, inner, nullptr, 1.0), 0);  // the other's vertices are not asked
  // A line with a vertex inside a polygon, and one wholly outside it.
  EXPECT_EQ(OverlapsArcPol(arc({{4, 4, 0}, {6, 6, 0}}, 0), outer, nullptr, 1.0), 1);
  EXPECT_EQ(OverlapsArcPol(arc({{12, 5, 0}, {14, 5, 0}}, 1), outer, nullptr, 1.0), 0);
  // 0.3 from a vertical segment: the plain distance.
  EXPECT_NEAR(PointSegmentDistance(0.3, 5, 0, 0, 0, 10, nullptr, nullptr, 1), 0.3, 1e-12);
}

namespace {

// Boxes 4 mm long (1 mm wide) every 2 mm, with the given checks and mode.
SLINE BoxesEveryTwoMm(int check, int mode = 0) {
  SLINE l;
  l.DIR = kSymDirRight;
  l.DRAWMODE = mode;
  l.PART_DEF = {MakePart(kSymRpt, {}), MakePart(kSymSpc, {2}), MakePart(kSymBox, {4, 1, -1, 0, 0}),
                MakePart(kSymEnd, {})};
  DeriveSLineLists(l);
  l.CHK_F = check;
  return l;
}

}  // namespace

TEST(SymEngine, CollisionSlidesAndDrops) {
  // Boxes 4 mm long every 2 mm: each must slide clear of the one before.
  Engine e;
  SLINE l;
  l.DIR = kSymDirRight;
  l.PART_DEF = {MakePart(kSymRpt, {}), MakePart(kSymSpc, {2}), MakePart(kSymBox, {4, 1, -1, 0, 0}), MakePart(kSymEnd, {})};
  DeriveSLineLists(l);
  l.CHK_F = kSymCheckParts;
  const SymLibraryLists lib = LineLibrary({l});
  ASSERT_TRUE(e.b.DrawLine(lib, Line({{0, 0, 0}, {20, 0, 0}}), 0x10100001, -1));
  ASSERT_GE(e.items.pols.size(), 2u);
  for (size_t i = 1; i < e.items.pols.size(); ++i) {
    _FRECT a = e.items.pols[i - 1].rcBox, b = e.items.pols[i].rcBox;
    EXPECT_GE(b.x1, a.x2 - 0.5) << i;  // apart, within the half-unit rounding
    EXPECT_LE(b.x2, 20.0 + 2.0) << i;
  }
  EXPECT_LT(e.items.pols.size(), 9u);  // some reached the end and were dropped

  // CHK_F 1 without BP records only: nothing moves.
  Engine f;
  l.CHK_F = kSymCheckSegment | kSymCheckParts;
  const SymLibraryLists lib2 = LineLibrary({l});
  ASSERT_TRUE(f.b.DrawLine(lib2, Line({{0, 0, 0}, {20, 0, 0}}), 0x10100001, -1));
  EXPECT_DOUBLE_EQ(f.items.pols[1].points[1].x, 4 + 2);  // still centred on its place at 4 mm
}

// Drawn segment by segment, a line whose CHK_F is 1 alone tries each segment
// first against the placements of the segments before it (as CHK_F 2 would)
// and starts the segment where its first colliding part is clear; the parts
// themselves never slide.
TEST(SymEngine, SegmentTrialShiftsTheStartPastTheCollision) {
  auto firstUpright = [](int check) {
    Engine e;
    const SymLibraryLists lib = LineLibrary({BoxesEveryTwoMm(check, kSymModeBp)});
    EXPECT_TRUE(e.b.DrawLine(lib, Line({{0, 0, 0}, {12, 0, 0}, {12, 24, 0}}), 0x10100001, -1));
    // The boxes of the second segment stand upright: the lowest of them.
    double low = 1e9, highFlat = -1e9;
    for (const _SYMPOL& p : e.items.pols) {
      double x1 = 1e9, y1 = 1e9, x2 = -1e9, y2 = -1e9;
      for (const _FPOINT& q : p.points)
        x1 = std::min(x1, q.x), y1 = std::min(y1, q.y), x2 = std::max(x2, q.x), y2 = std::max(y2, q.y);
      if (y2 - y1 > x2 - x1) low = std::min(low, y1);
      else highFlat = std::max(highFlat, x2);
    }
    EXPECT_GT(highFlat, 11.0) << check;  // the first segment's boxes reach the corner
    return low;
  };
  const double plain = firstUpright(0);
  const double tried = firstUpright(kSymCheckSegment);
  EXPECT_LT(plain, 1.0);        // beside the last flat box
  EXPECT_GE(tried, plain + 1.0);  // moved up the segment by whole slides
}

TEST(SymEngine, PointPartsAndExtent) {
  Engine e;
  const SymLibraryLists lib = PointLibrary({MakePart(kSymCir, {1, -1}), MakePart(kSymOff, {5, 0}),
                                            MakePart(kSymCir, {1, -1}), MakePart(kSymUsr, {1}),
                                            MakePart(kSymBox, {2, 2, 0.5, 0})});
  std::vector<_FPOINT> ring;
  _FRECT box;
  ASSERT_TRUE(e.b.DrawPoint(lib, 0x20100001, _FPOINT{100, 100, 0}, 0, -1, &ring, &box));
  ASSERT_EQ(e.items.pnts.size(), 2u);
  EXPECT_DOUBLE_EQ(e.items.pnts[0].points[0].x, 100);
  EXPECT_DOUBLE_EQ(e.items.pnts[1].points[0].x, 105);  // OFF moves later parts
  ASSERT_EQ(e.items.arcs.size(), 1u);
  EXPECT_DOUBLE_EQ(e.items.arcs[0].points[0].x, 100);  // USR ignores it
  ASSERT_EQ(e.items.pols.size(), 1u);
  EXPECT_EQ(e.items.pols[0].points.size(), 11u);  // a ring
  EXPECT_EQ(ring.size(), 5u);

  // Rotated by 90 degrees the mask box is that of the rotated shapes.
  Engine r;
  ASSERT_TRUE(r.b.DrawPoint(lib, 0x20100001, _FPOINT{100, 100, 0}, 90, -1, nullptr, &box));
  EXPECT_NEAR(box.y2, 106.25, 1e-9);
  EXPECT_NEAR(box.x2, 101.25, 1e-9);

  // The extent ignores the angle and never writes the definition.
  const SYMDEF before = lib.lists[0].SYMDEF_DEF[0];
  _FRECT ext;
  ASSERT_EQ(r.b.GetPointExtent(lib, 0x20100001, _FPOINT{10, 20, 0}, -1, ext), 1);
  EXPECT_NEAR(ext.x2, 16.25, 1e-9);
  EXPECT_NEAR(ext.y1, 20 - 1.25, 1e-9);
  EXPECT_EQ(std::memcmp(&before.RECT, &lib.lists[0].SYMDEF_DEF[0].RECT, sizeof before.RECT), 0);
  EXPECT_EQ(r.b.GetPointExtent(lib, 0x20100002, _FPOINT{10, 20, 0}, -1, ext), 0);
  EXPECT_EQ(ext.x2, 0);
}

// Point parts at the origin (1 mm = 1 map unit): a triangle whose pen is
// wider than its sides is solid at its nominal size; an arc from 270 to 90
// degrees runs through 0 (filled when W is 0); an ellipse from 0 to 0 with W
// -1 is whole, filled and closed; a ring of strokes every 90 degrees has four.
TEST(SymEngine, PointPartShapes) {
  auto extent = [](const std::vector<_FPOINT>& pts) {
    _FRECT r(pts[0].x, pts[0].y, pts[0].x, pts[0].y);
    for (const _FPOINT& q : pts) {
      r.x1 = std::min(r.x1, q.x), r.x2 = std::max(r.x2, q.x);
      r.y1 = std::min(r.y1, q.y), r.y2 = std::max(r.y2, q.y);
    }
    return r;
  };
  {
    Engine e;
    ASSERT_TRUE(e.b.DrawPoint(PointLibrary({MakePart(kSymTri, {4, 3, 5, 0})}), 0x20100001, _FPOINT(), 0, -1, nullptr,
                              nullptr));
    ASSERT_EQ(e.items.pols.size(), 1u);
    EXPECT_EQ(e.items.pols[0].points.size(), 4u);  // solid, not a ring
    const _FRECT r = extent(e.items.pols[0].points);
    EXPECT_NEAR(r.x2 - r.x1, 4, 1e-9);  // not grown by the pen
    EXPECT_NEAR(r.y2 - r.y1, 3, 1e-9);
  }
  for (const double w : {0.3, 0.0}) {
    SCOPED_TRACE(w);
    Engine e;
    ASSERT_TRUE(e.b.DrawPoint(PointLibrary({MakePart(kSymArc, {1, w, 270, 90})}), 0x20100001, _FPOINT(), 0, -1,
                              nullptr, nullptr));
    const std::vector<_FPOINT>& pts = w > 0 ? e.items.arcs.at(0).points : e.items.pols.at(0).points;
    EXPECT_EQ(w > 0 ? e.items.pols.size() : e.items.arcs.size(), 0u);
    const _FRECT r = extent(pts);
    EXPECT_GT(r.x1, -1e-9);  // the right half: through 0 degrees
    EXPECT_NEAR(r.x2, 1, 1e-9);
    EXPECT_NEAR(r.y1, -1, 1e-9);
    EXPECT_NEAR(r.y2, 1, 1e-9);
    EXPECT_NEAR(pts.front().y, -1, 1e-9);  // from 270 degrees
    if (w == 0) {
      EXPECT_EQ(pts.back().x, pts.front().x);  // closed
      EXPECT_EQ(pts.back().y, pts.front().y);
    }
  }
  {
    Engine e;
    ASSERT_TRUE(e.b.DrawPoint(PointLibrary({MakePart(kSymElp, {2, 4, -1, 0, 0, 0})}), 0x20100001, _FPOINT(), 0, -1,
                              nullptr, nullptr));
    ASSERT_EQ(e.items.pols.size(), 1u);
    EXPECT_TRUE(e.items.arcs.empty());
    const std::vector<_FPOINT>& pts = e.items.pols[0].points;
    EXPECT_EQ(pts.back().x, pts.front().x);
    EXPECT_EQ(pts.back().y, pts.front().y);
    const _FRECT r = extent(pts);
    EXPECT_NEAR(r.x1, -2, 0.05);  // 17 segments of the whole turn
    EXPECT_NEAR(r.x2, 2, 1e-9);
    EXPECT_NEAR(r.y1, -1, 0.01);
    EXPECT_NEAR(r.y2, 1, 0.01);
  }
  {
    Engine e;
    ASSERT_TRUE(e.b.DrawPoint(PointLibrary({MakePart(kSymCln, {1, 0.2, 2, 90, 0})}), 0x20100001, _FPOINT(), 0, -1,
                              nullptr, nullptr));
    ASSERT_EQ(e.items.arcs.size(), 4u);
    const double ends[4][4] = {{1, 0, 3, 0}, {0, 1, 0, 3}, {-1, 0, -3, 0}, {0, -1, 0, -3}};
    for (int i = 0; i < 4; ++i) {
      const std::vector<_FPOINT>& s = e.items.arcs[i].points;
      ASSERT_EQ(s.size(), 2u);
      EXPECT_NEAR(s[0].x, ends[i][0], 1e-9) << i;
      EXPECT_NEAR(s[0].y, ends[i][1], 1e-9) << i;
      EXPECT_NEAR(s[1].x, ends[i][2], 1e-9) << i;
      EXPECT_NEAR(s[1].y, ends[i][3], 1e-9) << i;
    }
  }
}

TEST(SymEngine, MaskFlagMakesKindThree) {
  Engine e;
  const SymLibraryLists lib = PointLibrary({MakePart(kSymCir, {1, -1}, 0x2), MakePart(kSymCir, {1, -1}, 0x4)});
  ASSERT_TRUE(e.b.DrawPoint(lib, 0x20100001, _FPOINT(), 0, -1, nullptr, nullptr));
  EXPECT_EQ(e.items.pnts[0].nKind, 3);
  EXPECT_EQ(e.items.pnts[1].nKind, 1);
}

TEST(SymEngine, ItemListGrowthAndFlush) {
  SymItemList list;
  std::vector<int> caps;
  int flushedAt = -1, drawn = 0;
  list.onFlush = [&](SymItemList& l) {
    drawn = static_cast<int>(l.arcs.size());
    flushedAt = drawn + 1;
  };
  int last = 0;
  for (int i = 0; i < 63427; ++i) {
    list.NewArc();
    if (list.ArcCapacity() != last) {
      last = list.ArcCapacity();
      caps.push_back(last);
    }
  }
  ASSERT_GE(caps.size(), 3u);
  EXPECT_EQ(caps[0], 1025);
  EXPECT_EQ(caps[1], 2048);
  EXPECT_EQ(caps[2], 3071);
  EXPECT_EQ(drawn, 63426);
  EXPECT_EQ(flushedAt, 63427);
  EXPECT_EQ(list.arcs.size(), 1u);
}

TEST(SymEngine, UnknownIdsAndFlatLines) {
  Engine e;
  const SymLibraryLists lib = LineLibrary({Dashes(5, 0)});
  EXPECT_FALSE(e.b.DrawLine(lib, Line({{0, 0, 0}, {10, 0, 0}}), 0x10100002, -1));
  EXPECT_FALSE(e.b.DrawLine(lib, Line({{3, 3, 0}, {3, 3, 0}}), 0x10100001, -1));
  // Bad index lists skip the part.
  SLINE bad = Dashes(5, 0);
  bad.RPT = {7, -1, 1};
  const SymLibraryLists lib2 = LineLibrary({bad});
  ASSERT_TRUE(e.b.DrawLine(lib2, Line({{0, 0, 0}, {30, 0, 0}}), 0x10100001, -1));
  EXPECT_FALSE(e.items.arcs.empty());
}

namespace {

// A 100 x 100 square with its inner point in the middle, 1 map unit a sheet millimetre.
SymFillArea SymTestSquareArea() {
  SymFillArea square;
  square.box = {0, 0, 100, 100};
  square.inner = {50, 50, 0};
  square.area = 10000;
  square.mmSquare = 1;
  square.inside = [](const _FPOINT& p) { return p.x > 0 && p.x < 100 && p.y > 0 && p.y < 100; };
  return square;
}

}  // namespace

TEST(SymEngine, PolygonFillLayouts) {
  SymFillArea square = SymTestSquareArea();
  const _FRECT box{-1, -1, 1, 1};
  std::vector<_FPOINT> out;
  // DXY (0, 5): one symbol at the inner point.
  EXPECT_EQ(PolSymbolPositions(box, square, 0, 5, 0, 5, kSymMatStd, out), 1);
  EXPECT_DOUBLE_EQ(out[0].x, 50);
  // STD: a grid through the inner point, each box inside.
  const int std = PolSymbolPositions(box, square, 10, 10, 10, 10, kSymMatStd, out);
  EXPECT_EQ(std, 81);  // 10..90 both ways
  for (const _FPOINT& p : out) EXPECT_TRUE(p.x - 1 > 0 && p.x + 1 < 100);
  // CRS: columns sqrt 2 / 2 apart, rows sqrt 2 apart, neighbours offset by half a row.
  const double sx = 10 * std::sqrt(2.0) / 2, sy = 10 * std::sqrt(2.0);
  PolSymbolPositions(box, square, 10, 10, sx, sy, kSymMatCrs, out);
  ASSERT_GT(out.size(), 10u);
  std::vector<double> columns;
  for (const _FPOINT& p : out)
    if (columns.empty() || std::fabs(columns.back() - p.x) > 1e-9) columns.push_back(p.x);
  EXPECT_NEAR(columns[1] - columns[0], sx, 1e-9);
  double y0 = 0, y1 = 0;
  for (const _FPOINT& p : out) {
    if (std::fabs(p.x - columns[0]) < 1e-9) y0 = p.y;
    if (std::fabs(p.x - columns[1]) < 1e-9) y1 = p.y;
  }
  EXPECT_NEAR(std::fabs(std::remainder(y0 - y1, sy)), sy / 2, 1e-9);
  // RND: the inner point first, repeatable, nothing closer than the box's diagonal.
  std::vector<_FPOINT> again;
  const int n = PolSymbolPositions(box, square, 1, 50, 0, 0, kSymMatRnd, out);
  PolSymbolPositions(box, square, 1, 50, 0, 0, kSymMatRnd, again);
  ASSERT_GT(n, 10);
  EXPECT_DOUBLE_EQ(out[0].x, 50);
  ASSERT_EQ(out.size(), again.size());
  for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i].x, again[i].x);
  for (size_t i = 0; i < out.size(); ++i)
    for (size_t j = i + 1; j < out.size(); ++j) EXPECT_GE(PlaneDistance(out[i], out[j]), std::sqrt(8.0));
  EXPECT_EQ(PolSymbolPositions(box, square, 10, 10, 10, 10, 3, out), 0);  // MATMODE 3 places nothing
}

// A symbol that fits nowhere places nothing; a sample cell takes the
// positions whose symbol only reaches into it; layouts too large to place
// end with nothing rather than without bound.
TEST(SymEngine, PolygonFillEdges) {
  SymFillArea square = SymTestSquareArea();
  std::vector<_FPOINT> out;
  const _FRECT huge{-60, -60, 60, 60};
  EXPECT_EQ(PolSymbolPositions(huge, square, 10, 10, 10, 10, kSymMatStd, out), 0);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(PolSymbolPositions(huge, square, 10, 10, 10, 10, kSymMatCrs, out), 0);

  // Cell 0..10 by 0..10, symbol box -3..3: the grid runs from -3 to 13, so
  // positions at -2 and 12 (whose symbols only overlap the cell) are taken.
  const _FRECT box{-3, -3, 3, 3};
  const _FRECT cell{0, 0, 10, 10};
  ASSERT_GT(SampleSymbolPositions(box, cell, 2, 2, 2, 2, 0, kSymMatStd, out), 0);
  double lo = 1e9, hi = -1e9;
  for (const _FPOINT& p : out) lo = std::min(lo, p.x), hi = std::max(hi, p.x);
  EXPECT_LT(lo, 0);
  EXPECT_GT(hi, 10);
  EXPECT_GE(lo, -3 - 2);
  EXPECT_LE(hi, 13 + 2);

  // Spacings tiny against the area, or not positive.
  const struct {
    double sx, sy;
  } grids[] = {{1e-4, 10}, {10, 1e-4}, {0.05, 0.05}, {-1, 10}, {std::nan(""), 10}};
  for (const auto& g : grids) {
    EXPECT_EQ(PolSymbolPositions(box, square, 1, 1, g.sx, g.sy, kSymMatStd, out), 0) << g.sx << " " << g.sy;
    EXPECT_EQ(SampleSymbolPositions(box, square.box, 1, 1, g.sx, g.sy, 0, kSymMatStd, out), 0) << g.sx << " " << g.sy;
  }
  // A random layout asking for a billion symbols ends at its bounds.
  square.area = 1e9;
  const int n = PolSymbolPositions(_FRECT{-0.01, -0.01, 0.01, 0.01}, square, 1, 1, 0, 0, kSymMatRnd, out);
  EXPECT_GT(n, 1);
  EXPECT_LE(n, kSymMaxRandomCandidates + 1);
}

TEST(SymEngine, TrimPolyline) {
  const _FPOINT line[] = {{0, 0, 0}, {10, 0, 0}};
  const std::vector<_FPOINT> cut = TrimPolyline(line, 2, 2);
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_DOUBLE_EQ(cut[0].x, 1);
  EXPECT_DOUBLE_EQ(cut[1].x, 9);
  const _FPOINT shortLine[] = {{0, 0, 0}, {2, 0, 0}};
  EXPECT_TRUE(TrimPolyline(shortLine, 2, 3).empty());
  EXPECT_TRUE(TrimPolyline(shortLine, 1, 0.5).empty());
}

TEST(SymEngine, LibraryRulesOfTheDrawingCalls) {
  // The base line: repeated points left out, end marks set.
  const _FPOINT arc[] = {{0, 0, 5}, {0, 0, 5}, {10, 0, 5}, {10, 0, 5}};
  const std::vector<_FPOINT> base = SymBaseLine(arc, 4);
  ASSERT_EQ(base.size(), 2u);
  EXPECT_EQ(base[0].z, 1);
  EXPECT_EQ(base[1].x, 10);
  EXPECT_EQ(base[1].z, 2);
  const _FPOINT same[] = {{3, 3, 0}, {3, 3, 0}, {3, 3, 0}};
  EXPECT_TRUE(SymBaseLine(same, 3).empty());
  // The scale rule: a layer of 1:25,000.
  EXPECT_EQ(SymNeedsDraw(0x10100005, 0, 25000, 50000), 1);
  EXPECT_EQ(SymNeedsDraw(0x10100005, 0, 25000, 50001), 0);
  EXPECT_EQ(SymNeedsDraw(0x10100005, 1, 25000, 50001), 1);
  EXPECT_EQ(SymNeedsDraw(0x00100005, 1, 25000, 25000), 0);
  // A scale of 0 or not a number: the ratio decides (NaN compares false).
  const double nan = std::nan("");
  const struct {
    double layer, view;
    int draws;
  } ratios[] = {{0, 25000, 0}, {nan, 25000, 0}, {25000, nan, 0}, {25000, 0, 1}, {0, 0, 0}, {nan, 0, 0}};
  for (const auto& r : ratios) EXPECT_EQ(SymNeedsDraw(0x10100005, 0, r.layer, r.view), r.draws) << r.layer << " " << r.view;
  // Point colours: the caller's colour replaces black only.
  EXPECT_EQ(SymPointColour(0, nullptr, 0x0000FF), 0x0000FFu);
  EXPECT_EQ(SymPointColour(0x00FF00, nullptr, 0x0000FF), 0x00FF00u);
  SymMaskOptions o;
  o.drawColour = 0x123456;
  EXPECT_EQ(SymPointColour(0x00FF00, &o, 0x0000FF), 0x123456u);
  EXPECT_EQ(SymPointColour(0, nullptr, -1), 0u);
}

TEST(SymEngine, CollisionRebuildsTurnedOnTheNextSegment) {
  Engine e;
  SLINE l;
  l.DIR = kSymDirRight;
  l.PART_DEF = {MakePart(kSymRpt, {}), MakePart(kSymSpc, {2}), MakePart(kSymBox, {4, 1, -1, 0, 0}), MakePart(kSymEnd, {})};
  DeriveSLineLists(l);
  l.CHK_F = kSymCheckParts;
  const SymLibraryLists lib = LineLibrary({l});
  ASSERT_TRUE(e.b.DrawLine(lib, Line({{0, 0, 0}, {12, 0, 0}, {12, 30, 0}}), 0x10100001, -1));
  bool turned = false;
  for (const _SYMPOL& p : e.items.pols) {
    const _FRECT& r = p.rcBox;
    if (r.x2 - r.x1 < 2 && r.y2 - r.y1 > 3) turned = true;
  }
  EXPECT_TRUE(turned);
  // None of the boxes overlaps another one (within the half-unit rounding).
  for (size_t i = 0; i < e.items.pols.size(); ++i)
    for (size_t j = i + 1; j < e.items.pols.size(); ++j)
      EXPECT_EQ(OverlapsPolPol(e.items.pols[j], e.items.pols[i], nullptr, 1.0), 0) << i << " " << j;
}

TEST(SymEngine, LineCheckTestsTheBaseLineWithoutThePlacementPoint) {
  auto run = [](PART part, size_t& arcs, size_t& pnts) {
    Engine e;
    SLINE l;
    l.DIR = kSymDirRight;
    l.PART_DEF = {MakePart(kSymRpt, {}), MakePart(kSymSpc, {5}), part, MakePart(kSymEnd, {})};
    DeriveSLineLists(l);
    l.CHK_F = kSymCheckLine;
    const SymLibraryLists lib = LineLibrary({l});
    ASSERT_TRUE(e.b.DrawLine(lib, Line({{0, 0, 0}, {50, 0, 0}}), 0x10100001, -1));
    arcs = e.items.arcs.size();
    pnts = e.items.pnts.size();
  };
  size_t arcs = 0, pnts = 0;
  // A tick standing on the line from the placement point: it touches the line only there.
  run(MakePart(kSymVln, {0.2, 3, 90, 0}), arcs, pnts);
  EXPECT_EQ(arcs, 10u);
  // A ring around its centre on the line touches it everywhere: every one slides off the
  // end but the first, which has no placement before it and is not checked.
  run(MakePart(kSymCir, {1, 0.5}), arcs, pnts);
  EXPECT_EQ(pnts, 1u);
}

TEST(SymMonitor, EdidRuleAndTheSetting) {
  std::vector<uint8_t> edid(256, 0);
  const uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  std::copy(header, header + 8, edid.begin());
  edid[21] = 52, edid[22] = 32;
  double x = -1, y = -1;
  ASSERT_EQ(EdidPixelsPerMm(1920, 1200, edid.data(), edid.size(), x, y), 1);
  EXPECT_NEAR(x, 3.6923076923, 1e-9);
  EXPECT_DOUBLE_EQ(y, 3.75);
  std::vector<uint8_t> longer = edid;
  longer.resize(384);
  EXPECT_EQ(EdidPixelsPerMm(1920, 1200, longer.data(), longer.size(), x, y), 0);
  std::vector<uint8_t> undefined = edid;
  undefined[21] = 0;
  EXPECT_EQ(EdidPixelsPerMm(1920, 1200, undefined.data(), undefined.size(), x, y), 0);
  std::vector<uint8_t> wrong = edid;
  wrong[1] = 0;
  EXPECT_EQ(EdidPixelsPerMm(1920, 1200, wrong.data(), wrong.size(), x, y), 0);
  EXPECT_EQ(EdidPixelsPerMm(0, 1200, edid.data(), edid.size(), x, y), 0);
  struct Text {
    const char16_t* text;
    int ok;
    double x, y;
  } texts[] = {{u"3.6923,3.75", 1, 3.6923, 3.75}, {u"4", 0, 0, 0}, {u"0,4", 0, 0, 0}, {u"", 0, 0, 0}, {u"a,b", 0, 0, 0}};
  for (const Text& t : texts) {
    x = y = 0;
    EXPECT_EQ(MonitorPixelsPerMmFromText(t.text, x, y), t.ok);
    EXPECT_DOUBLE_EQ(x, t.x);
    EXPECT_DOUBLE_EQ(y, t.y);
  }
  // No monitor setting: the measurement fails, and keeps failing.
  HxConfSetTarget(u"@None");
  EXPECT_EQ(GetMonitorPixelsPerMm(x, y), 0);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(GetMonitorPixelsPerMm(x, y), 0);
}

// The bisector at a vertex points into the wider angle between its
// neighbours; an open line's ends take their segment's direction, a closed
// line's first and last vertex the bisector at the joint.
TEST(SymItems, VertexAnglesOfOpenAndClosedLines) {
  using std::numbers::pi;
  const _SYMARC diagonal = Line({{0, 0, 0}, {10, 10, 0}});
  const _SYMARC square = Line({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}});
  const _SYMARC straight = Line({{0, 0, 0}, {5, 0, 0}, {10, 0, 0}});
  struct Case {
    const _SYMARC* line;
    int vertex;
    double want;
  } cases[] = {
      {&diagonal, 0, pi / 4},    {&diagonal, 1, pi / 4},  // the segment's direction at both ends
      {&square, 0, 5 * pi / 4},  {&square, 4, 5 * pi / 4},  // the outward diagonal at the joint
      {&square, 1, 7 * pi / 4},                              // outward at a convex corner
      {&straight, 1, 3 * pi / 2},                            // collinear: the mean direction plus pi
  };
  for (const Case& c : cases)
    EXPECT_NEAR(GetVertexAngle(*c.line, _SYMPOS{0, 0, c.vertex}), c.want, 1e-12) << c.vertex;
}

// A repeated vertex is a segment of no length: the walks pass over it
// (recording it like any vertex) and its direction is 3 pi / 2.
TEST(SymItems, RepeatedVerticesArePassedOver) {
  const _SYMARC line = Line({{0, 0, 0}, {5, 0, 0}, {5, 0, 0}, {10, 0, 0}});
  EXPECT_DOUBLE_EQ(SegmentAngle(line.points[2], line.points[1]), 3 * std::numbers::pi / 2);
  EXPECT_DOUBLE_EQ(line.GetLength(), 10);
  _FPOINT pts[8];
  int count = 0;
  _SYMPOS pos{0, 0, 0};
  EXPECT_EQ(MoveAlong(line, pos, 7, pts, 8, &count), 1);
  EXPECT_DOUBLE_EQ(pos.x, 7);
  EXPECT_EQ(pos.nSeg, 2);
  const double forward[] = {0, 5, 5, 7};
  ASSERT_EQ(count, 4);
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(pts[i].x, forward[i]) << i;
  EXPECT_EQ(MoveAlong(line, pos, -4, pts, 8, &count), 1);
  EXPECT_DOUBLE_EQ(pos.x, 3);
  EXPECT_EQ(pos.nSeg, 0);
  const double backward[] = {7, 5, 5, 3};
  ASSERT_EQ(count, 4);
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(pts[i].x, backward[i]) << i;
}

namespace {

void ExpectBox(const _FRECT& got, std::initializer_list<double> want) {
  const double* w = want.begin();
  EXPECT_DOUBLE_EQ(got.x1, w[0]);
  EXPECT_DOUBLE_EQ(got.y1, w[1]);
  EXPECT_DOUBLE_EQ(got.x2, w[2]);
  EXPECT_DOUBLE_EQ(got.y2, w[3]);
}

}  // namespace

// Boxes: a polyline widens by half its width times the factor, a circle
// group by its radii (plus half the outline width) times the factor, a
// polygon not at all; no points, no box.
TEST(SymItems, BoxMarginsOfTheThreeItems) {
  _SYMARC arc;
  arc.points = {{0, 0, 0}, {10, 5, 0}};
  arc.fWidth = 2;
  arc.UpdateBox(3);
  ExpectBox(arc.rcBox, {-3, -3, 13, 8});
  arc.fWidth = 0;
  arc.UpdateBox(3);
  ExpectBox(arc.rcBox, {0, 0, 10, 5});
  _SYMPNT circles;
  circles.points = {{0, 0, 0}, {10, 0, 0}};
  circles.fHalfX = 2, circles.fHalfY = 3;
  circles.fWidth = 1;
  circles.UpdateBox(2);
  ExpectBox(circles.rcBox, {-5, -7, 15, 7});
  circles.fWidth = -1;  // filled discs
  circles.UpdateBox(2);
  ExpectBox(circles.rcBox, {-4, -6, 14, 6});
  _SYMPOL pol;
  pol.points = {{1, 2, 0}, {4, -1, 0}, {3, 6, 0}};
  pol.UpdateBox();
  ExpectBox(pol.rcBox, {1, -1, 4, 6});
  pol.points.clear();
  pol.UpdateBox();
  ExpectBox(pol.rcBox, {0, 0, 0, 0});
  arc.points.clear();
  arc.fWidth = 2;
  arc.UpdateBox(3);
  ExpectBox(arc.rcBox, {0, 0, 0, 0});
}

namespace {

void ExpectPoints(const std::vector<_FPOINT>& got, std::initializer_list<std::pair<double, double>> want,
                  const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  size_t i = 0;
  for (const auto& [x, y] : want) {
    EXPECT_NEAR(got[i].x, x, 1e-9) << what << " point " << i;
    EXPECT_NEAR(got[i].y, y, 1e-9) << what << " point " << i;
    ++i;
  }
}

// The distance of p from the line through a and b.
double LineDistance(const _FPOINT& p, const _FPOINT& a, const _FPOINT& b) {
  return std::fabs((b.x - a.x) * (a.y - p.y) - (a.x - p.x) * (b.y - a.y)) / PlaneDistance(a, b);
}

}  // namespace

// Without a layer a millimetre is one map unit: the lines of the margins and
// the dashes along a bent line, forwards and backwards.
TEST(SymLineParts, WholeLinesAndDashes) {
  Engine e;
  SLINE sl;
  sl.STP_LEN = 3, sl.EDP_LEN = 3;
  const PART whole = MakePart(kSymLin, {0.3, -1});
  e.b.LinFull(sl, whole, Line({{0, 0, 0}, {5, 0, 0}}), 0, 0);  // shorter than both margins
  EXPECT_TRUE(e.items.arcs.empty());
  e.b.LinFull(sl, whole, Line({{0, 0, 0}, {2, 0, 0}, {12, 0, 0}}), 0, 0);  // both cuts on one segment
  ASSERT_EQ(e.items.arcs.size(), 1u);
  ExpectPoints(e.items.arcs[0].points, {{3, 0}, {9, 0}}, "margins on one segment");
  e.items.Clear();

  const _SYMARC bent = Line({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
  _SYMPOS pos{9, 0, 0};
  e.b.LinDash(MakePart(kSymLin, {0.3, 3}), pos, bent, 0, 0);
  ASSERT_EQ(e.items.arcs.size(), 1u);
  ExpectPoints(e.items.arcs[0].points, {{9, 0}, {10, 0}, {10, 2}}, "forward dash");
  EXPECT_DOUBLE_EQ(pos.y, 2);
  EXPECT_EQ(pos.nSeg, 1);
  e.b.LinDash(MakePart(kSymLin, {0.3, -3}), pos, bent, 0, 0);
  ASSERT_EQ(e.items.arcs.size(), 2u);
  ExpectPoints(e.items.arcs[1].points, {{10, 2}, {10, 0}, {9, 0}}, "backward dash");
  EXPECT_DOUBLE_EQ(pos.x, 9);
  EXPECT_EQ(pos.nSeg, 0);
  // Backwards from the first segment: the position goes to the first vertex
  // and the dash holds its start alone, which draws nothing.
  e.b.LinDash(MakePart(kSymLin, {0.3, -2}), pos, bent, 0, 0);
  ASSERT_EQ(e.items.arcs.size(), 3u);
  EXPECT_EQ(e.items.arcs[2].points.size(), 1u);
  EXPECT_DOUBLE_EQ(pos.x, 0);
}

// Crosses need a pen no wider than their arms; normals follow the bisector on
// a vertex (turned by pi with DIR) and point left elsewhere.
TEST(SymLineParts, CrossesAndNormals) {
  Engine e;
  const _SYMARC bent = Line({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
  e.b.CrsPart(MakePart(kSymCrs, {4, 1, 2}), _SYMPOS{5, 0, 0}, bent, 0, 0);
  EXPECT_TRUE(e.items.arcs.empty());
  e.b.CrsPart(MakePart(kSymCrs, {4, 1, 0.5}), _SYMPOS{5, 0, 0}, bent, 0, 0);
  ASSERT_EQ(e.items.arcs.size(), 2u);
  ExpectPoints(e.items.arcs[0].points, {{3, 0}, {7, 0}}, "cross along");
  ExpectPoints(e.items.arcs[1].points, {{5, -0.5}, {5, 0.5}}, "cross across");
  e.items.Clear();
  const double r = std::sqrt(2.0);
  struct Case {
    _SYMPOS pos;
    double dir;
    std::pair<double, double> end;
  } cases[] = {
      {{10, 0, 1}, 0, {10 + r, -r}},  // the corner's bisector, into its wider angle
      {{10, 0, 1}, 1, {10 - r, r}},   // turned by pi
      {{5, 0, 0}, 0, {5, 2}},         // left of the line
      {{5, 0, 0}, 1, {5, 2}},
  };
  for (const Case& c : cases) {
    e.items.Clear();
    e.b.NlnPart(MakePart(kSymNln, {0.3, 2, c.dir}), c.pos, bent, 0, 0);
    ASSERT_EQ(e.items.arcs.size(), 1u);
    ExpectPoints(e.items.arcs[0].points, {{c.pos.x, c.pos.y}, c.end}, "normal");
  }
}

// Triangles and boxes: a pen narrower than the shape makes a ring whose outer
// edges lie half the pen outside the nominal outline; a negative pen a solid
// shape of the nominal size; a pen wider than the shape a solid shape grown
// by half the pen.
TEST(SymLineParts, TrianglesAndBoxes) {
  Engine e;
  SLINE sl;
  const _SYMARC line = Line({{-10, 0, 0}, {10, 0, 0}});
  const _SYMPOS at{0, 0, 0};
  e.b.TriPart(sl, MakePart(kSymTri, {4, 3, 1}), at, line, 0, 0);
  ASSERT_EQ(e.items.pols.size(), 1u);
  const std::vector<_FPOINT>& ring = e.items.pols[0].points;
  ASSERT_EQ(ring.size(), 9u);
  const std::vector<_FPOINT> nominal = TriangleVertices(4, 3, 0, 0);
  ExpectPoints(nominal, {{-2, -1}, {2, -1}, {0, 2}, {-2, -1}}, "nominal triangle");
  for (int k = 0; k < 3; ++k) {
    // Outer edge k runs from ring point k + 1 to k + 2; the nominal corners on it.
    EXPECT_NEAR(LineDistance(nominal[k], ring[k + 1], ring[k + 2]), 0.5, 1e-9) << k;
    EXPECT_NEAR(LineDistance(nominal[k + 1], ring[k + 1], ring[k + 2]), 0.5, 1e-9) << k;
  }
  EXPECT_DOUBLE_EQ(ring.front().x, ring.back().x);
  EXPECT_DOUBLE_EQ(ring.front().y, ring.back().y);
  e.items.Clear();
  e.b.TriPart(sl, MakePart(kSymTri, {4, 3, -1}), at, line, 0, 0);
  ASSERT_EQ(e.items.pols.size(), 1u);
  ExpectPoints(e.items.pols[0].points, {{-2, -1}, {2, -1}, {0, 2}, {-2, -1}}, "solid triangle");
  e.items.Clear();
  e.b.BoxPart(MakePart(kSymBox, {4, 4, 5}), at, line, 0, 0);
  ASSERT_EQ(e.items.pols.size(), 1u);
  ExpectPoints(e.items.pols[0].points, {{-4.5, -4.5}, {4.5, -4.5}, {4.5, 4.5}, {-4.5, 4.5}, {-4.5, -4.5}},
               "box grown by half its pen");
}

// An arc from 300 to 60 degrees runs through 0 degrees; drawn with a pen it
// is a round-capped line, without one a segment closed by its chord.
TEST(SymLineParts, ArcAcrossZeroDegrees) {
  Engine e;
  const _SYMARC line = Line({{-10, 0, 0}, {10, 0, 0}});
  e.b.ArcPart(MakePart(kSymArc, {5, 0.3, 300, 60}), _SYMPOS{0, 0, 0}, line, 0, 0);
  ASSERT_EQ(e.items.arcs.size(), 1u);
  const _SYMARC& arc = e.items.arcs[0];
  EXPECT_EQ(arc.nPenStyle, kSymPenRound);
  ASSERT_EQ(arc.points.size(), 17u);  // 16 segments, the least count
  for (const _FPOINT& p : arc.points) {
    EXPECT_NEAR(std::hypot(p.x, p.y), 5, 1e-9);
    EXPECT_GT(p.x, 2.4);  // never further than 60 degrees from the +x axis
  }
  EXPECT_NEAR(arc.points.front().y, -5 * std::sin(std::numbers::pi / 3), 1e-9);
  EXPECT_NEAR(arc.points[8].x, 5, 1e-9);
  EXPECT_NEAR(arc.points[8].y, 0, 1e-9);
  EXPECT_NEAR(arc.points.back().y, 5 * std::sin(std::numbers::pi / 3), 1e-9);
  e.b.ArcPart(MakePart(kSymArc, {5, 0, 300, 60}), _SYMPOS{0, 0, 0}, line, 0, 0);
  ASSERT_EQ(e.items.pols.size(), 1u);
  ASSERT_EQ(e.items.pols[0].points.size(), 18u);
  EXPECT_DOUBLE_EQ(e.items.pols[0].points.back().y, e.items.pols[0].points.front().y);
}

// The automatic point count of an arc: a full turn of radius r takes r
// segments, at least 16 and at most 1440; a given count of 8 or more is kept.
// The count is taken from the angles as given, before an end below the start
// is moved a turn on: 300 to 60 degrees counts as 240 degrees back.
TEST(SymLineParts, ArcPointCounts) {
  const double turn = 2 * std::numbers::pi, deg = std::numbers::pi / 180;
  struct Case { double r; int n; double s, e; size_t points; } cases[] = {
      {1, 0, 0, turn, 17},        {100, 0, 0, turn, 101}, {5000, 0, 0, turn, 1441},
      {5000, 8, 0, turn, 9},      {1, 7, 0, turn, 17},    {31, 0, 300 * deg, 60 * deg, 21},
      {31, 0, 60 * deg, 300 * deg, 21}};
  for (const Case& c : cases) {
    std::vector<_FPOINT> pts;
    ArcPoints(pts, _FPOINT(0, 0, 0), c.r, c.n, c.s, c.e);
    EXPECT_EQ(pts.size(), c.points) << c.r << " " << c.n << " " << c.s;
  }
}

// A whole-line sine wave that leaves the clip box is cut into its visible
// runs; a run of fewer than three points is dropped, and a run ends on the
// last point before the segment that lies beyond the box.
TEST(SymWaves, WholeLineSineWaveSplitIntoVisibleRuns) {
  Engine e;
  e.b.m_rcClip = _FRECT(-100, -100, 200, 0.5);
  SLINE sl;
  // A cycle of 16 mm in 16 samples from 22.5 degrees: samples 1 to 5 of each
  // cycle lie above the box.
  const PART wave = MakePart(kSymSwv, {2, 16, -1, 0.3, 22.5});
  e.b.SwvWhole(sl, wave, Line({{0, 0, 0}, {48, 0, 0}}), 0, 0, 16);
  const std::pair<double, double> runs[] = {{5, 17}, {21, 33}, {37, 48}};
  ASSERT_EQ(e.items.arcs.size(), 3u);
  for (size_t r = 0; r < 3; ++r) {
    const std::vector<_FPOINT>& pts = e.items.arcs[r].points;
    ASSERT_EQ(pts.size(), static_cast<size_t>(runs[r].second - runs[r].first + 1)) << r;
    EXPECT_DOUBLE_EQ(pts.front().x, runs[r].first) << r;
    EXPECT_NEAR(pts.back().x, runs[r].second, 1e-9) << r;
    EXPECT_EQ(e.items.arcs[r].nPenStyle, kSymPenRound);
  }
  // Inside the box the wave is one item.
  e.items.Clear();
  e.b.m_rcClip = _FRECT(-100, -100, 200, 100);
  e.b.SwvWhole(sl, wave, Line({{0, 0, 0}, {48, 0, 0}}), 0, 0, 16);
  ASSERT_EQ(e.items.arcs.size(), 1u);
  EXPECT_EQ(e.items.arcs[0].points.size(), 49u);
}

// On a usable length of 2.6 cycles, KAHEN stretches the cycle so that three
// whole cycles fill it; without it the cycles keep their length.
TEST(SymWaves, KahenFitsWholeCycles) {
  const double length = 26;  // cycles of 10 mm
  const PART wave = MakePart(kSymSwv, {2, 10, -1, 0.3, 0});
  struct Case {
    int mode;
    size_t points;
    double step;
  } cases[] = {{kSymModeKahen, 13, length / 12}, {0, 11, 2.5}};
  for (const Case& c : cases) {
    Engine e;
    SLINE sl;
    sl.DRAWMODE = c.mode;
    e.b.SwvWhole(sl, wave, Line({{0, 0, 0}, {length, 0, 0}}), 0, 0, 4);
    ASSERT_EQ(e.items.arcs.size(), 1u) << c.mode;
    const std::vector<_FPOINT>& pts = e.items.arcs[0].points;
    ASSERT_EQ(pts.size(), c.points) << c.mode;
    for (size_t i = 0; i < pts.size(); ++i) {
      EXPECT_NEAR(pts[i].x, c.step * static_cast<double>(i), 1e-9) << c.mode << " " << i;
      // The stretch scales the height as well.
      EXPECT_NEAR(pts[i].y, c.step / 2.5 * std::sin(static_cast<double>(i) * std::numbers::pi / 2), 1e-9)
          << c.mode << " " << i;
    }
    EXPECT_DOUBLE_EQ(e.b.m_fStretch, 1);
  }
}

// A whole-line zigzag starts at the height of its phase and then steps from
// peak to peak in quarter cycles: from 100 degrees the next quarter phase is
// pi, from 0 degrees pi / 2.
TEST(SymWaves, ZigzagStartsAtTheNextQuarterPhase) {
  struct Case {
    double sang;
    double heights[5];
  } cases[] = {
      {100, {std::sin(100 * std::numbers::pi / 180), 0, -1, 0, 1}},
      {0, {0, 1, 0, -1, 0}},
      {200, {std::sin(200 * std::numbers::pi / 180), -1, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    Engine e;
    SLINE sl;
    e.b.VwvWhole(sl, MakePart(kSymVwv, {2, 4, -1, 0.3, c.sang}), Line({{0, 0, 0}, {40, 0, 0}}), 0, 0);
    ASSERT_EQ(e.items.arcs.size(), 1u) << c.sang;
    const std::vector<_FPOINT>& pts = e.items.arcs[0].points;
    ASSERT_GE(pts.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(pts[static_cast<size_t>(i)].y, c.heights[i], 1e-9) << c.sang << " " << i;
    // The first quarter peak stands at the start, the next one a quarter cycle on.
    EXPECT_NEAR(pts[1].x, 0, 1e-12);
    EXPECT_NEAR(pts[2].x, 1, 1e-9);
  }
}

// Boxes 4 mm long every 2 mm around a corner at 10 mm: the third slides from
// its place at 9 mm onto the corner, within 1.0 of the vertex, and jumps 2.0
// further, so that it stands upright centred 2 mm up the next segment
// (without the jump it would stand centred 1 mm up).
TEST(SymEngine, APartSlidingNearACornerJumpsPastIt) {
  Engine e;
  const SymLibraryLists lib = LineLibrary({BoxesEveryTwoMm(kSymCheckParts)});
  ASSERT_TRUE(e.b.DrawLine(lib, Line({{0, 0, 0}, {10, 0, 0}, {10, 30, 0}}), 0x10100001, -1));
  ASSERT_GE(e.items.pols.size(), 3u);
  double x1 = 1e9, y1 = 1e9, x2 = -1e9, y2 = -1e9;
  for (const _FPOINT& q : e.items.pols[2].points)
    x1 = std::min(x1, q.x), y1 = std::min(y1, q.y), x2 = std::max(x2, q.x), y2 = std::max(y2, q.y);
  EXPECT_NEAR(x1, 9.5, 1e-9);  // upright on the second segment
  EXPECT_NEAR(x2, 10.5, 1e-9);
  EXPECT_NEAR(y1, 0.0, 1e-9);
  EXPECT_NEAR(y2, 4.0, 1e-9);
}

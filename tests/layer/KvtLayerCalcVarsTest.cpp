// Calculated fields of a layer's element tables reading the element behind
// the record: positions in each frame, counts, links, levels, segment angles
// and the frame code.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "LayerBuilder.h"
#include "../db/KvtCalcTestTable.h"

#include "db/calc/KvtCalc.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbDate.h"
#include "layer/KvtLayer.h"

namespace {

// What one evaluation gave: the return code of KvtCalcFieldValue and the number it wrote.
struct Value {
  int kind;
  double number;
};

// Adds a calculated field (extended syntax) to the table and evaluates it.
Value Eval(KvtDb& table, const char16_t* definition, int record) {
  // Each call appends a new field to the table, so one table can be evaluated with many
  // definitions, one after another. The field has to be compiled before its value is read.
  const int field = calctest::AddCalcField(table, definition, calctest::kX);
  EXPECT_EQ(KvtCalcCompileField(table, field), 1);
  // The number starts at -1 so that an expected 0 must really have been written by the evaluation.
  Value v{0, -1};
  std::u16string text;
  v.kind = KvtCalcFieldValue(table, field, record, &v.number, &text);
  return v;
}

// Frame type 1 with a plane-rectangular zone (or a UTM zone without one), 2
// degrees.
void SetFrame(KvtLayer& layer, int type, int rectZone = 0, int utmZone = 0) {
  // The cast takes its type from the member itself, so it follows the declaration of RectKei
  // without naming it.
  layer.InfoForEdit().RectKei = static_cast<decltype(layer.InfoForEdit().RectKei)>(rectZone);
  layer.InfoForEdit().UtmZone = static_cast<uint32_t>(utmZone);
  layer.SetCoordType(type);
}

// Copies unit by unit, enough for the ASCII definitions used here; SCOPED_TRACE needs narrow text
// to print.
std::string Narrow(const char16_t* s) { return std::string(s, s + std::char_traits<char16_t>::length(s)); }

}  // namespace

TEST(KvtLayerCalcVars, ElementVariables) {
  KvtLayer plane, degrees, utm;
  SetFrame(plane, 1, 9);
  SetFrame(degrees, 2);
  // No plane-rectangular zone, UTM zone 54. $Kei tells the three frames apart with one number: 9
  // for the plane layer's zone, 100 + 54 = 154 here, and 200 for degrees.
  SetFrame(utm, 1, 0, 54);

  // Plane layer: a point, an open arc of five vertices between two nodes, a
  // stack of three nested square polygons, and an arc running to -x.
  LayerBuilder b(plane);
  // Stored as x 1000, y 2000. A type 1 frame exchanges the axes, so $PosX reads 2000 and $PosY
  // 1000; the degree layer holds the same point and reads it unexchanged.
  const int point = b.Pnt(1000, 2000);
  // The segments measure 5, 3, 4 and 3 in the plane, so $Length is 15: z rises by 1 at each vertex
  // and does not count. The end (9, 8, 4) reads as $PosX2 8 and $PosY2 9, with $PosZ2 unexchanged.
  const int arc = b.Arc({{0, 0, 0}, {3, 4, 1}, {6, 4, 2}, {6, 8, 3}, {9, 8, 4}});
  const int outerRing = b.Arc(SquareRing(0, 100, 30));
  const int midRing = b.Arc(SquareRing(5, 105, 20));
  const int innerRing = b.Arc(SquareRing(10, 110, 10));
  // The second argument of Pol is the parent, and its absence makes a top polygon. Levels count
  // from 1 at the top, so inner, two parents down, reads 3.
  const int outer = b.Pol({outerRing});
  const int mid = b.Pol({midRing}, outer);
  const int inner = b.Pol({innerRing}, mid);
  // This arc points at 180 degrees. $DegNode1Pos folds that to 0, while the variants ending in 360
  // and 180 keep it at 180, so this direction separates them.
  const int west = b.Arc({{50, 50, 0}, {49, 50, 0}});
  // The builder makes the end nodes along with the arc. This one has the arc leaving and none
  // arriving, hence $ConnectArcOut 1, $ConnectArcIn 0 and an $Arc2ID of 0 for the absent second
  // arc.
  const int start = plane.GetArc(arc)->N1;
  const int westStart = plane.GetArc(west)->N1;
  LayerBuilder d(degrees);
  const int degPoint = d.Pnt(1000, 2000);
  LayerBuilder u(utm);
  const int utmPoint = u.Pnt(1, 2);

  // One expected reading: the layer and kind choose the table, and the record carries the
  // element's own number.
  struct Row {
    KvtLayer* layer;
    int kind;
    int record;
    const char16_t* definition;
    double number;
  } rows[] = {
      {&plane, KIND_PNT, point, u"$PosX", 2000},
      {&plane, KIND_PNT, point, u"$PosY", 1000},
      {&degrees, KIND_PNT, degPoint, u"$PosX", 1000},
      {&degrees, KIND_PNT, degPoint, u"$PosY", 2000},
      {&plane, KIND_ARC, arc, u"$PosX2", 8},
      {&plane, KIND_ARC, arc, u"$PosY2", 9},
      {&plane, KIND_ARC, arc, u"$PosZ2", 4},
      {&plane, KIND_ARC, arc, u"$NumOfPoints", 5},
      {&plane, KIND_ARC, arc, u"$Length", 5 + 3 + 4 + 3},
      {&plane, KIND_ARC, arc, u"$Node1ID", double(start)},
      {&plane, KIND_ARC, arc, u"$Node1Connect", 1},
      {&plane, KIND_NODE, start, u"$ConnectArcOut", 1},
      {&plane, KIND_NODE, start, u"$ConnectArcIn", 0},
      {&plane, KIND_NODE, start, u"$Arc1ID", double(arc)},
      {&plane, KIND_NODE, start, u"$Arc2ID", 0},
      {&plane, KIND_NODE, start, u"$Length", 0},
      {&plane, KIND_NODE, start, u"$PosX", 0},
      {&plane, KIND_POL, outer, u"$PolLevel", 1},
      {&plane, KIND_POL, inner, u"$PolLevel", 3},
      {&plane, KIND_POL, inner, u"$PolParID", double(mid)},
      {&plane, KIND_POL, mid, u"$PolChildsNum", 1},
      {&plane, KIND_POL, mid, u"$PolArcID", double(midRing)},
      {&plane, KIND_POL, inner, u"$Length", 40},
      {&plane, KIND_POL, outer, u"$NumOfPoints", 5},
      {&plane, KIND_POL, mid, u"$LayerType", KIND_POL},
      {&plane, KIND_ARC, west, u"$DegNode1Pos", 0},
      {&plane, KIND_ARC, west, u"$DegNode1Pos360", 180},
      {&plane, KIND_ARC, west, u"$DegNode1Pos180", 180},
      {&plane, KIND_ARC, west, u"$DegNode2Pos360", 180},
      {&plane, KIND_NODE, westStart, u"$Arc1ID", double(west)},
      {&plane, KIND_PNT, point, u"$Kei", 9},
      {&degrees, KIND_PNT, degPoint, u"$Kei", 200},
      {&utm, KIND_PNT, utmPoint, u"$Kei", 154},
      {&utm, KIND_PNT, utmPoint, u"$PosX", 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(Narrow(r.definition));
    SCOPED_TRACE(r.kind);
    KvtDb* table = r.layer->GetDb(r.kind);
    ASSERT_NE(table, nullptr);
    const Value v = Eval(*table, r.definition, r.record);
    // Checked apart from the number, because a variable that does not apply, such as $Length on a
    // node, must still be a numeric result of 0 and not a failure.
    EXPECT_EQ(v.kind, kCalcNumberResult);
    EXPECT_DOUBLE_EQ(v.number, r.number);
  }
}

TEST(KvtLayerCalcVars, DeletedElementsAndFreeTablesReadZero) {
  KvtLayer layer;
  SetFrame(layer, 1, 9);
  LayerBuilder b(layer);
  const int gone = b.Pnt(1000, 2000);
  b.Delete(KIND_PNT, gone);
  // The table can still be evaluated at the deleted element's record. The result must be a plain
  // 0, neither the old coordinate 2000 nor a failure.
  const Value deleted = Eval(*layer.GetDb(KIND_PNT), u"$PosX", gone);
  EXPECT_EQ(deleted.kind, kCalcNumberResult);
  EXPECT_EQ(deleted.number, 0);

  // A table that belongs to no layer, given one record so that there is something to evaluate.
  // With no element behind the record, the variables fall back to 0.
  KvtDb free;
  free.SetRecordCount(1);
  for (const char16_t* definition : {u"$PosX", u"$PolLevel", u"$Kei", u"$LayerType"}) {
    SCOPED_TRACE(Narrow(definition));
    const Value v = Eval(free, definition, 1);
    EXPECT_EQ(v.kind, kCalcNumberResult);
    EXPECT_EQ(v.number, 0);
  }
}

// The links run a to c and back to a, so no top polygon ever ends the walk. The first thing tested
// is that Eval returns at all; the level is left open beyond being more than 1.
TEST(KvtLayerCalcVars, ParentCycleEndsTheLevelWalk) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int a = b.Pol({b.Arc(SquareRing(0, 0, 10))});
  const int c = b.Pol({b.Arc(SquareRing(20, 0, 10))}, a);
  // Written straight into the record, since a has to exist before c can name it as parent.
  layer.GetPol(a, 1)->PAR = c;  // a damaged file: each the other's parent
  const Value v = Eval(*layer.GetDb(KIND_POL), u"$PolLevel", a);
  EXPECT_EQ(v.kind, kCalcNumberResult);
  EXPECT_GT(v.number, 1);
}

namespace {

// Like Value, with the text result kept as well for the functions that fetch another record's
// field.
struct Read {
  int kind;
  double number;
  std::u16string text;
};

int AddNamedField(KvtDb& table, int type, const char16_t* name, int align, int width) {
  table.AddFieldNamed(type, name, align, width);
  // New fields go to the end, so the last index is the one just added.
  return table.GetFieldCount() - 1;
}

Read EvalRead(KvtDb& table, const char16_t* definition, int record) {
  const int field = calctest::AddCalcField(table, definition, calctest::kX, kFtString, u"Read");
  // Both results start with values no test expects, so an empty text or a 0 must come from the
  // evaluation.
  Read r{0, -1, u"(untouched)"};
  r.kind = KvtCalcFieldValue(table, field, record, &r.number, &r.text);
  return r;
}

}  // namespace

TEST(KvtLayerCalcVars, VerticesUnionsAreasAndLabelAngles) {
  KvtLayer plane;
  SetFrame(plane, 1, 9);
  LayerBuilder b(plane);
  const int arc = b.Arc({{0, 0, 0}, {3, 4, 1}, {6, 4, 2}, {6, 8, 3}, {9, 8, 4}});
  // Runs from (0, 0) to (10, 10), so its middle is (5, 5) and its direction 45 degrees, an angle
  // that all three $DegCenterPos forms leave as it is.
  const int rising = b.Arc({{0, 0, 0}, {10, 10, 0}});
  const int p1 = b.Pnt(1, 1), p2 = b.Pnt(2, 2), lone = b.Pnt(3, 3);
  const int u = b.Union(KIND_PNT, {p1, p2});
  // Makes p2 the union's pilot: $UnionPilot is then 1 for p2 and 0 for p1, though both report the
  // same $UnionID.
  plane.GetUnion(KIND_PNT, u)->Pilot = 2;
  const int outer = b.Pol({b.Arc(SquareRing(0, 100, 30))});
  b.Pol({b.Arc(SquareRing(10, 110, 10))}, outer);  // a polygon nested in the outer one
  // 86400 seconds are one day. $TimeStamp must give the date number that TimeTToDateTime makes of
  // them, not the seconds.
  plane.SetTime(KIND_PNT, lone, 86400);

  // In the ArcPos rows the first argument picks the axis and the second the vertex. Index 99 is
  // past the five vertices and reads the last, (9, 8, 4); 1.6 rounds to vertex 2, whose z is 2.
  // Axis 3 does not exist and gives 0.
  struct Row {
    int kind;
    int record;
    const char16_t* definition;
    double number;
  } rows[] = {
      {KIND_ARC, arc, u"ArcPos(0, 99)", 8},   // X and Y exchanged: the last vertex's y
      {KIND_ARC, arc, u"ArcPos(1, 99)", 9},
      {KIND_ARC, arc, u"ArcPos(2, 1.6)", 2},  // the vertex index rounds
      {KIND_ARC, arc, u"ArcPos(0, -4)", 0},
      {KIND_ARC, arc, u"ArcPos(3, 0)", 0},
      {KIND_PNT, p1, u"ArcPos(0, 0)", 0},     // arc tables only
      {KIND_PNT, p1, u"$UnionID", double(u)},
      {KIND_PNT, p2, u"$UnionID", double(u)},
      {KIND_PNT, lone, u"$UnionID", 0},
      {KIND_PNT, p2, u"$UnionPilot", 1},
      {KIND_PNT, p1, u"$UnionPilot", 0},
      {KIND_PNT, lone, u"$TimeStamp", TimeTToDateTime(86400)},
      {KIND_ARC, rising, u"$DegCenterPos", 45},
      {KIND_ARC, rising, u"$DegCenterPos360", 45},
      {KIND_ARC, rising, u"$DegCenterPos180", 45},
      {KIND_ARC, rising, u"$CPosX", 5},
      {KIND_ARC, rising, u"$SplineType", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(Narrow(r.definition));
    const Value v = Eval(*plane.GetDb(r.kind), r.definition, r.record);
    EXPECT_EQ(v.kind, kCalcNumberResult);
    EXPECT_NEAR(v.number, r.number, 1e-9);
  }
  // Plane-rectangular zone 9: none at the origin, a fraction of a degree
  // 50 km away from it.
  EXPECT_NEAR(Eval(*plane.GetDb(KIND_PNT), u"$DegCenterPosGamma", p1).number, 0, 1e-4);
  // At 50 km east near latitude 36 the longitude differs from the zone's meridian by about 0.56
  // degrees; times the sine of the latitude that is about 0.33, well inside the bounds. The sign
  // is left open.
  const int east = b.Pnt(50000, 50000);
  const Value gamma = Eval(*plane.GetDb(KIND_PNT), u"$DegCenterPosGamma", east);
  EXPECT_GT(std::fabs(gamma.number), 0.01);
  EXPECT_LT(std::fabs(gamma.number), 1);
}

TEST(KvtLayerCalcVars, DimensionSubtractsChildren) {
  KvtLayer plane;
  SetFrame(plane, 1, 9);
  LayerBuilder b(plane);
  const int outer = b.Pol({b.Arc(SquareRing(0, 100, 30))});
  const int inner = b.Pol({b.Arc(SquareRing(10, 110, 10))}, outer);
  // A polygon without children keeps its whole area, 10 * 10 = 100.
  const Value lone = Eval(*plane.GetDb(KIND_POL), u"$Dimension", inner);
  EXPECT_NEAR(lone.number, 100, 1e-9);
  const _POL* o = plane.GetPol(outer);
  const Value holed = Eval(*plane.GetDb(KIND_POL), u"$Dimension", outer);
  // The outer square covers 30 * 30 = 900. With the child recorded in nPCH its 100 comes off and
  // 800 is expected; with no child recorded the full 900 is.
  EXPECT_NEAR(holed.number, 900 - (o->nPCH > 0 ? 100 : 0), 1e-9);
}

TEST(KvtLayerCalcVars, LinkFunctionsReadNeighbourRecords) {
  KvtLayer plane;
  SetFrame(plane, 1, 9);
  LayerBuilder b(plane);
  const int arc = b.Arc({{0, 0, 0}, {10, 0, 0}});
  const int ring = b.Arc(SquareRing(100, 100, 10));
  const int pol = b.Pol({ring});
  const int n1 = plane.GetArc(arc)->N1, n2 = plane.GetArc(arc)->N2;
  KvtDb& nodes = *plane.GetDb(KIND_NODE);
  const int nodeName = AddNamedField(nodes, kFtString, u"Name", 0, 16);
  const int nodeCode = AddNamedField(nodes, kFtInteger, u"Code", 0, 16);
  nodes.SetText(nodeName, n1, u"start");
  nodes.SetText(nodeName, n2, u"end");
  // Code is filled on the end node alone. Fetched through ArcNode2 it arrives both as the text
  // "42" and as the number 42, while text fields leave the number at 0.
  nodes.SetInt(nodeCode, n2, 42);
  KvtDb& arcs = *plane.GetDb(KIND_ARC);
  const int arcName = AddNamedField(arcs, kFtString, u"Name", 0, 16);
  arcs.SetText(arcName, arc, u"road");
  KvtDb& pols = *plane.GetDb(KIND_POL);
  const int polName = AddNamedField(pols, kFtString, u"Name", 0, 16);
  pols.SetText(polName, pol, u"block");
  const _ARC* r = plane.GetArc(ring);
  // Which side of the ring the polygon lies on depends on the ring's direction, so it is read from
  // the arc. The rows then expect "block" on that side and empty text on the other.
  const bool right = r->RA == pol;

  // Field names match without regard to case ('name' finds Name), and an unknown one gives empty
  // text and 0. NodeArc takes 0 for arcs that start at the node and 1 for arcs that end there.
  struct Row {
    KvtDb* table;
    int record;
    const char16_t* definition;
    const char16_t* text;
    double number;
  } rows[] = {
      {&arcs, arc, u"ArcNode1('Name', 1)", u"start", 0},
      {&arcs, arc, u"ArcNode2('name', 1)", u"end", 0},
      {&arcs, arc, u"ArcNode2('Code', 1)", u"42", 42},
      {&arcs, arc, u"ArcNode1('Missing', 1)", u"", 0},
      {&nodes, n1, u"NodeArc(0, 'Name', 1)", u"road", 0},
      {&nodes, n1, u"NodeArc(1, 'Name', 1)", u"", 0},  // only arcs start here
      {&nodes, n2, u"NodeArc(1, 'Name', 1)", u"road", 0},
      {&arcs, ring, right ? u"RPolAttr('Name', 1)" : u"LPolAttr('Name', 1)", u"block", 0},
      {&arcs, ring, right ? u"LPolAttr('Name', 1)" : u"RPolAttr('Name', 1)", u"", 0},
      {&nodes, n1, u"ArcNode1('Name', 1)", u"", 0},  // arc tables only
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(Narrow(row.definition));
    const Read v = EvalRead(*row.table, row.definition, row.record);
    // A missing field, a missing neighbour or the wrong kind of table must read as empty, not as
    // an evaluation error.
    EXPECT_NE(v.kind, kCalcFail);
    EXPECT_EQ(v.text, row.text);
    EXPECT_EQ(v.number, row.number);
  }
  // Done last, because the rows above need the arc. Once it is deleted, the name of its start node
  // can no longer be reached through its record.
  b.Delete(KIND_ARC, arc);
  const Read dead = EvalRead(arcs, u"ArcNode1('Name', 1)", arc);
  EXPECT_EQ(dead.text, u"");
}

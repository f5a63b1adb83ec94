/*
 * Feeds GeoJSON and TopoJSON text or files to GeoJsonReader and checks the KvtLayer that comes
 * out: element counts, coordinates, field names and kinds, parents of holes, and refusals with
 * their error texts. Short documents are put together by string helpers and go through Read(),
 * while tests that need the reader itself, or a real file, call ImportText() or Import() and then
 * TakeLayer(). A second group lets ogr2ogr or ogrinfo read the same file and compares the results,
 * so those tests need the GDAL tools installed. Others set small caps through the process-wide
 * settings target and put it back afterwards, or measure memory in a forked child. Element ids and
 * table rows count from 1 throughout, while vertices, fields and rows of GDAL output count from 0.
 */
#include "shape/json/GeoJsonReader.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <fstream>
#include <sstream>
#include <string>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "layer/KvtLayer.h"
#include "shape/kml/KmlReader.h"
#include "tests/coord/ToolRunner.h"
#include "tests/support/RoadPlanted.h"
#include "tests/support/TestDataPath.h"
#include "util/HxArray.h"
#include "util/HxConf.h"
#include "util/HxProgress.h"
#include "util/HxWideText.h"

namespace {

// Imports the text under a fixed name and checks the return code against `expect`, so a test of a
// refusal passes 0. The error text is fetched before the layer is taken, and the layer is handed
// over whatever the code was, which lets callers check that a failed import leaves a null pointer.
// The reader dies on return; a test that needs it afterwards has to make its own.
std::unique_ptr<KvtLayer> Read(const std::string& json, std::u16string* error = nullptr, int expect = 1,
                               HxProgress* progress = nullptr) {
  GeoJsonReader r;
  EXPECT_EQ(r.ImportText(json, u"/data/test.geojson", progress), expect) << json;
  if (error) *error = r.GetErrorText();
  return r.TakeLayer();
}

// Joins the names in field order, so one string comparison checks both which fields exist and
// their order. A null table gives an empty string, as does one without fields.
std::string Names(KvtDb* t) {
  std::string out;
  for (int i = 0; t && i < t->GetFieldCount(); ++i) {
    if (!out.empty()) out += ",";
    out += HxUtf8FromU16(t->GetField(i)->Name);
  }
  return out;
}

std::string Text(KvtLayer& L, int kind, const char16_t* field, int row) {
  KvtDb* t = L.GetDb(kind);
  const int f = t->FindField(field);
  return f < 0 ? "<none>" : HxUtf8FromU16(t->GetTextString(f, row));
}

// The kind of the field, or -1 when there is no field of that name, so that a missing field fails
// the comparison with an expected kind.
int FieldType(KvtLayer& L, int kind, const char16_t* field) {
  KvtDb* t = L.GetDb(kind);
  const int f = t->FindField(field);
  return f < 0 ? -1 : t->GetField(f)->Type;
}

// The features go in verbatim: the caller writes the commas between them, and an empty string
// makes a collection without features.
std::string Collection(const std::string& features) {
  return R"({"type":"FeatureCollection","features":[)" + features + "]}";
}

// Both arguments are raw JSON. An id of "7" therefore becomes the number 7, and a text id would
// have to bring its own quotes; an empty id leaves the member out altogether.
std::string PointFeature(const std::string& props, const std::string& id = "") {
  return R"({"type":"Feature",)" + (id.empty() ? "" : "\"id\":" + id + ",") + R"("properties":)" + props +
         R"(,"geometry":{"type":"Point","coordinates":[139.7,35.6]}})";
}

TEST(GeoJsonReader, OnePointHasAnArcSecondExtentAroundIt) {
  auto L = Read(Collection(PointFeature("{}")));
  ASSERT_TRUE(L);
  EXPECT_EQ(L->GetTableCount(KIND_PNT), 1);
  EXPECT_EQ(L->GetType(), 2);
  EXPECT_EQ(L->GetDatum(), 1);
  // The title is the file name without folder and extension, taken from the name Read() passes;
  // the key below holds that name in full.
  EXPECT_EQ(HxUtf8FromU16(L->GetTitle()), "test");
  EXPECT_EQ(HxUtf8FromU16(L->GetKeyString(u"@GEOJSON")), "/data/test.geojson");
  HxRotRect rr;
  L->GetRotRect(rr);
  // One second of arc is 1/3600 of a degree. The bounds of a lone point have no width or height of
  // their own, so the rectangle must get its size from elsewhere while staying centred on the
  // point.
  EXPECT_NEAR(rr.width, 1.0 / 3600, 1e-12);
  EXPECT_NEAR(rr.height, 1.0 / 3600, 1e-12);
  EXPECT_NEAR(rr.cx, 139.7, 1e-9);
  EXPECT_NEAR(rr.cy, 35.6, 1e-9);
}

TEST(GeoJsonReader, TopoJsonTransformMembersAsGdalReadsThem) {
  // ogrinfo reads the arc [[1,1],[1000,0],[0,1000]] under each transform
  // with these first and last positions: a missing or malformed member is a
  // scale of 1 or a translation of 0, and with neither the arc is not
  // delta-encoded at all.
  struct Case {
    const char* transform;
    double x0, y0, x2, y2;
  } cases[] = {
      {R"({"translate":[130,30]})", 131, 31, 1131, 1031},
      {R"({"scale":[2,3]})", 2, 3, 2002, 3003},
      {R"({"scale":[2],"translate":[1,1]})", 2, 2, 1002, 1002},
      {R"({"scale":[2,3],"translate":"x"})", 2, 3, 2002, 3003},
      {R"({"scale":[2,3,4]})", 1, 1, 0, 1000},
      {R"({})", 1, 1, 0, 1000},
  };
  // With the translation [130,30] the deltas add up to (1,1), (1001,1), (1001,1001), which gives
  // (131,31) first and (1131,1031) last. With neither member usable, as for a scale of three
  // numbers, the last position stays (0,1000) as written.
  for (const Case& c : cases) {
    const std::string text = std::string(R"({"type":"Topology","transform":)") + c.transform +
                             R"(,"arcs":[[[1,1],[1000,0],[0,1000]]],"objects":{"a":{"type":"LineString","arcs":[0]}}})";
    auto L = Read(text);
    ASSERT_TRUE(L) << c.transform;
    ASSERT_EQ(L->GetTableCount(KIND_ARC), 1) << c.transform;
    const _ARC* a = L->GetArc(1);
    ASSERT_EQ(a->nAP, 3) << c.transform;
    // The comparison is exact, which is fine here because every expected value is a whole number a
    // double holds without rounding.
    EXPECT_EQ(a->AP[0].x, c.x0) << c.transform;
    EXPECT_EQ(a->AP[0].y, c.y0) << c.transform;
    EXPECT_EQ(a->AP[2].x, c.x2) << c.transform;
    EXPECT_EQ(a->AP[2].y, c.y2) << c.transform;
  }
}

TEST(GeoJsonReader, ARelativeNameIsTakenAgainstTheCurrentFolder) {
  // As the exports take theirs: GeoJSON and KML read by a name relative to
  // the current folder.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("geojson_rel_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path was = std::filesystem::current_path();
  // The current folder belongs to the whole process, so it is remembered above and put back before
  // the temporary folder is removed; later tests would otherwise start in a folder that is gone.
  std::filesystem::current_path(dir);
  // The stream is a temporary that is destroyed at the end of the statement, so the file is
  // flushed and closed before a reader opens it.
  std::ofstream("p.geojson") << Collection(PointFeature("{}"));
  std::ofstream("p.kml") << R"(<?xml version="1.0" encoding="UTF-8"?><kml xmlns="http://www.opengis.net/kml/2.2">)"
                            R"(<Document><Placemark><name>p</name><Point><coordinates>139.7,35.6</coordinates>)"
                            R"(</Point></Placemark></Document></kml>)";
  GeoJsonReader json;
  EXPECT_EQ(json.Import(u"p.geojson", nullptr), 1) << HxUtf8FromU16(json.GetErrorText());
  KmlReader kml;
  EXPECT_EQ(kml.Read(u"p.kml", nullptr), 1);
  // Open() is a separate way into the KML reader besides Read(), so it gets a reader of its own
  // and must resolve the relative name as well.
  KmlReader kmlOpen;
  EXPECT_EQ(kmlOpen.Open(u"p.kml", nullptr), 1);
  std::filesystem::current_path(was);
  std::filesystem::remove_all(dir);
}

TEST(GeoJsonReader, EpsgCrsGivesAPlaneFrameWithTenUnitExtent) {
  auto L = Read(R"({"type":"FeatureCollection",
    "crs":{"type":"name","properties":{"name":"urn:ogc:def:crs:EPSG::6677"}},
    "features":[{"type":"Feature","properties":{},"geometry":{"type":"Point","coordinates":[-5000,12000]}}]})");
  ASSERT_TRUE(L);
  // A plane frame has type 1, against the type 2 that longitude and latitude get in the first
  // test.
  EXPECT_EQ(L->GetType(), 1);
  EXPECT_EQ(L->GetRectKei(), 9);
  HxRotRect rr;
  L->GetRotRect(rr);
  // The coordinates are metres here, so the lone point gets a box of 10 by 10 units and not one of
  // an arc second.
  EXPECT_NEAR(rr.width, 10, 1e-9);
  EXPECT_NEAR(rr.height, 10, 1e-9);
}

TEST(GeoJsonReader, FieldsComeInDocumentOrderWithTheirKinds) {
  // The members z, a, m are out of alphabetical order on purpose: a reader that walked the object
  // by sorted name would give a, m, z and fail the check of the names below.
  auto L = Read(Collection(PointFeature(
      R"({"name":"Tokyo","n":3,"v":1.5,"ok":true,"tags":["x",2,4294967295],"z":1,"a":2,"m":3,"big":3000000000,"huge":4294967296})")));
  ASSERT_TRUE(L);
  KvtDb* t = L->GetDb(KIND_PNT);
  EXPECT_EQ(Names(t), "name,n,v,ok,tags,z,a,m,big,huge");
  EXPECT_EQ(FieldType(*L, KIND_PNT, u"name"), kFtString);
  EXPECT_EQ(FieldType(*L, KIND_PNT, u"n"), kFtInteger);
  EXPECT_EQ(FieldType(*L, KIND_PNT, u"v"), kFtReal);
  EXPECT_EQ(FieldType(*L, KIND_PNT, u"ok"), kFtBool);
  EXPECT_EQ(FieldType(*L, KIND_PNT, u"tags"), kFtString);
  // 2^31 .. 2^32-1 and every other whole number of 64 bits: kept whole in a
  // 64-bit integer field (the 32-bit one cannot hold them).
  EXPECT_EQ(FieldType(*L, KIND_PNT, u"big"), kFtInteger64);
  EXPECT_EQ(FieldType(*L, KIND_PNT, u"huge"), kFtInteger64);
  // The array becomes one text with its values joined by blanks, and 4294967295 must keep its
  // digits there although it does not fit a signed 32-bit integer.
  EXPECT_EQ(Text(*L, KIND_PNT, u"tags", 1), "x 2 4294967295");
  EXPECT_EQ(Text(*L, KIND_PNT, u"big", 1), "3000000000");
  EXPECT_EQ(t->GetInt(t->FindField(u"n"), 1), 3);
  EXPECT_EQ(t->GetInt64(t->FindField(u"big"), 1), 3000000000);
  // 4294967296 is 2^32, whose low 32 bits are all zero, so a value cut to 32 bits anywhere on the
  // way would show up as 0.
  EXPECT_EQ(t->GetInt64(t->FindField(u"huge"), 1), 4294967296);
  for (int i = 0; i < t->GetFieldCount(); ++i) EXPECT_EQ(t->GetField(i)->Qdisp, 1) << i;
}

// The names differ in one feature each: a leading "_" or "@" turns Qdisp off, the ending "_url"
// sets kFieldRelation and leaves the field displayed, and "iconUrl", without the underscore, gets
// no such flag.
TEST(GeoJsonReader, FieldFlagsFollowTheName) {
  auto L = Read(Collection(PointFeature(R"({"_color":"#ff0000","homepage_url":"http://x","iconUrl":"http://y","@r":1})")));
  ASSERT_TRUE(L);
  KvtDb* t = L->GetDb(KIND_PNT);
  const auto field = [&](const char16_t* n) { return t->GetField(t->FindField(n)); };
  EXPECT_EQ(field(u"_color")->Qdisp, 0);
  EXPECT_EQ(field(u"@r")->Qdisp, 0);
  EXPECT_EQ(field(u"homepage_url")->Flags & kFieldRelation, kFieldRelation);
  EXPECT_EQ(field(u"homepage_url")->Qdisp, 1);
  EXPECT_EQ(field(u"iconUrl")->Flags & kFieldRelation, 0u);
}

// The feature's own id 7 and the property "ID" with 9 meet in one field, so names are matched
// without regard to case. The field keeps the spelling "id", and the value of the property is the
// one that stays.
TEST(GeoJsonReader, IdAndIdPropertyShareAField) {
  auto L = Read(Collection(PointFeature(R"({"ID":9})", "7")));
  ASSERT_TRUE(L);
  EXPECT_EQ(Names(L->GetDb(KIND_PNT)), "id");
  EXPECT_EQ(Text(*L, KIND_PNT, u"id", 1), "9");
}

// The first value, the number 1, makes an integer field. The text "12" of the second feature does
// not change that kind and is stored converted, as the number 12 in row 2.
TEST(GeoJsonReader, FirstKindMakesTheField) {
  auto L = Read(Collection(PointFeature(R"({"a":1})") + "," + PointFeature(R"({"a":"12"})")));
  ASSERT_TRUE(L);
  EXPECT_EQ(FieldType(*L, KIND_PNT, u"a"), kFtInteger);
  KvtDb* t = L->GetDb(KIND_PNT);
  EXPECT_EQ(t->GetInt(t->FindField(u"a"), 2), 12);
}

// A null, an empty array and an empty object give no value and therefore no field. An object with
// members is flattened to its values without their names, so {"p":1,"q":"r"} reads "1 r".
TEST(GeoJsonReader, NullAndEmptyValuesMakeNoField) {
  auto L = Read(Collection(PointFeature(R"({"n":null,"e":[],"o":{},"k":{"p":1,"q":"r"}})")));
  ASSERT_TRUE(L);
  EXPECT_EQ(Names(L->GetDb(KIND_PNT)), "k");
  EXPECT_EQ(Text(*L, KIND_PNT, u"k", 1), "1 r");
}

TEST(GeoJsonReader, FlattenedTextForms) {
  // Whole numbers keep their plain form, while a real is written with 14 decimals.
  EXPECT_EQ(HxUtf8FromU16(GeoJsonReader::FlattenJsonText(R"([1,2.5,"a"])")), "1 2.50000000000000 a");
  EXPECT_EQ(HxUtf8FromU16(GeoJsonReader::FlattenJsonText(R"([true,[false,null,"b"]])")), "true false  b");  // null adds an empty text
}

// One document with one feature for each shape and some spoilt parts: positions that are no number
// pair, an empty ring, an empty collection and a line of one position. These must be passed over
// without failing the import or losing their neighbours.
TEST(GeoJsonReader, GeometryKinds) {
  const std::string g = Collection(R"(
    {"type":"Feature","properties":{"k":"ml1"},"geometry":{"type":"MultiLineString","coordinates":[[[0,0],[1,1]]]}},
    {"type":"Feature","properties":{"k":"mp"},"geometry":{"type":"MultiPoint","coordinates":[[0,0],[1,1],"x",[2]]}},
    {"type":"Feature","properties":{"k":"pol"},"geometry":{"type":"Polygon","coordinates":[
        [[0,0],[0,10],[10,10],[10,0],[0,0]], [], [[2,2],[2,3],[3,3],[2,2]], [[5,5],[5,6],[6,6],[5,5]]]}},
    {"type":"Feature","properties":{"k":"gc"},"geometry":{"type":"GeometryCollection","geometries":[]}},
    {"type":"Feature","properties":{"k":"ls1"},"geometry":{"type":"LineString","coordinates":[[0,0]]}})");
  auto L = Read(g);
  ASSERT_TRUE(L);
  // The empty ring between the outer ring and the first hole makes no arc, and neither does the
  // LineString of a single position: 1 line + 3 rings = 4.
  EXPECT_EQ(L->GetTableCount(KIND_ARC), 4);  // one line, three rings
  // Of the four entries of the MultiPoint, "x" is no position and [2] has no y, so two points
  // remain and form the union checked below.
  EXPECT_EQ(L->GetTableCount(KIND_PNT), 2);
  HxArray<int> members;
  EXPECT_EQ(L->GetUnionMembers(KIND_ARC, 1, members), 1);  // a union of one arc in GeoJSON
  // The array is emptied before it is used again, so that the members of the arc union do not mix
  // with those of the point union.
  members.SetSize(0);
  EXPECT_EQ(L->GetUnionMembers(KIND_PNT, 1, members), 2);
  ASSERT_EQ(L->GetTableCount(KIND_POL), 3);
  // PAR 0 marks an outer polygon. Each hole is a polygon with an id of its own whose PAR is the id
  // of the outer one, here 1, and bit 8 of its Flag is set.
  EXPECT_EQ(L->GetPol(1, 1)->PAR, 0);
  for (int hole : {2, 3}) {
    EXPECT_EQ(L->GetPol(hole, 1)->PAR, 1);
    EXPECT_EQ(L->GetPol(hole, 1)->Flag & 8, 8u);
  }
  EXPECT_EQ(Text(*L, KIND_POL, u"k", 1), "pol");
  // The attributes stand in the row of the outer polygon; the row of the hole has an empty cell.
  EXPECT_EQ(Text(*L, KIND_POL, u"k", 2), "");
  EXPECT_EQ(Text(*L, KIND_ARC, u"k", 1), "ml1");
}

TEST(GeoJsonReader, TopologyArcsReferencesAndTransform) {
  // Unequal scales, as topojson quantises non-square bounds: arc 0
  // (2,4),(1,1) decodes to (101,201),(101.5,201.25); arc 1 (2,4),(1,0),(-1,-1)
  // to (101,201),(101.5,201),(101,200.75).
  const std::string topo = R"({"type":"Topology","objects":{"o":{"type":"GeometryCollection","geometries":[
      {"type":"LineString","arcs":[-1],"properties":{"name":"back"}},
      {"type":"Polygon","arcs":[[0,-2]],"properties":{"name":"ring"}},
      {"type":"Point","coordinates":[4,8],"properties":{"name":"pt"}},
      {"type":"MultiLineString","arcs":[[0]],"properties":{"name":"one"}}]}},
    "arcs":[[[2,4],[1,1]],[[2,4],[1,0],[-1,-1]]],
    "transform":{"scale":[0.5,0.25],"translate":[100,200]}})";
  // AppendArc() is a method of the reader, so this test keeps its reader instead of going through
  // Read(). The arcs are queried before TakeLayer().
  GeoJsonReader r;
  ASSERT_EQ(r.ImportText(topo, u"t.topojson", nullptr), 1);
  std::vector<_FPOINT> pts;
  EXPECT_EQ(r.AppendArc(0, pts), 2);
  ASSERT_EQ(pts.size(), 2u);
  EXPECT_DOUBLE_EQ(pts[0].x, 101);
  EXPECT_DOUBLE_EQ(pts[0].y, 201);
  EXPECT_DOUBLE_EQ(pts[1].x, 101.5);
  EXPECT_DOUBLE_EQ(pts[1].y, 201.25);
  // A negative index n means arc -n-1 run backwards, so -1 is arc 0 and -2 is arc 1. The result
  // counts the arc's three positions, yet the list grows by two: the junction is taken as shared
  // by its place, not by its value, since (101,200.75) differs from the (101.5,201.25) already
  // there.
  EXPECT_EQ(r.AppendArc(-2, pts), 3);  // arc 1 backwards, the shared vertex once
  ASSERT_EQ(pts.size(), 4u);
  EXPECT_DOUBLE_EQ(pts[2].x, 101.5);
  EXPECT_DOUBLE_EQ(pts[2].y, 201);
  EXPECT_DOUBLE_EQ(pts[3].x, 101);
  EXPECT_DOUBLE_EQ(pts[3].y, 201);
  // The topology has the arcs 0 and 1, so an index of 7 appends nothing and reports 0.
  EXPECT_EQ(r.AppendArc(7, pts), 0);
  auto L = r.TakeLayer();
  ASSERT_TRUE(L);
  // The two arcs of the topology are stored once each, although arc 0 is named by two lines and by
  // the ring.
  ASSERT_EQ(L->GetTableCount(KIND_ARC), 2);
  ASSERT_EQ(L->GetTableCount(KIND_POL), 1);
  const _POL* p = L->GetPol(1, 1);
  ASSERT_EQ(p->nPBA, 2);
  // The ring [0, -2]: arc 1 forwards, arc 2 backwards (the stored list may run reversed).
  EXPECT_EQ(std::abs(p->PBA[0]) + std::abs(p->PBA[1]), 3);
  // A product below zero means the two references have opposite signs, whichever way round the
  // ring is stored.
  EXPECT_EQ(p->PBA[0] * p->PBA[1] < 0, true);
  // -1 refers to arc 0; the MultiLineString of one line makes no union and writes last.
  EXPECT_EQ(Text(*L, KIND_ARC, u"name", 1), "one");
  EXPECT_EQ(Text(*L, KIND_POL, u"name", 1), "ring");
  HxArray<int> members;
  // This differs from GeoJSON, where a MultiLineString of one line does make a union of one arc
  // (see GeometryKinds).
  EXPECT_EQ(L->GetUnionMembers(KIND_ARC, 1, members), 0);
  // A position of "coordinates" takes the transform too, without deltas.
  ASSERT_EQ(L->GetTableCount(KIND_PNT), 1);
  // [4,8] gives 4 * 0.5 + 100 = 102 and 8 * 0.25 + 200 = 202.
  EXPECT_DOUBLE_EQ(L->GetPnt(1)->GetP().x, 102);
  EXPECT_DOUBLE_EQ(L->GetPnt(1)->GetP().y, 202);
  // The tolerance is the larger of the two scales.
  EXPECT_DOUBLE_EQ(L->GetEpsilon(), 0.5);
  EXPECT_EQ(L->IsEpsilonFixed(), 1);
  // The larger scale stands once on y and once on x, so a tolerance taken from a fixed axis would
  // fail one of the two.
  for (const char* scale : {"[0.25,0.5]", "[0.5,0.25]"}) {
    GeoJsonReader other;
    ASSERT_EQ(other.ImportText(std::string(R"({"type":"Topology","arcs":[[[0,0],[4,4]]],"transform":{"scale":)") +
                                   scale + R"(,"translate":[0,0]},"objects":{"l":{"type":"LineString","arcs":[0]}}})",
                               u"s.topojson", nullptr),
              1);
    EXPECT_DOUBLE_EQ(other.TakeLayer()->GetEpsilon(), 0.5) << scale;
  }
}

TEST(GeoJsonReader, TopologyWithoutTransformTakesArcsAsWritten) {
  // The type is written in lower case here and is still recognised. The -2 in the MultiLineString
  // runs arc 1 backwards.
  const std::string topo = R"({"type":"topology","arcs":[[[2,4],[1,1]],[[1,1],[0,0]]],
    "objects":{"b":{"type":"LineString","arcs":[0],"zz":1,"aa":"x","u":3000000000},
               "a":{"type":"MultiLineString","arcs":[[0],[-2]]}}})";
  GeoJsonReader r;
  ASSERT_EQ(r.ImportText(topo, u"t.topojson", nullptr), 1);
  std::vector<_FPOINT> pts;
  // Read as deltas the second position would be (2+1, 4+1) = (3,5); without a transform it stays
  // (1,1).
  r.AppendArc(0, pts);
  EXPECT_DOUBLE_EQ(pts[1].x, 1);
  EXPECT_DOUBLE_EQ(pts[1].y, 1);
  auto L = r.TakeLayer();
  ASSERT_TRUE(L);
  // Own scalar members from the last name to the first; no unsigned value.
  // Then the name of the object each geometry stands under.
  EXPECT_EQ(Names(L->GetDb(KIND_ARC)), "zz,aa,@Object");
  HxArray<int> members;
  EXPECT_EQ(L->GetUnionMembers(KIND_ARC, 1, members), 2);  // a MultiLineString of two lines
}

// "objects" comes first in the text, but the feature still has to get point 1 and the object's
// geometry point 2, so the order of the layer does not follow the order of these two members.
TEST(GeoJsonReader, FeaturesComeBeforeObjects) {
  const std::string doc = R"({"type":"Topology","objects":{"o":{"type":"GeometryCollection","geometries":[
      {"type":"Point","coordinates":[5,5],"properties":{"from":"objects"}}]}},
    "features":[{"type":"Feature","properties":{"from":"features"},"geometry":{"type":"Point","coordinates":[1,1]}}]})";
  auto L = Read(doc);
  ASSERT_TRUE(L);
  ASSERT_EQ(L->GetTableCount(KIND_PNT), 2);
  EXPECT_EQ(Text(*L, KIND_PNT, u"from", 1), "features");
  EXPECT_EQ(Text(*L, KIND_PNT, u"from", 2), "objects");
}

TEST(GeoJsonReader, CommentsAndTheEndByte) {
  // The hex escape ends at the backslash of the newline, so it stands for the single byte 0x1A.
  // The word after that byte is not JSON and would fail the parse if reading did not stop there.
  // The slashes inside the property must survive, so comments are recognised outside strings only.
  auto L = Read("// a comment\n{\"type\":\"FeatureCollection\", /* block\n comment */ \"features\":[" +
                PointFeature(R"({"s":"a // not a comment"})") + "]}\n\x1A\ngarbage");
  ASSERT_TRUE(L);
  EXPECT_EQ(Text(*L, KIND_PNT, u"s", 1), "a // not a comment");
}

// Two sorts of failure, both returning 0 without a layer. Text that cannot be parsed, or nests too
// deeply, gives an error text; well-formed JSON that merely yields no element, such as an array
// root or an unknown geometry type, leaves it empty. The truncated case is cut after 60
// characters, inside the name "properties" of the feature.
TEST(GeoJsonReader, FailuresKeepNoLayer) {
  struct Case {
    const char* name;
    std::string text;
    bool error;  // an error text is given
  } cases[] = {
      {"truncated", Collection(PointFeature("{}")).substr(0, 60), true},
      {"not json", "{\"type\": nope}", true},
      {"empty collection", Collection(""), false},
      {"single feature", PointFeature("{}"), false},
      {"array root", "[1,2]", false},
      {"unsupported only", Collection(R"({"type":"Feature","geometry":{"type":"Circle","coordinates":[1,2]}})"),
       false},
      {"too deep", std::string(300, '[') + std::string(300, ']'), true},
  };
  for (const Case& c : cases) {
    std::u16string error;
    auto L = Read(c.text, &error, 0);
    EXPECT_FALSE(L) << c.name;
    EXPECT_EQ(!error.empty(), c.error) << c.name << ": " << HxUtf8FromU16(error);
  }
  // The stray x stands on the third line of the text, which pins the line count to start at 1. The
  // column is left open.
  std::u16string error;
  Read("{\n  \"type\": \"FeatureCollection\",\n  \"features\": [ x ]\n}", &error, 0);
  // rfind with position 0 can match at the very start only, so this asks whether the message
  // begins with the place.
  EXPECT_EQ(HxUtf8FromU16(error).rfind("line 3, column ", 0), 0u) << HxUtf8FromU16(error);
}

TEST(GeoJsonReader, TooManyMembersForANameOrderedWalk) {
  std::string doc = R"({"type":"Topology","objects":{"o":{"type":"Point","coordinates":[1,2]})";
  // Together with "o" this makes 10002 members, past the cap of 10000 on an object that is walked
  // in the order of its names.
  for (int i = 0; i < 10001; ++i) doc += ",\"m" + std::to_string(i) + "\":{}";
  doc += "}}";
  std::u16string error;
  EXPECT_FALSE(Read(doc, &error, 0));
  EXPECT_NE(HxUtf8FromU16(error).find("more than 10000 members in the object \"objects\""), std::string::npos)
      << HxUtf8FromU16(error);
  // The root itself is read in document order: any number of members.
  std::string wide = Collection(PointFeature("{}"));
  // Takes off the closing brace so that more members can be added to the root; the brace is put
  // back in the call to Read().
  wide.pop_back();
  for (int i = 0; i < 10001; ++i) wide += ",\"m" + std::to_string(i) + "\":0";
  EXPECT_TRUE(Read(wide + "}"));
}

// A progress sink that asks for a stop, by a return value other than 0, as soon as the reported
// count reaches n. The total passed as the second argument is ignored.
class StopAfter : public HxProgress {
public:
  explicit StopAfter(int n) : m_n(n) {}
  int Step(int done, int) override { return done >= m_n ? 1 : 0; }
  int m_n;
};

// A stop is no failure: the import still returns 1 and gives no null layer. With n = 2 the third
// feature is not read, and the two points before it stay.
TEST(GeoJsonReader, ProgressStopKeepsWhatWasRead) {
  StopAfter stop(2);
  auto L = Read(Collection(PointFeature("{}") + "," + PointFeature("{}") + "," + PointFeature("{}")), nullptr, 1,
                &stop);
  ASSERT_TRUE(L);
  EXPECT_EQ(L->GetTableCount(KIND_PNT), 2);
}

TEST(GeoJsonReader, ImportFromFileAndMissingFile) {
  const auto dir = std::filesystem::temp_directory_path() / ("geojson_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto path = dir / "roads.geojson";
  std::ofstream(path) << Collection(PointFeature("{}"));
  GeoJsonReader r;
  EXPECT_EQ(r.Import(HxU16FromUtf8(path.string()), nullptr), 1);
  auto L = r.TakeLayer();
  ASSERT_TRUE(L);
  EXPECT_EQ(HxUtf8FromU16(L->GetTitle()), "roads");
  // TakeLayer() gives the layer away, so a second call on the same reader returns null.
  EXPECT_FALSE(r.TakeLayer());
  GeoJsonReader missing;
  EXPECT_EQ(missing.Import(HxU16FromUtf8((dir / "none.geojson").string()), nullptr), 0);
  EXPECT_NE(HxUtf8FromU16(missing.GetErrorText()).find("cannot be found"), std::string::npos);
  GeoJsonReader ftp;
  EXPECT_EQ(ftp.Import(u"ftp://127.0.0.1/x.geojson", nullptr), 0);
  std::filesystem::remove_all(dir);
}

// ---- GDAL as the judge: the same files read by ogr2ogr into CSV with WKT geometry ----

struct OgrRow {
  // The geometry column is kept apart from the others, which are stored as text under their header
  // names. A null attribute arrives as an empty text.
  std::string wkt;
  std::map<std::string, std::string> values;
};

// CSV rows of ogr2ogr's output (quoted fields, doubled quotes).
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  // Starts with one empty row so that rows.back() is valid from the first character on.
  std::vector<std::vector<std::string>> rows(1);
  std::string cell;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // A doubled quote must be tested before a closing one: "a""b" in quotes gives a"b, and the
      // extra step over i skips the second quote. Commas inside quotes fall through to the text of
      // the cell, which the WKT column relies on, since its vertices are separated by commas.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') cell += '"', ++i;
      else if (c == '"') quoted = false;
      else cell += c;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().push_back(cell), cell.clear();
    } else if (c == '\n') {
      rows.back().push_back(cell), cell.clear();
      // Each newline opens the next row at once, so a text that ends in a newline leaves an empty
      // row behind, removed at the end.
      rows.emplace_back();
    } else if (c != '\r') {
      cell += c;
    }
  }
  // Saves the last cell when the text has no final newline. For "a,b\n" both conditions are false
  // and nothing is added; for "a,b" this adds the b.
  if (!cell.empty() || !rows.back().empty()) rows.back().push_back(cell);
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

// Runs ogr2ogr on one layer and returns its features in the order of the output, keyed by the
// header line. For GeoJSON the callers pass the file name without extension as the layer name, for
// TopoJSON the name of the object. A failed run is reported but does not end the test; the
// caller's check of the row count then does.
std::vector<OgrRow> OgrRead(const std::string& path, const std::string& layerName) {
  bool ok = false;
  const std::string out = RunTool({"ogr2ogr", "-f", "CSV", "/vsistdout/", path, layerName, "-lco", "GEOMETRY=AS_WKT"},
                                  "", ok);
  EXPECT_TRUE(ok) << out;
  const auto rows = ParseCsv(out);
  std::vector<OgrRow> result;
  if (rows.empty()) return result;
  for (size_t r = 1; r < rows.size(); ++r) {
    OgrRow row;
    // Bounded by both rows, so a short row simply lacks the last keys. The tests read values with
    // at(), which throws for a missing key instead of passing silently.
    for (size_t c = 0; c < rows[0].size() && c < rows[r].size(); ++c) {
      if (rows[0][c] == "WKT") row.wkt = rows[r][c];
      else row.values[rows[0][c]] = rows[r][c];
    }
    result.push_back(std::move(row));
  }
  return result;
}

// Turns every character that cannot belong to a number into a blank and splits on blanks, so
// "POINT (141.5 38.5)" gives {141.5, 38.5}. The order is that of the text: x, y, x, y.
std::vector<double> Numbers(const std::string& wkt) {
  std::vector<double> out;
  std::string cleaned;
  for (char c : wkt) cleaned += (std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == 'e') ? c : ' ';
  std::istringstream in(cleaned);
  std::string tok;
  // The letter e is kept for exponents, so one standing alone can be left over from a word;
  // std::stod would throw on it.
  while (in >> tok)
    if (tok != "e") out.push_back(std::stod(tok));
  return out;
}

// Every x, y of a polygon in our layer: outer ring then holes, each ring as
// its arcs give it (closed arcs, one per ring here).
std::vector<double> PolygonNumbers(KvtLayer& L, int id) {
  std::vector<double> out;
  std::vector<int> rings{id};
  const _POL* p = L.GetPol(id, 1);
  // PCH lists the ids of the polygon's children, which are its holes.
  for (int i = 0; i < p->nPCH; ++i) rings.push_back(p->PCH[i]);
  for (int r : rings) {
    const _POL* q = L.GetPol(r, 1);
    for (int k = 0; k < q->nPBA; ++k) {
      // The sign of an entry in PBA gives the direction of the arc and its absolute value the
      // arc's id. The direction can be dropped here because the numbers are sorted before they are
      // compared.
      const _ARC* a = L.GetArc(std::abs(q->PBA[k]), 1);
      for (int v = 0; v < a->nAP; ++v) out.push_back(a->AP[v].x), out.push_back(a->AP[v].y);
    }
  }
  return out;
}

// Compares coordinate sets as sorted multisets (ring start and direction may differ).
void ExpectSameNumbers(std::vector<double> a, std::vector<double> b, const std::string& what) {
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  ASSERT_EQ(a.size(), b.size()) << what;
  for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 1e-9) << what << " #" << i;
}

// The decimals go down to 1e-9 degrees, as in 141.000000001, which is also the tolerance of the
// comparison.
TEST(GeoJsonReader, GdalReadsTheSameFeatures) {
  ASSERT_TRUE(ToolAvailable("ogr2ogr")) << "gdal-bin is needed";
  const auto dir = std::filesystem::temp_directory_path() / ("geojson_ogr_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto path = (dir / "cases.geojson").string();
  std::ofstream(path) << Collection(R"(
    {"type":"Feature","properties":{"name":"hole","n":1,"v":null},"geometry":{"type":"Polygon","coordinates":[
        [[139.0,35.0],[139.0,35.5],[139.5,35.5],[139.5,35.0],[139.0,35.0]],
        [[139.1,35.1],[139.1,35.2],[139.2,35.2],[139.1,35.1]]]}},
    {"type":"Feature","properties":{"name":"poly2","n":2,"v":2.25},"geometry":{"type":"Polygon","coordinates":[
        [[140.123456789,36.987654321],[140.2,36.9],[140.3,37.1],[140.123456789,36.987654321]]]}},
    {"type":"Feature","properties":{"name":"pt","n":3,"v":-0.5},"geometry":{"type":"Point","coordinates":[141.000000001,38.5]}})");
  const std::vector<OgrRow> ogr = OgrRead(path, "cases");
  GeoJsonReader r;
  ASSERT_EQ(r.Import(HxU16FromUtf8(path), nullptr), 1);
  auto L = r.TakeLayer();
  ASSERT_TRUE(L);
  ASSERT_EQ(ogr.size(), 3u);
  // Polygons: GDAL's first two rows, our outer polygons 1 and 3 (2 is the hole).
  std::vector<int> outers;
  for (int i = 1; i <= L->GetTableCount(KIND_POL); ++i)
    if (L->GetPol(i, 1)->PAR == 0) outers.push_back(i);
  ASSERT_EQ(outers.size(), 2u);
  // Row i of GDAL and outers[i] are the same feature because both sides keep the order of the
  // file. Both also keep the closing vertex of a ring, so the counts agree without trimming.
  for (size_t i = 0; i < 2; ++i) {
    ExpectSameNumbers(PolygonNumbers(*L, outers[i]), Numbers(ogr[i].wkt), ogr[i].wkt);
    EXPECT_EQ(Text(*L, KIND_POL, u"name", outers[i]), ogr[i].values.at("name"));
    EXPECT_EQ(Text(*L, KIND_POL, u"n", outers[i]), ogr[i].values.at("n"));
  }
  EXPECT_EQ(ogr[0].values.at("v"), "");  // null: no value on either side
  // Compared as numbers, since the two sides may write the same real with different digits.
  EXPECT_EQ(std::stod(ogr[1].values.at("v")), L->GetDb(KIND_POL)->GetDouble(L->GetDb(KIND_POL)->FindField(u"v"), outers[1]));
  ASSERT_EQ(L->GetTableCount(KIND_PNT), 1);
  const _FPOINT p = L->GetPnt(1, 1)->GetP();
  ExpectSameNumbers({p.x, p.y}, Numbers(ogr[2].wkt), ogr[2].wkt);
  EXPECT_EQ(Text(*L, KIND_PNT, u"name", 1), "pt");
  std::filesystem::remove_all(dir);
}

TEST(GeoJsonReader, WholeNumbersAroundTheIntegerEdgesAreKeptAsGdalReadsThem) {
  // Whole numbers about 2^31, 2^32, -3e9, 2^53 and the 64-bit ends, each
  // the first value of a field of its own ("f<i>": the field takes its kind)
  // and the second value of a field whose first is 1 ("g<i>": the 32-bit
  // field widens for it). GDAL's reading of the same file is the judge.
  ASSERT_TRUE(ToolAvailable("ogr2ogr")) << "gdal-bin is needed";
  const char* values[] = {"2147483647",          "2147483648",           "-2147483648",          "-2147483649",
                          "4294967295",          "4294967296",           "4294967297",           "-3000000000",
                          "-4294967296",         "-4294967297",          "9007199254740992",     "9007199254740993",
                          "-9007199254740993",   "1099511627776",        "9223372036854775807",  "-9223372036854775808"};
  const size_t n = std::size(values);
  std::string first;
  for (size_t i = 0; i < n; ++i)
    first += ",\"f" + std::to_string(i) + "\":" + values[i] + ",\"g" + std::to_string(i) + "\":1";
  std::string features = PointFeature("{\"row\":0" + first + "}");
  // Feature i + 1 carries g<i> alone, so each g field sees its 1 first and its large value later,
  // and the other cells of that row stay empty.
  for (size_t i = 0; i < n; ++i)
    features += "," + PointFeature("{\"row\":" + std::to_string(i + 1) + ",\"g" + std::to_string(i) + "\":" +
                                   values[i] + "}");
  const auto dir = std::filesystem::temp_directory_path() / ("geojson_int_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto path = (dir / "ints.geojson").string();
  std::ofstream(path) << Collection(features);
  const std::vector<OgrRow> ogr = OgrRead(path, "ints");
  GeoJsonReader r;
  ASSERT_EQ(r.Import(HxU16FromUtf8(path), nullptr), 1);
  auto L = r.TakeLayer();
  ASSERT_TRUE(L);
  ASSERT_EQ(ogr.size(), n + 1);
  ASSERT_EQ(L->GetTableCount(KIND_PNT), static_cast<int>(n + 1));
  for (size_t i = 0; i < n; ++i) {
    const std::string f = "f" + std::to_string(i), g = "g" + std::to_string(i);
    // Checks GDAL's output against the literal first. 9007199254740993 is 2^53 + 1, which a double
    // cannot hold, so a judge that went through doubles would be caught here.
    EXPECT_EQ(ogr[0].values.at(f), values[i]);  // the judge keeps it
    EXPECT_EQ(ogr[i + 1].values.at(g), values[i]);
    EXPECT_EQ(Text(*L, KIND_PNT, HxU16FromUtf8(f).c_str(), 1), ogr[0].values.at(f)) << f;
    // The 1 stored before the field was widened must still read as 1 afterwards.
    EXPECT_EQ(Text(*L, KIND_PNT, HxU16FromUtf8(g).c_str(), 1), ogr[0].values.at(g)) << g;
    // The same feature has index i + 1 in GDAL's rows, which count from 0, and row i + 2 in the
    // layer, which counts from 1.
    EXPECT_EQ(Text(*L, KIND_PNT, HxU16FromUtf8(g).c_str(), static_cast<int>(i + 2)), ogr[i + 1].values.at(g)) << g;
    // Entries 0 and 2 are 2^31 - 1 and -2^31, the ends of the 32-bit range and the only values of
    // the list that fit it.
    EXPECT_EQ(FieldType(*L, KIND_PNT, HxU16FromUtf8(f).c_str()), i == 0 || i == 2 ? kFtInteger : kFtInteger64) << f;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// Every x, y of the arcs of a polygon's boundary, without the repeated
// shared vertices (a multiset compared after sorting).
std::vector<double> RingNumbers(KvtLayer& L, int id) {
  std::vector<double> out;
  const _POL* p = L.GetPol(id, 1);
  for (int k = 0; k < p->nPBA; ++k) {
    const _ARC* a = L.GetArc(std::abs(p->PBA[k]), 1);
    // In the ring's direction, each arc's last vertex left to the next arc.
    for (int v = 0; v + 1 < a->nAP; ++v) {
      // For a negative reference v = 0 picks the last vertex, v = 1 the one before it, and so on.
      // The vertex left out is then the arc's first stored one, which is the last in the direction
      // of the ring.
      const _FPOINT& q = p->PBA[k] > 0 ? a->AP[v] : a->AP[a->nAP - 1 - v];
      out.push_back(q.x), out.push_back(q.y);
    }
  }
  return out;
}

std::vector<double> WktRingNumbers(const std::string& wkt) {
  // The closing vertex of a WKT ring repeats its first: drop it.
  std::vector<double> n = Numbers(wkt);
  // Drops one x and one y: a square written with five positions goes from 10 numbers to 8, which
  // matches RingNumbers(). The size check keeps short input from being cut below zero.
  if (n.size() >= 4) n.resize(n.size() - 2);
  return n;
}

TEST(GeoJsonReader, GdalAssemblesTheSameTopologies) {
  ASSERT_TRUE(ToolAvailable("ogr2ogr")) << "gdal-bin is needed";
  const auto dir = std::filesystem::temp_directory_path() / ("topojson_ogr_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // Two squares sharing the arc 1; quantised (delta-encoded) and not.
  const std::string objects = R"("objects":{"areas":{"type":"GeometryCollection","geometries":[
      {"type":"Polygon","arcs":[[0,1]],"properties":{"name":"west","n":1}},
      {"type":"Polygon","arcs":[[2,-2]],"properties":{"name":"east","n":2}}]}})";
  struct Case {
    const char* file;
    std::string text;
  } cases[] = {
      {"plain.topojson", R"({"type":"Topology",)" + objects + R"(,"arcs":[
          [[139.5,35.0],[139.0,35.0],[139.0,35.5],[139.5,35.5]],
          [[139.5,35.5],[139.5,35.0]],
          [[139.5,35.5],[140.0,35.5],[140.0,35.0],[139.5,35.0]]]})"},
      // Quantised over a box twice as wide as the raster steps are high.
      {"quantised.topojson", R"({"type":"Topology","transform":{"scale":[0.002,0.001],"translate":[139,35]},)" +
                                 objects + R"(,"arcs":[
          [[250,0],[-250,0],[0,500],[250,0]],
          [[250,500],[0,-500]],
          [[250,500],[250,0],[0,-500],[-250,0]]]})"},
  };
  // Both files describe the same squares. Quantised arc 0 sums to (250,0), (0,0), (0,500),
  // (250,500); with the scale 0.002 by 0.001 and the translation (139,35) that is (139.5,35),
  // (139,35), (139,35.5), (139.5,35.5), as in the plain file.
  for (const Case& c : cases) {
    const std::string path = (dir / c.file).string();
    std::ofstream(path) << c.text;
    const std::vector<OgrRow> ogr = OgrRead(path, "areas");
    GeoJsonReader r;
    ASSERT_EQ(r.Import(HxU16FromUtf8(path), nullptr), 1) << c.file;
    auto L = r.TakeLayer();
    ASSERT_TRUE(L);
    ASSERT_EQ(ogr.size(), 2u) << c.file;
    ASSERT_EQ(L->GetTableCount(KIND_POL), 2) << c.file;
    for (int i = 0; i < 2; ++i) {
      ExpectSameNumbers(RingNumbers(*L, i + 1), WktRingNumbers(ogr[i].wkt), std::string(c.file) + " " + ogr[i].wkt);
      EXPECT_EQ(Text(*L, KIND_POL, u"name", i + 1), ogr[i].values.at("name")) << c.file;
      EXPECT_EQ(Text(*L, KIND_POL, u"n", i + 1), ogr[i].values.at("n")) << c.file;
    }
    // The shared arc has both squares on its sides.
    const _ARC* shared = L->GetArc(2, 1);
    EXPECT_TRUE((shared->LA == 1 && shared->RA == 2) || (shared->LA == 2 && shared->RA == 1)) << c.file;
  }
  std::filesystem::remove_all(dir);
}

// Polygons whose rings OGR drops (an arc and its own reverse, a one-arc ring
// that does not close, each fewer than four positions once closed; rings
// nested a level too deep) and an arc no geometry names: what OGR reads,
// our layer holds, and nothing more. Judged by ogr2ogr: the box of every
// vertex of our arcs against OGR's geometries', and the polygon parts.
TEST(GeoJsonReader, TopologyGeometriesOgrDropsLeaveNoArcsBehind) {
  ASSERT_TRUE(ToolAvailable("ogr2ogr")) << "gdal-bin is needed";
  const auto dir = std::filesystem::temp_directory_path() / ("topojson_dropped_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // Kept by every case as arc 1, so the import always has a polygon to return and the box is not
  // empty. It lies away from arc 0, so vertices of a dropped arc 0 left in the layer would widen
  // the box.
  const std::string triangle = R"([[20,0],[30,0],[30,10],[20,0]])";
  // The geometry under test uses arc 0, and the triangle is always appended as arc 1. The head
  // goes in front of "arcs" verbatim and has to bring its own trailing comma.
  const auto topology = [&](const std::string& arc, const std::string& geometries, const std::string& head = "") {
    return R"({"type":"Topology",)" + head + R"("arcs":[)" + arc + "," + triangle +
           R"(],"objects":{"o":{"type":"GeometryCollection","geometries":[)" + geometries + "]}}}";
  };
  const std::string kept = R"({"type":"Polygon","arcs":[[1]]})";
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"an arc and its own reverse", topology("[[0,0],[10,5]]", R"({"type":"Polygon","arcs":[[0,-1]]},)" + kept)},
      {"a one-arc ring that does not close", topology("[[0,0],[10,5]]", R"({"type":"Polygon","arcs":[[0]]},)" + kept)},
      {"a Polygon's rings nested like a MultiPolygon's",
       topology("[[0,0],[10,0],[10,10],[0,0]]", R"({"type":"Polygon","arcs":[[[0]]]},)" + kept)},
      {"a MultiPolygon part of an arc and its reverse, quantised",
       topology("[[0,0],[4,2]]", R"({"type":"MultiPolygon","arcs":[[[0,-1]],[[1]]]})",
                R"("transform":{"scale":[0.5,0.5],"translate":[100,0]},)")},
      {"an arc no geometry names", topology("[[0,0],[10,0],[10,10],[0,0]]", kept)},
      {"a ring OGR closes and keeps", topology("[[0,0],[10,0],[10,10]]", R"({"type":"Polygon","arcs":[[0]]},)" + kept)},
  };
  // In the quantised case the triangle is read as deltas too: (20,0), (50,0), (80,10), (100,10),
  // scaled by 0.5 and moved by 100 in x. The expected box there is 110 to 150 by 0 to 5, not that
  // of the plain triangle.
  for (const Case& c : cases) {
    const std::string path = (dir / "t.topojson").string();
    std::ofstream(path, std::ios::trunc) << c.text;
    // An inside-out box: the first vertex replaces all four bounds, and a side without vertices
    // stays infinite and fails against one that has some.
    double x1 = HUGE_VAL, y1 = HUGE_VAL, x2 = -HUGE_VAL, y2 = -HUGE_VAL;
    int ogrParts = 0;
    for (const OgrRow& row : OgrRead(path, "o")) {
      const std::vector<double> n = Numbers(row.wkt);
      for (size_t k = 0; k + 1 < n.size(); k += 2)
        x1 = std::min(x1, n[k]), x2 = std::max(x2, n[k]), y1 = std::min(y1, n[k + 1]), y2 = std::max(y2, n[k + 1]);
      // Each polygon part opens with two brackets, while a hole follows ")," with one. In
      // "MULTIPOLYGON (((" the search resumes two characters on and finds no second pair there, so
      // the first part counts once, and each later part adds one by its own "((".
      for (size_t at = row.wkt.find("(("); at != std::string::npos; at = row.wkt.find("((", at + 2)) ++ogrParts;
    }
    GeoJsonReader r;
    ASSERT_EQ(r.Import(HxU16FromUtf8(path), nullptr), 1) << c.what;
    auto L = r.TakeLayer();
    ASSERT_TRUE(L) << c.what;
    double a1 = HUGE_VAL, b1 = HUGE_VAL, a2 = -HUGE_VAL, b2 = -HUGE_VAL;
    // An id in the range may have no arc behind it, or an arc without vertices; both are passed
    // over so that the box covers what the layer really holds.
    for (int id = 1; id <= L->GetTableCount(KIND_ARC); ++id)
      if (const _ARC* a = L->GetArc(id, 0))
        for (int k = 0; a->AP && k < a->nAP; ++k)
          a1 = std::min(a1, a->AP[k].x), a2 = std::max(a2, a->AP[k].x), b1 = std::min(b1, a->AP[k].y),
          b2 = std::max(b2, a->AP[k].y);
    int parts = 0;
    for (int id = 1; id <= L->GetTableCount(KIND_POL); ++id)
      if (L->IsLive(KIND_POL, id, 0) && !(L->GetPol(id, 1)->Flag & 8)) ++parts;
    EXPECT_EQ(parts, ogrParts) << c.what;
    // Exact comparison is meant: the coordinates are whole or halves, and both readers compute
    // them without rounding.
    EXPECT_EQ(std::vector<double>({a1, b1, a2, b2}), std::vector<double>({x1, y1, x2, y2})) << c.what;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// 18446744073709551615 is 2^64 - 1, which fits an unsigned 64-bit integer but not a signed one, so
// it becomes a real like the still larger numbers. The same digits in quotes keep their form as
// text.
TEST(GeoJsonReader, WholeNumbersBeyondSixtyFourBitsAreReals) {
  auto L = Read(Collection(PointFeature(R"({"u":18446744073709551615,"huge":100000000000000000000,"neg":-99999999999999999999,"s":"100000000000000000000"})")));
  ASSERT_TRUE(L);
  KvtDb* t = L->GetDb(KIND_PNT);
  EXPECT_EQ(FieldType(*L, KIND_PNT, u"u"), kFtReal);
  EXPECT_EQ(FieldType(*L, KIND_PNT, u"huge"), kFtReal);
  EXPECT_DOUBLE_EQ(t->GetDouble(t->FindField(u"huge"), 1), 1e20);
  EXPECT_DOUBLE_EQ(t->GetDouble(t->FindField(u"neg"), 1), -1e20);
  EXPECT_EQ(Text(*L, KIND_PNT, u"s", 1), "100000000000000000000");  // a text stays a text
}

}  // namespace

namespace {

// ---- TopoJSON objects, caps and bounded memory ----

TEST(GeoJsonReader, TopologyObjectsStayApartAsGdalListsThem) {
  const std::string path = KvtTestDataPath("world/countries-110m.json").string();
  bool ok = false;
  const std::string listing = RunTool({"ogrinfo", "-ro", "-q", path}, "", ok);
  ASSERT_TRUE(ok) << listing;
  // "1: countries" or "2: land (Multi Polygon)" per layer.
  std::set<std::string> gdalLayers;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    const size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    // For "2: land (Multi Polygon)" the colon is at 1 and the bracket's blank at 7, so 7 - 1 - 2 =
    // 4 characters from position 3 give "land". A line without a geometry type is taken to its
    // end.
    gdalLayers.insert(line.substr(colon + 2, line.find(" (") == std::string::npos ? std::string::npos
                                                                                   : line.find(" (") - colon - 2));
  }
  EXPECT_EQ(gdalLayers.size(), 2u) << listing;
  GeoJsonReader r;
  ASSERT_EQ(r.Import(HxU16FromUtf8(path), nullptr), 1);
  auto L = r.TakeLayer();
  ASSERT_TRUE(L);
  KvtDb* t = L->GetDb(KIND_POL);
  const int object = t->FindField(u"@Object"), name = t->FindField(u"name");
  ASSERT_GE(object, 0);
  std::set<std::string> ours, countryNames;
  for (int id = 1; id <= L->GetTableCount(KIND_POL); ++id) {
    // Dead ids and holes are passed over, so the sets hold the outer polygons that remain.
    if (!L->IsLive(KIND_POL, id, 0) || (L->GetPol(id, 1)->Flag & 8)) continue;
    const std::string o = HxUtf8FromU16(t->GetTextString(object, id));
    ours.insert(o);
    if (o == "countries") countryNames.insert(HxUtf8FromU16(t->GetTextString(name, id)));
  }
  EXPECT_EQ(ours, gdalLayers);
  // Every country feature GDAL lists is there under its object.
  const auto rows = OgrRead(path, "countries");
  std::set<std::string> gdalNames;
  for (const OgrRow& row : rows) gdalNames.insert(row.values.at("name"));
  // Both sides are sets of names, so a country made of several polygons counts once, as it does in
  // GDAL's single feature.
  EXPECT_EQ(countryNames, gdalNames);
}

TEST(GeoJsonReader, TransformThatOverflowsIsRefused) {
  // The largest double is about 1.8e308. The second position (3,4) therefore overflows to infinity
  // in x and y under the first scale, and in y alone under the second, so both axes have to be
  // checked.
  for (const char* scale : {"[1e308,1e308]", "[1,1e308]"}) {
    const std::string topo = std::string(R"({"type":"Topology","transform":{"scale":)") + scale +
                             R"(,"translate":[0,0]},"arcs":[[[0,0],[3,4],[1,1]]],
        "objects":{"o":{"type":"LineString","arcs":[0]}}})";
    std::u16string error;
    EXPECT_FALSE(Read(topo, &error, 0)) << scale;
    EXPECT_NE(HxUtf8FromU16(error).find("makes a coordinate of arc 0 infinite"), std::string::npos)
        << HxUtf8FromU16(error);
  }
  // Point coordinates of a Topology go through the transform too.
  std::u16string error;
  EXPECT_FALSE(Read(R"({"type":"Topology","transform":{"scale":[1e308,1],"translate":[1e308,0]},
      "objects":{"o":{"type":"GeometryCollection","geometries":[{"type":"Point","coordinates":[5,5]}]}}})",
                    &error, 0));
  EXPECT_NE(HxUtf8FromU16(error).find("infinite or not a number"), std::string::npos) << HxUtf8FromU16(error);
}

TEST(GeoJsonReader, CapsNameThemselvesAndTheirPlace) {
  std::u16string error;
  EXPECT_FALSE(Read("{\"type\":\"FeatureCollection\",\n\"features\":" + std::string(300, '[') + std::string(300, ']') +
                        "}",
                    &error, 0));
  EXPECT_NE(HxUtf8FromU16(error).find("line 2, column "), std::string::npos) << HxUtf8FromU16(error);
  EXPECT_NE(HxUtf8FromU16(error).find("nesting cap"), std::string::npos) << HxUtf8FromU16(error);
  // The size cap, read from the settings.
  const auto dir = std::filesystem::temp_directory_path() / ("geojson_cap_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto path = dir / "big.geojson";
  // The JSON is complete and small; the blanks behind it alone push the file past 1 MB. It would
  // import without the cap.
  std::ofstream(path) << Collection(PointFeature("{}")) << std::string((1 << 20) + 1, ' ');
  const std::string ini = (dir / "cap.ini").string();
  std::ofstream(ini) << "[GeoJSON]\r\nMaxMB=1\r\n";
  // The settings target holds for the whole process. It is set before the import and cleared right
  // after it, ahead of the checks, so later tests read their usual settings.
  HxConfSetTarget(HxU16FromUtf8(ini).c_str());
  GeoJsonReader r;
  EXPECT_EQ(r.Import(HxU16FromUtf8(path.string()), nullptr), 0);
  HxConfSetTarget(nullptr);
  EXPECT_NE(HxUtf8FromU16(r.GetErrorText()).find("GeoJSON size cap (MaxMB 1)"), std::string::npos)
      << HxUtf8FromU16(r.GetErrorText());
  std::filesystem::remove_all(dir);
}

// A ring of n positions (closed) as GeoJSON coordinates.
std::string RingText(int n) {
  std::string out = "[";
  // Writes n - 1 positions and then [0,0], which repeats the first. RingText(4) is
  // [[0,0],[1,0],[2,0],[0,0]]. The x wraps at 1000 and y counts the wraps.
  for (int i = 0; i + 1 < n; ++i) out += "[" + std::to_string(i % 1000) + "," + std::to_string(i / 1000) + "],";
  return out + "[0,0]]";
}

std::string PolygonFeature(const std::string& rings) {
  return R"({"type":"Feature","properties":{},"geometry":{"type":"Polygon","coordinates":[)" + rings + "]}}";
}

// A TopoJSON topology of the given arcs under one polygon of arc 0 with
// `holes` further rings of arc 0.
std::string TopologyText(const std::string& arcs, int holes) {
  // The first [0] is the outer ring, so `holes` = 3 gives four rings in all, one more hole than
  // the cap of 2 used below allows.
  std::string rings = "[0]";
  for (int i = 0; i < holes; ++i) rings += ",[0]";
  return R"({"type":"Topology","arcs":[)" + arcs + R"(],"objects":{"o":{"type":"Polygon","arcs":[)" + rings + "]}}}";
}

TEST(GeoJsonReader, EveryBuildCapRefusesByName) {
  const auto dir = std::filesystem::temp_directory_path() / ("geojson_caps_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string ini = (dir / "caps.ini").string();
  // The caps are small enough for short documents to reach. They are inclusive: a part of 10
  // positions or a polygon of 2 holes is read, and one more is refused.
  std::ofstream(ini) << "[GeoJSON]\r\nMaxCoordinates=40\r\nMaxPartPositions=10\r\nMaxHoles=2\r\n";
  struct Case {
    const char* name;
    std::string text;
    // Also steers the expected result: null means the import returns 1 with a layer, a text means
    // 0, no layer and this text in the message.
    const char* refusal;  // null: read
  } cases[] = {
      {"a ring at the part cap", Collection(PolygonFeature(RingText(10))), nullptr},
      {"a ring past the part cap", Collection(PolygonFeature(RingText(11))), "(MaxPartPositions 10)"},
      {"a line past the part cap",
       Collection(R"({"type":"Feature","geometry":{"type":"LineString","coordinates":)" + RingText(11) + "}}"),
       "(MaxPartPositions 10)"},
      {"holes at the cap", Collection(PolygonFeature(RingText(4) + "," + RingText(4) + "," + RingText(4))), nullptr},
      {"holes past the cap",
       Collection(PolygonFeature(RingText(4) + "," + RingText(4) + "," + RingText(4) + "," + RingText(4))),
       "(MaxHoles 2)"},
      {"positions past the document cap",
       Collection(PolygonFeature(RingText(10)) + "," + PolygonFeature(RingText(10)) + "," +
                  PolygonFeature(RingText(10)) + "," + PolygonFeature(RingText(10)) + "," + PolygonFeature(RingText(4))),
       "(MaxCoordinates 40)"},
      {"an arc past the part cap", TopologyText(RingText(11), 0), "(MaxPartPositions 10)"},
      {"arcs past the document cap",
       TopologyText(RingText(10) + "," + RingText(10) + "," + RingText(10) + "," + RingText(10) + "," + RingText(4), 0),
       "(MaxCoordinates 40)"},
      {"topology holes past the cap", TopologyText(RingText(4), 3), "(MaxHoles 2)"},
  };
  HxConfSetTarget(HxU16FromUtf8(ini).c_str());
  // The document cap is passed by four rings of 10 and one of 4, 44 positions against 40. No
  // single ring exceeds 10, so the part cap cannot answer first and the message names the right
  // one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string error;
    auto L = Read(c.text, &error, c.refusal ? 0 : 1);
    EXPECT_EQ(L != nullptr, c.refusal == nullptr);
    if (c.refusal)
      EXPECT_NE(HxUtf8FromU16(error).find(std::string("passes the GeoJSON cap ") + c.refusal), std::string::npos)
          << HxUtf8FromU16(error);
  }
  // Must come before the last check, which relies on the built-in cap of 200000 and not on the 10
  // of the settings file.
  HxConfSetTarget(nullptr);
  std::filesystem::remove_all(dir);
  // The default part cap: a ring of 200,001 positions.
  std::u16string error;
  EXPECT_FALSE(Read(Collection(PolygonFeature(RingText(200001))), &error, 0));
  EXPECT_NE(HxUtf8FromU16(error).find("(MaxPartPositions 200000)"), std::string::npos) << HxUtf8FromU16(error);
}

// Resident pages of this process, in bytes.
int64_t ResidentBytes() {
  // The first number of statm is the total size and the second the resident pages; both are read
  // to get at the second.
  std::ifstream in("/proc/self/statm");
  int64_t size = 0, resident = 0;
  in >> size >> resident;
  return resident * ::sysconf(_SC_PAGESIZE);
}

// The growth of the peak resident size while a forked child imports the
// file (so the figure is the import's alone); -1 when the import failed.
int64_t ImportPeakGrowth(const std::string& path, int64_t* elements) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t pid = ::fork();
  // The child reports through the pipe and leaves by _exit(), so neither the exit handlers nor the
  // buffered output inherited from the test process run a second time.
  if (pid == 0) {
    ::close(fds[0]);
    // Freed pages of the parent's earlier work back to the system, and the
    // peak resident size (getrusage's figure) started again from what is left.
    ::malloc_trim(0);
    // On Linux, writing 5 to clear_refs resets the peak resident size to the current one. Without
    // it the peak would include what the parent had reached before the fork.
    std::ofstream("/proc/self/clear_refs") << "5";
    const int64_t base = ResidentBytes();
    // Sent as it stands when the import fails, so the parent sees -1 and no elements.
    int64_t result[2] = {-1, 0};
    GeoJsonReader r;
    if (r.Import(HxU16FromUtf8(path), nullptr) == 1) {
      auto L = r.TakeLayer();
      struct rusage usage {};
      ::getrusage(RUSAGE_SELF, &usage);
      // Linux gives ru_maxrss in units of 1024 bytes, while the base is in bytes.
      result[0] = static_cast<int64_t>(usage.ru_maxrss) * 1024 - base;
      result[1] = L->GetTableCount(KIND_ARC) + L->GetTableCount(KIND_PNT);
    }
    (void)!::write(fds[1], result, sizeof result);
    ::_exit(0);
  }
  ::close(fds[1]);
  int64_t result[2] = {-1, 0};
  // The parent has closed its own write end by now. If the child dies before writing, the pipe has
  // no writer left, so the read returns 0 instead of waiting for good.
  const ssize_t got = ::read(fds[0], result, sizeof result);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Tested after waitpid(), so the child is reaped on this path as well. On a short read
  // `elements` keeps the value of the caller.
  if (got != sizeof result) return -1;
  *elements = result[1];
  return result[0];
}

TEST(GeoJsonReader, StreamingReadStaysWithinAFewTimesTheFile) {
  // About 50 MB of LineStrings of 20 vertices.
  const auto dir = std::filesystem::temp_directory_path() / ("geojson_rss_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "lines.geojson").string();
  int64_t lines = 0;
  {
    // The stream lives in a block of its own so that it is flushed and closed before the file size
    // is taken and the child opens it.
    std::ofstream out(path, std::ios::binary);
    out << R"({"type":"FeatureCollection","features":[)";
    char buf[64];
    for (; out.tellp() < 50'000'000; ++lines) {
      if (lines) out << ",\n";
      out << R"({"type":"Feature","properties":{"id":)" << lines << R"(,"name":"road )" << lines
          << R"("},"geometry":{"type":"LineString","coordinates":[)";
      for (int v = 0; v < 20; ++v) {
        // A line spans 19 * 1e-5 degrees in x while its neighbour starts 1e-3 further on, and each
        // thousand lines move up by 1e-3 in y, so no two lines touch.
        std::snprintf(buf, sizeof buf, "%s[%.9f,%.9f]", v ? "," : "", 139 + (lines % 1000) * 1e-3 + v * 1e-5,
                      35 + (lines / 1000) * 1e-3 + v * 1e-5);
        out << buf;
      }
      out << "]}}";
    }
    out << "]}";
  }
  const int64_t fileBytes = static_cast<int64_t>(std::filesystem::file_size(path));
  int64_t elements = 0;
  const int64_t growth = ImportPeakGrowth(path, &elements);
  // Removed before the first assertion, so the large file does not stay behind when the test
  // fails.
  std::filesystem::remove_all(dir);
  // Catches the -1 of a failed import or fork, which would otherwise pass the upper bound at the
  // end.
  ASSERT_GE(growth, 0);
  EXPECT_EQ(elements, lines);
  // The goal is about 3 times the file; asserted far from any limit (the
  // sanitizers' own bookkeeping included), so that it fails only when the
  // whole document is held as a tree again.
  std::printf("peak growth %.1f MB for a %.1f MB file (%.2f times)\n", growth / 1e6, fileBytes / 1e6,
              static_cast<double>(growth) / static_cast<double>(fileBytes));
  // A fixed 256 MiB on top of six times the file: for 50 MB that comes to about 568 MB.
  int64_t allowance = int64_t{256} << 20;
#if defined(__SANITIZE_ADDRESS__)
  allowance += int64_t{512} << 20;  // the allocator's quarantine and red zones
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  // GCC defines the macro tested above, while Clang answers through __has_feature. The test is
  // nested because a preprocessor without __has_feature could not parse the call on the same line
  // as the defined() check.
  allowance += int64_t{512} << 20;
#endif
#endif
  EXPECT_LT(growth, 6 * fileBytes + allowance);
}

}  // namespace

namespace {

// The long run (KVT_GEOJSON_POINTS=1): 10^6 point features, peak measured
// as above; without the variable the test says so and passes.
TEST(GeoJsonReader, MillionPointsPeakWhenAsked) {
  // The variable merely has to exist; its value is not looked at.
  if (!std::getenv("KVT_GEOJSON_POINTS")) {
    std::printf("the million-point read runs with KVT_GEOJSON_POINTS=1\n");
    return;
  }
  const auto dir = std::filesystem::temp_directory_path() / ("geojson_pts_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "points.geojson").string();
  {
    std::ofstream out(path, std::ios::binary);
    out << R"({"type":"FeatureCollection","features":[)";
    char buf[200];
    for (int i = 0; i < 1000000; ++i) {
      std::snprintf(buf, sizeof buf,
                    R"(%s{"type":"Feature","properties":{"id":%d,"v":%.3f},"geometry":{"type":"Point","coordinates":[%.9f,%.9f]}})",
                    i ? ",\n" : "", i, i * 0.5, 139 + (i % 1000) * 1e-3, 35 + (i / 1000) * 1e-3);
      out << buf;
    }
    out << "]}";
  }
  const int64_t fileBytes = static_cast<int64_t>(std::filesystem::file_size(path));
  int64_t elements = 0;
  const int64_t growth = ImportPeakGrowth(path, &elements);
  std::filesystem::remove_all(dir);
  // A failed import leaves the count at 0, so this covers that case too. The memory growth is
  // printed and not limited here.
  EXPECT_EQ(elements, 1000000);
  std::printf("peak growth %.1f MB for a %.1f MB file of 10^6 points (%.2f times)\n", growth / 1e6, fileBytes / 1e6,
              static_cast<double>(growth) / static_cast<double>(fileBytes));
}

}  // namespace

// A link planted at the name after the road checked it is not followed: the
// reader reads the checked file.
TEST(GeoJsonReader, ALinkPlantedAfterTheCheckIsNotFollowed) {
  HxTestDir dir;
  // The two documents differ in the name of their one property, so the field name in the layer
  // tells which of them was read.
  const RoadPlanted planted(dir, "a.geojson", Collection(PointFeature(R"({"inside":1})")),
                            Collection(PointFeature(R"({"outside":1})")));
  ASSERT_TRUE(planted.Opened());
  GeoJsonReader r;
  ASSERT_EQ(r.Import(planted.Name(), nullptr), 1) << HxUtf8FromU16(r.GetErrorText());
  const std::unique_ptr<KvtLayer> layer = r.TakeLayer();
  ASSERT_TRUE(layer);
  EXPECT_EQ(Names(layer->GetDb(KIND_PNT)), "inside");
}

// Prince William County (us-atlas counties-10m) has one hole that two
// enclaves fill together, Manassas and Manassas Park: as OGR reads the
// file, each is a county of its own and the hole is Prince William's. Here
// the hole is an excluded child of the county, each enclave one polygon,
// and no other polygon lies there without a county.
TEST(GeoJsonReader, HoleFilledByTwoEnclavesStaysTheHoleOfItsCounty) {
  GeoJsonReader r;
  ASSERT_EQ(r.Import(HxU16FromUtf8(KvtTestDataPath("us/counties-10m.json").string()), nullptr), 1);
  auto L = r.TakeLayer();
  ASSERT_TRUE(L);
  KvtDb* t = L->GetDb(KIND_POL);
  const int object = t->FindField(u"@Object"), idField = t->FindField(u"id");
  ASSERT_GE(object, 0);
  ASSERT_GE(idField, 0);
  // Counted by county id: outer polygons in the first map, holes in the second. Reading an id that
  // never came up gives 0.
  std::map<std::string, int> parts, holes;
  for (int i = 1; i <= L->GetTableCount(KIND_POL); ++i) {
    // The file has other objects besides the counties, whose polygons would otherwise mix into the
    // counts.
    if (!L->IsLive(KIND_POL, i, 0) || t->GetTextString(object, i) != u"counties") continue;
    const _POL* p = L->GetPol(i, 1);
    const std::string id = HxUtf8FromU16(t->GetTextString(idField, i));
    if (!(p->Flag & 8)) {
      EXPECT_FALSE(id.empty()) << "polygon " << i << " has no county";
      ++parts[id];
      continue;
    }
    ++holes[id];
    // A hole must name a parent that is itself an outer polygon and carries the same county id, so
    // a hole handed to one of the enclaves, or to another hole, fails here.
    ASSERT_GT(p->PAR, 0) << "hole " << i;
    EXPECT_EQ(L->GetPol(p->PAR, 1)->Flag & 8, 0u) << "hole " << i;
    EXPECT_EQ(HxUtf8FromU16(t->GetTextString(idField, p->PAR)), id) << "hole " << i;
  }
  // 51153 is the county with the hole, and 51683 and 51685 are the enclaves: one outer polygon
  // each, the single hole with the county, and none with the enclaves.
  EXPECT_EQ(parts["51153"], 1);
  EXPECT_EQ(holes["51153"], 1);
  EXPECT_EQ(parts["51683"], 1);
  EXPECT_EQ(parts["51685"], 1);
  EXPECT_EQ(holes["51683"] + holes["51685"], 0);
}

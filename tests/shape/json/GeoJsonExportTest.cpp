/*
 * Imports small GeoJSON or TopoJSON texts into a KvtLayer, exports them again and checks the
 * bytes. The exact layout is searched as text, while the meaning is read by Python's json module,
 * by ogrinfo or by GeoJsonReader. Export and Topo write to a fixed name unless told otherwise, so
 * PythonJson sees the latest export of that name. Arc numbers in TopoJSON start at 0, and a
 * negative one, the complement ~n, means the arc is run backwards.
 */
#include "shape/json/GeoJsonExport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "layer/KvtLayer.h"
#include "shape/json/GeoJsonReader.h"
#include "tests/coord/ToolRunner.h"
#include "util/HxSafeCopy.h"
#include "util/HxWideText.h"

namespace {

class GeoJsonExportTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_dir = std::filesystem::temp_directory_path() / ("geojson_export_" + std::to_string(::getpid()));
    std::filesystem::create_directories(m_dir);
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }

  std::string PathOf(const std::string& name) const { return (m_dir / name).string(); }

  // TakeLayer hands the layer over to the caller, so it outlives the reader that built it. The
  // name matters: without its extension it becomes the layer's title, which the exports use as a
  // key.
  static std::unique_ptr<KvtLayer> Import(const std::string& json, const std::u16string& name = u"layer.geojson") {
    GeoJsonReader r;
    EXPECT_EQ(r.ImportText(json, name, nullptr), 1) << json;
    return r.TakeLayer();
  }

  // The options are copied per call, so a test can export one layer several ways.
  std::string Export(KvtLayer& L, GeoJsonExportOptions o = GeoJsonExportOptions(), const char* name = "out.geojson") {
    const std::string path = PathOf(name);
    EXPECT_EQ(ExportGeoJson(o, HxU16FromUtf8(path), L), 1);
    return ReadAll(path);
  }

  // The export quantised by (sx, sy); sy = sx unless given.
  std::string Topo(KvtLayer& L, double sx, double sy = 0, const char* name = "out.topojson") {
    GeoJsonExportOptions o;
    const std::string path = PathOf(name);
    // An sy of 0 or less stands for the same step in both directions. The grid steps are in the
    // layer's own units.
    EXPECT_EQ(TopoJsonExport(o, HxU16FromUtf8(path), sx, sy > 0 ? sy : sx, L), 1);
    return ReadAll(path);
  }

  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // python3's json module must parse the file; its summary line.
  std::string PythonJson(const std::string& path, const std::string& expr) {
    bool ok = false;
    // The utf-8-sig codec reads the file with or without a byte order mark. Python's print ends
    // its line, so each expected text ends in a newline.
    const std::string out = RunTool(
        {"python3", "-c", "import json,sys\nd=json.load(open(sys.argv[1],encoding='utf-8-sig'))\nprint(" + expr + ")",
         path},
        "", ok, true);
    EXPECT_TRUE(ok) << out;
    return out;
  }

  std::filesystem::path m_dir;
};

std::string Fc(const std::string& features) {
  return R"({"type":"FeatureCollection","features":[)" + features + "]}";
}

// Both rings run clockwise: the outer one goes up the left side first, the hole from (2,2) to
// (3,3) to (3,2). The TopoJSON test relies on this, because there the hole must come out reversed.
const char* kSquareWithHole = R"({"type":"Feature","properties":{"name":"sq"},"geometry":{"type":"Polygon",
  "coordinates":[[[0,0],[0,10],[10,10],[10,0],[0,0]],[[2,2],[3,3],[3,2],[2,2]]]}})";

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  // The search moves on by one character, so a text that overlaps itself is counted each time. A
  // shorter name is also counted inside a longer one, which is why the tests below search for type
  // names with their quotes.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(GeoJsonExportTest, PositionsAndSeparators) {
  auto L = Import(Fc(R"({"type":"Feature","properties":{"n":1},"geometry":{"type":"Point","coordinates":[139.7,35.6]}},
                        {"type":"Feature","properties":{"n":2},"geometry":{"type":"Point","coordinates":[139.8,35.7]}})"));
  const std::string text = Export(*L);
  EXPECT_NE(text.find("[ 139.700000000, 35.600000000 ]"), std::string::npos) << text;
  EXPECT_EQ(Count(text, "{ \"type\": \"Feature\", "), 2u);
  // The separator stands between features, so two features have exactly one and the last is
  // followed by none.
  EXPECT_EQ(Count(text, "} }\r\n,\r\n{ \"type\": \"Feature\""), 1u) << text;
  EXPECT_NE(text.find("\"properties\": { \"n\": 1 }, \"geometry\""), std::string::npos) << text;
  // Read without a "crs" (WGS 84), written without one, as GDAL reads it
  // back; the same degrees on JGD2000 from elsewhere are named so.
  EXPECT_EQ(text.find("\"crs\""), std::string::npos) << text;
  L->SetKeyInt(kGeoJsonWgs84Key, 0);
  EXPECT_NE(Export(*L).find("urn:ogc:def:crs:EPSG::4612"), std::string::npos);
  L->SetKeyInt(kGeoJsonWgs84Key, 1);
  // The number of decimals is fixed, not a maximum: with three, 139.7 is written as 139.700.
  GeoJsonExportOptions three;
  three.nDigits = 3;
  EXPECT_NE(Export(*L, three).find("[ 139.700, 35.600 ]"), std::string::npos);
  EXPECT_EQ(PythonJson(PathOf("out.geojson"), "len(d['features'])"), "2\n");
}

TEST_F(GeoJsonExportTest, CrsOfPaperAndOfNoFrame) {
  auto L = Import(Fc(R"({"type":"Feature","properties":{},"geometry":{"type":"Point","coordinates":[1,2]}})"));
  // The CRS follows the layer's coordinate type, not the file it was read from: type 3 is named as
  // EPSG 2451, and type 0 names nothing.
  L->SetCoordType(3);
  EXPECT_NE(Export(*L).find("EPSG::2451"), std::string::npos);
  L->SetCoordType(0);
  EXPECT_EQ(Export(*L).find("\"crs\""), std::string::npos);
}

TEST_F(GeoJsonExportTest, PolygonsHolesUnionsAndTheirArcs) {
  auto L = Import(Fc(std::string(kSquareWithHole) + R"(,
    {"type":"Feature","properties":{"name":"mp"},"geometry":{"type":"MultiPolygon","coordinates":[
      [[[20,0],[20,1],[21,1],[20,0]]],[[[30,0],[30,1],[31,1],[30,0]]]]}},
    {"type":"Feature","properties":{"name":"line"},"geometry":{"type":"LineString","coordinates":[[0,0],[5,5]]}})"));
  const std::string text = Export(*L);
  EXPECT_EQ(Count(text, "\"type\": \"Polygon\""), 1u) << text;       // the hole goes with its parent
  EXPECT_EQ(Count(text, "\"type\": \"MultiPolygon\""), 1u) << text;  // neither member again
  EXPECT_EQ(Count(text, "\"type\": \"LineString\""), 1u) << text;    // boundaries are no lines
  EXPECT_NE(text.find("[ [ [ 0.000000000, 0.000000000 ]"), std::string::npos) << text;
  // One length per feature, each counting something else: two rings of the polygon, two members of
  // the multi-polygon, two positions of the line.
  EXPECT_EQ(PythonJson(PathOf("out.geojson"), "[len(f['geometry']['coordinates']) for f in d['features']]"),
            "[2, 2, 2]\n");
  GeoJsonExportOptions noPolygons;
  noPolygons.bPolygons = 0;
  const std::string lines = Export(*L, noPolygons);
  // The five are the square's boundary, its hole, the two rings of the multi-polygon and the line
  // itself. Without polygons the boundaries are no longer covered by a face and go out as lines.
  EXPECT_EQ(Count(lines, "\"type\": \"LineString\""), 5u) << lines;  // five arcs, none in a union
  EXPECT_EQ(Count(lines, "\"type\": \"Polygon\""), 0u);
}

TEST_F(GeoJsonExportTest, ArcUnionOfPolygonBoundariesWritesNothing) {
  auto L = Import(Fc(kSquareWithHole));
  int arcs[] = {1, 2};
  // Arcs 1 and 2 are the square's outer ring and its hole. The polygon already writes both, so
  // grouping them must not bring them out again.
  L->AddUnion(KIND_ARC, 1, 2, arcs);
  const std::string text = Export(*L);
  EXPECT_EQ(Count(text, "MultiLineString"), 0u);
  // "LineString" is also part of "MultiLineString", so this count alone rules out both.
  EXPECT_EQ(Count(text, "LineString"), 0u);
}

// Hostile values: every file still parses, and the texts come back as they were.
TEST_F(GeoJsonExportTest, HostileValuesStayValidJson) {
  auto L = Import(Fc(R"({"type":"Feature","properties":{"t":"a\\b \"q\"\nline","arr":"[1, 2]","bad":"[not json",
     "n":1.5,"link":"http://x/?a=\"1\"&b","s":"https://y","h":"http://z href","_iconUrl":"http://icon",
     "we\"ird":"v"},"geometry":{"type":"Point","coordinates":[1,2]}},
     {"type":"Feature","properties":{"t":"two"},"geometry":{"type":"Point","coordinates":[1,3]}})"),
                  u"ti\"tle.geojson");
  KvtDb* t = L->GetDb(KIND_PNT);
  // The description goes out as a property named after the layer's title, ti"tle, so a quote has
  // to be escaped in the key as well as in the value.
  L->SetKey(u"description", u"desc \"quoted\"");
  GeoJsonExportOptions o;
  o.bDescription = 1;
  o.bByteOrderMark = 1;
  const std::string text = Export(*L, o);
  // The three bytes are the UTF-8 byte order mark asked for above; they come before the opening
  // brace.
  EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
  const std::string path = PathOf("out.geojson");
  const std::string p = "d['features'][0]['properties']";
  EXPECT_EQ(PythonJson(path, p + "['t']"), "a\\b \"q\"\nline\n");
  EXPECT_EQ(PythonJson(path, p + "['arr']"), "[1, 2]\n");  // a JSON array, written as it stands
  // Starting with a bracket is not enough: what does not parse as an array stays a string, or the
  // whole file would stop being JSON.
  EXPECT_EQ(PythonJson(path, p + "['bad']"), "[not json\n");
  EXPECT_EQ(PythonJson(path, p + "['n']"), "1.5\n");
  // A value that is an http address becomes an HTML link, with its quotes and ampersand escaped
  // for HTML before the JSON escaping. The https value, the one containing href and the _iconUrl
  // field stay as they are.
  EXPECT_EQ(PythonJson(path, p + "['link']"),
            "<a href=\"http://x/?a=&quot;1&quot;&amp;b\" target=\"_blank\">http://x/?a=&quot;1&quot;&amp;b</a>\n");
  EXPECT_EQ(PythonJson(path, p + "['s']"), "https://y\n");
  EXPECT_EQ(PythonJson(path, p + "['h']"), "http://z href\n");
  EXPECT_EQ(PythonJson(path, p + "['_iconUrl']"), "http://icon\n");
  EXPECT_EQ(PythonJson(path, p + "['we\"ird']"), "v\n");
  EXPECT_EQ(PythonJson(path, p + "['ti\"tle']"), "desc \"quoted\"\n");
  EXPECT_EQ(PythonJson(path, "d['features'][1]['properties']['n']"), "None\n");  // no value read: null
  // A numeric cell without a value writes null.
  KvtDbField nullable(kFtInteger);
  nullable.Nullable = 1;
  HxSafeCopy(nullable.Name, u"nn", 256);
  ASSERT_TRUE(t->AddFieldCopy(&nullable));
  // Fields count from 0, so the one just added is the count less one. Records count from 1: record
  // 1 gets 5 and record 2 is marked as null.
  const int nn = t->GetFieldCount() - 1;
  t->SetInt(nn, 1, 5);
  t->GetField(nn)->SetNull(2, 1);
  // Writes the same file anew; without this the checks below would still see the export made
  // before the field was added.
  Export(*L, o);
  EXPECT_EQ(PythonJson(path, "d['features'][0]['properties']['nn']"), "5\n");
  EXPECT_EQ(PythonJson(path, "d['features'][1]['properties']['nn']"), "None\n");
  ASSERT_TRUE(ToolAvailable("ogrinfo"));
  bool ok = false;
  const std::string info = RunTool({"ogrinfo", "-ro", "-al", "-so", path}, "", ok, true);
  EXPECT_TRUE(ok) << info;
  EXPECT_NE(info.find("Feature Count: 2"), std::string::npos) << info;
}

TEST_F(GeoJsonExportTest, LongTextsAreCutOnACharacterBoundary) {
  std::u16string text(8190, u'a');
  text += u"\U0001F600";  // a pair across the cut
  // 8190 letters and a pair of two units make 8192. The cut falls between the two halves of the
  // pair, so both go and 8190 units stay; half a pair is no valid character.
  EXPECT_EQ(SanitizeJsonText(text).size(), 8190u);
  // A control character may not stand raw in a JSON string. It becomes a backslash, a u and four
  // hex digits: six characters.
  EXPECT_EQ(SanitizeJsonText(u"\x01").size(), 6u);
}

TEST_F(GeoJsonExportTest, CollectionOfThreeLayersSharesTheCounter) {
  GeoJsonExportOptions o;
  const std::string path = PathOf("all.geojson");
  auto out = BeginGeoJsonCollection(o, HxU16FromUtf8(path), 0);
  ASSERT_TRUE(out);
  // The counter belongs to the caller and must start at 0 and be passed to every append. It tells
  // the writer whether a feature came before; reset for each layer, it would lose the commas at
  // the layer borders.
  int counter = 0;
  for (int i = 0; i < 3; ++i) {
    auto L = Import(Fc(R"({"type":"Feature","properties":{"i":)" + std::to_string(i) +
                       R"(},"geometry":{"type":"Point","coordinates":[1,2]}})"));
    AppendGeoJsonLayer(o, *out, *L, counter);
  }
  // The collection has to be ended before the file is read, since the closing brackets are still
  // due after the last layer.
  ASSERT_EQ(EndGeoJsonCollection(*out), 1);
  const std::string text = ReadAll(path);
  EXPECT_EQ(text.find("\"crs\""), std::string::npos);
  EXPECT_EQ(Count(text, ",\r\n{ \"type\": \"Feature\""), 2u);
  EXPECT_EQ(PythonJson(path, "[f['properties']['i'] for f in d['features']]"), "[0, 1, 2]\n");
}

// Fields hidden from windows and fields whose values are confidential stay
// out of both exports; the other fields go out.
TEST_F(GeoJsonExportTest, HiddenAndConfidentialFieldsStayOut) {
  auto L = Import(Fc(R"({"type":"Feature","properties":{"name":"a","secret":"s3cr3t","hidden":"h"},)"
                     R"("geometry":{"type":"Point","coordinates":[1,2]}})"));
  KvtDb* t = L->GetDb(KIND_PNT);
  // The two marks are set on the table after the import, one on each field, so each is shown to
  // keep its field out by itself.
  t->GetField(t->FindField(u"secret"))->Confidential = 1;
  t->GetField(t->FindField(u"hidden"))->Hide[0] = 1;
  const std::string text = Export(*L);
  EXPECT_EQ(text.find("s3cr3t"), std::string::npos) << text;
  EXPECT_EQ(text.find("\"hidden\""), std::string::npos) << text;
  EXPECT_EQ(PythonJson(PathOf("out.geojson"), "sorted(d['features'][0]['properties'])"), "['name']\n");
  const std::string topo = Topo(*L, 0.001);
  EXPECT_EQ(topo.find("s3cr3t"), std::string::npos) << topo;
  // The object's key is the layer's title, so the test takes the first value instead of naming it.
  EXPECT_EQ(PythonJson(PathOf("out.topojson"),
                       "sorted(list(d['objects'].values())[0]['geometries'][0]['properties'])"),
            "['name']\n");
}

TEST_F(GeoJsonExportTest, UnwritableFileLeavesNothing) {
  auto L = Import(Fc(R"({"type":"Feature","properties":{},"geometry":{"type":"Point","coordinates":[1,2]}})"));
  GeoJsonExportOptions o;
  // The folder does not exist, so the file cannot be opened. Both exports report this as 0.
  EXPECT_EQ(ExportGeoJson(o, HxU16FromUtf8(PathOf("no/such/folder/x.geojson")), *L), 0);
  EXPECT_EQ(TopoJsonExport(o, HxU16FromUtf8(PathOf("no/such/x.topojson")), 1, 1, *L), 0);
}

// ---- TopoJSON ----

TEST_F(GeoJsonExportTest, TopoSquareIsAPolygonAndALine) {
  auto L = Import(Fc(R"({"type":"Feature","properties":{"name":"sq"},"geometry":{"type":"Polygon",
      "coordinates":[[[0,0],[0,1],[1,1],[1,0],[0,0]]]}})"));
  const std::string text = Topo(*L, 0.5);
  // The ring is one arc, used twice: by the polygon as [[0]], a list of rings, and by a line
  // geometry as [0], a plain list of arcs.
  EXPECT_NE(text.find("\"arcs\":[[ 0 ] ]}"), std::string::npos) << text;
  EXPECT_NE(text.find("\"arcs\":[0]}"), std::string::npos) << text;
  // Only the top-level arc table starts on a new line, so this finds the table and not the arc
  // lists of the geometries.
  EXPECT_EQ(Count(text, "\r\n\"arcs\":["), 1u);
  EXPECT_EQ(PythonJson(PathOf("out.topojson"), "len(d['arcs'])"), "1\n");
}

TEST_F(GeoJsonExportTest, TopoSharedArcsHolesAndUnions) {
  auto L = Import(Fc(std::string(kSquareWithHole)));
  const std::string text = Topo(*L, 1);
  // The hole is arc 1, and -2 is ~1: it was digitised the same way round as the outer ring, so it
  // is run backwards to turn the other way.
  EXPECT_NE(text.find("\"arcs\":[[ 0 ], [ -2 ] ]}"), std::string::npos) << text;  // the hole against its direction
  auto M = Import(Fc(R"({"type":"Feature","properties":{},"geometry":{"type":"MultiPolygon","coordinates":[
      [[[20,0],[20,1],[21,1],[20,0]]],[[[30,0],[30,1],[31,1],[30,0]]]]}})"));
  // A multi-polygon has one level more than a polygon: members, then rings, then arcs. Here each
  // of the two members has one ring made of one arc.
  EXPECT_NE(Topo(*M, 1).find("\"arcs\":[[ [ 0 ] ], [ [ 1 ] ] ]}"), std::string::npos);
}

// Two faces of a topology that share their middle edge: the export writes the
// edge once, one face taking its index and the other its complement; a grid
// step that is no positive number writes nothing.
TEST_F(GeoJsonExportTest, TopoSharedEdgeIsOneArcBothWays) {
  auto L = Import(R"({"type":"Topology","objects":{"t":{"type":"GeometryCollection","geometries":[
      {"type":"Polygon","arcs":[[0,1]],"properties":{"n":"east"}},
      {"type":"Polygon","arcs":[[-3,-1]],"properties":{"n":"west"}}]}},
      "arcs":[[[0,0],[0,1]],[[0,1],[1,1],[1,0],[0,0]],[[0,1],[-1,1],[-1,0],[0,0]]]})",
                  u"faces.topojson");
  // Arc 0 is the shared edge from (0,0) to (0,1). East runs it upwards and then arc 1; west is ~2
  // and ~0, arc 2 backwards and then the edge downwards.
  ASSERT_EQ(L->GetTableCount(KIND_POL), 2);
  Topo(*L, 0.5);
  // With complements folded back to plain numbers, arc 0 must be the only one the two faces share.
  // The second half checks its direction: one face lists 0 and the other -1, each once.
  EXPECT_EQ(PythonJson(PathOf("out.topojson"),
                       "(lambda g: sorted(set(a if a >= 0 else ~a for r in g[0]['arcs'] for a in r) & "
                       "set(a if a >= 0 else ~a for r in g[1]['arcs'] for a in r)) == [0] and "
                       "sorted([r for x in g[:2] for r in x['arcs'][0] if r in (0, -1)]) == [-1, 0])("
                       "list(d['objects'].values())[0]['geometries'])"),
            "True\n");
  GeoJsonExportOptions o;
  for (const double step : {0.0, -1.0, std::nan("")})
    EXPECT_EQ(TopoJsonExport(o, HxU16FromUtf8(PathOf("bad.topojson")), step, 1, *L), 0) << step;
  // The step has to be rejected before the file is created, or an empty file would be left behind.
  EXPECT_FALSE(std::filesystem::exists(PathOf("bad.topojson")));
}

TEST_F(GeoJsonExportTest, TopoGridPointsAndNoArcs) {
  auto L = Import(Fc(R"({"type":"Feature","properties":{},"geometry":{"type":"Point","coordinates":[139,35]}},
                        {"type":"Feature","properties":{},"geometry":{"type":"Point","coordinates":[139.002,35.0004]}})"),
                  u"東京.geojson");
  const std::string text = Topo(*L, 0.001, 0.0001);
  // Points are written as grid positions from the layer's lower corner, here (139, 35). The second
  // point lies 0.002 / 0.001 = 2 steps across and 0.0004 / 0.0001 = 4 steps up, and unlike arc
  // points it is not a difference to the point before.
  EXPECT_NE(text.find("\"coordinates\":[2,4]}"), std::string::npos) << text;
  EXPECT_NE(text.find("\"scale\" : [0.001000000000000, 0.000100000000000]"), std::string::npos) << text;
  // A layer of points has no arcs, and the arc table is then left out altogether.
  EXPECT_EQ(text.find("\"arcs\""), std::string::npos);
  // The title is the import name without its extension, written as raw UTF-8 bytes and not as
  // escapes.
  EXPECT_NE(text.find("\"objects\": { \"\xE6\x9D\xB1\xE4\xBA\xAC\" : {"), std::string::npos);
  EXPECT_EQ(PythonJson(PathOf("out.topojson"), "list(d['objects'].keys())[0]=='東京'"), "True\n");
}

TEST_F(GeoJsonExportTest, TopoDeltaArcsDecodeBack) {
  auto L = Import(Fc(R"({"type":"Feature","properties":{"k":"a"},"geometry":{"type":"LineString",
      "coordinates":[[10,20],[10.5,21],[12,19.5]]}})"));
  // Quantised by 0.5 across and 0.25 up from the corner (10, 19.5).
  const std::string text = Topo(*L, 0.5, 0.25);
  // The grid positions are (0,2), (1,6) and (4,0). The first is written whole and each later one
  // as the difference to the one before: (1,4), then (3,-6).
  EXPECT_NE(text.find("[[0,2],[1,4],[3,-6]]"), std::string::npos) << text;
  GeoJsonReader back;
  ASSERT_EQ(back.ImportText(text, u"back.topojson", nullptr), 1);
  std::vector<_FPOINT> pts;
  // The arc is read back by number and returns its three points. All the coordinates fall on grid
  // lines, so they come back without rounding loss.
  ASSERT_EQ(back.AppendArc(0, pts), 3);
  EXPECT_DOUBLE_EQ(pts[1].x, 10.5);
  EXPECT_DOUBLE_EQ(pts[1].y, 21);
  EXPECT_DOUBLE_EQ(pts[2].x, 12);
  EXPECT_DOUBLE_EQ(pts[2].y, 19.5);
  auto B = back.TakeLayer();
  EXPECT_EQ(HxUtf8FromU16(B->GetDb(KIND_ARC)->GetTextString(B->GetDb(KIND_ARC)->FindField(u"k"), 1)), "a");
  ASSERT_TRUE(ToolAvailable("ogrinfo"));
  bool ok = false;
  const std::string info = RunTool({"ogrinfo", "-ro", "-al", PathOf("out.topojson")}, "", ok, true);
  EXPECT_TRUE(ok) << info;
  // A second, independent reader has to add up the differences and apply the scale to arrive at
  // the same three positions.
  EXPECT_NE(info.find("LINESTRING (10 20,10.5 21.0,12.0 19.5)"), std::string::npos) << info;
}

}  // namespace

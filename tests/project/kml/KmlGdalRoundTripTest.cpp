// KML and KMZ written by GDAL (its KML driver and its LIBKML driver) and
// imported here: every attribute GDAL reads back from the same file reaches
// the tables with the same value and type. Also the placemark user data of
// hand-written files: Data/value pairs, typed schema data that outgrows its
// declared type, empty values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "layer/KvtLayer.h"
#include "layer/LayerRecords.h"
#include "project/KvtMgr.h"
#include "project/kml/KmlImport.h"
#include "shape/CJShape.h"
#include "shape/kml/KmlReader.h"
#include "tests/coord/ToolRunner.h"
#include "tests/project/kml/KmlTestFolder.h"
#include "tests/support/TestDataPath.h"
#include "util/HxMemFile.h"
#include "util/HxWideText.h"

namespace {

// One attribute as GDAL's ogrinfo prints it: its type and its text.
struct OgrValue {
  std::string type;
  std::string text;
};
using OgrFeature = std::map<std::string, OgrValue>;

// The key that marks a feature with a geometry.
const std::string kGeometry = "(geometry)";

// The features of every layer of the file as ogrinfo lists them (null and
// unset fields left out; kGeometry present when the feature has a geometry).
std::vector<OgrFeature> OgrFeatures(const std::string& path) {
  bool ok = false;
  const std::string out = RunTool({"ogrinfo", "-ro", "-al", "-geom=SUMMARY", path}, "", ok);
  EXPECT_TRUE(ok) << out;
  std::vector<OgrFeature> features;
  static const std::regex field(R"(^  (.+?) \(([A-Za-z0-9]+(?:\([A-Za-z]+\))?)\) = (.*)$)");
  static const std::regex geometry(R"(^  [A-Z]+ : )");
  std::istringstream lines(out);
  std::string line, last;
  while (std::getline(lines, line)) {
    if (line.rfind("OGRFeature(", 0) == 0) features.emplace_back();
    std::smatch m;
    if (features.empty()) continue;
    if (std::regex_match(line, m, field)) {
      last = m[1];
      if (m[3] != "(null)") features.back()[last] = OgrValue{m[2], m[3]};
      else last.clear();
    } else if (line.rfind("  ", 0) == 0) {
      last.clear();  // the geometry's summary, the feature's style
      // An empty geometry ("POLYGON : empty") is none.
      if (std::regex_search(line, geometry) && line.find(": empty") == std::string::npos) features.back()[kGeometry] = {};
    } else if (!line.empty() && !last.empty() && features.back().count(last)) {
      features.back()[last].text += "\n" + line;  // a value over several lines
    }
  }
  return features;
}

// The columns GDAL's KML drivers add of their own (the KML elements they
// map), left out of the comparison; the name is compared with ours.
bool DriverColumn(const std::string& name) {
  static const std::set<std::string> own = {"Name",     "description", "timestamp", "begin", "end",
                                            "altitudeMode", "tessellate", "extrude", "visibility",
                                            "drawOrder", "icon", "snippet"};
  return own.count(name) > 0;
}

int TableType(const std::string& ogrType) {
  if (ogrType == "Integer") return kFtInteger;
  if (ogrType == "Integer64") return kFtInteger64;
  if (ogrType == "Real") return kFtReal;
  if (ogrType == "Integer(Boolean)") return kFtBool;
  return kFtString;
}

// A placemark's key: its name and, where names repeat (us-atlas counties),
// its "id" value.
std::u16string RowKey(const std::u16string& name, const std::u16string& id) { return name + u'\x1f' + id; }

// The rows of our tables that carry a placemark's values, by RowKey: outer
// polygons, lines (arcs with a name) and points.
struct Row {
  KvtDb* table;
  int id;
};

std::map<std::u16string, std::vector<Row>> RowsByName(KvtMgr& project) {
  std::map<std::u16string, std::vector<Row>> rows;
  for (int l = 0; l < project.GetLayerCount(); ++l) {
    KvtLayer* layer = project.GetLayerAt(l);
    for (int kind : {KIND_PNT, KIND_ARC, KIND_POL}) {
      KvtDb* table = layer->GetDb(kind);
      if (!table) continue;
      const int nameField = table->FindField(u"名前");
      const int idField = table->FindField(u"id");
      for (int id = 1; id <= layer->GetTableCount(kind); ++id) {
        if (kind == KIND_POL && layer->GetPol(id, 1)->PAR != 0) continue;  // a hole
        const std::u16string name = table->GetTextString(nameField, id);
        const std::u16string key = idField >= 0 ? table->GetTextString(idField, id) : std::u16string();
        if (!name.empty()) rows[RowKey(name, key)].push_back({table, id});  // else a polygon's boundary
      }
    }
  }
  return rows;
}

// No value: null (an empty text is a value, as GDAL reads it).
bool NoValue(KvtDb& t, int field, int id) {
  _DBFIELD_DATA d;
  return t.GetData(field, id, &d, 1) && d.byNull;
}

// Every attribute GDAL reads of the feature equals the row's; the types too.
void ExpectSameValues(const OgrFeature& ogr, const Row& row, const std::string& where) {
  KvtDb& t = *row.table;
  for (const auto& [name, value] : ogr) {
    if (DriverColumn(name) || name == kGeometry) continue;
    SCOPED_TRACE(where + " field " + name);
    const int field = t.FindField(HxU16FromUtf8(name).c_str());
    ASSERT_GE(field, 0);
    const int type = t.GetFieldTypeEx(field);
    EXPECT_EQ(type, TableType(value.type));
    if (type == kFtString) EXPECT_EQ(HxUtf8FromU16(t.GetTextString(field, row.id)), value.text);
    else if (type == kFtReal) EXPECT_EQ(t.GetDouble(field, row.id), std::stod(value.text));
    else EXPECT_EQ(t.GetInt64(field, row.id), std::stoll(value.text));
  }
  // What GDAL has no value for has none here either.
  for (int field = 0; field < t.GetFieldCount(); ++field) {
    const std::string name = HxUtf8FromU16(t.GetFieldName(field));
    if (name[0] == '@' || name == "名前" || name == "説明" || ogr.count(name)) continue;
    EXPECT_TRUE(NoValue(t, field, row.id)) << where << " field " << name;
  }
}

// ogr2ogr writes the source as KML (KML driver) and KMZ (LIBKML driver); we
// import both; ogrinfo reads both back as the judge. A placemark without a
// geometry is not imported (GDAL keeps it with a null geometry): our
// elements are GDAL's features that have one, at least `atLeast` of them.
void RoundTrip(const std::string& source, const std::string& layer, size_t atLeast) {
  bool ok = false;
  const std::string formats = RunTool({"ogrinfo", "--formats"}, "", ok);
  ASSERT_TRUE(ok);
  ASSERT_NE(formats.find("LIBKML"), std::string::npos) << "GDAL without its LIBKML driver: install libkml support";
  KmlTestFolder folder;
  for (const char* form : {"KML", "LIBKML"}) {
    SCOPED_TRACE(form);
    const std::string out = (folder.dir / (std::string(form) == "KML" ? "out.kml" : "out.kmz")).string();
    std::vector<std::string> argv = {"ogr2ogr", "-f", form, out, source};
    if (!layer.empty()) argv.push_back(layer);
    const std::string log = RunTool(argv, "", ok, true);
    ASSERT_TRUE(ok) << log;
    const std::vector<OgrFeature> judge = OgrFeatures(out);
    KmlReader reader;
    ASSERT_EQ(reader.Open(HxU16FromUtf8(out), nullptr), 1);
    std::unique_ptr<KvtMgr> project(reader.Import(nullptr, 0, 0));
    ASSERT_TRUE(project);
    const auto rows = RowsByName(*project);
    size_t withGeometry = 0;
    for (const OgrFeature& f : judge) {
      const auto name = f.find("Name");
      ASSERT_NE(name, f.end());
      const auto id = f.find("id");
      const auto ours = rows.find(
          RowKey(HxU16FromUtf8(name->second.text), id == f.end() ? std::u16string() : HxU16FromUtf8(id->second.text)));
      if (!f.count(kGeometry)) {
        EXPECT_EQ(ours, rows.end()) << name->second.text;
        continue;
      }
      ++withGeometry;
      ASSERT_NE(ours, rows.end()) << name->second.text;
      for (const Row& row : ours->second) ExpectSameValues(f, row, name->second.text);
    }
    EXPECT_EQ(rows.size(), withGeometry);
    EXPECT_GE(withGeometry, atLeast);
    // Those without one are counted (and the count logged by the import).
    EXPECT_EQ(static_cast<size_t>(reader.m_nWithoutGeometry), judge.size() - withGeometry);
  }
}

// Every attribute kind GDAL's KML drivers carry: text with Japanese, quotes
// and markup, 32-bit bounds, integers beyond them (written as reals),
// 2^53, 1e300, null, empty text, a text field null in some features; a point, a line, a polygon with a hole and
// one feature without geometry.
const char* const kEveryKind = R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"name":"東京 \"quoted\" & <tag>","i32":-2147483648,"i64":4294967296,
 "big":9007199254740992,"r":1e300,"s":"","n":null,"u":2147483648,"z":null},
 "geometry":{"type":"Point","coordinates":[139.7,35.7]}},
{"type":"Feature","properties":{"name":"line","i32":2147483647,"i64":2147483648,"big":1,"r":-0.5,
 "s":"x, \"y\"","n":1,"u":3,"z":"v"},"geometry":{"type":"LineString","coordinates":[[139,35],[140,36]]}},
{"type":"Feature","properties":{"name":"ring","i32":7,"i64":-4294967296,"big":0,"r":0.1,"s":"改行\nあり","n":null,
 "u":0,"z":""},"geometry":{"type":"Polygon","coordinates":[[[139,35],[140,35],[140,36],[139,35]],
 [[139.5,35.1],[139.8,35.1],[139.8,35.3],[139.5,35.1]]]}},
{"type":"Feature","properties":{"name":"nogeom","i32":0,"i64":0,"big":0,"r":0.0,"s":"y","n":null,"u":0},
 "geometry":null}
]})";

TEST(KmlGdalRoundTrip, EveryAttributeKind) {
  ASSERT_TRUE(ToolAvailable("ogr2ogr")) << "gdal-bin is needed";
  KmlTestFolder folder;
  const std::u16string source = folder.Write("every.geojson", kEveryKind);
  RoundTrip(HxUtf8FromU16(source), "", 3);
}

TEST(KmlGdalRoundTrip, WorldCountries) {
  ASSERT_TRUE(ToolAvailable("ogr2ogr")) << "gdal-bin is needed";
  RoundTrip(KvtTestDataPath("world/countries-110m.json").string(), "countries", 176);
}

TEST(KmlGdalRoundTrip, UsCounties) {
  // 3,231 placemarks of us-atlas 1:10m, names repeating across states, one
  // of an empty geometry (Falls Church, Virginia; GDAL's LIBKML driver
  // writes 20 more without one).
  ASSERT_TRUE(ToolAvailable("ogr2ogr")) << "gdal-bin is needed";
  RoundTrip(KvtTestDataPath("us/counties-10m.json").string(), "counties", 3210);
}

// A drawing layer's stored KML, imported: the per-element data it keeps in
// ExtendedData reaches the tables as GDAL reads it from the same file.
TEST(KmlGdalRoundTrip, DrawingLayerFormKeepsItsElementData) {
  ASSERT_TRUE(ToolAvailable("ogrinfo")) << "gdal-bin is needed";
  CJShape layer;
  auto point = std::make_unique<CJShape::CJPoint>();
  point->m_pt = _FPOINT(139.5, 35.5, 0);
  point->m_strName = u"spot";
  point->m_strAttrs = u"k=v; 値=あ";
  point->m_nCFlag = 7;
  layer.AddElement(std::move(point));
  auto line = std::make_unique<CJShape::CJLine>();
  line->m_pts = {{139, 35, 0}, {140, 36, 0}};
  line->m_strName = u"path";
  line->m_nLineStyle = 2;
  line->m_nCFlag2 = -8;
  layer.AddElement(std::move(line));
  auto ring = std::make_unique<CJShape::CJPolygon>();
  ring->m_pts = {{139, 35, 0}, {139.5, 35, 0}, {139.5, 35.5, 0}, {139, 35, 0}};
  ring->m_strName = u"area";
  ring->m_nFillStyle = 5;
  layer.AddElement(std::move(ring));
  HxMemFile memory;
  ASSERT_EQ(layer.WriteKml(&memory), 1);
  KmlTestFolder folder;
  const std::u16string path =
      folder.Write("layer.kml", memory.GetBufferPtr(), static_cast<size_t>(memory.GetLength()));
  const std::vector<OgrFeature> judge = OgrFeatures(HxUtf8FromU16(path));
  ASSERT_EQ(judge.size(), 3u);
  KmlReader reader;
  ASSERT_EQ(reader.Read(path, nullptr), 1);
  std::unique_ptr<KvtMgr> project(reader.Import(nullptr, 0, 0));
  ASSERT_TRUE(project);
  const auto rows = RowsByName(*project);
  ASSERT_EQ(rows.size(), 3u);
  for (const OgrFeature& f : judge) {
    const std::string name = f.at("Name").text;
    const std::u16string key = RowKey(HxU16FromUtf8(name), u"");
    ASSERT_TRUE(rows.count(key)) << name;
    EXPECT_TRUE(f.count("attrs")) << "GDAL reads the element data as fields";
    for (const Row& row : rows.at(key)) ExpectSameValues(f, row, name);
  }
}

std::unique_ptr<KvtMgr> ImportText(KmlReader& r, const std::string& body) {
  const std::string kml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><kml xmlns=\"http://www.opengis.net/kml/2.2\">"
                          "<Document><name>D</name>" + body + "</Document></kml>";
  EXPECT_EQ(r.ReadMemory(kml.data(), kml.size(), u"/nowhere/doc.kml", nullptr), 1);
  return std::unique_ptr<KvtMgr>(r.Import(nullptr, 0, 0));
}

TEST(KmlGdalRoundTrip, UserDataTypesAndOrder) {
  KmlReader r;
  auto project = ImportText(
      r,
      "<Schema name=\"S\" id=\"sid\"><SimpleField name=\"count\" type=\"int\"/>"
      "<SimpleField name=\"ratio\" type=\"double\"/><SimpleField name=\"ok\" type=\"bool\"/>"
      "<SimpleField name=\"code\" type=\"int\"/><SimpleField name=\"label\" type=\"string\"/></Schema>"
      "<Folder><name>F</name>"
      // The first placemark fills only some fields: the columns still follow the schema.
      "<Placemark><name>a</name><ExtendedData><SchemaData schemaUrl=\"#sid\">"
      "<SimpleData name=\"label\">L</SimpleData><SimpleData name=\"count\">5</SimpleData>"
      "</SchemaData></ExtendedData><Point><coordinates>139,35</coordinates></Point></Placemark>"
      "<Placemark><name>b</name><ExtendedData><SchemaData schemaUrl=\"#sid\">"
      "<SimpleData name=\"count\">4294967296</SimpleData><SimpleData name=\"ratio\">2.5</SimpleData>"
      "<SimpleData name=\"ok\">true</SimpleData><SimpleData name=\"code\">A7</SimpleData>"
      "<SimpleData name=\"label\"></SimpleData></SchemaData>"
      "<Data name=\"note\"><displayName>Note</displayName><value>12</value></Data>"
      "</ExtendedData><Point><coordinates>139,36</coordinates></Point></Placemark>"
      "</Folder>");
  ASSERT_TRUE(project);
  ASSERT_EQ(project->GetLayerCount(), 1);
  KvtDb& t = *project->GetLayerAt(0)->GetDb(KIND_PNT);
  std::vector<std::u16string> names;
  for (int f = 0; f < t.GetFieldCount(); ++f) names.push_back(t.GetFieldName(f));
  const std::vector<std::u16string> expected = {u"名前", u"説明", u"@Style", u"@Render", u"count",
                                                u"ratio", u"ok", u"code", u"label", u"note"};
  EXPECT_EQ(names, expected);
  // A value beyond the declared 32 bits widens the column; one that is no
  // number makes it text; Data values are text.
  EXPECT_EQ(t.GetFieldTypeEx(t.FindField(u"count")), kFtInteger64);
  EXPECT_EQ(t.GetInt64(t.FindField(u"count"), 1), 5);
  EXPECT_EQ(t.GetInt64(t.FindField(u"count"), 2), 4294967296LL);
  EXPECT_EQ(t.GetFieldTypeEx(t.FindField(u"ratio")), kFtReal);
  EXPECT_EQ(t.GetDouble(t.FindField(u"ratio"), 2), 2.5);
  EXPECT_TRUE(NoValue(t, t.FindField(u"ratio"), 1));  // not given: no value
  EXPECT_TRUE(NoValue(t, t.FindField(u"ok"), 1));
  EXPECT_FALSE(NoValue(t, t.FindField(u"count"), 1));
  EXPECT_EQ(t.GetFieldTypeEx(t.FindField(u"ok")), kFtBool);
  EXPECT_EQ(t.GetInt(t.FindField(u"ok"), 2), 1);
  EXPECT_EQ(t.GetFieldTypeEx(t.FindField(u"code")), kFtString);
  EXPECT_EQ(t.GetTextString(t.FindField(u"code"), 2), u"A7");
  EXPECT_EQ(t.GetTextString(t.FindField(u"label"), 1), u"L");
  EXPECT_EQ(t.GetTextString(t.FindField(u"label"), 2), u"");
  EXPECT_EQ(t.GetFieldTypeEx(t.FindField(u"note")), kFtString);
  EXPECT_EQ(t.GetTextString(t.FindField(u"note"), 2), u"12");
  // Saved and loaded again, the project keeps the types and the empty values.
  KmlTestFolder folder;
  const std::u16string saved = HxU16FromUtf8((folder.dir / "user-data.kvt").string());
  ASSERT_TRUE(project->Save(saved));
  KvtMgr again(nullptr, 1);
  int code = 0;
  ASSERT_TRUE(again.LoadFile(saved, &code, nullptr)) << code;
  ASSERT_EQ(again.GetLayerCount(), 1);
  KvtDb& a = *again.GetLayerAt(0)->GetDb(KIND_PNT);
  EXPECT_EQ(a.GetFieldTypeEx(a.FindField(u"count")), kFtInteger64);
  EXPECT_EQ(a.GetInt64(a.FindField(u"count"), 2), 4294967296LL);
  EXPECT_TRUE(NoValue(a, a.FindField(u"ratio"), 1));
  EXPECT_EQ(a.GetDouble(a.FindField(u"ratio"), 2), 2.5);
  // The import by style types the same fields.
  std::unique_ptr<KvtMgr> byStyle(r.ImportByStyle(nullptr, 0));
  ASSERT_TRUE(byStyle);
  ASSERT_EQ(byStyle->GetLayerCount(), 1);
  KvtDb& s = *byStyle->GetLayerAt(0)->GetDb(KIND_PNT);
  EXPECT_EQ(s.GetFieldTypeEx(s.FindField(u"count")), kFtInteger64);
  EXPECT_EQ(s.GetInt64(s.FindField(u"count"), 2), 4294967296LL);
  EXPECT_TRUE(NoValue(s, s.FindField(u"ratio"), 1));
}

}  // namespace

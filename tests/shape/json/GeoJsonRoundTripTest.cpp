// Round trips judged by GDAL: ogr2ogr writes a file, this reader reads it,
// the export writes it again, and GDAL reads both back: the same features
// with the same attribute values and field types.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "layer/KvtLayer.h"
#include "shape/json/GeoJsonExport.h"
#include "shape/json/GeoJsonReader.h"
#include "tests/coord/ToolRunner.h"
#include "tests/support/TestDataPath.h"
#include "util/HxWideText.h"

namespace {

// Debian's python3, which has GDAL's bindings (python3-gdal).
constexpr const char* kPython = "/usr/bin/python3";

class GeoJsonRoundTrip : public ::testing::Test {
protected:
  void SetUp() override {
    m_dir = std::filesystem::temp_directory_path() / ("geojson_round_" + std::to_string(::getpid()));
    std::filesystem::create_directories(m_dir);
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }

  std::string PathOf(const std::string& name) const { return (m_dir / name).string(); }

  // Reads `from` and writes it as `to`; the reader's count of features without geometry.
  int ReadAndWrite(const std::string& from, const std::string& to) {
    GeoJsonReader reader;
    EXPECT_EQ(reader.Import(HxU16FromUtf8(from), nullptr), 1) << HxUtf8FromU16(reader.GetErrorText());
    std::unique_ptr<KvtLayer> layer = reader.TakeLayer();
    if (!layer) return -1;
    GeoJsonExportOptions options;
    options.nDigits = 15;
    EXPECT_EQ(ExportGeoJson(options, HxU16FromUtf8(to), *layer), 1);
    return reader.GetSkippedFeatureCount();
  }

  // The judge's lines: differences, then "features A B".
  static std::string Compare(const std::vector<std::string>& args) {
    const std::string script = KvtTestDataPath("../shape/json/ogr_compare.py").lexically_normal().string();
    std::vector<std::string> argv{kPython, script};
    argv.insert(argv.end(), args.begin(), args.end());
    bool ok = false;
    const std::string out = RunTool(argv, "", ok, true);
    EXPECT_TRUE(ok) << out;
    return out;
  }

  std::filesystem::path m_dir;
};

TEST_F(GeoJsonRoundTrip, AtlasLayersKeepEveryAttributeAndShape) {
  // GDAL's GeoJSON of world-atlas 1:110m and of us-atlas 1:10m read and
  // written again: the same fields, values, nulls and CRS, and each
  // feature's geometry equal by GEOS.
  struct Case {
    const char* topology;
    const char* object;
    const char* key;  // the field that pairs the features' geometries
    int empty;        // features of an empty geometry (Falls Church, Virginia), which add no element
    const char* count;
  } cases[] = {
      {"world/countries-110m.json", "countries", "name", 0, "features 177 177\n"},
      {"us/counties-10m.json", "counties", "id", 1, "features 3231 3230\n"},
      {"us/states-10m.json", "states", "id", 0, "features 56 56\n"},
  };
  for (const Case& c : cases) {
    const std::string topo = KvtTestDataPath(c.topology).string();
    const std::string gdal = PathOf(std::string(c.object) + ".geojson"), ours = PathOf("ours.geojson");
    bool ok = false;
    const std::string out = RunTool({"ogr2ogr", "-f", "GeoJSON", gdal, topo, c.object}, "", ok, true);
    ASSERT_TRUE(ok) << out;
    ASSERT_EQ(ReadAndWrite(gdal, ours), c.empty) << c.topology;
    EXPECT_EQ(Compare({gdal, ours, "--geometry", c.key, "--skip", std::to_string(c.empty)}), c.count) << c.topology;
  }
}

TEST_F(GeoJsonRoundTrip, EveryAttributeKindComesBack) {
  // Strings (Japanese, quotes, empty, null), integers at the 32-bit edges,
  // 2^31, 2^32 and 2^53 (64-bit), reals up to 1e300, a field that becomes
  // 64-bit only at its second value, a text field given a number, nulls, and
  // a feature without geometry.
  const std::string text = R"({"type":"FeatureCollection","features":[
{"type":"Feature","id":"a","properties":{"s":"東京都 \"千代田\" \\ /","e":"","i":2147483647,"n":-2147483648,
 "u":2147483648,"v":4294967296,"w":9007199254740992,"r":1e300,"x":0.1,"mixed":1,"z":null,"t":"text"},
 "geometry":{"type":"Point","coordinates":[139.75,35.68]}},
{"type":"Feature","id":null,"properties":{"s":null,"e":"","i":-2147483647,"n":0,
 "u":4294967295,"v":-4294967296,"w":-9007199254740992,"r":-2.5e-300,"x":1.5,"mixed":4294967296,"z":null,
 "t":1.23456789},
 "geometry":{"type":"LineString","coordinates":[[139,35],[140,36]]}},
{"type":"Feature","id":"c","properties":{"s":"改行\n字","e":null,"i":null,"n":null,"u":null,"v":null,"w":null,
 "r":null,"x":null,"mixed":null,"z":"later"},
 "geometry":{"type":"Polygon","coordinates":[[[139,35],[140,35],[140,36],[139,35]]]}},
{"type":"Feature","id":"d","properties":{"s":"no geometry","i":7},"geometry":null}
]})";
  const std::string source = PathOf("kinds.geojson"), ours = PathOf("ours.geojson");
  std::ofstream(source, std::ios::binary) << text;
  ASSERT_EQ(ReadAndWrite(source, ours), 1);
  // Everything but the feature without geometry, which adds no element.
  EXPECT_EQ(Compare({source, ours, "--skip", "1"}), "features 4 3\n");
}

TEST_F(GeoJsonRoundTrip, TopologiesComeInAsGdalAssemblesThem) {
  // Each topology read by this reader and written as GeoJSON, against GDAL's
  // reading of the topology itself: the same features and values, and each
  // feature's geometry equal by GEOS with as many parts. The cases: an arc
  // one grid step long beside nodes one step apart (a square and Clay County,
  // Nebraska, us-atlas counties-10m), a MultiPolygon part with a hole,
  // South Africa around Lesotho (world-atlas 1:10m), rings of two and three
  // positions that GDAL drops, the countries of world-atlas 1:110m and the
  // counties and states of us-atlas 1:10m.
  const std::string degenerate = PathOf("degenerate.topojson");
  std::ofstream(degenerate, std::ios::binary) << R"({"type":"Topology","transform":{"scale":[0.5,0.25],
    "translate":[10,20]},"arcs":[[[0,0],[8,0],[0,8],[-8,0],[0,-8]],[[20,0],[1,0]],[[21,0],[-1,0]],
    [[30,0],[1,1],[-1,-1]],[[2,2],[2,0],[0,2],[-2,0],[0,-2]]],
    "objects":{"o":{"type":"GeometryCollection","geometries":[
    {"type":"Polygon","id":"a","properties":{"name":"two-point ring dropped"},"arcs":[[0],[1,2]]},
    {"type":"MultiPolygon","id":"b","properties":{"name":"three-point part dropped"},"arcs":[[[3]],[[0],[4]]]},
    {"type":"Polygon","id":"c","properties":{"name":"outer dropped, next ring outer"},"arcs":[[3],[0]]}]}}})";
  struct Case {
    std::string path;
    const char* object;
    const char* key = "name";  // the field that pairs the features' geometries
    const char* empty = "0";   // features whose rings GDAL drops all of (no element here)
  };
  const Case cases[] = {
      {KvtTestDataPath("shape/topojson/square-corner-lost.topojson").string(), "sq"},
      {KvtTestDataPath("shape/topojson/clay-5-arcs.topojson").string(), "counties"},
      {KvtTestDataPath("shape/topojson/multipolygon-hole.topojson").string(), "o"},
      {KvtTestDataPath("shape/topojson/south-africa-10m.topojson").string(), "countries"},
      {degenerate, "o"},
      {KvtTestDataPath("world/countries-110m.json").string(), "countries"},
      {KvtTestDataPath("us/counties-10m.json").string(), "counties", "id", "1"},
      {KvtTestDataPath("us/counties-10m.json").string(), "states", "id"},
      {KvtTestDataPath("us/states-10m.json").string(), "states", "id"},
  };
  for (const Case& c : cases) {
    const std::string ours = PathOf(std::filesystem::path(c.path).stem().string() + "-" + c.object + ".geojson");
    ReadAndWrite(c.path, ours);
    // GDAL's TopoJSON reading names no id field when the features have none.
    const std::string where = std::string("\"@Object\" = '") + c.object + "'";
    const std::string out = Compare({c.path, ours, c.object, "--ignore", "@Object", "--geometry", c.key, "--where", where,
                                     "--skip", c.empty, "--first-crs", "4326"});
    EXPECT_EQ(out.substr(0, out.find("features ")), "") << c.path << "\n" << out;
  }
}

}  // namespace

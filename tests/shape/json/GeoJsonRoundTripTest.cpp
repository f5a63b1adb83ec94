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

TEST_F(GeoJsonRoundTrip, WorldCountriesKeepEveryAttribute) {
  const std::string topo = KvtTestDataPath("world/countries-110m.json").string();
  const std::string gdal = PathOf("countries.geojson"), ours = PathOf("ours.geojson");
  bool ok = false;
  const std::string out = RunTool({"ogr2ogr", "-f", "GeoJSON", gdal, topo, "countries"}, "", ok, true);
  ASSERT_TRUE(ok) << out;
  ASSERT_EQ(ReadAndWrite(gdal, ours), 0);
  EXPECT_EQ(Compare({gdal, ours}), "features 177 177\n");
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

}  // namespace

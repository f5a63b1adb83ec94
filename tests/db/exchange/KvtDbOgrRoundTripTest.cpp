// Tables GDAL wrote (CSV with its .csvt, DBF in UTF-8 and in CP932; a small
// table of every kind and the countries of world-atlas 1:110m) read by
// the imports and written again by the exports: GDAL reads both files with
// the same field names and types and the same value in every cell, nulls
// included (tests/shape/json/ogr_compare.py is the judge).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExchangeTestSupport.h"
#include "../KvtDbTestSupport.h"
#include "support/TestDataPath.h"

using namespace exchangetest;

namespace {

// Names in Japanese, Russian and French (the last beyond CP932), 64-bit and
// negative integers, reals of many decimals, dates, date-times, times, nulls.
std::string Source(bool beyondCp932) {
  const std::string third = beyondCp932 ? "Côte d'Ivoire" : "Ελλάδα";
  return R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"name":"日本","pop":125000000,"big":5000000000,"n":-3,"r":0.123456789012,
 "d":"2024/03/05","dt":"2024/03/05 10:20:30","t":"10:20:30"},"geometry":null},
{"type":"Feature","properties":{"name":"Россия","pop":null,"big":-3000000000,"n":null,"r":null,
 "d":null,"dt":null,"t":null},"geometry":null},
{"type":"Feature","properties":{"name":")" + third + R"(","pop":7,"big":9007199254740993,"n":2147483647,"r":-2.5,
 "d":"1999/12/31","dt":"2000/01/01 00:00:00","t":"23:59:59"},"geometry":null}]})";
}

std::string Judge(const std::string& gdal, const std::string& ours) {
  const std::string script = KvtTestDataPath("../shape/json/ogr_compare.py").lexically_normal().string();
  bool ok = false;
  const std::string out = RunTool({"/usr/bin/python3", script, gdal, ours, "--table"}, "", ok, true);
  EXPECT_TRUE(ok) << out;
  return out;
}

}  // namespace

TEST(KvtDbOgrRoundTrip, EveryCellAsGdalReadsIt) {
  ASSERT_TRUE(ToolAvailable("ogr2ogr")) << "gdal-bin is needed";
  struct Case {
    const char* name;
    bool csv;
    std::vector<std::string> options;  // ogr2ogr's for the source
    bool beyondCp932;
    unsigned flags;  // the export's value flags (0x10 UTF-8)
    bool world;      // the 177 countries of world-atlas 1:110m instead
  };
  const std::vector<std::string> csv = {"-f", "CSV", "-lco", "CREATE_CSVT=YES"};
  const std::vector<std::string> utf8 = {"-f", "ESRI Shapefile", "-lco", "ENCODING=UTF-8"};
  const Case cases[] = {
      {"csv", true, csv, true, 0, false},
      {"dbf-utf8", false, utf8, true, 0x10, false},
      {"dbf-utf8-by-itself", false, utf8, true, 0, false},
      {"dbf-cp932", false, {"-f", "ESRI Shapefile", "-lco", "ENCODING=CP932"}, false, 0, false},
      {"world-csv", true, csv, true, 0, true},
      {"world-dbf", false, utf8, true, 0, true},
  };
  const std::string world = KvtTestDataPath("world/countries-110m.json").string();
  for (const Case& c : cases) {
    HxTestDir dir;
    dir.Write("src.geojson", Source(c.beyondCp932));
    const std::string gdal = dir.Path(c.csv ? "gdal.csv" : "gdal.dbf");
    std::vector<std::string> argv = {"ogr2ogr", "-nlt", "NONE"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.insert(argv.end(), {gdal, c.world ? world : dir.Path("src.geojson")});
    if (c.world) argv.push_back("countries");
    bool ok = false;
    const std::string made = RunTool(argv, "", ok, true);
    ASSERT_TRUE(ok) << c.name << ": " << made;
    KvtDb t;
    int error = -1;
    if (c.csv) {
      ASSERT_EQ(t.ImportText(dir.WPath("gdal.csv"), 1, &error, nullptr), 1) << c.name;
      ASSERT_EQ(t.ExportCsvFile(dir.WPath("ours.csv"), 1, 0, 0x10, nullptr, &error, nullptr), 1) << c.name;
    } else {
      ASSERT_EQ(t.ImportDbf(dir.WPath("gdal.dbf"), &error, nullptr), 1) << c.name;
      ASSERT_EQ(t.ExportDbf(dir.WPath("ours.dbf"), c.flags, 0, nullptr, &error, nullptr), 1) << c.name;
    }
    const std::string out = Judge(gdal, dir.Path(c.csv ? "ours.csv" : "ours.dbf"));
    EXPECT_EQ(out, c.world ? "features 177 177\n" : "features 3 3\n") << c.name;
  }
}

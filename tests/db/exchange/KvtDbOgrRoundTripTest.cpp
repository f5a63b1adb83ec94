// Tables GDAL wrote (CSV with its .csvt, DBF in UTF-8 and in CP932; a small
// table of every kind, the countries of world-atlas 1:110m and the counties
// of us-atlas 1:10m) read by the imports and written again by the exports:
// GDAL reads both files with the same field names, types and (DBF) widths and the
// same value in every cell, nulls included (tests/shape/json/ogr_compare.py
// is the judge).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExchangeTestSupport.h"
#include "../KvtDbTestSupport.h"
#include "support/TestDataPath.h"
#include "db/exchange/KvtDbDbfExport.h"
#include "db/exchange/KvtDbTextExport.h"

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

// The fields' widths are judged for DBF; a CSV export declares the widths its
// values are written with where GDAL's CSV of a GeoJSON source declares none.
std::string Judge(const std::string& gdal, const std::string& ours, bool widths) {
  const std::string script = KvtTestDataPath("../shape/json/ogr_compare.py").lexically_normal().string();
  bool ok = false;
  std::vector<std::string> argv = {"/usr/bin/python3", script, gdal, ours, "--table"};
  if (widths) argv.push_back("--widths");
  const std::string out = RunTool(argv, "", ok, true);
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
    unsigned flags;      // the export's value flags (0x10 UTF-8)
    const char* atlas;   // a layer of world-atlas 1:110m or us-atlas 1:10m instead (data path, layer)
    const char* layer;
    const char* count;
  };
  const std::vector<std::string> csv = {"-f", "CSV", "-lco", "CREATE_CSVT=YES"};
  const std::vector<std::string> utf8 = {"-f", "ESRI Shapefile", "-lco", "ENCODING=UTF-8"};
  const std::vector<std::string> cp932 = {"-f", "ESRI Shapefile", "-lco", "ENCODING=CP932"};
  const char* const world = "world/countries-110m.json";
  const char* const us = "us/counties-10m.json";
  const Case cases[] = {
      {"csv", true, csv, true, 0, nullptr, nullptr, "features 3 3\n"},
      {"dbf-utf8", false, utf8, true, 0x10, nullptr, nullptr, "features 3 3\n"},
      {"dbf-utf8-by-itself", false, utf8, true, 0, nullptr, nullptr, "features 3 3\n"},
      {"dbf-cp932", false, cp932, false, 0, nullptr, nullptr, "features 3 3\n"},
      {"world-csv", true, csv, true, 0, world, "countries", "features 177 177\n"},
      {"world-dbf", false, utf8, true, 0, world, "countries", "features 177 177\n"},
      {"world-dbf-cp932", false, cp932, true, 0, world, "countries", "features 177 177\n"},
      {"counties-csv", true, csv, true, 0, us, "counties", "features 3231 3231\n"},
      {"counties-dbf", false, utf8, true, 0, us, "counties", "features 3231 3231\n"},
      {"counties-dbf-cp932", false, cp932, true, 0, us, "counties", "features 3231 3231\n"},
  };
  for (const Case& c : cases) {
    HxTestDir dir;
    dir.Write("src.geojson", Source(c.beyondCp932));
    const std::string gdal = dir.Path(c.csv ? "gdal.csv" : "gdal.dbf");
    std::vector<std::string> argv = {"ogr2ogr", "-nlt", "NONE"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.insert(argv.end(), {gdal, c.atlas ? KvtTestDataPath(c.atlas).string() : dir.Path("src.geojson")});
    if (c.layer) argv.push_back(c.layer);
    bool ok = false;
    const std::string made = RunTool(argv, "", ok, true);
    ASSERT_TRUE(ok) << c.name << ": " << made;
    KvtDb t;
    int error = -1;
    if (c.csv) {
      ASSERT_EQ(t.ImportText(dir.WPath("gdal.csv"), 1, &error, nullptr), 1) << c.name;
      ASSERT_EQ(ExportCsvFile(t, dir.WPath("ours.csv"), 1, 0, 0x10, nullptr, &error, nullptr), 1) << c.name;
    } else {
      ASSERT_EQ(t.ImportDbf(dir.WPath("gdal.dbf"), &error, nullptr), 1) << c.name;
      ASSERT_EQ(ExportDbf(t, dir.WPath("ours.dbf"), c.flags, 0, nullptr, &error, nullptr), 1) << c.name;
    }
    const std::string out = Judge(gdal, dir.Path(c.csv ? "ours.csv" : "ours.dbf"), !c.csv);
    EXPECT_EQ(out, c.count) << c.name;
  }
}

TEST(KvtDbOgrRoundTrip, GdalReadsTheDecimalsTheTypeFileDeclares) {
  // The ".csvt" declares the width and decimals of the values written;
  // GDAL reads them as the field's width and precision.
  HxTestDir dir;
  KvtDb t;
  AddColumn(t, kFtReal, u"r", {u"0.123456789012", u"-2.5"});
  AddColumn(t, kFtString, u"s", {u"a", u"b"});  // GDAL opens no CSV of one column
  int error = -1;
  ASSERT_EQ(ExportCsvFile(t, dir.WPath("r.csv"), 1, 0, 0, nullptr, &error, nullptr), 1) << error;
  bool ok = false;
  const std::string out = RunTool({"/usr/bin/python3", "-c",
                                   "import sys\nfrom osgeo import ogr\n"
                                   "ds = ogr.Open(sys.argv[1])\n"
                                   "d = ds.GetLayer(0).GetLayerDefn().GetFieldDefn(0)\n"
                                   "print(ogr.GetFieldTypeName(d.GetType()), d.GetWidth(), d.GetPrecision())",
                                   dir.Path("r.csv")},
                                  "", ok, true);
  ASSERT_TRUE(ok) << out;
  EXPECT_EQ(out, "Real 14 12\n");
}

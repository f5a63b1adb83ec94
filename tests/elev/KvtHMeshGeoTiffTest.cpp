// GeoTIFF grids judged by GDAL: files GDAL makes read as GDAL reads them, with
// the sentinels becoming markers; files we write read back in gdalinfo with
// the same size, sample type, extent and reference system.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "HMeshTestKit.h"
#include "elev/KvtHMesh.h"
#include "tests/coord/ToolRunner.h"

namespace {

// Both checks have to pass, because the helpers below run gdal_translate to make the files and
// gdalinfo to judge them.
bool GeoTiffToolsThere() { return HMeshHaveGdal() && ToolAvailable("gdal_translate"); }

// The file as GDAL makes it from an ASCII grid of the rows (north first).
bool GeoTiffFromRows(const HMeshScratch& dir, const std::string& name, const std::string& type, const std::string& srs,
                     const std::string& header, const std::string& rows) {
  // The text grid lies beside its result under the longer name, so i16.tif is made from
  // i16.tif.asc.
  dir.Write(name + ".asc", header + rows);
  bool ok = false;
  // The sample type is forced with -ot, since GDAL would otherwise pick one from the text. The
  // grid text carries no reference system, so -a_srs assigns one without moving any coordinates.
  RunTool({"gdal_translate", "-q", "-of", "GTiff", "-ot", type, "-a_srs", srs, dir.Path(name + ".asc").string(),
           dir.Path(name).string()},
          "", ok);
  return ok;
}

std::string GeoTiffInfoText(const std::filesystem::path& p) {
  bool ok = false;
  return RunTool({"gdalinfo", p.string()}, "", ok);
}

// The EPSG code of the file's reference system as a whole: the identifier
// that closes gdalinfo's WKT (the one at the first indentation level).
std::string GeoTiffEpsg(const std::filesystem::path& p) {
  const std::string text = GeoTiffInfoText(p);
  // The axis mapping line follows the WKT in gdalinfo's text. Searching backwards from it finds
  // the identifier that closes the WKT; those of nested parts are indented deeper and do not match
  // the four spaces.
  const size_t end = text.find("Data axis to CRS axis mapping");
  // When the axis line is not found, end is npos and rfind searches the whole text, so both
  // results can be tested together on the next line.
  const size_t at = text.rfind("\n    ID[\"EPSG\",", end);
  if (end == std::string::npos || at == std::string::npos) return {};
  // Skipping 5 characters drops the newline and the four spaces, and the length runs up to and
  // including the bracket. The result is the whole identifier, such as ID["EPSG",4612], which is
  // the form the tests compare with.
  return text.substr(at + 5, text.find(']', at) - at - 4);
}

// Compares size, origin, cell size and reference system code. A failed ASSERT leaves this helper
// but not the test that called it, which goes on with its next line.
void GeoTiffExpectSameGrid(const std::filesystem::path& a, const std::filesystem::path& b) {
  HMeshGdalGrid ga, gb;
  ASSERT_TRUE(HMeshGdalInfo(a, &ga));
  ASSERT_TRUE(HMeshGdalInfo(b, &gb));
  EXPECT_EQ(ga.width, gb.width);
  EXPECT_EQ(ga.height, gb.height);
  // In GDAL's geotransform 0 and 3 are the origin and 1 and 5 the cell width and height. The
  // rotation terms 2 and 4 are not compared.
  for (int i : {0, 1, 3, 5}) EXPECT_NEAR(ga.gt[i], gb.gt[i], 1e-7) << i;
  // Without this check two files that both lack a code would pass as equal, both texts being
  // empty.
  EXPECT_FALSE(GeoTiffEpsg(a).empty());
  EXPECT_EQ(GeoTiffEpsg(a), GeoTiffEpsg(b));
}

// Four columns and two rows of 5 units: x runs from -12000 to -11980 and y from 34000 to 34010.
const char kPlaneHeader[] = "ncols 4\nnrows 2\nxllcorner -12000\nyllcorner 34000\ncellsize 5\n";

}  // namespace

// The northern row holds four sentinels and the southern one ordinary heights, so markers and
// scaling are checked in one file.
TEST(KvtHMeshGeoTiff, Int16SentinelsAndFrameAsGdalReadsThem) {
  if (!GeoTiffToolsThere()) GTEST_SKIP() << "gdal-bin is not installed";
  HMeshScratch dir;
  ASSERT_TRUE(GeoTiffFromRows(dir, "i16.tif", "Int16", "EPSG:2451", kPlaneHeader,
                              "-32768 -9998 -32767 -9999\n0 123 -45 1000\n"));
  KvtHMesh m;
  ASSERT_EQ(m.Load(dir.WidePath("i16.tif")), 1);
  HMeshGdalGrid g;
  ASSERT_TRUE(HMeshGdalInfo(dir.Path("i16.tif"), &g));
  EXPECT_EQ(m.GetWidth(), g.width);
  EXPECT_EQ(m.GetHeight(), g.height);
  EXPECT_NEAR(m.Extent().x1, g.gt[0], 1e-6);
  EXPECT_NEAR(m.Extent().y2, g.gt[3], 1e-6);
  EXPECT_NEAR(m.Extent().x2, g.gt[0] + g.gt[1] * g.width, 1e-6);
  // The cell height gt[5] is negative for a north-up file, so adding it takes the top edge 34010
  // down to 34000.
  EXPECT_NEAR(m.Extent().y1, g.gt[3] + g.gt[5] * g.height, 1e-6);
  EXPECT_EQ(m.GetCoordType(), 1);
  // EPSG:2451 is zone IX of the Japanese plane rectangular system on JGD2000, hence kei 9 with
  // datum 1.
  EXPECT_EQ(m.GetKei(), 9);
  EXPECT_EQ(m.GetDatum(), 1);
  EXPECT_EQ(m.GetHeightFactor(), 0.001);
  EXPECT_EQ(m.GetTitle(), u"i16");
  // Two sentinels stand for each marker: -32768 and -9998 become absent, -32767 and -9999 become
  // no data.
  const std::vector<int32_t> north0 = {kHMeshAbsent, kHMeshAbsent, kHMeshNoData, kHMeshNoData};
  const std::vector<double> gdal = HMeshGdalValues(dir.Path("i16.tif"), {{0, 1}, {1, 1}, {2, 1}, {3, 1}});
  ASSERT_EQ(gdal.size(), 4u);
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(HMeshNorthCell(m, c, 0), north0[c]) << c;
    // Heights are stored in millimetres at the factor 0.001, so 123 m becomes 123000.
    EXPECT_EQ(HMeshNorthCell(m, c, 1), static_cast<int32_t>(gdal[c] * 1000)) << c;
  }
  // The range leaves the markers out: the lowest height is -45 m, although the sentinels in the
  // file are far lower.
  EXPECT_EQ(m.GetMin(), -45000);
  EXPECT_EQ(m.GetMax(), 1000000);
}

// The float form has a large negative sentinel of its own, and NaN counts as no data. Datum 2
// belongs to JGD2011, the system of EPSG:6668.
TEST(KvtHMeshGeoTiff, Float32SentinelsNanAndRounding) {
  if (!GeoTiffToolsThere()) GTEST_SKIP() << "gdal-bin is not installed";
  HMeshScratch dir;
  ASSERT_TRUE(GeoTiffFromRows(dir, "f32.tif", "Float32", "EPSG:6668",
                              "ncols 4\nnrows 2\nxllcorner 139\nyllcorner 35\ncellsize 0.25\n",
                              "-268435456 -9998 -9999 nan\n12.3456 0.3 -1.2345 2000.5\n"));
  KvtHMesh m;
  ASSERT_EQ(m.Load(dir.WidePath("f32.tif")), 1);
  EXPECT_EQ(m.GetCoordType(), 2);
  EXPECT_EQ(m.GetDatum(), 2);
  EXPECT_NEAR(m.Extent().x1, 139, 1e-9);
  EXPECT_NEAR(m.Extent().y2, 35.5, 1e-9);
  const std::vector<int32_t> north0 = {kHMeshAbsent, kHMeshAbsent, kHMeshNoData, kHMeshNoData};
  // The float of 0.3 lies below 0.3: rounded, not truncated, it stays 300.
  const std::vector<int32_t> north1 = {12346, 300, -1235, 2000500};
  // Heights go to the nearest millimetre: 12.3456 m is 12345.6 and is stored as 12346, where
  // cutting off would give 12345.
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(HMeshNorthCell(m, c, 0), north0[c]) << c;
    EXPECT_EQ(HMeshNorthCell(m, c, 1), north1[c]) << c;
  }
  // Size and frame only.
  KvtHMesh info;
  // With 0 as the second argument no cells are loaded: the data pointer stays null and the height
  // factor stays 1.0 instead of becoming 0.001.
  ASSERT_EQ(info.ReadGeoTiff(dir.WidePath("f32.tif"), 0), 1);
  EXPECT_EQ(info.GetWidth(), 4);
  EXPECT_EQ(info.GetData(), nullptr);
  EXPECT_EQ(info.GetHeightFactor(), 1.0);
}

// One source mesh is written in two sample types, and both files are held against the source's
// frame and one list of heights.
TEST(KvtHMeshGeoTiff, WrittenFilesReadInGdalAsTheSource) {
  if (!GeoTiffToolsThere()) GTEST_SKIP() << "gdal-bin is not installed";
  HMeshScratch dir;
  ASSERT_TRUE(GeoTiffFromRows(dir, "src.tif", "Int16", "EPSG:2451", kPlaneHeader, "1 2 3 4\n5 -9999 -9998 -30\n"));
  KvtHMesh m;
  ASSERT_EQ(m.Load(dir.WidePath("src.tif")), 1);
  // Save writes float metres; the stored integers as Int16 on request.
  ASSERT_EQ(m.Save(dir.WidePath("out32.tif")), 1);
  ASSERT_EQ(m.WriteGeoTiff(dir.WidePath("out16.tif"), 1, 0), 1);
  for (const char* name : {"out32.tif", "out16.tif"}) GeoTiffExpectSameGrid(dir.Path("src.tif"), dir.Path(name));
  EXPECT_NE(GeoTiffInfoText(dir.Path("out32.tif")).find("Type=Float32"), std::string::npos);
  EXPECT_NE(GeoTiffInfoText(dir.Path("out16.tif")).find("Type=Int16"), std::string::npos);
  // No-data and absent cells are GDAL's one no-data value, which the file names.
  const std::vector<std::pair<int, int>> px = {{0, 0}, {3, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}};
  // Both files give metres, so one list serves them: a stored 1000 at the factor 0.001 reads as 1.
  // The source's -9999 (no data) and -9998 (absent) both come out as -9999.
  const std::vector<double> want = {1, 4, 5, -9999, -9999, -30};
  EXPECT_EQ(HMeshGdalValues(dir.Path("out32.tif"), px), want);
  EXPECT_EQ(HMeshGdalValues(dir.Path("out16.tif"), px), want);
  for (const char* name : {"out32.tif", "out16.tif"})
    EXPECT_NE(GeoTiffInfoText(dir.Path(name)).find("NoData Value=-9999"), std::string::npos) << name;
  // Load of the saved file gives the same cells back, the absent ones as no data.
  KvtHMesh back;
  ASSERT_EQ(back.Load(dir.WidePath("out32.tif")), 1);
  ASSERT_EQ(back.GetWidth(), 4);
  for (int i = 0; i < 8; ++i) {
    // The file has a single no-data value, so the difference between absent and no data is lost on
    // the way. Heights return unchanged.
    const int32_t was = m.GetData()[i];
    EXPECT_EQ(back.GetData()[i], was == kHMeshAbsent ? kHMeshNoData : was) << i;
  }
}

// The value is taken from the file's own tag, so it can lie anywhere: near the end of the Int16
// range, at the lowest float, at the top of Byte or among ordinary heights.
TEST(KvtHMeshGeoTiff, TheFilesOwnNoDataValueMarksNoDataCells) {
  if (!GeoTiffToolsThere()) GTEST_SKIP() << "gdal-bin is not installed";
  HMeshScratch dir;
  struct Case {
    const char* type;
    const char* noData;
  };
  for (const Case& c : {Case{"Int16", "-32000"}, Case{"Float32", "-3.4028234663852886e+38"}, Case{"Byte", "255"},
                        Case{"Float32", "7.5"}}) {
    const std::string value = c.noData;
    // The value stands at column 2 of the northern row and column 3 of the southern one, with
    // ordinary heights around it.
    dir.Write("nd.asc", std::string(kPlaneHeader) + "1 2 " + value + " 4\n5 6 7 " + value + "\n");
    bool ok = false;
    // The option -a_nodata tags the file without changing samples, and the text grid itself names
    // no such value.
    const std::string out = RunTool({"gdal_translate", "-q", "-of", "GTiff", "-ot", c.type, "-a_srs", "EPSG:2451",
                                     "-a_nodata", value, dir.Path("nd.asc").string(), dir.Path("nd.tif").string()},
                                    "", ok, true);
    ASSERT_TRUE(ok) << out;
    KvtHMesh m;
    ASSERT_EQ(m.Load(dir.WidePath("nd.tif")), 1) << c.type;
    EXPECT_EQ(HMeshNorthCell(m, 2, 0), kHMeshNoData) << c.type << " " << value;
    EXPECT_EQ(HMeshNorthCell(m, 3, 1), kHMeshNoData) << c.type << " " << value;
    EXPECT_EQ(HMeshNorthCell(m, 1, 0), 2000) << c.type;
    // In the 7.5 case this neighbour of 7 has to stay a height, so a comparison made after cutting
    // off decimals would fail here.
    EXPECT_EQ(HMeshNorthCell(m, 2, 1), 7000) << c.type;
  }
}

TEST(KvtHMeshGeoTiff, DegreeFrameAndRefusals) {
  if (!GeoTiffToolsThere()) GTEST_SKIP() << "gdal-bin is not installed";
  HMeshScratch dir;
  auto m = HMeshFromNorthRows({{10, 20, 30}, {40, kHMeshNoData, 60}}, 0.1);
  // Three columns over 0.3 degrees and two rows over 0.2 give the cell size of 0.1 checked below.
  m->SetExtent(_FRECT(139.0, 35.0, 139.3, 35.2), 2);
  m->SetJgd(1);
  ASSERT_EQ(m->WriteGeoTiff(dir.WidePath("deg.tif"), 2, 4), 1);
  HMeshGdalGrid g;
  ASSERT_TRUE(HMeshGdalInfo(dir.Path("deg.tif"), &g));
  EXPECT_NEAR(g.gt[0], 139.0, 1e-9);
  EXPECT_NEAR(g.gt[3], 35.2, 1e-9);
  EXPECT_NEAR(g.gt[1], 0.1, 1e-9);
  EXPECT_EQ(GeoTiffEpsg(dir.Path("deg.tif")), "ID[\"EPSG\",4612]");
  // Kind 2: tenths of a metre.
  EXPECT_EQ(HMeshGdalValues(dir.Path("deg.tif"), {{0, 0}, {2, 1}, {1, 1}}), (std::vector<double>{10, 60, -9999}));
  KvtHMesh empty;
  // A mesh without cells is refused before a file is left on disk.
  EXPECT_EQ(empty.WriteGeoTiff(dir.WidePath("none.tif"), 1, 2), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.Path("none.tif")));
  dir.Write("bad.tif", "II*\0garbage");
  EXPECT_EQ(empty.Load(dir.WidePath("bad.tif")), 0);
  EXPECT_EQ(empty.Load(dir.WidePath("missing.tif")), 0);
}

// The same sentinel is followed through two more formats, where it does not end as the same
// marker: no data from EHdr, absent from an ASCII grid.
TEST(KvtHMeshGeoTiff, GridsWithTheirNoDataAndPrjReadAsGdalReadsThem) {
  if (!GeoTiffToolsThere()) GTEST_SKIP() << "gdal-bin is not installed";
  HMeshScratch dir;
  dir.Write("src.asc", std::string(kPlaneHeader) + "NODATA_value -9999\n1 2 -9999 4\n5 6 7 -9999\n");
  // EHdr (".dem" with its ".hdr"), its NODATA named in the header.
  bool ok = false;
  std::string out = RunTool({"gdal_translate", "-q", "-of", "EHdr", "-ot", "Int16", "-a_srs", "EPSG:4326",
                             dir.Path("src.asc").string(), dir.Path("ehdr.dem").string()},
                            "", ok, true);
  ASSERT_TRUE(ok) << out;
  // If GDAL had not named the value in the header, the marker checks below would not show that the
  // header is used.
  ASSERT_NE(HMeshReadBytes(dir.Path("ehdr.hdr")).find("NODATA"), std::string::npos);
  KvtHMesh dem;
  ASSERT_EQ(dem.Load(dir.WidePath("ehdr.dem")), 1);
  const std::vector<double> gdal = HMeshGdalValues(dir.Path("ehdr.dem"), {{0, 0}, {1, 0}, {3, 0}, {2, 1}});
  EXPECT_EQ(gdal, (std::vector<double>{1, 2, 4, 7}));
  EXPECT_EQ(HMeshNorthCell(dem, 0, 0), 1);
  // Samples of this format are stored as they are: 4 stays 4, where a GeoTIFF would load it as
  // 4000.
  EXPECT_EQ(HMeshNorthCell(dem, 3, 0), 4);
  EXPECT_EQ(HMeshNorthCell(dem, 2, 0), kHMeshNoData);
  EXPECT_EQ(HMeshNorthCell(dem, 3, 1), kHMeshNoData);
  // ESRI ASCII grids with the ".prj" GDAL writes beside them: the frame it
  // names, written on into a GeoTIFF under the source's code.
  dir.Write("four.asc", "ncols 4\nnrows 4\nxllcorner 380000\nyllcorner 3900000\ncellsize 5\nNODATA_value -9999\n"
                        "1 2 -9999 4\n5 6 7 8\n9 10 11 12\n13 14 15 16\n");
  // A mesh holds no WGS 84 mark: its UTM zones 51 to 55 are written under
  // JGD2000's own codes (within a metre of WGS 84's), the others under WGS 84's.
  const std::pair<const char*, const char*> systems[] = {
      {"EPSG:32654", "3100"}, {"EPSG:2451", "2451"}, {"EPSG:32601", "32601"}};
  for (const auto& [srs, written] : systems) {
    out = RunTool({"gdal_translate", "-q", "-of", "AAIGrid", "-a_srs", srs, dir.Path("four.asc").string(),
                   dir.Path("grid.asc").string()},
                  "", ok, true);
    ASSERT_TRUE(ok) << out;
    // The reference system reaches the mesh through this side file, so its absence is reported
    // here and not as a wrong code later.
    ASSERT_TRUE(std::filesystem::exists(dir.Path("grid.prj"))) << srs;
    KvtHMesh grid;
    ASSERT_EQ(grid.Load(dir.WidePath("grid.asc")), 1) << srs;
    ASSERT_EQ(grid.Save(dir.WidePath("grid.tif")), 1) << srs;
    EXPECT_EQ(GeoTiffEpsg(dir.Path("grid.tif")), "ID[\"EPSG\"," + std::string(written) + "]") << srs;
    EXPECT_EQ(HMeshNorthCell(grid, 2, 0), kHMeshAbsent) << srs;
    // Removed so that the check above cannot be met by the file of the previous system.
    std::filesystem::remove(dir.Path("grid.prj"));
  }
}

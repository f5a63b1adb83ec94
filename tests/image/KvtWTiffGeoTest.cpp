// GeoTIFF through libtiff: the frames we write as gdalinfo reads them and as
// our reader reads them back, the key directory and its parameters, and the
// image's load and save of ".tif" by the LibTIFF setting.
#include "coord/CoordInfo.h"
#include "image/KvtImage.h"
#include "image/KvtWTiff.h"
#include "image/LibTiffGeo.h"
#include "image/LibTiffMessages.h"
#include "image/TiffCodec.h"
#include "util/HxConf.h"

#include "ImageTestUtil.h"
#include "coord/ToolRunner.h"
#include "WTiffFixtures.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace wttest;

namespace {

// One frame to write, followed by what must come out of it: the raw key directory, and the
// coordinate system GDAL derives from that directory. A gdalCode or gdalBase of 0 stands for no
// identifier, and an empty gdalDatum for no datum.
struct GeoWtCase {
  const char* name;
  int coordType;  // 1 plane or UTM, 2 degrees
  int datum;      // 0 Tokyo, 1 JGD2000, 2 JGD2011
  int zone, utmZone, userTm;
  double x1, y1, x2, y2;
  int code2048, code3072, keys, doubles;  // -1 for a key not written; keys: counting the citation of JGD frames
  // As GDAL reads the file: the system, its identifier, its base geographic
  // system's identifier (projected systems) and its datum.
  const char* gdalKind;
  int gdalCode, gdalBase;
  const char* gdalDatum;
};

// The GeoKey directory of a file's first directory as libtiff holds it.
std::vector<uint16_t> GeoWtKeys(const std::u16string& path, uint32_t* doubles) {
  std::vector<uint16_t> keys;
  TIFF* t = TIFFOpen(WtNarrow(path).c_str(), "r");
  // This return comes before *doubles is written, so the caller has to initialise the count
  // itself.
  if (!t) return keys;
  RegisterGeoTiffTags(t);
  uint32_t n = 0;
  uint16_t* v = nullptr;
  // libtiff returns a pointer into memory the handle owns, so the values are copied out before
  // TIFFClose.
  if (TIFFGetField(t, 34735, &n, &v) && v) keys.assign(v, v + n);
  double* d = nullptr;
  *doubles = 0;
  // Only the number of doubles is wanted. A file without the tag reports 0.
  if (!TIFFGetField(t, 34736, doubles, &d)) *doubles = 0;
  TIFFClose(t);
  return keys;
}

// The first four values are the directory's header; after it each key takes four: id, location,
// count, value. In {1, 1, 0, 1, 3072, 0, 1, 2451} key 3072 gives 2451. For a key whose location
// names another tag, the last slot is an index into that tag and not the value itself. A missing
// key gives -1.
int GeoWtKey(const std::vector<uint16_t>& keys, int id) {
  for (size_t i = 4; i + 3 < keys.size(); i += 4)
    if (keys[i] == id) return keys[i + 3];
  return -1;
}

constexpr const char* kWtJgd2000 = "Japanese Geodetic Datum 2000";
constexpr const char* kWtJgd2011 = "Japanese Geodetic Datum 2011";

class KvtWTiffGeo : public ::testing::TestWithParam<GeoWtCase> {};

// The file is written once and then examined three ways: its keys through plain libtiff, its frame
// through our reader, and its coordinate system through GDAL. An error shared by our writer and
// our reader can therefore still show up against GDAL.
TEST_P(KvtWTiffGeo, GdalAndOurReaderAgree) {
  const GeoWtCase c = GetParam();
  KvtImage img;
  ASSERT_EQ(1, KvtImage::Create(&img, 200, 100, 8, 0, nullptr, 0));
  // The frames have square pixels on this 200 x 100 image: 1000 by 500 units give 5 units per
  // pixel, and 0.2 by 0.1 degrees give 0.001 degree.
  WtSetFrame(img, c.coordType, c.datum, c.zone, c.utmZone, c.x1, c.y1, c.x2, c.y2);
  img.SetTitle(u"sheet");
  const std::u16string p = imgtest::TempPath(std::string("wtgeo_") + c.name + ".tif");
  KvtWTiff out;
  ASSERT_EQ(1, out.OpenWrite(p, 0));
  ASSERT_EQ(1, out.WriteImage(&img, 0, 0, c.userTm));
  // The file has to be closed before it is opened again by name below, as libtiff completes the
  // directory only when the file is closed or the directory is written.
  ASSERT_EQ(1, out.Close());

  uint32_t doubles = 0;
  const std::vector<uint16_t> keys = GeoWtKeys(p, &doubles);
  // keys[3], read next, is the key count in the header, so a directory shorter than the header
  // must stop here.
  ASSERT_GE(keys.size(), 4u);
  EXPECT_EQ(c.keys, keys[3]);
  // The announced count has to match the stored length: four keys mean 4 + 4 * 4 = 20 values.
  EXPECT_EQ(size_t(4 + 4 * c.keys), keys.size());
  EXPECT_EQ(c.code2048, GeoWtKey(keys, 2048));
  EXPECT_EQ(c.code3072, GeoWtKey(keys, 3072));
  // Key 1024 is the model type: 1 for projected coordinates, 2 for geographic ones.
  EXPECT_EQ(c.coordType == 2 ? 2 : 1, GeoWtKey(keys, 1024));
  EXPECT_EQ(uint32_t(c.doubles), doubles);

  // Our reader: the scale from "KVT(2500)", the corner and the frame.
  KvtWTiff in;
  ASSERT_EQ(1, in.OpenRead(p));
  KvtImage back;
  GeoRefInfo geo;
  ASSERT_EQ(1, in.ReadImage(back, 0, &geo, nullptr));
  EXPECT_EQ(2500, geo.scaleDenominator);
  EXPECT_EQ(u"sheet", back.GetTitle());
  EXPECT_EQ(c.coordType, back.GetType());
  EXPECT_EQ(c.datum, back.GetDatum()) << c.name;
  _FRECT b;
  back.GetBounds(b);
  // With y growing northwards the upper left corner is x1 with y2, the corner the raster is tied
  // to.
  EXPECT_NEAR(c.x1, b.x1, 1e-6);
  EXPECT_NEAR(c.y2, b.y2, 1e-6);
  // Zones are compared for plane frames only. A 0 there means the frame is in no zone of that
  // kind.
  if (c.coordType == 1) {
    EXPECT_EQ(c.zone, back.GetRectKei());
    EXPECT_EQ(c.utmZone, back.GetUtmZone());
  }

  ASSERT_TRUE(ToolAvailable("gdalinfo")) << "gdalinfo is needed (scripts/install-deps.sh)";
  bool ran = false;
  const std::string info = RunTool({"gdalinfo", WtNarrow(p)}, "", ran);
  char corner[64];
  std::snprintf(corner, sizeof corner, "%.3f", c.x1);
  // Both searches start at the "Upper Left" line, so the same number printed earlier in the report
  // cannot satisfy them. Three decimals also match a longer print: "139.500" is found within
  // "139.5000000".
  const size_t upperLeft = info.find("Upper Left");
  ASSERT_NE(std::string::npos, upperLeft) << info;
  EXPECT_NE(std::string::npos, info.find(corner, upperLeft)) << info;
  std::snprintf(corner, sizeof corner, "%.3f", c.y2);
  EXPECT_NE(std::string::npos, info.find(corner, upperLeft)) << info;
  const WtGdalCrs crs = WtReadGdalCrs(p);
  ASSERT_TRUE(crs.ran) << crs.wkt;
  EXPECT_EQ(c.gdalKind, crs.kind) << crs.wkt;
  EXPECT_EQ(c.gdalCode, crs.code) << crs.wkt;
  EXPECT_EQ(c.gdalBase, crs.baseCode) << crs.wkt;
  EXPECT_EQ(c.gdalDatum, crs.datum) << crs.wkt;
  EXPECT_FALSE(crs.unknownUnit) << crs.wkt;
}

// The case name ends up in both the test name and the file name, so it must be unique and made of
// letters, digits and underscores. JGD frames have one key more than Tokyo ones, the citation: 4
// against 3 for zone 9, 5 against 4 in degrees. The user-defined projection is coded 32767 and
// spells out its parameters in 15 keys and 5 doubles, which is why GDAL finds no identifier for
// it.
INSTANTIATE_TEST_SUITE_P(
    Frames, KvtWTiffGeo,
    ::testing::Values(
        GeoWtCase{"zone9_jgd2000", 1, 1, 9, 0, 0, -10000, -40000, -9000, -39500, -1, 2451, 4, 0, "PROJCRS", 2451,
                  4612, kWtJgd2000},
        GeoWtCase{"zone9_jgd2011", 1, 2, 9, 0, 0, -10000, -40000, -9000, -39500, -1, 6677, 4, 0, "PROJCRS", 6677,
                  6668, kWtJgd2011},
        GeoWtCase{"zone9_tokyo", 1, 0, 9, 0, 0, -10000, -40000, -9000, -39500, -1, 30169, 3, 0, "PROJCRS", 30169,
                  4301, "Tokyo"},
        GeoWtCase{"zone9_user_tm", 1, 1, 9, 0, 1, -10000, -40000, -9000, -39500, -1, 32767, 15, 5, "PROJCRS", 0, 0,
                  kWtJgd2000},
        GeoWtCase{"zone9_user_tm_jgd2011", 1, 2, 9, 0, 1, -10000, -40000, -9000, -39500, -1, 32767, 15, 5, "PROJCRS",
                  0, 0, kWtJgd2011},
        GeoWtCase{"utm54_jgd", 1, 1, 0, 54, 0, 380000, 3950000, 381000, 3950500, -1, 3100, 4, 0, "PROJCRS", 3100,
                  4612, kWtJgd2000},
        GeoWtCase{"utm54_tokyo", 1, 0, 0, 54, 0, 380000, 3950000, 381000, 3950500, -1, 3095, 3, 0, "PROJCRS", 3095,
                  4301, "Tokyo"},
        GeoWtCase{"utm60", 1, 1, 0, 60, 0, 380000, 3950000, 381000, 3950500, -1, 32660, 4, 0, "PROJCRS", 32660, 4326,
                  "World Geodetic System 1984 ensemble"},
        // A plane frame in no zone: the UTM grid code without a zone, a local system to GDAL.
        GeoWtCase{"local_tokyo", 1, 0, 0, 0, 0, 1000, 2000, 2000, 2500, -1, 32600, 5, 0, "ENGCRS", 32600, 0, ""},
        GeoWtCase{"deg_jgd2000", 2, 1, 0, 0, 0, 139.5, 35.5, 139.7, 35.6, 4612, 4612, 5, 0, "GEOGCRS", 4612, 0,
                  kWtJgd2000},
        GeoWtCase{"deg_jgd2011", 2, 2, 0, 0, 0, 139.5, 35.5, 139.7, 35.6, 6668, 6668, 5, 0, "GEOGCRS", 6668, 0,
                  kWtJgd2011},
        GeoWtCase{"deg_tokyo", 2, 0, 0, 0, 0, 139.5, 35.5, 139.7, 35.6, 4301, 4301, 4, 0, "GEOGCRS", 4301, 0,
                  "Tokyo"}),
    [](const ::testing::TestParamInfo<GeoWtCase>& info) { return std::string(info.param.name); });

// Writes a 4 x 4 grey file with the given GeoTIFF arrays through libtiff.
std::u16string GeoWtRawFile(const char* name, const std::vector<double>& ties, const std::vector<uint16_t>& keys,
                            const std::vector<double>& doubles, const char* software) {
  // The arrays go into the file as given, so a caller can build directories that contradict
  // themselves. An empty vector or a null software text leaves its tag out altogether.
  const std::u16string p = imgtest::TempPath(name);
  TIFF* t = TIFFOpen(WtNarrow(p).c_str(), "w");
  // libtiff refuses to set a tag it does not know, so the GeoTIFF tags are registered before the
  // first of them is set.
  RegisterGeoTiffTags(t);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 4);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, 4);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  if (software) TIFFSetField(t, TIFFTAG_SOFTWARE, software);
  // The pixel size is fixed at 10 by 10 units, so every file made here has a pixel scale, even one
  // without tie points or keys.
  const double scale[3] = {10, 10, 0};
  TIFFSetField(t, 33550, 3, scale);
  // TIFFSetField takes variable arguments, which are not converted to the type it expects; the
  // cast keeps a size_t from being passed as the count.
  if (!ties.empty()) TIFFSetField(t, 33922, static_cast<int>(ties.size()), ties.data());
  if (!keys.empty()) TIFFSetField(t, 34735, static_cast<int>(keys.size()), keys.data());
  if (!doubles.empty()) TIFFSetField(t, 34736, static_cast<int>(doubles.size()), doubles.data());
  uint8_t row[4] = {1, 2, 3, 4};
  for (uint32_t y = 0; y < 4; ++y) TIFFWriteScanline(t, row, y, 0);
  TIFFClose(t);
  return p;
}

TEST(KvtWTiffGeoReader, CountsKeysAndDoubles) {
  GeoRefInfo geo;
  KvtWTiff a;
  // Two tie points: none taken. A Software text without a parenthesis: scale 0.
  ASSERT_EQ(1, a.OpenRead(GeoWtRawFile("wtgeo_twoties.tif", {0, 0, 0, 1, 2, 0, 4, 4, 0, 5, 6, 0}, {}, {}, "plain")));
  ASSERT_EQ(1, ReadGeoTiffInfo(a.Handle(), &geo));
  // A tie point is six doubles, three for the raster and three for the model, so the twelve values
  // are two points. The pixel scale still counts without them.
  EXPECT_EQ(0, geo.hasTiePoint);
  EXPECT_EQ(1, geo.hasPixelScale);
  EXPECT_EQ(0, geo.scaleDenominator);
  // A header announcing nine keys in a tag of three; a missing origin
  // reference takes doubles 0 and 1.
  KvtWTiff b;
  // The tag holds 16 values, the header and three keys, so the reader has to stop at the tag's end
  // and not at the announced ninth key. Key 3082 points at index 2 of the doubles tag, which makes
  // the false easting 1234.5.
  ASSERT_EQ(1, b.OpenRead(GeoWtRawFile("wtgeo_keys.tif", {0, 0, 0, 100, 200, 0},
                                       {1, 1, 0, 9, 1024, 0, 1, 1, 3072, 0, 1, 32767, 3082, 34736, 1, 2},
                                       {139.8333, 36.0, 1234.5}, "KVT(2500)")));
  ASSERT_EQ(1, ReadGeoTiffInfo(b.Handle(), &geo));
  EXPECT_EQ(1, geo.modelType);
  EXPECT_EQ(32767, geo.projectedCsType);
  EXPECT_DOUBLE_EQ(1234.5, geo.falseEasting);
  EXPECT_DOUBLE_EQ(139.8333, geo.natOriginLon);
  EXPECT_DOUBLE_EQ(36.0, geo.natOriginLat);
  EXPECT_EQ(2500, geo.scaleDenominator);
  EXPECT_EQ(1, geo.hasTiePoint);
  // The tie point lists raster 0, 0, 0 and then model 100, 200, 0, so 200 is the model y.
  EXPECT_DOUBLE_EQ(200, geo.modelPoint.y);
  // Keys stored with another type than SHORT are passed over.
  KvtWTiff c;
  ASSERT_EQ(1, c.OpenRead(GeoWtRawFile("wtgeo_plain.tif", {}, {}, {}, nullptr)));
  ASSERT_EQ(1, ReadGeoTiffInfo(c.Handle(), &geo));
  // The same GeoRefInfo still held model type 1 from the file before, so a 0 here shows that the
  // call resets what it does not find. The raster type falls back to 1.
  EXPECT_EQ(0, geo.modelType);
  EXPECT_EQ(1, geo.rasterType);
  // A null handle is refused with 0.
  EXPECT_EQ(0, ReadGeoTiffInfo(nullptr, &geo));
}

// Key sets of files we wrote before and write now, with the frame both
// readers make of them.
struct GeoWtKeySet {
  const char* name;
  // Four values per key, so the length must be a multiple of four: the header's key count is taken
  // from it by division.
  std::vector<uint16_t> keys;  // after the header
  int coordType, datum, zone, utmZone;
};

// Every set is read by libtiff and by the own codec, and both must arrive at the same frame. Keys
// 2050 and 2056 cannot settle the datum alone: old_zone9_jgd2000 and old_zone9_jgd2011 carry the
// same 6612 and 7019, and only 2451 against 6677 tells datum 1 from datum 2. Code 32600 names
// neither zone nor datum, so for the local sets key 2050 is what separates JGD from Tokyo.
TEST(KvtWTiffGeoReader, ReadsOldAndCurrentKeySetsAlike) {
  const GeoWtKeySet sets[] = {
      // Earlier writers put the projected code in GeographicTypeGeoKey too, beside datum and ellipsoid.
      {"old_zone9_jgd2000", {1024, 0, 1, 1, 2048, 0, 1, 2451, 2050, 0, 1, 6612, 2056, 0, 1, 7019, 3072, 0, 1, 2451},
       1, 1, 9, 0},
      {"old_zone9_jgd2011", {1024, 0, 1, 1, 2048, 0, 1, 6677, 2050, 0, 1, 6612, 2056, 0, 1, 7019, 3072, 0, 1, 6677},
       1, 2, 9, 0},
      {"old_zone9_tokyo", {1024, 0, 1, 1, 2048, 0, 1, 30169, 2050, 0, 1, 6301, 2056, 0, 1, 7004, 3072, 0, 1, 30169},
       1, 0, 9, 0},
      {"old_utm54_jgd", {1024, 0, 1, 1, 2048, 0, 1, 3100, 2050, 0, 1, 6612, 2056, 0, 1, 7019, 3072, 0, 1, 3100},
       1, 1, 0, 54},
      {"old_utm60", {1024, 0, 1, 1, 2048, 0, 1, 32660, 2050, 0, 1, 6612, 2056, 0, 1, 7019, 3072, 0, 1, 32660},
       1, 1, 0, 60},
      {"old_local", {1024, 0, 1, 1, 2048, 0, 1, 32600, 2050, 0, 1, 6612, 2056, 0, 1, 7019, 3072, 0, 1, 32600},
       1, 1, 0, 0},
      {"old_deg_jgd2011", {1024, 0, 1, 2, 2048, 0, 1, 6668, 2050, 0, 1, 6612, 2056, 0, 1, 7019, 3072, 0, 1, 6668},
       2, 2, 0, 0},
      // A projected code in GeographicTypeGeoKey alone.
      {"only2048_zone9", {1024, 0, 1, 1, 2048, 0, 1, 2451}, 1, 1, 9, 0},
      {"now_zone9_jgd2000", {1024, 0, 1, 1, 3072, 0, 1, 2451}, 1, 1, 9, 0},
      {"now_zone9_jgd2011", {1024, 0, 1, 1, 3072, 0, 1, 6677}, 1, 2, 9, 0},
      {"now_zone9_tokyo", {1024, 0, 1, 1, 3072, 0, 1, 30169}, 1, 0, 9, 0},
      {"now_utm54_tokyo", {1024, 0, 1, 1, 3072, 0, 1, 3095}, 1, 0, 0, 54},
      {"now_utm60", {1024, 0, 1, 1, 3072, 0, 1, 32660}, 1, 1, 0, 60},
      {"now_local_jgd", {1024, 0, 1, 1, 2050, 0, 1, 6612, 2056, 0, 1, 7019, 3072, 0, 1, 32600}, 1, 1, 0, 0},
      {"now_deg_jgd2011", {1024, 0, 1, 2, 2048, 0, 1, 6668, 3072, 0, 1, 6668}, 2, 2, 0, 0},
      {"now_deg_tokyo", {1024, 0, 1, 2, 2048, 0, 1, 4301, 3072, 0, 1, 4301}, 2, 0, 0, 0},
  };
  for (const GeoWtKeySet& set : sets) {
    // The header is directory version 1, key revision 1.0 and the number of keys: the 20 values of
    // an old set make 5.
    std::vector<uint16_t> keys = {1, 1, 0, static_cast<uint16_t>(set.keys.size() / 4)};
    keys.insert(keys.end(), set.keys.begin(), set.keys.end());
    const bool deg = set.coordType == 2;
    // Pixel 0, 0 is tied to the upper left corner, so the model part, tie[3] and tie[4], is what
    // x1 and y2 are compared with below.
    const std::vector<double> tie = deg ? std::vector<double>{0, 0, 0, 139.5, 35.6, 0}
                                        : std::vector<double>{0, 0, 0, 1000, 2000, 0};
    const std::u16string p = GeoWtRawFile((std::string("wtgeo_keys_") + set.name + ".tif").c_str(), tie, keys, {},
                                          "KVT(2500)");
    // Through libtiff.
    KvtWTiff in;
    ASSERT_EQ(1, in.OpenRead(p)) << set.name;
    KvtImage viaLibtiff;
    GeoRefInfo geo;
    ASSERT_EQ(1, in.ReadImage(viaLibtiff, 0, &geo, nullptr)) << set.name;
    // Through the own codec.
    RASTERDESC d{};
    GeoRefInfo own;
    // This loader returns 0 on success, whereas the KvtWTiff calls above return 1. The raster can
    // be freed at once because only the georeference is used afterwards.
    ASSERT_EQ(0, LoadTiffFromFile(p.c_str(), &d, nullptr, nullptr, nullptr, -1, &own)) << set.name;
    RasterFree(&d);
    CoordInfo viaCodec;
    // The reference holds a corner and a pixel size, so the 4 x 4 image size has to be supplied to
    // obtain bounds.
    ASSERT_NE(0, own.ToCoordInfo(viaCodec, 4, 4)) << set.name;
    const CoordInfo* frames[2] = {&viaLibtiff, &viaCodec};
    for (const CoordInfo* frame : frames) {
      // The pointer tells which reader made the frame, so a failure names the set and the route.
      const char* route = frame == &viaCodec ? " (own codec)" : " (libtiff)";
      EXPECT_EQ(set.coordType, frame->GetType()) << set.name << route;
      EXPECT_EQ(set.datum, frame->GetDatum()) << set.name << route;
      if (set.coordType == 1) {
        EXPECT_EQ(set.zone, frame->GetRectKei()) << set.name << route;
        EXPECT_EQ(set.utmZone, frame->GetUtmZone()) << set.name << route;
      }
      _FRECT b;
      frame->GetBounds(b);
      EXPECT_NEAR(tie[3], b.x1, 1e-9) << set.name << route;
      EXPECT_NEAR(tie[4], b.y2, 1e-9) << set.name << route;
    }
  }
}

TEST(KvtWTiffGeoWriter, RotatedFrameWritesTheTransformationOnly) {
  KvtImage img;
  ASSERT_EQ(1, KvtImage::Create(&img, 100, 50, 24, 0, nullptr, 0));
  img.SetCoordType(1);
  img.SetJgd(1);
  img.InfoForEdit().RectKei = 9;
  _COORDINFO& c = img.InfoForEdit();
  // The corners form a 100 by 50 rectangle turned by 30 degrees, one unit per pixel. From corner
  // 0, corner 1 is 50 away (25 and 43.30127), corner 3 is 100 away (86.60254 and 50), and corner 2
  // is the sum of the two.
  c.RectQP[0] = _FPOINT(0, 0);
  c.RectQP[1] = _FPOINT(-25, 43.30127);
  c.RectQP[2] = _FPOINT(61.60254, 93.30127);
  c.RectQP[3] = _FPOINT(86.60254, 50);
  c.RectRotated = 1;
  c.CornersFree = 1;
  // The corners and flags were written straight into the frame's fields, so Update comes after the
  // last of them and before the image is written.
  img.Update();
  const std::u16string p = imgtest::TempPath("wtgeo_rotated.tif");
  KvtWTiff out;
  ASSERT_EQ(1, out.OpenWrite(p, 0));
  ASSERT_EQ(1, out.WriteImage(&img, 0, 0, 0));
  ASSERT_EQ(1, out.Close());
  KvtWTiff in;
  ASSERT_EQ(1, in.OpenRead(p));
  GeoRefInfo geo;
  ASSERT_EQ(1, ReadGeoTiffInfo(in.Handle(), &geo));
  // A tie point with a pixel scale can express only an upright frame, so neither may appear beside
  // the matrix.
  EXPECT_EQ(1, geo.hasTransform);
  EXPECT_EQ(0, geo.hasTiePoint);
  EXPECT_EQ(0, geo.hasPixelScale);
  // Element 3 of the row-major 4 x 4 matrix is the x offset, the model x of pixel 0, 0. That is
  // corner 1 of the frame, hence -25.
  EXPECT_NEAR(-25.0, geo.transform[3], 1e-3);
}

// ---- The image's ".tif" load and save by the LibTIFF setting -----------------------

TEST(KvtImageTiff, LoadAndSaveFollowTheLibTiffSetting) {
  for (const int libTiff : {1, 0}) {
    // The setting holds for one turn of the loop, covering both the save and the load, so each
    // writer is paired with the reader of the same setting.
    WtSettingsFile settings(libTiff);
    EXPECT_EQ(libTiff, IsLibTiffEnabled());
    KvtImage img;
    ASSERT_EQ(1, KvtImage::Create(&img, 30, 20, 24, 0, nullptr, 0));
    BYTE* px = KvtImage::GetBits(&img);
    // A row of 30 pixels takes 90 bytes, padded to 92. Adding 13 per byte, modulo 256, makes
    // neighbouring bytes and neighbouring rows differ, so a shifted row or swapped channels would
    // be noticed.
    for (int i = 0; i < KvtImage::GetRowBytes(&img) * 20; ++i) px[i] = static_cast<BYTE>(i * 13);
    KvtImage::SetResolution(&img, 300);
    img.SetTiffCompress(1);
    // The setting is part of the name, so the second turn cannot pass by reading the file of the
    // first.
    const std::u16string p = imgtest::TempPath("wt_route" + std::to_string(libTiff) + ".tif");
    int error = -1;
    ASSERT_TRUE(img.Save(p, &error)) << error;
    // libtiff reads what either writer wrote.
    const std::vector<uint32_t> colours = WtLibtiffColours(p);
    ASSERT_EQ(600u, colours.size());
    // The reference is a flat array of 30 * 20 = 600 colours from the top; column 7 of row 5 is at
    // index 157.
    EXPECT_EQ(WtColour(img, 7, 5), colours[5 * 30 + 7]);
    KvtImage back;
    ASSERT_TRUE(back.LoadFile(p, &error)) << error;
    EXPECT_EQ(24, back.GetBitCount());
    EXPECT_EQ(300, back.GetResolution());
    EXPECT_EQ(1, back.GetTiffCompress());
    for (int y = 0; y < 20; ++y) {
      const size_t at = size_t(y) * KvtImage::GetRowBytes(&img);
      // Only the 90 pixel bytes of a row are compared. The two padding bytes are not part of the
      // picture and need not survive the file.
      ASSERT_EQ(0, std::memcmp(KvtImage::GetBits(&img) + at, KvtImage::GetBits(&back) + at, 90)) << libTiff << " " << y;
    }
  }
  // A BigTIFF image is written through libtiff whatever the setting.
  WtSettingsFile off(0);
  KvtImage big;
  ASSERT_EQ(1, KvtImage::Create(&big, 8, 8, 8, 0, nullptr, 0));
  big.SetBigTiff(1);
  const std::u16string p = imgtest::TempPath("wt_route_big.tif");
  ASSERT_TRUE(big.Save(p));
  // libtiff reads the format from the file's own header, so the check does not depend on the flag
  // set on the image.
  TIFF* t = TIFFOpen(WtNarrow(p).c_str(), "r");
  ASSERT_NE(nullptr, t);
  EXPECT_TRUE(TIFFIsBigTIFF(t));
  TIFFClose(t);
}

// Three grey pages of widths 10, 20 and 30 written by libtiff, page n filled with 40 * n.
std::u16string WtThreePages(const std::string& name) {
  const std::u16string p = imgtest::TempPath(name);
  TIFF* t = TIFFOpen(WtNarrow(p).c_str(), "w");
  // A failed open still returns the path, and the failure then surfaces when the caller loads the
  // file.
  if (!t) return p;
  for (uint32_t page = 1; page <= 3; ++page) {
    const uint32_t width = 10 * page, height = 4;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, height);
    TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    // The tag takes two values, the page counted from zero and the total number of pages.
    TIFFSetField(t, TIFFTAG_PAGENUMBER, page - 1, 3);
    std::vector<uint8_t> row(width, static_cast<uint8_t>(40 * page));
    for (uint32_t y = 0; y < height; ++y) TIFFWriteScanline(t, row.data(), y, 0);
    // This closes the current page and starts an empty directory, which is why all tags are set
    // again on each turn.
    TIFFWriteDirectory(t);
  }
  TIFFClose(t);
  return p;
}

// Page numbers count from 1, and 0 or a negative number gives the first page. A number past the
// last page is an error, not a fallback: page 4 of three has to fail just as page 99 does.
TEST(KvtImageTiff, LoadByExtensionReadsTheAskedPage) {
  const std::u16string p = WtThreePages("wt_three_pages.tif");
  // page asked -> width and grey of the page read; 0 when the file has no such page
  const struct {
    int page, width;
  } cases[] = {{0, 10}, {-3, 10}, {1, 10}, {2, 20}, {3, 30}, {4, 0}, {99, 0}};
  for (const int libTiff : {1, 0}) {
    WtSettingsFile settings(libTiff);
    for (const auto& c : cases) {
      KvtImage img;
      int error = -1;
      const int ok = img.LoadByExtension(p, &error, c.page, nullptr);
      if (c.width == 0) {
        EXPECT_EQ(0, ok) << libTiff << " page " << c.page;
        // Both settings must report the same error code for a missing page.
        EXPECT_EQ(102, error);
        continue;
      }
      ASSERT_EQ(1, ok) << libTiff << " page " << c.page << " error " << error;
      EXPECT_EQ(c.width, img.GetWidth()) << libTiff << " page " << c.page;
      // Page n is 10 * n wide and filled with 40 * n, so the grey is four times the width: width
      // 20 means page 2 and grey 80.
      const uint32_t grey = static_cast<uint32_t>(4 * c.width);
      EXPECT_EQ(RGB(grey, grey, grey), WtColour(img, 1, 1)) << libTiff << " page " << c.page;
    }
  }
}

TEST(KvtImageTiff, LoadHeaderTakesSizeResolutionAndFrameWithoutPixels) {
  // A GeoTIFF of a zone IX frame at 400 dpi, LZW.
  KvtImage src;
  ASSERT_EQ(1, KvtImage::Create(&src, 200, 100, 24, 0, nullptr, 0));
  WtSetFrame(src, 1, 1, 9, 0, -10000, -40000, -9000, -39500);
  KvtImage::SetResolution(&src, 400);
  src.SetTiffCompress(1);
  const std::u16string geoPath = imgtest::TempPath("wt_header_geo.tif");
  ASSERT_TRUE(src.Save(geoPath));
  KvtImage img;
  BITMAPINFOHEADER header{};
  // The value -1 is none of the results expected below, so a call that left the flags untouched
  // would be noticed.
  int flags = -1;
  ASSERT_TRUE(img.LoadHeader(geoPath, &header, &flags));
  // The header and the frame are filled in while the image itself stays without a DIB.
  EXPECT_EQ(nullptr, KvtImage::GetDib(&img));
  EXPECT_EQ(200, header.biWidth);
  EXPECT_EQ(100, header.biHeight);
  EXPECT_EQ(24, header.biBitCount);
  // 0x1000 reports that a georeference was found. The plain file further down gives 0 until its
  // world file exists.
  EXPECT_EQ(0x1000, flags);
  EXPECT_EQ(400, img.GetResolution());
  EXPECT_EQ(1, img.GetTiffCompress());
  EXPECT_EQ(1, img.GetType());
  EXPECT_EQ(9, img.GetRectKei());
  _FRECT b;
  img.GetBounds(b);
  EXPECT_NEAR(-10000, b.x1, 1e-6);
  EXPECT_NEAR(-39500, b.y2, 1e-6);

  // A plain TIFF: no georeference until a world file lies beside it.
  const std::u16string plain = WtThreePages("wt_header_plain.tif");
  KvtImage bare;
  ASSERT_TRUE(bare.LoadHeader(plain, &header, &flags));
  // Of the three pages the header describes the first, 10 by 4.
  EXPECT_EQ(10, header.biWidth);
  EXPECT_EQ(4, header.biHeight);
  EXPECT_EQ(8, header.biBitCount);
  EXPECT_EQ(0, flags);
  // The last four characters, ".tif", are exchanged for the world file's extension.
  std::u16string tfw = plain.substr(0, plain.size() - 4) + u".tfw";
  std::ofstream(imgtest::ToPath(tfw)) << "0.5\n0\n0\n-0.5\n100.25\n199.75\n";
  KvtImage framed;
  ASSERT_TRUE(framed.LoadHeader(plain, &header, &flags));
  EXPECT_EQ(0x1000, flags);
  framed.GetBounds(b);
  // A world file gives the centre of the upper left pixel, while the bounds run along pixel edges.
  // Half of 0.5 is taken off: 100.25 - 0.25 = 100 and 199.75 + 0.25 = 200. Ten columns of 0.5 then
  // end at 105.
  EXPECT_NEAR(100, b.x1, 1e-9);
  EXPECT_NEAR(105, b.x2, 1e-9);
  EXPECT_NEAR(200, b.y2, 1e-9);
  // The world file has to go: if it stayed beside the picture, the load expecting no georeference
  // would find one the next time the same path is used.
  std::remove(imgtest::ToPath(tfw).c_str());

  // Other formats: the header of the whole picture, no pixels kept.
  const std::u16string png = imgtest::TempPath("wt_header.png");
  ASSERT_TRUE(src.Save(png));
  KvtImage fromPng;
  ASSERT_TRUE(fromPng.LoadHeader(png, &header, &flags));
  EXPECT_EQ(nullptr, KvtImage::GetDib(&fromPng));
  EXPECT_EQ(200, header.biWidth);
  EXPECT_EQ(24, header.biBitCount);
  EXPECT_EQ(400, fromPng.GetResolution());

  // Missing, damaged and unknown files give 0 and no flags.
  const std::u16string broken = imgtest::TempPath("wt_header_broken.tif");
  // A well-formed little-endian TIFF header whose first directory is said to lie at offset 200,
  // far beyond the end of this eight byte file.
  imgtest::WriteFileBytes(imgtest::ToPath(broken), std::vector<uint8_t>{'I', 'I', 42, 0, 200, 0, 0, 0});
  for (const std::u16string& bad : {imgtest::TempPath("wt_header_missing.tif"), broken,
                                    imgtest::TempPath("wt_header_missing.png"), std::u16string(u"x.unknown")}) {
    KvtImage none;
    // The flags are put back to -1 for each file, so the 0 expected below must have been written
    // by that very call and not left over from the one before.
    flags = -1;
    EXPECT_FALSE(none.LoadHeader(bad, &header, &flags));
    EXPECT_EQ(0, flags);
  }
}

}  // namespace

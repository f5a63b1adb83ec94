#include "pdf/PdfGeoImport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "../util/HxTestDir.h"
#include "PdfTools.h"
#include "tests/support/RoadPlanted.h"
#include "pdf/KvtPdfWriter.h"
#include "platform/inet/InetTestServer.h"
#include "util/EngineServices.h"
#include "util/HxConf.h"
#include "util/HxWideText.h"
#include "util/net/HxOpenUrl.h"

namespace {

CoordInfo Frame(int datum, int zone, int utm) { return pdftest::PlaneFrame(datum, zone, utm); }

std::string WriteFramePdf(const HxTestDir& dir, const std::string& name, const CoordInfo& frame, int form = 1) {
  KvtImage img;
  EXPECT_EQ(KvtImage::Create(&img, 40, 30, 24, 0, nullptr, 0), 1);
  KvtImage::SetResolution(&img, 72);
  static_cast<CoordInfo&>(img) = frame;
  KvtPdfWriter writer;
  writer.SetGeospatial(form);
  writer.AddImage(&img);
  EXPECT_EQ(writer.Save(dir.WPath(name), nullptr), 1);
  return dir.Path(name);
}

const std::string kWkt = "/WKT (GEOGCS[\"GCS_JGD_2011\",DATUM[\"D_JGD_2011\"]])";

}  // namespace

// Our own zone-9 file: the zone and the frame's corners in degrees, in corner order.
TEST(PdfGeoImport, ReadsOurPlaneRectangularPage) {
  HxTestDir dir;
  const CoordInfo frame = Frame(1, 9, 54);
  const std::string path = WriteFramePdf(dir, "z9.pdf", frame);
  CoordInfo deg(frame);
  deg.ConvertToDeg();
  _FPOINT want[4], got[4];
  deg.GetCorners(want);
  int zone = -1;
  std::vector<_BPOS> points;
  EXPECT_EQ(PdfReadGeoInfo(dir.WPath("z9.pdf"), got, &zone, &points, nullptr), 1);
  EXPECT_EQ(zone, 9);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(got[i].x, want[i].x, 1e-9) << i;
    EXPECT_NEAR(got[i].y, want[i].y, 1e-9) << i;
  }
  ASSERT_EQ(points.size(), 4u);
  EXPECT_EQ(points[0].Used, 1);
  EXPECT_EQ(PdfGetGeoInfo(dir.WPath("z9.pdf"), got, &zone, nullptr), 1);

  // The UTM page: zone 0, and with parameters asked for, the central meridian.
  WriteFramePdf(dir, "utm.pdf", Frame(2, 0, 54));
  std::vector<double> params;
  EXPECT_EQ(PdfReadGeoInfo(dir.WPath("utm.pdf"), got, &zone, nullptr, &params), 3);
  EXPECT_EQ(zone, 0);
  ASSERT_EQ(params.size(), 1u);
  EXPECT_EQ(params[0], 141.0);

  // The LGIDict form has no WKT.
  WriteFramePdf(dir, "lgi.pdf", frame, 0);
  EXPECT_EQ(PdfReadGeoInfo(dir.WPath("lgi.pdf"), got, &zone, nullptr, nullptr), 0);
  EXPECT_EQ(PdfReadGeoInfo(dir.WPath("missing.pdf"), got, &zone, nullptr, nullptr), 0);
}

// Texts of other writers and broken ones, as byte tables.
TEST(PdfGeoImport, ScansOfTexts) {
  _FPOINT c[4];
  int zone = 0;
  struct Case {
    std::string bytes;
    int result;
    double x1, y1, x2, y2;  // corners 0 and 2
  } cases[] = {
      {"%PDF\n/GPTS [ 35.6 139.7 35.7 139.9 ]\n" + kWkt, 1, 139.7, 35.6, 139.9, 35.7},  // two pairs: their box
      {"%PDF\n/GPTS [ 35.6 139.7 ]\n" + kWkt, 0, 0, 0, 0, 0},                          // too few numbers
      {"%PDF\n/GPTS [ 35.6 139.7 35.7 139.9 ]\n" + std::string(4100, ' ') + kWkt, 0, 0, 0, 0, 0},  // too far before
      {"%PDF\n" + kWkt, 0, 0, 0, 0, 0},                                                // no points
      {kWkt.substr(5) + "/GPTS [ 1 2 3 4 ]", 0, 0, 0, 0, 0},                        // the text at the very start
      {"%PDF\n/GPTS [ 35.6 139.7 35.7 139.9 35.8\n" + kWkt, 1, 139.7, 35.6, 139.9, 35.7},  // an odd count
  };
  for (const Case& k : cases) {
    const int r = PdfReadGeoInfoBytes(k.bytes, c, &zone, nullptr, nullptr);
    EXPECT_EQ(r, k.result) << k.bytes.substr(0, 60);
    if (r) {
      EXPECT_DOUBLE_EQ(c[0].x, k.x1);
      EXPECT_DOUBLE_EQ(c[0].y, k.y1);
      EXPECT_DOUBLE_EQ(c[2].x, k.x2);
      EXPECT_DOUBLE_EQ(c[2].y, k.y2);
    }
  }
  int z = 0;
  WktDetectZone("PROJCS[\"JGD2011_Japan_Zone_12\"", &z);
  EXPECT_EQ(z, 12);
  z = 5;
  WktDetectZone("PROJCS[\"x\",PARAMETER[Latitude_Of_Origin,36],PARAMETER[Central_Meridian,139.8333]", &z);
  EXPECT_EQ(z, 5);  // the keys are looked for in quotes
  WktDetectZone("PROJCS[\"x\",PARAMETER[\"Latitude_Of_Origin\",36],PARAMETER[\"Central_Meridian\",139.8333]", &z);
  EXPECT_EQ(z, 9);  // the nearest zone origin
  z = 0;
  WktDetectZone("PROJCS[\"JGD_2000_UTM_Zone_54N\"", &z);
  EXPECT_EQ(z, 0);
  // A zone number out of its range names no zone: the origin's nearest zone is taken.
  const char* origin = ",PARAMETER[\"Latitude_Of_Origin\",36],PARAMETER[\"Central_Meridian\",139.8333]";
  for (const char* name : {"PROJCS[\"Japan_Zone_25\"", "PROJCS[\"UTM_Zone_0\"", "PROJCS[\"UTM Zone 61\""}) {
    z = 0;
    WktDetectZone(std::string(name) + origin, &z);
    EXPECT_EQ(z, 9) << name;
  }
  z = 0;
  WktDetectZone(std::string("PROJCS[\"UTM_Zone_54N\"") + origin, &z);
  EXPECT_EQ(z, 0);
  double box[4] = {};
  EXPECT_EQ(PdfParseBBox("/BBox [ 0 841.89 595.28 0 ]", box), 1);
  EXPECT_DOUBLE_EQ(box[1], 841.89);
  EXPECT_EQ(PdfParseBBox("/BBox [ 0 1 ]", box), 0);
  double v = 0;
  EXPECT_EQ(FindNumberAfter("Central_Meridian\",-135.5]", "Central_Meridian", &v), 1);
  EXPECT_EQ(v, -135.5);
  EXPECT_EQ(FindNumberAfter("Central_Meridian\"]", "Central_Meridian", &v), 0);
  std::vector<_FPOINT> g = {_FPOINT(0, 0), _FPOINT(1, 1), _FPOINT(1, 1), _FPOINT(0, 1)}, l = g;
  EXPECT_EQ(SortQuadCorners(g, l, 1), 0);  // two points in one quadrant
}

// A file of "PdfConvMaxMB" megabytes or more is not read.
TEST(PdfGeoImport, SizeCap) {
  HxTestDir dir;
  dir.Write("kvt.ini", "[PDFImport]\nPdfConvMaxMB=1\n");
  HxConfSetTarget(dir.WPath("kvt.ini").c_str());
  const std::string body = "%PDF\n/GPTS [ 35.6 139.7 35.7 139.9 ]\n" + kWkt + "\n";
  dir.Write("under.pdf", body + std::string(1048575 - body.size(), ' '));
  dir.Write("exact.pdf", body + std::string(1048576 - body.size(), ' '));
  _FPOINT c[4];
  int zone = 0;
  EXPECT_EQ(PdfReadGeoInfo(dir.WPath("under.pdf"), c, &zone, nullptr, nullptr), 1);
  EXPECT_EQ(PdfReadGeoInfo(dir.WPath("exact.pdf"), c, &zone, nullptr, nullptr), 0);
  HxConfSetTarget(nullptr);
}

// An address is downloaded by the URL opener (a server on 127.0.0.1 here) and
// scanned as a file is, within the same size cap.
TEST(PdfGeoImport, ReadsAPageByItsAddress) {
  HxTestDir dir;
  const CoordInfo frame = Frame(1, 9, 54);
  const std::string path = WriteFramePdf(dir, "z9.pdf", frame);
  std::ifstream in(path, std::ios::binary);
  const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(page.empty());
  const std::string body = "%PDF\n/GPTS [ 35.6 139.7 35.7 139.9 ]\n" + kWkt + "\n";
  InetTestServer server([&](const InetTestRequest& r) {
    InetTestReply reply;
    if (r.target == "/z9.pdf") reply.body = page;
    else if (r.target == "/under.pdf") reply.body = body + std::string(1048575 - body.size(), ' ');
    else if (r.target == "/exact.pdf") reply.body = body + std::string(1048576 - body.size(), ' ');
    else reply.status = "404 Not Found";
    return reply;
  });
  EngineServicesScope services;
  services.Set(&EngineServices::UrlOpener, &HxOpenUrlFile);
  _FPOINT local[4], got[4];
  int zone = -1;
  ASSERT_EQ(PdfReadGeoInfo(dir.WPath("z9.pdf"), local, &zone, nullptr, nullptr), 1);
  zone = -1;
  EXPECT_EQ(PdfReadGeoInfo(HxU16FromUtf8(server.Url("/z9.pdf")), got, &zone, nullptr, nullptr), 1);
  EXPECT_EQ(zone, 9);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(got[i].x, local[i].x) << i;
    EXPECT_EQ(got[i].y, local[i].y) << i;
  }
  EXPECT_EQ(PdfGetGeoInfo(HxU16FromUtf8(server.Url("/z9.pdf")), got, &zone, nullptr), 1);
  EXPECT_EQ(PdfReadGeoInfo(HxU16FromUtf8(server.Url("/gone.pdf")), got, &zone, nullptr, nullptr), 0);
  dir.Write("kvt.ini", "[PDFImport]\nPdfConvMaxMB=1\n");
  HxConfSetTarget(dir.WPath("kvt.ini").c_str());
  EXPECT_EQ(PdfReadGeoInfo(HxU16FromUtf8(server.Url("/under.pdf")), got, &zone, nullptr, nullptr), 1);
  EXPECT_EQ(PdfReadGeoInfo(HxU16FromUtf8(server.Url("/exact.pdf")), got, &zone, nullptr, nullptr), 0);
  HxConfSetTarget(nullptr);
}

// A file GDAL writes in the ISO 32000 form (its box bottom first): the corners gdalinfo gives.
TEST(PdfGeoImport, ReadsGdalIsoPages) {
  if (!pdftest::Need("gdal_create") || !pdftest::Need("gdal_translate")) return;
  HxTestDir dir;
  std::string said;
  ASSERT_EQ(pdftest::Run({"gdal_create", "-of", "GTiff", "-outsize", "20", "10", "-bands", "1", "-burn", "128",
                          "-a_srs", "EPSG:6668", "-a_ullr", "139.5", "35.8", "139.9", "35.6", dir.Path("s.tif")},
                         &said),
            0)
      << said;
  ASSERT_EQ(pdftest::Run({"gdal_translate", "-q", "-of", "PDF", "-co", "GEO_ENCODING=ISO32000", dir.Path("s.tif"),
                          dir.Path("s.pdf")},
                         &said),
            0)
      << said;
  _FPOINT c[4];
  int zone = -1;
  std::vector<_BPOS> points;
  EXPECT_EQ(PdfReadGeoInfo(dir.WPath("s.pdf"), c, &zone, &points, nullptr), 1);
  EXPECT_EQ(zone, 0);
  const double want[4][2] = {{139.5, 35.6}, {139.5, 35.8}, {139.9, 35.8}, {139.9, 35.6}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(c[i].x, want[i][0], 1e-9) << i;
    EXPECT_NEAR(c[i].y, want[i][1], 1e-9) << i;
  }
  ASSERT_EQ(points.size(), 4u);
  EXPECT_NEAR(points[1].P.y, 0.0, 1e-12);  // upper left: the top of the unit square
}

// A link planted at the name after the road checked it is not followed.
TEST(PdfGeoImport, ALinkPlantedAfterTheCheckIsNotFollowed) {
  HxTestDir dir;
  const RoadPlanted planted(dir, "a.pdf", "%PDF\n/GPTS [ 35.6 139.7 35.7 139.9 ]\n" + kWkt + "\n", "%PDF\n");
  ASSERT_TRUE(planted.Opened());
  _FPOINT c[4];
  int zone = 0;
  EXPECT_EQ(PdfReadGeoInfo(planted.Name(), c, &zone, nullptr, nullptr), 1);
}

#include "server/SvPrintPdf.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

#include "../../pdf/PdfTools.h"
#include "../../util/HxTestDir.h"
#include "doc/PrintFrameRecord.h"
#include "image/KvtImage.h"
#include "layer/KvtLayer.h"
#include "pdf/KvtPdfWriter.h"
#include "print/PrintFrameInfo.h"
#include "PrintFixtures.h"
#include "platform/gdi/GdiObject.h"
#include "platform/gdi/GdiShapes.h"
#include "project/KvtMgr.h"
#include "render/paint/KvtPaint.h"
#include "server/CKvtSvPrint.h"
#include "server/PrintRenderHost.h"
#include "support/RealPrintFrames.h"
#include "util/HxConf.h"
#include "util/HxWideText.h"
#include "support/JsonOf.h"

namespace {

std::unique_ptr<KvtMgr> Project(int type) { return printtest::Project(type, 1, 2500); }

// The automation object of the tests: paints the project and a black 5 x 5
// square at each mark, and keeps the log.
class FixtureHost final : public PrintRenderHost {
public:
  explicit FixtureHost(KvtMgr* p, HxRotRect v) : project(p), view(v) {}
  KvtMgr* GetPrintProject() override { return project; }
  HxRotRect GetPrintView() const override { return view; }
  void PrintRender(KvtPaint* painter) override {
    ++renders;
    painter->Paint(1);
    printtest::DrawMarks(*painter, marks);
  }
  void PrintLog(int level, const std::u16string& line) override { lines.emplace_back(level, HxUtf8FromU16(line)); }
  bool LoggedStart(int level, const std::string& start) const {
    for (const auto& l : lines)
      if (l.first == level && l.second.rfind(start, 0) == 0) return true;
    return false;
  }
  bool Logged(int level, const std::string& line) const {
    for (const auto& l : lines)
      if (l.first == level && l.second == line) return true;
    return false;
  }
  KvtMgr* project;
  HxRotRect view;
  std::vector<_FPOINT> marks;
  std::vector<std::pair<int, std::string>> lines;
  int renders = 0;
};

std::string Said(const std::vector<std::string>& argv) {
  std::string out;
  pdftest::Run(argv, &out);
  return out;
}

std::unique_ptr<testjson::Parsed> GdalInfo(const std::string& path) {
  return testjson::Parse(Said({"gdalinfo", "-json", path}), true);
}

// The centre of the black pixels of the page image (pdfimages' own pixels).
_FPOINT BlackCentre(const std::string& pdf) {
  Said({"pdfimages", pdf, pdf + "-im"});
  std::ifstream in(pdf + "-im-000.ppm", std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  in.get();
  std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
  in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  double sx = 0, sy = 0;
  int n = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned char* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      if (p[0] < 40 && p[1] < 40 && p[2] < 40) sx += x + 0.5, sy += y + 0.5, ++n;
    }
  return n ? _FPOINT(sx / n, sy / n) : _FPOINT(-1, -1);
}

}  // namespace

// A4 at 300 dpi through the image road: the page size, the pixels, the
// Info texts and the log lines.
TEST(SvPrintPdf, ImageRoadWritesTheA4Page) {
  if (!pdftest::Need("pdfinfo") || !pdftest::Need("pdfimages") || !pdftest::Need("qpdf")) return;
  HxTestDir dir;
  auto project = Project(1);
  FixtureHost host(project.get(), HxRotRect(500, 375, 400, 600));
  const std::string path = dir.Path("a4.pdf");
  EXPECT_EQ(SvPrintPdf(host, HxU16FromUtf8(path), 2500, 9, 210, 297, 0, 0x8000 | 0x3E, u"note"), 1);
  EXPECT_EQ(pdftest::StructureProblems(path), "");
  const std::string info = Said({"pdfinfo", path});
  EXPECT_TRUE(std::regex_search(info, std::regex("Page size:\\s+595.2 x 841.92 pts"))) << info;
  EXPECT_TRUE(std::regex_search(info, std::regex("Title:\\s+Plan\n"))) << info;
  EXPECT_TRUE(std::regex_search(info, std::regex("Creator:\\s+ONDRIVELIA TLX-I\n"))) << info;
  const std::string list = Said({"pdfimages", "-list", path});
  EXPECT_TRUE(std::regex_search(list, std::regex("2480\\s+3508\\s+rgb\\s+3\\s+8\\s+image.*300\\s+300"))) << list;
  EXPECT_TRUE(host.Logged(10, "printPDF start. 803E"));
  EXPECT_TRUE(host.Logged(10, "svPrint.GoPrintImage enter."));
  EXPECT_TRUE(host.Logged(10, "printPDF pdf.Export (1)."));
  EXPECT_GE(host.renders, 1);
}

// The resolution from the flags; arguments beyond the bounds draw nothing.
TEST(SvPrintPdf, ResolutionAndBounds) {
  EXPECT_EQ(SvPrintPdfResolution(0x8000), 300);
  EXPECT_EQ(SvPrintPdfResolution(0x8000 + 150 * 65536), 150);
  EXPECT_EQ(SvPrintPdfResolution(0x8000 + 0x1000 * 65536), 300);  // bits 16-27 only
  HxTestDir dir;
  auto project = Project(1);
  struct {
    long flags;
    double width, height;
  } cases[] = {{0x8000 + 1201 * 65536, 210, 297}, {0x8000, 3000, 297}, {0x8000, 210, 0.5}, {0x8000 + 1200 * 65536, 2000, 2000}};
  for (const auto& c : cases) {
    FixtureHost host(project.get(), HxRotRect(500, 375, 400, 600));
    EXPECT_EQ(SvPrintPdf(host, dir.WPath("big.pdf"), 2500, 9, c.width, c.height, 0, c.flags, u""), 0);
    EXPECT_TRUE(host.Logged(1, "svPrint.GoPrintImage failed.")) << c.flags;
    EXPECT_TRUE(host.LoggedStart(0, "printPDF failed: a page of ")) << c.flags;
    EXPECT_EQ(host.renders, 0);
    EXPECT_FALSE(dir.Exists("big.pdf"));
  }
  // No project.
  FixtureHost empty(nullptr, HxRotRect(500, 375, 400, 600));
  EXPECT_EQ(SvPrintPdf(empty, dir.WPath("none.pdf"), 2500, 9, 210, 297, 0, 0x8000, u""), 0);
  EXPECT_TRUE(empty.Logged(1, "svPrint.Init failed."));
  EXPECT_TRUE(empty.Logged(0, "printPDF failed: no project is loaded"));
}

// A file that cannot be written says so, with its path, whatever the level.
TEST(SvPrintPdf, AFileThatCannotBeWrittenIsLoggedWithItsPath) {
  HxTestDir dir;
  auto project = Project(1);
  FixtureHost host(project.get(), HxRotRect(500, 375, 400, 600));
  const std::string path = dir.Path("no-such-folder/a.pdf");
  EXPECT_EQ(SvPrintPdf(host, HxU16FromUtf8(path), 2500, 9, 60, 60, 0, 0x8000 + 72 * 65536, u""), 0);
  EXPECT_TRUE(host.Logged(0, "printPDF failed: the PDF file could not be written: " + path));
}

// The page image carries the view's georeference: GDAL's corners are the
// page corners through the map transform, and a marked point lands where
// the page drew it. A paper frame gives no geospatial entries.
TEST(SvPrintPdf, PrintedPagesAreGeoreferenced) {
  if (!pdftest::Need("gdalinfo") || !pdftest::Need("gdallocationinfo") || !pdftest::Need("pdfimages")) return;
  HxTestDir dir;
  auto project = Project(1);
  // 105 x 85 mm at 1:2500: 262.5 x 212.5 m; layout 0 takes the extent from the paper.
  FixtureHost host(project.get(), HxRotRect(500, 375, 1, 1));
  host.marks.push_back(_FPOINT(430.0, 402.5));
  const std::string path = dir.Path("geo.pdf");
  ASSERT_EQ(SvPrintPdf(host, HxU16FromUtf8(path), 2500, 0, 105, 85, 0, 0x8000 + 100 * 65536, u""), 1);
  const auto info = GdalInfo(path);
  const double w = std::lround(105 / 25.4 * 100), h = std::lround(85 / 25.4 * 100), s = 262.5 / (105 / 25.4 * 100);
  const double left = 500 - 131.25, top = 375 + 106.25;
  const auto ul = info->root["cornerCoordinates"]["upperLeft"];
  const auto lr = info->root["cornerCoordinates"]["lowerRight"];
  // The map rectangle is whole pixels centred on the page: within a pixel.
  EXPECT_NEAR(testjson::Number(ul.at(0)), left, s * 1.01);
  EXPECT_NEAR(testjson::Number(ul.at(1)), top, s * 1.01);
  EXPECT_NEAR(testjson::Number(lr.at(0)) - testjson::Number(ul.at(0)), w * s, 1e-3);
  EXPECT_NEAR(testjson::Number(ul.at(1)) - testjson::Number(lr.at(1)), h * s, 1e-3);
  EXPECT_NE(testjson::Text(info->root["coordinateSystem"]["wkt"]).find("JGD2000"), std::string::npos);
  const std::string where = Said({"gdallocationinfo", "-geoloc", path, "430", "402.5"});
  std::smatch m;
  ASSERT_TRUE(std::regex_search(where, m, std::regex("Location: \\((\\d+)P,(\\d+)L\\)"))) << where;
  const _FPOINT drawn = BlackCentre(path);
  EXPECT_NEAR(std::stod(m[1]) + 0.5, drawn.x, 1.0);
  EXPECT_NEAR(std::stod(m[2]) + 0.5, drawn.y, 1.0);

  auto paper = Project(3);
  FixtureHost paperHost(paper.get(), HxRotRect(500, 375, 400, 600));
  const std::string plain = dir.Path("paper.pdf");
  ASSERT_EQ(SvPrintPdf(paperHost, HxU16FromUtf8(plain), 2500, 9, 105, 85, 0, 0x8000 + 100 * 65536, u""), 1);
  std::ifstream in(plain, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.find("/VP"), std::string::npos);
  EXPECT_EQ(bytes.find("/LGIDict"), std::string::npos);
}

// A4 at 1:20,000,000 of a degree view at 35 N on both roads: the page is
// the paper asked, and the scale GDAL's georeference gives at the view's
// centre (its degrees measured by PROJ's geod there) is the scale asked and
// the scale of the caption.
TEST(SvPrintPdf, BothRoadsPrintTheAskedPaperAtTheAskedScale) {
  if (!pdftest::Need("pdfinfo") || !pdftest::Need("gdalinfo") || !pdftest::Need("geod")) return;
  HxTestDir dir;
  auto project = std::make_unique<KvtMgr>(1);
  auto* layer = new KvtLayer;
  layer->SetTitle(u"Base");
  layer->SetCoordType(2);
  layer->SetJgd(1);
  layer->SetBounds(_FRECT(100, 0, 170, 60));
  layer->SetScaleDenomi(25000);
  project->AddLayer(layer);
  project->SetBaseLayer(0, 1);
  const double centreLon = 135, centreLat = 35, asked = 20000000;
  // Metres of a thousandth of a degree along the parallel and the meridian at the centre.
  auto geodMetres = [&](double lat1, double lon1, double lat2, double lon2) {
    const std::string said = Said({"sh", "-c", "echo " + std::to_string(lat1) + " " + std::to_string(lon1) + " " +
                                                  std::to_string(lat2) + " " + std::to_string(lon2) +
                                                  " | geod +ellps=GRS80 -I -f %.6f +units=m"});
    std::istringstream in(said);
    double a1 = 0, a2 = 0, metres = 0;
    in >> a1 >> a2 >> metres;
    return metres;
  };
  const double perDegreeX = geodMetres(centreLat, centreLon - 0.0005, centreLat, centreLon + 0.0005) * 1000;
  const double perDegreeY = geodMetres(centreLat - 0.0005, centreLon, centreLat + 0.0005, centreLon) * 1000;
  for (const long road : {0x8000L + 0x0C, 0x0CL}) {
    FixtureHost host(project.get(), HxRotRect(centreLon, centreLat, 1, 1));
    const std::string path = dir.Path("road" + std::to_string(road) + ".pdf");
    ASSERT_EQ(SvPrintPdf(host, HxU16FromUtf8(path), asked, 9, 210, 297, 0, road, u""), 1) << road;
    const std::string info = Said({"pdfinfo", path});
    EXPECT_TRUE(std::regex_search(info, std::regex("Page size:\\s+595.2 x 841.92 pts \\(A4\\)"))) << info;
    const auto geo = GdalInfo(path);
    const double dpi = 300, metresPerPixel = 0.0254 / dpi;
    const double scaleX = testjson::Number(geo->root["geoTransform"].at(1)) * perDegreeX / metresPerPixel;
    const double scaleY = -testjson::Number(geo->root["geoTransform"].at(5)) * perDegreeY / metresPerPixel;
    EXPECT_NEAR(scaleX, asked, asked * 0.005) << road;
    EXPECT_NEAR(scaleY, asked, asked * 0.005) << road;
    // The caption's "1 / 20000000" is the scale laid out.
    CKvtSvPrint job;
    job.m_log = [](const std::u16string&) {};
    ASSERT_TRUE(job.Init(project.get(), u"", host.view, asked, 9, 210, 297, 0, 0x8000 | 0x0C, nullptr));
    EXPECT_EQ(job.CaptionText(*job.m_pPrintInfo), u"SCALE: 1 / 20000000");
  }
}

// The world sample printed to a georeferenced PDF: GDAL reads its degrees
// on JGD2000 (GRS80, the frame of WGS84 degrees), never on the Tokyo datum,
// and places a point where PROJ puts it in WGS84 within a metre.
TEST(SvPrintPdf, WorldSampleIsGeoreferencedOnTheFrameOfWgs84) {
  if (!pdftest::Need("gdalinfo") || !pdftest::Need("gdaltransform")) return;
  HxTestDir dir;
  const char* data = std::getenv("KVT_TEST_DATA");
  const std::string world = std::string(data ? data : "tests/data") + "/../../samples/world/world.kvt";
  auto project = std::make_unique<KvtMgr>(nullptr, 1);
  int code = 0;
  ASSERT_TRUE(project->LoadFile(HxU16FromUtf8(world), &code, nullptr)) << code;
  FixtureHost host(project.get(), HxRotRect(139.7, 35.7, 1, 1));
  const std::string path = dir.Path("world.pdf");
  const mode_t mask = ::umask(022);
  const int printed = SvPrintPdf(host, HxU16FromUtf8(path), 20000000, 9, 210, 297, 0, 0x8000 + 0x0C, u"");
  ::umask(mask);
  ASSERT_EQ(printed, 1);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u) << "the usual mode of a new file: others may read it";
  const std::string wkt = testjson::Text(GdalInfo(path)->root["coordinateSystem"]["wkt"]);
  EXPECT_NE(wkt.find("JGD2000"), std::string::npos) << wkt;
  EXPECT_NE(wkt.find("GRS 1980"), std::string::npos) << wkt;
  EXPECT_EQ(wkt.find("Tokyo"), std::string::npos) << wkt;
  EXPECT_EQ(wkt.find("Bessel"), std::string::npos) << wkt;
  // GDAL taking the page's frame to WGS84 moves Tokyo by well under a metre
  // (a Tokyo-datum label would move it by about 460 m).
  const std::string moved = Said({"sh", "-c", "echo 139.7 35.7 | gdaltransform -output_xy -s_srs '" + wkt +
                                                  "' -t_srs EPSG:4326"});
  std::istringstream in(moved);
  double lon = 0, lat = 0;
  in >> lon >> lat;  // gdaltransform keeps longitude first
  EXPECT_NEAR(lon, 139.7, 1e-5) << moved;
  EXPECT_NEAR(lat, 35.7, 1e-5) << moved;
}

// A page drawn in many bands equals the page drawn in one.
TEST(SvPrintPdf, BandedPageEqualsOneBand) {
  auto project = Project(1);
  FixtureHost host(project.get(), HxRotRect(500, 375, 1, 1));
  for (int i = 0; i < 12; ++i) host.marks.push_back(_FPOINT(380 + i * 20, 290 + i * 16));
  std::unique_ptr<KvtImage> pages[2];
  for (int k = 0; k < 2; ++k) {
    CKvtSvPrint job;
    job.m_log = [](const std::u16string&) {};
    job.m_pAuto = &host;
    if (k == 1) job.m_nPhysicalMemory = 1 << 18;  // half of it holds no 128 lines: bands of 64
    ASSERT_TRUE(job.Init(project.get(), u"", host.view, 2500, 0, 105, 85, 0, 0x8000 | 0x0A, u"band"));
    pages[k].reset(job.GoPrintImage(100));
    ASSERT_TRUE(pages[k]);
  }
  const pdftest::Pixels one = pdftest::FromImage(*pages[0]), many = pdftest::FromImage(*pages[1]);
  EXPECT_GT(many.height, 64 * 3);
  EXPECT_EQ(pdftest::MaxDifference(one, many), 0);
  EXPECT_EQ(pages[0]->GetResolution(), 100);
}

// The printer road: "KVT PDF" is chosen and its device writes the page,
// drawn directly or in bands (a last band shorter than the others), the
// same pixels either way, with the view's georeference.
TEST(SvPrintPdf, PrinterRoadWritesThroughTheVirtualPrinter) {
  if (!pdftest::Need("pdfinfo") || !pdftest::Need("qpdf") || !pdftest::Need("gdalinfo")) return;
  HxTestDir dir;
  auto project = Project(1);
  FixtureHost host(project.get(), HxRotRect(500, 375, 1, 1));
  for (int i = 0; i < 12; ++i) host.marks.push_back(_FPOINT(380 + i * 20, 290 + i * 16));
  const std::string direct = dir.Path("direct.pdf");
  EXPECT_EQ(SvPrintPdf(host, HxU16FromUtf8(direct), 2500, 9, 210, 297, 0, 0x0A, u"band"), 1);
  EXPECT_TRUE(host.Logged(10, "printPDF svPrint.GoPrint (1)."));
  EXPECT_EQ(pdftest::StructureProblems(direct), "");
  const std::string info = Said({"pdfinfo", direct});
  EXPECT_TRUE(std::regex_search(info, std::regex("Page size:\\s+595.2 x 841.92 pts"))) << info;
  EXPECT_NE(testjson::Text(GdalInfo(direct)->root["coordinateSystem"]["wkt"]).find("JGD2000"), std::string::npos);

  CKvtSvPrint job;
  std::vector<std::u16string> lines;
  job.m_log = [&lines](const std::u16string& line) { lines.push_back(line); };
  job.m_pAuto = &host;
  job.m_nPhysicalMemory = 16u << 20;  // bands of 1024 lines: the fourth holds the last 436
  const std::string banded = dir.Path("banded.pdf");
  ASSERT_TRUE(job.Init(project.get(), HxU16FromUtf8(banded), host.view, 2500, 9, 210, 297, 0, 0x0B, u"band"));
  EXPECT_TRUE(job.GoPrint());
  EXPECT_NE(std::find(lines.begin(), lines.end(), u"PrintSizeX: 2480    LinePerBand : 1024 "), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), u"print finish"), lines.end());
  // One line for every band put on the printer, then the page's result.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), u"bDIBitmap >> StretchDIBits "), 4);
  EXPECT_NE(std::find(lines.begin(), lines.end(), u"pDC->StartPage()"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), u"_PrintView1a 1"), lines.end());
  // "DIBitmap" below 2: bands of the device-compatible height (8 MB of the
  // 2480 x 3508 page: 896 lines, four bands).
  {
    const std::string ini = dir.Path("bands.ini");
    HxConfSetTarget(HxU16FromUtf8(ini).c_str());
    ASSERT_TRUE(HxConfWriteInt(u"Paint", u"DIBitmap", 1));
    CKvtSvPrint small;
    std::vector<std::u16string> said;
    small.m_log = [&said](const std::u16string& line) { said.push_back(line); };
    small.m_pAuto = &host;
    const std::string compatible = dir.Path("compatible.pdf");
    const bool ready = small.Init(project.get(), HxU16FromUtf8(compatible), host.view, 2500, 9, 210, 297, 0, 0x0B, u"band");
    const bool printed = ready && small.GoPrint();
    HxConfSetTarget(nullptr);
    ASSERT_TRUE(printed);
    EXPECT_NE(std::find(said.begin(), said.end(), u"PrintSizeX: 2480    LinePerBand : 896 "), said.end());
    EXPECT_EQ(std::count(said.begin(), said.end(), u"!bDIBitmap >> CreateFromBitmap "), 4);
    EXPECT_EQ(std::count(said.begin(), said.end(), u"bDIBitmap >> StretchDIBits "), 0);
  }
  Said({"pdfimages", direct, direct + "-im"});
  Said({"pdfimages", banded, banded + "-im"});
  EXPECT_EQ(pdftest::StructureProblems(banded), "");
  // The pictures (some 26 MB each) read whole by their stream buffers.
  std::ifstream a(direct + "-im-000.ppm", std::ios::binary), b(banded + "-im-000.ppm", std::ios::binary);
  std::ostringstream readA, readB;
  readA << a.rdbuf();
  readB << b.rdbuf();
  const std::string pa = readA.str(), pb = readB.str();
  EXPECT_GT(pa.size(), 2480u * 3508u * 3u);
  EXPECT_TRUE(pa == pb);

  // A document that cannot start (no output file) logs the spooler's text and ends no document.
  CKvtSvPrint none;
  lines.clear();
  none.m_log = [&lines](const std::u16string& line) { lines.push_back(line); };
  none.m_pAuto = &host;
  ASSERT_TRUE(none.Init(project.get(), u"", host.view, 2500, 9, 210, 297, 0, 0, nullptr));
  EXPECT_FALSE(none.GoPrint());
  EXPECT_NE(std::find(lines.begin(), lines.end(), u"print error!:一般的な印刷エラーです "), lines.end());
  EXPECT_EQ(std::find(lines.begin(), lines.end(), u"pDC->EndDoc"), lines.end());
}

// A turned view: the corners GDAL reads are the page corners turned about the
// view's centre, and a marked point still lands where the page drew it.
TEST(SvPrintPdf, TurnedViewsAreGeoreferenced) {
  if (!pdftest::Need("gdalinfo") || !pdftest::Need("gdallocationinfo") || !pdftest::Need("pdfimages")) return;
  HxTestDir dir;
  auto project = Project(1);
  HxRotRect view(500, 375, 1, 1);
  view.angle = 0.3;
  FixtureHost host(project.get(), view);
  host.marks.push_back(_FPOINT(560.0, 402.5));
  const std::string path = dir.Path("turned.pdf");
  ASSERT_EQ(SvPrintPdf(host, HxU16FromUtf8(path), 2500, 0, 105, 85, 0, 0x8000 + 100 * 65536, u""), 1);
  const auto info = GdalInfo(path);
  const double pw = 105 / 25.4 * 100, ph = 85 / 25.4 * 100, s = 262.5 / pw;
  const double w = std::lround(pw), h = std::lround(ph);
  struct {
    const char* name;
    double px, py;
  } corners[] = {{"upperLeft", 0, 0}, {"lowerLeft", 0, h}, {"upperRight", w, 0}, {"lowerRight", w, h}};
  for (const auto& c : corners) {
    // The offset from the view's centre, turned clockwise by the angle.
    const double dx = (c.px - pw / 2) * s, dy = -(c.py - ph / 2) * s;
    const double x = 500 + dx * std::cos(view.angle) + dy * std::sin(view.angle);
    const double y = 375 - dx * std::sin(view.angle) + dy * std::cos(view.angle);
    // The map rectangle is whole pixels centred on the page: within a pixel.
    EXPECT_NEAR(testjson::Number(info->root["cornerCoordinates"][c.name].at(0)), x, s * 1.5) << c.name;
    EXPECT_NEAR(testjson::Number(info->root["cornerCoordinates"][c.name].at(1)), y, s * 1.5) << c.name;
  }
  const std::string where = Said({"gdallocationinfo", "-geoloc", path, "560", "402.5"});
  std::smatch m;
  ASSERT_TRUE(std::regex_search(where, m, std::regex("Location: \\((\\d+)P,(\\d+)L\\)"))) << where;
  const _FPOINT drawn = BlackCentre(path);
  EXPECT_NEAR(std::stod(m[1]) + 0.5, drawn.x, 1.0);
  EXPECT_NEAR(std::stod(m[2]) + 0.5, drawn.y, 1.0);
}

namespace {

// The box of the pixels a test accepts; left > right when there is none.
RECT InkBox(const pdftest::Pixels& page, bool (*ink)(uint32_t)) {
  RECT box{page.width, page.height, -1, -1};
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x)
      if (ink(page.At(x, y))) {
        box.left = std::min<LONG>(box.left, x), box.top = std::min<LONG>(box.top, y);
        box.right = std::max<LONG>(box.right, x), box.bottom = std::max<LONG>(box.bottom, y);
      }
  return box;
}

}  // namespace

// A page with a map frame: the map moves in by the frame's spaces, the inner
// line runs on its edge, the outer one further out, and the title text sits
// above the outer line; read back from the written file by poppler.
TEST(SvPrintPdf, FramedPageThroughTheWriter) {
  if (!pdftest::Need("pdftoppm") || !pdftest::Need("qpdf") || !pdftest::Need("pdfinfo")) return;
  RealPrintFrames frames;
  HxTestDir dir;
  auto project = Project(1);
  printtest::BlackMap host(project.get());
  const int dpi = 254;  // 10 pixels a millimetre
  std::unique_ptr<KvtImage> image;
  {
    CKvtSvPrint job;
    job.m_log = [](const std::u16string&) {};
    job.m_pAuto = &host;
    ASSERT_TRUE(job.Init(project.get(), u"", host.GetPrintView(), 2500, 0, 60, 40, 3, 0x8000, nullptr));
    WinPrintInfo& info = *job.m_pPrintInfo;  // 60 x 40 mm: 600 x 400 pixels
    info.FrameMode = 1;
    info.CenterMode = 0;
    auto* frame = dynamic_cast<PrintFrameInfo*>(&info.Frame());
    ASSERT_NE(frame, nullptr);
    frame->FrameIn.Space = _FRECT(3, 3, 3, 3);
    frame->FrameIn.ArcPen.Color = RGB(0, 0, 255);
    frame->FrameOut.Space = _FRECT(8, 8, 8, 8);
    frame->FrameOut.ArcPen.Color = RGB(0, 255, 0);
    frame->CoordFlag = 0;
    PrintFrameText& top = frame->FrameText[1];  // text 2: above the outer line, centred
    top.Disp = 1;
    top.Text = u"%TITLE%";
    top.Color = RGB(255, 0, 0);
    top.FontEx.FontHeight = 3.0;
    top.FontEx.FontWidth = 1.5;
    // Both spaces before the map: left = 110, top = 110, the top edge one line lower.
    const _FRECT r = job.MapRect(600, 400, dpi, info);
    EXPECT_NEAR(r.x1, 110, 1e-9);
    EXPECT_NEAR(r.y1, 111, 1e-9);
    image.reset(job.GoPrintImage(dpi));
  }
  ASSERT_TRUE(image);
  KvtPdfWriter writer;
  KvtImage::SetResolution(image.get(), dpi);
  writer.AddImage(image.get());
  const std::string path = dir.Path("framed.pdf");
  ASSERT_EQ(writer.Save(HxU16FromUtf8(path), nullptr), 1);
  EXPECT_EQ(pdftest::StructureProblems(path), "");
  const pdftest::Pixels page = pdftest::Render(path, dpi);
  // The page's pixels are the paper's (600 or 601 across, by the sum's rounding).
  ASSERT_NEAR(page.width, 600, 1);
  ASSERT_NEAR(page.height, 400, 1);
  static auto blue = [](uint32_t c) { return (c & 0xFF) > 150 && ((c >> 8) & 0xFF) < 90 && (c >> 16) < 90; };
  static auto green = [](uint32_t c) { return ((c >> 8) & 0xFF) > 150 && (c & 0xFF) < 90 && (c >> 16) < 90; };
  static auto red = [](uint32_t c) { return (c >> 16) > 150 && ((c >> 8) & 0xFF) < 90 && (c & 0xFF) < 90; };
  const RECT in = InkBox(page, blue), out = InkBox(page, green), text = InkBox(page, red);
  EXPECT_NEAR(in.left, 110, 2);  // the inner line on the map's edge
  EXPECT_NEAR(in.top, 111, 2);
  EXPECT_NEAR(out.left, 80, 2);  // 3 mm further out
  EXPECT_NEAR(out.top, 81, 2);
  ASSERT_GE(text.right, text.left) << "no title text";
  EXPECT_LE(text.bottom, 72);  // above the outer line, less a millimetre
  EXPECT_GT(text.bottom, 50);
  EXPECT_NEAR((text.left + text.right) / 2.0, 410, 6);  // centred on the outer frame (80 .. 740)
  // The map is drawn inside the inner line and masked outside it.
  EXPECT_EQ(page.At(300, 250), 0u);
  EXPECT_EQ(page.At(50, 250), 0xFFFFFFu);
  EXPECT_EQ(page.At(95, 250), 0xFFFFFFu);  // between the lines
}

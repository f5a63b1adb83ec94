#include "pdf/PdfRasterize.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "../util/HxTestDir.h"
#include "PdfTools.h"
#include "coord/Lcc.h"
#include "coord/ToolRunner.h"
#include "image/KvtImage.h"
#include "pdf/KvtPdfWriter.h"
#include "util/HxConf.h"

namespace fs = std::filesystem;

namespace {

BYTE* Row(const KvtImage& img, int y) {
  return KvtImage::GetBits(&img) + static_cast<size_t>(KvtImage::GetHeight(&img) - 1 - y) * KvtImage::GetRowBytes(&img);
}

// A 24-bit picture with hard edges, at 72 dpi, in a frame.
std::unique_ptr<KvtImage> Picture(const CoordInfo* frame) {
  auto img = std::make_unique<KvtImage>();
  EXPECT_EQ(KvtImage::Create(img.get(), 48, 36, 24, 0, nullptr, 0), 1);
  for (int y = 0; y < 36; ++y)
    for (int x = 0; x < 48; ++x) {
      BYTE* p = Row(*img, y) + 3 * x;
      p[0] = static_cast<BYTE>(x * 5), p[1] = static_cast<BYTE>(y * 7), p[2] = ((x / 6 + y / 6) % 2) ? 230 : 20;
    }
  KvtImage::SetResolution(img.get(), 72);
  if (frame) static_cast<CoordInfo&>(*img) = *frame;
  return img;
}

CoordInfo PlaneFrame(int zone, int utm) { return pdftest::PlaneFrame(1, zone, utm); }

void ExpectCorners(const CoordInfo& want, const CoordInfo& got, double tolerance) {
  _FPOINT a[4], b[4];
  want.GetCorners(a);
  got.GetCorners(b);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(b[i].x, a[i].x, tolerance) << i;
    EXPECT_NEAR(b[i].y, a[i].y, tolerance) << i;
  }
}

// Settings, a temporary folder of the test's own and the writer's PDF of a picture.
class Rasterize : public ::testing::Test {
protected:
  void SetUp() override {
    const char* old = std::getenv("TMPDIR");
    m_oldTmp = old ? old : "";
    fs::create_directories(dir.Path("tmp"));
    setenv("TMPDIR", dir.Path("tmp").c_str(), 1);
    Settings("");
  }
  void TearDown() override {
    HxConfSetTarget(nullptr);
    if (m_oldTmp.empty()) unsetenv("TMPDIR");
    else setenv("TMPDIR", m_oldTmp.c_str(), 1);
  }
  void Settings(const std::string& lines) {
    dir.Write("kvt.ini", "[PDFImport]\n" + lines);
    HxConfSetTarget(dir.WPath("kvt.ini").c_str());
  }
  std::string WritePdf(const std::string& name, const KvtImage& image) {
    KvtPdfWriter writer;
    writer.AddImage(const_cast<KvtImage*>(&image));
    EXPECT_EQ(writer.Save(dir.WPath(name), nullptr), 1);
    return dir.Path(name);
  }
  // A converter of the test: a shell script doing `body`, its pid written to "pid".
  std::string FakeConverter(const std::string& body) {
    const std::string path = dir.Path("fake-gs");
    dir.Write("fake-gs", "#!/bin/sh\necho $$ > '" + dir.Path("pid") + "'\n" + body + "\n");
    chmod(path.c_str(), 0755);
    return path;
  }
  int LeftInTemp() const {
    return static_cast<int>(std::distance(fs::directory_iterator(dir.Path("tmp")), fs::directory_iterator()));
  }
  HxTestDir dir;
  std::string m_oldTmp;
};

}  // namespace

// Our writer's page through Ghostscript: the source pixels at the same
// resolution, and the georeference read back into zone 9.
TEST_F(Rasterize, RoundTripKeepsPixelsAndFrame) {
  if (!pdftest::Need("gs")) return;
  const CoordInfo frame = PlaneFrame(9, 54);
  auto src = Picture(&frame);
  const std::string pdf = WritePdf("page.pdf", *src);
  std::unique_ptr<KvtImage> img(PdfRasterize(HxU16FromUtf8(pdf), 72, 0));
  ASSERT_TRUE(img);
  EXPECT_EQ(img->GetResolution(), 72);
  EXPECT_EQ(img->GetPathName(), u"");
  EXPECT_EQ(pdftest::MaxDifference(pdftest::FromImage(*img), pdftest::FromImage(*src)), 0);
  ASSERT_TRUE(img->IsRect());
  EXPECT_EQ(img->GetRectKei(), 9);
  ExpectCorners(frame, *img, 1e-3);
  EXPECT_EQ(LeftInTemp(), 0);

  // Resolution 0 takes "PdfConvDPI" (300).
  std::unique_ptr<KvtImage> fine(PdfRasterize(HxU16FromUtf8(pdf), 0, 0));
  ASSERT_TRUE(fine);
  EXPECT_EQ(fine->GetResolution(), 300);
  EXPECT_EQ(fine->GetWidth(), 200);
  EXPECT_EQ(LeftInTemp(), 0);
}

// With "PdfConvUtm" 1 a transverse Mercator page with its four points becomes a UTM frame.
TEST_F(Rasterize, UtmPagesWithPdfConvUtm) {
  if (!pdftest::Need("gs")) return;
  const CoordInfo frame = PlaneFrame(0, 54);
  const std::string pdf = WritePdf("utm.pdf", *Picture(&frame));
  Settings("PdfConvUtm=1\n");
  std::unique_ptr<KvtImage> img(PdfRasterize(HxU16FromUtf8(pdf), 72, 0));
  ASSERT_TRUE(img);
  ASSERT_TRUE(img->IsRectNoKei());
  EXPECT_EQ(img->GetUtmZone(), 54);
  ExpectCorners(frame, *img, 0.01);
  // A page of plane-rectangular zone 9 takes the UTM zone of its central
  // meridian (139.83 E: zone 54).
  const CoordInfo zone9 = PlaneFrame(9, 54);
  std::unique_ptr<KvtImage> nine(PdfRasterize(HxU16FromUtf8(WritePdf("zone9.pdf", *Picture(&zone9))), 72, 0));
  ASSERT_TRUE(nine);
  EXPECT_TRUE(nine->IsRectNoKei());
  EXPECT_EQ(nine->GetUtmZone(), 54);
  EXPECT_EQ(LeftInTemp(), 0);
  Settings("");
  std::unique_ptr<KvtImage> deg(PdfRasterize(HxU16FromUtf8(pdf), 72, 0));
  ASSERT_TRUE(deg);
  EXPECT_TRUE(deg->IsDeg());
}

// A converter that hangs is stopped at the wait, one that writes without end
// at the output cap; neither outlives the call nor leaves a file.
TEST_F(Rasterize, ConvertersAreStopped) {
  const std::string pdf = WritePdf("page.pdf", *Picture(nullptr));
  struct Case {
    std::string body, settings;
  } cases[] = {
      {"exec sleep 30", "PdfConvWait=1\n"},
      {"for a in \"$@\"; do case \"$a\" in -sOutputFile=*) out=\"${a#-sOutputFile=}\";; esac; done\n"
       "while :; do head -c 262144 /dev/zero >> \"$out\"; done",
       "PdfConvWait=30\nPdfConvMaxOutMB=1\n"},
  };
  for (const Case& c : cases) {
    const std::string fake = FakeConverter(c.body);
    Settings("PdfConv=" + fake + "\n" + c.settings);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(PdfRasterize(HxU16FromUtf8(pdf), 72, 0), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    std::ifstream in(dir.Path("pid"));
    pid_t pid = 0;
    in >> pid;
    ASSERT_GT(pid, 0);
    EXPECT_NE(kill(pid, 0), 0);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_EQ(LeftInTemp(), 0);
    fs::remove(dir.Path("pid"));
  }
}

// No converter, a path with a double quote, paths with blanks and shell characters.
TEST_F(Rasterize, ProgramsAndPaths) {
  const std::string pdf = WritePdf("page.pdf", *Picture(nullptr));
  Settings("PdfConv=" + dir.Path("no-such-gs") + "\n");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(PdfRasterize(HxU16FromUtf8(pdf), 72, 0), nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(PdfConverterAvailable(), 0);

  const std::string fake = FakeConverter("exit 0");
  Settings("PdfConv=" + fake + "\n");
  fs::copy_file(pdf, dir.Path("a\"b.pdf"));
  EXPECT_EQ(PdfRasterize(dir.WPath("a\"b.pdf"), 72, 0), nullptr);
  EXPECT_FALSE(dir.Exists("pid"));  // never started
  EXPECT_EQ(PdfConverterAvailable(), 1);

  if (!pdftest::Need("gs")) return;
  Settings("");
  const std::string odd = "a b;$(touch x)'`.pdf";
  fs::copy_file(pdf, dir.Path(odd));
  std::unique_ptr<KvtImage> img(PdfRasterize(dir.WPath(odd), 72, 0));
  EXPECT_TRUE(img);
  EXPECT_FALSE(dir.Exists("x"));
  BITMAPINFOHEADER* dib = PdfRasterizeToDib(dir.WPath(odd), 144, 0);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(dib->biWidth, 96);
  EXPECT_EQ(dib->biXPelsPerMeter, 5669);
  std::free(dib);
  std::vector<std::u16string> pages;
  EXPECT_EQ(PdfRasterizePages(HxU16FromUtf8(pdf), pages, 72, 0), 1);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(fs::exists(HxUtf8FromU16(pages[0])));
  fs::remove_all(fs::path(HxUtf8FromU16(pages[0])).parent_path());
  EXPECT_EQ(LeftInTemp(), 0);
}

// Images saved and loaded by the ".pdf" extension through the hooks start-up sets.
TEST_F(Rasterize, ImagesThroughTheExtension) {
  if (!pdftest::Need("gs") || !pdftest::Need("qpdf")) return;
  const CoordInfo frame = PlaneFrame(9, 54);
  auto src = Picture(&frame);
  src->SetTitle(u"Sheet");
  int error = -1;
  ASSERT_TRUE(src->Save(dir.WPath("saved.pdf"), &error)) << error;
  EXPECT_EQ(pdftest::StructureProblems(dir.Path("saved.pdf")), "");
  KvtImage back;
  ASSERT_TRUE(back.LoadByExtension(dir.WPath("saved.pdf"), &error, 0, nullptr)) << error;
  EXPECT_EQ(back.GetSourceFormat(), 6);
  EXPECT_EQ(back.GetResolution(), 300);
  EXPECT_EQ(back.GetRectKei(), 9);
  KvtImage head;
  BITMAPINFOHEADER header{};
  int flags = 0;
  ASSERT_TRUE(head.LoadHeader(dir.WPath("saved.pdf"), &header, &flags));
  EXPECT_EQ(flags & 0x1000, 0x1000);
  EXPECT_EQ(head.GetRectKei(), 9);
}

namespace {

// A Lambert conformal conic sheet over (135.5, 35)-(136.5, 35.75): the cone
// of standard parallels 33 and 45 about the meridian 136 on GRS 80.
constexpr double kLon1 = 135.5, kLon2 = 136.5, kLat1 = 35.0, kLat2 = 35.75;
const char kLambertWkt[] =
    "PROJCS[\"JGD2000 Lambert\",GEOGCS[\"GCS_JGD_2000\",DATUM[\"D_JGD_2000\","
    "SPHEROID[\"GRS_1980\",6378137.0,298.257222101]],PRIMEM[\"Greenwich\",0.0],"
    "UNIT[\"Degree\",0.0174532925199433]],PROJECTION[\"Lambert_Conformal_Conic\"],"
    "PARAMETER[\"False_Easting\",0.0],PARAMETER[\"False_Northing\",0.0],"
    "PARAMETER[\"Central_Meridian\",136.0],PARAMETER[\"Standard_Parallel_1\",33.0],"
    "PARAMETER[\"Standard_Parallel_2\",45.0],PARAMETER[\"Latitude_Of_Origin\",35.0],UNIT[\"Meter\",1.0]]";

// The colour of the sheet's tile (column l, row k of its 8 x 8 degree tiles).
uint32_t TileColour(int l, int k) { return (static_cast<uint32_t>(20 + 25 * l) << 16) | ((20 + 25 * k) << 8) | 200; }

}  // namespace

// A scanned Lambert sheet, as a PDF of the cone's projected plane with its
// four corners as control points, comes back rectified into its degree box:
// every degree tile where the sheet drew it. The cone itself is judged by
// PROJ's cs2cs on the corners.
TEST_F(Rasterize, LambertSheetsAreRectifiedIntoTheirDegreeBox) {
  if (!pdftest::Need("gs") || !pdftest::Need("cs2cs")) return;
  LccParams lcc;
  lcc.Set(33, 45, _FPOINT(136, kLat1), 1000, 6378137.0, 6356752.314);  // metres
  const _FPOINT sheet[4] = {{kLon1, kLat1}, {kLon1, kLat2}, {kLon2, kLat2}, {kLon2, kLat1}};
  _FPOINT plane[4];
  for (int i = 0; i < 4; ++i) lcc.Forward(sheet[i], plane[i]);
  std::string input;
  for (const _FPOINT& p : sheet) input += std::to_string(p.x) + " " + std::to_string(p.y) + "\n";
  bool ok = false;
  const std::string proj = RunTool({"cs2cs", "-f", "%.6f", "+proj=longlat", "+a=6378137", "+b=6356752.314", "+no_defs",
                                    "+to", "+proj=lcc", "+lat_1=33", "+lat_2=45", "+lat_0=35", "+lon_0=136",
                                    "+a=6378137", "+b=6356752.314", "+units=m", "+no_defs"},
                                   input, ok);
  ASSERT_TRUE(ok) << proj;
  std::istringstream lines(proj);
  _FPOINT judged[4];
  for (_FPOINT& p : judged) ASSERT_TRUE(lines >> p.x >> p.y >> p.z) << proj;
  // The cone's origin is its own: the plane agrees with PROJ's up to a shift.
  for (int i = 1; i < 4; ++i) {
    EXPECT_NEAR(plane[i].x - plane[0].x, judged[i].x - judged[0].x, 1e-3) << i;
    EXPECT_NEAR(plane[i].y - plane[0].y, judged[i].y - judged[0].y, 1e-3) << i;
  }

  // The scan: 400 x 320 pixels of the projected plane, 10 pixels of margin.
  constexpr int W = 400, H = 320, kMargin = 10;
  _FRECT box(plane[0].x, plane[0].y, plane[0].x, plane[0].y);
  for (const _FPOINT& p : plane)
    box.x1 = std::min(box.x1, p.x), box.y1 = std::min(box.y1, p.y), box.x2 = std::max(box.x2, p.x),
    box.y2 = std::max(box.y2, p.y);
  const double s = std::max((box.x2 - box.x1) / (W - 2 * kMargin), (box.y2 - box.y1) / (H - 2 * kMargin));
  const double e0 = box.x1 - kMargin * s, n0 = box.y2 + kMargin * s;
  auto src = std::make_unique<KvtImage>();
  ASSERT_EQ(KvtImage::Create(src.get(), W, H, 24, 0, nullptr, 0), 1);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      _FPOINT deg;
      lcc.Inverse(_FPOINT(e0 + (x + 0.5) * s, n0 - (y + 0.5) * s), deg);
      uint32_t c = 0xFFFFFF;
      const int l = static_cast<int>(std::floor((deg.x - kLon1) / ((kLon2 - kLon1) / 8)));
      const int k = static_cast<int>(std::floor((deg.y - kLat1) / ((kLat2 - kLat1) / 8)));
      if (l >= 0 && l < 8 && k >= 0 && k < 8) c = TileColour(l, k);
      BYTE* p = Row(*src, y) + 3 * x;
      p[0] = c & 0xFF, p[1] = (c >> 8) & 0xFF, p[2] = (c >> 16) & 0xFF;
    }
  KvtImage::SetResolution(src.get(), 72);
  std::vector<_BPOS> points(4);
  for (int i = 0; i < 4; ++i) {
    points[i].P.x = (plane[i].x - e0) / s, points[i].P.y = (n0 - plane[i].y) / s;
    points[i].R.x = sheet[i].x, points[i].R.y = sheet[i].y;
    points[i].Used = 1;
  }
  src->SetControlPoints(points);
  CoordInfo degrees;
  degrees.SetCoordType(2);
  degrees.SetJgd(1);
  degrees.SetCorners(sheet);
  degrees.Update();
  static_cast<CoordInfo&>(*src) = degrees;
  src->SetKey(u"WKT", HxU16FromUtf8(kLambertWkt).c_str());
  const std::string pdf = WritePdf("lambert.pdf", *src);

  std::unique_ptr<KvtImage> img(PdfRasterize(HxU16FromUtf8(pdf), 72, 0));
  ASSERT_TRUE(img);
  EXPECT_EQ(LeftInTemp(), 0);
  // The degree box of the page's corners: the sheet and its margin.
  ASSERT_TRUE(img->IsDeg());
  _FRECT b{};
  ASSERT_TRUE(img->GetBounds(b));
  EXPECT_TRUE(b.x1 < kLon1 && b.x1 > kLon1 - 0.3 && b.x2 > kLon2 && b.x2 < kLon2 + 0.3) << b.x1 << " " << b.x2;
  EXPECT_TRUE(b.y1 < kLat1 && b.y1 > kLat1 - 0.3 && b.y2 > kLat2 && b.y2 < kLat2 + 0.3) << b.y1 << " " << b.y2;
  ASSERT_EQ(img->GetWidth(), W);
  ASSERT_EQ(KvtImage::GetHeight(img.get()), H);
  // Every degree tile of the sheet at its place in the box.
  const pdftest::Pixels out = pdftest::FromImage(*img);
  for (int k = 0; k < 8; ++k)
    for (int l = 0; l < 8; ++l) {
      const double lon = kLon1 + (l + 0.5) * (kLon2 - kLon1) / 8, lat = kLat1 + (k + 0.5) * (kLat2 - kLat1) / 8;
      const int x = static_cast<int>((lon - b.x1) / (b.x2 - b.x1) * W);
      const int y = static_cast<int>((b.y2 - lat) / (b.y2 - b.y1) * H);
      const uint32_t got = out.At(x, y), want = TileColour(l, k);
      for (int shift : {0, 8, 16})
        EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((want >> shift) & 0xFF), 8)
            << "tile " << l << "," << k;
    }
  // The sheet's own corners sit on the meridians and parallels of the box:
  // white outside the lower left corner, the first tile inside it.
  const int cx = static_cast<int>((kLon1 - b.x1) / (b.x2 - b.x1) * W);
  const int cy = static_cast<int>((b.y2 - kLat1) / (b.y2 - b.y1) * H);
  EXPECT_EQ(out.At(cx - 3, cy + 3), 0xFFFFFFu);
  EXPECT_EQ(out.At(cx + 3, cy - 3), TileColour(0, 0));

  // Without its cone the same page is the scan itself in a degree frame.
  src->SetKey(u"WKT", u"GEOGCS[\"GCS_JGD_2000\",DATUM[\"D_JGD_2000\",SPHEROID[\"GRS_1980\",6378137.0,298.257222101]]]");
  const std::string plain = WritePdf("plain.pdf", *src);
  std::unique_ptr<KvtImage> scan(PdfRasterize(HxU16FromUtf8(plain), 72, 0));
  ASSERT_TRUE(scan);
  EXPECT_TRUE(scan->IsDeg());
  EXPECT_EQ(pdftest::MaxDifference(pdftest::FromImage(*scan), pdftest::FromImage(*src)), 0);
  EXPECT_EQ(scan->GetControlPointCount(), 4);
}

namespace {

// The current folder for one test, given back afterwards.
class InFolder {
public:
  explicit InFolder(const std::string& folder) : m_old(fs::current_path()) { fs::current_path(folder); }
  ~InFolder() { fs::current_path(m_old); }

private:
  fs::path m_old;
};

}  // namespace

// Names that Ghostscript would read as a pipe ("%pipe%"), an option ("-s...")
// or an argument file ("@") never reach it, through the image loader either,
// not even with a folder of that name in the current folder.
TEST_F(Rasterize, HostileNamesNeverReachTheConverter) {
  if (!pdftest::Need("gs")) return;
  const std::string pdf = WritePdf("page.pdf", *Picture(nullptr));
  fs::create_directories(dir.Path("m"));
  const std::string marker = dir.Path("m/x.pdf");
  const std::string names[] = {"%pipe%touch " + marker, "-sOutputFile=" + dir.Path("m/out.bmp"),
                               "@" + dir.Path("m/args.pdf"), "page.pdf"};
  InFolder here(dir.Path(""));
  for (const std::string& name : names) fs::create_directories(fs::path(name).parent_path().empty() ? "." : fs::path(name).parent_path());
  // Each name also exists as a file below the current folder, a real PDF.
  fs::copy_file(pdf, "%pipe%touch " + marker);
  dir.Write("m/args.pdf", "-sOutputFile=" + dir.Path("m/argfile.bmp") + "\n");
  for (const bool real : {false, true}) {
    Settings(real ? "" : "PdfConv=" + FakeConverter("exit 1") + "\n");
    for (const std::string& name : names) {
      KvtImage image;
      EXPECT_FALSE(image.LoadFile(HxU16FromUtf8(name))) << name;
      EXPECT_EQ(PdfRasterize(HxU16FromUtf8(name), 72, 0), nullptr) << name;
      EXPECT_EQ(PdfRasterizeToDib(HxU16FromUtf8(name), 72, 0), nullptr) << name;
    }
    EXPECT_FALSE(dir.Exists("pid")) << "the converter was started";
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_FALSE(fs::exists(dir.Path("m/out.bmp")));
    EXPECT_FALSE(fs::exists(dir.Path("m/argfile.bmp")));
    EXPECT_EQ(LeftInTemp(), 0);
  }
}

// A PostScript file named ".pdf" that would write, read and list the
// temporary folder is refused before Ghostscript runs.
TEST_F(Rasterize, PostScriptNamedPdfIsRefusedBeforeTheConverter) {
  if (!pdftest::Need("gs")) return;
  dir.Write("tmp-secret", "secret");
  const std::string ps = "%!PS\n"
                         "/o (" + dir.Path("tmp/written.txt") + ") (w) file def o (x) writestring o closefile\n"
                         "(" + dir.Path("tmp-secret") + ") (r) file 100 string readstring pop ==\n"
                         "(" + dir.Path("tmp") + "/*) { == } 1024 string filenameforall\n"
                         "showpage\n";
  dir.Write("evil.pdf", ps);
  for (const bool real : {false, true}) {
    Settings(real ? "" : "PdfConv=" + FakeConverter("exit 0") + "\n");
    EXPECT_EQ(PdfRasterize(dir.WPath("evil.pdf"), 72, 0), nullptr);
    KvtImage image;
    EXPECT_FALSE(image.LoadFile(dir.WPath("evil.pdf")));
    std::vector<std::u16string> pages;
    EXPECT_EQ(PdfRasterizePages(dir.WPath("evil.pdf"), pages, 72, 0), 0);
    EXPECT_FALSE(dir.Exists("pid")) << "the converter was started";
    EXPECT_FALSE(fs::exists(dir.Path("tmp/written.txt")));
    EXPECT_EQ(LeftInTemp(), 0);
  }
}

// What the converter is given: the private copy alone, after -f, the only
// file it may read; its working and temporary folders are the call's own,
// inside the temporary folder, and gone afterwards.
TEST_F(Rasterize, TheConverterSeesOnlyItsPrivateCopy) {
  const std::string pdf = WritePdf("page.pdf", *Picture(nullptr));
  Settings("PdfConv=" + FakeConverter("for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + dir.Path("args") +
                                      "'\nprintf '%s\\n' \"$PWD\" \"$TMPDIR\" \"$TEMP\" \"$TMP\" \"$HOME\" > '" +
                                      dir.Path("env") + "'\nexit 1") +
           "\n");
  EXPECT_EQ(PdfRasterize(HxU16FromUtf8(pdf), 72, 0), nullptr);
  std::vector<std::string> args, env;
  {
    std::istringstream a(dir.Read("args")), e(dir.Read("env"));
    for (std::string line; std::getline(a, line);) args.push_back(line);
    for (std::string line; std::getline(e, line);) env.push_back(line);
  }
  ASSERT_EQ(env.size(), 5u);
  const std::string folder = env[0];
  EXPECT_EQ(fs::path(folder).parent_path(), fs::path(dir.Path("tmp")));
  for (size_t i = 1; i < 4; ++i) EXPECT_EQ(env[i], folder + "/tmp");
  EXPECT_EQ(env[4], folder);
  ASSERT_GE(args.size(), 3u);
  EXPECT_EQ(args[0], "-dSAFER");
  EXPECT_EQ(args[args.size() - 2], "-f");
  EXPECT_EQ(args.back(), folder + "/in.pdf");
  int reads = 0;
  for (const std::string& a : args) {
    EXPECT_EQ(a.find(pdf), std::string::npos) << a;
    if (a.rfind("--permit-file-", 0) == 0) {
      EXPECT_EQ(a, "--permit-file-read=" + folder + "/in.pdf");
      ++reads;
    }
  }
  EXPECT_EQ(reads, 1);
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(LeftInTemp(), 0);
}

// A real PDF whose page carries PostScript that would write, read and list
// the temporary folder (a PostScript XObject): Ghostscript, watched by
// strace, touches nothing of the temporary folder outside the call's own
// private folder, and opens for writing only inside that folder.
TEST_F(Rasterize, ARealPdfTouchesNothingOutsideThePrivateFolder) {
  if (!pdftest::Need("gs") || !pdftest::Need("strace")) return;
  dir.Write("tmp/secret.txt", "secret");
  const std::string tmp = dir.Path("tmp");
  const std::string ps = "/o (" + tmp + "/written.txt) (w) file def o (x) writestring o closefile "
                         "(" + tmp + "/secret.txt) (r) file 100 string readstring pop == "
                         "(" + tmp + "/*) { == } 1024 string filenameforall";
  const std::string body = "%PDF-1.4\n"
                           "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                           "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                           "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 72 72] /Contents 4 0 R "
                           "/Resources << /XObject << /P 5 0 R >> >> >> endobj\n"
                           "4 0 obj << /Length 6 >> stream\n/P Do\nendstream endobj\n"
                           "5 0 obj << /Type /XObject /Subtype /PS /Length " + std::to_string(ps.size()) +
                           " >> stream\n" + ps + "\nendstream endobj\n"
                           "trailer << /Root 1 0 R >>\n%%EOF\n";
  dir.Write("real.pdf", body);
  const std::string log = dir.Path("trace");
  std::u16string found;
  ASSERT_EQ(FindGhostscript(found), 1);
  Settings("PdfConv=" + FakeConverter("exec strace -f -e trace=file,getdents64 -o '" + log + "' " +
                                      HxUtf8FromU16(found) + " \"$@\"") +
           "\n");
  std::unique_ptr<KvtImage> img(PdfRasterize(dir.WPath("real.pdf"), 72, 0));
  EXPECT_TRUE(img);  // the page itself renders
  EXPECT_FALSE(dir.Exists("tmp/written.txt"));
  const std::string trace = dir.Read("trace");
  ASSERT_FALSE(trace.empty());
  // The private folder: the working folder the trace shows first.
  const size_t at = trace.find(tmp + "/kvtrun-");
  ASSERT_NE(at, std::string::npos);
  const std::string folder = trace.substr(at, trace.find_first_of("/\"", at + tmp.size() + 1) - at);
  std::istringstream lines(trace);
  int writes = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("secret.txt") != std::string::npos || line.find("written.txt") != std::string::npos)
      ADD_FAILURE() << line;
    for (size_t p = line.find(tmp); p != std::string::npos; p = line.find(tmp, p + 1))
      if (line.compare(p, folder.size(), folder) != 0 && line.compare(p, tmp.size() + 1, tmp + "\"") != 0)
        ADD_FAILURE() << "outside the private folder: " << line;
    if (line.find("O_WRONLY") != std::string::npos || line.find("O_RDWR") != std::string::npos ||
        line.find("O_CREAT") != std::string::npos) {
      ++writes;
      if (line.find(folder) == std::string::npos && line.find("/dev/null") == std::string::npos)
        ADD_FAILURE() << "written outside the private folder: " << line;
    }
  }
  EXPECT_GT(writes, 0);  // its output, inside the folder
  EXPECT_FALSE(fs::exists(folder));
}

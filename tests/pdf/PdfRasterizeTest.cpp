#include "pdf/PdfRasterize.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "../util/HxTestDir.h"
#include "PdfTools.h"
#include "image/KvtImage.h"
#include "pdf/KvtPdfWriter.h"
#include "pdf/PdfImageHooks.h"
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

// Images saved and loaded by the ".pdf" extension once the hooks are in.
TEST_F(Rasterize, ImagesThroughTheExtension) {
  if (!pdftest::Need("gs") || !pdftest::Need("qpdf")) return;
  PdfInstallImageHooks();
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

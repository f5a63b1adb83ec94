// Printed pages held to the byte: the page image of the image road drawn
// with and without the anti-aliased drawing object, in one band and in many,
// framed and under a print template, and the pages the virtual printer
// writes drawn directly and in halved bands (read back by poppler's
// pdfimages). Each against its digest in render/identity/server-print.txt.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>

#include "../../pdf/PdfTools.h"
#include "../../util/HxTestDir.h"
#include "../../util/PictureDigest.h"
#include "PrintFixtures.h"
#include "draw/HxGdiContext.h"
#include "image/KvtImage.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerDisp.h"
#include "platform/gdi/GdiObject.h"
#include "platform/gdi/GdiShapes.h"
#include "print/PrintFrameInfo.h"
#include "render/paint/KvtPaint.h"
#include "server/CKvtSvPrint.h"
#include "server/PrintRenderHost.h"
#include "support/RealPrintFrames.h"
#include "util/HxWideText.h"

namespace {

// A plan of crossing lines over (0, 0)-(1000, 750), titled "Plan".
std::unique_ptr<KvtMgr> LinedProject() {
  auto project = printtest::Project(1, 1, 2500);
  KvtLayer* layer = project->GetBaseLayer();
  LayerBuilder b(*layer);
  // Eleven arcs run up the plan and eleven across, each bowed at its middle. The last ones bow
  // past the layer's bounds: at i = 10 the upright arc's middle is at x = 1050 and the level one's
  // at y = 780.
  for (int i = 0; i <= 10; ++i) {
    b.Arc({_FPOINT(i * 100, 0), _FPOINT(i * 100 + 50, 375), _FPOINT(i * 100, 750)});
    b.Arc({_FPOINT(0, i * 75), _FPOINT(500, i * 75 + 30), _FPOINT(1000, i * 75)});
  }
  for (int bk = 0; bk < 2; ++bk) layer->GetLayerDisp(KIND_ARC, bk)->LDShape[0] = 1;
  return project;
}

// Paints the project and a black 5 x 5 square at each mark.
class LinedHost final : public PrintRenderHost {
public:
  explicit LinedHost(KvtMgr* p) : project(p) {
    // The marks step diagonally from (380, 290) to (600, 466). On 105 x 85 mm at 1:2500 around
    // (500, 375) an unframed map spans about 368.75 to 631.25 by 268.75 to 481.25, so all twelve
    // fall on the page.
    for (int i = 0; i < 12; ++i) marks.push_back(_FPOINT(380 + i * 20, 290 + i * 16));
  }
  KvtMgr* GetPrintProject() override { return project; }
  HxRotRect GetPrintView() const override { return HxRotRect(500, 375, 1000, 750); }
  void PrintRender(KvtPaint* painter) override {
    // The project goes first so that the marks lie on top of its lines.
    painter->Paint(1);
    printtest::DrawMarks(*painter, marks);
  }
  void PrintLog(int, const std::u16string&) override {}
  KvtMgr* project;
  std::vector<_FPOINT> marks;
};

void CheckPixels(PictureDigestTable& table, const std::string& name, const pdftest::Pixels& p) {
  // PageOfPdf reports a failed read as width 0, which ends here. The assertion leaves only this
  // helper, so the calling test goes on to its next case.
  ASSERT_GT(p.width, 0) << name;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, p.width, p.height);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  // The stride counts bytes, so the row offset is added before the cast to 32-bit pixels.
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride)[x] = p.At(x, y);
  // cairo has to be told that the pixels were written behind its back before the surface is used
  // again.
  cairo_surface_mark_dirty(s);
  table.Check(name, s);
  cairo_surface_destroy(s);
}

// The page image of pdfimages' first image of a written file.
pdftest::Pixels PageOfPdf(const std::string& pdf) {
  pdftest::Run({"pdfimages", pdf, pdf + "-im"}, nullptr);
  std::ifstream in(pdf + "-im-000.ppm", std::ios::binary);
  std::string magic;
  pdftest::Pixels p;
  int max = 0;
  in >> magic >> p.width >> p.height >> max;
  // Extraction stops right after the maximum value. The one whitespace byte that follows must be
  // skipped, or each colour byte would be read one place off.
  in.get();
  p.rgb.resize(static_cast<size_t>(p.width) * p.height * 3);
  in.read(reinterpret_cast<char*>(p.rgb.data()), static_cast<std::streamsize>(p.rgb.size()));
  // A missing or short picture fails the stream, and the zero width passes that on to the caller.
  if (!in) p.width = 0;
  return p;
}

// The anti-aliased drawing object switched for a scope.
class DrawingObjectSwitch {
public:
  // The old value is saved before the new one is set. The setting is shared through
  // HxGdiContext::Get(), so the destructor puts it back even when an assertion leaves the test
  // early.
  explicit DrawingObjectSwitch(int on) : m_was(HxGdiContext::Get()->HxGdi) { HxGdiContext::Get()->HxGdi = on; }
  ~DrawingObjectSwitch() { HxGdiContext::Get()->HxGdi = m_was; }

private:
  int m_was;
};

}  // namespace

TEST(PrintIdentity, PageImagesOfTheImageRoad) {
  RealPrintFrames frames;
  HxTestDir dir;
  auto project = LinedProject();
  ASSERT_TRUE(project->SaveFile(dir.WPath("plan.kvt"), nullptr, 0));
  ASSERT_TRUE(printtest::SaveCrossSheet(dir.WPath("cross.kvt")));
  LinedHost host(project.get());
  struct Case {
    const char* name;
    int drawingObject;
    uint64_t memory;  // 0: the machine's
    int frameMode;
    bool sheet;
    int dpi;
  } cases[] = {
      {"image-caption-smooth", 1, 0, 0, false, 150}, {"image-caption-gdi", 0, 0, 0, false, 150},
      {"image-caption-bands", 1, 1 << 18, 0, false, 150}, {"image-framed", 1, 0, 1, false, 150},
      {"image-framed-bands", 0, 1 << 18, 1, false, 120}, {"image-sheet", 1, 0, 0, true, 120},
  };
  PictureDigestTable table("server-print");
  for (const Case& c : cases) {
    DrawingObjectSwitch smooth(c.drawingObject);
    CKvtSvPrint job;
    job.m_log = [](const std::u16string&) {};
    job.m_pAuto = &host;
    // Zero keeps the job's own figure; 1 << 18 stands in for a machine with 256 KB, which forces
    // narrow bands.
    if (c.memory) job.m_nPhysicalMemory = c.memory;
    ASSERT_TRUE(job.Init(project.get(), u"", host.GetPrintView(), 2500, 0, 105, 85, 0, 0x8000 | 0x0E, u"identity"));
    // The print info is changed between Init and GoPrintImage, so the drawing sees the frame
    // settings.
    WinPrintInfo& info = *job.m_pPrintInfo;
    if (c.frameMode) {
      info.FrameMode = c.frameMode;
      info.CenterMode = 0;
      auto* frame = dynamic_cast<PrintFrameInfo*>(&info.Frame());
      ASSERT_NE(frame, nullptr);
      // The two spaces add up before the map: 3 + 8 = 11 mm, about 65 pixels at 150 dpi.
      frame->FrameIn.Space = _FRECT(3, 3, 3, 3);
      frame->FrameOut.Space = _FRECT(8, 8, 8, 8);
      frame->FrameOut.ArcPen.Color = RGB(0, 128, 0);
      PrintFrameText& top = frame->FrameText[1];
      top.Disp = 1;
      top.Text = u"%TITLE%";
      top.Color = RGB(255, 0, 0);
    }
    if (c.sheet) ASSERT_TRUE(job.SetTempMgr(u"cross.kvt"));
    // The caller owns the returned image.
    std::unique_ptr<KvtImage> page(job.GoPrintImage(c.dpi));
    ASSERT_TRUE(page) << c.name;
    CheckPixels(table, c.name, pdftest::FromImage(*page));
  }
}

TEST(PrintIdentity, PagesOfTheVirtualPrinter) {
  ASSERT_TRUE(pdftest::Need("pdfimages"));
  HxTestDir dir;
  auto project = LinedProject();
  LinedHost host(project.get());
  struct Case {
    const char* name;
    // Bit 0x01 separates the banded cases from the direct one; without 0x8000 the job takes the
    // printer road.
    unsigned flags;
    int imageMode;
    uint64_t memory;
  } cases[] = {{"printer-direct", 0x0E, 0, 0}, {"printer-bands", 0x0F, 0, 16u << 20},
               {"printer-bands-halved", 0x0F, 1, 4u << 20}};
  PictureDigestTable table("server-print");
  for (const Case& c : cases) {
    CKvtSvPrint job;
    job.m_log = [](const std::u16string&) {};
    job.m_pAuto = &host;
    if (c.memory) job.m_nPhysicalMemory = c.memory;
    // A separate path for each case also separates the pictures PageOfPdf extracts, since their
    // names are built from it.
    const std::string path = dir.Path(std::string(c.name) + ".pdf");
    ASSERT_TRUE(job.Init(project.get(), HxU16FromUtf8(path), host.GetPrintView(), 2500, 9, 210, 297, 0, c.flags,
                         u"identity"));
    job.m_pPrintInfo->ImageMode = c.imageMode;
    ASSERT_TRUE(job.GoPrint()) << c.name;
    CheckPixels(table, c.name, PageOfPdf(path));
  }
}

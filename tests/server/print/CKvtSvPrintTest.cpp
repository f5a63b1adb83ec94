#include "server/CKvtSvPrint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>

#include "../../util/HxTestDir.h"
#include "PrintFixtures.h"
#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerDisp.h"
#include "doc/PrintFrameRecord.h"
#include "draw/PrintBandSurface.h"
#include "platform/gdi/GdiBitmap.h"
#include "platform/gdi/GdiBlit.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiObject.h"
#include "platform/gdi/GdiShapes.h"
#include "render/paint/KvtPaint.h"
#include "server/PrintRenderHost.h"
#include "platform/win/WinGlobal.h"
#include "print/PrintFrameInfo.h"
#include "print/PrinterDevices.h"
#include "project/KvtMgr.h"
#include "server/PrintBands.h"
#include "support/RealPrintFrames.h"
#include "util/HxWideText.h"

namespace {

std::unique_ptr<KvtMgr> PlaneProject() { return printtest::Project(1, 0, 25000); }

void Capture(CKvtSvPrint& job, std::vector<std::u16string>& lines) {
  job.m_log = [&lines](const std::u16string& line) { lines.push_back(line); };
}

bool HasLine(const std::vector<std::u16string>& lines, const std::u16string& line) {
  for (const auto& l : lines)
    if (l == line) return true;
  return false;
}

// Printers of a test: names in order; CreateDC records the settings it was given and makes no device.
class ListedPrinters final : public PrinterBackend {
public:
  explicit ListedPrinters(std::vector<std::u16string> names) : m_names(std::move(names)) {}
  std::vector<PrinterEntry> List() const override {
    std::vector<PrinterEntry> out;
    for (const auto& n : m_names) {
      PrinterEntry e;
      e.name = n;
      e.driver = n;
      e.port = u"FILE:";
      e.devMode.dmSize = sizeof(DEVMODEW);
      e.devMode.dmPaperSize = DMPAPER_A4;
      out.push_back(e);
    }
    return out;
  }
  HDC CreateDC(const std::u16string&, const std::u16string& printer, const DEVMODEW* mode) const override {
    chosen = printer;
    if (mode) seen = *mode;
    return nullptr;
  }
  mutable std::u16string chosen;
  mutable DEVMODEW seen{};

private:
  std::vector<std::u16string> m_names;
};

}  // namespace

// The worked examples of the band sizes.
TEST(PrintBands, HeightsFromBudgetsAndMemory) {
  EXPECT_EQ(PrintCompatibleBudget(8), 8388608u);
  EXPECT_EQ(PrintCompatibleBandLines(4961, 7016, 24, 1, 8), 544);  // 13 bands
  EXPECT_EQ(PrintCompatibleBudget(0), 1048576u);
  EXPECT_EQ(PrintCompatibleBudget(100), 25165824u);
  EXPECT_EQ(PrintCompatibleBandLines(100, 50, 24, 1, 8), 50);  // one band: the whole page
  struct {
    int mb;
    bool turned, imageRoad;
    int budget;
  } budgets[] = {{1, false, false, 1}, {1, true, false, 8}, {64, true, false, 32}, {10, true, true, 8},
                 {0, true, false, 8},  {0, true, true, 0},  {64, false, true, 64}};
  for (const auto& b : budgets) EXPECT_EQ(PrintDibBudget(b.mb, b.turned, b.imageRoad), b.budget) << b.mb;
  const uint64_t sixteenGb = 16ull << 30;
  EXPECT_EQ(PrintMaxBandLines(4961, 24, 64, sixteenGb, nullptr), 4096);
  EXPECT_EQ(PrintMaxBandLines(4961, 24, 512, sixteenGb, nullptr), 16384);  // the 256 MB cap
  EXPECT_EQ(PrintMaxBandLines(4961, 24, 64, 64ull << 20, nullptr), 2048);   // half of 64 MB
  EXPECT_EQ(PrintMaxBandLines(100000, 24, 2, sixteenGb, nullptr), 64);     // the floor
  EXPECT_EQ(PrintMaxBandLines(1000, 32, 64, sixteenGb, [](int lines) { return lines < 1024; }), 512);
  EXPECT_EQ(PrintRowBytes(4961, 24), 14884u);
  EXPECT_GT(PrintPhysicalMemory(), 0u);
}

// Init from the call's arguments: sizes, scale, flags, caption, layout.
TEST(CKvtSvPrint, InitFillsThePageDescription) {
  auto project = PlaneProject();
  CKvtSvPrint job;
  std::vector<std::u16string> lines;
  Capture(job, lines);
  const HxRotRect view(500, 375, 1000, 750);
  ASSERT_TRUE(job.Init(project.get(), u"", view, 2500, 20009, 210, 297, 3, 0x8000 | 0x3E | 1, u"note"));
  const WinPrintInfo& info = *job.m_pPrintInfo;
  EXPECT_DOUBLE_EQ(info.SizeX, 210);  // the image road's page is the whole paper
  EXPECT_DOUBLE_EQ(info.SizeY, 297);
  EXPECT_EQ(info.ScaleDenomi, 2500);
  EXPECT_EQ(info.CenterMode, 6);
  EXPECT_EQ(info.ImageOut, 1);
  EXPECT_EQ(info.FileOut, 1);
  EXPECT_EQ(job.m_nCaption, 0x1F);
  EXPECT_EQ(job.m_strCaption, u"note");
  EXPECT_EQ(job.m_bPrinterReady, 0);
  // Layout 3 changes nothing.
  EXPECT_EQ(info.PrintView.width, 1000);
  EXPECT_TRUE(HasLine(lines, u"RecalcLayout 3: cx=500 cy=375.0 dx=1000 dy=750.0 sc:2500 w:210 h:297"));

  CKvtSvPrint off;
  ASSERT_TRUE(off.Init(project.get(), u"", view, 2500, 9, 210, 297, 3, 0x8000, u"text"));
  EXPECT_EQ(off.m_nCaption, 0);
}

// The three layout modes at 1:2500 on a plane frame.
TEST(CKvtSvPrint, RecalcLayoutModes) {
  auto project = PlaneProject();
  CKvtSvPrint job;
  job.m_log = [](const std::u16string&) {};
  ASSERT_TRUE(job.Init(project.get(), u"", HxRotRect(500, 375, 1000, 750), 2500, 9, 200, 150, 3, 0x8000, nullptr));
  WinPrintInfo& info = *job.m_pPrintInfo;  // 200 x 150 mm
  EXPECT_TRUE(job.RecalcLayout(0));
  EXPECT_NEAR(info.PrintView.width, 500, 1e-9);
  EXPECT_NEAR(info.PrintView.height, 375, 1e-9);
  info.PrintView.width = 1000;  // twice as wide as the paper holds, 1.5 times as high
  info.PrintView.height = 562.5;
  EXPECT_TRUE(job.RecalcLayout(2));
  EXPECT_NEAR(info.ScaleDenomi, 5000, 1e-9);
  EXPECT_TRUE(job.RecalcLayout(1));
  EXPECT_NEAR(info.SizeX, 200, 1e-9);
  EXPECT_NEAR(info.SizeY, 112.5, 1e-9);
  EXPECT_FALSE(job.RecalcLayout(3));
  CKvtSvPrint none;
  EXPECT_FALSE(none.RecalcLayout(0));
}

// Placement codes, the print scale and the caption text.
TEST(CKvtSvPrint, PlacementScaleAndCaption) {
  auto project = PlaneProject();
  CKvtSvPrint job;
  job.m_log = [](const std::u16string&) {};
  ASSERT_TRUE(job.Init(project.get(), u"", HxRotRect(500, 375, 1000, 750), 2500, 9, 210, 297, 3, 0x8000, nullptr));
  WinPrintInfo info(*job.m_pPrintInfo);
  info.SizeX = 100, info.SizeY = 50;
  const int dpi = 254;  // 10 pixels a millimetre: the map is 1000 x 500 pixels
  struct {
    int code;
    double x, y;
  } cases[] = {{6, 0, 0}, {1, 100, 50}, {3, 100, 1}, {4, 199, 1}, {7, 199, 50}, {8, 1, 99}, {9, 100, 99},
               {10, 199, 99}, {0, 0, 1}, {11, 0, 0}};
  for (const auto& c : cases) {
    info.CenterMode = c.code;
    const int w = c.code == 6 || c.code == 11 ? 1000 : 1200, h = c.code == 6 || c.code == 11 ? 500 : 600;
    const _FRECT r = job.MapRect(w, h, dpi, info);
    EXPECT_DOUBLE_EQ(r.x1, c.x) << c.code;
    EXPECT_DOUBLE_EQ(r.y1, c.y) << c.code;
    EXPECT_DOUBLE_EQ(r.x2 - r.x1, 1000) << c.code;
  }
  double scale = 0;
  EXPECT_TRUE(job.CalcPrintScale(HxRotRect(500, 375, 1000, 750), _FRECT(0, 0, 1000, 500), &scale, dpi));
  EXPECT_NEAR(scale, 10000, 1e-9);  // 1000 m on 100 mm

  job.m_nCaption = 0x05;
  info.ScaleDenomi = 2500;
  EXPECT_EQ(job.CaptionText(info), u"Plan 1 / 2500");
  job.m_nCaption = 0x02;
  EXPECT_EQ(job.CaptionText(info), u"SCALE:");
  job.m_strCaption = u"extra";
  EXPECT_EQ(job.CaptionText(info), u"SCALE:  extra");
}

// A left space of 12.3 pixels (an inner frame 1.23 mm from the paper's left
// edge at 10 pixels a millimetre): code 2 puts the map's left edge on it,
// code 5 at its ceiling plus 1, 14.
TEST(CKvtSvPrint, FractionalSpacesPlaceByTheirCode) {
  RealPrintFrames frames;
  auto project = PlaneProject();
  CKvtSvPrint job;
  job.m_log = [](const std::u16string&) {};
  ASSERT_TRUE(job.Init(project.get(), u"", HxRotRect(500, 375, 1000, 750), 2500, 9, 210, 297, 3, 0x8000, nullptr));
  WinPrintInfo& info = *job.m_pPrintInfo;
  info.SizeX = 100, info.SizeY = 50;
  info.FrameMode = 1;
  auto* frame = dynamic_cast<PrintFrameInfo*>(&info.Frame());
  ASSERT_NE(frame, nullptr);
  frame->FrameIn.Flag = 1;
  frame->FrameIn.Space = _FRECT(1.23, 0, 0, 0);
  frame->FrameOut.Flag = 0;
  const struct {
    int code;
    double x;
  } cases[] = {{2, 12.3}, {0, 12.3}, {5, 14}, {8, 14}};
  for (const auto& c : cases) {
    info.CenterMode = c.code;
    EXPECT_NEAR(job.MapRect(1200, 600, 254, info).x1, c.x, 1e-9) << c.code;
  }
}

// The print scale of a view in degrees: its width in ground metres (a
// degree of longitude at the view's centre) over the paper's width. 0.01
// degrees at 35 N on 100 mm of paper: GRS80's N cos(phi) of a degree, 91.29
// km, gives about 1:9129.
TEST(CKvtSvPrint, TheScaleOfALayerInDegrees) {
  auto project = PlaneProject();
  CKvtSvPrint job;
  KvtLayer degrees;
  degrees.SetCoordType(2);
  degrees.SetBounds(_FRECT(134.9, 34.9, 135.1, 35.1));
  double scale = 0;
  ASSERT_TRUE(job.CalcPrintScale(&degrees, HxRotRect(135, 35, 0.01, 0.005), _FRECT(0, 0, 1000, 500), &scale, 254));
  const double a = 6378137, e2 = 0.00669438002290, phi = 35 * std::numbers::pi / 180;
  const double degree = a / std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi)) * std::cos(phi) * std::numbers::pi / 180;
  EXPECT_NEAR(scale, 0.01 * degree / 0.1, 0.01 * degree / 0.1 * 0.002);
  EXPECT_FALSE(job.CalcPrintScale(nullptr, HxRotRect(135, 35, 0.01, 0.005), _FRECT(0, 0, 1000, 500), &scale, 254));
}

// The printer road picks "AMYUNI" before "PDF" and hands it the paper.
TEST(CKvtSvPrint, PrinterChoiceAndPaper) {
  EXPECT_EQ(ChoosePdfPrinter({u"X PDF", u"Y AMYUNI"}), 1);
  EXPECT_EQ(ChoosePdfPrinter({u"laser", u"X PDF"}), 1);
  EXPECT_EQ(ChoosePdfPrinter({u"laser", u"x pdf"}), -1);
  auto project = PlaneProject();
  ListedPrinters printers({u"X PDF", u"Y AMYUNI"});
  const PrinterBackend* before = SetPrinterBackend(&printers);
  ResetPrinterNameSets();
  struct {
    int paper;
    int size, orientation, width, length;
  } cases[] = {{20009, 9, 2, 0, 0}, {0, 256, 0, 2050, 2920}};
  for (const auto& c : cases) {
    CKvtSvPrint job;
    std::vector<std::u16string> lines;
    Capture(job, lines);
    EXPECT_FALSE(job.Init(project.get(), u"out.pdf", HxRotRect(500, 375, 1000, 750), 2500, c.paper, 210, 297, 0, 0,
                          nullptr));
    EXPECT_EQ(printers.chosen, u"Y AMYUNI");
    EXPECT_EQ(printers.seen.dmPaperSize, c.size);
    EXPECT_EQ(printers.seen.dmOrientation, c.orientation);
    if (c.size == 256) {
      EXPECT_EQ(printers.seen.dmPaperWidth, c.width);
      EXPECT_EQ(printers.seen.dmPaperLength, c.length);
    }
    EXPECT_TRUE(HasLine(lines, u"PDF printer:Y AMYUNI CreateDC fail"));
  }
  ListedPrinters none({u"laser"});
  SetPrinterBackend(&none);
  ResetPrinterNameSets();
  CKvtSvPrint job;
  std::vector<std::u16string> lines;
  Capture(job, lines);
  EXPECT_FALSE(job.Init(project.get(), u"out.pdf", HxRotRect(500, 375, 1000, 750), 2500, 9, 210, 297, 0, 0, nullptr));
  EXPECT_TRUE(HasLine(lines, u"No PDF printer"));
  SetPrinterBackend(before);
  ResetPrinterNameSets();

  // Over the real list the virtual printer is chosen; the paper is its device's.
  CKvtSvPrint real;
  std::vector<std::u16string> realLines;
  Capture(real, realLines);
  EXPECT_TRUE(real.Init(project.get(), u"out.pdf", HxRotRect(500, 375, 1000, 750), 2500, 9, 210, 297, 0, 0, nullptr));
  EXPECT_TRUE(HasLine(realLines, u"PDF printer:KVT PDF Init"));
  EXPECT_EQ(real.m_bPrinterReady, 1);
  EXPECT_NEAR(real.m_pPrintInfo->SizeX, 2480 / 300.0 * 25.4, 1e-9);
  EXPECT_NEAR(real.m_pPrintInfo->SizeY, 3508 / 300.0 * 25.4, 1e-9);
}

using printtest::BlackMap;

namespace {

// A 32-bit top-down page of w x h pixels selected into a memory device.
struct PageDib {
  PageDib(int w, int h) : dc(CreateCompatibleDC(nullptr)) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = 40, bi.bmiHeader.biWidth = w, bi.bmiHeader.biHeight = -h, bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bm = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    old = SelectObject(dc, bm);
  }
  ~PageDib() {
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
  }
  PageDib(const PageDib&) = delete;
  PageDib& operator=(const PageDib&) = delete;
  HDC dc;
  void* bits = nullptr;
  HBITMAP bm = nullptr;
  HGDIOBJ old = nullptr;
};

}  // namespace

// The masks cover everything outside the map rectangle and nothing inside it;
// the caption box sits at the band's offset.
TEST(CKvtSvPrint, MasksAndCaptionOnThePage) {
  auto project = PlaneProject();
  BlackMap host(project.get());
  CKvtSvPrint job;
  job.m_log = [](const std::u16string&) {};
  job.m_pAuto = &host;
  ASSERT_TRUE(job.Init(project.get(), u"", host.GetPrintView(), 2500, 0, 60, 40, 3, 0x8000 | 0x04, nullptr));
  WinPrintInfo info(*job.m_pPrintInfo);  // 60 x 40 mm
  info.CenterMode = 1;
  const int dpi = 254, w = 800, h = 600;  // the map is 600 x 400 pixels at (100, 100)
  PageDib dib(w, h);
  HDC dc = dib.dc;
  void* bits = dib.bits;
  auto pixel = [&](int x, int y) { return static_cast<const uint32_t*>(bits)[static_cast<size_t>(y) * w + x] & 0xFFFFFF; };
  struct {
    double offset;
    int captionY;  // a page line inside the caption box, -1 when the band holds none
  } bands[] = {{0, 5}, {-1000, -1}};
  for (const auto& band : bands) {
    PatBlt(dc, 0, 0, w, h, WHITENESS);
    ASSERT_TRUE(job.DrawPage(*MakePrintPageCanvas(dc), band.offset, w, h, dpi, info));
    GdiFlush();
    if (band.offset == 0) {
      const _FRECT r = job.MapRect(w, h, dpi, info);
      EXPECT_NEAR(r.x1, 100, 1.0);
      EXPECT_NEAR(r.y1, 100, 1.0);
      // The masks' inner edges lie one pixel or more outside the map rectangle
      // (a rectangle without a pen leaves out its last column and row).
      const int x1 = static_cast<int>(std::floor(r.x1 - 1)), y1 = static_cast<int>(std::floor(r.y1 - 1));
      const int x2 = static_cast<int>(std::ceil(r.x2 + 1)), y2 = static_cast<int>(std::ceil(r.y2 + 1));
      for (int y = static_cast<int>(std::floor(r.y1)); y < r.y2; y += 7)
        for (int x = static_cast<int>(std::floor(r.x1)); x < r.x2; x += 7) ASSERT_EQ(pixel(x, y), 0u) << x << "," << y;
      for (int x = 0; x < w; x += 9) {
        EXPECT_EQ(pixel(x, y1 - 2), 0xFFFFFFu) << x;
        EXPECT_EQ(pixel(x, y2), 0xFFFFFFu) << x;
      }
      for (int y = 0; y < h; y += 9) {
        EXPECT_EQ(pixel(x1 - 2, y), 0xFFFFFFu) << y;
        EXPECT_EQ(pixel(x2, y), 0xFFFFFFu) << y;
      }
      EXPECT_EQ(pixel(w / 2, 1), 0xFFFFE6u);  // the caption's box, RGB(255, 255, 230)
    } else {
      // The map lies far above this band: masks only, and no caption box.
      for (int y = 0; y < h; y += 11)
        for (int x = 0; x < w; x += 11) ASSERT_EQ(pixel(x, y), 0xFFFFFFu) << x << "," << y;
    }
  }
}

// Print templates: the files that load are kept and named in the page
// description; a template replaces the map frame on the page, and one that
// no longer loads leaves the page framed by its frame settings.
TEST(CKvtSvPrint, PrintTemplates) {
  RealPrintFrames frames;
  HxTestDir dir;
  auto project = PlaneProject();
  ASSERT_TRUE(project->SaveFile(dir.WPath("plan.kvt"), nullptr, 0));
  auto sheet = printtest::Project(3, 0, 1);
  ASSERT_TRUE(sheet->SaveFile(dir.WPath("sheet.kvt"), nullptr, 0));
  {
    KvtDb keys;
    keys.AddFieldNamed(kFtInteger, u"Sheet", 0, 16);
    keys.SetRecordCount(3);
    ASSERT_TRUE(keys.SaveFile(dir.WPath("keys.ndv"), nullptr, 0));
  }
  BlackMap host(project.get());
  CKvtSvPrint job;
  job.m_log = [](const std::u16string&) {};
  job.m_pAuto = &host;
  ASSERT_TRUE(job.Init(project.get(), u"", host.GetPrintView(), 2500, 0, 65, 45, 3, 0x8000, nullptr));
  WinPrintInfo& held = *job.m_pPrintInfo;
  held.FrameMode = 1;
  EXPECT_FALSE(job.SetTempMgr(u"plan.kvt"));  // not on paper: nothing changes
  EXPECT_EQ(held.FrameMode, 1);
  EXPECT_FALSE(job.SetTempMgr(u"missing.kvt"));
  EXPECT_TRUE(held.TempMgrFileName.empty());
  ASSERT_TRUE(job.SetTempMgr(u"sheet.kvt"));
  EXPECT_EQ(held.FrameMode, 4);
  EXPECT_EQ(held.TempMgrFileName, u"sheet.kvt");
  EXPECT_FALSE(job.SetTempDb(u"missing.ndv", 1));
  EXPECT_FALSE(job.SetTempDb(u"keys.ndv", 7));  // no such record
  EXPECT_TRUE(held.TempDbFileName.empty());
  ASSERT_TRUE(job.SetTempDb(u"keys.ndv", 2));
  EXPECT_EQ(held.TempDbFileName, u"keys.ndv");
  EXPECT_EQ(held.TempDbRec, 2);

  auto* frame = dynamic_cast<PrintFrameInfo*>(&held.Frame());
  ASSERT_NE(frame, nullptr);
  frame->FrameIn.ArcPen.Color = RGB(0, 0, 255);
  frame->CoordFlag = 0;
  held.CenterMode = 1;
  const int dpi = 254, w = 1200, h = 1000;
  PageDib dib(w, h);
  HDC dc = dib.dc;
  void* bits = dib.bits;
  auto blueInk = [&]() {
    const auto* p = static_cast<const uint32_t*>(bits);
    int n = 0;
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) n += (p[i] & 0xFFFFFF) == 0x0000FF;
    return n;
  };
  struct {
    bool templateThere;
    bool framed;
  } cases[] = {{true, false}, {false, true}};
  for (const auto& c : cases) {
    if (!c.templateThere) std::remove(dir.Path("sheet.kvt").c_str());
    WinPrintInfo info(held);
    PatBlt(dc, 0, 0, w, h, WHITENESS);
    EXPECT_TRUE(job.DrawPage(*MakePrintPageCanvas(dc), 0, w, h, dpi, info)) << c.templateThere;
    GdiFlush();
    EXPECT_EQ(blueInk() > 0, c.framed) << c.templateThere;
  }

  EXPECT_TRUE(job.SetTempDb(u"", 0));
  EXPECT_TRUE(held.TempDbFileName.empty());
  EXPECT_TRUE(job.SetTempMgr(nullptr));
  EXPECT_EQ(held.FrameMode, 0);
}

namespace {

// A host whose map paints nothing: only what the page itself draws shows.
class EmptyMap final : public PrintRenderHost {
public:
  explicit EmptyMap(KvtMgr* p) : project(p) {}
  KvtMgr* GetPrintProject() override { return project; }
  HxRotRect GetPrintView() const override { return HxRotRect(500, 375, 1000, 750); }
  void PrintRender(KvtPaint*) override {}
  void PrintLog(int, const std::u16string&) override {}
  KvtMgr* project;
};

}  // namespace

// A print template that draws: a sheet on paper whose layer holds a cross of
// two lines through its middle, 160 and 110 mm long. The sheet is laid over the
// map rectangle, centred on the page, so the cross meets at the page's centre
// and keeps the lines' proportion; without the template the cross is gone.
TEST(CKvtSvPrint, PrintTemplateContentIsDrawnOverTheMap) {
  RealPrintFrames frames;
  HxTestDir dir;
  auto project = PlaneProject();
  ASSERT_TRUE(project->SaveFile(dir.WPath("plan.kvt"), nullptr, 0));
  ASSERT_TRUE(printtest::SaveCrossSheet(dir.WPath("cross.kvt")));
  EmptyMap host(project.get());
  CKvtSvPrint job;
  job.m_log = [](const std::u16string&) {};
  job.m_pAuto = &host;
  ASSERT_TRUE(job.Init(project.get(), u"", host.GetPrintView(), 2500, 0, 105, 80, 3, 0x8000, nullptr));
  ASSERT_TRUE(job.SetTempMgr(u"cross.kvt"));
  WinPrintInfo& held = *job.m_pPrintInfo;
  ASSERT_EQ(held.CenterMode, 6);
  const int dpi = 254, w = 1200, h = 1000;
  PageDib dib(w, h);
  auto ink = [&]() {
    // The box of the dark pixels and their count.
    const auto* p = static_cast<const uint32_t*>(dib.bits);
    struct {
      int x1 = 1 << 30, y1 = 1 << 30, x2 = -1, y2 = -1, n = 0;
    } box;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if ((p[static_cast<size_t>(y) * w + x] & 0xFFFFFF) != 0xFFFFFF) {
          box.x1 = std::min(box.x1, x), box.y1 = std::min(box.y1, y);
          box.x2 = std::max(box.x2, x), box.y2 = std::max(box.y2, y), ++box.n;
        }
    return box;
  };
  {
    WinPrintInfo info(held);
    PatBlt(dib.dc, 0, 0, w, h, WHITENESS);
    ASSERT_TRUE(job.DrawPage(*MakePrintPageCanvas(dib.dc), 0, w, h, dpi, info));
    GdiFlush();
  }
  const auto drawn = ink();
  ASSERT_GT(drawn.n, 100) << "the template's lines are on the page";
  const double across = drawn.x2 - drawn.x1, down = drawn.y2 - drawn.y1;
  EXPECT_NEAR(across / down, 160.0 / 110.0, 0.05);
  EXPECT_NEAR((drawn.x1 + drawn.x2) / 2.0, w / 2.0, 3);
  EXPECT_NEAR((drawn.y1 + drawn.y2) / 2.0, h / 2.0, 3);
  // The horizontal line runs through the middle row of the cross.
  const auto* p = static_cast<const uint32_t*>(dib.bits);
  const int mid = (drawn.y1 + drawn.y2) / 2;
  auto middleRow = [&] {
    int row = 0;
    for (int dy = -3; dy <= 3; ++dy)
      for (int x = drawn.x1 + 20; x <= drawn.x2 - 20; ++x)
        row += (p[static_cast<size_t>(mid + dy) * w + x] & 0xFFFFFF) != 0xFFFFFF;
    return row;
  };
  EXPECT_GT(middleRow(), (across - 40) * 0.9);

  std::remove(dir.Path("cross.kvt").c_str());
  {
    WinPrintInfo info(held);
    PatBlt(dib.dc, 0, 0, w, h, WHITENESS);
    ASSERT_TRUE(job.DrawPage(*MakePrintPageCanvas(dib.dc), 0, w, h, dpi, info));
    GdiFlush();
  }
  // Without its template the page keeps the frame of its frame settings;
  // the cross is gone.
  EXPECT_LT(middleRow(), 20);
}

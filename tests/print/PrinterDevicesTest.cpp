// The printer list, the device blocks of a printer and the memory of the
// printer names that failed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "print/PrinterDevices.h"
#include "platform/gdi/GdiDc.h"
#include "print/PdfPrintDevice.h"
#include "tests/support/ChildProcess.h"
#include "tests/util/HxTestDir.h"
#include "util/HxLog.h"
#include "util/HxSysInfo.h"

namespace {

// A backend that counts its listings and makes no device context.
class CountingBackend : public PrinterBackend {
public:
  // The counter is mutable because List() is const. The tests read it to see whether a name
  // reached the backend or was answered from the remembered failures.
  mutable int listings = 0;
  std::vector<PrinterEntry> List() const override {
    ++listings;
    return KvtPdfPrinterBackend().List();
  }
  // Null for each name makes creation fail even for a printer that List() does hold.
  HDC CreateDC(const std::u16string&, const std::u16string&, const DEVMODEW*) const override { return nullptr; }
};

// The backend pointer and the sets of failed names outlive a single test, so both are reset around
// each one. The backends are locals of the test bodies, so TearDown must drop the pointer to them
// before another test asks for a printer.
class Printers : public ::testing::Test {
protected:
  void SetUp() override { ResetPrinterNameSets(); }
  void TearDown() override {
    SetPrinterBackend(nullptr);
    ResetPrinterNameSets();
  }
};

// The offset counts 16-bit units from the start of the block, not bytes, and the text must end in
// a zero unit.
std::u16string TextAt(const char16_t* units, size_t offset) { return std::u16string(units + offset); }

TEST_F(Printers, TheListHoldsTheVirtualPdfPrinter) {
  std::vector<std::u16string> names;
  EXPECT_EQ(HxEnumPrinters(names), 1);
  EXPECT_EQ(names.front(), u"KVT PDF");
  EXPECT_EQ(HxIsPrinterAvailable(u"KVT PDF"), 1);
  EXPECT_EQ(HxIsPrinterAvailable(u"Other"), 0);
}

TEST_F(Printers, DeviceBlocksOfAPrinter) {
  HGLOBAL names = nullptr;
  HGLOBAL mode = nullptr;
  ASSERT_EQ(HxGetPrinterDevice(u"KVT PDF", &names, &mode), 1);
  const auto* n = static_cast<const char16_t*>(GlobalLock(names));
  DEVNAMES head;
  std::memcpy(&head, n, sizeof head);
  // DEVNAMES is four 16-bit words, so the first text starts at unit 4. "KVT PDF" takes 7 units and
  // a terminator, 8 in all, which puts the device name at 12 and the output at 20.
  EXPECT_EQ(head.wDriverOffset, 4);
  EXPECT_EQ(head.wDeviceOffset, 4 + 8);
  EXPECT_EQ(head.wOutputOffset, 4 + 8 + 8);
  EXPECT_EQ(TextAt(n, head.wDriverOffset), u"KVT PDF");
  EXPECT_EQ(TextAt(n, head.wDeviceOffset), u"KVT PDF");
  EXPECT_EQ(TextAt(n, head.wOutputOffset), u"FILE:");
  GlobalUnlock(names);
  const auto* m = static_cast<const DEVMODEW*>(GlobalLock(mode));
  EXPECT_EQ(m->dmSize, sizeof(DEVMODEW));
  EXPECT_EQ(m->dmPaperSize, DMPAPER_A4);
  EXPECT_EQ(m->dmPrintQuality, 300);
  GlobalUnlock(mode);
  EXPECT_EQ(HxIsDevNamesPrinterAvailable(names), 1);
  // A block whose offsets point past its end names no printer.
  HGLOBAL bad = GlobalAlloc(GHND, 10);
  auto* b = static_cast<WORD*>(GlobalLock(bad));
  // The block has 10 bytes, five units. Offset 4 is the last unit, zero from GHND and so an empty
  // text, while 400 lies far outside.
  b[0] = 4, b[1] = 400;
  GlobalUnlock(bad);
  EXPECT_EQ(HxIsDevNamesPrinterAvailable(bad), 0);
  // The mode block is still good here, so the null comes from the names block alone.
  EXPECT_EQ(HxCreatePrinterDCFromDevNames(bad, mode), nullptr);
  GlobalFree(bad);
  // The caller owns both blocks that HxGetPrinterDevice hands out and frees them.
  GlobalFree(names);
  GlobalFree(mode);
  EXPECT_EQ(HxGetPrinterDevice(u"KVT PDF", nullptr, &mode), 0);
}

TEST_F(Printers, AnUnknownNameIsNotAskedAgain) {
  CountingBackend backend;
  SetPrinterBackend(&backend);
  EXPECT_EQ(HxCreatePrinterDC(nullptr, u"Missing", nullptr), nullptr);
  // The count is noted after the first failure instead of being compared with a fixed number, so
  // the test does not depend on how many listings one attempt takes.
  const int after = backend.listings;
  EXPECT_EQ(HxCreatePrinterDC(nullptr, u"Missing", nullptr), nullptr);
  EXPECT_EQ(backend.listings, after);
  // Another case passes the listing, and is another key: it is listed again.
  EXPECT_EQ(HxCreatePrinterDC(nullptr, u"kvt pdf", nullptr), nullptr);
  EXPECT_GT(backend.listings, after);
}

TEST_F(Printers, ShortDevModeBlocksAreIgnored) {
  HGLOBAL mode = GlobalAlloc(GHND, sizeof(DEVMODEW));
  auto* m = static_cast<DEVMODEW*>(GlobalLock(mode));
  m->dmSize = sizeof(DEVMODEW);
  m->dmDriverExtra = 4000;  // more than the block holds
  GlobalUnlock(mode);
  // The block is not used: the device is made with the printer's own settings (A4, 300 dpi).
  HDC dc = HxCreatePrinterDCFromDevMode(u"KVT PDF", u"KVT PDF", mode);
  ASSERT_NE(dc, nullptr);
  // A4 is 210 mm wide: 210 / 25.4 * 300 = 2480.3, which gives 2480 pixels.
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 2480);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 300);
  EXPECT_TRUE(PdfPrintDeleteDC(dc));
  GlobalFree(mode);
}

TEST_F(Printers, LandscapePaperIsTurnedOnThePdfDevice) {
  // The device is the paper at the resolution, turned for orientation 2;
  // the written page has the turned paper's size (pdfinfo reads it).
  constexpr short kLandscape = 2, kA3 = 8;  // the Windows codes
  // Paper code 256 takes its size from width and length in tenths of a millimetre; the other rows
  // leave these 0 and go by the code. Pixels round to the nearest: 1000 is 100 mm, at 100 dpi
  // 393.7, so 394. Landscape swaps the two sides after that, in pixels and in millimetres alike.
  const struct { short paper, orientation, width, length, dpi; int horz, vert; double wmm, hmm; } cases[] = {
      {DMPAPER_A4, DMORIENT_PORTRAIT, 0, 0, 150, 1240, 1754, 210, 297},
      {DMPAPER_A4, kLandscape, 0, 0, 150, 1754, 1240, 297, 210},
      {kA3, kLandscape, 0, 0, 72, 1191, 842, 420, 297},
      {256, DMORIENT_PORTRAIT, 1000, 2000, 100, 394, 787, 100, 200},
      {256, kLandscape, 1000, 2000, 100, 787, 394, 200, 100},
  };
  // The process id in the name keeps test runs going on at the same time out of each other's
  // folder.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("pdf_paper_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  int n = 0;
  for (const auto& c : cases) {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    mode.dmPaperSize = c.paper;
    mode.dmOrientation = c.orientation;
    mode.dmPaperWidth = c.width;
    mode.dmPaperLength = c.length;
    mode.dmPrintQuality = c.dpi;
    double w = 0, h = 0;
    ASSERT_EQ(PdfPrintPaperMm(mode, &w, &h), 1);
    EXPECT_DOUBLE_EQ(w, c.wmm);
    EXPECT_DOUBLE_EQ(h, c.hmm);
    HDC dc = PdfPrintCreateDC(&mode);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), c.horz) << c.paper << " " << c.orientation;
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), c.vert) << c.paper << " " << c.orientation;
    const std::filesystem::path pdf = dir / ("page" + std::to_string(n++) + ".pdf");
    // The calls nest: document, page, end of page, end of document. The file is inspected only
    // after the document is ended and the device deleted.
    ASSERT_GT(PdfPrintStartDoc(dc, u"paper", pdf.u16string()), 0);
    ASSERT_GT(PdfPrintStartPage(dc), 0);
    ASSERT_GT(PdfPrintEndPage(dc), 0);
    ASSERT_GT(PdfPrintEndDoc(dc), 0);
    EXPECT_TRUE(PdfPrintDeleteDC(dc));
    const std::filesystem::path info = dir / "info.txt";
    ASSERT_EQ(testproc::Run({"/usr/bin/env", "pdfinfo", pdf.string()}, info), 0) << "poppler-utils (pdfinfo) is needed";
    std::ifstream in(info);
    std::string line;
    double pw = 0, ph = 0;
    // "Page size:" is 10 characters long, so the numbers are scanned from there. If no such line
    // turns up, pw and ph stay 0 and the size checks fail.
    while (std::getline(in, line))
      if (line.rfind("Page size:", 0) == 0) std::sscanf(line.c_str() + 10, "%lf x %lf", &pw, &ph);
    // Whole pixels at the resolution: within a pixel of the paper.
    EXPECT_NEAR(pw, c.wmm / 25.4 * 72, 72.0 / c.dpi) << line;
    // The tolerance is one pixel in points. At 150 dpi A4 is 1240 pixels wide, or 595.2 points,
    // against 595.28 for the exact 210 mm; the limit is 0.48.
    EXPECT_NEAR(ph, c.hmm / 25.4 * 72, 72.0 / c.dpi) << line;
  }
  std::filesystem::remove_all(dir);
}

TEST_F(Printers, TheDialogCancels) {
  HxPrintDialog dialog;
  // 2 is IDCANCEL. The dialog returns it even though it has filled in a printer, so callers must
  // go by the result and not by the handle.
  EXPECT_EQ(dialog.DoModal(), 2);
  EXPECT_EQ(HxIsDevNamesPrinterAvailable(dialog.m_hDevNames), 1);  // a usable printer was picked
}

// Without a usable printer the dialog warns in the interface language and cancels.
TEST_F(Printers, TheDialogWarnsWhenNoPrinterIsUsable) {
  class NoPrinters : public PrinterBackend {
  public:
    std::vector<PrinterEntry> List() const override { return {}; }
    HDC CreateDC(const std::u16string&, const std::u16string&, const DEVMODEW*) const override { return nullptr; }
  } none;
  SetPrinterBackend(&none);
  HxTestDir dir;
  // The warning is searched for in the log as raw bytes, which is why the second text is spelled
  // out in bytes.
  const struct {
    int language;
    const char* warning;
  } cases[] = {{-1, "No available Printer!"}, {1, "\xE4\xBD\xBF\xE7\x94\xA8\xE5\x8F\xAF\xE8\x83\xBD\xE3\x81\xAA\xE3\x83\x97\xE3\x83\xAA\xE3\x83\xB3\xE3\x82\xBF\xE3\x83\xBC\xE3\x81\x8C\xE3\x81\x82\xE3\x82\x8A\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93"}};
  for (const auto& c : cases) {
    HxSetJapanese(c.language);
    // The language has to be set before DoModal() picks the text, and the log closed before it is
    // read back.
    ASSERT_TRUE(HxLogOpen(dir.WPath("dialog.log").c_str(), 1));
    HxPrintDialog dialog;
    EXPECT_EQ(dialog.DoModal(), 2);
    EXPECT_EQ(dialog.m_hDevNames, nullptr);
    HxLogClose();
    const std::string log = dir.Read("dialog.log");
    EXPECT_NE(log.find(c.warning), std::string::npos) << log;
  }
  // The language setting is global, so it is put back for the tests that follow.
  HxSetJapanese(0);
}

}  // namespace

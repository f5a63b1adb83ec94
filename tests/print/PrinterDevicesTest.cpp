// The printer list, the device blocks of a printer and the memory of the
// printer names that failed.
#include <gtest/gtest.h>

#include <cstring>

#include "print/PrinterDevices.h"
#include "platform/gdi/GdiDc.h"
#include "print/PdfPrintDevice.h"

namespace {

// A backend that counts its listings and makes no device context.
class CountingBackend : public PrinterBackend {
public:
  mutable int listings = 0;
  std::vector<PrinterEntry> List() const override {
    ++listings;
    return KvtPdfPrinterBackend().List();
  }
  HDC CreateDC(const std::u16string&, const std::u16string&, const DEVMODEW*) const override { return nullptr; }
};

class Printers : public ::testing::Test {
protected:
  void SetUp() override { ResetPrinterNameSets(); }
  void TearDown() override {
    SetPrinterBackend(nullptr);
    ResetPrinterNameSets();
  }
};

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
  b[0] = 4, b[1] = 400;
  GlobalUnlock(bad);
  EXPECT_EQ(HxIsDevNamesPrinterAvailable(bad), 0);
  EXPECT_EQ(HxCreatePrinterDCFromDevNames(bad, mode), nullptr);
  GlobalFree(bad);
  GlobalFree(names);
  GlobalFree(mode);
  EXPECT_EQ(HxGetPrinterDevice(u"KVT PDF", nullptr, &mode), 0);
}

TEST_F(Printers, AnUnknownNameIsNotAskedAgain) {
  CountingBackend backend;
  SetPrinterBackend(&backend);
  EXPECT_EQ(HxCreatePrinterDC(nullptr, u"Missing", nullptr), nullptr);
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
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 2480);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 300);
  EXPECT_TRUE(PdfPrintDeleteDC(dc));
  GlobalFree(mode);
}

TEST_F(Printers, TheDialogCancels) {
  HxPrintDialog dialog;
  EXPECT_EQ(dialog.DoModal(), 2);
  EXPECT_EQ(HxIsDevNamesPrinterAvailable(dialog.m_hDevNames), 1);  // a usable printer was picked
}

}  // namespace

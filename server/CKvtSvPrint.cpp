/*
 * Prints a project's map view as one page through a PDF printer, or draws the same page into an
 * image. Init must run first: it stores the project and the page settings, prepares the printer
 * unless an image is asked for, and lets RecalcLayout bring view, paper and scale into agreement.
 * GoPrint and GoPrintImage then work on a copy of the settings, so what a run changes does not
 * reach the next one. Banded printing and images share DrawBands, which draws the page strip by
 * strip into a PrintBand and hands each strip to a callback; direct printing draws the page once
 * on the printer's canvas.
 */
#include "server/CKvtSvPrint.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "db/KvtDb.h"
#include "draw/HxGdiContext.h"
#include "image/KvtImage.h"
#include "layer/KvtLayer.h"
#include "draw/PrintBandSurface.h"
#include "print/PdfPrintDevice.h"
#include "print/PrinterDevices.h"
#include "project/KvtMgr.h"
#include "project/PrintTemplateFill.h"
#include "render/paint/KvtPaint.h"
#include "server/PrintBands.h"
#include "server/PrintRenderHost.h"
#include "server/ServerLog.h"
#include "util/HxConf.h"
#include "util/HxLog.h"

// One band of the page: a band sized by the DIB budget and the machine's
// memory when the budget is 2 MB or more, else (or when none can be made)
// the device-compatible band's height.
class PrintBand {
public:
  // false when no band can be made.
  bool Make(int width, int height, int budgetMB, int compatibleLines, uint64_t physicalMemory) {
    if (budgetMB >= 2) {
      // The trial callback lets the search test whether a surface of a given height can really be
      // made. The result is capped at the page height, so a short page does not get a band larger
      // than itself.
      const int lines = std::min(
          PrintMaxBandLines(width, 24, budgetMB, physicalMemory,
                            [&](int trial) { return PrintBandSurface::CanMake(width, trial); }),
          height);
      if (lines > 0) surface = PrintBandSurface::Make(width, lines);
    }
    // Reached when the budget is under 2 MB, when no line count fits, or when the surface could
    // not be made after all.
    if (!surface) {
      compatible = true;
      surface = PrintBandSurface::Make(width, compatibleLines);
    }
    return surface != nullptr;
  }
  // Valid only after Make has returned true, because it follows the surface pointer without a
  // test.
  int Lines() const { return surface->Lines(); }

  std::unique_ptr<PrintBandSurface> surface;
  bool compatible = false;
};

// The keys form the outer loop, so a printer matching the first key wins even if one matching only
// the second stands earlier in the list. The search is case-sensitive, and -1 means none matched.
int ChoosePdfPrinter(const std::vector<std::u16string>& names) {
  for (const char16_t* key : {u"AMYUNI", u"PDF"})
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i].find(key) != std::u16string::npos) return static_cast<int>(i);
  return -1;
}

CKvtSvPrint::CKvtSvPrint() : m_pPrintInfo(std::make_unique<WinPrintInfo>()), m_nPhysicalMemory(PrintPhysicalMemory()) {}

CKvtSvPrint::~CKvtSvPrint() = default;

// An empty path drops the template and sets the frame mode back to 0. A template that fails to
// load changes nothing: the settings are written only after the load has succeeded, so the former
// template stays in force.
BOOL CKvtSvPrint::SetTempMgr(const char16_t* path) {
  WinPrintInfo& info = *m_pPrintInfo;
  if (!path || !*path) {
    info.FrameMode = 0;
    m_pTempMgr.reset();
    return TRUE;
  }
  std::unique_ptr<KvtMgr> templ = LoadTemplateProject(path, m_pMgr ? m_pMgr->GetPathName() : std::u16string());
  if (!templ) return FALSE;
  info.FrameMode = 4;
  info.TempMgrFileName = path;
  m_pTempMgr = std::move(templ);
  return TRUE;
}

BOOL CKvtSvPrint::SetTempDb(const char16_t* path, int record) {
  WinPrintInfo& info = *m_pPrintInfo;
  if (!path || !*path) {
    m_pTempDb.reset();
    info.TempDbFileName.clear();
    return TRUE;
  }
  // The paths of the template project and the map project are passed along, as empty strings when
  // they are not set. SetTempMgr and Init therefore affect this call only when they come before
  // it.
  std::unique_ptr<KvtDb> table = LoadTemplateKeyDb(path, record, m_pTempMgr ? m_pTempMgr->GetPathName() : std::u16string(),
                                                   m_pMgr ? m_pMgr->GetPathName() : std::u16string());
  if (!table) return FALSE;
  m_pTempDb = std::move(table);
  info.TempDbFileName = path;
  info.TempDbRec = record;
  return TRUE;
}

BOOL CKvtSvPrint::Init(KvtMgr* project, const std::u16string& path, const HxRotRect& view, double scale, int paper,
                       double width, double height, int layout, unsigned flags, const char16_t* caption) {
  WinPrintInfo& info = *m_pPrintInfo;
  const int imageOut = flags & 1;
  const bool imageMode = (flags & 0x8000) != 0;
  // Bit 0 of the flags asks for image output, bits 1 to 5 hold the caption number and 0x8000
  // selects the image mode. Flags of 0x8007 give image output, caption number (0x06 >> 1) = 3 and
  // image mode.
  m_nCaption = static_cast<int>((flags & 0x3E) >> 1);
  // The paper argument packs orientation and size as orientation * 10000 + size: 10009 is
  // orientation 1 with size 9, which Windows knows as portrait A4. A size of 0 becomes 256, the
  // user-defined size, whose sides are filled in further down.
  int paperSize = paper % 10000;
  if (paperSize == 0) paperSize = 256;
  const int orientation = paper / 10000;
  if (caption) m_strCaption = caption;
  m_pMgr = project;
  info.SizeX = width - 5.0;
  info.SizeY = height - 5.0;
  if (imageMode) {
    // The image road's page is the paper asked, whole, as the virtual PDF
    // printer's page is on the printer road.
    info.SizeX = width;
    info.SizeY = height;
  }
  info.ScaleDenomi = scale;
  info.FileOut = 1;
  info.PathName = path;
  info.CenterMode = 6;
  info.BitmapPrinter = 0;
  info.ImageOut = imageOut;
  info.PrintView = view;
  if (!imageMode) {
    std::vector<std::u16string> names;
    HxEnumPrinters(names);
    const int chosen = ChoosePdfPrinter(names);
    if (chosen < 0) {
      Log(u"No PDF printer");
      return FALSE;
    }
    const std::u16string& name = names[static_cast<size_t>(chosen)];
    HGLOBAL devNames = nullptr, devMode = nullptr;
    if (!HxGetPrinterDevice(name, &devNames, &devMode)) {
      Log(u"PDF printer:%s GetPrinterDevice fail", name.c_str());
      return FALSE;
    }
    if (auto* mode = static_cast<DEVMODEW*>(GlobalLock(devMode))) {
      mode->dmPaperSize = static_cast<int16_t>(paperSize);
      mode->dmOrientation = static_cast<int16_t>(orientation);
      if (paperSize == 256) {
        // DEVMODE counts paper sides in tenths of a millimetre; adding 0.5 rounds to the nearest,
        // so 205 mm becomes 2050.
        mode->dmPaperWidth = static_cast<int16_t>(static_cast<int>(info.SizeX * 10 + 0.5));
        mode->dmPaperLength = static_cast<int16_t>(static_cast<int>(info.SizeY * 10 + 0.5));
      }
      GlobalUnlock(devMode);
    }
    // The page description's printer takes both blocks as they are.
    m_printer.SetDevNames(devNames, 0);
    m_printer.SetDevMode(devMode, 0);
    m_printer.SetType(1);
    info.SetPrinterType(1);
    // This context is opened just to measure the page and is deleted right after. GoPrint creates
    // its own.
    HDC dc = m_printer.CreatePrinterDC();
    if (!dc) {
      Log(u"PDF printer:%s CreateDC fail", name.c_str());
      return FALSE;
    }
    const PrintDeviceSize size = ReadPrintDeviceSize(dc);
    PdfPrintDeleteDC(dc);
    if (size.dpi > 0) {
      // The page the printer really offers replaces the size asked for, before the layout is
      // computed from it. At 600 dpi, 4960 pixels make about 209.97 mm.
      info.SizeX = static_cast<double>(size.width) / size.dpi * 25.4;
      info.SizeY = static_cast<double>(size.height) / size.dpi * 25.4;
    }
    m_bPrinterReady = 1;
    Log(u"PDF printer:%s Init", name.c_str());
  }
  RecalcLayout(layout);
  Log(u"RecalcLayout %d: cx=%.f cy=%.1f dx=%.f dy=%.1f sc:%.0f w:%.0f h:%.0f", layout, info.PrintView.cx,
           info.PrintView.cy, info.PrintView.width, info.PrintView.height, info.ScaleDenomi, info.SizeX, info.SizeY);
  return TRUE;
}

// View, paper size and scale depend on each other, and the mode names the one to compute from the
// other two: 0 the view, 1 the paper, 2 the scale. Results are written straight into m_pPrintInfo.
// Another mode, or a missing base layer, returns FALSE and changes nothing.
BOOL CKvtSvPrint::RecalcLayout(int mode) {
  KvtLayer* base = m_pMgr ? m_pMgr->GetBaseLayer() : nullptr;
  if (!base) return FALSE;
  WinPrintInfo& info = *m_pPrintInfo;
  CoordInfo frame(*base);
  frame.SetScaleDenomi(info.ScaleDenomi);
  HxRotRect& view = info.PrintView;
  const _FPOINT centre(view.cx, view.cy);
  // A degree frame is measured at the view's centre, by the metres of one
  // degree there, as CalcPrintScale measures the printed scale: the scale
  // asked is the scale printed at the centre.
  double perDegree[2] = {1.0, 1.0};
  if (frame.IsDeg() && !frame.DegLengthToMeters(1.0, &perDegree[0], &perDegree[1], &centre)) return FALSE;
  auto mmToMap = [&](double mm, bool alongX) {
    // Paper millimetres become ground metres, then degrees. 200 mm at 1:25000 is 5000 m; with
    // 100000 m to a degree that is 0.05 degrees.
    if (frame.IsDeg()) return mm * info.ScaleDenomi / 1000.0 / perDegree[alongX ? 0 : 1];
    double x = 0.0;
    frame.MmToWorldLength(mm, alongX ? 1 : 0, x);
    return x;
  };
  auto mapToMm = [&](double length, bool alongX) {
    if (frame.IsDeg()) return length * perDegree[alongX ? 0 : 1] * 1000.0 / info.ScaleDenomi;
    double x = 0.0, y = 0.0;
    frame.WorldLengthToMmXY(length, &x, &y, &centre);
    return alongX ? x : y;
  };
  switch (mode) {
    case 0:
      view.width = mmToMap(info.SizeX, true);
      view.height = mmToMap(info.SizeY, false);
      return TRUE;
    case 1:
      info.SizeX = mapToMm(view.width, true);
      info.SizeY = mapToMm(view.height, false);
      return TRUE;
    case 2: {
      const double w = mapToMm(view.width, true), h = mapToMm(view.height, false);
      const double fx = info.SizeX > 0 ? w / info.SizeX : 1.0, fy = info.SizeY > 0 ? h / info.SizeY : 1.0;
      // The larger ratio is taken so that the view fits both ways. A view of 400 by 300 mm on
      // paper of 200 by 200 gives ratios 2 and 1.5, so 1:10000 becomes 1:20000. A paper side of
      // zero counts as ratio 1, which avoids dividing by it.
      info.ScaleDenomi *= std::max(fx, fy);
      return TRUE;
    }
    default: return FALSE;
  }
}

BOOL CKvtSvPrint::GoPrint() {
  if (!m_pMgr || !m_pMgr->GetBaseLayer()) return FALSE;
  WinPrintInfo info(*m_pPrintInfo);
  info.ReadyView = 1;
  if (info.BitmapPrinter) {
    info.ImageMode = 0;
    info.ImageOut = 0;
    std::unique_ptr<KvtImage> image(GetPrintImage(info));
    if (!image) return FALSE;
    return info.FileOut && !info.PathName.empty() ? image->Save(info.PathName) : image->CopyToClipboard();
  }
  HDC dc = m_printer.CreatePrinterDC();
  if (!dc) return FALSE;
  const PrintDeviceSize size = ReadPrintDeviceSize(dc);
  info.PrinterReso = size.dpi;
  info.PrinterSizeX = size.width;
  info.PrinterSizeY = size.height;
  BOOL result = FALSE;
  std::u16string name = u"Ondrivelia [" + m_pMgr->GetTitle() + u"]";
  if (name.size() > 31) name.resize(31);
  const std::u16string output = info.FileOut && !info.PathName.empty() ? info.PathName : std::u16string();
  Log(u"printer: ss(%d:%d:%d) fn:%s", size.width, size.height, size.dpi, info.PathName.c_str());
  int status = PdfPrintStartDoc(dc, name, output);
  if (status > 0) {
    result = PrintPage(dc, info);
    Log(u"pDC->EndDoc");
    status = PdfPrintEndDoc(dc);
    Log(u"pDC->EndDoc()  %d %d", static_cast<int>(result), status);
  }
  // A negative status from the start or the end of the document overrides the page's result: a
  // page that was drawn still counts as failed if the spooler refused the job.
  if (status < 0) {
    const char16_t* text = status == -5   ? u"スプールに必要なメモリがでありません"
                           : status == -4 ? u"スプールに必要なディスク領域が十分でありません"
                           : status == -3 ? u"プリント マネージャよりジョブが終了させられました"
                           : status == -1 ? u"一般的な印刷エラーです"
                                          : u"未定義の印刷エラーです";
    Log(u"print error!:%s ", text);
    result = FALSE;
  } else {
    Log(u"print finish");
  }
  PdfPrintDeleteDC(dc);
  return result;
}

// The one place where a failed page aborts the document, so both ways of drawing simply return
// FALSE.
BOOL CKvtSvPrint::PrintPage(HDC dc, WinPrintInfo& info) {
  if (info.BitmapPrinter || !dc) return FALSE;
  const BOOL done = info.ImageOut ? PrintBanded(dc, info) : PrintPageDirect(dc, info);
  if (!done) {
    PdfPrintAbortDoc(dc);
    return FALSE;
  }
  return TRUE;
}

BOOL CKvtSvPrint::PrintPageDirect(HDC dc, WinPrintInfo& info) {
  const PrintDeviceSize size = ReadPrintDeviceSize(dc);
  PdfPrintStartPage(dc);
  if (!DrawPage(*MakePrintPageCanvas(dc), 0, size.width, size.height, size.dpi, info)) return FALSE;
  // The page frame is set after the drawing and before the page is closed, in the banded way too.
  PdfPrintSetPageFrame(dc, PageFrame(size.width, size.height, size.dpi, info));
  return PdfPrintEndPage(dc) > 0;
}

BOOL CKvtSvPrint::PrintBanded(HDC dc, WinPrintInfo& info) {
  const PrintDeviceSize size = ReadPrintDeviceSize(dc);
  // Image modes 0, 1 and others draw at full, half and quarter resolution. In mode 1 a 4960-pixel
  // width at 600 dpi is drawn as 2480 pixels at 300 dpi. Size and dpi shrink together, so the page
  // keeps its physical size, and PutOnDevice receives r to scale each band back.
  const int r = info.ImageMode == 0 ? 1 : (info.ImageMode == 1 ? 2 : 4);
  const int w = size.width / r, h = size.height / r, dpi = size.dpi / r;
  const int bits = 24;
  if (w <= 0 || h <= 0 || dpi <= 0) return FALSE;
  const bool turned = m_fRotation != 0.0 || info.PrintView.angle != 0.0;
  PrintBand band;
  if (!band.Make(w, h, PrintDibBudget(HxConfGetInt(u"Paint", u"DIBitmap", 64), turned, false),
                 PrintCompatibleBandLines(w, h, bits, r, HxConfGetInt(u"Paint", u"DDBitmap", 8)), m_nPhysicalMemory))
    return FALSE;
  Log(u"PrintSizeX: %d    LinePerBand : %d ", w, band.Lines());
  PdfPrintStartPage(dc);
  Log(u"pDC->StartPage()");
  const BOOL result =
      DrawBands(band, w, h, dpi, info, [&](int y, int count) {
        // (Each text a literal of its own: the log checks its format when it compiles.)
        if (band.compatible)
          Log(u"!bDIBitmap >> CreateFromBitmap ");
        else
          Log(u"bDIBitmap >> StretchDIBits ");
        band.surface->PutOnDevice(dc, y, count, r);
      });
  Log(u"_PrintView1a %d", static_cast<int>(result));
  if (!result) return FALSE;
  // Uses the full device size and dpi, not the reduced ones, because the frame describes the
  // finished page.
  PdfPrintSetPageFrame(dc, PageFrame(size.width, size.height, size.dpi, info));
  return PdfPrintEndPage(dc) > 0;
}

KvtImage* CKvtSvPrint::GoPrintImage(int dpi) {
  WinPrintInfo info(*m_pPrintInfo);
  if (!m_bPrinterReady) {
    info.PrinterReso = dpi;
    // Pixels follow from the paper size: 210 mm at 300 dpi gives 2480.3, rounded to 2480.
    info.PrinterSizeX = static_cast<int32_t>(std::lround(info.SizeX / 25.4 * dpi));
    info.PrinterSizeY = static_cast<int32_t>(std::lround(info.SizeY / 25.4 * dpi));
  }
  info.ReadyView = 1;
  info.ImageMode = 0;
  info.ImageOut = 0;
  return GetPrintImage(info);
}

// The caller owns the returned image and must delete it; null reports a failure. Until the final
// release a unique_ptr holds it, so the early returns free it.
KvtImage* CKvtSvPrint::GetPrintImage(const WinPrintInfo& info) {
  const int w = info.PrinterSizeX, h = info.PrinterSizeY, dpi = info.PrinterReso;
  if (w <= 0 || h <= 0 || dpi <= 0) return nullptr;
  const int bits = 24;
  const int compatibleLines = PrintCompatibleBandLines(w, h, bits, 1, HxConfGetInt(u"Paint", u"DDBitmap", 8));
  auto image = std::make_unique<KvtImage>();
  if (!KvtImage::Create(image.get(), w, h, bits, 0, nullptr, 0)) return nullptr;
  KvtImage::SetResolution(image.get(), dpi);
  image->SetScaleDenomi(info.ScaleDenomi);
  const bool turned = m_fRotation != 0.0 || info.PrintView.angle != 0.0;
  PrintBand band;
  if (!band.Make(w, h, PrintDibBudget(HxConfGetInt(u"Paint", u"DIBitmap", 64), turned, true), compatibleLines,
                 m_nPhysicalMemory))
    return nullptr;
  if (band.compatible) HxLogPrint(u"PrintSizeX: %d    LinePerBand : %d ", w, band.Lines());
  HxGdiContext* gdi = HxGdiContext::Get();
  // NoPrint belongs to the shared GDI context. It is cleared for the drawing only and put back
  // before the result is tested, so a failed drawing restores it too.
  const int noPrint = gdi->NoPrint;
  if (gdi->IsEnabled()) gdi->NoPrint = 0;
  const BOOL result = DrawBands(band, w, h, dpi, info, [&](int y, int count) {
    image->CopyRectFromDib(0, y, w, count, &band.surface->Header(), static_cast<const BYTE*>(band.surface->Bits()), 0,
                           0);
  });
  gdi->NoPrint = noPrint;
  if (!result) return nullptr;
  // Assigns only the CoordInfo part of the image, leaving its pixels alone.
  static_cast<CoordInfo&>(*image) = PageFrame(w, h, dpi, info);
  return image.release();
}

// Draws the whole page once for each band, shifted up by the band's start, and the surface keeps
// the strip that falls on it. A page of 1000 lines with bands of 400 is drawn at 0, -400 and -800,
// and put receives counts of 400, 400 and 200. The first failure ends the loop, and that band is
// not put.
BOOL CKvtSvPrint::DrawBands(PrintBand& band, int width, int height, int dpi, const WinPrintInfo& info,
                            const std::function<void(int y, int count)>& put) {
  BOOL result = FALSE;
  PrintBandSurface& surface = *band.surface;
  for (int y = 0; y < height; y += surface.Lines()) {
    const int count = std::min(surface.Lines(), height - y);
    surface.Start(y);
    result = DrawPage(*surface.PageCanvas(), -y, width, height, dpi, info);
    // Finish runs before the result is tested, so each Start is matched even when the drawing
    // fails, and before put reads the band.
    surface.Finish();
    if (!result) break;
    put(y, count);
  }
  return result;
}

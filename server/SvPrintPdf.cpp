/*
 * Sets up one print job and sends it down one of two roads. With flag bit 15 clear, the PDF
 * printer gets the path and does the whole job. With it set, the page is drawn into an image at
 * the resolution in the flags, and the PDF writer saves that image to the path. Failures on both
 * roads pass through Failed, which logs the reason and returns 0.
 */
#include "server/SvPrintPdf.h"

#include <cmath>
#include <memory>

#include "image/KvtImage.h"
#include "pdf/KvtPdfWriter.h"
#include "project/KvtMgr.h"
#include "server/CKvtSvPrint.h"
#include "server/PrintRenderHost.h"
#include "util/HxConf.h"
#include "util/HxFormat.h"

namespace {

// The page image of the page size (millimetres) the print object laid out
// stays within the bounds.
bool PageWithinBounds(double width, double height, int dpi) {
  if (dpi < 1 || dpi > 1200) return false;
  // Written as a negated range test so that NaN, which fails every comparison, is refused too.
  if (!(width >= 1.0 && width <= 2000.0 && height >= 1.0 && height <= 2000.0)) return false;
  const double w = std::lround(width / 25.4 * dpi), h = std::lround(height / 25.4 * dpi);
  const double capMb = HxConfGetInt(u"Print", u"MaxPageMB", 1024);
  // A4 at 300 dpi is 2480 x 3508 pixels, 26,099,520 bytes, well inside 1024 MB. A side that rounds
  // to 0 pixels, such as 1 mm at 1 dpi, is refused. The product is taken in doubles, so it cannot
  // overflow an integer.
  return w > 0.0 && h > 0.0 && w * h * 3.0 <= capMb * 1048576.0;
}

// Every way the job fails leaves this line, whatever the debug level.
long Failed(PrintRenderHost& host, const std::u16string& reason) {
  host.PrintLog(0, u"printPDF failed: " + reason);
  return 0;
}

}  // namespace

int SvPrintPdfResolution(long flags) {
  // Flags 0x00968000 give 0x096, 150 dpi. The mask lets values up to 4095 through;
  // PageWithinBounds refuses those above 1200.
  const int dpi = static_cast<int>((static_cast<unsigned long>(flags) >> 16) & 0xFFFu);
  return dpi ? dpi : 300;
}

long SvPrintPdf(PrintRenderHost& host, const std::u16string& path, double scale, long paper, double width,
                double height, long layout, long flags, const std::u16string& caption) {
  host.PrintLog(10, HxFormat(u"printPDF start. %X", static_cast<unsigned>(flags)));
  CKvtSvPrint print;
  print.m_pAuto = &host;
  KvtMgr* project = host.GetPrintProject();
  const bool imageRoad = (flags & 0x8000) != 0;
  const unsigned low = static_cast<unsigned>(flags) & 0xFFFFu;
  if (!project) {
    host.PrintLog(1, u"svPrint.Init failed.");
    return Failed(host, u"no project is loaded");
  }
  // The image road passes an empty path here, because its file is written by the PDF writer at the
  // end.
  if (!print.Init(project, imageRoad ? std::u16string() : path, host.GetPrintView(), scale, static_cast<int>(paper),
                  width, height, static_cast<int>(layout), low, caption.c_str())) {
    host.PrintLog(1, u"svPrint.Init failed.");
    return Failed(host, u"the print job could not be set up (no PDF printer, or the project has no base layer)");
  }
  if (!imageRoad) {
    const long result = print.GoPrint();
    host.PrintLog(10, HxFormat(u"printPDF svPrint.GoPrint (%d).", static_cast<int>(result)));
    if (!result) return Failed(host, u"the PDF printer's job failed for " + path);
    return result;
  }
  const int dpi = SvPrintPdfResolution(flags);
  host.PrintLog(10, u"svPrint.GoPrintImage enter.");
  // The bounds are checked on the page as Init laid it out, not on the width and height passed in.
  const WinPrintInfo& page = *print.m_pPrintInfo;
  if (!PageWithinBounds(page.SizeX, page.SizeY, dpi)) {
    host.PrintLog(1, u"svPrint.GoPrintImage failed.");
    return Failed(host, HxFormat(u"a page of %g x %g mm at %d dpi is outside the bounds (1 to 2000 mm a side, "
                                 u"1 to 1200 dpi, at most Print MaxPageMB of pixels)",
                                 static_cast<double>(page.SizeX), static_cast<double>(page.SizeY), dpi));
  }
  std::unique_ptr<KvtImage> image(print.GoPrintImage(dpi));
  if (!image) {
    host.PrintLog(1, u"svPrint.GoPrintImage failed.");
    return Failed(host, u"the page image could not be drawn (out of memory?)");
  }
  KvtPdfWriter writer;
  writer.SetTitle(project->GetTitle());
  KvtImage::SetResolution(image.get(), dpi);
  image->SetTitle(project->GetTitle());
  writer.AddImage(image.get());
  writer.SetCreator(u"ONDRIVELIA TLX-I");
  const long result = writer.Save(path, nullptr);
  // The image is held until Save has returned, as the writer was given only a plain pointer to it.
  image.reset();
  host.PrintLog(10, HxFormat(u"printPDF pdf.Export (%d).", static_cast<int>(result)));
  if (!result) return Failed(host, u"the PDF file could not be written: " + path);
  return result;
}

/*
 * Prints to a PDF through a memory bitmap that takes the place of a printer's page.
 * PdfPrintCreateDC makes the bitmap and files a Device under its HDC, by which the job calls find
 * it. A job runs StartDoc, then StartPage, drawing and EndPage for each page, then EndDoc or
 * AbortDoc; EndPage copies the bitmap into a list of images and EndDoc writes that list out. One
 * mutex guards the map and the job state.
 */
#include "print/PdfPrintDevice.h"

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "image/KvtImage.h"
#include "pdf/KvtPdfWriter.h"
#include "platform/gdi/GdiBitmap.h"
#include "platform/gdi/GdiBlit.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiObject.h"
#include "util/HxConf.h"

namespace {

struct PaperSize {
  int code;
  double width, height;
};

// The Windows paper codes the device knows, in millimetres.
constexpr PaperSize kPapers[] = {
    {1, 215.9, 279.4},   {2, 215.9, 279.4},  {3, 279.4, 431.8}, {4, 431.8, 279.4}, {5, 215.9, 355.6},
    {6, 139.7, 215.9},   {7, 184.15, 266.7}, {8, 297, 420},     {9, 210, 297},     {10, 210, 297},
    {11, 148, 210},      {12, 257, 364},     {13, 182, 257},    {14, 215.9, 330.2}, {66, 420, 594},
    {70, 105, 148},
};

// bits points into page's pixels and dies with it; old is what the context held before, to be put
// back before page is deleted.
struct Device {
  HBITMAP page = nullptr;
  HGDIOBJ old = nullptr;
  void* bits = nullptr;
  BITMAPINFO info{};
  int dpi = 300;
  bool open = false;
  std::u16string name, output;
  CoordInfo frame;
  std::vector<std::unique_ptr<KvtImage>> pages;
};

// Not recursive: code that holds it calls Find, not PdfPrintIsDevice, which would lock again.
std::mutex g_devicesLock;
std::map<HDC, std::unique_ptr<Device>>& Devices() {
  static std::map<HDC, std::unique_ptr<Device>> devices;
  return devices;
}

// The device of a context; the lock must be held.
Device* Find(HDC dc) {
  auto it = Devices().find(dc);
  return it == Devices().end() ? nullptr : it->second.get();
}

// Keeps the bitmap and the resolution, so the same context can run another job.
void ResetJob(Device& d) {
  d.open = false;
  d.pages.clear();
  d.output.clear();
  d.name.clear();
}

}  // namespace

int PdfPrintPaperMm(const DEVMODEW& mode, double* width, double* height) {
  double w = 0, h = 0;
  if (mode.dmPaperSize == 256) {
    w = mode.dmPaperWidth / 10.0;
    h = mode.dmPaperLength / 10.0;
  } else {
    for (const PaperSize& p : kPapers)
      if (p.code == mode.dmPaperSize) w = p.width, h = p.height;
  }
  // An unknown code leaves both at 0 and stops here, with the caller's values untouched.
  if (!(w > 0 && h > 0)) return 0;
  if (mode.dmOrientation == 2) std::swap(w, h);
  *width = w;
  *height = h;
  return 1;
}

int PdfPrintDpi(const DEVMODEW& mode) {
  // The negative quality names of Windows, such as DMRES_HIGH, fall outside the range and give
  // 300.
  return mode.dmPrintQuality >= 72 && mode.dmPrintQuality <= 1200 ? mode.dmPrintQuality : 300;
}

HDC PdfPrintCreateDC(const DEVMODEW* mode) {
  DEVMODEW m{};
  m.dmPaperSize = DMPAPER_A4;
  m.dmOrientation = DMORIENT_PORTRAIT;
  if (mode) m = *mode;
  double wmm = 0, hmm = 0;
  if (!PdfPrintPaperMm(m, &wmm, &hmm) || wmm > 2000 || hmm > 2000) return nullptr;
  const int dpi = PdfPrintDpi(m);
  const int w = static_cast<int>(std::lround(wmm / 25.4 * dpi)), h = static_cast<int>(std::lround(hmm / 25.4 * dpi));
  const double capMb = HxConfGetInt(u"Print", u"MaxPageMB", 1024);
  // Worked out in double, since the byte count can pass an int. A4 at 300 dpi is 2480 x 3508
  // pixels, 26,099,520 bytes or about 25 MB.
  if (w <= 0 || h <= 0 || static_cast<double>(w) * h * 3.0 > capMb * 1048576.0) return nullptr;
  auto d = std::make_unique<Device>();
  d->dpi = dpi;
  d->info.bmiHeader.biSize = 40;
  d->info.bmiHeader.biWidth = w;
  d->info.bmiHeader.biHeight = h;
  d->info.bmiHeader.biPlanes = 1;
  d->info.bmiHeader.biBitCount = 24;
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return nullptr;
  d->page = CreateDIBSection(dc, &d->info, DIB_RGB_COLORS, &d->bits, nullptr, 0);
  if (!d->page) {
    DeleteDC(dc);
    return nullptr;
  }
  d->old = SelectObject(dc, d->page);
  GdiSetDeviceDpi(dc, dpi, dpi);
  // A new DIB section starts with zero bits, which is black.
  PatBlt(dc, 0, 0, w, h, WHITENESS);
  std::lock_guard<std::mutex> lock(g_devicesLock);
  Devices()[dc] = std::move(d);
  return dc;
}

int PdfPrintIsDevice(HDC dc) {
  std::lock_guard<std::mutex> lock(g_devicesLock);
  return Find(dc) ? 1 : 0;
}

BOOL PdfPrintDeleteDC(HDC dc) {
  if (!dc) return FALSE;
  std::unique_ptr<Device> d;
  {
    // Taken out of the map under the lock, released after it.
    std::lock_guard<std::mutex> lock(g_devicesLock);
    auto it = Devices().find(dc);
    if (it != Devices().end()) {
      d = std::move(it->second);
      Devices().erase(it);
    }
  }
  if (d) {
    // GDI does not delete a bitmap that is still selected, so the old one goes back first.
    SelectObject(dc, d->old);
    DeleteObject(d->page);
  }
  return DeleteDC(dc);
}

int PdfPrintStartDoc(HDC dc, const std::u16string& documentName, const std::u16string& output) {
  std::lock_guard<std::mutex> lock(g_devicesLock);
  Device* d = Find(dc);
  if (!d || d->open || output.empty()) return -1;
  ResetJob(*d);
  d->open = true;
  d->name = documentName;
  d->output = output;
  return 1;
}

int PdfPrintStartPage(HDC dc) {
  int w = 0, h = 0;
  {
    std::lock_guard<std::mutex> lock(g_devicesLock);
    Device* d = Find(dc);
    if (!d || !d->open) return -1;
    // Drops the last page's georeference; PdfPrintSetPageFrame therefore has to come after this
    // call and before PdfPrintEndPage.
    d->frame = CoordInfo();
    d->frame.InfoForEdit().CoordType = 3;
    w = d->info.bmiHeader.biWidth;
    h = d->info.bmiHeader.biHeight;
  }
  PatBlt(dc, 0, 0, w, h, WHITENESS);
  return 1;
}

void PdfPrintSetPageFrame(HDC dc, const CoordInfo& frame) {
  std::lock_guard<std::mutex> lock(g_devicesLock);
  if (Device* d = Find(dc)) d->frame = frame;
}

int PdfPrintEndPage(HDC dc) {
  // GDI may batch drawing calls; they have to land before bits is read directly.
  GdiFlush();
  std::lock_guard<std::mutex> lock(g_devicesLock);
  Device* d = Find(dc);
  if (!d || !d->open) return -1;
  const int w = d->info.bmiHeader.biWidth, h = d->info.bmiHeader.biHeight;
  auto image = std::make_unique<KvtImage>();
  if (!KvtImage::Create(image.get(), w, h, 24, 0, nullptr, 0)) return -5;
  image->CopyRectFromDib(0, 0, w, h, &d->info.bmiHeader, static_cast<const BYTE*>(d->bits), 0, 0);
  KvtImage::SetResolution(image.get(), d->dpi);
  // Assigns the CoordInfo base alone; the pixels stay.
  static_cast<CoordInfo&>(*image) = d->frame;
  d->pages.push_back(std::move(image));
  return 1;
}

int PdfPrintEndDoc(HDC dc) {
  std::lock_guard<std::mutex> lock(g_devicesLock);
  Device* d = Find(dc);
  if (!d || !d->open) return -1;
  KvtPdfWriter writer;
  writer.SetTitle(d->name);
  for (const auto& page : d->pages) writer.AddImage(page.get());
  const int written = writer.Save(d->output, nullptr);
  // Comes after Save, as the writer was handed plain pointers to the pages. The job closes even
  // when the save failed.
  ResetJob(*d);
  return written ? 1 : -1;
}

int PdfPrintAbortDoc(HDC dc) {
  std::lock_guard<std::mutex> lock(g_devicesLock);
  Device* d = Find(dc);
  if (!d) return -1;
  ResetJob(*d);
  return 1;
}

/*
 * Draws a page strip by strip in memory. Start blanks the strip, Finish completes pending GDI
 * drawing so that the pixels can be read, and PutOnDevice stretches the rows onto the device.
 */
#include "draw/PrintBandSurface.h"

#include "draw/GdiCanvas.h"
#include "draw/HxGdiContext.h"
#include "platform/gdi/Gdi.h"

PrintDeviceSize ReadPrintDeviceSize(HDC device) {
  return PrintDeviceSize{GetDeviceCaps(device, HORZRES), GetDeviceCaps(device, VERTRES),
                         GetDeviceCaps(device, LOGPIXELSX)};
}

std::unique_ptr<PaintCanvas> MakePrintPageCanvas(HDC device) {
  std::unique_ptr<PaintCanvas> canvas = HxGdiContext::Get()->NoPrint ? nullptr : MakeOwnAntiAliasedCanvas(device);
  if (!canvas) canvas = std::make_unique<GdiCanvas>(device);
  return canvas;
}

namespace {

// The band's picture, on a memory device of its own like the screen's.
std::unique_ptr<PaintCanvas::Picture> BandPicture(int width, int lines) {
  if (width <= 0 || lines <= 0) return nullptr;
  const GdiCanvas screen(nullptr);
  return PaintCanvas::Picture::MakeExact(screen, width, lines);
}

}  // namespace

std::unique_ptr<PrintBandSurface> PrintBandSurface::Make(int width, int lines) {
  std::unique_ptr<PaintCanvas::Picture> picture = BandPicture(width, lines);
  if (!picture) return nullptr;
  return std::unique_ptr<PrintBandSurface>(new PrintBandSurface(std::move(picture)));
}

bool PrintBandSurface::CanMake(int width, int lines) { return BandPicture(width, lines) != nullptr; }

void PrintBandSurface::Start(int y) {
  m_picture->FillWhite();
  // Keeps 8-pixel patterns continuous across bands: a band starting at page row 13 gets origin 3,
  // because page row 16 is its row 3.
  m_picture->SetPatternOrigin(0, (-(y % 8)) & 7);
}

void PrintBandSurface::Finish() { GdiFlush(); }

void PrintBandSurface::PutOnDevice(HDC device, int y, int count, int reduction) const {
  const int w = Width();
  // The rows are stored bottom-up, so the band's top rows come last: with 100 lines and count 30
  // the source starts at 70.
  StretchDIBits(device, 0, y * reduction, w * reduction, count * reduction, 0, Lines() - count, w, count, Bits(),
                reinterpret_cast<const BITMAPINFO*>(&Header()), DIB_RGB_COLORS, SRCCOPY);
}

// The surface a printed page is drawn on band by band: a white picture of
// the page's width and some lines (24 bits, rows bottom-up) that each band
// of the page is drawn into and then put onto the printer's device,
// stretched back to the device's resolution when the page was drawn at a
// reduced one. With the sizes of a printing device's page.
#pragma once

#include <memory>

#include "draw/PaintCanvas.h"

// The page of a printing device: its printable width and height in device
// pixels and its horizontal resolution (which serves both axes).
struct PrintDeviceSize {
  int width = 0, height = 0, dpi = 0;
};
PrintDeviceSize ReadPrintDeviceSize(HDC device);

// The canvas a page is drawn on, on a printing device or a band: anti-aliased
// over a drawing object of its own unless drawing objects are off for
// printing (or none can be made there), else GDI.
std::unique_ptr<PaintCanvas> MakePrintPageCanvas(HDC device);

class PrintBandSurface {
public:
  // A band of width x lines; null when it can't be made.
  static std::unique_ptr<PrintBandSurface> Make(int width, int lines);
  // Whether a band of width x lines can be had now (one is made and dropped).
  static bool CanMake(int width, int lines);

  int Width() const { return m_picture->Header().biWidth; }
  int Lines() const { return m_picture->Header().biHeight; }
  // The device the band of the page is drawn on.
  HDC Dc() const { return m_picture->Dc(); }
  // The page's canvas on the band (MakePrintPageCanvas).
  std::unique_ptr<PaintCanvas> PageCanvas() const { return MakePrintPageCanvas(Dc()); }
  // A new band whose first line is line y of the page: white, with hatches
  // and patterns going on from the band above.
  void Start(int y);
  // Everything drawn is in the band's pixels.
  void Finish();
  // The band's pixels, rows bottom-up.
  const BITMAPINFOHEADER& Header() const { return m_picture->Header(); }
  const void* Bits() const { return m_picture->Bits(); }
  // The band's first count lines put onto a printer's device at its line y
  // x reduction, every pixel reduction pixels across and down.
  void PutOnDevice(HDC device, int y, int count, int reduction) const;

private:
  explicit PrintBandSurface(std::unique_ptr<PaintCanvas::Picture> picture) : m_picture(std::move(picture)) {}
  std::unique_ptr<PaintCanvas::Picture> m_picture;
};

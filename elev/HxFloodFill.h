// HxFloodFill: a scan-line seed fill over a raster whose border test is a
// virtual operation. The base class reads a packed DIB and calls a pixel a
// border when it equals the border value; the filled spans can be written
// into a target packed DIB.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"

class HxFloodFill {
public:
  HxFloodFill() = default;
  virtual ~HxFloodFill() = default;
  HxFloodFill(const HxFloodFill&) = delete;
  HxFloodFill& operator=(const HxFloodFill&) = delete;

  // 1 when the pixel is a border for the value (base: the source pixel equals it).
  virtual int IsBorder(int x, int y, int value);
  // The source pixel (y from the top); -1 outside the source.
  virtual int GetPixel(int x, int y);

  // Attaches the bitmap read (a packed DIB) and sets the border value; at 8
  // bits or fewer a colour (blue in the low byte) becomes the index of the
  // first palette entry equal to it.
  void SetSource(const BITMAPINFOHEADER* dib, int colour);
  // Attaches the bitmap written; the colour becomes the fill value by the same rule.
  void SetTarget(BITMAPINFOHEADER* dib, int colour, int xOffset, int yOffset);
  void SetBorderValue(int value) { m_nBorderValue = value; }
  // The number of seeds reserved at the start of a fill; the stack grows
  // beyond it as the area needs, bounded by the clip rectangle's pixels.
  void SetStackSize(int size) { m_nStackSize = size; }
  int GetStackSize() const { return m_nStackSize; }
  // Fills from (x, y) within the inclusive clip rectangle; the pixel count of
  // the spans filled, their smallest enclosing rectangle in bounds. Flags:
  // bit 0 writes the fill value into the target, bit 1 stops once the area
  // reaches the clip rectangle's edge. 0 when the working memory cannot be had.
  int Fill(int x, int y, const RECT& clip, RECT* bounds, int flags);
  // Writes one target pixel (after the offsets); nothing outside the target.
  void SetPixel(int x, int y, int value);

protected:
  int m_nStackSize = 1024;

private:
  struct Raster {
    int width = 0, height = 0, bits = 0, rowBytes = 0;
    bool bottomUp = true;
    uint8_t* pixels = nullptr;
    const RGBQUAD* palette = nullptr;
    int paletteCount = 0;
    bool Attach(const BITMAPINFOHEADER* dib);
    uint8_t* Row(int y) const;
    int PaletteValue(int colour) const;
  };

  Raster m_Source;
  int m_nBorderValue = 0;
  Raster m_Target;
  int m_nFillValue = 0;
  int m_nTargetX = 0, m_nTargetY = 0;
};

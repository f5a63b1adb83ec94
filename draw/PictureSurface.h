// The surface of one picture drawn in memory: a device context compatible
// with the desktop holding a white 24-bit bitmap of the picture's size (a
// white DIB section when a compatible bitmap can't be made), the canvas
// that draws on it as the drawing settings ask, and the image taken from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/gdi/GdiTypes.h"

class KvtImage;
class PaintCanvas;

using PictureSurfaceLog = std::function<void(const std::u16string&)>;

// A white DIB section of width x height (`bits` when below 9, else 24) made
// on `dc`; logs "CreateDIBitmap ..." with its size. Null when it can't be made.
HBITMAP CreateWhiteDibSection(HDC dc, int width, int height, int bits, const PictureSurfaceLog& log);

class PictureSurface {
public:
  enum Result { kCreated, kNoDc, kNoBitmap };

  PictureSurface();
  ~PictureSurface();
  PictureSurface(const PictureSurface&) = delete;
  PictureSurface& operator=(const PictureSurface&) = delete;

  // Makes the context and the white bitmap; `log` (may be empty) receives the fallback's lines.
  Result Create(int width, int height, const PictureSurfaceLog& log);
  HDC Dc() const { return m_dc; }
  int Width() const { return m_width; }
  int Height() const { return m_height; }
  // The canvas on the picture: anti-aliased over a drawing object of its own
  // when drawing objects are on, else GDI (MakePaintCanvas); made on first
  // use and kept until the image is taken.
  PaintCanvas& Canvas();
  // Paints the whole picture in one colour.
  void Fill(COLORREF colour);
  // The picture as a new image at `bits` (8 with the default colour table,
  // or 24), or null; what the canvas drew is in it. The canvas, the context
  // and the bitmap are released.
  KvtImage* TakeImage(int bits);
  // What the canvas drew, in place, for an encoder that reads the picture
  // once instead of taking it: the canvas hands over what it holds, then
  // `top` is the bitmap's top row of 0x00RRGGBB words and `stride` its row
  // bytes, until the surface is released (an encoder may write over them
  // once it has read them when the surface goes after it). False when the
  // bitmap holds other pixels (the DIB section a bitmap that could not be
  // made falls back to).
  bool FinishedWords(uint8_t*& top, size_t& stride);

private:
  void Release();

  std::unique_ptr<PaintCanvas> m_canvas;
  HDC m_screen = nullptr;
  HDC m_dc = nullptr;
  HBITMAP m_bitmap = nullptr;
  HGDIOBJ m_old = nullptr;
  int m_width = 0;
  int m_height = 0;
};

// The canvas of one picture: a memory device context compatible with the
// desktop holding a white 24-bit bitmap of the picture's size (a white DIB
// section when a compatible bitmap can't be made), and the image made from it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/gdi/GdiTypes.h"
#include "server/PictureBudget.h"

class KvtImage;

using ServerCanvasLog = std::function<void(const std::u16string&)>;

// A white DIB section of width x height (`bits` when below 9, else 24) made
// on `dc`; logs "CreateDIBitmap ..." with its size. Null when it can't be made.
HBITMAP CreateWhiteDibSection(HDC dc, int width, int height, int bits, const ServerCanvasLog& log);

// A picture taken from a canvas and dropped once it is encoded: its pixels
// go back to the process's kept blocks for the next picture (WinBlockPool.h)
// and its share of the picture memory (PictureBudget.h) to the budget.
struct ServerPictureDrop {
  mutable PictureMemoryHold memory;
  void operator()(KvtImage* image) const;
};
using ServerPicture = std::unique_ptr<KvtImage, ServerPictureDrop>;

class ServerCanvas {
public:
  enum Result { kCreated, kNoDc, kNoBitmap };

  ServerCanvas() = default;
  ~ServerCanvas();
  ServerCanvas(const ServerCanvas&) = delete;
  ServerCanvas& operator=(const ServerCanvas&) = delete;

  // Makes the context and the white bitmap; `log` (may be empty) receives the fallback's lines.
  Result Create(int width, int height, const ServerCanvasLog& log);
  HDC Dc() const { return m_dc; }
  // Paints the whole canvas in one colour.
  void Fill(COLORREF colour);
  // The picture as a new image at `bits` (8 with the default colour table,
  // or 24), or null. The context and bitmap are released.
  KvtImage* TakeImage(int bits);

private:
  void Release();

  HDC m_screen = nullptr;
  HDC m_dc = nullptr;
  HBITMAP m_bitmap = nullptr;
  HGDIOBJ m_old = nullptr;
  int m_width = 0;
  int m_height = 0;
};

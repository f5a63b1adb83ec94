// Drawing an image onto a device context: the whole image stretched,
// opaque or with one colour left out, and a part of it, also through the
// image's mask.
#include "image/DibPixels.h"
#include "image/KvtImage.h"
#include "image/RasterDibDraw.h"
#include "platform/gdi/GdiBitmap.h"
#include "platform/gdi/GdiBlit.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiObject.h"

namespace {

constexpr DWORD kKeepDestination = 0x00AA0029;  // the raster operation D

// A colour word whose top byte is clear names the colour left transparent.
bool IsTransparentWord(uint32_t word) { return (word >> 24) == 0; }

}  // namespace

int KvtImage::Draw(HDC dc, int x, int y, int width, int height, unsigned colour) const {
  if (!m_pDib || !dc) return 0;
  if (!IsTransparentWord(colour)) {
    // Drawn in one call: the rows drawn are the height whenever anything was drawn.
    return DibStretchBlt(dc, x, y, width, height, 0, 0, GetWidth(), GetHeight(this), GetBits(this), m_pDib,
                         DIB_RGB_COLORS) > 0
               ? 1
               : 0;
  }
  if (width <= 0 || height <= 0) return 0;
  const int mode = static_cast<int>((colour & 0xFFFFFFu) | 0x80000000u);
  return DrawDibThroughBitmap(dc, x, y, x + width - 1, y + height - 1, GetBits(this), m_pDib, 0, 0, GetWidth() - 1,
                              GetHeight(this) - 1, mode);
}

int KvtImage::DrawPart(HDC dc, int x1, int y1, int x2, int y2, int sx1, int sy1, int sx2, int sy2, int mode) const {
  if (!m_pDib || !dc) return 0;
  const int width = x2 - x1 + 1, height = y2 - y1 + 1;
  const int H = GetHeight(this);
  // Source rows of the stretch count from the first stored (bottom) row.
  const int storedY1 = H - 1 - sy2, storedY2 = H - 1 - sy1;
  if (mode == -2 && m_pMask) {
    if (width <= 0 || height <= 0) return 1;
    HBITMAP colourBitmap = CreateCompatibleBitmap(dc, width, height);
    HDC colourDc = CreateCompatibleDC(dc);
    HGDIOBJ oldColour = SelectObject(colourDc, colourBitmap);
    DibStretchBlt(colourDc, 0, 0, width, height, sx1, storedY1, sx2 - sx1 + 1, sy2 - sy1 + 1, GetBits(this), m_pDib,
                  DIB_RGB_COLORS);
    // The mask's rows are padded to 16 bits, as monochrome bitmaps are.
    HBITMAP fullMask = CreateBitmap(GetWidth(), H, 1, 1, m_pMask);
    HBITMAP partMask = CreateBitmap(width, height, 1, 1, nullptr);
    HDC fullDc = CreateCompatibleDC(dc), partDc = CreateCompatibleDC(dc);
    HGDIOBJ oldFull = SelectObject(fullDc, fullMask), oldPart = SelectObject(partDc, partMask);
    StretchBlt(partDc, 0, 0, width, height, fullDc, sx1, sy1, sx2 - sx1 + 1, sy2 - sy1 + 1, SRCCOPY);
    SelectObject(fullDc, oldFull);
    SelectObject(partDc, oldPart);
    DeleteDC(fullDc);
    DeleteDC(partDc);
    MaskBlt(dc, x1, y1, width, height, colourDc, 0, 0, partMask, 0, 0, MAKEROP4(SRCCOPY, kKeepDestination));
    SelectObject(colourDc, oldColour);
    DeleteDC(colourDc);
    DeleteObject(fullMask);
    DeleteObject(partMask);
    DeleteObject(colourBitmap);
    return 1;
  }
  const int word = static_cast<unsigned>(mode) < 0x1000000u ? static_cast<int>(static_cast<unsigned>(mode) | 0x80000000u)
                                                            : 0;
  if (width > 0 && height > 0)
    DrawDibThroughBitmap(dc, x1, y1, x2, y2, GetBits(this), m_pDib, sx1, storedY1, sx2, storedY2, word);
  return 1;
}

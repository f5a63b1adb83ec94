/*
 * Carries one picture from a blank bitmap to its finished pixels. After Create, drawing goes
 * through Canvas or Fill, and the result leaves either through TakeImage, which copies it out and
 * ends the surface, or through FinishedWords, which exposes it in place. Both drop the canvas
 * first, so references obtained from Canvas are dead afterwards. Release copes with a half-built
 * surface, which lets failed steps, a repeated Create and the destructor share it.
 */
#include "draw/PictureSurface.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "draw/PaintCanvas.h"
#include "image/KvtImage.h"
#include "image/RasterDesc.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/WinBlockPool.h"
#include "util/HxFormat.h"

HBITMAP CreateWhiteDibSection(HDC dc, int width, int height, int bits, const PictureSurfaceLog& log) {
  const int bitCount = bits < 9 ? bits : 24;
  BITMAPINFO info{};
  BITMAPINFOHEADER& h = info.bmiHeader;
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(bitCount);
  h.biCompression = BI_RGB;
  // Rows are padded to 4 bytes: 10 pixels at 24 bits are 240 bits, so 32 bytes and not 30. The
  // 64-bit width keeps the product from overflowing an int.
  h.biSizeImage = static_cast<DWORD>((static_cast<uint64_t>(width) * bitCount + 31) / 32 * 4 * height);
  void* pixels = nullptr;
  HBITMAP section = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
  if (section) {
    HDC temp = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(temp, section);
    PatBlt(temp, 0, 0, width, height, WHITENESS);
    // The section leaves the temporary context so that the caller can select it into its own.
    SelectObject(temp, old);
    DeleteDC(temp);
  }
  if (!section && log)
    log(HxFormat(u"CreateDIBitmap %s  : %d X %d %.1f MB", u"failed", width, height,
                 static_cast<double>(width) * height * bits / 8 / 1024 / 1024));
  return section;
}

PictureSurface::PictureSurface() = default;

PictureSurface::~PictureSurface() { Release(); }

void PictureSurface::Release() {
  m_canvas.reset();
  if (m_dc) {
    // m_old is null when no bitmap was selected yet or when TakeImage has already put the old one
    // back.
    if (m_old) SelectObject(m_dc, m_old);
    DeleteDC(m_dc);
  }
  if (m_bitmap) DeleteObject(m_bitmap);
  if (m_screen) ReleaseDC(nullptr, m_screen);
  m_screen = m_dc = nullptr;
  m_bitmap = nullptr;
  m_old = nullptr;
}

PictureSurface::Result PictureSurface::Create(int width, int height, const PictureSurfaceLog& log) {
  Release();
  m_width = width;
  m_height = height;
  m_screen = GetDC(nullptr);
  m_dc = m_screen ? CreateCompatibleDC(m_screen) : nullptr;
  if (!m_dc) {
    Release();
    return kNoDc;
  }
  // The bitmap starts white: its pixels are written once, not cleared and then painted.
  m_bitmap = GdiCreateFilledCompatibleBitmap(m_screen, width, height, RGB(255, 255, 255));
  if (!m_bitmap) m_bitmap = CreateWhiteDibSection(m_screen, width, height, 24, log);
  if (!m_bitmap) {
    Release();
    return kNoBitmap;
  }
  m_old = SelectObject(m_dc, m_bitmap);
  return kCreated;
}

PaintCanvas& PictureSurface::Canvas() {
  if (!m_canvas) m_canvas = MakePaintCanvas(m_dc);
  return *m_canvas;
}

void PictureSurface::Fill(COLORREF colour) {
  if (!m_dc) return;
  HBRUSH brush = CreateSolidBrush(colour);
  const RECT all{0, 0, m_width, m_height};
  FillRect(m_dc, &all, brush);
  DeleteObject(brush);
}

bool PictureSurface::FinishedWords(uint8_t*& top, size_t& stride) {
  if (!m_dc || !m_bitmap) return false;
  m_canvas.reset();  // a drawing object hands over what it holds back
  const DWORD* masks = m_bitmap->Masks();
  if (m_bitmap->Bpp() != 32 || m_bitmap->IsBottomUp() || masks[0] != 0xFF0000 || masks[1] != 0xFF00 ||
      masks[2] != 0xFF)
    return false;
  top = m_bitmap->Row(0);
  stride = static_cast<size_t>(m_bitmap->Stride());
  return true;
}

KvtImage* PictureSurface::TakeImage(int bits) {
  if (!m_dc || !m_bitmap || (bits != 8 && bits != 24)) return nullptr;
  m_canvas.reset();  // a drawing object hands over what it holds back
  // GetDIBits requires that the bitmap is not selected in a device context.
  SelectObject(m_dc, m_old);
  m_old = nullptr;
  const int colours = bits == 8 ? 256 : 0;
  const size_t row = (static_cast<size_t>(m_width) * bits + 31) / 32 * 4;
  const size_t head = sizeof(BITMAPINFOHEADER) + colours * sizeof(RGBQUAD);
  // The pixels of a large picture come from the thread's kept blocks; the
  // header and the padding of each row are cleared, GetDIBits writes the rest.
  const size_t used = (static_cast<size_t>(m_width) * bits + 7) / 8;
  auto* dib = static_cast<BITMAPINFOHEADER*>(WinTakeBlock(head + row * m_height));
  KvtImage* image = nullptr;
  if (dib) {
    std::memset(dib, 0, head);
    if (used < row)
      for (int y = 0; y < m_height; ++y) std::memset(reinterpret_cast<BYTE*>(dib) + head + row * y + used, 0, row - used);
    DibInitHeader(dib, m_width, m_height, bits, 0);
    BYTE* pixels = reinterpret_cast<BYTE*>(dib) + head;
    // Fewer rows than asked for count as a failure: the block is freed and null returned.
    if (GetDIBits(m_dc, m_bitmap, 0, m_height, pixels, reinterpret_cast<BITMAPINFO*>(dib), DIB_RGB_COLORS) ==
        m_height) {
      dib->biClrUsed = colours;
      auto made = std::make_unique<KvtImage>();
      std::free(KvtImage::SetDib(made.get(), dib));
      image = made.release();  // the caller owns the picture
      // The image holds the block now; clearing dib keeps the free below from releasing its
      // pixels.
      dib = nullptr;
    }
    std::free(dib);
  }
  Release();
  return image;
}

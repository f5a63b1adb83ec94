// Making bitmaps and moving pixels between bitmaps and packed DIBs.
#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/gdi/GdiBitmap.h"
#include "platform/gdi/GdiColor.h"
#include "platform/gdi/GdiDc.h"

std::vector<uint32_t> GdiDefaultColorTable(int nBpp);

HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits) {
  if (nPlanes != 1) return nullptr;
  const int bpp = nBitCount == 1 ? 1 : 32;
  if (nBitCount != 1 && nBitCount != 32) return nullptr;
  GdiBitmap* bm = GdiBitmap::Create(nWidth, nHeight, bpp, false, false);
  if (!bm || !lpBits) return bm;
  // Device bitmap rows are padded to 16 bits.
  const size_t srcStride = ((size_t(nWidth) * nBitCount + 15) / 16) * 2;
  // A 17-pixel monochrome row takes ((17 + 15) / 16) * 2 = 4 bytes. The copy stops at the shorter
  // of the two strides, as the bitmap may pad its rows differently.
  for (int y = 0; y < nHeight; ++y)
    std::memcpy(bm->Row(y), static_cast<const uint8_t*>(lpBits) + srcStride * size_t(y),
                std::min<size_t>(srcStride, size_t(bm->Stride())));
  return bm;
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
  if (!hdc) return nullptr;
  // Like the context's current bitmap: monochrome for a fresh memory context.
  const GdiBitmap* cur = hdc->Bitmap();
  const bool mono = cur && cur->IsMono();
  return GdiBitmap::Create(cx, cy, mono ? 1 : 32, false, false);
}

HBITMAP GdiCreateFilledCompatibleBitmap(HDC hdc, int cx, int cy, COLORREF colour) {
  if (!hdc) return nullptr;
  const GdiBitmap* cur = hdc->Bitmap();
  const bool mono = cur && cur->IsMono();
  return GdiBitmap::CreateFilled(cx, cy, mono ? 1 : 32, false, false, GdiXrgb(colour));
}

// A non-null hSection makes the call fail. *ppvBits is cleared first and so is null on every
// failure; on success it points into the bitmap's own storage and is valid only as long as the
// bitmap lives.
HBITMAP CreateDIBSection(HDC, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection, DWORD) {
  if (ppvBits) *ppvBits = nullptr;
  GdiDibFormat fmt;
  if (hSection || !fmt.Parse(pbmi, usage)) return nullptr;
  GdiBitmap* bm = GdiBitmap::Create(fmt.nWidth, fmt.nHeight, fmt.nBpp, fmt.bBottomUp, true);
  if (!bm) return nullptr;
  // Up to 8 bits a pixel is an index, so a DIB that brings no table gets the default one for its
  // depth.
  if (fmt.nBpp <= 8) {
    bm->SetPalette(fmt.palette.empty() ? GdiDefaultColorTable(fmt.nBpp) : fmt.palette);
  }
  if (fmt.nBpp == 16 || fmt.nBpp == 32) bm->SetMasks(fmt.masks);
  if (ppvBits) *ppvBits = bm->Bits();
  return bm;
}

namespace {

// Copies rows between two bitmaps of the same size; rows counted from the top.
void CopyRows(const GdiBitmap& from, GdiBitmap& to, int yFrom, int yTo, int n) {
  const int width = std::min(from.Width(), to.Width());
  std::vector<uint32_t> row;
  for (int i = 0; i < n; ++i) {
    // CopyRowFrom moves the row directly when it can; if it answers false the row goes through
    // 0x00RRGGBB values, which converts between the two formats.
    if (to.CopyRowFrom(from, yFrom + i, 0, yTo + i, 0, width)) continue;
    row.resize(size_t(width));
    from.ReadRow(yFrom + i, 0, width, row.data());
    to.WriteRow(yTo + i, 0, width, row.data());
  }
}

size_t ColorTableOffset(const BITMAPINFO* bmi) {
  size_t off = bmi->bmiHeader.biSize;
  if (bmi->bmiHeader.biCompression == BI_BITFIELDS && bmi->bmiHeader.biSize < 52) off += 12;
  return off;
}

// The stored rows [start, start + n) of a DIB of height h as rows from the top.
int TopRowOfBand(bool bottomUp, int h, int start, int n) { return bottomUp ? h - start - n : start; }

}  // namespace

int SetDIBits(HDC, HBITMAP hbm, UINT start, UINT cLines, const void* lpBits, const BITMAPINFO* lpbmi, UINT usage) {
  GdiDibFormat fmt;
  if (!hbm || !lpBits || !fmt.Parse(lpbmi, usage)) return 0;
  if (fmt.nWidth != hbm->Width() || start >= UINT(fmt.nHeight)) return 0;
  const int n = static_cast<int>(std::min<UINT>(cLines, UINT(fmt.nHeight) - start));
  // lpBits starts at stored row start, not at the first row of the whole DIB, so the view covers
  // just the n rows of the band.
  GdiDibFormat band = fmt;
  band.nHeight = n;
  std::unique_ptr<GdiBitmap> view(GdiBitmap::View(band, lpBits));
  if (!view) return 0;
  // A bottom-up DIB stores its last row first: of 100 rows, stored rows 10 to 29 are rows 70 to 89
  // from the top, so top is 100 - 10 - 20 = 70.
  const int top = TopRowOfBand(fmt.bBottomUp, fmt.nHeight, static_cast<int>(start), n);
  // The bitmap may have fewer rows than the DIB; rows past its lower edge are dropped and the
  // count returned shrinks with them.
  const int rows = std::min(n, hbm->Height() - top);
  if (top < 0 || rows <= 0) return 0;
  CopyRows(*view, *hbm, 0, top, rows);
  return rows;
}

// Works in three ways: a zero biBitCount only describes the bitmap, a null lpvBits fills in the
// header and colour table and returns the height, otherwise the band is written. lpbmi is written
// to in all three and, for depths up to 8 bits, must have room for the colour table behind the
// header.
int GetDIBits(HDC, HBITMAP hbm, UINT start, UINT cLines, void* lpvBits, BITMAPINFO* lpbmi, UINT usage) {
  if (!hbm || !lpbmi || lpbmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) return 0;
  BITMAPINFOHEADER& h = lpbmi->bmiHeader;
  if (h.biBitCount == 0) {
    // Describe the bitmap only.
    h.biWidth = hbm->Width();
    h.biHeight = hbm->IsBottomUp() || !hbm->IsDibSection() ? hbm->Height() : -hbm->Height();
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(hbm->Bpp());
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(hbm->Stride()) * static_cast<DWORD>(hbm->Height());
    h.biClrUsed = 0;
    return 1;
  }
  if (usage != DIB_RGB_COLORS) return 0;
  const LONG height = h.biHeight;
  if (h.biWidth != hbm->Width() || height == 0 || std::abs(height) != hbm->Height()) return 0;
  h.biPlanes = 1;
  if (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) return 0;
  // The target's colour table: the bitmap's own when the depth matches, else a default one.
  std::vector<uint32_t> table;
  if (h.biBitCount <= 8) {
    table = hbm->Bpp() == h.biBitCount && !hbm->Palette().empty() ? hbm->Palette() : GdiDefaultColorTable(h.biBitCount);
    if (table.size() > (1u << h.biBitCount)) table.resize(1u << h.biBitCount);
    h.biClrUsed = 0;
    auto* q = reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(lpbmi) + ColorTableOffset(lpbmi));
    for (size_t i = 0; i < table.size(); ++i) q[i] = GdiQuad(table[i]);
  }
  // The colour table has to be in place before Parse, which takes the palette for the view from
  // the header.
  GdiDibFormat fmt;
  if (!fmt.Parse(lpbmi, DIB_RGB_COLORS)) return 0;
  h.biSizeImage = static_cast<DWORD>(fmt.nImageBytes);
  if (!lpvBits) return fmt.nHeight;
  if (start >= UINT(fmt.nHeight)) return 0;
  const int n = static_cast<int>(std::min<UINT>(cLines, UINT(fmt.nHeight) - start));
  GdiDibFormat band = fmt;
  band.nHeight = n;
  std::unique_ptr<GdiBitmap> view(GdiBitmap::View(band, lpvBits));
  if (!view) return 0;
  CopyRows(*hbm, *view, TopRowOfBand(fmt.bBottomUp, fmt.nHeight, static_cast<int>(start), n), 0, n);
  return n;
}

HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* pbmih, DWORD flInit, const void* pjBits, const BITMAPINFO* pbmi,
                       UINT iUsage) {
  // INT32_MIN has no positive counterpart, so negating it below would overflow.
  if (!hdc || !pbmih || pbmih->biWidth <= 0 || pbmih->biHeight == 0 || pbmih->biHeight == INT32_MIN) return nullptr;
  const int h = pbmih->biHeight < 0 ? -pbmih->biHeight : pbmih->biHeight;
  GdiBitmap* bm = GdiBitmap::Create(pbmih->biWidth, h, 32, false, false);
  if (!bm) return nullptr;
  // The bitmap is 32 bits deep whatever the headers say, and it is returned even when the pixel
  // format does not parse or its width differs.
  if ((flInit & CBM_INIT) && pjBits && pbmi) {
    GdiDibFormat fmt;
    if (fmt.Parse(pbmi, iUsage) && fmt.nWidth == bm->Width())
      SetDIBits(hdc, bm, 0, static_cast<UINT>(std::min(fmt.nHeight, h)), pjBits, pbmi, iUsage);
  }
  return bm;
}

BOOL GdiFlush() { return TRUE; }

// The caller owns the surface and frees it with cairo_surface_destroy. Alpha is kept for 32-bit
// DIBs only; those rows are copied as stored, so their colours need to be premultiplied already,
// as cairo's ARGB32 format expects.
cairo_surface_t* GdiSurfaceFromDib(const BITMAPINFO* pbmi, const void* pBits, UINT usage, bool bAlpha) {
  GdiDibFormat fmt;
  if (!pBits || !fmt.Parse(pbmi, usage)) return nullptr;
  std::unique_ptr<GdiBitmap> view(GdiBitmap::View(fmt, pBits));
  if (!view) return nullptr;
  const bool alpha = bAlpha && fmt.nBpp == 32;
  cairo_surface_t* s = cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, fmt.nWidth, fmt.nHeight);
  // cairo reports failure through the status of the surface, not by a null pointer, and the error
  // surface is released like any other.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < fmt.nHeight; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + ptrdiff_t(y) * stride);
    if (alpha)
      std::memcpy(row, view->Row(y), size_t(fmt.nWidth) * 4);
    else
      view->ReadRow(y, 0, fmt.nWidth, row);
  }
  // cairo has to be told that the pixels were changed behind its back, as it may hold cached
  // copies of them.
  cairo_surface_mark_dirty(s);
  return s;
}

// Returns header, colour table and pixels in one block, rows bottom-up; an empty vector means
// failure. Only image surfaces in RGB24 or ARGB32 are accepted.
std::vector<BYTE> GdiDibFromSurface(cairo_surface_t* pSurface, int nBpp) {
  if (!pSurface || cairo_surface_get_type(pSurface) != CAIRO_SURFACE_TYPE_IMAGE) return {};
  const cairo_format_t f = cairo_image_surface_get_format(pSurface);
  if (f != CAIRO_FORMAT_RGB24 && f != CAIRO_FORMAT_ARGB32) return {};
  const int w = cairo_image_surface_get_width(pSurface), h = cairo_image_surface_get_height(pSurface);
  std::unique_ptr<GdiBitmap> bm(GdiBitmap::Create(w, h, nBpp, true, true));
  if (!bm) return {};
  cairo_surface_flush(pSurface);
  const unsigned char* data = cairo_image_surface_get_data(pSurface);
  const int stride = cairo_image_surface_get_stride(pSurface);
  std::vector<uint32_t> row(static_cast<size_t>(w));
  for (int y = 0; y < h; ++y) {
    const auto* src = reinterpret_cast<const uint32_t*>(data + ptrdiff_t(y) * stride);
    if (nBpp == 32 && f == CAIRO_FORMAT_ARGB32) {
      std::memcpy(bm->Row(y), src, size_t(w) * 4);
      continue;
    }
    // The top byte is undefined in RGB24 and alpha in ARGB32, so it is cleared. The colours of a
    // translucent ARGB32 pixel stay premultiplied, as if laid over black.
    for (int x = 0; x < w; ++x) row[size_t(x)] = src[x] & 0xFFFFFF;
    bm->WriteRow(y, 0, w, row.data());
  }
  const size_t colours = nBpp <= 8 ? bm->Palette().size() : 0;
  const size_t bytes = size_t(bm->Stride()) * size_t(h);
  std::vector<BYTE> out(sizeof(BITMAPINFOHEADER) + colours * sizeof(RGBQUAD) + bytes);
  const BITMAPINFOHEADER hdr{40, w, h, 1, static_cast<WORD>(nBpp), BI_RGB, static_cast<DWORD>(bytes), 0, 0,
                             static_cast<DWORD>(colours), 0};
  std::memcpy(out.data(), &hdr, sizeof hdr);
  for (size_t i = 0; i < colours; ++i) {
    const RGBQUAD q = GdiQuad(bm->Palette()[i]);
    std::memcpy(out.data() + sizeof hdr + i * sizeof q, &q, sizeof q);
  }
  // With 256 colours the pixels begin at 40 + 256 * 4 = 1064; with none, at 40.
  std::memcpy(out.data() + sizeof hdr + colours * sizeof(RGBQUAD), bm->Bits(), bytes);
  return out;
}

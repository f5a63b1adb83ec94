// Bitmaps: device-dependent bitmaps (32-bit colour or 1-bit monochrome) and DIB
// sections of 1, 4, 8, 16, 24 and 32 bits, bottom-up or top-down, holding their
// pixels in the DIB layout callers read and write directly. Pixels are read and
// written here as 0x00RRGGBB words; other drawing layers get a cairo surface.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi/GdiObject.h"

typedef struct _cairo_surface cairo_surface_t;

// A packed DIB header checked and unpacked: size, depth, colour table, masks.
struct GdiDibFormat {
  int nWidth = 0;
  int nHeight = 0;  // always positive
  int nBpp = 0;
  bool bBottomUp = true;
  int nStride = 0;  // bytes per stored row, padded to 4
  size_t nImageBytes = 0;
  std::vector<uint32_t> palette;  // 0x00RRGGBB
  DWORD masks[3] = {0, 0, 0};
  // Reads a header; usage DIB_PAL_COLORS takes palette indices of the default palette.
  bool Parse(const BITMAPINFO* pbmi, UINT usage);
};

class GdiBitmap : public GdiObject {
 public:
  // Null when the size or depth is unusable or memory runs out. Pixels start zero.
  static GdiBitmap* Create(int nWidth, int nHeight, int nBpp, bool bBottomUp, bool bDibSection);
  // The same with every pixel of colour xrgb (0x00RRGGBB, nearest palette
  // entry at 8 bits and below) and the padding zero: the pixels are
  // written once, not cleared and then painted.
  static GdiBitmap* CreateFilled(int nWidth, int nHeight, int nBpp, bool bBottomUp, bool bDibSection, uint32_t xrgb);
  // A bitmap over memory it does not own (a packed DIB handed to a blit).
  static GdiBitmap* View(const GdiDibFormat& fmt, const void* pBits);
  ~GdiBitmap() override;
  // A copy with its own pixels (a DIB section copy, whatever this one is).
  GdiBitmap* Clone() const;

  int Width() const { return m_nWidth; }
  int Height() const { return m_nHeight; }
  int Bpp() const { return m_nBpp; }
  int Stride() const { return m_nStride; }
  bool IsBottomUp() const { return m_bBottomUp; }
  bool IsDibSection() const { return m_bDibSection; }
  // A monochrome device bitmap: blits to and from it use the text and
  // background colours of the device contexts instead of a colour table.
  bool IsMono() const { return m_nBpp == 1 && !m_bDibSection; }
  uint8_t* Bits() { return m_pBits; }
  const uint8_t* Bits() const { return m_pBits; }
  // Row y counted from the top.
  uint8_t* Row(int y) { return m_pBits + static_cast<ptrdiff_t>(m_bBottomUp ? m_nHeight - 1 - y : y) * m_nStride; }
  const uint8_t* Row(int y) const { return const_cast<GdiBitmap*>(this)->Row(y); }
  const std::vector<uint32_t>& Palette() const { return m_palette; }
  // A new colour table; what Encode found for the old one is forgotten.
  void SetPalette(std::vector<uint32_t> palette);
  void SetMasks(const DWORD masks[3]);
  const DWORD* Masks() const { return m_masks; }

  // The stored value of a colour (nearest palette entry at 8 bits and below).
  uint32_t Encode(uint32_t xrgb) const;
  uint32_t Decode(uint32_t stored) const;
  uint32_t GetPixel(int x, int y) const;
  void PutPixel(int x, int y, uint32_t stored);
  void FillSpan(int y, int x0, int x1, uint32_t stored);
  void ReadRow(int y, int x0, int n, uint32_t* pXrgb) const;
  void WriteRow(int y, int x0, int n, const uint32_t* pXrgb);
  // n pixels of row sy of another bitmap of the same stored form (24 bits,
  // or 32 bits of the standard masks), or of 32 standard bits into 24,
  // copied to row y, as ReadRow and WriteRow would move them; false,
  // nothing done, for other forms.
  bool CopyRowFrom(const GdiBitmap& src, int sy, int sx, int y, int x, int n);

  // A cairo RGB24 surface over the pixels for drawing by other layers; 32-bit
  // bitmaps give their own memory, other depths a copy written back on unlock.
  cairo_surface_t* LockSurface();
  void UnlockSurface(cairo_surface_t* pSurface);

  int Describe(int cb, void* pv) const;

 private:
  GdiBitmap() : GdiObject(OBJ_BITMAP) {}
  static GdiBitmap* Make(int nWidth, int nHeight, int nBpp, bool bBottomUp, bool bDibSection, bool bZeroed);
  int m_nWidth = 0;
  int m_nHeight = 0;
  int m_nBpp = 0;
  int m_nStride = 0;
  bool m_bBottomUp = false;
  bool m_bDibSection = false;
  bool m_bOwned = true;
  uint8_t* m_pBits = nullptr;
  size_t m_nCapacity = 0;  // bytes of an owned block
  std::vector<uint32_t> m_palette;
  DWORD m_masks[3] = {0, 0, 0};
  int m_shift[3] = {0, 0, 0};
  int m_bits[3] = {0, 0, 0};
  // The palette entries Encode found for the colours it met last, by a hash
  // of the colour (an 8-bit picture's; the tables of fewer bits are short):
  // a map's few thousand colours each cost one search of the table, not one
  // a pixel. Made with the picture, so that Encode only reads and writes it.
  struct EncodeSlot {
    uint32_t key = 0;  // the colour plus one; 0 for an empty slot
    uint32_t index = 0;
  };
  static constexpr int kEncodeSlotBits = 12;
  void ForgetEncodedColours();
  uint32_t NearestEntry(uint32_t xrgb) const;
  mutable std::unique_ptr<EncodeSlot[]> m_encodeSlots;
  // The colour table's positions by their green level (then by position),
  // and those levels: the nearest-colour search starts at the colour's own
  // green and stops where green alone is farther than the best entry found.
  std::vector<uint32_t> m_byGreen;
  std::vector<uint8_t> m_greens;
  cairo_surface_t* m_pSurface = nullptr;
};

// A new cairo image surface holding a packed DIB's pixels (header, colour
// table, then pixels at pBits): RGB24, or ARGB32 with the alpha bytes kept
// when bAlpha is set and the DIB has 32 bits. Null for a bad header.
cairo_surface_t* GdiSurfaceFromDib(const BITMAPINFO* pbmi, const void* pBits, UINT usage, bool bAlpha);
// A packed bottom-up DIB (40-byte header, colour table, pixels) of a cairo
// image surface at 1, 4, 8, 16, 24 or 32 bits; empty on failure.
std::vector<BYTE> GdiDibFromSurface(cairo_surface_t* pSurface, int nBpp);

HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits);
HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy);
// A compatible bitmap whose pixels start in one colour, as if PatBlt had
// painted it: a canvas about to be painted over is not cleared first.
HBITMAP GdiCreateFilledCompatibleBitmap(HDC hdc, int cx, int cy, COLORREF colour);
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection,
                         DWORD offset);
constexpr DWORD CBM_INIT = 4;
HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* pbmih, DWORD flInit, const void* pjBits,
                       const BITMAPINFO* pbmi, UINT iUsage);
int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, void* lpvBits, BITMAPINFO* lpbmi, UINT usage);
int SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, const void* lpBits, const BITMAPINFO* lpbmi,
              UINT usage);
BOOL GdiFlush();

/*
 * Builds brush objects and gives painting code what it needs from them: a colour, hatch rows or a
 * tile of pixels. A hatch, bitmap, DIB or style that cannot be used yields null. Both pattern
 * calls end in PatternFrom, which copies the pixels, so the source may go away once the call
 * returns.
 */
#include "platform/gdi/GdiBrush.h"

#include <cstring>
#include <memory>

#include "platform/gdi/GdiBitmap.h"

GdiBrush::GdiBrush(UINT nStyle, COLORREF clr, int nHatch)
    : GdiObject(OBJ_BRUSH), m_nStyle(nStyle), m_clr(clr & 0xFFFFFF), m_nHatch(nHatch) {}

const uint8_t* GdiBrush::HatchRows(int nHatch) {
  static const uint8_t k[6][8] = {
      {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF},  // HS_HORIZONTAL
      {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},  // HS_VERTICAL
      {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // HS_FDIAGONAL
      {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // HS_BDIAGONAL
      {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0xFF},  // HS_CROSS
      {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // HS_DIAGCROSS
  };
  // An index outside the table falls back to the horizontal hatch, so the lookup stays in bounds.
  return k[nHatch >= 0 && nHatch <= HS_DIAGCROSS ? nHatch : 0];
}

void GdiBrush::SetPattern(int w, int h, std::vector<uint32_t> tile, bool bMono) {
  m_nPatW = w;
  m_nPatH = h;
  m_pattern = std::move(tile);
  m_bMonoPattern = bMono;
}

int GdiBrush::Describe(int cb, void* pv) const {
  if (!pv) return sizeof(LOGBRUSH);
  if (cb < static_cast<int>(sizeof(LOGBRUSH))) return 0;
  LOGBRUSH lb{m_nStyle, m_clr, static_cast<UINT_PTR>(m_nHatch)};
  std::memcpy(pv, &lb, sizeof lb);
  return sizeof lb;
}

HBRUSH CreateSolidBrush(COLORREF color) { return new GdiBrush(BS_SOLID, color, 0); }

HBRUSH CreateHatchBrush(int iHatch, COLORREF color) {
  if (iHatch < HS_HORIZONTAL || iHatch > HS_DIAGCROSS) return nullptr;
  return new GdiBrush(BS_HATCHED, color, iHatch);
}

namespace {

// A monochrome bitmap keeps its pixel values and flags the brush, leaving the colours to be chosen
// at drawing time; other depths are stored as colours. Pixel (x, y) sits at y * w + x.
HBRUSH PatternFrom(const GdiBitmap& bm, UINT nStyle) {
  const int w = bm.Width(), h = bm.Height();
  std::vector<uint32_t> tile(size_t(w) * size_t(h));
  const bool mono = bm.IsMono();
  for (int y = 0; y < h; ++y) {
    if (mono) {
      for (int x = 0; x < w; ++x) tile[size_t(y) * w + x] = bm.GetPixel(x, y);
    } else {
      bm.ReadRow(y, 0, w, tile.data() + size_t(y) * w);
    }
  }
  auto* br = new GdiBrush(nStyle, 0, 0);
  br->SetPattern(w, h, std::move(tile), mono);
  return br;
}

}  // namespace

HBRUSH CreatePatternBrush(HBITMAP hbm) {
  if (!hbm) return nullptr;
  return PatternFrom(*hbm, BS_PATTERN);
}

HBRUSH CreateDIBPatternBrushPt(const void* lpPackedDIB, UINT iUsage) {
  GdiDibFormat fmt;
  const auto* bmi = static_cast<const BITMAPINFO*>(lpPackedDIB);
  if (!fmt.Parse(bmi, iUsage)) return nullptr;
  // The pixels follow the header, the masks and the colour table.
  size_t off = bmi->bmiHeader.biSize;
  // A 40-byte header with BI_BITFIELDS is followed by three DWORD masks, so the table starts at
  // 52; larger headers hold the masks themselves.
  if (bmi->bmiHeader.biCompression == BI_BITFIELDS && bmi->bmiHeader.biSize < 52) off += 12;
  // DIB_PAL_COLORS entries are 2-byte indices, others 4-byte quads: 256 entries after a 40-byte
  // header put the pixels at 552 or 1064.
  off += fmt.palette.size() * (iUsage == DIB_PAL_COLORS ? sizeof(WORD) : sizeof(RGBQUAD));
  std::unique_ptr<GdiBitmap> view(GdiBitmap::View(fmt, static_cast<const uint8_t*>(lpPackedDIB) + off));
  if (!view) return nullptr;
  return PatternFrom(*view, BS_DIBPATTERNPT);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* plbrush) {
  if (!plbrush) return nullptr;
  // lbHatch holds a hatch index, a bitmap handle or a packed DIB pointer depending on the style;
  // for DIB patterns the low word of lbColor is the colour usage.
  switch (plbrush->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(plbrush->lbColor);
    case BS_NULL: return new GdiBrush(BS_NULL, 0, 0);
    case BS_HATCHED: return CreateHatchBrush(static_cast<int>(plbrush->lbHatch), plbrush->lbColor);
    case BS_PATTERN:
    case BS_PATTERN8X8: return CreatePatternBrush(reinterpret_cast<HBITMAP>(plbrush->lbHatch));
    case BS_DIBPATTERNPT:
    case BS_DIBPATTERN8X8:
      return CreateDIBPatternBrushPt(reinterpret_cast<const void*>(plbrush->lbHatch), plbrush->lbColor & 0xFFFF);
    default: return nullptr;
  }
}

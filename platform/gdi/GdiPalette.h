// Logical palettes. The target surfaces are true colour, so selecting and
// realising a palette changes nothing; the colour table of a DIB is what counts.
#pragma once

#include <vector>

#include "platform/gdi/GdiObject.h"

class GdiPalette : public GdiObject {
 public:
  explicit GdiPalette(std::vector<PALETTEENTRY> entries) : GdiObject(OBJ_PAL), m_entries(std::move(entries)) {}
  static std::vector<PALETTEENTRY> DefaultEntries();
  const std::vector<PALETTEENTRY>& Entries() const { return m_entries; }
  int Describe(int cb, void* pv) const;

 private:
  std::vector<PALETTEENTRY> m_entries;
};

HPALETTE CreatePalette(const LOGPALETTE* plpal);
UINT GetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, PALETTEENTRY* pPalEntries);
HPALETTE SelectPalette(HDC hdc, HPALETTE hPal, BOOL bForceBkgd);
UINT RealizePalette(HDC hdc);

/*
 * Builds palettes from caller data and answers queries about their entries. A palette owns a copy
 * of its entries, so the LOGPALETTE can go once creation returns, and selection is left to the
 * device context.
 */
#include "platform/gdi/GdiPalette.h"

#include <algorithm>
#include <cstring>

#include "platform/gdi/GdiDc.h"

std::vector<PALETTEENTRY> GdiPalette::DefaultEntries() {
  // The 20 static colours of the system palette.
  static const BYTE k[20][3] = {{0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},
                                {0, 0, 128},     {128, 0, 128},   {0, 128, 128},   {192, 192, 192},
                                {192, 220, 192}, {166, 202, 240}, {255, 251, 240}, {160, 160, 164},
                                {128, 128, 128}, {255, 0, 0},     {0, 255, 0},     {255, 255, 0},
                                {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
  std::vector<PALETTEENTRY> v;
  for (auto& c : k) v.push_back(PALETTEENTRY{c[0], c[1], c[2], 0});
  return v;
}

int GdiPalette::Describe(int cb, void* pv) const {
  if (!pv) return sizeof(WORD);
  if (cb < static_cast<int>(sizeof(WORD))) return 0;
  // The count fits a WORD for palettes made by CreatePalette, since palNumEntries is itself a
  // WORD.
  const WORD n = static_cast<WORD>(m_entries.size());
  std::memcpy(pv, &n, sizeof n);
  return sizeof n;
}

HPALETTE CreatePalette(const LOGPALETTE* plpal) {
  if (!plpal || plpal->palVersion != 0x300 || plpal->palNumEntries == 0) return nullptr;
  return new GdiPalette(std::vector<PALETTEENTRY>(plpal->palPalEntry, plpal->palPalEntry + plpal->palNumEntries));
}

UINT GetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, PALETTEENTRY* pPalEntries) {
  if (!hpal) return 0;
  const auto& e = hpal->Entries();
  if (!pPalEntries) return static_cast<UINT>(e.size());
  // This test must come before the subtraction below, which is unsigned and would wrap for a start
  // past the end. With 20 entries, a start of 16 and a request for 10, n is 4.
  if (iStart >= e.size()) return 0;
  const UINT n = std::min<UINT>(cEntries, static_cast<UINT>(e.size()) - iStart);
  std::copy_n(e.begin() + iStart, n, pPalEntries);
  return n;
}

HPALETTE SelectPalette(HDC hdc, HPALETTE hPal, BOOL) {
  if (!hdc || !hPal) return nullptr;
  return hdc->SelectPalette(hPal);
}

// Zero reports that no entries were remapped; only a null context gives GDI_ERROR.
UINT RealizePalette(HDC hdc) { return hdc ? 0 : GDI_ERROR; }

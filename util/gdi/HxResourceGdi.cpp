// Bitmap resources and the user-interface resource kinds of the module list.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gdi/GdiBitmap.h"
#include "util/gdi/HxResourceGdi.h"

HBITMAP HxBitmapFromDib(const BYTE* data, size_t size) {
  if (!data) return nullptr;
  // A whole BMP file: the pixels are where its file header says, or follow the colour table.
  uint64_t pixelsAt = 0;
  if (size >= sizeof(BITMAPFILEHEADER) && data[0] == 'B' && data[1] == 'M') {
    BITMAPFILEHEADER fh;
    std::memcpy(&fh, data, sizeof fh);
    data += sizeof fh;
    size -= sizeof fh;
    if (fh.bfOffBits) {
      if (fh.bfOffBits < sizeof fh) return nullptr;
      pixelsAt = fh.bfOffBits - sizeof fh;
    }
  }
  BITMAPINFOHEADER h;
  if (size < sizeof h) return nullptr;
  std::memcpy(&h, data, sizeof h);
  if (h.biSize < sizeof h || h.biSize > size) return nullptr;
  const int bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return nullptr;
  uint64_t colors = h.biClrUsed;
  if (bpp <= 8) {
    if (colors > (1u << bpp)) return nullptr;
    if (colors == 0) colors = 1u << bpp;
  }
  const uint64_t masks = h.biCompression == BI_BITFIELDS && h.biSize < 52 ? 12 : 0;
  const uint64_t table = h.biSize + masks + 4 * colors;
  if (table > size) return nullptr;
  // The header and colour table copied to aligned memory before they are read as structures.
  std::vector<uint32_t> info((table + 3) / 4);
  std::memcpy(info.data(), data, table);
  const auto* bmi = reinterpret_cast<const BITMAPINFO*>(info.data());
  GdiDibFormat fmt;
  if (!fmt.Parse(bmi, DIB_RGB_COLORS)) return nullptr;
  if (!pixelsAt) pixelsAt = table;
  if (pixelsAt > size || size - pixelsAt < fmt.nImageBytes) return nullptr;
  void* bits = nullptr;
  HBITMAP bm = CreateDIBSection(nullptr, bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bm || !bits) {
    if (bm) DeleteObject(bm);
    return nullptr;
  }
  std::memcpy(bits, data + pixelsAt, fmt.nImageBytes);
  return bm;
}

HBITMAP HxResModuleList::LoadBitmap(unsigned id) const {
  size_t size = 0;
  const BYTE* data = LockResource(HxMakeIntResource(id), HxMakeIntResource(HxRtBitmap), &size);
  return data ? HxBitmapFromDib(data, size) : nullptr;
}

int HxResModuleList::LoadBitmap(unsigned id, HBITMAP* bitmap) const {
  if (!bitmap || *bitmap) return 0;
  *bitmap = LoadBitmap(id);
  return *bitmap ? 1 : 0;
}

HCURSOR HxResModuleList::LoadCursor(unsigned) const { return nullptr; }
HMENU HxResModuleList::LoadMenu(unsigned) const { return nullptr; }
HACCEL HxResModuleList::LoadAccelerators(unsigned) const { return nullptr; }
HICON HxResModuleList::LoadIcon(unsigned) const { return nullptr; }

int HxResModuleList::LoadImageList(unsigned bitmapId, HxImageList& list, int cx, COLORREF mask) const {
  HBITMAP bm = LoadBitmap(bitmapId);
  if (!bm) return 0;
  UINT flags = mask != CLR_NONE ? ILC_MASK : 0;
  switch (bm->Bpp()) {
    case 8: flags |= ILC_COLOR8; break;
    case 16: flags |= ILC_COLOR16; break;
    case 24: flags |= ILC_COLOR24; break;
    case 32: flags |= ILC_COLOR32; break;
    default: flags |= ILC_COLOR4; break;
  }
  const int ok = list.Create(cx, bm->Height(), flags, 0, 0) && list.Add(bm, mask) >= 0;
  DeleteObject(bm);
  return ok ? 1 : 0;
}

HIMAGELIST HxResModuleList::LoadImageList(unsigned bitmapId, int cx, COLORREF mask) const {
  auto* list = new HxImageList;
  if (LoadImageList(bitmapId, *list, cx, mask)) return list;
  delete list;
  return nullptr;
}

HxImageList::~HxImageList() {
  if (m_strip) DeleteObject(m_strip);
}

int HxImageList::Create(int cx, int cy, UINT flags, int, int) {
  if (m_cx > 0 || cx <= 0 || cy <= 0) return 0;
  m_cx = cx;
  m_cy = cy;
  m_flags = flags;
  return 1;
}

int HxImageList::Add(HBITMAP strip, COLORREF mask) {
  if (m_cx <= 0 || !strip || strip->Height() != m_cy || strip->Width() < m_cx) return -1;
  const int added = strip->Width() / m_cx;
  if (int64_t(m_count + added) * m_cx > INT32_MAX) return -1;
  GdiBitmap* joined = GdiBitmap::Create((m_count + added) * m_cx, m_cy, 32, false, true);
  if (!joined) return -1;
  std::vector<uint32_t> row(static_cast<size_t>(joined->Width()));
  for (int y = 0; y < m_cy; ++y) {
    if (m_strip) m_strip->ReadRow(y, 0, m_count * m_cx, row.data());
    strip->ReadRow(y, 0, added * m_cx, row.data() + static_cast<size_t>(m_count) * m_cx);
    joined->WriteRow(y, 0, joined->Width(), row.data());
  }
  if (m_strip) DeleteObject(m_strip);
  m_strip = joined;
  m_mask = mask;
  const int first = m_count;
  m_count += added;
  return first;
}

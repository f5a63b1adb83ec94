// KvtImage and the device layer: packed DIBs from device bitmaps and back,
// a logical palette of the image, the image on the clipboard, and the kind
// of an image file by its first bytes.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "doc/ObjectFileHeader.h"
#include "image/KvtImage.h"
#include "image/RasterDesc.h"
#include "platform/clip/Clipboard.h"
#include "platform/gdi/GdiBitmap.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiObject.h"
#include "platform/gdi/GdiPalette.h"
#include "platform/win/WinGlobal.h"
#include "util/HxFileBase.h"

// Builds the picture in a scratch image and hands it over only at the end, so a failure leaves
// `image` as it was.
BOOL KvtImage::CreateFromBitmap(KvtImage* image, HBITMAP bitmap, HPALETTE, int bits, void*) {
  if (!image || !bitmap) return FALSE;
  BITMAPINFO probe{};
  probe.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  // With no buffer and a bit count of 0, GetDIBits only fills in the header, which gives the size
  // and depth of the bitmap.
  if (!GetDIBits(nullptr, bitmap, 0, 0, nullptr, &probe, DIB_RGB_COLORS)) return FALSE;
  const int width = probe.bmiHeader.biWidth, height = std::abs(probe.bmiHeader.biHeight);
  if (bits <= 0) bits = probe.bmiHeader.biBitCount;
  // Depths are rounded up to 4, 8 or 24, and all above 8 become 24: 16 and 32 both give 24, 5
  // gives 8, 2 gives 4, and 1 stays 1.
  if (bits > 8) bits = 24;
  else if (bits > 4) bits = 8;
  else if (bits > 1) bits = 4;
  KvtImage scratch;
  if (!CreateEx(&scratch, width, height, bits, 0, nullptr, 0, 0xFFFFFFFFu)) return FALSE;
  BITMAPINFOHEADER* dib = GetDib(&scratch);
  // The header and colour table the device fills, then the rows.
  const size_t tableBytes = 4 * static_cast<size_t>(bits <= 8 ? 1u << bits : 0u);
  // GetDIBits writes the colour table right behind the header, so the buffer must hold a full one:
  // 8 bits needs 4 * 256 = 1024 more bytes.
  std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + tableBytes);
  auto* bmi = reinterpret_cast<BITMAPINFO*>(info.data());
  bmi->bmiHeader = *dib;
  bmi->bmiHeader.biHeight = height;  // bottom-up, as the image keeps its rows
  if (GetDIBits(nullptr, bitmap, 0, static_cast<UINT>(height), GetBits(&scratch), bmi, DIB_RGB_COLORS) != height)
    return FALSE;
  if (tableBytes) std::memcpy(dib + 1, info.data() + sizeof(BITMAPINFOHEADER), tableBytes);
  // Detaching keeps the scratch image's destructor from freeing the DIB that `image` now owns; the
  // block SetDib gives back is freed here.
  std::free(SetDib(image, DetachDib(&scratch)));
  return TRUE;
}

// The caller owns the bitmap. A screen DC is fetched only when none was passed, and only that one
// is released.
HBITMAP KvtImage::CreateDdb(const KvtImage* image, HDC dc) {
  const BITMAPINFOHEADER* dib = GetDib(image);
  if (!dib) return nullptr;
  HDC screen = dc ? nullptr : GetDC(nullptr);
  HDC target = dc ? dc : screen;
  // The cast works because a packed DIB has its colour table directly behind the header, as
  // BITMAPINFO expects.
  HBITMAP bitmap = CreateDIBitmap(target, dib, CBM_INIT, GetBits(image), reinterpret_cast<const BITMAPINFO*>(dib),
                                  DIB_RGB_COLORS);
  if (screen) ReleaseDC(nullptr, screen);
  return bitmap;
}

// Null without a DIB or with a colour count outside 1 to 256. The caller owns the palette.
HPALETTE KvtImage::CreatePalette() const {
  const int n = GetColorCount();
  if (!m_pDib || n < 1 || n > 256) return nullptr;
  std::vector<BYTE> storage(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * static_cast<size_t>(n));
  auto* logical = reinterpret_cast<LOGPALETTE*>(storage.data());
  // The version number Windows requires in a LOGPALETTE.
  logical->palVersion = 0x300;
  logical->palNumEntries = static_cast<WORD>(n);
  const RGBQUAD* table = GetPalette();
  for (int i = 0; i < n; ++i)
    logical->palPalEntry[i] = PALETTEENTRY{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, 0};
  // The leading :: reaches the system function; without it the name would find this method.
  return ::CreatePalette(logical);
}

BOOL KvtImage::CopyToClipboard() const {
  const size_t bytes = GetPackedDibSize(m_pDib);
  if (!bytes) return FALSE;
  // SetClipboardData needs a movable block.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!block) return FALSE;
  void* p = GlobalLock(block);
  std::memcpy(p, m_pDib, bytes);
  GlobalUnlock(block);
  if (!OpenClipboard(nullptr)) {
    GlobalFree(block);
    return FALSE;
  }
  EmptyClipboard();
  const BOOL placed = SetClipboardData(CF_DIB, block) != nullptr;
  // Once placed, the block belongs to the system and must not be freed; after a failure it is
  // still ours.
  if (!placed) GlobalFree(block);
  CloseClipboard();
  return placed;
}

int KvtImage::ReadLegacy(CFile*, int* error, HxProgress*) {
  if (error) *error = 1003;
  return 0;
}

// Returns 1 for BMP, 2 for PNG, 3 for JPEG, 4 for TIFF, 5 for GIF, 6 for an image object file, and
// 0 for anything else or a read error.
int SniffImageType(CFile* file) {
  if (!file) return 0;
  BYTE head[32] = {};
  uint64_t at = 0;
  UINT got = 0;
  try {
    at = file->GetPosition();
    got = file->Read(head, sizeof head);
    // Puts the position back so a reader can start from the same place.
    file->Seek(static_cast<int64_t>(at), CFile::begin);
  } catch (const CFileException&) {
    return 0;
  }
  if (got >= 2 && head[0] == 'B' && head[1] == 'M') return 1;
  if (got >= 8 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0) return 2;
  if (got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return 3;
  // II marks little-endian and MM big-endian TIFF, so the version sits in the third or the fourth
  // byte: 42 is classic TIFF, 43 BigTIFF.
  if (got >= 4 && ((head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0) ||
                   (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43))))
    return 4;
  if (got >= 6 && (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0)) return 5;
  int32_t words[4] = {};
  if (got >= 16) std::memcpy(words, head, sizeof words);
  if (words[0] == ObjectFileHeader::kHeadSize && words[1] == kObjectKindImage && words[3] == ObjectFileHeader::kEntryCount)
    return 6;
  return 0;
}

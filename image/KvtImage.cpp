// KvtImage: registry, DIB ownership, accessors, creation and copies.
#include "image/KvtImage.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "image/RasterDesc.h"

KVT_IMPLEMENT_DYNCREATE(KvtImage, KvtBase)

namespace {

// Deeper images have no colour table, so their pixels follow the header directly.
int PaletteSlots(int bits) { return bits <= 8 ? (1 << bits) : 0; }

int ValidDepth(int bits) {
  switch (bits) {
    case 1: case 2: case 4: case 8: case 16: case 24: case 32: case 48: case 64: return 1;
    default: return 0;
  }
}

// Index of the palette entry nearest to the colour, first one on ties.
int NearestIndex(const RGBQUAD* table, int n, int r, int g, int b) {
  // The weights favour green, then red, then blue. A bestCost of -1 means nothing has been
  // compared yet, and the strict comparison keeps the first of equals; an empty table gives 0.
  int best = 0;
  long bestCost = -1;
  for (int i = 0; i < n; ++i) {
    const long cost = 11L * std::abs(table[i].rgbBlue - b) + 59L * std::abs(table[i].rgbGreen - g) +
                      30L * std::abs(table[i].rgbRed - r);
    if (bestCost < 0 || cost < bestCost) {
      bestCost = cost;
      best = i;
    }
  }
  return best;
}

// One pixel of the fill colour as the bytes of a pixel of `bits` bits.
void FillPixel(int bits, COLORREF fill, BYTE* px) {
  // A COLORREF holds red in its lowest byte, while DIB pixels are stored blue first.
  const int r = fill & 0xFF, g = (fill >> 8) & 0xFF, b = (fill >> 16) & 0xFF, top = (fill >> 24) & 0xFF;
  switch (bits) {
    case 16: {  // 5-5-5
      // Keeps the upper five bits of each component: pure red becomes 0x7C00, stored as 00 7C.
      const unsigned v = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
      px[0] = static_cast<BYTE>(v);
      px[1] = static_cast<BYTE>(v >> 8);
      break;
    }
    case 24: px[0] = static_cast<BYTE>(b); px[1] = static_cast<BYTE>(g); px[2] = static_cast<BYTE>(r); break;
    case 32:
      px[0] = static_cast<BYTE>(b); px[1] = static_cast<BYTE>(g); px[2] = static_cast<BYTE>(r);
      px[3] = static_cast<BYTE>(top);
      break;
    default: {  // 48 and 64: 16-bit components, blue first
      const int comps[4] = {b, g, r, top};
      // Repeating the byte spreads 0..255 over the full 16-bit range, so 255 becomes 65535. At 48
      // bits the top byte of the fill is dropped.
      for (int c = 0; c < bits / 16; ++c) {
        px[2 * c] = static_cast<BYTE>(comps[c]);
        px[2 * c + 1] = static_cast<BYTE>(comps[c]);
      }
    }
  }
}

}  // namespace

KvtIdRegistry<KvtImage>& KvtImage::GetImageRegistry() {
  // Built on first use, so an image constructed during static initialisation finds it ready.
  static KvtIdRegistry<KvtImage> registry;
  return registry;
}

KvtImage* KvtImage::FromId(int id) { return GetImageRegistry().Find(id); }
int KvtImage::IsRegistered(const KvtImage* image) {
  return image && GetImageRegistry().IsRegistered(image) ? 1 : 0;
}

KvtImage::KvtImage() : m_ControlPoints(4, _BPOS{}) {
  // Calls the base setter directly: the override would try to change an ID that has only just been
  // registered.
  KvtBase::SetId(GetImageRegistry().Register(this));
}

KvtImage::~KvtImage() {
  GetImageRegistry().Remove(this);
  // Both buffers are released with free, so whatever the image takes over must come from malloc.
  std::free(m_pDib);
  std::free(m_pMask);
}

void KvtImage::SetId(int id) {
  if (id == GetId()) return;
  // GetId still gives the old ID while the registry is changed; the base is updated last.
  GetImageRegistry().ChangeId(this, id);
  GetImageRegistry().KeepAbove(id);
  KvtBase::SetId(id);
}

BITMAPINFOHEADER* KvtImage::SetDib(KvtImage* image, BITMAPINFOHEADER* dib) {
  // Handing dib back leaves it with the caller, who frees the result in either case. Passing the
  // DIB the image already holds returns that same pointer, which must then not be freed.
  if (!image) return dib;
  BITMAPINFOHEADER* old = image->m_pDib;
  image->m_pDib = dib;
  UpdateDib(image, 0, 0);
  return old;
}

BITMAPINFOHEADER* KvtImage::DetachDib(KvtImage* image) {
  if (!image) return nullptr;
  BITMAPINFOHEADER* dib = image->m_pDib;
  image->m_pDib = nullptr;
  return dib;
}

void KvtImage::UpdateDib(KvtImage* image, int /*paletteFlag*/, int /*mode*/) {
  BITMAPINFOHEADER* h = image ? image->m_pDib : nullptr;
  if (!h || h->biBitCount > 8) return;
  // GetBits finds the pixels by biClrUsed, so a 0 would make it point at the colour table. A 4-bit
  // image gets 16.
  if (h->biClrUsed == 0) h->biClrUsed = 1u << h->biBitCount;
}

int KvtImage::GetHeight(const KvtImage* image) {
  return image && image->m_pDib ? image->m_pDib->biHeight : 0;
}

BYTE* KvtImage::GetBits(const KvtImage* image) {
  if (!image || !image->m_pDib) return nullptr;
  // With 256 colours the pixels start at 40 + 1024 = 1064 bytes.
  return reinterpret_cast<BYTE*>(image->m_pDib) + sizeof(BITMAPINFOHEADER) + 4ull * image->m_pDib->biClrUsed;
}

int KvtImage::GetRowBytes(const KvtImage* image) {
  if (!image || !image->m_pDib) return 0;
  const BITMAPINFOHEADER* h = image->m_pDib;
  return static_cast<int>(DibRowBytes(static_cast<uint64_t>(h->biWidth) * h->biBitCount));
}

int KvtImage::GetWidth() const { return m_pDib ? m_pDib->biWidth : 0; }
int KvtImage::GetBitCount() const { return m_pDib ? m_pDib->biBitCount : 0; }
int KvtImage::GetColorCount() const { return m_pDib ? static_cast<int>(m_pDib->biClrUsed) : 0; }
// Not null for an image without colours: the pointer then addresses the pixels, so check
// GetColorCount first.
RGBQUAD* KvtImage::GetPalette() const {
  return m_pDib ? reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(m_pDib) + sizeof(BITMAPINFOHEADER)) : nullptr;
}
size_t KvtImage::GetDibSize() const { return GetPackedDibSize(m_pDib); }

void KvtImage::SetResolution(KvtImage* image, int dpi) {
  if (!image) return;
  // Kept even without a DIB, since CreateEx applies it to the next one. 300 dpi becomes 11811
  // pixels a metre.
  image->m_nResolution = dpi;
  if (dpi > 0 && image->m_pDib) {
    const LONG ppm = static_cast<LONG>(std::lround(dpi * 1000.0 / 25.4));
    image->m_pDib->biXPelsPerMeter = ppm;
    image->m_pDib->biYPelsPerMeter = ppm;
  }
}

size_t KvtImage::MaskBytes(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  // Rows are padded to 16 bits: a width of 17 takes 4 bytes.
  return static_cast<size_t>((width + 15) / 16) * 2 * static_cast<size_t>(height);
}

void KvtImage::SetMask(KvtImage* image, BYTE* mask) {
  if (!image) {
    // The mask is taken over even without an image, so the caller never frees it.
    std::free(mask);
    return;
  }
  // Setting the mask already held must not free it.
  if (image->m_pMask != mask) std::free(image->m_pMask);
  image->m_pMask = mask;
}

void KvtImage::AssignControlPoints(const _BPOS* records, int count) {
  // Clears the list before copying, so records must not point into it unless count is 0. Slots
  // beyond count stay zeroed, and a negative count gives four empty records.
  m_ControlPoints.assign(static_cast<size_t>(count < 4 ? 4 : count), _BPOS{});
  if (records && count > 0) std::memcpy(m_ControlPoints.data(), records, static_cast<size_t>(count) * sizeof(_BPOS));
}

void KvtImage::ResetControlPoints(KvtImage* image) {
  if (!image) return;
  // A list shorter than four is replaced by empty records. Otherwise records beyond the fourth are
  // dropped and the corners keep everything but their Used mark.
  if (image->m_ControlPoints.size() < 4) image->AssignControlPoints(image->m_ControlPoints.data(), 0);
  image->m_ControlPoints.resize(4);
  for (_BPOS& record : image->m_ControlPoints) record.Used = 0;
}

int KvtImage::CreateEx(KvtImage* image, int width, int height, int bits, int colours, const RGBQUAD* palette,
                       int flags, COLORREF fill) {
  // Checked first so that the 64-bit size arithmetic below cannot overflow.
  if (!image || width < 1 || height < 1 || width > kKvtImageMaxSide || height > kKvtImageMaxSide ||
      !ValidDepth(bits))
    return 0;
  const uint64_t rowBytes = DibRowBytes(static_cast<uint64_t>(width) * static_cast<uint64_t>(bits));
  const uint64_t pixelBytes = rowBytes * (static_cast<uint64_t>(height) + 8);
  if (pixelBytes > kRasterMaxImageBytes) return 0;
  const int slots = PaletteSlots(bits);
  const uint64_t total = sizeof(BITMAPINFOHEADER) + 4ull * slots + pixelBytes;
  auto* dib = static_cast<BITMAPINFOHEADER*>(std::malloc(static_cast<size_t>(total)));
  if (!dib) return 0;
  DibInitHeader(dib, width, height, bits, static_cast<uint32_t>(slots));
  auto* table = reinterpret_cast<RGBQUAD*>(dib + 1);
  const int given = palette ? std::min(std::max(colours, 0), std::min(slots, 256)) : 0;
  for (int i = 0; i < slots; ++i) {
    if (i < given) {
      table[i] = palette[i];
    } else {
      // The ramp follows the slot's own index, not the first free one: slot 5 of 16 is 85 even
      // when the slots before it come from the palette.
      const BYTE v = static_cast<BYTE>(slots > 1 ? i * 255 / (slots - 1) : 0);
      table[i] = RGBQUAD{v, v, v, 0};
    }
  }
  BYTE* bitsPtr = reinterpret_cast<BYTE*>(table + slots);
  // The top byte is ignored when the low 24 bits are all ones. On palette images 0xFF bytes select
  // the last entry, whatever its colour.
  const int white = !(flags & 1) || fill == 0xFFFFFFFFu || (fill & 0x00FFFFFFu) == 0x00FFFFFFu;
  if (white) {
    std::memset(bitsPtr, 0xFF, static_cast<size_t>(pixelBytes));
  } else if (bits <= 8) {
    const int index = NearestIndex(table, slots, fill & 0xFF, (fill >> 8) & 0xFF, (fill >> 16) & 0xFF);
    BYTE pattern = 0;
    // Repeats the index through the byte: 4-bit index 3 gives 0x33, 2-bit index 2 gives 0xAA.
    for (int shift = 0; shift < 8; shift += bits) pattern |= static_cast<BYTE>(index << shift);
    std::memset(bitsPtr, pattern, static_cast<size_t>(pixelBytes));
  } else {
    BYTE px[8] = {};
    FillPixel(bits, fill, px);
    const int step = bits / 8;
    // Covers the eight spare rows too, and zeroes the row padding, as malloc leaves memory unset.
    for (uint64_t y = 0; y < static_cast<uint64_t>(height) + 8; ++y) {
      BYTE* row = bitsPtr + y * rowBytes;
      for (int x = 0; x < width; ++x) std::memcpy(row + static_cast<size_t>(x) * step, px, static_cast<size_t>(step));
      std::memset(row + static_cast<size_t>(width) * step, 0, static_cast<size_t>(rowBytes) - static_cast<size_t>(width) * step);
    }
  }
  // The old DIB goes only once the new one is complete, so a failure leaves the image as it was
  // and palette may point into the old DIB.
  std::free(image->m_pDib);
  image->m_pDib = dib;
  // The new header knows nothing of the stored resolution, so it is written again.
  if (image->m_nResolution > 0) SetResolution(image, image->m_nResolution);
  return 1;
}

// The ID, the DIB and the XML read state are not copied. The other image must not be this one, as
// the mask is freed before the other's is read.
void KvtImage::CopyPropertiesFrom(const KvtImage& other) {
  CoordInfo::Assign(other);
  SetTitle(other.GetTitle());
  SetPathName(other.GetPathName());
  m_nResolution = other.m_nResolution;
  m_nJpegQuality = other.m_nJpegQuality;
  m_nJpegMode = other.m_nJpegMode;
  m_nTiffCompress = other.m_nTiffCompress;
  m_bBigTiff = other.m_bBigTiff;
  m_bGeoTiffUserTm = other.m_bGeoTiffUserTm;
  m_strNoData = other.m_strNoData;
  m_dRotation = other.m_dRotation;
  m_bTransparent = other.m_bTransparent;
  m_crTransparent = other.m_crTransparent;
  m_bCmyk = other.m_bCmyk;
  m_nCompress = other.m_nCompress;
  m_nSourceFormat = other.m_nSourceFormat;
  m_nExtraPages = other.m_nExtraPages;
  std::memcpy(m_RefPoint, other.m_RefPoint, sizeof m_RefPoint);
  std::memcpy(m_RefSet, other.m_RefSet, sizeof m_RefSet);
  AssignControlPoints(other.m_ControlPoints.data(), other.GetControlPointCount());
  std::free(m_pMask);
  m_pMask = nullptr;
  // Measured by the other image's size, since this one may have no DIB yet. If the other has no
  // DIB the size is 0 and its mask is not copied; without memory the copy silently has no mask.
  const size_t maskBytes = MaskBytes(other.GetWidth(), GetHeight(&other));
  if (other.m_pMask && maskBytes) {
    m_pMask = static_cast<BYTE*>(std::malloc(maskBytes));
    if (m_pMask) std::memcpy(m_pMask, other.m_pMask, maskBytes);
  }
}

std::unique_ptr<KvtImage> KvtImage::DupProperties(const KvtImage* image) {
  if (!image) return nullptr;
  // The copy is a registered image with an ID of its own.
  auto copy = std::make_unique<KvtImage>();
  copy->CopyPropertiesFrom(*image);
  return copy;
}

KvtImage* KvtImage::Dup(const KvtImage* image, int /*viaFile*/) {
  std::unique_ptr<KvtImage> copy = DupProperties(image);
  if (!copy) return nullptr;
  if (image->m_pDib) {
    copy->m_pDib = DupPackedDib(image->m_pDib);
    // Returning here destroys the half-made copy, which also takes it out of the registry.
    if (!copy->m_pDib) return nullptr;
  }
  return copy.release();
}

size_t GetPackedDibSize(const BITMAPINFOHEADER* dib) {
  // GetDibSize relies on the null test for an image without pixels.
  if (!dib || dib->biSize != sizeof(BITMAPINFOHEADER)) return 0;
  return PackedDibSize(dib);
}

BITMAPINFOHEADER* DuplicatePackedDib(const BITMAPINFOHEADER* dib) {
  // GetPalette and GetBits assume this header size, so a DIB with another one is not copied. Dup
  // calls DupPackedDib without this test.
  if (!dib || dib->biSize != sizeof(BITMAPINFOHEADER)) return nullptr;
  return DupPackedDib(dib);
}

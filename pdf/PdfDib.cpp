/*
 * Locates the parts of a packed DIB and copies its pixels into a plain bottom-up layout of 1 or 24
 * bits. PdfNormaliseDib does the copying: it takes row sizes from PdfDibStride and the palette
 * size from PdfDibColours, and unpacks 16 and 32 bit pixels with MaskShape and Channel. Pixels are
 * passed in apart from the header, and PdfDibBits finds them when they directly follow it. No
 * state is kept between calls.
 */
#include "pdf/PdfDib.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The shift and width of a bit-field mask.
void MaskShape(uint32_t mask, int& shift, int& width) {
  shift = 0;
  width = 0;
  // A zero mask has no set bit, so the loop below would never end.
  if (!mask) return;
  while (!(mask & 1u)) {
    mask >>= 1;
    ++shift;
  }
  while (mask & 1u) {
    mask >>= 1;
    ++width;
  }
}

// Scales a field to 0..255 with rounding: 16 in a 5-bit field gives (16 x 255 + 15) / 31 = 132. An
// absent channel (width 0) gives 0, which also avoids a division by zero.
BYTE Channel(uint32_t value, uint32_t mask, int shift, int width) {
  if (!width) return 0;
  const uint32_t v = (value & mask) >> shift;
  const uint32_t top = (1u << width) - 1u;
  return static_cast<BYTE>((v * 255u + top / 2) / top);
}

}  // namespace

size_t PdfDibStride(int width, int bitCount) {
  // The 64-bit product cannot overflow as an int would; 5 pixels of 24 bits are 120 bits, so 16
  // bytes.
  return static_cast<size_t>((static_cast<uint64_t>(width) * static_cast<uint64_t>(bitCount) + 31) / 32 * 4);
}

uint32_t PdfDibColours(const BITMAPINFOHEADER* dib) {
  if (!dib || dib->biBitCount > 8) return 0;
  if (dib->biClrUsed) return std::min<uint32_t>(dib->biClrUsed, 1u << dib->biBitCount);
  return 1u << dib->biBitCount;
}

const BYTE* PdfDibBits(const BITMAPINFOHEADER* dib) {
  if (!dib) return nullptr;
  size_t offset = dib->biSize;
  // At 8 bits or fewer a biClrUsed of 0 means a full palette: with a 40-byte header, 8-bit pixels
  // start at 40 + 1024 = 1064.
  if (dib->biBitCount <= 8) offset += (dib->biClrUsed ? dib->biClrUsed : (1u << dib->biBitCount)) * 4;
  else if (dib->biCompression == BI_BITFIELDS) offset += 12 + static_cast<size_t>(dib->biClrUsed) * 4;
  else offset += static_cast<size_t>(dib->biClrUsed) * 4;
  return reinterpret_cast<const BYTE*>(dib) + offset;
}

int PdfDibNeedsNormalising(const BITMAPINFOHEADER* dib) {
  return !(dib->biHeight > 0 && dib->biCompression == BI_RGB && (dib->biBitCount == 1 || dib->biBitCount == 24));
}

bool PdfNormaliseDib(const BITMAPINFOHEADER* dib, const BYTE* bits, std::vector<BYTE>& out) {
  if (!dib || !bits || dib->biSize < 40 || dib->biWidth <= 0 || dib->biHeight == 0) return false;
  const int bitCount = dib->biBitCount;
  const bool fields = dib->biCompression == BI_BITFIELDS;
  if (dib->biCompression != BI_RGB && !(fields && (bitCount == 16 || bitCount == 32))) return false;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
    return false;
  const int width = dib->biWidth;
  const int height = dib->biHeight < 0 ? -dib->biHeight : dib->biHeight;
  const bool topDown = dib->biHeight < 0;
  const int outBits = bitCount == 1 ? 1 : 24;
  const size_t inStride = PdfDibStride(width, bitCount), outStride = PdfDibStride(width, outBits);
  const uint64_t pixels = static_cast<uint64_t>(outStride) * static_cast<uint64_t>(height);
  // Tested before allocating; the cap also keeps the size within the 32-bit biSizeImage.
  if (pixels > kPdfMaxDibBytes) return false;
  const uint32_t colours = PdfDibColours(dib);
  const size_t paletteBytes = outBits == 1 ? 8 : 0;
  try {
    out.assign(40 + paletteBytes + pixels, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  BITMAPINFOHEADER head{};
  head.biSize = 40;
  head.biWidth = width;
  head.biHeight = height;
  head.biPlanes = 1;
  head.biBitCount = static_cast<WORD>(outBits);
  head.biCompression = BI_RGB;
  head.biSizeImage = static_cast<DWORD>(pixels);
  head.biXPelsPerMeter = dib->biXPelsPerMeter;
  head.biYPelsPerMeter = dib->biYPelsPerMeter;
  head.biClrUsed = outBits == 1 ? 2 : 0;
  std::memcpy(out.data(), &head, 40);
  const RGBQUAD* palette = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(dib) + dib->biSize);
  if (outBits == 1) {
    // The default white entry survives only when the source declares a single colour.
    RGBQUAD two[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    for (uint32_t i = 0; i < colours && i < 2; ++i) two[i] = palette[i];
    std::memcpy(out.data() + 40, two, 8);
  }
  // Without bit fields, 16-bit pixels are 5-5-5 and 32-bit ones 8-8-8; BI_BITFIELDS replaces these
  // with the three masks after the header.
  uint32_t masks[3] = {0x7C00u, 0x03E0u, 0x001Fu};
  if (bitCount == 32) masks[0] = 0xFF0000u, masks[1] = 0xFF00u, masks[2] = 0xFFu;
  if (fields) std::memcpy(masks, reinterpret_cast<const BYTE*>(dib) + dib->biSize, 12);
  int shift[3], span[3];
  for (int i = 0; i < 3; ++i) MaskShape(masks[i], shift[i], span[i]);
  BYTE* outBitsPtr = out.data() + 40 + paletteBytes;
  for (int y = 0; y < height; ++y) {
    // A top-down source is read from its last row: with 100 rows, output row 0 takes source row
    // 99.
    const BYTE* src = bits + inStride * static_cast<size_t>(topDown ? height - 1 - y : y);
    BYTE* dst = outBitsPtr + outStride * static_cast<size_t>(y);
    if (outBits == 1) {
      // Input and output are both 1 bit here, so their strides are equal.
      std::memcpy(dst, src, outStride);
      continue;
    }
    for (int x = 0; x < width; ++x) {
      BYTE b = 0, g = 0, r = 0;
      switch (bitCount) {
        case 4:
        case 8: {
          // Two 4-bit pixels share a byte, the left one in the high half: x = 3 is the low half of
          // src[1].
          const uint32_t index = bitCount == 8 ? src[x] : ((src[x / 2] >> ((x & 1) ? 0 : 4)) & 0x0F);
          // An index beyond the palette stays black instead of reading past the table.
          if (index < colours) b = palette[index].rgbBlue, g = palette[index].rgbGreen, r = palette[index].rgbRed;
          break;
        }
        case 16:
        case 32: {
          const uint32_t v = bitCount == 16 ? static_cast<uint32_t>(src[2 * x] | (src[2 * x + 1] << 8))
                                            : static_cast<uint32_t>(src[4 * x] | (src[4 * x + 1] << 8) |
                                                                    (src[4 * x + 2] << 16) |
                                                                    (static_cast<uint32_t>(src[4 * x + 3]) << 24));
          r = Channel(v, masks[0], shift[0], span[0]);
          g = Channel(v, masks[1], shift[1], span[1]);
          b = Channel(v, masks[2], shift[2], span[2]);
          break;
        }
        default:  // 24
          b = src[3 * x], g = src[3 * x + 1], r = src[3 * x + 2];
          break;
      }
      dst[3 * x] = b;
      dst[3 * x + 1] = g;
      dst[3 * x + 2] = r;
    }
  }
  return true;
}

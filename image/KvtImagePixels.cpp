// Single pixels and rectangles of pixels of an image as integers.
#include <cmath>
#include <map>

#include "image/DibPixels.h"
#include "image/KvtImage.h"

namespace {

constexpr unsigned kPixelsPaletteColour = 1;  // reader: palette colours; writer: order of them
constexpr unsigned kPixelsFirstByteHigh = 2;

bool ListDepth(int bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32; }

// The bytes b0.. of a 16-, 24- or 32-bit pixel as a list value.
uint32_t PackBytes(const BYTE* b, int n, bool firstHigh) {
  // Bytes 01 02 03 give 0x010203 with the first byte high, and 0x030201 otherwise.
  if (firstHigh) {
    uint32_t v = 0;
    for (int k = 0; k < n; ++k) v = (v << 8) | b[k];
    return v;
  }
  // Four bytes are not simply reversed: the first stays on top and the other three are reversed
  // below it, so 01 02 03 04 gives 0x01040302.
  if (n == 4) return b[1] | (b[2] << 8) | (b[3] << 16) | (uint32_t(b[0]) << 24);
  uint32_t v = 0;
  for (int k = n - 1; k >= 0; --k) v = (v << 8) | b[k];
  return v;
}

// The exact inverse of PackBytes: a value read and written with the same firstHigh restores the
// same bytes.
void UnpackBytes(uint32_t v, BYTE* b, int n, bool firstHigh) {
  if (firstHigh) {
    for (int k = n - 1; k >= 0; --k, v >>= 8) b[k] = static_cast<BYTE>(v);
    return;
  }
  if (n == 4) {
    b[1] = static_cast<BYTE>(v);
    b[2] = static_cast<BYTE>(v >> 8);
    b[3] = static_cast<BYTE>(v >> 16);
    b[0] = static_cast<BYTE>(v >> 24);
    return;
  }
  for (int k = 0; k < n; ++k, v >>= 8) b[k] = static_cast<BYTE>(v);
}

int PaletteIndexAt(const BYTE* row, int x, int bits) {
  return bits == 8 ? row[x] : bits == 4 ? DibGetNibble(row, x) : DibGetBit(row, x);
}

// With blueHigh the value equals what PackBytes gives, first byte high, for a 24-bit pixel of that
// colour, since DIB pixels store blue first.
uint32_t PaletteValue(const RGBQUAD& q, bool blueHigh) {
  return blueHigh ? (uint32_t(q.rgbBlue) << 16) | (q.rgbGreen << 8) | q.rgbRed
                  : (uint32_t(q.rgbRed) << 16) | (q.rgbGreen << 8) | q.rgbBlue;
}

}  // namespace

// Row 0 is the top row. Up to 8 bits the value is the palette index, above that the pixel's bytes
// with the first one highest. Value may be null.
int KvtImage::GetPixel(int x, int y, int* value) const {
  const int bits = GetBitCount();
  if (!m_pDib || x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight(this) || !ListDepth(bits)) return 0;
  const BYTE* row = DibTopDownRow(GetBits(this), m_pDib, y);
  const int v = bits <= 8 ? PaletteIndexAt(row, x, bits) : static_cast<int>(PackBytes(row + x * (bits / 8), bits / 8, true));
  if (value) *value = v;
  return 1;
}

int KvtImage::GetValueAt(const _FPOINT& point) const {
  // The pixel that holds the point: its position floored, not rounded as
  // WorldToPixelInt rounds it (which, at a pixel's centre, gives the next one).
  _FPOINT pixel;
  int value = 0;
  // The limit of 2e9 keeps the floored position within the range of int, where the casts below are
  // defined.
  if (!WorldToPixel(this, &point, &pixel) || !std::isfinite(pixel.x) || !std::isfinite(pixel.y) ||
      std::fabs(pixel.x) > 2e9 || std::fabs(pixel.y) > 2e9)
    return -1;
  // Floor turns -0.3 into -1, which GetPixel refuses; a plain cast would give 0 and read the edge
  // pixel for a point outside.
  if (!GetPixel(static_cast<int>(std::floor(pixel.x)), static_cast<int>(std::floor(pixel.y)), &value)) return -1;
  return value;
}

// Returns -1 without a picture or at an unsupported depth, 0 for a position outside the picture
// and 1 when the pixel was set.
int KvtImage::SetPixel(int x, int y, int value) {
  const int bits = GetBitCount();
  if (!m_pDib || !ListDepth(bits)) return -1;
  if (x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight(this)) return 0;
  BYTE* row = DibTopDownRow(GetBits(this), m_pDib, y);
  if (bits == 1)
    DibSetBit(row, x, value != 0);
  else if (bits == 4)
    DibSetNibble(row, x, value);
  else if (bits == 8)
    row[x] = static_cast<BYTE>(value);
  else
    UnpackBytes(static_cast<uint32_t>(value), row + x * (bits / 8), bits / 8, true);
  return 1;
}

// Both corners belong to the rectangle, so x0 equal to x1 is one column wide.
bool KvtImage::PixelRectValid(int x0, int y0, int x1, int y1) const {
  const int w = GetWidth(), h = GetHeight(this);
  return m_pDib && x0 >= 0 && x1 < w && y0 >= 0 && y1 < h && x0 <= x1 && y0 <= y1;
}

// Values are listed row by row from the top, left to right, the order SetPixelsInRect expects. An
// invalid rectangle leaves the list as it was.
int KvtImage::GetPixelsInRect(int x0, int y0, int x1, int y1, std::vector<int>* values, unsigned flags) const {
  if (!values || !PixelRectValid(x0, y0, x1, y1)) return 0;
  values->clear();
  values->reserve(static_cast<size_t>(x1 - x0 + 1) * static_cast<size_t>(y1 - y0 + 1));
  const int bits = GetBitCount(), colours = GetColorCount();
  const bool firstHigh = flags & kPixelsFirstByteHigh;
  const RGBQUAD* pal = GetPalette();
  for (int y = y0; y <= y1; ++y) {
    const BYTE* row = DibTopDownRow(GetBits(this), m_pDib, y);
    for (int x = x0; x <= x1; ++x) {
      if (bits <= 8) {
        const int i = PaletteIndexAt(row, x, bits);
        // An index beyond the palette is listed as the index itself, even when colours were asked
        // for.
        values->push_back((flags & kPixelsPaletteColour) && i < colours ? static_cast<int>(PaletteValue(pal[i], firstHigh))
                                                                       : i);
      } else if (ListDepth(bits)) {
        values->push_back(static_cast<int>(PackBytes(row + x * (bits / 8), bits / 8, firstHigh)));
      } else {
        // An unsupported depth still gets one value per pixel, so the list keeps its length.
        values->push_back(0);
      }
    }
  }
  return values->empty() ? 0 : 1;
}

int KvtImage::GetPixels(std::vector<int>* values, unsigned flags) const {
  return GetPixelsInRect(0, 0, GetWidth() - 1, GetHeight(this) - 1, values, flags);
}

int KvtImage::SetPixelsInRect(int x0, int y0, int x1, int y1, const std::vector<int>* values, unsigned flags) {
  if (!values || !PixelRectValid(x0, y0, x1, y1)) return 0;
  // One value per pixel; a shorter list is refused.
  if (values->size() < static_cast<size_t>(x1 - x0 + 1) * static_cast<size_t>(y1 - y0 + 1)) return 0;
  const int bits = GetBitCount(), colours = GetColorCount();
  std::map<uint32_t, int> byColour;
  const RGBQUAD* pal = GetPalette();
  // Running from the last entry down lets the lowest index win for a repeated colour. The flag
  // picks red in the high byte; without it blue is there.
  if (bits <= 8)
    for (int i = colours - 1; i >= 0; --i) byColour[PaletteValue(pal[i], !(flags & kPixelsPaletteColour))] = i;
  const bool firstHigh = flags & kPixelsFirstByteHigh;
  size_t k = 0;
  for (int y = y0; y <= y1; ++y) {
    BYTE* row = DibTopDownRow(GetBits(this), m_pDib, y);
    for (int x = x0; x <= x1; ++x, ++k) {
      const uint32_t v = static_cast<uint32_t>((*values)[k]);
      if (bits <= 8) {
        const auto it = byColour.find(v);
        // A colour match comes first, otherwise the low bits serve as the index: at 4 bits an
        // unmatched 0x1F writes 15. With black only at index 15, the value 0 also writes 15.
        const int index = it != byColour.end() ? it->second : static_cast<int>(v & ((1u << bits) - 1));
        if (bits == 1)
          DibSetBit(row, x, index & 1);
        else if (bits == 4)
          DibSetNibble(row, x, index);
        else
          row[x] = static_cast<BYTE>(index);
      } else if (ListDepth(bits)) {
        UnpackBytes(v, row + x * (bits / 8), bits / 8, firstHigh);
      }
    }
  }
  return 1;
}

int KvtImage::SetPixels(const std::vector<int>* values, unsigned flags) {
  return SetPixelsInRect(0, 0, GetWidth() - 1, GetHeight(this) - 1, values, flags);
}

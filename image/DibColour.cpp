// Colour models and the carry-bucket histogram equalisation of DIBs.
#include "image/DibColour.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "image/RasterDesc.h"
#include "util/HxColor.h"

// A colour reference holds red in its lowest byte, then green, then blue; the channels are passed
// on as 0..1.
double* ColorToHsv(double* hsv, COLORREF colour) {
  RgbToHsv((colour & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0, ((colour >> 16) & 0xFF) / 255.0, &hsv[0],
           &hsv[1], &hsv[2]);
  return hsv;
}

void RgbToHsv(double red, double green, double blue, double* hue, double* saturation, double* value) {
  HxRgbToHsv(red, green, blue, *hue, *saturation, *value);
}

void HsvToRgb(double hue, double saturation, double value, double* red, double* green, double* blue) {
  HxHsvToRgb(hue, saturation, value, *red, *green, *blue);
}

BYTE UnitToByte(double x) {
  // The range is tested on the double, because converting a value a BYTE can't hold is undefined.
  // 0.5 gives trunc(128.0) = 128.
  const double n = std::trunc(x * 255.0 + 0.5);
  if (!(n >= 1)) return 0;  // NaN too
  return n >= 255 ? 255 : static_cast<BYTE>(n);
}

int HsvToBytes(const double* hsv, BYTE* red, BYTE* green, BYTE* blue, double gamma) {
  double r = 0, g = 0, b = 0;
  // Gamma acts on the value alone, so hue and saturation go through as given; 1.0 changes nothing.
  HsvToRgb(hsv[0], hsv[1], std::pow(hsv[2], gamma), &r, &g, &b);
  if (red) *red = UnitToByte(r);
  if (green) *green = UnitToByte(g);
  if (blue) *blue = UnitToByte(b);
  return 1;
}

int EqualizeDib(BITMAPINFOHEADER* dib) {
  // The size must be exactly 40 because the palette and pixels are addressed from dib + 1.
  // Top-down images, with a negative height, are refused too.
  if (!dib || dib->biSize != sizeof(BITMAPINFOHEADER) || dib->biWidth <= 0 || dib->biHeight <= 0) return 0;
  const int bits = dib->biBitCount;
  if (bits != 8 && bits != 24) return 0;
  const int channels = bits / 8;
  const int w = dib->biWidth, h = dib->biHeight;
  const uint32_t rowBytes = DibRowBytes(static_cast<uint64_t>(w) * bits);
  BYTE* pixels = reinterpret_cast<BYTE*>(dib + 1) + 4ull * DibColorCount(dib);
  // The + 1 keeps the divisor above zero for images under 256 pixels. It also makes the bucket
  // larger than a 256th of the image, so the level can't pass 255. For 640 x 480 it is 307200 /
  // 256 + 1 = 1201.
  const uint64_t bucket = static_cast<uint64_t>(w) * static_cast<uint64_t>(h) / 256 + 1;
  for (int c = 0; c < channels; ++c) {
    // Each channel gets its own histogram and map. The counting ends before the first pixel is
    // rewritten, so the map rests on the original values.
    uint64_t histogram[256] = {};
    for (int y = 0; y < h; ++y) {
      const BYTE* row = pixels + static_cast<size_t>(y) * rowBytes;
      for (int x = 0; x < w; ++x) ++histogram[row[x * channels + c]];
    }
    BYTE map[256];
    uint64_t carry = 0, level = 0;
    for (int v = 0; v < 256; ++v) {
      carry += histogram[v];
      // level is the pixels counted so far divided by the bucket, with the remainder carried on to
      // the next value. If all 307200 pixels share one value, the levels below it map to 0 and it
      // maps to 307200 / 1201 = 255.
      level += carry / bucket;
      carry %= bucket;
      map[v] = static_cast<BYTE>(level > 255 ? 255 : level);
    }
    for (int y = 0; y < h; ++y) {
      BYTE* row = pixels + static_cast<size_t>(y) * rowBytes;
      for (int x = 0; x < w; ++x) row[x * channels + c] = map[row[x * channels + c]];
    }
  }
  return 1;
}

void ColourToCmyk(COLORREF colour, double power, double cmyk[4]) {
  // The power is applied to red, green and blue before the conversion, whereas CmykToColour
  // applies its power to the four inks.
  auto unit = [power](unsigned byte) { return std::pow(byte / 255.0, power); };
  HxRgbToCmyk(unit(colour & 0xFF), unit((colour >> 8) & 0xFF), unit((colour >> 16) & 0xFF), cmyk[0], cmyk[1],
              cmyk[2], cmyk[3]);
}

COLORREF CmykToColour(const double cmyk[4], double power) {
  double r = 0, g = 0, b = 0;
  HxCmykToRgb(std::pow(cmyk[0], power), std::pow(cmyk[1], power), std::pow(cmyk[2], power),
              std::pow(cmyk[3], power), r, g, b);
  return RGB(UnitToByte(r), UnitToByte(g), UnitToByte(b));
}

void BlendUnits(const double* a, const double* b, double t, int n, double* out) {
  // Each component is read before it is written, so out may be a or b itself. t is not limited:
  // values outside 0..1 extrapolate.
  for (int i = 0; i < n; ++i) out[i] = a[i] + (b[i] - a[i]) * t;
}

void AddUnitsClamped(const double* a, const double* b, int n, double* out) {
  // Only the upper end is held; a negative sum passes through.
  for (int i = 0; i < n; ++i) out[i] = std::fmin(1.0, a[i] + b[i]);
}

void BlendHsv(const double a[3], const double b[3], double t, bool throughRed, double out[3]) {
  double span = b[0] - a[0];
  // Going the other way round shortens the span by a full turn: hues 0.1 to 0.9 have span 0.8,
  // which becomes -0.2, so halfway lies 0.0 instead of 0.5. Equal hues get a span of 1, a whole
  // turn.
  if (throughRed) span += span > 0 ? -1.0 : 1.0;
  double hue = a[0] + span * t;
  // Wraps the hue into the circle, so -0.1 becomes 0.9 and 1.0 becomes 0.
  hue -= std::floor(hue);
  BlendUnits(a + 1, b + 1, t, 2, out + 1);
  out[0] = hue;
}

COLORREF GreyOfColour(COLORREF colour) {
  // The weights add up to 100, so white stays 255 and the byte can't overflow. The division
  // truncates: pure red gives 7650 / 100 = 76.
  const unsigned grey = ((colour & 0xFF) * 30 + ((colour >> 8) & 0xFF) * 59 + ((colour >> 16) & 0xFF) * 11) / 100;
  const BYTE g = static_cast<BYTE>(grey);
  return RGB(g, g, g);
}

namespace {

// The pixels of a 24-bit DIB with a 40-byte header, or null.
BYTE* Dib24Pixels(BITMAPINFOHEADER* dib, uint32_t* rowBytes) {
  // Unlike EqualizeDib this accepts negative heights, so the callers take the absolute value
  // before they count rows. The row size is written only on success.
  if (!dib || dib->biSize != sizeof(BITMAPINFOHEADER) || dib->biWidth <= 0 || dib->biHeight == 0 ||
      dib->biBitCount != 24)
    return nullptr;
  *rowBytes = DibRowBytes(static_cast<uint64_t>(dib->biWidth) * 24);
  return reinterpret_cast<BYTE*>(dib + 1) + 4ull * DibColorCount(dib);
}

// Where along a side of n pixels pixel i lies, 0..1.
double Along(int i, int n) { return n > 1 ? static_cast<double>(i) / (n - 1) : 0.0; }

void PutUnitRgb(BYTE* px, const double rgb[3]) {
  // Stored pixels run blue, green, red, the reverse of the unit array.
  px[0] = UnitToByte(rgb[2]);
  px[1] = UnitToByte(rgb[1]);
  px[2] = UnitToByte(rgb[0]);
}

void UnitRgb(COLORREF c, double rgb[3]) {
  rgb[0] = (c & 0xFF) / 255.0;
  rgb[1] = ((c >> 8) & 0xFF) / 255.0;
  rgb[2] = ((c >> 16) & 0xFF) / 255.0;
}

}  // namespace

int FillDibGradient(BITMAPINFOHEADER* dib, COLORREF from, COLORREF to) {
  uint32_t rowBytes = 0;
  BYTE* pixels = Dib24Pixels(dib, &rowBytes);
  if (!pixels) return 0;
  const int w = dib->biWidth, h = dib->biHeight < 0 ? -dib->biHeight : dib->biHeight;
  double a[3], b[3], hsv[3];
  ColorToHsv(a, from);
  ColorToHsv(b, to);
  for (int x = 0; x < w; ++x) {
    // Only the first stored row is computed. Colour depends on the column alone, so the copies
    // below are right for either row order.
    BlendHsv(a, b, Along(x, w), false, hsv);
    HsvToBytes(hsv, &pixels[3 * x + 2], &pixels[3 * x + 1], &pixels[3 * x], 1.0);
  }
  for (int y = 1; y < h; ++y) std::memcpy(pixels + static_cast<size_t>(y) * rowBytes, pixels, 3ull * w);
  return 1;
}

int FillDibFourCorners(BITMAPINFOHEADER* dib, const COLORREF corners[4], int type) {
  // The type is checked before any pixel is touched, so the branches below can treat whatever is
  // left over as 11 or 12.
  if (type != 1 && type != 2 && type != 3 && type != 11 && type != 12) return 0;
  uint32_t rowBytes = 0;
  BYTE* pixels = Dib24Pixels(dib, &rowBytes);
  if (!pixels) return 0;
  const int w = dib->biWidth, h = dib->biHeight < 0 ? -dib->biHeight : dib->biHeight;
  const bool topDown = dib->biHeight < 0;
  double c[4][4];  // each corner in the type's model
  for (int i = 0; i < 4; ++i) {
    if (type == 1) ColorToHsv(c[i], corners[i]);
    else if (type == 2 || type == 11) ColourToCmyk(corners[i], 1.0, c[i]);
    else UnitRgb(corners[i], c[i]);
  }
  // CMYK types carry four components, the others three; n later also picks how the pixel is
  // converted back.
  const int n = type == 2 || type == 11 ? 4 : 3;
  for (int y = 0; y < h; ++y) {
    const double ty = Along(y, h);
    // y counts from the top of the picture, so a bottom-up image starts at its last stored row.
    BYTE* row = pixels + static_cast<size_t>(topDown ? y : h - 1 - y) * rowBytes;
    double left[4], right[4], down[4];
    if (type == 1) {
      // Corners 0 and 2 form the left edge, 1 and 3 the right; each row then blends between its
      // two edge colours.
      BlendHsv(c[0], c[2], ty, false, left);
      BlendHsv(c[1], c[3], ty, false, right);
    } else {
      BlendUnits(c[0], c[2], ty, n, left);
      BlendUnits(c[1], c[3], ty, n, right);
    }
    BlendUnits(c[0], c[2], ty, n, down);
    for (int x = 0; x < w; ++x) {
      const double tx = Along(x, w);
      double v[4], across[4];
      if (type == 1) BlendHsv(left, right, tx, false, v);
      else if (type == 2 || type == 3) BlendUnits(left, right, tx, n, v);
      else {
        // Types 11 and 12 use only the first three corners; the fourth has no influence. With inks
        // of 0.6 across and 0.7 down, type 11 holds the sum at 1.
        BlendUnits(c[0], c[1], tx, n, across);
        AddUnitsClamped(across, down, n, v);
        // The mean replaces the sum just computed, so clamping plays no part in type 12.
        if (type == 12)
          for (int k = 0; k < 3; ++k) v[k] = across[k] / 2 + down[k] / 2;
      }
      BYTE* px = row + 3 * x;
      if (type == 1) {
        HsvToBytes(v, &px[2], &px[1], &px[0], 1.0);
      } else if (n == 4) {
        const COLORREF rgb = CmykToColour(v, 1.0);
        px[0] = static_cast<BYTE>((rgb >> 16) & 0xFF);
        px[1] = static_cast<BYTE>((rgb >> 8) & 0xFF);
        px[2] = static_cast<BYTE>(rgb & 0xFF);
      } else {
        PutUnitRgb(px, v);
      }
    }
  }
  return 1;
}

// Colour models and the carry-bucket histogram equalisation of DIBs.
#include "image/DibColour.h"

#include <cmath>
#include <cstdint>

#include "image/RasterDesc.h"
#include "util/HxColor.h"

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
  const double n = std::trunc(x * 255.0 + 0.5);
  if (!(n >= 1)) return 0;  // NaN too
  return n >= 255 ? 255 : static_cast<BYTE>(n);
}

int HsvToBytes(const double* hsv, BYTE* red, BYTE* green, BYTE* blue, double gamma) {
  double r = 0, g = 0, b = 0;
  HsvToRgb(hsv[0], hsv[1], std::pow(hsv[2], gamma), &r, &g, &b);
  if (red) *red = UnitToByte(r);
  if (green) *green = UnitToByte(g);
  if (blue) *blue = UnitToByte(b);
  return 1;
}

int EqualizeDib(BITMAPINFOHEADER* dib) {
  if (!dib || dib->biSize != sizeof(BITMAPINFOHEADER) || dib->biWidth <= 0 || dib->biHeight <= 0) return 0;
  const int bits = dib->biBitCount;
  if (bits != 8 && bits != 24) return 0;
  const int channels = bits / 8;
  const int w = dib->biWidth, h = dib->biHeight;
  const uint32_t rowBytes = DibRowBytes(static_cast<uint64_t>(w) * bits);
  BYTE* pixels = reinterpret_cast<BYTE*>(dib + 1) + 4ull * DibColorCount(dib);
  const uint64_t bucket = static_cast<uint64_t>(w) * static_cast<uint64_t>(h) / 256 + 1;
  for (int c = 0; c < channels; ++c) {
    uint64_t histogram[256] = {};
    for (int y = 0; y < h; ++y) {
      const BYTE* row = pixels + static_cast<size_t>(y) * rowBytes;
      for (int x = 0; x < w; ++x) ++histogram[row[x * channels + c]];
    }
    BYTE map[256];
    uint64_t carry = 0, level = 0;
    for (int v = 0; v < 256; ++v) {
      carry += histogram[v];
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

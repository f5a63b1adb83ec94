// The judge of where a web layer was drawn: a sub-pixel shift estimate
// (Lucas-Kanade on lightly blurred grey pictures, iterated) in every window
// of a grid, between our picture and the one GDAL made of the same answer.
// Windows without texture in both directions are left out.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "image/KvtImage.h"
#include "platform/win/WinTypes.h"

namespace shiftoracle {

struct Grey {
  int w = 0, h = 0;
  std::vector<float> v;
  float At(int x, int y) const { return v[static_cast<size_t>(std::clamp(y, 0, h - 1)) * w + std::clamp(x, 0, w - 1)]; }
  float Sample(double x, double y) const {
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    const float fx = static_cast<float>(x - ix), fy = static_cast<float>(y - iy);
    return (1 - fy) * ((1 - fx) * At(ix, iy) + fx * At(ix + 1, iy)) + fy * ((1 - fx) * At(ix, iy + 1) + fx * At(ix + 1, iy + 1));
  }
};

inline float Luma(COLORREF c) { return 0.299f * GetRValue(c) + 0.587f * GetGValue(c) + 0.114f * GetBValue(c); }

// pixel(x, y) gives the colour of each pixel of a w x h picture.
template <class Pixel>
Grey GreyOf(int w, int h, const Pixel& pixel) {
  Grey g;
  g.w = w, g.h = h;
  g.v.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) g.v[static_cast<size_t>(y) * w + x] = Luma(pixel(x, y));
  return g;
}

// Pixel (x, y) from the top of a loaded picture (GDAL's answer), 8-bit with a palette or 24/32-bit.
inline COLORREF ImagePixel(const KvtImage& image, int x, int y) {
  const BITMAPINFOHEADER* dib = KvtImage::GetDib(&image);
  const int h = std::abs(dib->biHeight), bytes = dib->biBitCount / 8;
  const BYTE* row = KvtImage::GetBits(&image) +
                    static_cast<size_t>(dib->biHeight > 0 ? h - 1 - y : y) * KvtImage::GetRowBytes(&image);
  if (bytes == 1) {
    const RGBQUAD& q = image.GetPalette()[row[x]];
    return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
  }
  const BYTE* p = row + static_cast<size_t>(x) * bytes;
  return RGB(p[2], p[1], p[0]);
}

// A loaded picture (GDAL's answer), pixel (x, y) from the top.
inline Grey GreyOf(const KvtImage& image) {
  const BITMAPINFOHEADER* dib = KvtImage::GetDib(&image);
  return GreyOf(dib->biWidth, std::abs(dib->biHeight), [&](int x, int y) { return ImagePixel(image, x, y); });
}

inline Grey Blurred(const Grey& in, int radius) {
  Grey a = in, b = in;
  for (int pass = 0; pass < 2; ++pass) {
    for (int y = 0; y < in.h; ++y)
      for (int x = 0; x < in.w; ++x) {
        float s = 0;
        for (int k = -radius; k <= radius; ++k) s += a.At(x + k, y);
        b.v[static_cast<size_t>(y) * in.w + x] = s / (2 * radius + 1);
      }
    for (int y = 0; y < in.h; ++y)
      for (int x = 0; x < in.w; ++x) {
        float s = 0;
        for (int k = -radius; k <= radius; ++k) s += b.At(x, y + k);
        a.v[static_cast<size_t>(y) * in.w + x] = s / (2 * radius + 1);
      }
  }
  return a;
}

struct Shifts {
  int windows = 0;
  double mean = 0;   // mean length of the window shifts (pixels)
  double worst = 0;  // the longest
  double meanX = 0, meanY = 0;
  std::string Text() const {
    return std::to_string(windows) + " windows, mean " + std::to_string(mean) + " px (x " + std::to_string(meanX) +
           ", y " + std::to_string(meanY) + "), worst " + std::to_string(worst) + " px";
  }
};

// The shift of `theirs` against `ours` in windows of `side` pixels, `margin`
// pixels kept from the picture's edges.
inline Shifts EstimateShifts(const Grey& oursIn, const Grey& theirsIn, int side = 40, int margin = 6) {
  const Grey ours = Blurred(oursIn, 1), theirs = Blurred(theirsIn, 1);
  Shifts out;
  for (int y0 = margin; y0 + side <= ours.h - margin; y0 += side)
    for (int x0 = margin; x0 + side <= ours.w - margin; x0 += side) {
      double dx = 0, dy = 0;
      bool usable = true;
      for (int it = 0; it < 8 && usable; ++it) {
        double a = 0, b = 0, c = 0, ex = 0, ey = 0;
        for (int y = y0; y < y0 + side; ++y)
          for (int x = x0; x < x0 + side; ++x) {
            const double px = x + dx, py = y + dy;
            const double gx = (theirs.Sample(px + 1, py) - theirs.Sample(px - 1, py)) / 2;
            const double gy = (theirs.Sample(px, py + 1) - theirs.Sample(px, py - 1)) / 2;
            const double e = theirs.Sample(px, py) - ours.At(x, y);
            a += gx * gx, b += gx * gy, c += gy * gy, ex += gx * e, ey += gy * e;
          }
        const double det = a * c - b * b, trace = a + c;
        // Texture in both directions: the smaller eigenvalue well above nothing.
        const double small = trace / 2 - std::sqrt(std::max(0.0, trace * trace / 4 - det));
        if (small < side * side * 2.0) {
          usable = false;
          break;
        }
        const double sx = -(c * ex - b * ey) / det, sy = -(a * ey - b * ex) / det;
        dx += sx, dy += sy;
        if (std::hypot(sx, sy) < 1e-3) break;
      }
      if (!usable) continue;
      const double length = std::hypot(dx, dy);
      ++out.windows;
      out.mean += length;
      out.meanX += dx, out.meanY += dy;
      out.worst = std::max(out.worst, length);
    }
  if (out.windows) out.mean /= out.windows, out.meanX /= out.windows, out.meanY /= out.windows;
  return out;
}

}  // namespace shiftoracle

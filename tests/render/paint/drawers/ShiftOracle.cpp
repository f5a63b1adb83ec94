// The shift judge, compiled as the libraries are in the checked build (see
// the folder's CMakeLists.txt): its sums run over every pixel of every
// window several times for each picture it judges.
#include "ShiftOracle.h"

#include <algorithm>
#include <cmath>

namespace shiftoracle {

namespace {

// The value at (x, y), the nearest edge pixel's off the picture.
float At(const Grey& g, int x, int y) {
  return g.v[static_cast<size_t>(std::clamp(y, 0, g.h - 1)) * g.w + std::clamp(x, 0, g.w - 1)];
}

// The value at (x, y) between the pixels' centres, bilinear.
float Sample(const Grey& g, double x, double y) {
  const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
  const float fx = static_cast<float>(x - ix), fy = static_cast<float>(y - iy);
  return (1 - fy) * ((1 - fx) * At(g, ix, iy) + fx * At(g, ix + 1, iy)) +
         fy * ((1 - fx) * At(g, ix, iy + 1) + fx * At(g, ix + 1, iy + 1));
}

// The picture under a box blur of the given radius, twice over.
Grey Blurred(const Grey& in, int radius) {
  Grey a = in, b = in;
  for (int pass = 0; pass < 2; ++pass) {
    for (int y = 0; y < in.h; ++y)
      for (int x = 0; x < in.w; ++x) {
        float s = 0;
        for (int k = -radius; k <= radius; ++k) s += At(a, x + k, y);
        b.v[static_cast<size_t>(y) * in.w + x] = s / (2 * radius + 1);
      }
    for (int y = 0; y < in.h; ++y)
      for (int x = 0; x < in.w; ++x) {
        float s = 0;
        for (int k = -radius; k <= radius; ++k) s += At(b, x, y + k);
        a.v[static_cast<size_t>(y) * in.w + x] = s / (2 * radius + 1);
      }
  }
  return a;
}

}  // namespace

COLORREF ImagePixel(const KvtImage& image, int x, int y) {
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

Grey GreyOf(const KvtImage& image) {
  const BITMAPINFOHEADER* dib = KvtImage::GetDib(&image);
  return GreyOf(dib->biWidth, std::abs(dib->biHeight), [&](int x, int y) { return ImagePixel(image, x, y); });
}

Shifts EstimateShifts(const Grey& oursIn, const Grey& theirsIn, int side, int margin) {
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
            const double gx = (Sample(theirs, px + 1, py) - Sample(theirs, px - 1, py)) / 2;
            const double gy = (Sample(theirs, px, py + 1) - Sample(theirs, px, py - 1)) / 2;
            const double e = Sample(theirs, px, py) - At(ours, x, y);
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

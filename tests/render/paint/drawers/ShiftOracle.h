// The judge of where a web layer was drawn: a sub-pixel shift estimate
// (Lucas-Kanade on lightly blurred grey pictures, iterated) in every window
// of a grid, between our picture and the one GDAL made of the same answer.
// Windows without texture in both directions are left out.
#pragma once

#include <string>
#include <vector>

#include "image/KvtImage.h"
#include "platform/win/WinTypes.h"

namespace shiftoracle {

// A grey picture, row after row from the top.
struct Grey {
  int w = 0, h = 0;
  std::vector<float> v;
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
COLORREF ImagePixel(const KvtImage& image, int x, int y);

// A loaded picture (GDAL's answer), pixel (x, y) from the top.
Grey GreyOf(const KvtImage& image);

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
Shifts EstimateShifts(const Grey& oursIn, const Grey& theirsIn, int side = 40, int margin = 6);

}  // namespace shiftoracle

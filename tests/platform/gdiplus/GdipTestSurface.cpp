// The test surface's pixel reads, compiled as the libraries are in the
// checked build (see the folder's CMakeLists.txt): the string tests read
// every pixel of every case. They write through a pointer: the vector's own
// inline functions are shared with the files compiled without optimisation.
#include "GdipTestSurface.h"

std::vector<uint32_t> PixelsOf(const GdipTestSurface& s, int w, int h) {
  std::vector<uint32_t> out(size_t(w) * size_t(h));
  uint32_t* o = out.data();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) *o++ = s.At(x, y);
  return out;
}

std::vector<Gdiplus::ARGB> PixelsOf(const Gdiplus::Bitmap& picture) {
  const int w = int(picture.GetWidth()), h = int(picture.GetHeight());
  std::vector<Gdiplus::ARGB> out(size_t(w) * size_t(h));
  Gdiplus::ARGB* o = out.data();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Gdiplus::Color px;
      picture.GetPixel(x, y, &px);
      *o++ = px.GetValue();
    }
  return out;
}

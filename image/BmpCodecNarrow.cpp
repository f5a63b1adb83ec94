// Narrow-path forms of the BMP entry points.
#include "image/BmpCodec.h"

#include "util/HxEncoding.h"

#include <cstring>
#include <string>

int LoadBmpFileA(const char* path, RASTERDESC* desc) {
  if (!path) {
    // The wide loader isn't reached without a path, so the descriptor is zeroed here and the
    // caller finds no stale fields in it. When both arguments are null, the missing descriptor
    // decides the code.
    if (desc) std::memset(desc, 0, sizeof(*desc));
    return desc ? RASTER_EOPEN : RASTER_EBADDESC;
  }
  // The string must outlive the call, since the loader gets only a pointer into it.
  const std::u16string wide = HxNarrowToCString(path);
  return LoadBmpFile(wide.c_str(), desc);
}

int ReadBmpInfoA(const char* path, BITMAPINFOHEADER* header) {
  if (!path) return RASTER_EOPEN;
  const std::u16string wide = HxNarrowToCString(path);
  return ReadBmpInfo(wide.c_str(), header);
}

int ReadBmpPaletteA(const char* path, RGBQUAD* palette) {
  if (!path) return RASTER_EOPEN;
  const std::u16string wide = HxNarrowToCString(path);
  return ReadBmpPalette(wide.c_str(), palette);
}

int SaveBmpFileA(const char* path, RASTERDESC* desc, int rle) {
  if (!path) return RASTER_ECREATE;
  const std::u16string wide = HxNarrowToCString(path);
  return SaveBmpFile(wide.c_str(), desc, rle);
}

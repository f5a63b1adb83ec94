/*
 * Picks the image driver for a path and runs its decoder, giving null if that driver has none.
 */
#include "image/RasterLoad.h"

#include <string>

#include "image/ImageDrivers.h"

BITMAPINFOHEADER* LoadImageByExtension(const char16_t* path) {
  if (!path) return nullptr;
  const ImageDriver* driver = ImageDriverOfFile(path);
  return driver && driver->decode ? driver->decode(path) : nullptr;
}

#include "image/PngGlobalBlock.h"

#include <vector>

#include "image/PngCodec.h"
#include "image/RasterIo.h"

int SavePngToMemory(void** block, const BITMAPINFOHEADER* dib, int option, uint32_t transparency,
                    RasterProgress progress) {
  // A descriptor refused leaves the block as it was.
  RASTERDESC d;
  RasterDescFromDib(dib, &d);
  if (const int rc = RasterCheckDescAny(&d)) return rc;
  if (!block) return RASTER_ENOMEM;
  *block = nullptr;
  std::vector<uint8_t> bytes;
  if (const int rc = SavePngToBytes(bytes, dib, option, transparency, progress)) return rc;
  return RasterBytesToGlobal(bytes, block);
}

int SavePngDescToMemory(void** block, RASTERDESC* desc, int option, uint32_t transparency) {
  if (const int rc = RasterCheckDescAny(desc)) return rc;
  if (!block) return RASTER_ENOMEM;
  *block = nullptr;
  std::vector<uint8_t> bytes;
  if (const int rc = SavePngDescToBytes(bytes, desc, option, transparency)) return rc;
  return RasterBytesToGlobal(bytes, block);
}

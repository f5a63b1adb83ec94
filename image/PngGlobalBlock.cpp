/*
 * Encodes a picture into a byte vector and hands it over as a global block. The entries share one
 * order: check the descriptor, then the output pointer, null *block, encode, and build the block
 * only after the encoder succeeded. A failed encode therefore leaves the caller with null rather
 * than half a picture.
 */
#include "image/PngGlobalBlock.h"

#include <vector>

#include "image/PngCodec.h"
#include "image/RasterIo.h"

int SavePngToMemory(void** block, const BITMAPINFOHEADER* dib, int option, uint32_t transparency,
                    RasterProgress progress) {
  // A descriptor refused leaves the block as it was.
  RASTERDESC d;
  // This descriptor only serves the check; the encoder gets dib itself.
  RasterDescFromDib(dib, &d);
  if (const int rc = RasterCheckDescAny(&d)) return rc;
  if (!block) return RASTER_ENOMEM;
  *block = nullptr;
  std::vector<uint8_t> bytes;
  if (const int rc = SavePngToBytes(bytes, dib, option, transparency, progress)) return rc;
  return RasterBytesToGlobal(bytes, block);
}

namespace {

// The descriptor checked, the block cleared, then the bytes `encode` gives in a new block.
template <class Encode>
int PngDescToGlobal(void** block, RASTERDESC* desc, Encode encode) {
  if (const int rc = RasterCheckDescAny(desc)) return rc;
  if (!block) return RASTER_ENOMEM;
  *block = nullptr;
  std::vector<uint8_t> bytes;
  if (const int rc = encode(bytes)) return rc;
  return RasterBytesToGlobal(bytes, block);
}

}  // namespace

int SavePngDescToMemory(void** block, RASTERDESC* desc, int option, uint32_t transparency) {
  // Capturing by reference holds because PngDescToGlobal calls the lambda before it returns.
  return PngDescToGlobal(block, desc, [&](std::vector<uint8_t>& bytes) {
    return SavePngDescToBytes(bytes, desc, option, transparency);
  });
}

int SavePngDescFlagsToMemory(void** block, RASTERDESC* desc, int option, uint32_t flags, const uint32_t* colour) {
  return PngDescToGlobal(block, desc, [&](std::vector<uint8_t>& bytes) {
    return SavePngDescFlagsToBytes(bytes, desc, option, flags, colour);
  });
}

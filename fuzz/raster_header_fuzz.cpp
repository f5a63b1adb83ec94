// libFuzzer harness of the picture header check: the bytes as a picture in
// memory and in a file. Both readings agree, and a picture whose header is
// read (and small enough to decode here) decodes to that size or not at all.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzSupport.h"
#include "image/BmpCodec.h"
#include "image/JpegCodec.h"
#include "image/PngCodec.h"
#include "image/RasterDesc.h"
#include "image/RasterHeaderSize.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvtfuzz::TempDir();
  const std::u16string path = kvtfuzz::TempFile("picture.bin", data, size);
  int w = 0, h = 0, fw = 0, fh = 0;
  const bool memory = RasterHeaderSize(data, size, &w, &h);
  const bool file = RasterFileHeaderSize(path.c_str(), &fw, &fh);
  if (memory && (!file || fw != w || fh != h)) std::abort();
  if (!memory || w <= 0 || h <= 0) return 0;
  if (static_cast<int64_t>(w) * h > (1 << 22)) return 0;
  RASTERDESC desc{};
  int rc = RASTER_EVARIANT;
  if (size >= 8 && data[0] == 0x89) rc = LoadPngFromMemory(data, size, &desc, nullptr, nullptr);
  else if (size >= 3 && data[0] == 0xFF) rc = LoadJpegFromMemory(data, size, &desc, nullptr);
  else if (size >= 2 && data[0] == 'B') rc = LoadBmpMemory(data, size, &desc);
  if (rc == RASTER_OK && desc.lpHeader &&
      (desc.lpHeader->biWidth != w || std::abs(desc.lpHeader->biHeight) != h))
    std::abort();
  RasterFreeImage(&desc);
  return 0;
}

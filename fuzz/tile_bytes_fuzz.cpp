// libFuzzer harness of the tile pictures: the bytes after the first are a
// tile file decoded as JPEG or PNG (the first byte's bit 0), widened by the
// tile preparation and cropped and enlarged by the bits of the first byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzSupport.h"
#include "web/cjbk/TileBitmaps.h"
#include "web/cjbk/TileCache.h"
#include "web/cjbk/TilePrep.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  kvtfuzz::TempDir();
  const std::u16string path = kvtfuzz::TempFile("tile.bin", data + 1, size - 1);
  uint32_t key = 0;
  TileDib dib = LoadTileDib(path, data[0] & 1, &key);
  if (!dib) return 0;
  if (dib->biWidth > kMaxTileSide || std::abs(dib->biHeight) > kMaxTileSide) std::abort();
  TileDib used = ConvertTileDib(dib, nullptr, nullptr, key);
  if (!used) return 0;
  const int f = 1 + ((data[0] >> 1) & 7);
  const int x = (data[0] & 0x10) ? -10 : used->biWidth / 3;
  BITMAPINFOHEADER* crop = CropScaleTileDib(x, used->biHeight / 4, used->biWidth / 2 + 1, used->biHeight / 2 + 1, f,
                                            used.get());
  if (crop && (crop->biWidth != (used->biWidth / 2 + 1) * f)) std::abort();
  std::free(crop);
  return 0;
}

// libFuzzer harness of the bitmap that fills a layer's mesh grid: the bytes
// are the packed bitmap (header, palette, rows) as CellsFromBitmap takes it.
#include <cstddef>
#include <cstdint>

#include "layer/KvtLayer.h"
#include "layer/mesh/CellsFromBitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KvtLayer layer;
  CellsFromBitmap(layer, data, size);
  return 0;
}

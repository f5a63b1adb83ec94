// Differential harness of the polygon-exact extraction of a layer by an
// area (ExtractByArea, mode 4 with option bit 1): each source polygon's
// pieces inside the area are GEOS's intersection of the two, named after it
// (see GeosLayerFuzz.h for the layers made).
#include <cstddef>
#include <cstdint>

#include "GeosLayerFuzz.h"
#include "layer/ops/WholeLayerOps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return geosfuzz::CutHarness(data, size, false, "extraction by area",
                              [](KvtLayer& L, const std::vector<_FPOINT>& ring, const _FRECT&) {
                                return ExtractByArea(L, ring, 4, 0, 2);
                              });
}

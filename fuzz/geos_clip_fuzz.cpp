// Differential harness of the cut of a layer by a polygon (CutByPolygon):
// each source polygon's pieces inside the ring are GEOS's intersection of
// the two, named after it (see GeosLayerFuzz.h for the layers made).
#include <cstddef>
#include <cstdint>

#include "GeosLayerFuzz.h"
#include "layer/ops/WholeLayerOps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return geosfuzz::CutHarness(data, size, false, "clip", [](KvtLayer& L, const std::vector<_FPOINT>& ring, const _FRECT&) {
    return CutByPolygon(L, ring, 0, 0);
  });
}

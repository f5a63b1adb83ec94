// Differential harness of the rectangle clip of a layer (ClipLayerToRect,
// every polygon clipped on its own): each source polygon's pieces inside
// the rectangle are GEOS's intersection of the two, named after it (see
// GeosLayerFuzz.h for the layers made).
#include <cstddef>
#include <cstdint>

#include "GeosLayerFuzz.h"
#include "layer/ops/WholeLayerOps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return geosfuzz::CutHarness(data, size, true, "rectangle clip",
                              [](KvtLayer& L, const std::vector<_FPOINT>&, const _FRECT& box) {
                                return ClipLayerToRect(L, box, 0, nullptr);
                              });
}

// Differential harness of the clipped extraction of a layer by a rectangle
// (ExtractRect, mode 2): each source polygon's pieces inside the rectangle
// are GEOS's intersection of the two, named after it (see GeosLayerFuzz.h
// for the layers made), from layers whose polygons carry their own rings
// and from arc-node layers whose neighbours share their borders.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "GeosLayerFuzz.h"
#include "layer/ops/WholeLayerOps.h"
#include "layer/topology/Topology.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return geosfuzz::CutHarness(data, size, true, "rectangle extraction",
                              [](KvtLayer& L, const std::vector<_FPOINT>&, const _FRECT& box) {
                                std::unique_ptr<KvtLayer> out(ExtractRect(L, box, 1, 2, nullptr));
                                // The result's nodes, links and sides need no mending.
                                int repairs[5] = {0, 0, 0, 0, 0};
                                if (out) CheckTopology(*out, -1, repairs, nullptr);
                                for (const int r : repairs)
                                  if (r) geosfuzz::Fail("rectangle extraction: topology mended (%d %d %d %d %d)",
                                                        repairs[0], repairs[1], repairs[2], repairs[3], repairs[4]);
                                return out;
                              },
                              true);
}

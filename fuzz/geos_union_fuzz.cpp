// Differential harness of the union of a layer's polygons
// (UnionLayerPolygons, merge mode): the covered pieces are GEOS's union of
// all polygons, in as many polygons (see GeosLayerFuzz.h for the layers
// made).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "GeosLayerFuzz.h"
#include "layer/ops/Union.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace geosfuzz;
  Bytes in{data, size};
  Geos g;
  const Placement at = ReadPlacement(in);
  Scene s = ReadScene(g, in, at, 8, "p");
  if (!s.polygons.empty()) {
    std::map<std::string, GEOSGeometry*> want{{"union", UnionOfScene(g, s)}};
    std::unique_ptr<KvtLayer> out(UnionLayerPolygons(*s.layer, 0, nullptr));
    Judge(g, out.get(), [](int) { return std::string("union"); }, want, AreaTolerance(s, s.area), true, "union");
    FreeAll(g, want);
  }
  FreeScene(g, s);
  return 0;
}

// Differential harness of the pairwise intersection of two polygon layers
// (IntersectPolygons): the pieces named by a polygon of each layer are
// GEOS's intersection of the two (see GeosLayerFuzz.h for the layers made).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "GeosLayerFuzz.h"
#include "layer/ops/PairIntersect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace geosfuzz;
  Bytes in{data, size};
  Geos g;
  const Placement at = ReadPlacement(in);
  Scene a = ReadScene(g, in, at, 5, "a");
  Scene b = ReadScene(g, in, at, 5, "b");
  if (!a.polygons.empty() && !b.polygons.empty()) {
    std::map<std::string, GEOSGeometry*> want;
    for (const SourcePolygon& p : a.polygons)
      for (const SourcePolygon& q : b.polygons) {
        GEOSGeometry* both = GEOSIntersection_r(g.h, p.geom, q.geom);
        if (both && g.Area(both) > 0) want[p.label + " x " + q.label] = both;
        else g.Free(both);
      }
    std::unique_ptr<KvtLayer> out(IntersectPolygons(a.layer.get(), 0, b.layer.get(), 0, 0, nullptr));
    const int second = a.layer->GetDb(KIND_POL)->GetFieldCount();
    Judge(g, out.get(), [&](int i) { return TextOf(*out, 0, i) + " x " + TextOf(*out, second, i); }, want,
          AreaTolerance(a, a.area + b.area), ScenesClear(a, b), "pairwise intersection");
    FreeAll(g, want);
  }
  FreeScene(g, a);
  FreeScene(g, b);
  return 0;
}

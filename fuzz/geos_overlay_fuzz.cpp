// Differential harness of the polygon overlay of two layers
// (OverlayPolygons): every piece, named by the polygons of each layer that
// hold a point of it, is GEOS's intersection of the two, or the part of
// one polygon outside the other layer (see GeosLayerFuzz.h for the layers
// made).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "GeosLayerFuzz.h"
#include "layer/ops/Overlay.h"

namespace {

// The label of the polygon of the scene that holds the point, "-" for none.
std::string Holder(geosfuzz::Geos& g, const geosfuzz::Scene& s, const GEOSGeometry* point) {
  for (const geosfuzz::SourcePolygon& p : s.polygons)
    if (GEOSCovers_r(g.h, p.geom, point) == 1) return p.label;
  return "-";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace geosfuzz;
  Bytes in{data, size};
  Geos g;
  const Placement at = ReadPlacement(in);
  Scene a = ReadScene(g, in, at, 5, "a");
  Scene b = ReadScene(g, in, at, 5, "b");
  if (!a.polygons.empty() && !b.polygons.empty()) {
    GEOSGeometry* allA = UnionOfScene(g, a);
    GEOSGeometry* allB = UnionOfScene(g, b);
    std::map<std::string, GEOSGeometry*> want;
    auto put = [&](const std::string& key, GEOSGeometry* geom) {
      if (geom && g.Area(geom) > 0) want[key] = geom;
      else g.Free(geom);
    };
    for (const SourcePolygon& p : a.polygons) {
      put(p.label + " x -", GEOSDifference_r(g.h, p.geom, allB));
      for (const SourcePolygon& q : b.polygons) put(p.label + " x " + q.label, GEOSIntersection_r(g.h, p.geom, q.geom));
    }
    for (const SourcePolygon& q : b.polygons) put("- x " + q.label, GEOSDifference_r(g.h, q.geom, allA));
    g.Free(allA);
    g.Free(allB);
    KvtLayer* out = OverlayPolygons(a.layer.get(), 0, b.layer.get(), 0, 0, 0, nullptr, nullptr);
    auto keyOf = [&](int i) -> std::string {
      GEOSGeometry* piece = PieceOf(g, *out, i);
      GEOSGeometry* inside = piece ? GEOSPointOnSurface_r(g.h, piece) : nullptr;
      std::string key;
      if (inside) key = Holder(g, a, inside) + " x " + Holder(g, b, inside);
      g.Free(inside);
      g.Free(piece);
      return key == "- x -" ? kNotJudged : key;
    };
    // The overlay builds a polygon on every face of the merged arcs, also
    // where the face lies in no polygon of either layer (a gap that pieces
    // of the two enclose, a hole of both): such a face is a live polygon
    // that names neither layer's polygon (the project overlay gives it no
    // ID), no piece of GEOS's answer. It is only checked for validity.
    Judge(g, out, keyOf, want, AreaTolerance(a, a.area + b.area), ScenesClear(a, b), "overlay");
    FreeAll(g, want);
  }
  FreeScene(g, a);
  FreeScene(g, b);
  return 0;
}

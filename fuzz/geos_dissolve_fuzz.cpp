// Differential harness of the dissolve of a layer by a field
// (DissolveLayerByFields): the polygons of each group become GEOS's union
// of the group, in as many polygons (see GeosLayerFuzz.h for the layers
// made; the group of a polygon is its number modulo 2 or 3).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "GeosLayerFuzz.h"
#include "layer/ops/Dissolve.h"
#include "util/HxConf.h"

// The dissolve is judged against GEOS's exact union: the merge tolerance
// ("PolMergeTh", 2.5 cm by default, within which borders of different
// polygons count as shared, as GEOS's union never counts them) is set to 0
// in a settings file of this run's own. The default's micro-parts (that a
// part smaller than the tolerance keeps its area) are a test's.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string ini = (kvtfuzz::TempDir() / "geos-dissolve.ini").string();
  HxConfSetTarget(HxU16FromUtf8(ini).c_str());
  HxConfWriteDouble(u"KvtLayerImpl", u"PolMergeTh", 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace geosfuzz;
  Bytes in{data, size};
  Geos g;
  const int groups = 2 + in.Next() % 2;
  const Placement at = ReadPlacement(in);
  Scene s = ReadScene(g, in, at, 8, "p");
  if (!s.polygons.empty()) {
    KvtLayer& L = *s.layer;
    KvtDb* table = L.GetDb(KIND_POL);
    table->AddFieldNamed(0, u"group", 0, 8);
    const int field = table->FindField(u"group");
    std::map<std::string, std::vector<GEOSGeometry*>> parts;
    for (int i = 1; i <= L.GetTableCount(KIND_POL); ++i) {
      if (!CoveredPiece(L, i)) continue;
      const std::string name = TextOf(L, NameField(L), i);
      const std::string group = "g" + std::to_string(std::atoi(name.c_str() + 1) % groups);
      table->SetText(field, i, HxU16FromUtf8(group).c_str());
      for (const SourcePolygon& p : s.polygons)
        if (p.label == name) parts[group].push_back(GEOSGeom_clone_r(g.h, p.geom));
    }
    std::map<std::string, GEOSGeometry*> want;
    for (auto& [group, list] : parts) want[group] = g.Union(list);
    std::unique_ptr<KvtLayer> out(DissolveLayerByFields(L, {field}, {}, 0, nullptr));
    const KvtLayer& r = out ? *out : L;  // nothing merged: the layer as it was
    const int f = r.GetDb(KIND_POL)->FindField(u"group");
    Judge(g, &r, [&](int i) { return TextOf(r, f, i); }, want, AreaTolerance(s, s.area), true, "dissolve");
    FreeAll(g, want);
  }
  FreeScene(g, s);
  return 0;
}

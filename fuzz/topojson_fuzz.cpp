// libFuzzer harness of the TopoJSON reader of the sample converter: any
// input gives a layer or a message, and a layer it gives has boundaries that
// name its own arcs. The first byte chooses whether line features are read
// and whether features are picked by name (which leaves unused arcs out).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "layer/KvtLayer.h"
#include "tools/topojson/TopoJsonLayer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kvtfuzz::Input in = kvtfuzz::Split(data, size, 4);
  if (in.mode < 0) return 0;
  const std::string json(reinterpret_cast<const char*>(in.data), in.size);
  KvtLayer layer;
  TopoJsonStats stats;
  std::string error;
  TopoJsonPick pick;
  pick.lines = (in.mode & 1) != 0;
  if (in.mode & 2) pick.names = {"Japan", "Road", ""};
  if (!TopoJsonToLayer(json, "countries", layer, &stats, &error, pick)) {
    if (error.empty()) std::abort();
    return 0;
  }
  const int arcs = layer.GetTableCount(KIND_ARC);
  for (int id = 1; id <= layer.GetTableCount(KIND_POL); ++id) {
    const _POL* p = layer.GetPol(id);
    for (int k = 0; p && k < p->nPBA; ++k)
      if (p->PBA[k] == 0 || std::abs(p->PBA[k]) > arcs) std::abort();
  }
  return 0;
}

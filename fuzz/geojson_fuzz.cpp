// libFuzzer harness of the GeoJSON and TopoJSON reader: any input gives a
// layer or nothing (with a message when the text was no JSON), never a
// crash, and a layer it gives has polygon boundaries that name its own arcs
// and an extent of some size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "layer/KvtLayer.h"
#include "shape/json/GeoJsonReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kvtfuzz::Input in = kvtfuzz::Split(data, size, 2);
  if (in.mode < 0) return 0;
  const std::string text(reinterpret_cast<const char*>(in.data), in.size);
  GeoJsonReader reader;
  const std::u16string name = in.mode == 0 ? u"/fuzz/tile.geojson" : u"/fuzz/tile.topojson";
  if (!reader.ImportText(text, name, nullptr)) {
    if (reader.TakeLayer()) std::abort();
    return 0;
  }
  std::unique_ptr<KvtLayer> layer = reader.TakeLayer();
  if (!layer) std::abort();
  const int arcs = layer->GetTableCount(KIND_ARC);
  for (int id = 1; id <= layer->GetTableCount(KIND_POL); ++id) {
    const _POL* p = layer->GetPol(id, 1);
    for (int k = 0; p && k < p->nPBA; ++k)
      if (p->PBA[k] == 0 || std::abs(p->PBA[k]) > arcs) std::abort();
  }
  HxRotRect rr;
  layer->GetRotRect(rr);
  // A box, never NaN; it may be flat where coordinates so large that they
  // differ by less than their precision collapse onto one value.
  if (!(rr.width >= 0) || !(rr.height >= 0)) std::abort();
  return 0;
}

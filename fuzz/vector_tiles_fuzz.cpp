// libFuzzer harness of the vector-tile themes: the bytes after the first are
// a tile file of the national tile service, read by the GeoJSON reader and
// then given its theme's steps (render keys, field names, calculated and
// linked fields, the annotation angles, the map-sheet frames made into
// polygons). The first byte chooses the theme (modulo 7: road, railway and
// river centre lines, control points, photo points, annotations, map-sheet
// frames) and, by its eighth bit, a ".topojson" file instead of ".geojson".
// Every value of every field of the layer's tables is read back as text.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzOffline.h"
#include "FuzzSupport.h"
#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "web/cjbk/VectorTiles.h"

namespace {

void ReadEveryValue(KvtLayer& layer) {
  for (int kind : {KIND_PNT, KIND_ARC, KIND_POL}) {
    KvtDb* table = layer.GetDb(kind);
    if (!table) continue;
    const int rows = table->GetRecordCount() < 64 ? table->GetRecordCount() : 64;
    for (int row = 1; row <= rows; ++row)
      for (int field = 0; field < table->GetFieldCount(); ++field) table->GetTextString(field, row);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool offline = (kvtfuzz::InstallOfflineServices(kvtfuzz::TempDir()), true);
  (void)offline;
  if (size < 1 || size > (1u << 20)) return 0;
  static const char* const kThemes[] = {"rdcl", "railcl", "rvrcl", "gcp", "pphoto", "anno", "zk25000"};
  const std::string name = std::string("tile-") + kThemes[(data[0] & 0x7F) % 7] +
                           ((data[0] & 0x80) ? ".topojson" : ".geojson");
  const std::u16string path = kvtfuzz::TempFile(name.c_str(), data + 1, size - 1);
  int error = 0;
  std::unique_ptr<KvtLayer> layer = ImportVectorTiles(path.c_str(), nullptr, 0, &error, nullptr);
  if (layer) ReadEveryValue(*layer);
  return 0;
}

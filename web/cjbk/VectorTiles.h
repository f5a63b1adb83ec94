// Vector tiles of the national tile service (GeoJSON or TopoJSON per
// z/x/y, one theme each: road, railway and river centre lines, control
// points, photo points, annotations, map-sheet frames) turned into layers
// whose tables carry the integer render key "@Render" of the "CJVEC" render
// parameters. The import is a free function beside the slot loader of the
// wide-area vector slots; it needs no background-map object.
#pragma once

#include <memory>
#include <string>

class HxProgress;
class KvtDbField;
class KvtLayer;
class KvtWvecSlot;

// The layer of one tile file: the slot loader's own layer files first, then
// ".geojson" and ".topojson" files (any case) through the GeoJSON reader,
// themed by the first word of "rdcl", "railcl", "rvrcl", "gcp", "pphoto",
// "anno", "zk25000" that the whole path holds. Null for anything else.
std::unique_ptr<KvtLayer> ImportVectorTiles(const char16_t* path, const char16_t* password, int theme, int* error,
                                            HxProgress* progress);
// Reads a tile file of the theme into a layer titled `key` (the slot finds
// its entries by title) and files it in the slot, whose cache takes the
// layer. False when the file gave no layer.
bool FileVectorTile(KvtWvecSlot& slot, const std::u16string& file, int theme, const std::u16string& key);
// Renames a field named by a vector-tile property key to its Japanese name
// (the name list is built once, safe from any thread): 1 when renamed.
int RenameVectorTileField(KvtDbField* field);
// The photo library's base address of the "写真" link field (setting
// `PhotoBase` of section "VectorTiles"; empty: no link calculated).
std::u16string VectorTilePhotoBase();

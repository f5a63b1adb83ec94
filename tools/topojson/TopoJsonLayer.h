// Turns a TopoJSON topology into a layer: its arcs become the layer's arcs
// (end points shared as nodes), each polygon ring a polygon whose boundary is
// the ring's signed arc list, holes the polygons' children, and the features'
// "name" property and id a polygon table of two fields, "name" and "id".
#pragma once

#include <string>
#include <string_view>

class KvtLayer;

struct TopoJsonStats {
  int arcs = 0;
  int polygons = 0;  // polygons made, holes included
  int holes = 0;     // hole rings (enclaves hung under their surrounding polygon, or new hole polygons)
  int features = 0;  // polygon features read
};

// Builds the layer from the geometry collection `objectName` of `json` into
// an empty layer, coordinates as the topology gives them (after its
// transform). False with a message for input that is no TopoJSON topology:
// bad JSON, a missing object, an arc index out of range, a position that
// is not two finite numbers, an arc of fewer than two positions.
bool TopoJsonToLayer(std::string_view json, const std::string& objectName, KvtLayer& layer, TopoJsonStats* stats,
                     std::string* error);

// Saves a project holding `layer` (which it takes) with a display mode and
// render parameters titled `title`, every stored time stamp set to
// `fixedTime` (seconds since 1970), to `path`. False with a message.
bool SaveTopoJsonProject(KvtLayer* layer, const std::u16string& title, const std::u16string& path, long long fixedTime,
                         std::string* error);

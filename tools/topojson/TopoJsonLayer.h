// Turns a TopoJSON topology into the layer of the sample's map, read from
// bytes to polygons by the product's reader (shape/json/GeoJsonReader.h):
// its arcs become the layer's arcs (cut at the antimeridian, end points
// shared as nodes), each polygon ring a polygon, run clockwise; features
// filling a hole hang under the polygon around it, any other hole is an
// excluded child; the features' "name" property and id make a polygon table
// of "name", "id", a colour class ("color") and a "label".
// Asked for, line features (LineString, MultiLineString) keep their arcs,
// named in the arc table by the feature's "name" and keyed to the line pen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class KvtLayer;

struct TopoJsonStats {
  int arcs = 0;
  int polygons = 0;  // polygons made, holes included
  int holes = 0;     // polygons under another: enclaves (one or several filling a hole together)
                     // and excluded holes
  int features = 0;  // polygon features read
  int lines = 0;     // line features read
};

// The arc pen (render key) of line features read into a layer.
constexpr int kTopoJsonLinePen = 150;

// Which features of the object a conversion keeps.
struct TopoJsonPick {
  // The names of the features to keep (their "name" property); empty: all.
  // Arcs no kept feature uses are left out.
  std::vector<std::string> names;
  // Line features become arcs of the line pen `kTopoJsonLinePen` (otherwise
  // only polygons are read).
  bool lines = false;
};

// Builds the layer from the geometry collection `objectName` of `json` into
// an empty layer (its frame and tolerance the caller's), coordinates as the
// topology gives them (after its transform), read by the product's TopoJSON
// reader, which decodes the arcs, drops the rings GDAL drops, closes a ring
// that ends short of its start and reads a transform as GDAL does. False with a message for input that is no TopoJSON topology:
// what that reader refuses (bad JSON, a broken cap, a transform that makes a
// coordinate infinite), a missing object, an arc index out of range, an arc
// of fewer than two positions (a position that is not two numbers is left
// out by the reader).
bool TopoJsonToLayer(std::string_view json, const std::string& objectName, KvtLayer& layer, TopoJsonStats* stats,
                     std::string* error, const TopoJsonPick& pick = {});

// A layer of lines drawn over the polygons with a line symbol: its arcs take
// the arc pen `kTopoJsonLinePen`, which names `symbol` (a style id of the
// module's line-symbol library; 0 draws the pen's own line), at the layer
// scale `scaleDenomi` (the symbol's millimetres are true there).
struct TopoJsonLines {
  KvtLayer* layer = nullptr;  // taken by the project
  int symbol = 0;
  double scaleDenomi = 0;
};

// Saves a project holding `layer` (which it takes) with a display mode and
// render parameters titled `title`, every stored time stamp set to
// `fixedTime` (seconds since 1970), to `path`. False with a message.
// `lines`, when given, is a second layer drawn over the first; `scaleBar`
// shows the view's metric scale bar (a regional map's; on a whole-world map
// in degrees a bar would be true only along one parallel).
bool SaveTopoJsonProject(KvtLayer* layer, const std::u16string& title, const std::u16string& path, long long fixedTime,
                         std::string* error, const TopoJsonLines* lines = nullptr, bool scaleBar = false);

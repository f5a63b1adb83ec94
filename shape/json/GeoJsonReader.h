// GeoJsonReader: one GeoJSON FeatureCollection or one TopoJSON Topology
// turned into a new vector layer, the features' properties into the
// attribute tables of the element kinds (arcs, polygons, points).
//
// The document is read in place: the text is held once, checked and indexed
// by simdjson's on-demand parser, and each feature is parsed on its own and
// turned into elements before the next one, so no tree of the whole document
// is ever held beside the layer. The root's "type", "transform" and "crs" are
// looked up first, then its "arcs", then "features" and last "objects",
// wherever they stand; a name given twice counts with its last value.
//
// The order of things matters, because attribute fields are made in the
// order their names first come: a feature's "id" comes first, then its
// "properties" members in document order; TopoJSON objects without a "type"
// and a geometry object's own scalar members go from the last name to the
// first. Every geometry object of a Topology carries the name of the object
// it stands under in "objects" as the text field "@Object" (a path joined by
// "/" for nested collections), so the objects stay apart in the one layer.
//
// The text may carry comments ("//" to the line end and "/* */"), which are
// blanked before the parse; a line of only 0x1A ends it. Numbers: a fraction
// or an exponent gives a real; a whole number of 32 bits signed gives an
// integer, one of 2^31 .. 2^32-1 an unsigned integer, any other whole number
// of 64 bits signed a 64-bit integer, a larger one a real. A field takes the
// kind of the first value that makes it and widens for a later value that
// does not fit (Integer to Integer64, either to Real), never clamping a value;
// fields are nullable, and a record without a value (null or no member) is
// null. Features without a geometry add no element: their number is logged.
//
// Caps, each failing the import with an error text naming it and the place:
// the text at `MaxMB` megabytes of the settings section "GeoJSON" (512),
// nesting at 256 levels, a name-ordered walk at 10,000 members, a
// coordinate that a transform makes infinite or not a number, and what the
// document may build: `MaxCoordinates` positions in all (10,000,000, arcs
// included), `MaxPartPositions` of one line, ring or arc (200,000) and
// `MaxHoles` of one polygon (20,000), each of the section "GeoJSON". A file
// that cannot be found, opened or read fails with a text that says so. Remote paths
// are fetched over http and https only, with the download limits of the
// settings.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "util/HxRecords.h"

namespace simdjson {
struct padded_string;
}
class HxProgress;
class KvtLayer;
class KvtDb;
class RenderParams;

// One attribute value taken from the document.
struct GeoJsonProperty {
  // 1 integer, 2 unsigned integer, 3 real, 4 text, 5 boolean, 6 64-bit integer
  int nType = 0;
  std::u16string strName;
  std::u16string strText;
  int32_t nValue = 0;   // kinds 1 and 5
  uint32_t nUValue = 0;  // kind 2
  int64_t nValue64 = 0;  // kind 6
  double dValue = 0;
};

// A TopoJSON line geometry waiting for its arcs: the group (0 for one line,
// else the MultiLineString's), its properties and its arc indexes as written.
struct TopoLineRecord {
  int nGroup = 0;
  std::vector<GeoJsonProperty> props;
  std::vector<int> arcs;
};

// A TopoJSON polygon geometry: its rings of arc indexes, the first outer.
struct TopoPolygonRecord {
  int nGroup = 0;
  std::vector<GeoJsonProperty> props;
  std::vector<std::vector<int>> rings;
};

// A topology as the reader decodes it, before a layer is made of it: the
// arcs by their index in "arcs" (delta-decoded and transformed; an entry that
// is no list has none), the line and polygon geometries of every object (in
// the order the reader takes the objects, each carrying the text property
// "@Object"), and the names of the members of "objects" that are objects.
struct TopoJsonDocument {
  std::map<int, std::vector<_FPOINT>> arcs;
  std::vector<TopoLineRecord> lines;
  std::vector<TopoPolygonRecord> polygons;
  std::vector<std::string> objects;
};

// The rings of a TopoJSON polygon as GDAL keeps them, by their index in
// `rings`: a ring that gives fewer than four positions once closed is left
// out (an arc of fewer than two positions adds none), and the first ring
// kept is the outer one, the others its holes.
std::vector<size_t> TopoKeptRings(const std::map<int, std::vector<_FPOINT>>& arcs,
                                  const std::vector<std::vector<int>>& rings);

// The first two tokens of the text (separators blank, comma, tab, CR, LF;
// 255 characters looked at) as integers: 1 when both are there and positive.
int ParseIntPair(std::u16string_view text, int out[2]);
// A Leaflet colour text: "#rrggbb" as the colour value 0x00bbggrr, else the
// hexadecimal digits as the value itself; 0 for none.
uint32_t ParseLeafletColor(std::u16string_view text);
// Merges base's point patterns into params (a copy of base when null), names
// it after the layer and makes it the render set of the layer's arcs,
// polygons and points. The result (null when neither was given).
std::unique_ptr<RenderParams> FinishRenderParams(std::unique_ptr<RenderParams> params, RenderParams* base,
                                                 KvtLayer& layer);

// Stores a style text into the record: the field found by name once (its
// index kept in `field`), else appended as a String field; with onlyIfEmpty
// a record that has a text keeps it.
void SetStyleProperty(KvtDb& table, int row, int& field, const char16_t* name, const std::u16string& text,
                      bool onlyIfEmpty);
// Writes the Leaflet-style properties of every live element from the render
// parameters (`params`, else the layer's own of each kind): "_color",
// "_weight", "_opacity", dashes, cap and join of pens; "_fillColor" and
// "_fillOpacity" of brushes; "_markerType", "_iconUrl", "_iconSize" and
// "_iconAnchor" of point patterns. The number of elements written.
int WriteLeafletStyle(KvtLayer& layer, RenderParams* params);

// The layer key an import sets when the document named no CRS (its
// coordinates WGS 84 longitudes and latitudes, RFC 7946).
constexpr const char16_t* kGeoJsonWgs84Key = u"@GEOJSONWGS84";

class GeoJsonReader {
public:
  GeoJsonReader();
  ~GeoJsonReader();
  GeoJsonReader(const GeoJsonReader&) = delete;
  GeoJsonReader& operator=(const GeoJsonReader&) = delete;

  // Reads the file or URL into a new layer: 1 when a layer with at least one
  // element was built, else 0 (the error text says why when the text was
  // no JSON or broke a cap). Called once per reader.
  int Import(const std::u16string& path, HxProgress* progress);
  // The same over bytes already in memory; `path` names the layer.
  int ImportText(std::string_view text, const std::u16string& path, HxProgress* progress);
  // Reads a TopoJSON text into `out` without making a layer of it: 1 when the
  // text was a topology and broke no cap, else 0 with the error text. Called
  // once per reader, instead of an import.
  int ReadTopology(std::string_view text, TopoJsonDocument& out);
  // Builds the topology ReadTopology decoded into `layer` (empty, its frame
  // and point tolerance the caller's), its records as the caller leaves them (a map keeps one
  // object, cuts arcs at the antimeridian), as an import builds its layer:
  // 1, or 0 when nothing was read. With `enclavesUnderHoles` a hole that
  // other features' polygons fill together hangs those polygons under the
  // polygon around it instead of becoming an excluded hole (a map's
  // enclaves: one polygon to an area).
  int BuildTopologyLayer(TopoJsonDocument doc, bool enclavesUnderHoles, KvtLayer& layer);
  // The number of features of the last import that had no geometry (and so
  // added no element).
  int GetSkippedFeatureCount() const { return m_nNoGeometry; }
  // The built layer, handed over; null after a failed import or a second call.
  std::unique_ptr<KvtLayer> TakeLayer();
  const std::u16string& GetErrorText() const { return m_strError; }
  const std::u16string& GetCrsName() const { return m_strCrs; }

  // Appends the positions of decoded arc k (k >= 0 forwards, else arc -k-1
  // backwards), leaving out the shared first position when the list is not
  // empty. The arc's position count, 0 when there is no such arc.
  int AppendArc(int k, std::vector<_FPOINT>& list) const;

  // The property list of a JSON value, by the value rules (exposed for the
  // flattening rule's tests): text of an array or object value.
  static std::u16string FlattenJsonText(std::string_view json);

  // Writes the properties into record `row` of the table: fields found by
  // name without regard to case, else appended (nullable) by the property's
  // kind; an Integer field widens for a value it cannot hold. The nullable
  // fields the list does not name become null in the record.
  static void SetAttributes(KvtDb& table, int row, const std::vector<GeoJsonProperty>& props);

  // ---- render parameters from Leaflet-style properties ("_color", "_weight",
  // "_fillColor", "_markerType", "_iconUrl" ...) of the layer this reader made:
  // pens, brushes and icon patterns keyed by a new "@Render" field of each
  // table. The caller owns what it returns (null when nothing was made and
  // no base was given); base's point patterns are merged in.
  std::unique_ptr<RenderParams> BuildRender(KvtLayer* layer, RenderParams* base);
  // Render keys of a bitmap pattern of the icon (0 when it cannot be had),
  // of a pen and of a brush; equal texts share one entry.
  int MakeIconPattern(const std::u16string& url, const std::u16string& size, const std::u16string& anchor);
  int MakeLinePen(const std::u16string& color, const std::u16string& opacity, const std::u16string& weight,
                  const std::u16string& stroke, const std::u16string& dash, const std::u16string& cap,
                  const std::u16string& join);
  int MakeFillBrush(const std::u16string& color, const std::u16string& opacity);

  struct Impl;

private:
  RenderParams& Render();
  std::map<std::u16string, int> m_iconCache;
  std::map<std::u16string, int> m_fillCache;
  std::map<std::u16string, int> m_lineCache;
  std::unique_ptr<RenderParams> m_render;
  std::u16string m_strPath;

  int ImportPadded(simdjson::padded_string& text, size_t length, const std::u16string& path, HxProgress* progress);
  void BuildTopology(KvtLayer& layer);
  int Finish();

  int m_bTopology = 0;
  _FPOINT m_scale{1, 1, 0};
  _FPOINT m_translate{0, 0, 0};
  bool m_bTransform = false;
  bool m_bRecordsOnly = false;  // ReadTopology: no layer is built
  bool m_bEnclavesUnderHoles = false;
  std::vector<std::string> m_objectNames;
  std::vector<TopoLineRecord> m_lines;
  std::vector<TopoPolygonRecord> m_polygons;
  int m_nLineGroup = 0;
  int m_nPolygonGroup = 0;
  std::map<int, std::vector<_FPOINT>> m_arcs;
  std::unique_ptr<KvtLayer> m_layer;
  std::u16string m_strCrs;
  std::u16string m_strError;
  int m_nNoGeometry = 0;
  bool m_bUsed = false;
};

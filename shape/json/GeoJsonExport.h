// The GeoJSON and TopoJSON exports of a vector layer: its live polygons
// (with their holes), arcs and points and their attribute records, unions as
// Multi geometries. The text is made of fixed fragments; every string is
// escaped for JSON (names and titles too) and cut at 8191 characters, a
// value that begins with "[" is written as it stands only when it is a JSON
// array, and a numeric column without a number writes null, so the files
// are always valid JSON. A cell marked null writes null whatever its type (an
// empty text stays ""); a BOOL cell writes true or false. A file is written under a temporary name and
// renamed into place, so a failed export leaves no half-written file.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class KvtDb;
class KvtLayer;

struct GeoJsonExportOptions {
  GeoJsonExportOptions();  // decimals from `KETA` of section "GeoJSON" (9)
  int nDigits = 9;
  int bArcs = 1;
  int bPolygons = 1;
  int bPoints = 1;
  int bByteOrderMark = 0;
  int bZ = 0;
  int bUnions = 1;
  int bDescription = 0;
  std::string strPositionFormat;  // "[ %.9f, %.9f ]", made per export
};

// An open collection of several layers: the text, written by End.
struct GeoJsonOutput {
  std::string path;  // the file system path
  std::string text;
};

int ExportGeoJson(GeoJsonExportOptions& options, const std::u16string& path, KvtLayer& layer);
std::unique_ptr<GeoJsonOutput> BeginGeoJsonCollection(GeoJsonExportOptions& options, const std::u16string& path,
                                                      int epsgCode);
int AppendGeoJsonLayer(GeoJsonExportOptions& options, GeoJsonOutput& out, KvtLayer& layer, int& counter);
// Writes the tail and the file; 1, or 0 when the file cannot be written.
int EndGeoJsonCollection(GeoJsonOutput& out);

// The exported columns of a table (every field neither hidden from windows
// nor confidential) and their numeric flags (Integer, Integer64, Real,
// Rotation).
void GetExportColumns(const KvtDb& table, std::vector<int>& columns, std::vector<int>& numeric);
// Appends "\"properties\": { ... }," of one record; `owner` gives the
// description and title for the description option.
void WriteGeoJsonProperties(const GeoJsonExportOptions& options, const KvtLayer* owner, KvtDb& table,
                            const std::vector<int>& columns, const std::vector<int>& numeric, int record,
                            std::u16string& text);
// The properties text of one record of the kind's table, in UTF-8.
std::string RecordProperties(const GeoJsonExportOptions& options, KvtLayer& layer, int kind, int record);
// A text as the inside of a JSON string: cut at 8191 characters (not inside a
// surrogate pair), then backslash, quote and controls escaped.
std::u16string SanitizeJsonText(std::u16string_view text);

// The quantised TopoJSON form of the layer with grid steps (sx, sy).
int TopoJsonExport(GeoJsonExportOptions& options, const std::u16string& path, double sx, double sy, KvtLayer& layer);

// Calls fn(members) for every live union of the member kind that has live
// members (the pilot first), in union order.
void ForEachLiveUnion(const KvtLayer& layer, int kind, const std::function<void(const std::vector<int>&)>& fn);

// The texts of the members joined by ", ", each member remembered as written.
std::string JoinMembers(const std::vector<int>& members, const std::function<std::string(int)>& text,
                        std::set<int>& written);

// The members neither written nor in `used` (when given), in order.
std::vector<int> Unwritten(const std::vector<int>& members, const std::set<int>& written, const std::set<int>* used);

// Writes bytes to the path through a temporary name in its folder; false
// when the file cannot be made.
bool WriteFileAtomically(const std::string& path, const std::string& bytes);

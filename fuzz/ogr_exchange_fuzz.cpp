// libFuzzer harness of the exchange readers against GDAL/OGR's reading of the
// same bytes (first byte: entry point): 0 a GeoJSON text, 1 a TopoJSON text,
// 2 a KML document, 3 a dBASE file, 4 a delimited text with its type file
// (the bytes before the first NUL are the ".csvt", the rest the ".csv").
//
// Where both accept the bytes, what they read must agree, or the harness
// aborts (naming what differs):
// - GeoJSON and TopoJSON: the box around every coordinate read (the points'
//   positions and every vertex of the arcs against OGR's envelopes of the
//   features' geometries), within 1e-9 of the coordinates' magnitude; for
//   GeoJSON the number of points too (OGR's points and multi-points' members).
// - KML: the box around every coordinate of the placemarks against OGR's
//   (the KML driver's) envelopes, as above.
// - dBASE and delimited text: the number of records and of fields, the names
//   of the fields made of letters, digits and "_", and every value that both
//   read as a number (within 1e-9 relatively) or both as text (blanks around
//   it aside; logical values and dates are written differently and are not
//   compared as text).
//
// Where one accepts and the other refuses, nothing is a finding: the readers
// differ in what they let through by design (ours read comments in JSON, a
// KML without its namespace, a dBASE file cut short, the code page 932 by
// default; OGR reads a GeoJSON geometry alone, a TopoJSON without "arcs",
// delimited text with other separators). Inputs the two read differently by
// design are left out as well:
// - GeoJSON: unless every "type" names one of the format's and each
//   "geometry" stands in a "Feature" (OGR reads the geometry of an object of
//   another type or of none, we leave it out); JSON with a member name of the format
//   written in other case ("coordInates": OGR finds it, we do not); a
//   position with fewer than two numbers (OGR drops its geometry, we the
//   position); JSON
//   whose coordinates reach 2^63 (OGR's
//   parser gives a whole number beyond 64 bits as the largest 64-bit one).
// - TopoJSON: a geometry of a type the format does not have, or of none (OGR
//   leaves it out, we read its arcs); a position of the topology's arcs with fewer than two numbers
//   (OGR drops the geometries of its arc or takes the missing number as 0, we
//   leave the position out) or more (OGR reads it as 0 0, we its x and y), and
//   likewise a position of "coordinates" (OGR leaves it out); a scale or translation that is not two
//   numbers (OGR leaves the transform out, we take the first two); a line
//   or ring whose arcs do not meet end to start (OGR leaves out each next
//   arc's first position, we keep it); an arc of one position (OGR keeps a
//   line of one point, we make no arc of it).
// - KML: a coordinate tuple whose longitude or latitude is no number is left
//   out by both (it was put at 0 by us before: a finding, mended). Left out
//   of the comparison: coordinates with other characters than those of
//   numbers and separators ("1'6": we read the number at the start, OGR
//   leaves the tuple out) or with a part that is no number (",170,80",
//   "+++135": OGR takes 0 for it); placemarks of a type a Schema declares (KML 2.0's, which OGR does not
//   read) and tracks (gx:Track, which OGR's KML driver does not read).
// - Field names beyond the 255 units a field record holds are compared in
//   those (we keep the name's first 255).
// - dBASE: files whose header does not agree with what follows it
//   (WellFormedDbf): we go by the descriptors and records as they stand, OGR
//   by the header's counts.
// - Delimited text: bytes beyond ASCII (code page 932 for us, UTF-8 or Latin-1
//   for OGR) and NUL bytes; a CR not followed by LF (a line end for OGR, not
//   for us); a quoted value left open at a line's end (run on by OGR); a blank line (no record for
//   OGR, an empty one for us); a quote inside a value (OGR may open a quoted
//   run there); a header line with an empty name (quoted or not) or from
//   which OGR would take another separator than the comma; integer values not
//   written as integers (OGR reads "0.5" in an integer field as 0, we round;
//   in dBASE files too) and real values not written as plain numbers ("2/500":
//   a fraction for us, 2 for OGR).
#include <gdal.h>
#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_json.h>
#include <cpl_vsi.h>
#include <ogr_api.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzOffline.h"
#include "FuzzSupport.h"
#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "layer/KvtLayer.h"
#include "shape/json/GeoJsonReader.h"
#include "shape/kml/KmlReader.h"
#include "util/HxWideText.h"

// GDAL keeps caches of its own (drivers, file handles, projections) for the
// life of the process: they are not leaks of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libgdal.so\nleak:libproj.so\nleak:libgeos\n"; }

namespace {

struct Box {
  double x1 = HUGE_VAL, y1 = HUGE_VAL, x2 = -HUGE_VAL, y2 = -HUGE_VAL;
  bool Empty() const { return x1 > x2; }
  void Add(double x, double y) {
    x1 = std::min(x1, x), y1 = std::min(y1, y), x2 = std::max(x2, x), y2 = std::max(y2, y);
  }
  void Add(const OGREnvelope& e) { Add(e.MinX, e.MinY), Add(e.MaxX, e.MaxY); }
};

// A disagreement: what differs goes to the log before the run ends.
[[noreturn]] void Finding(const std::string& what) {
  std::fprintf(stderr, "ogr_exchange finding: %s\n", what.c_str());
  std::abort();
}

std::string BoxText(const Box& b) {
  char text[160];
  std::snprintf(text, sizeof text, "[%.17g %.17g, %.17g %.17g]", b.x1, b.y1, b.x2, b.y2);
  return text;
}

bool Near(double a, double b) {
  const double scale = std::max({1.0, std::fabs(a), std::fabs(b)});
  return std::fabs(a - b) <= 1e-9 * scale;
}

bool SameBox(const Box& a, const Box& b) {
  if (a.Empty() || b.Empty()) return a.Empty() == b.Empty();
  return Near(a.x1, b.x1) && Near(a.y1, b.y1) && Near(a.x2, b.x2) && Near(a.y2, b.y2);
}

bool Ascii(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// A field name both readers keep as written: letters, digits and "_" (OGR
// names an empty one "field_N" and changes others to make them unique).
bool PlainName(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// The text without the blanks around it.
std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  const size_t first = s.find_first_not_of(" \t");
  return first == std::string::npos ? std::string() : s.substr(first);
}

// What OGR read: every layer's features walked once.
struct OgrRead {
  bool opened = false;
  Box box;
  long points = 0;
  bool finite = true;
};

void CountPoints(OGRGeometryH g, long& points) {
  const OGRwkbGeometryType type = wkbFlatten(OGR_G_GetGeometryType(g));
  if (type == wkbPoint && !OGR_G_IsEmpty(g)) ++points;
  if (type == wkbMultiPoint || type == wkbGeometryCollection)
    for (int i = 0; i < OGR_G_GetGeometryCount(g); ++i) CountPoints(OGR_G_GetGeometryRef(g, i), points);
}

OgrRead OgrFeatures(const std::string& path, const char* driver) {
  OgrRead read;
  const char* drivers[] = {driver, nullptr};
  GDALDatasetH ds = GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, nullptr, nullptr);
  if (!ds) return read;
  read.opened = true;
  for (int l = 0; l < GDALDatasetGetLayerCount(ds); ++l) {
    OGRLayerH layer = GDALDatasetGetLayer(ds, l);
    OGR_L_ResetReading(layer);
    for (OGRFeatureH f; (f = OGR_L_GetNextFeature(layer)) != nullptr; OGR_F_Destroy(f)) {
      OGRGeometryH g = OGR_F_GetGeometryRef(f);
      if (!g || OGR_G_IsEmpty(g)) continue;
      OGREnvelope e;
      OGR_G_GetEnvelope(g, &e);
      if (!std::isfinite(e.MinX) || !std::isfinite(e.MinY) || !std::isfinite(e.MaxX) || !std::isfinite(e.MaxY))
        read.finite = false;
      read.box.Add(e);
      CountPoints(g, read.points);
    }
  }
  GDALClose(ds);
  return read;
}

std::string MemoryFile(const char* name, const uint8_t* data, size_t size) {
  const std::string path = std::string("/vsimem/") + name;
  VSILFILE* f = VSIFileFromMemBuffer(path.c_str(), const_cast<GByte*>(data), size, FALSE);
  if (f) VSIFCloseL(f);
  return path;
}

// The place of the closing quote of the JSON string opening at `at` (the
// text's end when it is not closed).
size_t StringEnd(const std::string& text, size_t at) {
  size_t i = at + 1;
  for (; i < text.size() && text[i] != '"'; ++i)
    if (text[i] == '\\') ++i;
  return i;
}

// An object the two readers take differently by what it holds: (TopoJSON)
// one with "arcs" or "coordinates" of its own but no "type", the root aside:
// we read it as a geometry, OGR leaves it out; (GeoJSON) one with a
// "geometry" whose "type" is not "Feature" or missing: OGR reads its
// geometry, we leave it out.
bool MisreadObject(const std::string& text, bool topo) {
  struct Open {
    bool object = false, type = false, shape = false, geometry = false;
    std::string typeName;
  };
  std::vector<Open> open;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      const size_t start = i;
      i = StringEnd(text, i);
      if (open.empty() || !open.back().object) continue;
      const size_t colon = text.find_first_not_of(" \t\r\n", i + 1);
      if (colon == std::string::npos || text[colon] != ':') continue;
      const std::string key = text.substr(start, i - start + 1);
      if (key == "\"type\"") {
        open.back().type = true;
        const size_t value = text.find_first_not_of(" \t\r\n", colon + 1);
        if (value != std::string::npos && text[value] == '"')
          open.back().typeName = text.substr(value + 1, StringEnd(text, value) - value - 1);
      }
      if (key == "\"arcs\"" || key == "\"coordinates\"") open.back().shape = true;
      if (key == "\"geometry\"") open.back().geometry = true;
    } else if (c == '{' || c == '[') {
      open.emplace_back();
      open.back().object = c == '{';
    } else if ((c == '}' || c == ']') && !open.empty()) {
      const Open done = open.back();
      open.pop_back();
      if (!done.object) continue;
      if (topo && done.shape && !done.type && !open.empty()) return true;
      if (!topo && done.geometry && done.typeName != "Feature") return true;
    }
  }
  return false;
}

// Every "type" of the text names a type of the format, and (GeoJSON) every
// "geometry" stands in a "Feature".
bool PlainFeatures(const std::string& text, bool topo) {
  static const char* const kTypes[] = {"FeatureCollection", "Feature",         "Point",        "MultiPoint",
                                       "LineString",        "MultiLineString", "Polygon",      "MultiPolygon",
                                       "GeometryCollection", "Topology"};
  size_t features = 0, geometries = 0;
  for (size_t at = text.find("\"geometry\""); at != std::string::npos; at = text.find("\"geometry\"", at + 1))
    ++geometries;
  for (size_t at = text.find("\"type\""); at != std::string::npos; at = text.find("\"type\"", at + 1)) {
    size_t v = text.find_first_not_of(" \t\r\n", at + 6);
    if (v == std::string::npos || text[v] != ':') return false;
    v = text.find_first_not_of(" \t\r\n", v + 1);
    if (v == std::string::npos || text[v] != '"') return false;
    const size_t end = text.find('"', v + 1);
    if (end == std::string::npos) return false;
    const std::string value = text.substr(v + 1, end - v - 1);
    if (std::find(std::begin(kTypes), std::end(kTypes), value) == std::end(kTypes)) return false;
    if (value == "Feature") ++features;
  }
  // OGR finds the format's member names without regard to case ("coordInates"),
  // we as they are written.
  static const char* const kNames[] = {"\"type\"", "\"coordinates\"", "\"geometry\"", "\"geometries\"",
                                       "\"features\"", "\"arcs\"", "\"objects\"", "\"transform\"",
                                       "\"scale\"", "\"translate\"", "\"properties\""};
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
  for (const char* name : kNames)
    for (size_t at = lower.find(name); at != std::string::npos; at = lower.find(name, at + 1))
      if (text.compare(at, std::strlen(name), name) != 0) return false;
  if (MisreadObject(text, topo)) return false;
  return topo || features == geometries;
}

// A position of the topology's own "arcs" (a member of the root object) with
// fewer than two numbers: OGR drops the geometries that use its arc or reads
// the missing number as 0, we leave the position out; with more than two (a
// height), or with an array, a text or an object among them: OGR (3.6) reads
// it as 0 0 and leaves it out of the deltas, we read its x and y or leave it
// out.
bool ShortTopologyPosition(const std::string& text) {
  int depth = 0;  // of objects and arrays
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      const size_t start = i;
      i = StringEnd(text, i);
      if (depth != 1 || text.compare(start, i - start + 1, "\"arcs\"") != 0) continue;
      size_t v = text.find_first_not_of(" \t\r\n", i + 1);
      if (v == std::string::npos || text[v] != ':') continue;
      v = text.find_first_not_of(" \t\r\n", v + 1);
      int inner = 0, commas = 0;
      for (size_t k = v; k < text.size(); ++k) {
        if (text[k] == '[') {
          if (++inner == 3) commas = 0;
          if (inner > 3) return true;  // a position holding an array
        } else if ((text[k] == '"' || text[k] == '{') && inner >= 3) {
          return true;  // a position holding a text or an object
        } else if (text[k] == ']') {
          if (inner == 3 && commas != 1) return true;
          if (--inner == 0) break;
        } else if (text[k] == ',' && inner == 3) {
          ++commas;
        }
      }
      continue;
    }
    if (c == '{' || c == '[') ++depth;
    if (c == '}' || c == ']') --depth;
  }
  return false;
}

// A position of "coordinates" with fewer than two numbers, or numbers at
// more than one depth (an array that holds numbers and arrays side by side,
// a multi-point with a member of lines), or a text or object among them:
// OGR drops its geometry, we leave the position out or read the numbers.
// In a topology (`two`) also one with more than two numbers (a height): OGR
// (3.6) leaves the position out, we read its x and y.
bool ShortPosition(const std::string& text, bool two) {
  for (size_t at = text.find("\"coordinates\""); at != std::string::npos; at = text.find("\"coordinates\"", at + 1)) {
    size_t v = text.find_first_not_of(" \t\r\n", at + 13);
    if (v == std::string::npos || text[v] != ':') continue;
    v = text.find_first_not_of(" \t\r\n", v + 1);
    int depth = 0, commas = 0, numberDepth = -1;
    bool inner = false, number = false;
    for (size_t k = v; k != std::string::npos && k < text.size(); ++k) {
      const char c = text[k];
      if (c == '"' || c == '{') return true;  // a text or an object among the positions
      if (c == '[') {
        if (number) return true;
        ++depth, commas = 0, inner = true;
      } else if ((c >= '0' && c <= '9') || c == '-') {
        if (numberDepth >= 0 && numberDepth != depth) return true;
        numberDepth = depth;
        number = true;
      } else if (c == ']') {
        if (!inner && number) return true;
        number = false;
        if (inner && (commas == 0 || (two && commas > 1))) return true;
        inner = false;
        if (--depth <= 0) break;
      } else if (c == ',') {
        ++commas;
      } else if (depth == 0) {
        break;
      }
    }
  }
  return false;
}

// The first and last position of each arc of a topology, as its numbers are
// written (delta-encoded when the topology has a transform).
struct ArcEnds {
  double x1, y1, x2, y2;
};

bool ReadArcEnds(const CPLJSONObject& root, std::vector<ArcEnds>& ends) {
  // Delta-encoded where the transform has a scale or a translation (a
  // "transform" of neither is none, for OGR as for us).
  const CPLJSONObject transform = root.GetObj("transform");
  const bool delta = transform.IsValid() && (transform.GetArray("scale").IsValid() ||
                                             transform.GetArray("translate").IsValid());
  const CPLJSONArray arcs = root.GetArray("arcs");
  if (!arcs.IsValid()) return false;
  for (int i = 0; i < arcs.Size(); ++i) {
    const CPLJSONArray arc = arcs[i].ToArray();
    // An arc of one position: OGR keeps a line of it (one point), we make no arc of it.
    if (!arc.IsValid() || arc.Size() < 2) return false;
    double x = 0, y = 0;
    ArcEnds e{};
    for (int k = 0; k < arc.Size(); ++k) {
      const CPLJSONArray p = arc[k].ToArray();
      if (!p.IsValid() || p.Size() < 2) return false;
      x = delta ? x + p[0].ToDouble() : p[0].ToDouble();
      y = delta ? y + p[1].ToDouble() : p[1].ToDouble();
      if (k == 0) e.x1 = x, e.y1 = y;
    }
    e.x2 = x, e.y2 = y;
    ends.push_back(e);
  }
  return true;
}

// Whether the arcs listed for a line or ring (an array of arc indices, or
// arrays of them) meet end to start; false on an
// index out of range.
bool ArcsMeet(const CPLJSONArray& list, std::vector<ArcEnds>& ends) {
  bool indices = true;
  for (int i = 0; i < list.Size(); ++i) {
    const CPLJSONObject item = list[i];
    if (item.GetType() == CPLJSONObject::Type::Array) {
      indices = false;
      if (!ArcsMeet(item.ToArray(), ends)) return false;
    }
  }
  if (!indices) return true;
  if (list.Size() == 1) {
    const long a = list[0].ToInteger(), ia = a < 0 ? ~a : a;
    if (ia >= static_cast<long>(ends.size())) return false;
  }
  for (int i = 0; i + 1 < list.Size(); ++i) {
    const long a = list[i].ToInteger(), b = list[i + 1].ToInteger();
    const long n = static_cast<long>(ends.size());
    const long ia = a < 0 ? ~a : a, ib = b < 0 ? ~b : b;
    if (ia >= n || ib >= n) return false;
    const ArcEnds& ea = ends[static_cast<size_t>(ia)];
    const ArcEnds& eb = ends[static_cast<size_t>(ib)];
    const double ex = a < 0 ? ea.x1 : ea.x2, ey = a < 0 ? ea.y1 : ea.y2;
    const double sx = b < 0 ? eb.x2 : eb.x1, sy = b < 0 ? eb.y2 : eb.y1;
    if (ex != sx || ey != sy) return false;
  }
  return true;
}

bool ObjectsArcsMeet(const CPLJSONObject& object, std::vector<ArcEnds>& ends, int depth) {
  if (depth > 64) return false;
  for (const CPLJSONObject& child : object.GetChildren()) {
    if (child.GetName() == "arcs" && child.GetType() == CPLJSONObject::Type::Array) {
      if (!ArcsMeet(child.ToArray(), ends)) return false;
    } else if (child.GetType() == CPLJSONObject::Type::Object) {
      if (!ObjectsArcsMeet(child, ends, depth + 1)) return false;
    } else if (child.GetType() == CPLJSONObject::Type::Array) {
      const CPLJSONArray items = child.ToArray();
      for (int i = 0; i < items.Size(); ++i)
        if (items[i].GetType() == CPLJSONObject::Type::Object && !ObjectsArcsMeet(items[i], ends, depth + 1))
          return false;
    }
  }
  return true;
}

// A line or ring of the topology's objects whose arcs do not meet end to
// start (OGR leaves out each next arc's first position, the one it shares
// with the arc before, we keep every position).
bool DisjointArcs(const std::string& text) {
  CPLJSONDocument doc;
  if (!doc.LoadMemory(text)) return true;
  const CPLJSONObject root = doc.GetRoot();
  std::vector<ArcEnds> ends;
  return !ReadArcEnds(root, ends) || !ObjectsArcsMeet(root.GetObj("objects"), ends, 0);
}

// A "scale" or "translate" that is not an array of two numbers: OGR leaves
// the transform out, we take its first two numbers.
bool OddTransform(const std::string& text) {
  for (const char* name : {"\"scale\"", "\"translate\""})
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
      size_t v = text.find_first_not_of(" \t\r\n", at + std::strlen(name));
      if (v == std::string::npos || text[v] != ':') continue;
      v = text.find_first_not_of(" \t\r\n", v + 1);
      if (v == std::string::npos || text[v] != '[') return true;
      const size_t end = text.find(']', v);
      if (end == std::string::npos) return true;
      const std::string inside = text.substr(v + 1, end - v - 1);
      if (std::count(inside.begin(), inside.end(), ',') != 1 ||
          inside.find_first_not_of("0123456789+-.eE, \t\r\n") != std::string::npos)
        return true;
    }
  return false;
}

void JsonEntry(const uint8_t* data, size_t size, bool topo) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  GeoJsonReader reader;
  const bool ours = reader.ImportText(text, topo ? u"/fuzz/t.topojson" : u"/fuzz/t.geojson", nullptr);
  std::unique_ptr<KvtLayer> layer = ours ? reader.TakeLayer() : nullptr;
  const std::string path = MemoryFile(topo ? "t.topojson" : "t.geojson", data, size);
  const OgrRead ogr = OgrFeatures(path, topo ? "TopoJSON" : "GeoJSON");
  VSIUnlink(path.c_str());
  if (!layer || !ogr.opened || !ogr.finite) return;
  if (!PlainFeatures(text, topo)) return;
  if (topo && (ShortTopologyPosition(text) || OddTransform(text) || DisjointArcs(text))) return;
  if (ShortPosition(text, topo)) return;
  Box box;
  long points = 0;
  for (int id = 1; id <= layer->GetTableCount(KIND_PNT); ++id)
    if (const _PNT* p = layer->GetPnt(id, 0)) box.Add(p->GetP().x, p->GetP().y), ++points;
  for (int id = 1; id <= layer->GetTableCount(KIND_ARC); ++id)
    if (const _ARC* a = layer->GetArc(id, 0))
      for (int k = 0; a->AP && k < a->nAP; ++k) box.Add(a->AP[k].x, a->AP[k].y);
  if (box.Empty() && ogr.box.Empty()) return;
  // OGR's JSON parser gives a whole number beyond 64 bits as the largest
  // 64-bit one (we read it as a real).
  for (const Box* b : {&ogr.box, static_cast<const Box*>(&box)})
    if (!b->Empty() && std::max({std::fabs(b->x1), std::fabs(b->y1), std::fabs(b->x2), std::fabs(b->y2)}) >= 9.2e18)
      return;
  if (!SameBox(box, ogr.box)) Finding("coordinates' box " + BoxText(box) + ", OGR's " + BoxText(ogr.box));
  if (!topo && points != ogr.points)
    Finding(std::to_string(points) + " points, OGR's " + std::to_string(ogr.points));
}

void KmlEntry(const uint8_t* data, size_t size) {
  KmlReader reader;
  const bool ours = reader.ReadMemory(data, size, u"/fuzz/doc.kml", nullptr) == 1;
  const std::string path = MemoryFile("doc.kml", data, size);
  const OgrRead ogr = OgrFeatures(path, "KML");
  VSIUnlink(path.c_str());
  if (!ours || !ogr.opened || !ogr.finite) return;
  // OGR's KML driver reads no tracks (gx:Track, gx:MultiTrack).
  const std::string_view doc(reinterpret_cast<const char*>(data), size);
  if (doc.find("Track") != std::string_view::npos) return;
  // A number with more behind it ("1'6") is read up to its end by us, left
  // out by OGR.
  for (size_t at = doc.find("<coordinates>"); at != std::string_view::npos; at = doc.find("<coordinates>", at + 1)) {
    const size_t end = doc.find('<', at + 13);
    const std::string_view text = doc.substr(at + 13, end == std::string_view::npos ? end : end - at - 13);
    if (text.find_first_not_of("0123456789.+-eE, \t\r\n") != std::string_view::npos) return;
    // A tuple with a part that is no number (",170,80", "+++135,35"): OGR
    // takes 0 for it, we join the numbers around blanks or read past the signs.
    for (size_t t = text.find_first_not_of(" \t\r\n"); t != std::string_view::npos;) {
      const size_t stop = std::min(text.find_first_of(" \t\r\n", t), text.size());
      const std::string tuple(text.substr(t, stop - t));
      for (size_t p = 0; p <= tuple.size();) {
        const size_t comma = std::min(tuple.find(',', p), tuple.size());
        const std::string part = tuple.substr(p, comma - p);
        char* end = nullptr;
        std::strtod(part.c_str(), &end);
        if (part.empty() || end != part.c_str() + part.size()) return;
        p = comma + 1;
      }
      t = text.find_first_not_of(" \t\r\n", stop);
    }
  }
  Box box;
  for (const KmlContainer& c : reader.m_containers)
    for (const KmlPlacemark& pm : c.placemarks) {
      // Elements of a type a Schema declares (KML 2.0's own placemarks) are
      // ours alone.
      if (!pm.strType.empty() && pm.strType != u"Placemark") return;
      // A position of its own (longitude, latitude) counts where the import takes it.
      if (pm.coords.empty() && !pm.bPolygon && (pm.position.x != 0 || pm.position.y != 0))
        box.Add(pm.position.x, pm.position.y);
      for (const _FPOINT& p : pm.coords) box.Add(p.x, p.y);
      for (const auto& ring : pm.inner)
        for (const _FPOINT& p : ring) box.Add(p.x, p.y);
    }
  if (box.Empty() && ogr.box.Empty()) return;
  if (!SameBox(box, ogr.box)) Finding("coordinates' box " + BoxText(box) + ", OGR's " + BoxText(ogr.box));
}

// Our table and OGR's reading of the same file (one layer of attributes).
// The values as written, record by record: an integer field is compared
// only where its value is written as an integer (OGR reads "2.5" as 2, we
// round it).
using RawValues = std::vector<std::vector<std::string>>;

void CompareTables(KvtDb& table, const std::string& path, const char* driver, const char* const* options,
                   const RawValues* raw = nullptr) {
  const char* drivers[] = {driver, nullptr};
  GDALDatasetH ds = GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, options, nullptr);
  if (!ds) return;
  OGRLayerH layer = GDALDatasetGetLayerCount(ds) == 1 ? GDALDatasetGetLayer(ds, 0) : nullptr;
  if (!layer) {
    GDALClose(ds);
    return;
  }
  OGRFeatureDefnH defn = OGR_L_GetLayerDefn(layer);
  const int fields = OGR_FD_GetFieldCount(defn);
  if (fields != table.GetFieldCount())
    Finding(std::to_string(table.GetFieldCount()) + " fields, OGR's " + std::to_string(fields));
  for (int i = 0; i < fields; ++i) {
    // A field record holds 255 units of a name (a plain name's bytes): a
    // longer one is kept to them.
    const std::string theirs = std::string(OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(defn, i))).substr(0, 255);
    const std::string ours = HxUtf8FromU16(table.GetFieldName(i));
    if (PlainName(theirs) && PlainName(ours) && theirs != ours)
      Finding("field " + std::to_string(i) + " named '" + ours + "', OGR's '" + theirs + "'");
  }
  int record = 0;
  OGR_L_ResetReading(layer);
  for (OGRFeatureH f; (f = OGR_L_GetNextFeature(layer)) != nullptr; OGR_F_Destroy(f)) {
    if (++record > table.GetRecordCount())
      Finding(std::to_string(table.GetRecordCount()) + " records, OGR's more");
    for (int i = 0; i < fields; ++i) {
      if (!OGR_F_IsFieldSetAndNotNull(f, i)) continue;
      const OGRFieldType type = OGR_Fld_GetType(OGR_FD_GetFieldDefn(defn, i));
      const std::string ours = Trim(HxUtf8FromU16(table.GetTextString(i, record)));
      if (type == OFTInteger || type == OFTInteger64 || type == OFTReal) {
        // Only values written as numbers of the field's kind: an integer
        // field's as an integer, a real's as a plain decimal number (we
        // read "2/500" as a fraction, OGR the 2 before the slash).
        const size_t r = static_cast<size_t>(record - 1);
        const std::string written =
            !raw ? ours : r < raw->size() && static_cast<size_t>(i) < (*raw)[r].size() ? Trim((*raw)[r][i]) : "";
        if (written.empty() ||
            written.find_first_not_of(type == OFTReal ? "+-.eE0123456789" : "+-0123456789") != std::string::npos)
          continue;
        char* end = nullptr;
        const double value = std::strtod(ours.c_str(), &end);
        if (ours.empty() || end != ours.c_str() + ours.size() || !std::isfinite(value)) continue;
        if (!Near(OGR_F_GetFieldAsDouble(f, i), table.GetDouble(i, record)))
          Finding("record " + std::to_string(record) + " field " + std::to_string(i) + ": '" + ours + "', OGR's " +
                  OGR_F_GetFieldAsString(f, i));
      } else if (type == OFTString && table.GetField(i) && table.GetField(i)->Type == kFtString) {
        const std::string theirs = Trim(OGR_F_GetFieldAsString(f, i));
        // Bytes beyond ASCII are read in other code pages (a byte neither
        // reads may become "?" for us and go for OGR).
        const size_t r = static_cast<size_t>(record - 1);
        const bool asciiWritten = !raw || (r < raw->size() && static_cast<size_t>(i) < (*raw)[r].size() &&
                                           Ascii(Trim((*raw)[r][i])));
        if (asciiWritten && Ascii(theirs) && Ascii(ours) && theirs != ours)
          Finding("record " + std::to_string(record) + " field " + std::to_string(i) + ": '" + ours + "', OGR's '" +
                  theirs + "'");
      }
    }
  }
  if (record != table.GetRecordCount())
    Finding(std::to_string(table.GetRecordCount()) + " records, OGR's " + std::to_string(record));
  GDALClose(ds);
}

// A dBASE file whose header agrees with what follows it: the descriptors end
// where the header length says, the record length is the fields' lengths
// and the deletion byte, the records the header counts are all there and
// live (blank first byte), and the file ends with them or with the end mark
// alone.
// Our reader goes by the descriptors and the records as they stand (it reads
// past a record count that is too small, keeps a record cut short and reads
// a deleted one), OGR by the header: other files are not compared.
bool WellFormedDbf(const uint8_t* data, size_t size) {
  if (size < 33) return false;
  const uint64_t count = data[4] | data[5] << 8 | data[6] << 16 | uint64_t{data[7]} << 24;
  const uint64_t head = data[8] | data[9] << 8, length = data[10] | data[11] << 8;
  uint64_t fields = 0, sum = 1;
  for (size_t at = 32; at < size && data[at] != 0x0D; at += 32, ++fields) {
    if (at + 32 > size) return false;
    sum += data[at + 16];
  }
  if (head != 32 + 32 * fields + 1 || head > size || data[head - 1] != 0x0D || length != sum || fields == 0)
    return false;
  // Nothing but the end mark after the records (we read records beyond it).
  const uint64_t end = head + count * length;
  if (end > size || (end < size && (data[end] != 0x1A || end + 1 != size))) return false;
  for (uint64_t r = 0; r < count; ++r)
    if (data[head + r * length] != ' ') return false;
  return true;
}

void DbfEntry(const uint8_t* data, size_t size) {
  const std::u16string path = kvtfuzz::TempFile("t.dbf", data, size);
  KvtDb table;
  int error = 0;
  if (!table.ImportDbf(path, &error, nullptr) || !WellFormedDbf(data, size)) return;
  // The values as the records hold them.
  RawValues raw;
  const uint64_t count = data[4] | data[5] << 8 | data[6] << 16 | uint64_t{data[7]} << 24;
  const size_t head = data[8] | data[9] << 8, length = data[10] | data[11] << 8;
  for (uint64_t r = 0; r < count; ++r) {
    std::vector<std::string> values;
    size_t at = head + r * length + 1;
    for (size_t d = 32; data[d] != 0x0D; d += 32) {
      values.emplace_back(reinterpret_cast<const char*>(data) + at, data[d + 16]);
      at += data[d + 16];
    }
    raw.push_back(std::move(values));
  }
  CompareTables(table, HxUtf8FromU16(path), "ESRI Shapefile", nullptr, &raw);
}

void CsvEntry(const uint8_t* data, size_t size) {
  size_t split = 0;
  while (split < size && data[split] != 0) ++split;
  kvtfuzz::TempFile("t.csvt", data, split);
  const size_t rest = split < size ? split + 1 : split;
  const std::u16string path = kvtfuzz::TempFile("t.csv", data + rest, size - rest);
  // ASCII text without NUL bytes, lone CRs, blank lines, quotes inside
  // values or quoted values left open at a line's end (the file's head).
  bool fieldStart = true;
  for (size_t i = rest; i < size; ++i) {
    const uint8_t c = data[i];
    if (c == '\r' && (i + 1 == size || data[i + 1] != '\n')) return;
    if (c == 0 || c >= 0x80) return;
    // A blank line is no record for OGR, an empty one for us.
    if (c == '\n' && i > rest && (data[i - 1] == '\n' || (data[i - 1] == '\r' && i > rest + 1 && data[i - 2] == '\n')))
      return;
    if (fieldStart && c == '"') {
      for (++i; i < size && !(data[i] == '"' && (i + 1 == size || data[i + 1] != '"')); ++i)
        if (data[i] == '"' || data[i] == '\n' || data[i] == '\r' || data[i] == 0 || data[i] >= 0x80) {
          if (data[i] != '"') return;
          ++i;  // a doubled quote
        }
      if (i >= size) return;
      fieldStart = false;
      continue;
    }
    if (c == '"') return;  // a quote inside a value: OGR may open a quoted run there
    fieldStart = c == ',' || c == '\n';
  }
  KvtDb table;
  int error = 0;
  if (!table.ImportText(path, 1, &error, nullptr)) return;
  // OGR chooses the separator by the header line (comma, semicolon, tab or
  // blank): only lines that leave it the comma are compared.
  size_t line = rest;
  while (line < size && data[line] != '\n') ++line;
  const std::string_view header(reinterpret_cast<const char*>(data) + rest, line - rest);
  if (header.find_first_of(";\t|") != std::string_view::npos ||
      (header.find(',') == std::string_view::npos && header.find(' ') != std::string_view::npos))
    return;
  // OGR names an empty header value itself or drops it.
  const std::string_view names = header.substr(0, header.find_last_not_of('\r') + 1);
  if (names.empty() || names.front() == ',' || names.back() == ',' || names.find(",,") != std::string_view::npos ||
      names.find("\"\"") != std::string_view::npos)
    return;
  RawValues raw;
  bool first = true;
  for (size_t at = rest; at < size;) {
    size_t stop = at;
    while (stop < size && data[stop] != '\n') ++stop;
    std::string text(reinterpret_cast<const char*>(data) + at, stop - at);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    at = stop + 1;
    if (first || text.empty()) {
      first = false;
      continue;
    }
    std::vector<std::string> values(1);
    bool quoted = false;
    for (char c : text) {
      if (c == '"') quoted = !quoted;
      else if (c == ',' && !quoted) values.emplace_back();
      else values.back() += c;
    }
    raw.push_back(std::move(values));
  }
  const char* options[] = {"HEADERS=YES", nullptr};
  CompareTables(table, HxUtf8FromU16(path), "CSV", options, &raw);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CPLSetErrorHandler(CPLQuietErrorHandler);
  CPLSetConfigOption("GDAL_NUM_THREADS", "1");
  CPLSetConfigOption("CPL_VSIL_CURL_ALLOWED_EXTENSIONS", ".none");
  CPLSetConfigOption("GDAL_HTTP_TIMEOUT", "1");
  GDALAllRegister();
  // Links in the documents reach no host.
  kvtfuzz::InstallOfflineServices(kvtfuzz::TempDir());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kvtfuzz::Input in = kvtfuzz::Split(data, size, 5);
  if (in.mode < 0 || in.size > (1u << 16)) return 0;
  switch (in.mode) {
    case 0: JsonEntry(in.data, in.size, false); break;
    case 1: JsonEntry(in.data, in.size, true); break;
    case 2: KmlEntry(in.data, in.size); break;
    case 3: DbfEntry(in.data, in.size); break;
    default: CsvEntry(in.data, in.size); break;
  }
  return 0;
}

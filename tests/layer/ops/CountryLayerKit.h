// Country layers read from GeoJSON by the tree's own reader, and their
// polygons in GEOS, for the tests that judge whole-layer operations by GEOS
// on real borders.
#pragma once

#include <geos_c.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <list>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/topology/Rings.h"
#include "shape/json/GeoJsonReader.h"
#include "util/HxWideText.h"

#include "layer/LayerGeosKit.h"

// The path of a file under the test data folder (KVT_TEST_DATA, else the working folder).
inline std::string CountryDataPath(const std::string& name) {
  const char* data = std::getenv("KVT_TEST_DATA");
  return (data ? std::string(data) : std::string(".")) + "/" + name;
}

inline std::string CountryReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The GeoJSON file (under the test data folder) as a new layer; null when it does not read.
inline std::unique_ptr<KvtLayer> ReadCountryLayer(const std::string& name) {
  const std::string text = CountryReadText(CountryDataPath(name));
  if (text.empty()) return nullptr;
  GeoJsonReader reader;
  if (!reader.ImportText(text, HxU16FromUtf8(name), nullptr)) return nullptr;
  return reader.TakeLayer();
}

// The "x y" lines of a ring file (closed as written).
inline std::vector<_FPOINT> ReadRingFile(const std::string& name) {
  std::ifstream in(CountryDataPath(name));
  std::vector<_FPOINT> ring;
  double x = 0, y = 0;
  while (in >> x >> y) ring.emplace_back(x, y);
  return ring;
}

inline bool LiveCoveredPolygon(const KvtLayer& layer, int id) {
  const _POL* p = layer.GetPol(id);
  return p && p->Status == 1 && !(p->Flag & ELEM_EXCLUDED);
}

// The polygon with its holes (the rings of the excluded polygons nested in it) in GEOS; null for a ring of
// fewer than four points.
inline GEOSGeometry* GeosOfPolygon(LayerGeosKit& g, const KvtLayer& layer, int pol) {
  std::vector<_FPOINT> shell;
  if (!GetPolPointList(layer, pol, shell, 0) || shell.size() < 4) return nullptr;
  std::list<std::vector<_FPOINT>> holes;
  GetHoleRingList(layer, pol, holes, 0);
  std::vector<GEOSGeometry*> rings;
  for (const auto& h : holes)
    if (h.size() >= 4) rings.push_back(GEOSGeom_createLinearRing_r(g.h, g.Seq(h)));
  return GEOSGeom_createPolygon_r(g.h, GEOSGeom_createLinearRing_r(g.h, g.Seq(shell)), rings.data(),
                                  static_cast<unsigned>(rings.size()));
}

// The text of a polygon's cell by field name ("" when the field is missing).
inline std::u16string CountryField(const KvtLayer& layer, const char16_t* field, int pol) {
  KvtDb* t = layer.GetDb(KIND_POL);
  const int f = t ? t->FindField(field) : -1;
  return f < 0 ? std::u16string() : t->GetTextString(f, pol);
}

// The area of a geometry (0 for null).
inline double GeosAreaOf(LayerGeosKit& g, const GEOSGeometry* geom) {
  double a = 0;
  if (geom) GEOSArea_r(g.h, geom, &a);
  return a;
}

// The union of the live covered polygons of the layer (an empty collection when there is none).
inline GEOSGeometry* GeosUnionOfLayer(LayerGeosKit& g, const KvtLayer& layer) {
  std::vector<GEOSGeometry*> parts;
  for (int i = 1; i <= layer.GetTableCount(KIND_POL); ++i)
    if (LiveCoveredPolygon(layer, i))
      if (GEOSGeometry* p = GeosOfPolygon(g, layer, i)) parts.push_back(p);
  GEOSGeometry* all =
      GEOSGeom_createCollection_r(g.h, GEOS_GEOMETRYCOLLECTION, parts.data(), static_cast<unsigned>(parts.size()));
  GEOSGeometry* u = GEOSUnaryUnion_r(g.h, all);
  GEOSGeom_destroy_r(g.h, all);
  return u;
}

// "P parts, H holes": the polygons of a geometry and their interior rings.
inline std::string GeosPartsAndHoles(LayerGeosKit& g, const GEOSGeometry* geom) {
  int parts = 0, holes = 0;
  for (int k = 0; geom && k < GEOSGetNumGeometries_r(g.h, geom); ++k) {
    const GEOSGeometry* p = GEOSGetGeometryN_r(g.h, geom, k);
    if (GEOSGeomTypeId_r(g.h, p) != GEOS_POLYGON) continue;
    ++parts;
    holes += GEOSGetNumInteriorRings_r(g.h, p);
  }
  return std::to_string(parts) + " parts, " + std::to_string(holes) + " holes";
}

// The area of the symmetric difference of two geometries.
inline double GeosSymDiffArea(LayerGeosKit& g, const GEOSGeometry* a, const GEOSGeometry* b) {
  GEOSGeometry* d = GEOSSymDifference_r(g.h, a, b);
  const double area = GeosAreaOf(g, d);
  if (d) GEOSGeom_destroy_r(g.h, d);
  return area;
}

// The reason GEOS gives for an invalid polygon ("" when it is valid).
inline std::string GeosInvalidReason(LayerGeosKit& g, const GEOSGeometry* geom) {
  if (!geom) return "no polygon";
  if (GEOSisValid_r(g.h, geom) == 1) return "";
  char* why = GEOSisValidReason_r(g.h, geom);
  std::string out = why ? why : "invalid";
  GEOSFree_r(g.h, why);
  return out;
}

// What a result layer holds, judged piece by piece: the invalid pieces
// (with GEOS's reason), the summed area of the pieces and the area of their
// union (equal when no two pieces overlap), and the union of the pieces of
// each key the caller gives a piece (pieces without a key are left out).
struct PieceJudgement {
  std::vector<std::string> invalid;
  double pieceArea = 0, unionArea = 0;
  int pieces = 0;
  std::map<std::string, GEOSGeometry*> byKey;
};

template <class KeyOf>
inline PieceJudgement JudgePieces(LayerGeosKit& g, const KvtLayer& layer, KeyOf keyOf) {
  PieceJudgement j;
  std::map<std::string, std::vector<GEOSGeometry*>> parts;
  std::vector<GEOSGeometry*> all;
  for (int i = 1; i <= layer.GetTableCount(KIND_POL); ++i) {
    if (!LiveCoveredPolygon(layer, i)) continue;
    const std::string key = keyOf(i);
    if (key.empty()) continue;
    GEOSGeometry* p = GeosOfPolygon(g, layer, i);
    if (const std::string why = GeosInvalidReason(g, p); !why.empty()) {
      j.invalid.push_back(key + " #" + std::to_string(i) + ": " + why);
      if (p) GEOSGeom_destroy_r(g.h, p);
      continue;
    }
    ++j.pieces;
    j.pieceArea += GeosAreaOf(g, p);
    parts[key].push_back(p);
    all.push_back(GEOSGeom_clone_r(g.h, p));
  }
  auto unite = [&](std::vector<GEOSGeometry*>& list) {
    GEOSGeometry* c =
        GEOSGeom_createCollection_r(g.h, GEOS_GEOMETRYCOLLECTION, list.data(), static_cast<unsigned>(list.size()));
    GEOSGeometry* u = GEOSUnaryUnion_r(g.h, c);
    GEOSGeom_destroy_r(g.h, c);
    return u;
  };
  for (auto& [key, list] : parts) j.byKey[key] = unite(list);
  GEOSGeometry* u = unite(all);
  j.unionArea = GeosAreaOf(g, u);
  GEOSGeom_destroy_r(g.h, u);
  return j;
}

inline void FreeJudgement(LayerGeosKit& g, PieceJudgement& j) {
  for (auto& [key, geom] : j.byKey) GEOSGeom_destroy_r(g.h, geom);
  j.byKey.clear();
}

// The keys where the judged pieces and the expected geometries differ by more
// than `share` of the expected area (missing keys on either side included),
// each with the two areas.
// With `ulp` (the spacing of the doubles at the coordinates, 0: none) a
// difference within four of it along the expected boundary is not counted:
// pieces far from the origin carry intersection points rounded to the
// doubles there, each moving a side by up to one unit in the last place.
inline std::vector<std::string> DifferingKeys(LayerGeosKit& g, const PieceJudgement& j,
                                              const std::map<std::string, GEOSGeometry*>& want, double share,
                                              double ulp = 0) {
  std::vector<std::string> out;
  for (const auto& [key, geom] : want) {
    const double area = GeosAreaOf(g, geom);
    auto it = j.byKey.find(key);
    if (it == j.byKey.end()) {
      out.push_back(key + " missing (GEOS " + std::to_string(area) + ")");
      continue;
    }
    const double d = GeosSymDiffArea(g, it->second, geom);
    double length = 0;
    if (ulp > 0) GEOSLength_r(g.h, geom, &length);
    if (d > std::max(share * area, 4 * ulp * length)) {
      // Where: a point of the difference.
      GEOSGeometry* diff = GEOSSymDifference_r(g.h, it->second, geom);
      GEOSGeometry* at = diff ? GEOSPointOnSurface_r(g.h, diff) : nullptr;
      double x = 0, y = 0;
      if (at) GEOSGeomGetX_r(g.h, at, &x), GEOSGeomGetY_r(g.h, at, &y);
      if (at) GEOSGeom_destroy_r(g.h, at);
      if (diff) GEOSGeom_destroy_r(g.h, diff);
      out.push_back(key + " differs by " + std::to_string(d) + " of " + std::to_string(area) + " near " +
                    std::to_string(x) + " " + std::to_string(y));
    }
  }
  for (const auto& [key, geom] : j.byKey)
    if (!want.count(key)) out.push_back(key + " not in GEOS's answer (" + std::to_string(GeosAreaOf(g, geom)) + ")");
  return out;
}

// The named polygons of the layer that GEOS finds valid, written as a
// GeoJSON FeatureCollection (one Polygon feature a part with the
// properties "name" and "initial", its first letter, to group by; every
// ring its own copy of the borders it shares), as a GIS exports a country
// layer.
inline std::string NamedPolygonsAsGeoJson(LayerGeosKit& g, const KvtLayer& layer) {
  auto ringText = [](const std::vector<_FPOINT>& ring) {
    std::string s = "[";
    char buf[80];
    for (size_t k = 0; k < ring.size(); ++k) {
      std::snprintf(buf, sizeof buf, "%s[%.17g,%.17g]", k ? "," : "", ring[k].x, ring[k].y);
      s += buf;
    }
    return s + "]";
  };
  std::string out = R"({"type":"FeatureCollection","features":[)";
  bool first = true;
  for (int i = 1; i <= layer.GetTableCount(KIND_POL); ++i) {
    if (!LiveCoveredPolygon(layer, i)) continue;
    const std::string name = HxUtf8FromU16(CountryField(layer, u"name", i));
    if (name.empty() || name.find('"') != std::string::npos) continue;
    GEOSGeometry* geom = GeosOfPolygon(g, layer, i);
    const bool valid = geom && GEOSisValid_r(g.h, geom) == 1;
    if (geom) GEOSGeom_destroy_r(g.h, geom);
    if (!valid) continue;
    std::vector<_FPOINT> shell;
    GetPolPointList(layer, i, shell, 0);
    std::list<std::vector<_FPOINT>> holes;
    GetHoleRingList(layer, i, holes, 0);
    out += first ? "" : ",";
    first = false;
    // The initial is the first character, with all of its UTF-8 bytes ("Å" of "Åland").
    size_t initial = 1;
    while (initial < name.size() && (static_cast<unsigned char>(name[initial]) & 0xC0) == 0x80) ++initial;
    out += R"({"type":"Feature","properties":{"name":")" + name + R"(","initial":")" + name.substr(0, initial) +
           R"("},"geometry":{"type":"Polygon","coordinates":[)" + ringText(shell);
    for (const auto& h : holes)
      if (h.size() >= 4) out += "," + ringText(h);
    out += "]}}";
  }
  return out + "]}";
}

// The cells of a grid of `step` degrees over the globe as a GeoJSON
// FeatureCollection, each a square Polygon with its own ring and the text
// "<west>_<south>" in the property `field`.
inline std::string GridCellsAsGeoJson(int step, const char* field) {
  std::string cells = R"({"type":"FeatureCollection","features":[)";
  for (int x = -180; x < 180; x += step)
    for (int y = -90; y < 90; y += step) {
      const std::string x0 = std::to_string(x), y0 = std::to_string(y), x1 = std::to_string(x + step),
                        y1 = std::to_string(y + step);
      if (cells.back() == '}') cells += ",";
      cells += R"({"type":"Feature","properties":{")" + std::string(field) + R"(":")" + x0 + "_" + y0 +
               R"("},"geometry":{"type":"Polygon","coordinates":[[[)" + x0 + "," + y0 + "],[" + x1 + "," + y0 +
               "],[" + x1 + "," + y1 + "],[" + x0 + "," + y1 + "],[" + x0 + "," + y0 + "]]]}}";
    }
  return cells + "]}";
}

// The layer the GeoJSON text reads into; null when it does not read.
inline std::unique_ptr<KvtLayer> ReadGeoJsonText(const std::string& text, const char16_t* name) {
  GeoJsonReader reader;
  if (!reader.ImportText(text, name, nullptr)) return nullptr;
  return reader.TakeLayer();
}

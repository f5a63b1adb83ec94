// The world sample as MapServer draws it: the polygons of a project's first
// layer written as GeoJSON (each polygon with its holes, a class number 0..5
// as the sample's six colour classes, and its "name") and a map file that
// fills and outlines them over the sea at a given size and extent, labelled
// with their names when given a font set.
#pragma once

#include <fstream>
#include <string>

#include "layer/KvtLayer.h"
#include "layer/topology/Rings.h"
#include "project/KvtMgr.h"
#include "db/KvtDb.h"
#include "util/HxWideText.h"

// A string's characters as a JSON string holds them (without the quotes).
inline std::string JsonEscaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\', out += c;
    else if (static_cast<unsigned char>(c) < 0x20) out += ' ';
    else out += c;
  }
  return out;
}

// False when the project has no polygon or a file can't be written.
inline bool WriteWorldGeoJson(const std::string& project, const std::string& path) {
  KvtMgr mgr(1);
  if (!mgr.LoadFile(HxU16FromUtf8(project))) return false;
  KvtLayer* layer = mgr.GetLayerCount() > 0 ? mgr.GetLayer(0, 1) : nullptr;
  if (!layer) return false;
  std::ofstream json(path);
  json.precision(10);
  json << "{\"type\":\"FeatureCollection\",\"features\":[";
  const int count = layer->GetElementCount(KIND_POL, 1);
  KvtDb* table = layer->GetDb(KIND_POL);
  const int nameField = table ? table->FindField(u"name") : -1;
  bool first = true;
  for (int id = 1; id <= count; ++id) {
    HxArray<_FPOINT> points;
    HxArray<int> ends;
    if (!GetPolParts(*layer, id, points, ends, 1, 0) || ends.GetSize() == 0) continue;
    json << (first ? "" : ",") << "{\"type\":\"Feature\",\"properties\":{\"c\":\"" << id % 6 << "\"";
    if (nameField >= 0) json << ",\"name\":\"" << JsonEscaped(HxUtf8FromU16(table->GetTextString(nameField, id))) << "\"";
    json << "},\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[";
    first = false;
    int start = 0;
    for (int r = 0; r < ends.GetSize(); ++r) {
      json << (r ? "," : "") << "[";
      for (int p = start; p < ends[r]; ++p) json << (p > start ? "," : "") << "[" << points[p].x << "," << points[p].y << "]";
      json << "]";
      start = ends[r];
    }
    json << "]}}";
  }
  json << "]}\n";
  return !first && json.good();
}

// The map file text: `data` is an OGR connection (a GeoJSON file) when
// `ogr`, else a shapefile's path without its extension. With a font set (a
// file beside the map naming the face "sans") the countries are labelled
// with their names as ours are: 8 points, centred, none crossing the
// picture's edge or another label.
inline std::string WorldMapText(const std::string& data, bool ogr, int width, int height, double x1, double y1,
                                double x2, double y2, const std::string& fontset = {}) {
  static const int colours[6][3] = {{231, 204, 158}, {196, 222, 164}, {240, 190, 170},
                                    {210, 200, 230}, {250, 230, 160}, {180, 210, 200}};
  std::string map = "MAP\n  SIZE " + std::to_string(width) + " " + std::to_string(height) + "\n  EXTENT " +
                    std::to_string(x1) + " " + std::to_string(y1) + " " + std::to_string(x2) + " " +
                    std::to_string(y2) +
                    "\n  IMAGECOLOR 170 211 223\n  OUTPUTFORMAT\n    NAME \"png\"\n    DRIVER AGG/PNG\n"
                    "    IMAGEMODE RGB\n  END\n" +
                    (fontset.empty() ? std::string() : "  FONTSET \"" + fontset + "\"\n") +
                    "  LAYER\n    NAME \"countries\"\n    TYPE POLYGON\n    STATUS DEFAULT\n";
  map += ogr ? "    CONNECTIONTYPE OGR\n    CONNECTION \"" + data + "\"\n" : "    DATA \"" + data + "\"\n";
  map += "    CLASSITEM \"c\"\n";
  if (!fontset.empty()) map += "    LABELITEM \"name\"\n";
  for (int c = 0; c < 6; ++c)
    map += "    CLASS\n      EXPRESSION \"" + std::to_string(c) + "\"\n      STYLE\n        COLOR " +
           std::to_string(colours[c][0]) + " " + std::to_string(colours[c][1]) + " " +
           std::to_string(colours[c][2]) + "\n        OUTLINECOLOR 90 90 90\n      END\n" +
           (fontset.empty() ? std::string()
                            : "      LABEL TYPE TRUETYPE FONT \"sans\" SIZE 8 COLOR 0 0 0 POSITION CC PARTIALS FALSE END\n") +
           "    END\n";
  map += "  END\nEND\n";
  return map;
}

// The world sample as MapServer draws it: the polygons of a project's first
// layer written as GeoJSON (each polygon with its holes, a class number 0..5
// as the sample's six colour classes) and a map file that fills and outlines
// them over the sea at a given size and extent.
#pragma once

#include <fstream>
#include <string>

#include "layer/KvtLayer.h"
#include "layer/topology/Rings.h"
#include "project/KvtMgr.h"
#include "util/HxWideText.h"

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
  bool first = true;
  for (int id = 1; id <= count; ++id) {
    HxArray<_FPOINT> points;
    HxArray<int> ends;
    if (!GetPolParts(*layer, id, points, ends, 1, 0) || ends.GetSize() == 0) continue;
    json << (first ? "" : ",") << "{\"type\":\"Feature\",\"properties\":{\"c\":\"" << id % 6
         << "\"},\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[";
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
// `ogr`, else a shapefile's path without its extension.
inline std::string WorldMapText(const std::string& data, bool ogr, int width, int height, double x1, double y1,
                                double x2, double y2) {
  static const int colours[6][3] = {{231, 204, 158}, {196, 222, 164}, {240, 190, 170},
                                    {210, 200, 230}, {250, 230, 160}, {180, 210, 200}};
  std::string map = "MAP\n  SIZE " + std::to_string(width) + " " + std::to_string(height) + "\n  EXTENT " +
                    std::to_string(x1) + " " + std::to_string(y1) + " " + std::to_string(x2) + " " +
                    std::to_string(y2) +
                    "\n  IMAGECOLOR 170 211 223\n  OUTPUTFORMAT\n    NAME \"png\"\n    DRIVER AGG/PNG\n"
                    "    IMAGEMODE RGB\n  END\n  LAYER\n    NAME \"countries\"\n    TYPE POLYGON\n"
                    "    STATUS DEFAULT\n";
  map += ogr ? "    CONNECTIONTYPE OGR\n    CONNECTION \"" + data + "\"\n" : "    DATA \"" + data + "\"\n";
  map += "    CLASSITEM \"c\"\n";
  for (int c = 0; c < 6; ++c)
    map += "    CLASS\n      EXPRESSION \"" + std::to_string(c) + "\"\n      STYLE\n        COLOR " +
           std::to_string(colours[c][0]) + " " + std::to_string(colours[c][1]) + " " +
           std::to_string(colours[c][2]) + "\n        OUTLINECOLOR 90 90 90\n      END\n    END\n";
  map += "  END\nEND\n";
  return map;
}

// topojson2kvt: makes a project of one layer from a TopoJSON topology.
//   topojson2kvt INPUT.json OBJECT OUTPUT.kvt TITLE [FIXED-TIME]
// OBJECT names the geometry collection (e.g. "countries"); FIXED-TIME, in
// seconds since 1970, is stamped on every stored image (default 0), so that
// the same input always gives the same bytes.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "coord/CoordInfo.h"
#include "layer/KvtLayer.h"
#include "project/KvtProjectServices.h"
#include "tools/topojson/TopoJsonLayer.h"
#include "util/HxRecords.h"
#include "util/HxWideText.h"

int main(int argc, char** argv) {
  if (argc < 5 || argc > 6) {
    fprintf(stderr, "usage: topojson2kvt INPUT.json OBJECT OUTPUT.kvt TITLE [FIXED-TIME]\n");
    return 2;
  }
  KvtProjectInstallServices();
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    fprintf(stderr, "topojson2kvt: cannot read %s\n", argv[1]);
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  const long long fixedTime = argc == 6 ? atoll(argv[5]) : 0;

  auto* layer = new KvtLayer;
  layer->SetTitle(HxU16FromUtf8(argv[4]));
  layer->SetCoordType(2);  // longitude and latitude in degrees
  layer->SetBounds(_FRECT(-180, -90, 180, 90));
  TopoJsonStats stats;
  std::string error;
  if (!TopoJsonToLayer(text.str(), argv[2], *layer, &stats, &error)) {
    delete layer;
    fprintf(stderr, "topojson2kvt: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (!SaveTopoJsonProject(layer, HxU16FromUtf8(argv[4]), HxU16FromUtf8(argv[3]), fixedTime, &error)) {
    fprintf(stderr, "topojson2kvt: %s: %s\n", argv[3], error.c_str());
    return 1;
  }
  printf("%s: %d features, %d arcs, %d polygons (%d holes)\n", argv[3], stats.features, stats.arcs, stats.polygons,
         stats.holes);
  return 0;
}

// topojson2kvt: makes a project from a TopoJSON topology.
//   topojson2kvt INPUT.json OBJECT OUTPUT.kvt TITLE [FIXED-TIME]
//                [--only NAME]... [--lines LINES.json OBJECT SYMBOL-ID SCALE] [--scale-bar]
// OBJECT names the geometry collection (e.g. "countries"); FIXED-TIME, in
// seconds since 1970, is stamped on every stored image (default 0), so that
// the same input always gives the same bytes. --only keeps the features of
// that name (and the arcs they use); --lines adds a second layer of the line
// features of LINES.json, drawn with the line symbol SYMBOL-ID (a style id of
// the module's library, e.g. 0x10100001) whose sizes are true at the scale
// denominator SCALE; --scale-bar shows the view's scale bar (a regional map's).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "coord/CoordInfo.h"
#include "layer/KvtLayer.h"
#include "project/KvtProjectServices.h"
#include "tools/topojson/TopoJsonLayer.h"
#include "util/HxRecords.h"
#include "util/HxWideText.h"

namespace {

int Usage() {
  fprintf(stderr,
          "usage: topojson2kvt INPUT.json OBJECT OUTPUT.kvt TITLE [FIXED-TIME]\n"
          "                    [--only NAME]... [--lines LINES.json OBJECT SYMBOL-ID SCALE] [--scale-bar]\n");
  return 2;
}

bool ReadText(const char* path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream out;
  out << in.rdbuf();
  *text = out.str();
  return true;
}

// A layer in longitude and latitude degrees from one object of a topology file.
std::unique_ptr<KvtLayer> ReadLayer(const char* path, const char* object, const char* title, const TopoJsonPick& pick,
                                    TopoJsonStats* stats) {
  std::string text, error;
  if (!ReadText(path, &text)) {
    fprintf(stderr, "topojson2kvt: cannot read %s\n", path);
    return nullptr;
  }
  auto layer = std::make_unique<KvtLayer>();
  layer->SetTitle(HxU16FromUtf8(title));
  layer->SetCoordType(2);  // longitude and latitude in degrees
  layer->SetJgd(1);        // on JGD2000, the frame of WGS84 degrees (both GRS80, within a metre)
  layer->SetBounds(_FRECT(-180, -90, 180, 90));
  if (!TopoJsonToLayer(text, object, *layer, stats, &error, pick)) {
    fprintf(stderr, "topojson2kvt: %s: %s\n", path, error.c_str());
    return nullptr;
  }
  return layer;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return Usage();
  long long fixedTime = 0;
  int next = 5;
  if (argc > 5 && strncmp(argv[5], "--", 2) != 0) fixedTime = atoll(argv[next++]);
  TopoJsonPick pick;
  const char* linesPath = nullptr;
  const char* linesObject = nullptr;
  TopoJsonLines lines;
  bool scaleBar = false;
  while (next < argc) {
    if (!strcmp(argv[next], "--scale-bar")) {
      scaleBar = true;
      ++next;
    } else if (!strcmp(argv[next], "--only") && next + 1 < argc) {
      pick.names.emplace_back(argv[next + 1]);
      next += 2;
    } else if (!strcmp(argv[next], "--lines") && next + 4 < argc) {
      linesPath = argv[next + 1];
      linesObject = argv[next + 2];
      char* end = nullptr;
      const unsigned long id = strtoul(argv[next + 3], &end, 0);
      if (!end || *end || id > 0x7FFFFFFFul || (id && !(id & 0x70000000ul))) {
        fprintf(stderr, "topojson2kvt: %s is not a line symbol's style id\n", argv[next + 3]);
        return 2;
      }
      lines.symbol = static_cast<int>(id);
      lines.scaleDenomi = atof(argv[next + 4]);
      if (!(lines.scaleDenomi > 0)) {
        fprintf(stderr, "topojson2kvt: %s is not a scale denominator\n", argv[next + 4]);
        return 2;
      }
      next += 5;
    } else {
      return Usage();
    }
  }
  KvtProjectInstallServices();
  TopoJsonStats stats, lineStats;
  std::unique_ptr<KvtLayer> layer = ReadLayer(argv[1], argv[2], argv[4], pick, &stats);
  if (!layer) return 1;
  if (!pick.names.empty() && stats.features < static_cast<int>(pick.names.size())) {
    fprintf(stderr, "topojson2kvt: %s: of %zu names asked for, %d features were found\n", argv[1], pick.names.size(),
            stats.features);
    return 1;
  }
  std::unique_ptr<KvtLayer> lineLayer;
  if (linesPath) {
    TopoJsonPick allLines;
    allLines.lines = true;
    lineLayer = ReadLayer(linesPath, linesObject, linesObject, allLines, &lineStats);
    if (!lineLayer) return 1;
    if (lineStats.lines == 0) {
      fprintf(stderr, "topojson2kvt: %s: the object \"%s\" has no line features\n", linesPath, linesObject);
      return 1;
    }
    lines.layer = lineLayer.release();
  }
  std::string error;
  if (!SaveTopoJsonProject(layer.release(), HxU16FromUtf8(argv[4]), HxU16FromUtf8(argv[3]), fixedTime, &error,
                           linesPath ? &lines : nullptr, scaleBar)) {
    fprintf(stderr, "topojson2kvt: %s: %s\n", argv[3], error.c_str());
    return 1;
  }
  printf("%s: %d features, %d arcs, %d polygons (%d holes)", argv[3], stats.features, stats.arcs, stats.polygons,
         stats.holes);
  if (linesPath) printf("; %d lines of %d arcs", lineStats.lines, lineStats.arcs);
  printf("\n");
  return 0;
}

// The records of a WMTS service that a client keeps: its layers, tile
// matrix sets and their tile matrices.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "util/HxRecords.h"

struct WmtsTileMatrix {
  std::u16string id;
  int tileWidth = 256;
  int tileHeight = 256;
  int matrixWidth = 1;
  int matrixHeight = 1;
  _FPOINT topLeft;
  double scaleDenominator = 1.0;
};

struct WmtsTileMatrixSet {
  std::u16string id;
  std::vector<WmtsTileMatrix> matrices;
  std::u16string crs;
  std::u16string scaleSet;
  _FRECT rect;
};

// Tiles a layer has in one matrix: minimum column, minimum row, maximum
// column, maximum row.
using WmtsLimits = std::array<int, 4>;

struct WmtsLayer {
  std::u16string id;
  std::vector<std::u16string> formats;
  std::vector<std::u16string> tileSetIds;
  std::u16string tmpl;  // ResourceURL template of the tiles
  std::u16string style;
  std::u16string title;
  _FRECT rect;
  _FRECT rectWgs84;
  std::map<std::u16string, WmtsLimits> limits;  // by tile matrix identifier; never stored
};

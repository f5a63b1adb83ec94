// Web elevation tiles of 256 x 256 cells in the Web Mercator tiling: the text
// form (comma-separated metres, "e" for no data) and the 24-bit image form
// (hundredths of a metre), with their rows resampled to even latitude steps.
#pragma once

#include <vector>

#include "elev/KvtHMesh.h"

class CFile;
class KvtImage;

// The mesh of web tiles: centimetres, 10 m cells, degrees on JGD2000, rows in
// Mercator spacing until resampled.
class KvtGsiMesh10Web : public KvtHMesh {
public:
  KvtGsiMesh10Web();
};

// Flags: low byte 1 the text is transposed (line j is column j); 0x1000 the
// rows keep their Mercator spacing. 1, or 0 when a line lacked values.
int ReadWebTextTile(KvtHMesh* mesh, CFile* file, const _FRECT* extent, int flags, int zoom, int tileY);
// Flags bits 0 and 1 go to the image's pixel reader; 0x1000 as above. 1, 0 without an image.
int ReadWebImageTile(KvtHMesh* mesh, KvtImage* image, double heightFactor, int flags, int zoom, int tileY);
// The latitudes of the centres of `rows` rows of tile y at the zoom, southernmost first.
std::vector<double> TileRowLatitudes(int tileY, int zoom, int rows);

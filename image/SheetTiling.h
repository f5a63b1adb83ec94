// The degree-sheet tiling shared by the rectification job and the image's
// own rectification: the sheet's degree extent cut into tiles of equal
// steps, each tile's corners projected and mapped onto the scan, each tile
// warped on its own and pasted into the output.
#pragma once

#include <cstdint>
#include <functional>

#include "coord/CoordInfo.h"
#include "util/HxRecords.h"

class HxProgress;
class KvtImage;
class QuadCornerMap;

// (longitude, latitude) in degrees to the plane of the quadrilateral map; false when it cannot.
using DegreeProjector = std::function<bool(double lon, double lat, _FPOINT& out)>;

// Without a neighbour grid (no cell of its outer ring set, and alwaysGrid
// off) 8 x 8 tiles of width / 8 by height / 8, all drawn; with it 4 x 4 tiles
// plus a ring of quarter strips where the outer cells ask, only tiles whose
// cell is set drawn, the frame widened by those strips. `map` carries
// projected points onto the scan with imagePos (control-point order) as its
// target. Null (err 90) when the output cannot be made.
KvtImage* TileDegreeSheet(const KvtImage* source, const CoordInfo& frame, int width, int height, const uint8_t grid[6][6],
                          bool alwaysGrid, const DegreeProjector& project, QuadCornerMap& map, const _FPOINT imagePos[4],
                          int* err, HxProgress* progress);

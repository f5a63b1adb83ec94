// Triangulation of loose points through the network builder, as the image
// library's triangle warps ask for it (image/SheetTriangulation.h).
#pragma once

#include <vector>

#include "util/HxRecords.h"

// Three indexes into `points` per triangle of the Delaunay triangulation of
// their x and y; 1 when triangles were made.
int KvtTinTriangulatePoints(const std::vector<_FPOINT>& points, std::vector<int>& corners);

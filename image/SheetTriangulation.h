// The triangulation the triangle warps of images ask for. The image library
// sits below the triangulated networks, so the network library serves it
// through the service record (EngineServices::TriangulatePoints, set at
// start-up to KvtTinTriangulatePoints of elev/TinPointTriangulation.h).
#pragma once

#include <vector>

#include "util/HxRecords.h"

// A Delaunay triangulation of the points (x, y; z is carried and plays no
// part): `corners` receives three indexes into `points` per triangle. 1 when
// at least one triangle was made; 0 for fewer than three distinct points; -1
// when the service is missing (reported as such): the caller fails then
// rather than hand back an empty picture.
int TriangulateImagePoints(const std::vector<_FPOINT>& points, std::vector<int>& corners);

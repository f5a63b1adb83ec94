// Whether a polyline touches (mode != 0) or lies inside (mode 0) a
// multi-part polygon given as one point array and part end indexes.
#pragma once

#include <vector>

#include "util/HxRecords.h"

int PolylineVsPolygonParts(const std::vector<_FPOINT>& line, const std::vector<_FPOINT>& polygon,
                           const std::vector<int>& ends, int mode, int boundary);
int PolylineVsPolygon(const std::vector<_FPOINT>& line, const std::vector<_FPOINT>& polygon, int mode,
                      int boundary);
int PolylineVsPolygonArray(const _FPOINT* line, int lineCount, const _FPOINT* ring, int ringCount,
                           int mode, int boundary);
// Part k covers 0..end[0]-1 for k = 0, end[k-1]+1..end[k]-1 otherwise.
int GetPartPoints(const std::vector<_FPOINT>& points, const std::vector<int>& ends, int k,
                  std::vector<_FPOINT>& out);

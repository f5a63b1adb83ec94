// The pieces the triangle rectifications share: the image's corners placed
// by a fit of its control points, and the points without repeated positions.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "geom/FitParam.h"

// Each corner of a W x H image whose fitted map position is finite: the map
// position appended to `map`, the image position (rows from the top) to
// `points` with its 1-based place in `map` as z. The fit counts rows from the
// bottom, so its corner (0, 0) is image point (0, H).
inline void AppendFitCorners(const FitParam& fit, double W, double H, std::vector<_FPOINT>& map,
                             std::vector<_FPOINT>& points) {
  const _FPOINT up[4] = {{0, 0}, {0, H}, {W, H}, {W, 0}};
  const _FPOINT down[4] = {{0, H}, {0, 0}, {W, 0}, {W, H}};
  for (int k = 0; k < 4; ++k) {
    double out[2];
    if (!fit.Apply(up[k], out) || !std::isfinite(out[0]) || !std::isfinite(out[1])) continue;
    map.emplace_back(out[0], out[1]);
    points.emplace_back(down[k].x, down[k].y, static_cast<double>(map.size()));
  }
}

// The points in order, a later one at the position (x, y) of an earlier one left out.
inline std::vector<_FPOINT> WithoutRepeatedPositions(const std::vector<_FPOINT>& points) {
  std::vector<_FPOINT> unique;
  for (const _FPOINT& p : points)
    if (std::none_of(unique.begin(), unique.end(), [&](const _FPOINT& q) { return q.x == p.x && q.y == p.y; }))
      unique.push_back(p);
  return unique;
}

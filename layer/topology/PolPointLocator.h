// Repeated point-in-polygon tests against the polygons of one layer whose
// boundaries stay as they are while the locator lives: a polygon of many
// sides that is asked more than twice gets a grid of its sides, and each
// later test reads only the sides in the column of the point. The answer
// is PolContainsPoint's in every case, its rules near the boundary and the
// order in which sides decide included.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "layer/KvtLayer.h"

class PolPointLocator {
public:
  explicit PolPointLocator(const KvtLayer& layer);
  ~PolPointLocator();
  PolPointLocator(const PolPointLocator&) = delete;
  PolPointLocator& operator=(const PolPointLocator&) = delete;

  // PolContainsPoint(layer, p, id, flags).
  int Contains(const _FPOINT& p, int id, int flags);
  // 1 when the first vertex of a's first boundary arc lies inside b
  // (PolStartsInPol).
  int StartsIn(int a, int b);
  // That first vertex; null when a is no live polygon or its first arc is
  // not a live arc with points.
  static const _FPOINT* StartOf(const KvtLayer& layer, int a);

  // The sides of one polygon in a grid (defined in the source file).
  struct Sides;

private:
  Sides* SidesOf(int id, const _POL& pol);

  const KvtLayer& layer;
  std::unordered_map<int, std::unique_ptr<Sides>> grids;
  std::unordered_map<int, int> asked;
};

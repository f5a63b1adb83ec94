/*
 * Empties `corners`, then hands the points to the registered service, or reports it missing and
 * returns -1.
 */
#include "image/SheetTriangulation.h"

#include "util/EngineServices.h"

int TriangulateImagePoints(const std::vector<_FPOINT>& points, std::vector<int>& corners) {
  corners.clear();
  if (const auto triangulate = EngineGetServices().TriangulatePoints) return triangulate(points, corners);
  EngineServiceMissing("TriangulatePoints");
  return -1;
}

// Small helpers of the network tests: layers of points, random point sets,
// the invariants every built or read network keeps, triangle sets as sorted
// coordinate triples.
#pragma once

#include <array>
#include <set>
#include <string>
#include <vector>

#include "elev/KvtTin.h"
#include "layer/KvtLayer.h"

// A layer holding the points (z as given), in a plane frame unless degrees.
std::unique_ptr<KvtLayer> TinTestPointLayer(const std::vector<_FPOINT>& points, bool degrees = false);
// n points uniform in [x0, x0 + w) x [y0, y0 + h), z = index.
std::vector<_FPOINT> TinTestRandomPoints(int n, unsigned seed, double x0, double y0, double w, double h);

using TinTriple = std::array<std::array<double, 2>, 3>;
std::set<TinTriple> TinTestTriangleSet(const KvtTin& tin);
std::set<TinTriple> TinTestTriangleSetOf(const std::vector<_FPOINT>& points, const std::vector<std::array<int, 3>>& tris);
// qdelaunay's triangles of the points (0-based indexes); empty when it cannot run.
bool TinTestQhull(const std::vector<_FPOINT>& points, std::vector<std::array<int, 3>>& tris);
// Appends the three points and the triangle joining them.
void TinTestAddTriangle(KvtTin& tin, const _FPOINT& a, const _FPOINT& b, const _FPOINT& c);
// Empty when every invariant holds, else the first broken one.
std::string TinTestInvariants(const KvtTin& tin);

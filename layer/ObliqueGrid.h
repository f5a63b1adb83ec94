// The oblique grid of a layer's normal points: the points of kind 4 (an X
// line) joined in groups of equal X value, those of kind 5 (a Y line) in
// groups of equal Y value, each group in order along its line; and the
// points to mark: every live normal point of another kind, and one made
// point (kind 1, R the X and Y values) at each crossing of an X line with a Y line.
#pragma once

#include <utility>
#include <vector>

#include "layer/LayerRecords.h"
#include "util/HxRecords.h"

class KvtLayer;

using ObliqueSegment = std::pair<_FPOINT, _FPOINT>;

// The number of points to mark.
int LayerObliqueGrid(const KvtLayer& layer, std::vector<_NRMPNT>& points, std::vector<ObliqueSegment>& segments);

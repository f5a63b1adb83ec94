// Triangulated rectification of a layer (rubber sheeting): the control
// points' measured positions are triangulated, each triangle maps its
// corners exactly onto their reference positions, and every coordinate of
// the layer moves by the map of the triangle that holds it.
#pragma once

#include <vector>

#include "layer/ops/WholeLayerOps.h"

// 1 done; 0 with three pairs or fewer, or when the progress object stopped
// the work (the layer then keeps its frame and every coordinate). Elements
// outside every triangle are deleted (nodes, points, arcs) or lose their
// label point or shape record; the layer is then repaired, packed and takes
// the new frame.
int RectifyByTriangles(KvtLayer& layer, const std::vector<ControlPair>& points, const _COORDINFO& frame,
                       HxProgress* progress);

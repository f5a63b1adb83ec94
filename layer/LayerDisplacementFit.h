// A document's frame corrected by displacement vectors drawn as arcs of a
// layer: each arc runs from where a point is to where it should be.
#pragma once

#include "coord/CoordInfo.h"

class KvtLayer;

// Fits the arcs' first vertices to their last (type 2 affine with more than
// two arcs, else a similarity; 3 similarity; 5 affine; 7 similarity with
// scale 1; 8 similarity without rotation), moves the four corners of
// `frame` by the fit and writes the moved frame to `out`. Only arcs with
// flag bit 0 when selectedOnly. 1 when `out` was written.
int FitFrameToDisplacementArcs(int type, const CoordInfo* frame, const KvtLayer* layer, int selectedOnly,
                               _COORDINFO& out);

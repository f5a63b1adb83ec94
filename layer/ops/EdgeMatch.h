// Edge matching of two layers: loose ends of a source layer joined to the
// nodes, or else the arcs, of a target layer within a tolerance.
#pragma once

#include "util/HxArray.h"
#include "util/HxRecords.h"

class HxProgress;
class KvtLayer;

// Match options: bits 0-3 the mode (0 dangling nodes to dangling nodes, 1
// nodes to nodes, 2 nodes to nodes else onto arc vertices or segments, 3
// nodes to nodes else onto arc vertices); bits 4-7 = 1 dangling source
// nodes only; bits 8-11 = 1 selected target arcs only; 0x8000 direction
// weighting (and in mode 2 the end line meets the hit arc); 0x10000 forward
// only. tolerance in metres. Selection bit 0: selected source nodes only;
// with bit 1 also selected target nodes. area (may be null) bounds both.
// The number of source nodes moved.
int SnapNodesToLayer(KvtLayer& source, const KvtLayer& target, int options, double tolerance, int selection,
                     const HxArray<_FPOINT>* area, HxProgress* progress);

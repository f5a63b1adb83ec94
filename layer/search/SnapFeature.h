// The multi-kind snap of a layer (the one position nearest a point among
// points, nodes, arc vertices, segment points and midpoints, label points,
// shape-record points, polygon label points, arc crossings and the frame)
// and the comparison of a layer with a second one element by element.
#pragma once

#include "layer/LayerRecords.h"

class HxProgress;
class KvtLayer;

// Option bits of SnapToFeature, examined in this order.
enum SnapFeatureOption : int {
  kSnapFeaturePoints = 0x40,
  kSnapFeatureNodes = 0x1,
  kSnapFeatureVertices = 0x2,       // inner vertices of arcs
  kSnapFeatureSegments = 0x8,       // nearest point of every arc segment
  kSnapFeatureMidpoints = 0x4,      // midpoints of arc segments
  kSnapFeatureArcLabels = 0x2000000,
  kSnapFeatureShapePoints = 0x400,  // points of the arcs' shape records
  kSnapFeaturePolLabels = 0x4000000,
  kSnapFeatureCrossings = 0x10,     // crossings of the arcs reaching the search box
  kSnapFeatureFrame = 0x80,         // the four edges of the layer's frame
};

// The position nearest p in the box [x - tx, y - ty, x + tx, y + ty] (with
// `ellipse` also inside the inscribed ellipse); pos, dist and item (each may
// be null) receive it. With a scale above 0, kinds with a render-key field
// keep to elements whose key shows. The crossings are read only (the layer
// is not changed). 1 when a target was found.
int SnapToFeature(KvtLayer& layer, int options, const _FPOINT& p, double tx, double ty, int ellipse, _FPOINT* pos,
                  double* dist, _ITEMID* item, double scale);

// Option bits of SelectUnmatched.
enum UnmatchedOption : int {
  kUnmatchedSelectedOnly = 0x1,  // only this layer's selected elements
  kUnmatchedAttributes = 0x2,    // a match also needs equal attribute records
  kUnmatchedReversed = 0x4,      // arcs also match in reversed order
  kUnmatchedRotated = 0x8,       // closed arcs and polygon rings match from any start
};

// Selects the elements of the kind (1 arc, 2 node, 3 polygon, 4 point) that
// have no counterpart in `other`; their number, -1 when stopped.
int SelectUnmatched(KvtLayer& layer, KvtLayer& other, int kind, int options, HxProgress* progress);

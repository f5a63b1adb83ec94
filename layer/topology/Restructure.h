// Reorganising the polygons of a layer: lifting polygons one level up the
// nesting tree, and turning the polygons into a layer of loop polygons
// whose closed arcs are the polygons' outlines.
#pragma once

#include <memory>

class HxProgress;
class KvtLayer;

// Moves the polygon from its parent's child list to its grandparent's (or
// the root's). 1 when moved; 0 for a bad ID, a dead polygon, no parent, a
// dead parent, or a polygon missing from its parent's list.
int PromotePol(KvtLayer& layer, int id, int unused);
// Every live, selected polygon with a parent one level up (once per call).
// The number moved.
int PromoteSelectedPols(KvtLayer& layer, int unused);

// A copy of the layer's settings with one closed arc per live, not excluded
// polygon (its outline, holes joined in unless option 0x4), the polygon's
// values in the arc's row (0x1: the arc table takes the polygon table's
// fields), and loop polygons made from the closed arcs. Option 0x2: once the
// copy is complete it takes the layer's place in the owning project, which
// then owns it (the result is then null and `replaced` is set). Null when
// the layer has no usable polygons, is a loop layer, or the progress object
// stops it.
std::unique_ptr<KvtLayer> PolygonsToArcLayer(KvtLayer& layer, int options, HxProgress* progress,
                                             int* replaced = nullptr);

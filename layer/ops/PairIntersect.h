// Pairwise intersection of two polygon layers: every overlapping pair of
// polygons (one of each) is crossed in two small scratch layers, and the
// pieces lying in both become polygons of a new layer with the attribute
// values of both (the first layer's fields, then the second's).
#pragma once

class HxProgress;
class KvtLayer;

// A new layer owned by the caller, or null: a layer missing, without
// polygons, of another coordinate type, or no overlapping pair. A stop
// keeps the pieces made so far. The inputs are only read.
KvtLayer* IntersectPolygons(KvtLayer* a, int aSelected, KvtLayer* b, int bSelected, int ignored,
                            HxProgress* progress);

// Union of the polygons of a layer: a planarised copy is recomposed through
// the segment network and every border between two polygons is removed, so
// that only the outlines of the covered area remain (gaps inside it stay
// as excluded polygons).
#pragma once

class HxProgress;
class KvtLayer;

// Option bit 0: attribute mode (borders between polygons dropped, each
// result polygon takes the row of the source polygon under its label
// point); clear: merge mode (neighbours merged, gaps excluded). A new
// layer owned by the caller, or null when the rebuild was stopped. The
// source layer is not changed.
KvtLayer* UnionLayerPolygons(const KvtLayer& layer, int options, HxProgress* progress);

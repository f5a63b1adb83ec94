// Polygons cut exactly at the border of an area ring, keeping their
// attribute rows: the polygon part of the extraction of a layer by an area.
// The loose arcs and points (clipped by the area) are the extraction's own.
#pragma once

#include "util/HxArray.h"
#include "util/HxRecords.h"

class KvtLayer;

// Arc-node polygon layers: the layer (a copy the caller owns, left as it
// was apart from flags) overlaid with the area, every piece inside the
// area taking the row and flags (plus selection) of the polygon it lies
// in, the arcs of pieces outside deleted, unions carried. A new layer, or
// null when the overlay gives nothing (the caller then clips the layer
// whole). area need not be closed.
KvtLayer* CutArcNodePolygonsByArea(KvtLayer& layer, const HxArray<_FPOINT>& area);

// Loop-polygon layers: every polygon ring cut with the area ring, the
// pieces inside both added as one-arc loop polygons with the polygon's row.
// A new layer holding the pieces (never null).
KvtLayer* CutLoopPolygonsByArea(KvtLayer& layer, const HxArray<_FPOINT>& area);

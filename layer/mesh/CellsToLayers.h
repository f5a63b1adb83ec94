// Conversions of a mesh layer's cells into new layers: one point per cell at
// its centre, or one polygon per cell (a network with shared edges, or
// independent squares), each carrying its cell's attribute record.
#pragma once

#include <map>
#include <memory>

#include "layer/LayerRecords.h"

class HxProgress;
class KvtLayer;

// A new layer (title + "_PNT") of one point per cell, the last cell's first;
// null without cells or extent. The source's cells are packed first; a stop
// returns the layer as far as it got.
std::unique_ptr<KvtLayer> CellsToPointLayer(KvtLayer& layer, HxProgress* progress);
// A new layer (title + "_POL") of one polygon per cell: mode bit 0 shared
// edges, else independent squares of one closed arc each; null without
// cells or extent, or when no room can be made.
std::unique_ptr<KvtLayer> CellsToPolygonLayer(KvtLayer& layer, int mode, HxProgress* progress);

// A live arc holding a copy of the points, with no nodes and no attribute work; its ID.
int AppendRawArc(KvtLayer& layer, const _FPOINT* points, int n);
// A live node at the position with room for 4 arcs, listing the signed arc; its ID.
int AppendRawNode(KvtLayer& layer, const _FPOINT& position, int arc);
// An arc as AppendRawArc whose ends join the nodes of the grid-vertex keys
// (made and entered in the map when missing); its ID.
int AppendGridArc(KvtLayer& layer, const _FPOINT* points, int n, std::map<int, int>& nodes, int startKey,
                  int endKey);

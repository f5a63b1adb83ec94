// Boxes of elements and of element lists, accumulated into the caller's box
// with the caller's count (count 0: the next contribution replaces the box);
// rectangle tests and anchor points of elements, and the layer's extent by
// kind (KvtLayer::GetExtent forwards to it).
#pragma once

#include <vector>

#include "layer/LayerRecords.h"
#include "util/HxArray.h"
#include "util/HxRecords.h"

class KvtLayer;

// The boxes of the kind's elements (0: arcs, nodes, polygons and points;
// KIND_MESH; a union kind), only the selected ones with selectedOnly, added
// to `box` from the count `start`; the new count.
unsigned GetExtent(const KvtLayer& layer, int kind, int selectedOnly, unsigned start, _FRECT& box);
int AddElementBounds(const KvtLayer& layer, int kind, int id, _FRECT& box, unsigned& count);
int AddUnionBounds(const KvtLayer& layer, int memberKind, int id, _FRECT& box, unsigned& count);
unsigned AddBoundsOfIds(const KvtLayer& layer, int kind, const int* ids, int n, _FRECT& box);
unsigned AddBoundsOfIdArray(const KvtLayer& layer, int kind, const HxArray<int>& ids, _FRECT& box);
unsigned AddBoundsOfItems(const KvtLayer& layer, const std::vector<_ITEMID>& items, _FRECT& box);
int IntersectsRect(const KvtLayer& layer, int kind, int selectedOnly, const _FRECT& rect);
int GetElementPoint(const KvtLayer& layer, int kind, int id, _FPOINT& out);

// The polygon's box again from its boundary arcs' boxes.
void UpdatePolBoundsById(const KvtLayer& layer, int id);
// The arc's box again; with flag also its label point, the boxes of the
// polygons on either side and their stored inner points (a moved one is
// logged as a polygon change).
void UpdateArc(KvtLayer& layer, int id, int flag);

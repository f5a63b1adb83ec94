// Element flag operations taking the layer: tests, changes and toggles of
// one element, union or listed item, whole union kinds, saved copies of
// every kind and the collections of flagged items. Union kinds are given by
// their member kind (1-4). The layer keeps the members its callers outside
// the layer library name (TestElementFlags, ChangeFlags, ChangeKindFlags,
// CollectByFlags, ...); these build on them. Flags are working state:
// nothing here marks the layer modified or stamps a time.
#pragma once

#include <vector>

#include "layer/LayerRecords.h"
#include "util/HxArray.h"

class KvtLayer;

// ---- tests and counts ------------------------------------------------------------
int TestUnionFlags(const KvtLayer& layer, int memberKind, int id, int mask);
int TestItemFlags(const KvtLayer& layer, const _ITEMID& item, int mask);
int AnyNodeFlagged(const KvtLayer& layer, int mask);
int AnyPntFlagged(const KvtLayer& layer, int mask);
// Member kind 0: any union kind.
int AnyUnionFlagged(const KvtLayer& layer, int memberKind, int mask);
int CountFlaggedUnions(const KvtLayer& layer, int memberKind, int mask);
// IsLive with excluded polygons not counting as live.
int IsElementLive(const KvtLayer& layer, int kind, int id);

// ---- changes of one element (records 1..count, any status) --------------------------
int ChangeUnionFlags(KvtLayer& layer, int memberKind, int id, int clearMask, int setBits);
// Items of another layer are left alone (0).
int ChangeItemFlags(KvtLayer& layer, const _ITEMID& item, int clearMask, int setBits);
// The number of elements changed.
int ChangeFlagsByList(KvtLayer& layer, int kind, const HxArray<int>& ids, int clearMask, int setBits);
int ChangeItemsFlags(KvtLayer& layer, const std::vector<_ITEMID>& items, int clearMask, int setBits);
// A bit of the mask that is set on the element clears the whole mask, else the mask is set.
int ToggleFlags(KvtLayer& layer, int kind, int id, int mask);
int ToggleUnionFlags(KvtLayer& layer, int memberKind, int id, int mask);
int ToggleItemFlags(KvtLayer& layer, const _ITEMID& item, int mask);
int ToggleItemsFlags(KvtLayer& layer, const std::vector<_ITEMID>& items, int mask);

// ---- changes of whole kinds --------------------------------------------------------
// Member kind 0: every union kind.
int ChangeUnionKindFlags(KvtLayer& layer, int memberKind, int clearMask, int setBits);
// Union kinds (21-24) go to ClearUnionKindFlags.
int ClearKindFlags(KvtLayer& layer, int kind, int mask);
int ClearUnionKindFlags(KvtLayer& layer, int memberKind, int mask);
int ToggleUnionKindFlags(KvtLayer& layer, int memberKind, int mask);
// Nodes, arcs, polygons and points.
int ToggleAllFlags(KvtLayer& layer, int mask);
// Flagged by testMask: setBits set; else clearMask cleared. Member kind 0: every union kind.
int DeriveUnionFlags(KvtLayer& layer, int memberKind, int testMask, int clearMask, int setBits);
// SpreadUnionFlags for arcs, nodes, polygons and points; the members flagged.
int SpreadAllUnionFlags(KvtLayer& layer, int mask);

// ---- saved copies ------------------------------------------------------------------
// Every element and union kind's flags into the layer's saved copies, and back.
void SaveAllFlags(KvtLayer& layer);
void RestoreAllFlags(KvtLayer& layer);

// ---- collections -------------------------------------------------------------------
int CollectUnionsByFlags(const KvtLayer& layer, int memberKind, int mask, HxArray<int>& ids);
// Live records of `kind` flagged by the mask appended as items of `itemKind`
// (a polygon counts as CollectItemsByFlags says); the number appended.
int CollectItems(const KvtLayer& layer, int kind, int itemKind, int mask, std::vector<_ITEMID>& items);
int CollectUnionItemsByFlags(const KvtLayer& layer, int memberKind, int mask, std::vector<_ITEMID>& items);
// Arcs, nodes, polygons and points in that order; 1 when `items` is not empty.
int CollectAllItemsByFlags(const KvtLayer& layer, int mask, std::vector<_ITEMID>& items);
int CollectAllUnionItemsByFlags(const KvtLayer& layer, int mask, std::vector<_ITEMID>& items);
int SetUnionFlagsByList(KvtLayer& layer, int memberKind, int mask, const HxArray<int>& ids, int keep);

// Element flag operations taking the layer: tests, changes and toggles of
// one element, union or listed item, whole union kinds, saved copies of
// every kind and the collections of flagged items. Union kinds are given by
// their member kind (1-4). The layer keeps its flag table view, the test of
// one element and the live test as accessors, and the names its callers
// outside the layer library use (ChangeFlags, ChangeKindFlags,
// CollectByFlags, ...) as thin forwarders to these. Flags are working
// state: nothing here marks the layer modified or stamps a time.
#pragma once

#include <cstdint>
#include <vector>

#include "layer/LayerRecords.h"
#include "util/HxArray.h"

class KvtLayer;

// ---- tests and counts ------------------------------------------------------------
// Kind 0: any element or union kind. A polygon counts by the selection rule
// of the collections (CollectItemsByFlags).
int AnyFlagged(const KvtLayer& layer, int kind, int mask);
int AnyArcFlagged(const KvtLayer& layer, int mask);
int AnyPolFlagged(const KvtLayer& layer, int mask);
int CountFlaggedElements(const KvtLayer& layer, int kind, int mask);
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
// Flags of the element: clearMask cleared, then setBits set; 1 when the
// element exists.
int ChangeFlags(KvtLayer& layer, int kind, int id, int clearMask, int setBits);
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
int ChangeKindFlags(KvtLayer& layer, int kind, int clearMask, int setBits);
// Nodes, arcs, polygons and points; normal points and unions keep their flags.
int ChangeAllFlags(KvtLayer& layer, int clearMask, int setBits);
int ClearAllKindFlags(KvtLayer& layer, int mask);
int ToggleKindFlags(KvtLayer& layer, int kind, int mask);
// Flagged by testMask: setBits set; else clearMask cleared.
int DeriveFlags(KvtLayer& layer, int kind, int testMask, int clearMask, int setBits);
int DeriveAllFlags(KvtLayer& layer, int testMask, int clearMask, int setBits);
// On nodes, arcs, polygons and points: `bits` set exactly where testMask meets.
int MirrorAllFlags(KvtLayer& layer, int testMask, int bits);
// The mask set on the elements stamped after `time`; their number.
int FlagNewerThan(KvtLayer& layer, int kind, int mask, uint32_t time);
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
int CollectByFlags(const KvtLayer& layer, int kind, int mask, HxArray<int>& ids);
int CollectItemsByFlags(const KvtLayer& layer, int kind, int mask, std::vector<_ITEMID>& items);
// The mask set on the listed elements (cleared on the others unless keep).
int SetFlagsByList(KvtLayer& layer, int kind, int mask, const HxArray<int>& ids, int keep);
// The live IDs of the kind; the listed IDs less those not live.
int GetLiveIds(const KvtLayer& layer, int kind, std::vector<int>& ids);
int GetLiveIds(const KvtLayer& layer, int kind, HxArray<int>& ids);
int PruneIds(const KvtLayer& layer, int kind, std::vector<int>& ids);
int PruneIds(const KvtLayer& layer, int kind, HxArray<int>& ids);
int CollectUnionsByFlags(const KvtLayer& layer, int memberKind, int mask, HxArray<int>& ids);
// Live records of `kind` flagged by the mask appended as items of `itemKind`
// (a polygon counts as CollectItemsByFlags says); the number appended.
int CollectItems(const KvtLayer& layer, int kind, int itemKind, int mask, std::vector<_ITEMID>& items);
int CollectUnionItemsByFlags(const KvtLayer& layer, int memberKind, int mask, std::vector<_ITEMID>& items);
// Arcs, nodes, polygons and points in that order; 1 when `items` is not empty.
int CollectAllItemsByFlags(const KvtLayer& layer, int mask, std::vector<_ITEMID>& items);
int CollectAllUnionItemsByFlags(const KvtLayer& layer, int mask, std::vector<_ITEMID>& items);
int SetUnionFlagsByList(KvtLayer& layer, int memberKind, int mask, const HxArray<int>& ids, int keep);

// ---- union flags from members and the saved copies ----
struct LayerFlagSteps {
  // Unions with a member flagged by testMask get setBits.
  static int FlagUnionsByMembers(KvtLayer& layer, int memberKind, int testMask, int setBits);
  // The members of unions flagged by the mask get the mask.
  static int SpreadUnionFlags(KvtLayer& layer, int memberKind, int mask);
  // The kind's flags into the layer's saved copy, and back.
  static void SaveFlags(KvtLayer& layer, int kind);
  static void SaveUnionFlags(KvtLayer& layer, int memberKind);
  static void RestoreFlags(KvtLayer& layer, int kind);
  static void RestoreUnionFlags(KvtLayer& layer, int memberKind);
};

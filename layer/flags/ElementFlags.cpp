// Element flag words: tests, counts, changes, toggles, derivations, saved
// copies, collections and the spreading of flags through unions. Flags are
// working state: nothing here marks the layer modified or stamps a time, but
// every change renews the layer's change serial. The flag view of a table,
// the test of one element and the live test are the layer's own accessors
// (KvtLayerTables.cpp).
#include <algorithm>
#include <optional>

#include "layer/LayerElementTables.h"
#include "layer/flags/ElementFlags.h"
#include "layer/flags/FlagChanges.h"

#include "layer/KvtLayer.h"
#include "layer/LayerFlagView.h"


namespace {

// Tests, changes, saves and collects the 32-bit flag words of elements and unions, addressed by
// kind and a 1-based ID. A union table's kind is its member kind plus 20, so most union functions
// check for a member kind of 1 to 4 and pass on to the general ones. Changes go through a
// FlagChanges object built for one kind, reads through a FlagView, and saved copies through the
// layer's savedFlags slots. The counting and collecting loops skip records whose Status is not 1,
// while the plain change functions do not look at Status.
constexpr int kNodesArcsPolsPnts[4] = {KIND_NODE, KIND_ARC, KIND_POL, KIND_PNT};
// The order in which mixed collections list their items and in which flags are spread through
// unions.
constexpr int kArcsFirst[4] = {KIND_ARC, KIND_NODE, KIND_POL, KIND_PNT};


// A live polygon counts for a mask: excluded ones only for the mask 8 itself.
bool PolygonMatches(uint32_t flag, uint32_t mask) {
  // A polygon flagged with bit 1 and ELEM_EXCLUDED matches the mask ELEM_EXCLUDED alone, but
  // neither mask 1 nor the two combined.
  if (mask == ELEM_EXCLUDED) return (flag & ELEM_EXCLUDED) != 0;
  return (flag & mask) != 0 && !(flag & ELEM_EXCLUDED);
}

// Treats the mask as one switch, not bit by bit: with mask 3, flag 1 becomes 0 and flag 0 becomes
// 3, where an exclusive or would turn 1 into 2.
uint32_t Toggled(uint32_t flag, uint32_t mask) { return (flag & mask) ? (flag & ~mask) : (flag | mask); }

}  // namespace

// ---- tests and counts -------------------------------------------------------------------------

int TestUnionFlags(const KvtLayer& layer, int memberKind, int id, int mask) {
  // An invalid member kind answers 0, as an unflagged union does.
  return (memberKind >= 1 && memberKind <= 4) ? layer.TestElementFlags(memberKind + 20, id, mask) : 0;
}
int TestItemFlags(const KvtLayer& layer, const _ITEMID& item, int mask) { return layer.TestElementFlags(item.Type, item.ID, mask); }

int AnyFlagged(const KvtLayer& layer, int kind, int mask) {
  // Kind 0 asks for the four element kinds and their four union kinds, and stops at the first hit.
  if (kind == 0) {
    for (int k : {1, 2, 3, 4, 21, 22, 23, 24})
      if (AnyFlagged(layer, k, mask)) return 1;
    return 0;
  }
  if (!IsPlainKind(kind) && !IsUnionKind(kind)) return 0;
  KvtLayer::FlagView v = layer.FlagTable(kind);
  const auto m = static_cast<uint32_t>(mask);
  for (int i = 1; i <= v.count; ++i) {
    if (v.Status(i) != 1) continue;
    // Polygons follow the exclusion rule of PolygonMatches; for other kinds one common bit is
    // enough.
    if (kind == KIND_POL ? PolygonMatches(v.Flag(i), m) : (v.Flag(i) & m) != 0) return 1;
  }
  return 0;
}

int AnyNodeFlagged(const KvtLayer& layer, int mask) { return AnyFlagged(layer, KIND_NODE, mask); }
int AnyArcFlagged(const KvtLayer& layer, int mask) { return AnyFlagged(layer, KIND_ARC, mask); }
int AnyPntFlagged(const KvtLayer& layer, int mask) { return AnyFlagged(layer, KIND_PNT, mask); }
int AnyPolFlagged(const KvtLayer& layer, int mask) { return AnyFlagged(layer, KIND_POL, mask); }
int AnyUnionFlagged(const KvtLayer& layer, int memberKind, int mask) {
  // Member kind 0 means unions of any of the four kinds.
  if (memberKind == 0) {
    for (int k = 1; k <= 4; ++k)
      if (AnyFlagged(layer, k + 20, mask)) return 1;
    return 0;
  }
  return (memberKind >= 1 && memberKind <= 4) ? AnyFlagged(layer, memberKind + 20, mask) : 0;
}

int CountFlaggedElements(const KvtLayer& layer, int kind, int mask) {
  // Counts by the bare mask for polygons as well, without the exclusion rule AnyFlagged applies,
  // so the two can differ for excluded polygons.
  if (!IsPlainKind(kind) && !IsUnionKind(kind)) return 0;
  KvtLayer::FlagView v = layer.FlagTable(kind);
  int n = 0;
  for (int i = 1; i <= v.count; ++i)
    if (v.Status(i) == 1 && (v.Flag(i) & static_cast<uint32_t>(mask))) ++n;
  return n;
}

int CountFlaggedUnions(const KvtLayer& layer, int memberKind, int mask) {
  return (memberKind >= 1 && memberKind <= 4) ? CountFlaggedElements(layer, memberKind + 20, mask) : 0;
}

// ---- changes of one element --------------------------------------------------------------------

int ChangeFlags(KvtLayer& layer, int kind, int id, int clearMask, int setBits) {
  if (!IsPlainKind(kind) && kind != KIND_NRMPNT && !IsUnionKind(kind)) return 0;
  FlagChanges change(layer, kind);
  // The view belongs to change, so the reference is valid only while change exists.
  const KvtLayer::FlagView& v = change.View();
  // Only the range is tested, so a dead record within it is changed too.
  if (!v || !v.InRange(id)) return 0;
  // Bits are cleared first and set second, so a bit in both masks ends up set. Flag 5 with
  // clearMask 4 and setBits 2 becomes 3.
  change.Set(id, (v.Flag(id) & ~static_cast<uint32_t>(clearMask)) | static_cast<uint32_t>(setBits));
  return 1;
}

int ChangeUnionFlags(KvtLayer& layer, int memberKind, int id, int clearMask, int setBits) {
  return (memberKind >= 1 && memberKind <= 4) ? ChangeFlags(layer, memberKind + 20, id, clearMask, setBits) : 0;
}

int ChangeItemFlags(KvtLayer& layer, const _ITEMID& item, int clearMask, int setBits) {
  // An item of another layer is left alone and counts 0, so mixed item lists can be passed in.
  return item.LayerID == layer.GetId() ? ChangeFlags(layer, item.Type, item.ID, clearMask, setBits) : 0;
}

int ChangeFlagsByList(KvtLayer& layer, int kind, const HxArray<int>& ids, int clearMask, int setBits) {
  int n = 0;
  // Counts accepted IDs, not altered words: an ID listed twice counts twice, and one that already
  // had the bits counts as well.
  for (HxArray<int>::INDEX i = 0; i < ids.GetSize(); ++i) n += ChangeFlags(layer, kind, ids[i], clearMask, setBits);
  return n;
}

int ChangeItemsFlags(KvtLayer& layer, const std::vector<_ITEMID>& items, int clearMask, int setBits) {
  int n = 0;
  for (const _ITEMID& item : items) n += ChangeItemFlags(layer, item, clearMask, setBits);
  return n;
}

int ToggleFlags(KvtLayer& layer, int kind, int id, int mask) {
  if (!IsPlainKind(kind) && kind != KIND_NRMPNT && !IsUnionKind(kind)) return 0;
  FlagChanges change(layer, kind);
  const KvtLayer::FlagView& v = change.View();
  if (!v || !v.InRange(id)) return 0;
  // Reads the current word, so the result depends on the state before the call.
  change.Set(id, Toggled(v.Flag(id), static_cast<uint32_t>(mask)));
  return 1;
}

int ToggleUnionFlags(KvtLayer& layer, int memberKind, int id, int mask) {
  return (memberKind >= 1 && memberKind <= 4) ? ToggleFlags(layer, memberKind + 20, id, mask) : 0;
}

int ToggleItemFlags(KvtLayer& layer, const _ITEMID& item, int mask) {
  return item.LayerID == layer.GetId() ? ToggleFlags(layer, item.Type, item.ID, mask) : 0;
}

int ToggleItemsFlags(KvtLayer& layer, const std::vector<_ITEMID>& items, int mask) {
  int n = 0;
  // An item listed twice is toggled twice, so with a one-bit mask it ends as it began.
  for (const _ITEMID& item : items) n += ToggleItemFlags(layer, item, mask);
  return n;
}

// ---- changes of whole kinds (every record 1..count, any status) ------------------------------------

int ChangeKindFlags(KvtLayer& layer, int kind, int clearMask, int setBits) {
  // Kind 0 covers nodes, arcs, polygons and points, but not their unions.
  if (kind == 0) return ChangeAllFlags(layer, clearMask, setBits);
  if (IsUnionKind(kind)) return ChangeUnionKindFlags(layer, kind - 20, clearMask, setBits);
  if (!IsPlainKind(kind) && kind != KIND_NRMPNT) return 0;
  const auto c = static_cast<uint32_t>(clearMask), s = static_cast<uint32_t>(setBits);
  FlagChanges(layer, kind).Each([&](uint32_t f) { return (f & ~c) | s; });
  return 1;
}

int ChangeUnionKindFlags(KvtLayer& layer, int memberKind, int clearMask, int setBits) {
  // Here 0 covers the unions of all four member kinds, reached by one recursive call for each.
  if (memberKind == 0) {
    for (int k = 1; k <= 4; ++k) ChangeUnionKindFlags(layer, k, clearMask, setBits);
    return 1;
  }
  if (memberKind < 1 || memberKind > 4) return 0;
  const auto c = static_cast<uint32_t>(clearMask), s = static_cast<uint32_t>(setBits);
  FlagChanges(layer, memberKind + 20).Each([&](uint32_t f) { return (f & ~c) | s; });
  return 1;
}

int ChangeAllFlags(KvtLayer& layer, int clearMask, int setBits) {
  for (int k : kNodesArcsPolsPnts) ChangeKindFlags(layer, k, clearMask, setBits);
  return 1;
}

int ClearKindFlags(KvtLayer& layer, int kind, int mask) {
  if (IsUnionKind(kind)) return ClearUnionKindFlags(layer, kind - 20, mask);
  // Unlike ChangeKindFlags, this takes neither kind 0 nor KIND_NRMPNT.
  if (!IsPlainKind(kind)) return 0;
  const auto m = static_cast<uint32_t>(mask);
  FlagChanges(layer, kind).Each([&](uint32_t f) { return f & ~m; });
  return 1;
}

int ClearUnionKindFlags(KvtLayer& layer, int memberKind, int mask) {
  if (memberKind < 1 || memberKind > 4) return 0;
  const auto m = static_cast<uint32_t>(mask);
  FlagChanges(layer, memberKind + 20).Each([&](uint32_t f) { return f & ~m; });
  return 1;
}

int ClearAllKindFlags(KvtLayer& layer, int mask) {
  for (int k : kNodesArcsPolsPnts) ClearKindFlags(layer, k, mask);
  // Unions are cleared as well, which ChangeAllFlags and ToggleAllFlags leave out.
  for (int k : kNodesArcsPolsPnts) ClearUnionKindFlags(layer, k, mask);
  return 1;
}

int ToggleKindFlags(KvtLayer& layer, int kind, int mask) {
  if (kind == 0) return ToggleAllFlags(layer, mask);
  if (IsUnionKind(kind)) return ToggleUnionKindFlags(layer, kind - 20, mask);
  if (!IsPlainKind(kind) && kind != KIND_NRMPNT) return 0;
  const auto m = static_cast<uint32_t>(mask);
  // Each record is toggled by its own word, so a partly flagged kind comes out inverted, not
  // uniform.
  FlagChanges(layer, kind).Each([&](uint32_t f) { return Toggled(f, m); });
  return 1;
}

int ToggleUnionKindFlags(KvtLayer& layer, int memberKind, int mask) {
  if (memberKind < 1 || memberKind > 4) return 0;
  const auto m = static_cast<uint32_t>(mask);
  FlagChanges(layer, memberKind + 20).Each([&](uint32_t f) { return Toggled(f, m); });
  return 1;
}

int ToggleAllFlags(KvtLayer& layer, int mask) {
  for (int k : kNodesArcsPolsPnts) ToggleKindFlags(layer, k, mask);
  return 1;
}

int DeriveFlags(KvtLayer& layer, int kind, int testMask, int clearMask, int setBits) {
  if (kind == 0) return DeriveAllFlags(layer, testMask, clearMask, setBits);
  if (IsUnionKind(kind)) return DeriveUnionFlags(layer, kind - 20, testMask, clearMask, setBits);
  if (!IsPlainKind(kind) && kind != KIND_NRMPNT) return 0;
  const auto t = static_cast<uint32_t>(testMask), c = static_cast<uint32_t>(clearMask),
             s = static_cast<uint32_t>(setBits);
  // The test reads the word before any change, and just one branch applies. With testMask 1 and 4
  // for both other masks, flag 1 becomes 5 and flag 4 becomes 0.
  FlagChanges(layer, kind).Each([&](uint32_t f) { return (f & t) ? (f | s) : (f & ~c); });
  return 1;
}

int DeriveUnionFlags(KvtLayer& layer, int memberKind, int testMask, int clearMask, int setBits) {
  // Member kind 0 derives the flags of all four union tables.
  if (memberKind == 0) {
    for (int k = 1; k <= 4; ++k) DeriveUnionFlags(layer, k, testMask, clearMask, setBits);
    return 1;
  }
  if (memberKind < 1 || memberKind > 4) return 0;
  const auto t = static_cast<uint32_t>(testMask), c = static_cast<uint32_t>(clearMask),
             s = static_cast<uint32_t>(setBits);
  FlagChanges(layer, memberKind + 20).Each([&](uint32_t f) { return (f & t) ? (f | s) : (f & ~c); });
  return 1;
}

int DeriveAllFlags(KvtLayer& layer, int testMask, int clearMask, int setBits) {
  for (int k : kNodesArcsPolsPnts) DeriveFlags(layer, k, testMask, clearMask, setBits);
  return 1;
}

// The same bits are set where the test hits and cleared where it does not, so afterwards they
// repeat its outcome on each element.
int MirrorAllFlags(KvtLayer& layer, int testMask, int bits) { return DeriveAllFlags(layer, testMask, bits, bits); }

int FlagNewerThan(KvtLayer& layer, int kind, int mask, uint32_t time) {
  if (!IsPlainKind(kind)) return 0;
  const auto m = static_cast<uint32_t>(mask);
  FlagChanges change(layer, kind);
  const KvtLayer::FlagView& v = change.View();
  int n = 0;
  for (int i = 1; i <= v.count; ++i) {
    const auto tm = static_cast<uint32_t>(v.TM(i));
    // Strictly newer: a record stamped exactly at time is left out. The stamps are compared as
    // unsigned, and older records keep the flags they have.
    if (tm > time) {
      change.Set(i, v.Flag(i) | m);
      ++n;
    }
  }
  return n;
}

// ---- unions and their members --------------------------------------------------------------------

int LayerFlagSteps::FlagUnionsByMembers(KvtLayer& layer, int memberKind, int testMask, int setBits) {
  if (memberKind == 0) {
    for (int k = 1; k <= 4; ++k) LayerFlagSteps::FlagUnionsByMembers(layer, k, testMask, setBits);
    return 1;
  }
  // The union table is only read here; the new words go through change, which is built for the
  // union kind and not the member kind.
  const std::optional<ConstLayerTableView<_UNION>> table = UnionTableOf(layer, memberKind);
  if (!table || memberKind > 4) return 0;
  FlagChanges change(layer, memberKind + 20);
  for (int u = 1; u <= table->count && table->rec; ++u) {
    const _UNION& un = table->rec[u];
    // One member that passes the test is enough, and further hits set the same bits again. Unions
    // without such a member are not cleared.
    for (int m = 0; m < un.nMember && un.Member; ++m)
      if (layer.TestElementFlags(memberKind, static_cast<int>(un.Member[m]), testMask))
        change.Set(u, un.Flag | static_cast<uint32_t>(setBits));
  }
  return 1;
}

int LayerFlagSteps::SpreadUnionFlags(KvtLayer& layer, int memberKind, int mask) {
  if (memberKind < 1 || memberKind > 4) return 0;
  const std::optional<ConstLayerTableView<_UNION>> table = UnionTableOf(layer, memberKind);
  // Built for the member kind, since here the elements are changed and the unions only read.
  FlagChanges change(layer, memberKind);
  const KvtLayer::FlagView& members = change.View();
  const auto m = static_cast<uint32_t>(mask);
  int flagged = 0;
  for (int u = 1; u <= table->count && table->rec; ++u) {
    const _UNION& un = table->rec[u];
    if (un.Status != 1 || !un.Member) continue;
    bool carries = false;
    for (int i = 0; i < un.nMember && !carries; ++i) {
      const auto id = static_cast<int>(un.Member[i]);
      // A single live member with any bit of the mask makes the union a carrier. Dead members
      // neither carry flags nor receive them.
      carries = members.Live(id) && (members.Flag(id) & m);
    }
    if (!carries) continue;
    for (int i = 0; i < un.nMember; ++i) {
      const auto id = static_cast<int>(un.Member[i]);
      // A member with some of the mask's bits is left as it is: with mask 3, flag 1 stays 1 while
      // flag 0 becomes 3. Only members changed here are counted, so members {4, 9, 6} with just 9
      // flagged add 2.
      if (!members.Live(id) || (members.Flag(id) & m)) continue;
      change.Set(id, members.Flag(id) | m);
      ++flagged;
    }
  }
  return flagged;
}

int SpreadAllUnionFlags(KvtLayer& layer, int mask) {
  int n = 0;
  // The result is the sum over the four kinds; unions of one kind do not affect elements of
  // another.
  for (int k : kArcsFirst) n += LayerFlagSteps::SpreadUnionFlags(layer, k, mask);
  return n;
}

// ---- saved flags -------------------------------------------------------------------------------------

void LayerFlagSteps::SaveFlags(KvtLayer& layer, int kind) {
  if (IsUnionKind(kind)) return LayerFlagSteps::SaveUnionFlags(layer, kind - 20);
  // Elements and unions are stored by separate slot functions, ElementSlot and UnionSlot, and the
  // restore functions use the same ones. Other kinds are ignored without notice.
  if (IsPlainKind(kind))
    ElementTables(layer).savedFlags.Save(LayerSavedFlags::ElementSlot(KindToIndex(kind)), layer.FlagTable(kind));
}

void LayerFlagSteps::SaveUnionFlags(KvtLayer& layer, int memberKind) {
  if (memberKind >= 1 && memberKind <= 4)
    ElementTables(layer).savedFlags.Save(LayerSavedFlags::UnionSlot(KindToIndex(memberKind)),
                                         layer.FlagTable(memberKind + 20));
}

void SaveAllFlags(KvtLayer& layer) {
  // Saves eight tables, the four element kinds and their unions; RestoreAllFlags goes through the
  // same eight.
  for (int k : kNodesArcsPolsPnts) LayerFlagSteps::SaveFlags(layer, k);
  for (int k : kNodesArcsPolsPnts) LayerFlagSteps::SaveUnionFlags(layer, k);
}

void LayerFlagSteps::RestoreFlags(KvtLayer& layer, int kind) {
  if (IsUnionKind(kind)) return LayerFlagSteps::RestoreUnionFlags(layer, kind - 20);
  // Restoring writes through the plain flag table and not through FlagChanges, so the change
  // serial must be renewed here. That is done only if Restore returns true.
  if (IsPlainKind(kind))
    if (ElementTables(layer).savedFlags.Restore(LayerSavedFlags::ElementSlot(KindToIndex(kind)), layer.FlagTable(kind)))
      layer.RenewChangeSerial();
}

void LayerFlagSteps::RestoreUnionFlags(KvtLayer& layer, int memberKind) {
  if (memberKind >= 1 && memberKind <= 4)
    if (ElementTables(layer).savedFlags.Restore(LayerSavedFlags::UnionSlot(KindToIndex(memberKind)),
                                                layer.FlagTable(memberKind + 20)))
      layer.RenewChangeSerial();
}

void RestoreAllFlags(KvtLayer& layer) {
  for (int k : kNodesArcsPolsPnts) LayerFlagSteps::RestoreFlags(layer, k);
  for (int k : kNodesArcsPolsPnts) LayerFlagSteps::RestoreUnionFlags(layer, k);
}

// ---- collecting and setting by lists --------------------------------------------------------------

int CollectByFlags(const KvtLayer& layer, int kind, int mask, HxArray<int>& ids) {
  if (!IsPlainKind(kind) && kind != KIND_NRMPNT && !IsUnionKind(kind)) return 0;
  KvtLayer::FlagView v = layer.FlagTable(kind);
  int added = 0;
  for (int i = 1; i <= v.count; ++i) {
    // A bare mask test for each kind, so excluded polygons are collected too, unlike in
    // CollectItems.
    if (v.Status(i) != 1 || !(v.Flag(i) & static_cast<uint32_t>(mask))) continue;
    // IDs are appended in rising order after whatever the array already holds.
    ids.Add(i);
    ++added;
  }
  // Tells whether anything was added, not how many.
  return added ? 1 : 0;
}

int CollectUnionsByFlags(const KvtLayer& layer, int memberKind, int mask, HxArray<int>& ids) {
  return (memberKind >= 1 && memberKind <= 4) ? CollectByFlags(layer, memberKind + 20, mask, ids) : 0;
}

int CollectItems(const KvtLayer& layer, int kind, int itemKind, int mask, std::vector<_ITEMID>& items) {
  // Kind is not checked here; the callers pass valid ones. It selects the table, while itemKind is
  // what the items are labelled with.
  KvtLayer::FlagView v = layer.FlagTable(kind);
  const auto m = static_cast<uint32_t>(mask);
  int added = 0;
  for (int i = 1; i <= v.count; ++i) {
    if (v.Status(i) != 1) continue;
    // The same polygon rule as in AnyFlagged, so the two agree on which polygons match.
    if (kind == KIND_POL ? !PolygonMatches(v.Flag(i), m) : !(v.Flag(i) & m)) continue;
    _ITEMID item{};
    item.Type = static_cast<uint8_t>(itemKind);
    item.LayerID = layer.GetId();
    item.ID = i;
    items.push_back(item);
    ++added;
  }
  return added;
}

int CollectItemsByFlags(const KvtLayer& layer, int kind, int mask, std::vector<_ITEMID>& items) {
  if (IsUnionKind(kind)) return CollectUnionItemsByFlags(layer, kind - 20, mask, items);
  if (!IsPlainKind(kind) && kind != KIND_NRMPNT) return 0;
  CollectItems(layer, kind, kind, mask, items);
  // Looks at the whole list, so items already in it give 1 even if none was added.
  return items.empty() ? 0 : 1;
}

int CollectUnionItemsByFlags(const KvtLayer& layer, int memberKind, int mask, std::vector<_ITEMID>& items) {
  if (memberKind < 1 || memberKind > 4) return 0;
  // Answers for this call alone, unlike CollectItemsByFlags.
  return CollectItems(layer, memberKind + 20, memberKind + 20, mask, items) ? 1 : 0;
}

int CollectAllItemsByFlags(const KvtLayer& layer, int mask, std::vector<_ITEMID>& items) {
  for (int k : kArcsFirst) CollectItems(layer, k, k, mask, items);
  return items.empty() ? 0 : 1;
}

int CollectAllUnionItemsByFlags(const KvtLayer& layer, int mask, std::vector<_ITEMID>& items) {
  for (int k = 1; k <= 4; ++k) CollectItems(layer, k + 20, k + 20, mask, items);
  return items.empty() ? 0 : 1;
}

int SetFlagsByList(KvtLayer& layer, int kind, int mask, const HxArray<int>& ids, int keep) {
  if (!IsPlainKind(kind) && kind != KIND_NRMPNT && !IsUnionKind(kind)) return 0;
  // Without keep, the mask is first cleared from the whole kind, so that afterwards just the
  // listed elements carry it. This must come before the loop, or it would wipe out the bits set
  // there.
  if (!keep) ChangeKindFlags(layer, kind, mask, 0);
  FlagChanges change(layer, kind);
  const KvtLayer::FlagView& v = change.View();
  for (HxArray<int>::INDEX i = 0; i < ids.GetSize(); ++i)
    if (v.InRange(ids[i])) change.Set(ids[i], v.Flag(ids[i]) | static_cast<uint32_t>(mask));
  // Depends only on the list having entries, even if all are out of range. An empty list without
  // keep still clears the kind and answers 0.
  return ids.GetSize() > 0 ? 1 : 0;
}

int SetUnionFlagsByList(KvtLayer& layer, int memberKind, int mask, const HxArray<int>& ids, int keep) {
  return (memberKind >= 1 && memberKind <= 4) ? SetFlagsByList(layer, memberKind + 20, mask, ids, keep) : 0;
}

// ---- live lists -------------------------------------------------------------------------------------

int IsElementLive(const KvtLayer& layer, int kind, int id) { return layer.IsLive(kind, id, kind == KIND_POL ? 1 : 0); }

int GetLiveIds(const KvtLayer& layer, int kind, std::vector<int>& ids) {
  // Old contents are replaced here, whereas the collect functions append.
  ids.clear();
  const int count = layer.GetTableCount(kind);
  // The guard matters because a negative count cast to size_t would ask for an enormous
  // reservation.
  ids.reserve(static_cast<size_t>(std::max(0, layer.GetElementCount(kind, 0))));
  for (int i = 1; i <= count; ++i)
    if (IsElementLive(layer, kind, i)) ids.push_back(i);
  return static_cast<int>(ids.size());
}

int GetLiveIds(const KvtLayer& layer, int kind, HxArray<int>& ids) {
  std::vector<int> live;
  GetLiveIds(layer, kind, live);
  // The array is sized from the finished list, so earlier entries are overwritten or cut off.
  ids.SetSize(static_cast<HxArray<int>::INDEX>(live.size()));
  std::copy(live.begin(), live.end(), ids.GetData());
  return static_cast<int>(live.size());
}

int PruneIds(const KvtLayer& layer, int kind, std::vector<int>& ids) {
  const int count = layer.GetTableCount(kind);
  ids.erase(std::remove_if(ids.begin(), ids.end(),
                           [&](int id) { return id <= 0 || id > count || !IsElementLive(layer, kind, id); }),
            ids.end());
  return static_cast<int>(ids.size());
}

int PruneIds(const KvtLayer& layer, int kind, HxArray<int>& ids) {
  std::vector<int> list(ids.GetData(), ids.GetData() + ids.GetSize());
  // The vector version does the pruning, so both overloads keep the same IDs.
  PruneIds(layer, kind, list);
  // The list can only have become shorter, so this cuts the array and the copy below fills it
  // exactly.
  ids.SetSize(static_cast<HxArray<int>::INDEX>(list.size()));
  std::copy(list.begin(), list.end(), ids.GetData());
  return static_cast<int>(list.size());
}

// Unions: groups of elements of one kind (arcs, nodes, polygons, points)
// with an optional pilot member. Member lists go through the layer's list
// memory because a list read with the file may lie in its bulk block.
#include <algorithm>
#include <cstring>

#include "layer/KvtLayer.h"
#include "layer/KvtLayerServices.h"
#include "layer/LayerElementTables.h"
#include "layer/edit/EditSteps.h"
#include "layer/edit/UnionMembers.h"

namespace {

// Creates, grows, merges, shrinks and purges unions, each a _UNION record in a table per member
// kind with IDs from 1 to the table's count. A record is live while its Status is 1; a union that
// loses its last member frees its list and gets Status 0, but its slot stays until PurgeUnions
// compacts the table. Pilot is a 1-based position in the member list with 0 for none, so the steps
// that shift members also recompute it. Edits of one existing union call LogUnionChange before
// they touch the record, while AddUnion logs once the new ID exists.
bool IsMemberKind(int kind) { return kind >= 1 && kind <= 4; }

// The position of the first member equal to element; -1 when none.
int MemberPosition(const _UNION& un, int element) {
  // Positions are 0-based here, so callers add 1 to compare with Pilot. If an element is listed
  // twice, the first place is found.
  for (int i = 0; i < un.nMember && un.Member; ++i)
    if (static_cast<int>(un.Member[i]) == element) return i;
  return -1;
}

}  // namespace

int LayerEditSteps::AddUnion(KvtLayer& layer, int kind, int status, int count, const int* ids) {
  LayerTable<_UNION>* table = ElementTables(layer).Unions(kind);
  // Room for the record and then the list are obtained before count grows, so a failure of either
  // leaves the table's count unchanged.
  if (!table || kind > 4 || count <= 0 || !layer.ReserveUnions(kind, 1)) return 0;
  auto* members = static_cast<uint32_t*>(layer.ReallocMem(nullptr, 0, count * 4));
  if (!members) return 0;
  std::memset(members, 0, static_cast<size_t>(count) * 4);
  // The IDs are taken as they come, with no test for dead or repeated elements. Without ids the
  // union starts with count zero members, to be filled by the caller.
  if (ids) std::memcpy(members, ids, static_cast<size_t>(count) * 4);
  const int id = ++table->count;
  _UNION& u = table->rec[id];
  // Also leaves Pilot at 0, so a new union has no pilot.
  std::memset(&u, 0, sizeof u);
  u.Status = static_cast<uint8_t>(status);
  u.nMember = count;
  u.Member = members;
  KvtLayer::TouchRecord(&u, 0);
  layer.SetModified(TRUE);
  LayerEditSteps::LogUnionAdd(layer, kind, id);
  return id;
}

int LayerEditSteps::AddUnionFromArray(KvtLayer& layer, int kind, const HxArray<int>& ids) {
  // AddUnion computes count * 4 bytes in int arithmetic, which would overflow above this limit.
  if (ids.GetSize() <= 0 || ids.GetSize() > INT32_MAX / 4) return 0;
  return LayerEditSteps::AddUnion(layer, kind, 1, static_cast<int>(ids.GetSize()), ids.GetData());
}

int LayerEditSteps::FindUnionOf(const KvtLayer& layer, int kind, int element, int* isPilot) {
  const auto table = ElementTables(layer).Unions(kind);
  if (!table || kind > 4) return 0;
  // The lowest-numbered live union that lists the element wins. When none does, isPilot is left as
  // the caller set it.
  for (int u = 1; u <= table->count && table->rec; ++u) {
    const _UNION& un = table->rec[u];
    if (un.Status != 1 || !un.Member) continue;
    for (int i = 0; i < un.nMember; ++i) {
      if (static_cast<int>(un.Member[i]) != element) continue;
      if (isPilot) *isPilot = (un.Pilot == i + 1) ? 1 : 0;
      return u;
    }
  }
  return 0;
}

int LayerEditSteps::GetUnionMembers(const KvtLayer& layer, int kind, int id, HxArray<int>& out) {
  const _UNION* un = layer.GetUnion(kind, id, 0);
  if (!un || kind > 4) return 0;
  int pilot = 0;
  for (int i = 0; i < un->nMember && un->Member; ++i) {
    const auto member = static_cast<int>(un->Member[i]);
    if (!layer.IsLive(kind, member, 0)) continue;
    // The pilot is recognised by its place in the stored list, so dead members skipped before it
    // do not matter. Members {4, 9, 6} with Pilot 2 come out as {9, 4, 6} in an empty array.
    if (i + 1 == un->Pilot) pilot = member;
    else out.Add(member);
  }
  if (pilot) out.InsertAt(0, pilot);
  // Counts the whole array, including entries it held before the call.
  return static_cast<int>(out.GetSize());
}

int LayerEditSteps::DeleteUnion(KvtLayer& layer, int kind, int id) {
  _UNION* un = layer.GetUnion(kind, id, 0);
  if (!un || kind > 4) return 0;
  LayerEditSteps::LogUnionChange(layer, kind, id);
  layer.FreeMem(un->Member);
  un->Member = nullptr;
  un->nMember = 0;
  // Only the slot's status changes, so the IDs of the other unions stay valid.
  un->Status = 0;
  KvtLayer::TouchRecord(un, 0);
  layer.SetModified(TRUE);
  return 1;
}

void LayerEditSteps::PurgeUnions(KvtLayer& layer, int kind, int compact) {
  LayerTable<_UNION>* table = ElementTables(layer).Unions(kind);
  if (!table || kind > 4 || !table->rec) return;
  bool anyDead = false;
  for (int u = 1; u <= table->count; ++u) {
    _UNION& un = table->rec[u];
    if (un.Status != 1) {
      anyDead = true;
      continue;
    }
    int kept = 0, pilot = 0;
    for (int i = 0; i < un.nMember && un.Member; ++i) {
      if (!layer.IsLive(kind, static_cast<int>(un.Member[i]), 0)) continue;
      // With members {4, 9, 6}, Pilot 3 and element 4 dead, the list becomes {9, 6} and the pilot
      // 2. If the pilot itself is dead, pilot stays 0.
      if (i + 1 == un.Pilot) pilot = kept + 1;
      un.Member[kept++] = un.Member[i];
    }
    // Nothing was dropped, so the list and the pilot are already right.
    if (kept == un.nMember) continue;
    un.nMember = kept;
    un.Pilot = pilot;
    if (kept == 0) {
      layer.FreeMem(un.Member);
      un.Member = nullptr;
      un.Status = 0;
      anyDead = true;
    }
  }
  // Without compact, dead slots remain and union IDs keep their meaning; the compaction below
  // renumbers unions, so IDs held elsewhere go stale.
  if (!compact || !anyDead) return;
  int next = 1;
  for (int u = 1; u <= table->count; ++u) {
    if (table->rec[u].Status != 1) continue;
    if (u != next) {
      // next never passes u, so the target slot is dead or already moved. The source is cleared
      // afterwards so that the list pointer has one owner. With union 2 of 3 dead, union 3 becomes
      // 2 and count drops to 2.
      table->rec[next] = table->rec[u];
      std::memset(&table->rec[u], 0, sizeof(_UNION));
    }
    ++next;
  }
  for (int u = next; u <= table->count; ++u) std::memset(&table->rec[u], 0, sizeof(_UNION));
  table->count = next - 1;
}

int LayerEditSteps::LogUnionAdd(KvtLayer& layer, int kind, int id) {
  // Nothing is reported, and 0 comes back, when the layer's change log is off or the layer has no
  // project.
  if (!layer.IsChangeLogOn()) return 0;
  KvtMgr* project = layer.GetMgr();
  return project ? KvtLayerGetServices().LogUnionAdd(project, layer.GetId(), kind, id) : 0;
}

int LayerEditSteps::LogUnionChange(KvtLayer& layer, int kind, int id) {
  if (!layer.IsChangeLogOn()) return 0;
  KvtMgr* project = layer.GetMgr();
  return project ? KvtLayerGetServices().LogUnionChange(project, layer.GetId(), kind, id) : 0;
}

int LayerEditSteps::SetUnionPilot(KvtLayer& layer, int kind, int id, int key, int byPosition) {
  _UNION* un = IsMemberKind(kind) ? layer.GetUnion(kind, id, 0) : nullptr;
  if (!un) return 0;
  int position = key;
  // By position the key is 1-based. An element ID that is not a member gives -1 + 1 = 0, which the
  // range test below refuses, as it does a key of 0.
  if (!byPosition) position = key == 0 ? 0 : MemberPosition(*un, key) + 1;
  if (position < 1 || position > un->nMember) return 0;
  LayerEditSteps::LogUnionChange(layer, kind, id);
  un->Pilot = position;
  KvtLayer::TouchRecord(un, 0);
  layer.SetModified(TRUE);
  return 1;
}

int LayerEditSteps::GetUnionPilot(const KvtLayer& layer, int kind, int id, int asPosition) {
  const _UNION* un = IsMemberKind(kind) ? layer.GetUnion(kind, id, 0) : nullptr;
  if (!un) return 0;
  // This position is 0-based with -1 for no pilot, whereas SetUnionPilot takes a 1-based one.
  if (asPosition) return un->Pilot - 1;
  if (un->Pilot < 1 || un->Pilot > un->nMember || !un->Member) return 0;
  return static_cast<int>(un->Member[un->Pilot - 1]);
}

void LayerEditSteps::DeleteAllUnions(KvtLayer& layer, int kind) {
  LayerTable<_UNION>* table = IsMemberKind(kind) ? ElementTables(layer).Unions(kind) : nullptr;
  if (!table || !table->rec) return;
  for (int u = 1; u <= table->count; ++u) {
    _UNION& un = table->rec[u];
    if (un.Status != 1) continue;
    layer.FreeMem(un.Member);
    un.Member = nullptr;
    un.nMember = 0;
    un.Status = 0;
    KvtLayer::TouchRecord(&un, 0);
  }
  // The next union added gets ID 1 again.
  table->count = 0;
  layer.SetModified(TRUE);
}

int LayerEditSteps::GetUnionMemberItems(const KvtLayer& layer, int kind, int id, std::vector<_ITEMID>& out) {
  if (!IsMemberKind(kind) || !layer.GetUnion(kind, id, 0)) return 0;
  HxArray<int> members;
  LayerEditSteps::GetUnionMembers(layer, kind, id, members);
  for (int64_t i = 0; i < members.GetSize(); ++i) out.emplace_back(layer.GetId(), kind, members[i]);
  // Items already in the list count too.
  return static_cast<int>(out.size());
}

int LayerEditSteps::CollectUnionMembers(const KvtLayer& layer, int kind, std::set<int>& out) {
  const auto table = IsMemberKind(kind) ? ElementTables(layer).Unions(kind) : std::nullopt;
  for (int u = 1; table && table->rec && u <= table->count; ++u) {
    const _UNION& un = table->rec[u];
    if (un.Status != 1) continue;
    // Members are gathered without a live test, and the set keeps an element shared by several
    // unions once.
    for (int i = 0; i < un.nMember && un.Member; ++i) out.insert(static_cast<int>(un.Member[i]));
  }
  return static_cast<int>(out.size());
}

namespace {

// The member kind of a list of references (the first one's) and the IDs of
// the references of that kind, in list order.
int ItemsOfFirstKind(const std::vector<_ITEMID>& items, HxArray<int>& ids) {
  // 0 is no valid member kind, so callers take it as a refusal.
  if (items.empty()) return 0;
  const int kind = items.front().Type;
  for (const _ITEMID& item : items)
    if (item.Type == kind) ids.Add(item.ID);
  return kind;
}

}  // namespace

int LayerEditSteps::AddUnionFromItems(KvtLayer& layer, const std::vector<_ITEMID>& items) {
  HxArray<int> ids;
  const int kind = ItemsOfFirstKind(items, ids);
  return kind ? LayerEditSteps::AddUnionFromArray(layer, kind, ids) : 0;
}

int LayerEditSteps::AddUnionMembers(KvtLayer& layer, int kind, int id, const int* ids, int count) {
  _UNION* un = IsMemberKind(kind) ? layer.GetUnion(kind, id, 0) : nullptr;
  // Keeps (nMember + count) * 4 within int for the reallocation below.
  if (!un || !ids || count <= 0 || un->nMember > INT32_MAX / 4 - count) return 0;
  LayerEditSteps::LogUnionChange(layer, kind, id);
  // Room is made for all count IDs at once, as if none were a duplicate; nMember alone tells how
  // many entries are in use.
  auto* grown = static_cast<uint32_t*>(layer.ReallocMem(un->Member, un->nMember * 4, (un->nMember + count) * 4));
  if (!grown) return 0;
  // Stored at once, even if no ID turns out to be new, because the old block may be gone after the
  // reallocation.
  un->Member = grown;
  int added = 0;
  for (int k = 0; k < count; ++k) {
    // The search covers members added earlier in this loop, so ids {5, 5} add 5 once.
    if (MemberPosition(*un, ids[k]) >= 0) continue;
    un->Member[un->nMember++] = static_cast<uint32_t>(ids[k]);
    ++added;
  }
  if (!added) return 0;
  KvtLayer::TouchRecord(un, 0);
  layer.SetModified(TRUE);
  return 1;
}

int LayerEditSteps::AddUnionMember(KvtLayer& layer, int kind, int id, int element) {
  return LayerEditSteps::AddUnionMembers(layer, kind, id, &element, 1);
}

int AddUnionMembersFromArray(KvtLayer& layer, int kind, int id, const HxArray<int>& ids) {
  if (ids.GetSize() > INT32_MAX / 4) return 0;
  return LayerEditSteps::AddUnionMembers(layer, kind, id, ids.GetData(), static_cast<int>(ids.GetSize()));
}

int AddUnionMembersFromItems(KvtLayer& layer, int id, const std::vector<_ITEMID>& items) {
  HxArray<int> ids;
  const int kind = ItemsOfFirstKind(items, ids);
  return kind ? AddUnionMembersFromArray(layer, kind, id, ids) : 0;
}

int LayerEditSteps::RemoveUnionMember(KvtLayer& layer, int kind, int id, int key, int byPosition) {
  HxArray<int> keys;
  keys.Add(key);
  return LayerEditSteps::RemoveUnionMembers(layer, kind, id, keys, byPosition);
}

int LayerEditSteps::RemoveUnionMembers(KvtLayer& layer, int kind, int id, const HxArray<int>& keys, int byPosition) {
  _UNION* un = IsMemberKind(kind) ? layer.GetUnion(kind, id, 0) : nullptr;
  if (!un) return 0;
  // Members are marked first and removed together, so positions in keys refer to the list as it
  // was before the call.
  std::vector<char> drop(static_cast<size_t>(std::max(un->nMember, 0)), 0);
  bool any = false;
  for (int64_t k = 0; k < keys.GetSize(); ++k) {
    // Positions are 0-based here. By element ID, one place is dropped per key, the first that
    // matches; keys that find nothing are passed over.
    const int position = byPosition ? keys[k] : MemberPosition(*un, keys[k]);
    if (position < 0 || position >= un->nMember) continue;
    drop[static_cast<size_t>(position)] = 1;
    any = true;
  }
  if (!any) return 0;
  LayerEditSteps::LogUnionChange(layer, kind, id);
  // The pilot follows its member down the list; it goes with it.
  int kept = 0, pilot = 0;
  for (int i = 0; i < un->nMember; ++i) {
    if (drop[static_cast<size_t>(i)]) continue;
    if (i + 1 == un->Pilot) pilot = kept + 1;
    un->Member[kept++] = un->Member[i];
  }
  un->nMember = kept;
  un->Pilot = pilot;
  if (kept == 0) {
    layer.FreeMem(un->Member);
    un->Member = nullptr;
    un->Status = 0;
  }
  KvtLayer::TouchRecord(un, 0);
  layer.SetModified(TRUE);
  return 1;
}

int LayerEditSteps::MergeUnions(KvtLayer& layer, int kind, int a, int b) {
  // Merging a union with itself would free the list it is meant to keep.
  if (!IsMemberKind(kind) || a == b) return 0;
  _UNION* ua = layer.GetUnion(kind, a, 0);
  _UNION* ub = layer.GetUnion(kind, b, 0);
  if (!ua || !ub || !ub->Member) return 0;
  // b's list is copied first: growing a's list may move records' lists.
  std::vector<int> members(ub->Member, ub->Member + ub->nMember);
  if (!LayerEditSteps::AddUnionMembers(layer, kind, a, members.data(), static_cast<int>(members.size()))) return 0;
  // Looked up again after a's list has grown. From here b's list is no longer needed, and b's
  // pilot is not carried over; a keeps its own.
  ub = layer.GetUnion(kind, b, 0);
  LayerEditSteps::LogUnionChange(layer, kind, b);
  layer.FreeMem(ub->Member);
  ub->Member = nullptr;
  ub->nMember = 0;
  ub->Status = 0;
  KvtLayer::TouchRecord(layer.GetUnion(kind, a, 0), 0);
  layer.SetModified(TRUE);
  return 1;
}

// Unions: groups of elements of one kind (arcs, nodes, polygons, points)
// with an optional pilot member. Member lists go through the layer's list
// memory because a list read with the file may lie in its bulk block.
#include <cstring>

#include "layer/KvtLayer.h"

int KvtLayer::AddUnion(int kind, int status, int count, const int* ids) {
  LayerTable<_UNION>* table = UnionTable(kind);
  if (!table || kind > 4 || count <= 0 || !ReserveUnions(kind, 1)) return 0;
  auto* members = static_cast<uint32_t*>(ReallocMem(nullptr, 0, count * 4));
  if (!members) return 0;
  std::memset(members, 0, static_cast<size_t>(count) * 4);
  if (ids) std::memcpy(members, ids, static_cast<size_t>(count) * 4);
  const int id = ++table->count;
  _UNION& u = table->rec[id];
  std::memset(&u, 0, sizeof u);
  u.Status = static_cast<uint8_t>(status);
  u.nMember = count;
  u.Member = members;
  TouchRecord(&u, 0);
  SetModified(TRUE);
  return id;
}

int KvtLayer::AddUnionFromArray(int kind, const HxArray<int>& ids) {
  if (ids.GetSize() <= 0 || ids.GetSize() > INT32_MAX / 4) return 0;
  return AddUnion(kind, 1, static_cast<int>(ids.GetSize()), ids.GetData());
}

int KvtLayer::FindUnionOf(int kind, int element, int* isPilot) const {
  const LayerTable<_UNION>* table = UnionTable(kind);
  if (!table || kind > 4) return 0;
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

int KvtLayer::GetUnionMembers(int kind, int id, HxArray<int>& out) const {
  const _UNION* un = GetUnion(kind, id, 0);
  if (!un || kind > 4) return 0;
  int pilot = 0;
  for (int i = 0; i < un->nMember && un->Member; ++i) {
    const auto member = static_cast<int>(un->Member[i]);
    if (!IsLive(kind, member, 0)) continue;
    if (i + 1 == un->Pilot) pilot = member;
    else out.Add(member);
  }
  if (pilot) out.InsertAt(0, pilot);
  return static_cast<int>(out.GetSize());
}

int KvtLayer::DeleteUnion(int kind, int id) {
  _UNION* un = GetUnion(kind, id, 0);
  if (!un || kind > 4) return 0;
  FreeMem(un->Member);
  un->Member = nullptr;
  un->nMember = 0;
  un->Status = 0;
  TouchRecord(un, 0);
  SetModified(TRUE);
  return 1;
}

void KvtLayer::PurgeUnions(int kind, int compact) {
  LayerTable<_UNION>* table = UnionTable(kind);
  if (!table || kind > 4 || !table->rec) return;
  bool anyDead = false;
  for (int u = 1; u <= table->count; ++u) {
    _UNION& un = table->rec[u];
    if (un.Status != 1) {
      anyDead = true;
      continue;
    }
    int kept = 0;
    for (int i = 0; i < un.nMember && un.Member; ++i)
      if (IsLive(kind, static_cast<int>(un.Member[i]), 0)) un.Member[kept++] = un.Member[i];
    if (kept == un.nMember) continue;
    un.nMember = kept;
    if (kept == 0) {
      FreeMem(un.Member);
      un.Member = nullptr;
      un.Status = 0;
      anyDead = true;
    }
  }
  if (!compact || !anyDead) return;
  int next = 1;
  for (int u = 1; u <= table->count; ++u) {
    if (table->rec[u].Status != 1) continue;
    if (u != next) {
      table->rec[next] = table->rec[u];
      std::memset(&table->rec[u], 0, sizeof(_UNION));
    }
    ++next;
  }
  for (int u = next; u <= table->count; ++u) std::memset(&table->rec[u], 0, sizeof(_UNION));
  table->count = next - 1;
}

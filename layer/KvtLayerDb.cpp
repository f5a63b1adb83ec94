// The layer's five attribute tables: creation, ownership, titles, rows and
// the selection bridge.
#include "layer/KvtLayer.h"
#include "layer/LayerDbLink.h"

std::u16string DbTitle(const KvtDb*) { return {}; }
void DbRetitle(KvtDb*, const std::u16string&) {}
bool DbIsModified(const KvtDb*) { return false; }
void DbClearModified(KvtDb*) {}
int64_t DbTimeStamp(const KvtDb*) { return 0; }

void KvtLayer::CreateTables() {}
void KvtLayer::DeleteTables() {}
void KvtLayer::SetMgr(KvtMgr* mgr) { KvtBase::SetMgr(mgr); }
KvtDb* KvtLayer::GetDb(int kind) const {
  const int index = KindToIndex(kind);
  return index < 0 ? nullptr : m_pDb[index];
}
int KvtLayer::SetDb(int, KvtDb*, int) { return 0; }
int KvtLayer::IsDbTitleFixed(int kind) const {
  const int index = KindToIndex(kind);
  return index < 0 ? 0 : m_bDbTitleFixed[index];
}
void KvtLayer::SetDbTitleFixed(int kind, int value) {
  const int index = KindToIndex(kind);
  if (index >= 0) m_bDbTitleFixed[index] = static_cast<BYTE>(value);
}
void KvtLayer::RefreshTables(int flags) {
  if (flags & 0x20000000) return;
  for (int i = 1; i <= m_Pols.count && m_Pols.rec; ++i) {
    const _POL& p = m_Pols.rec[i];
    if (p.Status != 1 || !p.PCH) continue;
    for (int c = 0; c < p.nPCH; ++c)
      if (_POL* child = GetPol(p.PCH[c], 0)) child->PAR = i;
  }
}
int KvtLayer::ReserveDbRows(int, int) { return 1; }
void KvtLayer::CutDbRows(int) {}
void KvtLayer::SyncDbRows(int) {}
void KvtLayer::ClearDbRecordOnDelete(int, int) {}
void KvtLayer::DbApplyLock(int, int, int) {}
int KvtLayer::SelectionToDb(int kind) {
  if (kind == 0) {
    int r = 0;
    for (int k : {KIND_NODE, KIND_ARC, KIND_POL, KIND_PNT}) r |= SelectionToDb(k);
    return r;
  }
  return GetDb(kind) ? 1 : 0;
}
int KvtLayer::SelectionFromDb(int kind) { return GetDb(kind) ? 1 : 0; }
int KvtLayer::CopyAttrToSelected(int, int) { return 0; }

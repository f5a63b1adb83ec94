// The project's members of later subsystems: setters, attachments, paths and
// status blocks, the settings block, the area map and the link records; and
// the project-file state the project keeps (memo, file statuses, sections
// kept as bytes, the stored palette, the network source).
#include <cstring>
#include <memory>
#include <vector>

#include "doc/GLLinkBase.h"
#include "image/KvtImage.h"
#include "net/filesvc/NetConnectParams.h"
#include "project/KvtMgr.h"
#include "project/KvtPartMake.h"
#include "project/KvtPrjStore.h"
#include "project/KvtSysEnv.h"
#include "project/ops/ProjectExtent.h"
#include "style/RenderParams.h"

namespace {

// The same object changes nothing; else the previous one is deleted, the new
// one stored with the project as its owner, and the project marked.
template <class T>
void ReplaceMember(KvtMgr& project, std::unique_ptr<T>& member, T* value) {
  if (value == member.get()) return;
  member.reset(value);
  if (value) value->SetMgr(&project);
  project.SetModified(TRUE);
}

// Stores without destroying the previous object (its owner keeps it).
template <class T>
int AttachMember(KvtMgr& project, std::unique_ptr<T>& member, T* value) {
  if (!value) return 0;
  value->SetMgr(&project);
  (void)member.release();
  member.reset(value);
  project.SetModified(TRUE);
  return 1;
}

template <class T>
void ReplaceRecord(std::unique_ptr<T>& member, T* value) {
  if (value != member.get()) member.reset(value);
}

// Takes `given` as the new list; objects of the old list not given again
// are let go without being destroyed (their caller keeps them).
template <class T>
void AdoptList(std::vector<std::unique_ptr<T>>& list, const std::vector<T*>& given) {
  for (std::unique_ptr<T>& item : list) (void)item.release();
  list.clear();
  for (T* item : given) list.emplace_back(item);
}

std::u16string PathOf(const KvtBase* doc) { return doc ? doc->GetPathName() : std::u16string(); }

void SetPathOf(KvtBase* doc, const std::u16string& path) {
  if (doc && !doc->IsUntitled()) doc->SetPathName(path);
}

}  // namespace

void KvtMgr::SetWai(KvtWai* wai) { ReplaceMember(*this, m_pWai, wai); }
void KvtMgr::SetWaLine(KvtWaLine* waLine) { ReplaceMember(*this, m_pWaLine, waLine); }
void KvtMgr::SetHMeshMgr(KvtHMeshMgr* mesh) { ReplaceMember(*this, m_pHMeshMgr, mesh); }
void KvtMgr::SetTin(KvtTin* tin) { ReplaceMember(*this, m_pTin, tin); }
void KvtMgr::SetQShape(KvtQShape* shapes) { ReplaceMember(*this, m_pQShape, shapes); }
void KvtMgr::SetEShape(KvtEShape* shapes) { ReplaceMember(*this, m_pEShape, shapes); }

// The project readers store these themselves; no owner is given.
void KvtMgr::SetIndexMap(KvtImage* image) {
  if (image == m_pIndexMap.get()) return;
  m_pIndexMap.reset(image);
  SetModified(TRUE);
}

void KvtMgr::SetThumbnail(KvtImage* image) {
  if (image == m_pThumbnail.get()) return;
  m_pThumbnail.reset(image);
  SetModified(TRUE);
}

int KvtMgr::AttachQShape(int, KvtQShape* shapes) { return AttachMember(*this, m_pQShape, shapes); }

std::u16string KvtMgr::GetHMeshMgrPath() const { return PathOf(m_pHMeshMgr.get()); }
std::u16string KvtMgr::GetTinPath() const { return PathOf(m_pTin.get()); }
void KvtMgr::SetHMeshMgrPath(const std::u16string& path) { SetPathOf(m_pHMeshMgr.get(), path); }
void KvtMgr::SetTinPath(const std::u16string& path) { SetPathOf(m_pTin.get(), path); }
void KvtMgr::SetHMeshScaleCtrl(const uint8_t status[12]) { std::memcpy(m_HMeshStatus, status, sizeof m_HMeshStatus); }
void KvtMgr::SetTinStatus(const uint8_t status[12]) { std::memcpy(m_TinStatus, status, sizeof m_TinStatus); }

void KvtMgr::SetSysEnv(const KvtSysEnv& env) {
  *m_pSysEnv = env;
  SetModified(TRUE);
}

int KvtMgr::HasAreaMap() { return m_pAreaMap && m_pAreaMap->GetBaseLayer() ? 1 : 0; }
int KvtMgr::GetAreaMapArea(HxRotRect& out) {
  return m_pAreaMap ? KvtPrjFolderArea(*m_pAreaMap, m_pAreaMap->GetLayerFolder(), out) : 0;
}

GLLinkBase* KvtMgr::GetLinkRecord() const { return m_pPrjStore ? m_pPrjStore->m_pLink.get() : nullptr; }
void KvtMgr::SetLinkRecord(GLLinkBase* record) { ReplaceRecord(PrjStore().m_pLink, record); }
void KvtMgr::SetLinkRecord2(GLLinkBase* record) { ReplaceRecord(m_pLinkRecord2, record); }

int KvtMgr::GetScreenOverlays(std::vector<KvtScreenOverlay*>& out) const {
  out.clear();
  for (const auto& overlay : m_ScreenOverlays) out.push_back(overlay.get());
  return static_cast<int>(out.size());
}

void KvtMgr::SetScreenOverlays(const std::vector<KvtScreenOverlay*>& overlays) { AdoptList(m_ScreenOverlays, overlays); }

void KvtMgr::GetExtraRenderParams(std::vector<RenderParams*>& out) const {
  out.clear();
  for (const auto& set : m_ExtraRenderParams) out.push_back(set.get());
}

void KvtMgr::SetExtraRenderParams(const std::vector<RenderParams*>& sets) { AdoptList(m_ExtraRenderParams, sets); }

// ---- project-file state ------------------------------------------------------------------------------------

KvtPrjStore& KvtMgr::PrjStore() {
  if (!m_pPrjStore) m_pPrjStore = KvtMakePart<KvtPrjStore>();
  return *m_pPrjStore;
}

std::vector<KvtFileStatus>& KvtMgr::GetFileStatusList() { return PrjStore().m_FileStatus; }

void KvtMgr::SetStoredRenderParams(RenderParams* params) {
  if (params == m_pRenderParams.get()) return;
  m_pRenderParams.reset(params);
  if (params) params->SetMgr(this);
  SetModified(TRUE);
}

BOOL KvtMgr::HasNetSource() const { return m_pPrjStore && m_pPrjStore->m_pNet ? TRUE : FALSE; }

// ---- the network source ----------------------------------------------------------------------------------

NetConnectParams* KvtMgr::GetNetConnectParams(int create) {
  if (create) PrjStore().m_pNet = std::make_unique<NetConnectParams>();
  return m_pPrjStore ? m_pPrjStore->m_pNet.get() : nullptr;
}

void KvtMgr::SetNetConnectParams(NetConnectParams* params) {
  if (!params && !m_pPrjStore) return;
  ReplaceRecord(PrjStore().m_pNet, params);
}

BOOL KvtMgr::IsNetLinked() const {
  const NetConnectParams* params = m_pPrjStore ? m_pPrjStore->m_pNet.get() : nullptr;
  return params && params->IsValid();
}

int KvtMgr::KeepNetAlive() {
  if (!IsNetLinked()) return 0;
  return m_pPrjStore->m_pNet->SendAlive();
}

BOOL KvtMgr::IsNetSession() const {
  const NetConnectParams* params = m_pPrjStore ? m_pPrjStore->m_pNet.get() : nullptr;
  return params && params->IsComplete();
}

CFile* KvtMgr::OpenNetFile(const char16_t* path, int flags, HxProgress* progress) {
  if (!IsNetLinked()) return nullptr;
  return m_pPrjStore->m_pNet->Open(path, flags, progress);
}

// The project's core: construction and destruction of its members, the
// registry of projects, the document operations it overrides, the layer
// tree with the current layer and the layer list, the table, render-parameter
// and sub-project trees, the member path maps, the texts in the project's
// units and the refresh. The further document trees are in
// KvtMgrFamilies.cpp, the member documents in KvtMgrMembers.cpp, and the
// forwarders to the operations of project/undo/, project/dispmode/,
// project/io/ and project/ops/ in KvtMgrForward.cpp.
#include "project/KvtMgr.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "db/KvtDb.h"
#include "doc/GLLinkBase.h"
#include "image/KvtImage.h"
#include "layer/KvtLayer.h"
#include "project/KvtBookmark.h"
#include "project/KvtMgrFolders.h"
#include "project/KvtDispMode.h"
#include "project/KvtPartMake.h"
#include "project/KvtSysEnv.h"
#include "project/KvtUndo.h"
#include "project/dispmode/ProjectDispModes.h"
#include "project/io/KvtPrjFile.h"
#include "project/ops/ProjectDup.h"
#include "project/ops/ProjectExtent.h"
#include "style/RenderParams.h"
#include "style/SystemPalette.h"
#include "util/HxConf.h"
#include "util/HxFormat.h"
#include "util/HxNotify.h"
#include "util/HxNumberedName.h"
#include "util/HxSysInfo.h"
#include "util/HxWideText.h"
#include "wide/KvtWaLine.h"
#include "wide/KvtWai.h"

KVT_IMPLEMENT_DYNCREATE(KvtMgr, KvtBase)

namespace {

// Never set in this system; kept for the fallbacks that ask it.
std::atomic<KvtMgr*> g_systemProject{nullptr};

// Every project-level cascade of this class walks the layers and the tables
// of the table folder by tree index.
template <class Fn>
void ForLayersAndTables(const KvtMgr& project, Fn&& fn) {
  // Each count is taken once before its loop, so fn must not add or remove members. Layers come
  // before tables.
  const auto* layers = project.GetLayerFolder();
  for (int i = 0, n = layers->GetCount(kKvtFolderWholeTree); i < n; ++i)
    if (KvtLayer* layer = layers->GetAt(i)) fn(static_cast<KvtBase&>(*layer));
  const auto* tables = project.GetDbFolder();
  for (int i = 0, n = tables->GetCount(kKvtFolderWholeTree); i < n; ++i)
    if (KvtDb* table = tables->GetAt(i)) fn(static_cast<KvtBase&>(*table));
}

// Raises `serial` to the largest change serial among the tree's items and never lowers it:
// starting from 7, items at 5 and 9 give 9. An empty tree leaves it as it was.
template <class T>
void MaxSerial(const KvtFolder<T>& folder, int& serial) {
  for (int i = 0, n = folder.GetCount(kKvtFolderWholeTree); i < n; ++i)
    if (const T* item = folder.GetAt(i)) serial = std::max(serial, item->GetChangeSerial());
}

}  // namespace

// ---- construction ----------------------------------------------------------------

KvtMgr::KvtMgr(int ownTables) { Construct(ownTables); }

// The parent becomes this document's owner after Construct, so the members built there still
// belong to this project. The project is not put into the parent's sub-project tree here;
// AddSubProject does that.
KvtMgr::KvtMgr(KvtMgr* parent, int ownTables) {
  Construct(ownTables);
  if (parent) KvtBase::SetMgr(parent);
}

// Builds the parts that the other methods use without a null check. Registration comes first
// because the default title contains the ID: ID 3 gives "Project-3". The area map stays null until
// SetLinkedProject hands one over.
void KvtMgr::Construct(int ownTables) {
  KvtBase::SetId(KvtMgrRegistry().Register(this));
  KvtBase::SetTitle(HxFormat(u"%s-%d", HxIsJapanese() ? u"プロジェクト" : u"Project", GetId()));
  const std::u16string title = GetTitle();
  m_pLayerFolder = std::make_unique<KvtFolder<KvtLayer>>(0);
  m_pLayerFolder->SetOwner(this);
  m_pLayerFolder->SetName(title);
  m_pDispModeFolder = KvtMakePart<KvtFolder<KvtDispMode>>(0);
  m_pDispModeFolder->SetOwner(this);
  m_pDispModeFolder->SetName(GetTitle());
  m_pDispMode = KvtMakePart<KvtDispMode>();
  m_pDispMode->SetMgr(this);
  m_pDispMode->ClearModified();
  m_pUndo = KvtMakePart<UndoBuffer>(this);
  m_pRedo = KvtMakePart<UndoBuffer>(this);
  m_pBookMarks = KvtMakePart<KvtBookMarkList>();
  m_pDispModeFolder->SetModified(0, 0, kKvtFolderWholeTree);
  m_pDbFolder = std::make_unique<KvtFolder<KvtDb>>(0);
  m_pDbFolder->SetOwner(this);
  m_pDbFolder->SetName(title);
  // With 0 the folder does not own its tables, so destroying the project leaves them alive.
  // Sub-folders added later take over this setting from their parent folder.
  m_pDbFolder->SetKind(ownTables);
  m_pDbFolder2 = std::make_unique<KvtFolder<KvtDb>>(0);
  m_pDbFolder2->SetOwner(this);
  m_pRenderParamsFolder = std::make_unique<KvtFolder<RenderParams>>(0);
  m_pRenderParamsFolder->SetOwner(this);
  m_pRenderParamsFolder->SetName(title);
  // A folder document here would be another KvtMgr, whose own Construct would make one in turn,
  // without end. The flag breaks that chain.
  m_pSubProjectFolder = std::make_unique<KvtFolder<KvtMgr>>(kKvtFolderNoDoc);
  m_pSubProjectFolder->SetOwner(this);
  m_pSysEnv = std::make_unique<KvtSysEnv>();
  // Called for its side effect: the project's style table is made now, with this project as its
  // owner, instead of at the first request.
  GetRenderParams();
  m_pWai = std::make_unique<KvtWai>();
  m_pWai->SetMgr(this);
  m_pWaLine = std::make_unique<KvtWaLine>();
  m_pWaLine->SetMgr(this);
  m_pQShape = std::make_unique<KvtQShape>();
  m_pQShape->SetMgr(this);
  m_pEShape = std::make_unique<KvtEShape>();
  m_pEShape->SetMgr(this);
  m_pPictureFolder = std::make_unique<KvtFolder<KvtPicture>>(0);
  m_pPictureFolder->SetOwner(this);
  m_pPictureFolder->SetName(title);
  m_pPrintInfo = std::make_unique<KvtPrintInfo>();
  m_pPrintInfo->SetMgr(this);
  m_pPrintInfoFolder = std::make_unique<KvtFolder<KvtPrintInfo>>(0);
  m_pPrintInfoFolder->SetOwner(this);
  m_pCJBK = std::make_unique<KvtCJBK>();
  // A new project is not an edited one.
  m_pLayerFolder->SetModified(0, 0, kKvtFolderWholeTree);
  // SetName marks a folder as modified and IsModified asks these folders, so without these calls a
  // new project would report changes. The print-layout and sub-project folders get no name above,
  // so their flags are still 0.
  m_pDbFolder->SetModified(0, 0, kKvtFolderWholeTree);
  m_pRenderParamsFolder->SetModified(0, 0, kKvtFolderWholeTree);
  m_pPictureFolder->SetModified(0, 0, kKvtFolderWholeTree);
}

// Members go in this order (the area map first, the link records last).
KvtMgr::~KvtMgr() {
  // Leaving the registry first means that IsAlive and FromId no longer find the project while its
  // members are being destroyed. The explicit resets set the order; without them the members would
  // go in the reverse order of their declaration.
  KvtMgrRegistry().Remove(this);
  m_pAreaMap.reset();
  m_pLayerFolder.reset();
  m_pDispMode.reset();
  m_pDispModeFolder.reset();
  m_pUndo.reset();
  m_pRedo.reset();
  m_pBookMarks.reset();
  m_pDbFolder.reset();
  m_pDbFolder2.reset();
  m_pRenderParamsFolder.reset();
  m_pSubProjectFolder.reset();
  m_pSysEnv.reset();
  m_pRenderParams.reset();
  m_pIndexMap.reset();
  m_pThumbnail.reset();
  m_pWai.reset();
  m_pWaLine.reset();
  m_pHMeshMgr.reset();
  m_pTin.reset();
  m_pQShape.reset();
  m_pEShape.reset();
  m_pPictureFolder.reset();
  m_pPrintInfo.reset();
  m_pPrintInfoFolder.reset();
  m_ScreenOverlays.clear();
  m_ExtraRenderParams.clear();
  m_WmsClients.clear();
  m_WmtsClients.clear();
  m_CJShapes.clear();
  m_DKShapes.clear();
  m_pCJBK.reset();
  m_pLinkRecord2.reset();
}

// ---- registry and system project ---------------------------------------------------

BOOL KvtMgr::IsAlive(const KvtMgr* project) {
  if (!project) return FALSE;
  // The pointer may be stale: compare addresses without touching the object.
  std::vector<KvtMgr*> all;
  KvtMgrRegistry().GetAll(all);
  return std::find(all.begin(), all.end(), project) != all.end();
}

KvtMgr* KvtMgr::FromId(int id) { return KvtMgrRegistry().Find(id); }
int KvtMgr::GetAllProjects(std::vector<KvtMgr*>& out) { return KvtMgrRegistry().GetAll(out); }
int KvtMgr::GetProjectCount() { return KvtMgrRegistry().GetCount(); }
KvtMgr* KvtMgr::GetSystemProject() { return g_systemProject.load(); }
void KvtMgr::SetSystemProject(KvtMgr* project) { g_systemProject.store(project); }
BOOL KvtMgr::IsSystemProject(const KvtMgr* project) { return project && project == g_systemProject.load(); }
// A new project; with a live system project, a copy of its style table and
// settings block (sections 0x30, layers and tables copied in memory) with its
// default display mode, titled as a new project and with the cache sizes of
// the settings.
KvtMgr* KvtMgr::NewProject() {
  KvtMgr* system = GetSystemProject();
  // The stored pointer may outlive its project, so it is checked against the registry before use.
  // Without a live system project the result is a plain project whose table folder does not own
  // its tables.
  if (!system || !IsAlive(system)) return std::make_unique<KvtMgr>(0).release();  // the caller owns it
  // The unique_ptr holds the copy until the final release, so an exception in the steps below
  // would not leak it.
  std::unique_ptr<KvtMgr> project(system->Dup(kPrjMaskPalette | kPrjMaskSysEnv, kPrjDupCopyInMemory));
  if (!project) return nullptr;
  project->SetDispMode(system->GetDispMode());
  const std::u16string title = HxFormat(u"%s-%d", HxIsJapanese() ? u"プロジェクト" : u"Project", project->GetId());
  // The qualified call bypasses KvtMgr::SetTitle, so it changes the document title alone and the
  // folders are named one by one below.
  project->KvtBase::SetTitle(title);
  project->m_pLayerFolder->SetName(title);
  project->m_pDbFolder->SetName(title);
  project->m_pRenderParamsFolder->SetName(title);
  project->m_pWai->SetCacheSize(HxConfGetInt(u"SystemEnvMgr", u"WaiCache", 128));
  project->m_pWaLine->SetCacheSize(HxConfGetInt(u"SystemEnvMgr", u"WalineCache", 16));
  return project.release();  // the caller owns it
}

// ---- overridden document operations ------------------------------------------------------

void KvtMgr::SetId(int id) {
  // The registry entry and the stored ID must change together, or FromId would look under a number
  // that GetId no longer returns.
  if (id == GetId()) return;
  KvtMgrRegistry().ChangeId(this, id);
  KvtBase::SetId(id);
}

void KvtMgr::SetTitle(const std::u16string& title) {
  KvtBase::SetTitle(title);
  // SetName sets the folder's modified flag, so the state is read before and put back after. For
  // an unmodified tree, SetModified(0, ...) clears the flag that SetName has just set; for a
  // modified one, it sets the root folder's flag and goes no deeper. Renaming therefore does not
  // make a clean tree look edited.
  auto rename = [&title](auto& folder) {
    const int modified = folder.IsModified(kKvtFolderWholeTree);
    folder.SetName(title);
    folder.SetModified(modified, 0, kKvtFolderWholeTree);
  };
  rename(*m_pLayerFolder);
  rename(*m_pDbFolder);
  rename(*m_pRenderParamsFolder);
  rename(*m_pDispModeFolder);
  rename(*m_pPictureFolder);
}

// Asks the project's own flag first and then its parts, returning at the first change found. An
// unchanged project is thus the slowest case, since the trees are walked to their ends.
BOOL KvtMgr::IsModified() const {
  if (KvtBase::IsModified()) return TRUE;
  if (m_pLayerFolder->IsModified(kKvtFolderWholeTree) || m_pDbFolder->IsModified(kKvtFolderWholeTree) ||
      m_pRenderParamsFolder->IsModified(kKvtFolderWholeTree))
    return TRUE;
  if (m_pDispMode->IsModified() || m_pDispModeFolder->IsModified(kKvtFolderWholeTree) ||
      m_pPictureFolder->IsModified(kKvtFolderWholeTree) || m_pPrintInfo->IsModified() ||
      m_pPrintInfoFolder->IsModified(kKvtFolderWholeTree) || m_pQShape->IsModified() || m_pEShape->IsModified())
    return TRUE;
  // Adding or removing a sub-project counts; a change inside one does not.
  if (m_pSubProjectFolder->IsModified(-1)) return TRUE;
  if (m_pCJBK->IsModified()) return TRUE;
  for (const auto& shape : m_CJShapes)
    if (shape->IsModified()) return TRUE;
  for (const auto& shape : m_DKShapes)
    if (shape->IsModified()) return TRUE;
  return FALSE;
}

void KvtMgr::SetModified(BOOL modified) {
  const BOOL old = KvtBase::IsModified();
  KvtBase::SetModified(modified);
  // The hook is told of changes between clean and modified, not of repeated calls: setting TRUE
  // twice notifies once. Comparing truth values means that going from 1 to 2 is no change either.
  if ((old != 0) != (modified != 0))
    NotifyHook(1, static_cast<unsigned>(GetId()), static_cast<unsigned>(GetId()), 1, 0, 0);
}

void KvtMgr::ClearModified() {
  // Goes through SetModified and not the base class, so the hook hears of the change from modified
  // to clean.
  SetModified(FALSE);
  m_pLayerFolder->ClearModified();
  m_pDbFolder->ClearModified();
  m_pRenderParamsFolder->ClearModified();
  m_pDispMode->ClearModified();
  m_pDispModeFolder->ClearModified();
  m_pPictureFolder->ClearModified();
  m_pPrintInfo->ClearModified();
  m_pPrintInfoFolder->ClearModified();
  m_pQShape->ClearModified();
  m_pEShape->ClearModified();
  // This reaches into the sub-projects and clears their members too, although IsModified does not
  // report changes inside them.
  m_pSubProjectFolder->ClearModified();
  m_pCJBK->ClearModified();
  for (const auto& shape : m_CJShapes) shape->ClearModified();
  for (const auto& shape : m_DKShapes) shape->ClearModified();
}

// The result is a maximum and not a sum: with the project at 4, a layer at 9 and a table at 6, it
// is 9. A member's change therefore shows here once its serial exceeds all the others.
int KvtMgr::GetChangeSerial() const {
  int serial = KvtBase::GetChangeSerial();
  MaxSerial(*m_pLayerFolder, serial);
  MaxSerial(*m_pDbFolder, serial);
  MaxSerial(*m_pRenderParamsFolder, serial);
  serial = std::max(serial, m_pDispMode->GetChangeSerial());
  MaxSerial(*m_pDispModeFolder, serial);
  serial = std::max(serial, m_pPrintInfo->GetChangeSerial());
  MaxSerial(*m_pPrintInfoFolder, serial);
  serial = std::max({serial, m_pQShape->GetChangeSerial(), m_pEShape->GetChangeSerial(), m_pCJBK->GetChangeSerial()});
  return serial;
}

BOOL KvtMgr::SetEditLock(int level, BOOL editable) {
  if (!CheckEditLevel(level)) return FALSE;
  // The qualified call sets the project's own lock; an unqualified one would call this method
  // again without end. The level is checked against the project once, and what the layers and
  // tables return is dropped, so TRUE speaks for the project itself.
  KvtBase::SetEditLock(level, editable);
  ForLayersAndTables(*this, [&](KvtBase& doc) { doc.SetEditLock(level, editable); });
  return TRUE;
}

BOOL KvtMgr::SetEditLock2(int level, BOOL editable) {
  if (!CheckEditLevel2(level)) return FALSE;
  KvtBase::SetEditLock2(level, editable);
  ForLayersAndTables(*this, [&](KvtBase& doc) { doc.SetEditLock2(level, editable); });
  return TRUE;
}

BOOL KvtMgr::SetLockFlags(int level, int flags) {
  // This cascade is guarded by the admin level, where the two edit locks above check an edit
  // level.
  if (!CheckAdminLevel(level)) return FALSE;
  KvtBase::SetLockFlags(level, flags);
  ForLayersAndTables(*this, [&](KvtBase& doc) { doc.SetLockFlags(level, flags); });
  return TRUE;
}

BOOL KvtMgr::LoadDeferred(int mode, HxProgress* progress) {
  // Collected with |=, so one successful load does not stop the others. The result is non-zero
  // when at least one layer or table returned non-zero.
  BOOL result = FALSE;
  for (int i = m_pLayerFolder->GetCount(kKvtFolderWholeTree) - 1; i >= 0; --i)
    if (KvtLayer* layer = m_pLayerFolder->GetAt(i)) result |= layer->LoadDeferred(mode, progress);
  for (int i = m_pDbFolder->GetCount(kKvtFolderWholeTree) - 1; i >= 0; --i)
    if (KvtDb* table = m_pDbFolder->GetAt(i)) result |= table->LoadDeferred(mode, progress);
  return result;
}

// ---- members ------------------------------------------------------------------------------

double KvtMgr::GetApertureSize() const { return m_pSysEnv->ApertureSize; }

void KvtMgr::SetBkStatus(const uint8_t status[12]) {
  // To the compiler the array parameter is a plain pointer, so the caller must pass at least
  // sizeof m_BkStatus readable bytes, and not null. The project is marked modified even when the
  // bytes are the same.
  std::memcpy(m_BkStatus, status, sizeof m_BkStatus);
  SetModified(TRUE);
}

void KvtMgr::CompleteRenderParams() {
  RenderParams::CopyDefaultEntries(m_pRenderParams.get(), IsSystemProject(this) ? 1 : 0);
}

// Makes the style table on first use: a copy of the system project's table when there is one, else
// the loaded system palette. The test against `this` keeps the system project from asking itself
// without end. A new table gets its owner before the default entries are completed. The result is
// null when neither source gives a table.
RenderParams* KvtMgr::GetRenderParams() {
  if (m_pRenderParams) return m_pRenderParams.get();
  KvtMgr* system = GetSystemProject();
  if (system && system != this) {
    if (RenderParams* source = system->GetRenderParams()) {
      m_pRenderParams.reset(static_cast<RenderParams*>(source->Dup()));
    }
  }
  if (!m_pRenderParams) m_pRenderParams.reset(LoadSystemPalette());
  if (m_pRenderParams) {
    m_pRenderParams->SetMgr(this);
    CompleteRenderParams();
  }
  return m_pRenderParams.get();
}

void KvtMgr::SetRenderParams(RenderParams* params) {
  // Without this test, reset would destroy the very table it is asked to keep. A different pointer
  // is owned from here on and the old table is destroyed. Null leaves the project without one
  // until GetRenderParams makes another.
  if (params == m_pRenderParams.get()) return;
  m_pRenderParams.reset(params);
  if (params) {
    params->SetMgr(this);
    CompleteRenderParams();
  }
  SetModified(TRUE);
}

namespace {

// The empty root folder `fresh` in the place of `root`, kind and name kept;
// the old tree and the documents it owns go.
template <class Ptr>
void EmptyRoot(KvtMgr& project, Ptr& root, Ptr fresh) {
  // The kind is read from the old root while it still exists, as the assignment at the end
  // destroys that tree. Clearing the flags has to follow SetName, which sets one.
  fresh->SetOwner(&project);
  fresh->SetName(project.GetTitle());
  fresh->SetKind(root->GetOwnItems());
  fresh->SetModified(0, 0, kKvtFolderWholeTree);
  root = std::move(fresh);
}

}  // namespace

BOOL KvtMgr::ReadXml(const std::u16string& path, int* error, HxProgress* progress) {
  // A failed read may have filled the trees in part, so from here on they are replaced by empty
  // ones and the caller gets a project without leftovers in them.
  if (KvtBase::ReadXml(path, error, progress)) return TRUE;
  // Pictures and display modes name layers and tables: they go first.
  EmptyRoot(*this, m_pPictureFolder, std::make_unique<KvtFolder<KvtPicture>>(0));
  EmptyRoot(*this, m_pDispModeFolder, KvtMakePart<KvtFolder<KvtDispMode>>(0));
  m_nBaseLayerId = 0;
  EmptyRoot(*this, m_pLayerFolder, std::make_unique<KvtFolder<KvtLayer>>(0));
  EmptyRoot(*this, m_pDbFolder, std::make_unique<KvtFolder<KvtDb>>(0));
  EmptyRoot(*this, m_pRenderParamsFolder, std::make_unique<KvtFolder<RenderParams>>(0));
  m_pAreaMap.reset();
  // The layer list still holds the IDs of the layers just destroyed; rebuilding from the empty
  // tree empties it.
  RebuildLayerList();
  return FALSE;
}

void KvtMgr::SetLinkedProject(KvtMgr* project) {
  // The project passed in is owned from here on and the one before it is destroyed, so handing
  // over the same pointer again must do nothing. Null removes the link.
  if (project == m_pAreaMap.get()) return;
  m_pAreaMap.reset(project);
  if (project) project->Refresh(kRefreshDocs);
  SetModified(TRUE);
}

// ---- layers ---------------------------------------------------------------------------------

int KvtMgr::GetLayerCount() const { return m_pLayerFolder->GetCount(kKvtFolderWholeTree); }
KvtLayer* KvtMgr::GetLayer(int value, int byIndex) { return byIndex ? GetLayerAt(value) : GetLayerById(value); }
// A negative index stands for the base layer, so GetLayer(-1, 1) returns that layer too.
KvtLayer* KvtMgr::GetLayerAt(int index) { return index < 0 ? GetBaseLayer() : m_pLayerFolder->GetAt(index); }
KvtLayer* KvtMgr::GetLayerById(int id) const { return m_pLayerFolder->FindById(id); }
KvtLayer* KvtMgr::FindLayerByName(const char16_t* title) const {
  return m_pLayerFolder->FindByName(title, kKvtFolderWholeTree);
}

KvtLayer* KvtMgr::FindLayer(const char16_t* pathOrTitle) const {
  // A single name is a path of one part, which looks among the root's own items. For a layer Roads
  // in folder A, "A\Roads" is found here, while plain "Roads" is found by the title search through
  // the whole tree below.
  if (KvtLayer* layer = m_pLayerFolder->FindByPath(pathOrTitle)) return layer;
  return m_pLayerFolder->FindByName(pathOrTitle, kKvtFolderWholeTree);
}

int KvtMgr::GetLayerIndex(int id) const { return m_pLayerFolder->IndexOf(id); }

KvtLayer* KvtMgr::RepairBaseLayer() {
  // The first layer in tree order takes over as base layer; an empty tree sets the ID to 0.
  KvtLayer* first = m_pLayerFolder->GetFirst();
  m_nBaseLayerId = first ? first->GetId() : 0;
  return first;
}

KvtLayer* KvtMgr::GetBaseLayer() {
  // Asks KvtLayer::FromId and not this project's tree, unlike FindBaseLayer and GetBaseLayerId. If
  // that finds nothing, the first layer of the tree becomes the base layer; with an empty tree the
  // stored ID stays as it is.
  if (KvtLayer* layer = KvtLayer::FromId(m_nBaseLayerId)) return layer;
  KvtLayer* first = m_pLayerFolder->GetFirst();
  if (first) m_nBaseLayerId = first->GetId();
  return first;
}

KvtLayer* KvtMgr::FindBaseLayer() const {
  // Being const, this falls back to the first layer without storing its ID.
  if (KvtLayer* layer = m_pLayerFolder->FindById(m_nBaseLayerId)) return layer;
  return m_pLayerFolder->GetFirst();
}

int KvtMgr::GetBaseLayerId() {
  // An ID that is no longer in the tree is repaired before it is returned, so the result names a
  // layer of this tree or is 0.
  if (!m_pLayerFolder->FindById(m_nBaseLayerId)) RepairBaseLayer();
  return m_nBaseLayerId;
}

int KvtMgr::GetBaseLayerIndex() { return m_pLayerFolder->IndexOf(GetBaseLayerId()); }

int KvtMgr::SetBaseLayer(int value, int byIndex) {
  KvtLayer* layer = m_pLayerFolder->Get(value, byIndex);
  if (!layer) return 0;
  // Choosing the current base layer again returns 1 without marking the project or rebuilding the
  // list. A layer whose loading was deferred is asked to load before it becomes the base layer.
  if (layer->GetId() != m_nBaseLayerId) {
    if (layer->GetLoadState() == KvtLoadDeferred) layer->LoadDeferred(0, nullptr);
    m_nBaseLayerId = layer->GetId();
    SetModified(TRUE);
    RebuildLayerList();
  }
  return 1;
}

int KvtMgr::IsBaseLayer(int value, int byIndex) const {
  const KvtLayer* layer = m_pLayerFolder->Get(value, byIndex);
  return layer && layer->GetId() == m_nBaseLayerId ? 1 : 0;
}

// Leaves the project's modified flag and the layer list alone; AddLayer does both afterwards.
// Until a rebuild the list is one entry short, which GetLayerList notices by comparing counts.
int KvtMgr::_AddLayer(KvtLayer* layer) {
  if (!layer) return 0;
  layer->SetMgr(this);
  m_pLayerFolder->Add(layer);
  return layer->GetId();
}

int KvtMgr::AddLayer(KvtLayer* layer) {
  const int id = _AddLayer(layer);
  if (!id) return 0;
  SetModified(TRUE);
  RebuildLayerList();
  return id;
}

int KvtMgr::_RemoveLayer(int value, int byIndex, int deleteLayer) {
  KvtLayer* layer = m_pLayerFolder->Get(value, byIndex);
  if (!layer) return 0;
  const int id = layer->GetId();
  // The holding folder must be found before the removal, since the ID cannot be looked up
  // afterwards. It stays null when another layer is the base layer, and then the loop below does
  // nothing.
  KvtFolder<KvtLayer>* holder = id == GetBaseLayerId() ? m_pLayerFolder->FindFolderOf(id) : nullptr;
  // Done before the removal, which may delete the layer; after that only the saved ID may be used.
  layer->SetMgr(nullptr);
  const int removed = m_pLayerFolder->RemoveById(id, deleteLayer);
  // Picks the new base layer as near as possible to the old one: the first layer left in the same
  // folder's tree, else in the parent's, and so on up to the root. If folder A held just the
  // removed layer, the choice falls to the first layer of A's parent. If no layer is left, the old
  // ID stays until GetBaseLayerId sets it to 0, as the rebuild in RemoveLayer does.
  for (KvtFolder<KvtLayer>* folder = holder; folder; folder = folder->GetParent()) {
    if (KvtLayer* first = folder->GetFirst()) {
      m_nBaseLayerId = first->GetId();
      break;
    }
  }
  return removed;
}

int KvtMgr::RemoveLayer(int value, int byIndex, int deleteLayer) {
  const int removed = _RemoveLayer(value, byIndex, deleteLayer);
  if (removed) {
    SetModified(TRUE);
    RebuildLayerList();
  }
  return removed;
}

int KvtMgr::ReplaceLayer(int id, KvtLayer* layer, int swapIds) {
  if (!layer) return 0;
  const int baseId = m_nBaseLayerId;
  // Fetched before the replacement, after which the ID no longer leads to the old layer. The old
  // layer is not destroyed here.
  KvtLayer* old = GetLayerById(id);
  if (!m_pLayerFolder->ReplaceById(id, layer)) return 0;
  layer->SetMgr(this);
  if (old) {
    layer->SetVisible(old->IsVisible());
    layer->SetLockFlags(old->GetAdminLevel(), old->GetLockFlags());
  }
  // Without a swap the new layer keeps its own ID, so the base layer ID has to follow it. With a
  // swap the new layer takes over the old ID, and the base layer ID is right as it stands.
  if (!swapIds) {
    if (id == baseId) m_nBaseLayerId = layer->GetId();
  } else if (old) {
    // Both entries leave the registry before either takes the other's ID,
    // so neither overwrites the other.
    auto exchange = [](auto* a, auto* b, auto& registry) {
      const int idA = a->GetId(), idB = b->GetId();
      registry.Remove(a);
      registry.Remove(b);
      // The qualified calls bypass an overriding SetId, because the registry is handled by hand
      // here. With the old layer at 7 and the new one at 12, the new layer ends as 7 in the old
      // place and the old one as 12.
      a->KvtBase::SetId(idB);
      b->KvtBase::SetId(idA);
      registry.Put(a);
      registry.Put(b);
    };
    exchange(layer, old, KvtLayer::GetLayerRegistry());
    // The layers' tables trade IDs as well, so a table ID leads to the new layer's table of the
    // same kind. A kind that one of the two layers lacks is left alone.
    for (int kind = 1; kind <= 5; ++kind) {
      KvtDb* a = layer->GetDb(kind);
      KvtDb* b = old->GetDb(kind);
      if (a && b) exchange(a, b, KvtDb::GetRegistry());
    }
  }
  RebuildLayerList();
  SetModified(TRUE);
  return 1;
}

void KvtMgr::RebuildLayerList() {
  // Called for its repair: a base layer ID that has left the tree is replaced before the list is
  // made.
  GetBaseLayerId();
  std::vector<KvtLayer*> layers;
  m_pLayerFolder->CollectAll(layers);
  for (KvtLayer* layer : layers) layer->SetMgr(this);
  // Higher orders come first, and the stable sort keeps tree order among equals: A, B and C with
  // orders 0, 5 and 0 become B, A, C.
  std::stable_sort(layers.begin(), layers.end(),
                   [](const KvtLayer* a, const KvtLayer* b) { return a->GetOrder() > b->GetOrder(); });
  m_LayerIds.clear();
  // The list holds IDs and not pointers, so an entry whose layer has since gone gives null in
  // GetListedLayer instead of a dangling pointer.
  for (const KvtLayer* layer : layers) m_LayerIds.push_back(static_cast<unsigned>(layer->GetId()));
}

int KvtMgr::GetLayerList(std::vector<unsigned>& out) {
  // Only the counts are compared. A change that keeps the count, such as a swap or a new base
  // layer, is not noticed here, so the methods that make one rebuild the list themselves.
  if (static_cast<int>(m_LayerIds.size()) != GetLayerCount()) RebuildLayerList();
  out = m_LayerIds;
  return static_cast<int>(out.size());
}

// ---- layers: the further list operations --------------------------------------------------------------

int KvtMgr::InsertLayer(KvtLayer* layer, int folderId, int index) {
  KvtFolder<KvtLayer>* folder = layer ? m_pLayerFolder->FindFolderById(folderId) : nullptr;
  if (!folder) return 0;
  layer->SetMgr(this);
  // The index counts the folder's own items, not the tree, and is clamped: 99 in a folder of 3
  // layers appends. InsertAt marks the folder, which IsModified sees, while the project's own flag
  // is not set here.
  folder->InsertAt(index, layer);
  RebuildLayerList();
  return 1;
}

int KvtMgr::MoveLayer(int target, int source) {
  // Both arguments are tree indexes, but the layer always lands among the root's own items,
  // leaving its sub-folder if it was in one. A target of -1 puts it first.
  if (!m_pLayerFolder->MoveItem(target, source)) return 0;
  SetModified(TRUE);
  RebuildLayerList();
  return 1;
}

int KvtMgr::SwapLayers(int a, int b) {
  // Both indexes count the root's own layers, so a layer in a sub-folder cannot be swapped. Equal
  // indexes return 0 and change nothing.
  if (!m_pLayerFolder->Swap(a, b)) return 0;
  SetModified(TRUE);
  RebuildLayerList();
  return 1;
}

KvtLayer* KvtMgr::GetListedLayer(int position) {
  // Here a list that is too short is rebuilt, but one that is too long is not; its outdated IDs
  // give null in the look-up below.
  if (static_cast<int>(m_LayerIds.size()) < GetLayerCount()) RebuildLayerList();
  if (position < 0 || position >= static_cast<int>(m_LayerIds.size())) return nullptr;
  return GetLayerById(static_cast<int>(m_LayerIds[static_cast<size_t>(position)]));
}

// ID 0 asks for the base layer. The stored ID is used without repair, so the result is -1 when
// that layer is no longer in the tree.
int KvtMgr::GetLayerIndexOrCurrent(int id) const { return m_pLayerFolder->IndexOf(id ? id : m_nBaseLayerId); }

KvtFolder<KvtLayer>* KvtMgr::SetLayerFolder(KvtFolder<KvtLayer>* folder) {
  return KvtMgrSwapRoot(*this, m_pLayerFolder, folder);
}

KvtFolder<KvtLayer>* KvtMgr::DetachLayerFolder() {
  KvtFolder<KvtLayer>* previous = SetLayerFolder(std::make_unique<KvtFolder<KvtLayer>>(0).release());
  // Runs on the new empty tree, so the list no longer names the detached layers and the base layer
  // ID becomes 0.
  RebuildLayerList();
  return previous;  // the caller owns the detached tree
}

int KvtMgr::GetNextFileNumber() const {
  // Starts from the project's own path, or from 1 without one, and takes the largest number that
  // the layers and tables call for: 3 for the project, 8 for a layer and 5 for a table give 8.
  // Members without a path do not count.
  int next = GetPathName().empty() ? 1 : HxNextFileNumber(GetPathName().c_str());
  auto widen = [&next](auto* root) {
    std::vector<KvtBase*> members;
    for (int i = 0, n = root->GetCount(kKvtFolderWholeTree); i < n; ++i)
      if (KvtBase* member = root->GetAt(i)) members.push_back(member);
    for (KvtBase* member : members)
      if (!member->GetPathName().empty()) next = std::max(next, HxNextFileNumber(member->GetPathName().c_str()));
  };
  widen(m_pLayerFolder.get());
  widen(m_pDbFolder.get());
  return next;
}

KvtLayer* KvtMgr::FindLayerInSubProjects(int id) const {
  // Looks in the layer tree of each sub-project but not in their own sub-projects; the first match
  // in tree order wins.
  for (int i = 0, n = m_pSubProjectFolder->GetCount(kKvtFolderWholeTree); i < n; ++i)
    if (const KvtMgr* project = m_pSubProjectFolder->GetAt(i))
      if (KvtLayer* layer = project->GetLayerById(id)) return layer;
  return nullptr;
}

// ---- tables --------------------------------------------------------------------------------------

int KvtMgr::GetDbCount() const { return m_pDbFolder->GetCount(kKvtFolderWholeTree); }
KvtDb* KvtMgr::GetDb(int value, int byIndex) const { return m_pDbFolder->Get(value, byIndex); }
KvtDb* KvtMgr::GetDbAt(int index) const { return m_pDbFolder->GetAt(index); }

int KvtMgr::AddDb(KvtDb* table) {
  // The ID is looked up in the whole table tree, so a table already held, or another with the same
  // ID, gives 0 and changes nothing.
  if (!table || GetDbById(table->GetId())) return 0;
  m_pDbFolder->Add(table);
  table->SetMgr(this);
  SetModified(TRUE);
  return table->GetId();
}

int KvtMgr::RemoveDb(int value, int byIndex) {
  KvtDb* table = m_pDbFolder->Get(value, byIndex);
  // The 0 keeps the table alive, so it can still be released from the project below, and it is
  // then the caller's to keep or delete.
  if (!table || !m_pDbFolder->RemoveById(table->GetId(), 0)) return 0;
  SetModified(TRUE);
  table->SetMgr(nullptr);
  return 1;
}

// ---- render parameters ------------------------------------------------------------------------------

int KvtMgr::GetRenderParamsCount() const { return m_pRenderParamsFolder->GetCount(kKvtFolderWholeTree); }
RenderParams* KvtMgr::GetRenderParamsItem(int value, int byIndex) {
  // The value -1 stands for the project's own style table, by ID or by index. That table is not in
  // the folder, so GetRenderParamsCount does not include it.
  return value == -1 ? GetRenderParams() : m_pRenderParamsFolder->Get(value, byIndex);
}
RenderParams* KvtMgr::GetRenderParamsById(int id) {
  return id == -1 ? GetRenderParams() : m_pRenderParamsFolder->FindById(id);
}
RenderParams* KvtMgr::GetRenderParamsAt(int index) {
  return index == -1 ? GetRenderParams() : m_pRenderParamsFolder->GetAt(index);
}
RenderParams* KvtMgr::FindRenderParams(const char16_t* title) const {
  return m_pRenderParamsFolder->FindByName(title, kKvtFolderWholeTree);
}
RenderParams* KvtMgr::FindRenderParamsByPath(const char16_t* pathOrTitle) const {
  if (RenderParams* params = m_pRenderParamsFolder->FindByPath(pathOrTitle)) return params;
  return m_pRenderParamsFolder->FindByName(pathOrTitle, kKvtFolderWholeTree);
}

int KvtMgr::AddRenderParams(RenderParams* params) {
  if (!params) return 0;
  m_pRenderParamsFolder->Add(params);
  SetModified(TRUE);
  return 1;
}

int KvtMgr::RemoveRenderParams(int value, int byIndex, int deleteParams) {
  RenderParams* params = m_pRenderParamsFolder->Get(value, byIndex);
  // RemoveById may delete the object, so `params` must not be used after this line.
  if (!params || !m_pRenderParamsFolder->RemoveById(params->GetId(), deleteParams)) return 0;
  SetModified(TRUE);
  return 1;
}

KvtDb* KvtMgr::GetDbById(int id) const { return m_pDbFolder->FindById(id); }

KvtDb* KvtMgr::FindDb(const char16_t* pathOrTitle) const {
  if (KvtDb* table = m_pDbFolder->FindByPath(pathOrTitle)) return table;
  return m_pDbFolder->FindByName(pathOrTitle, kKvtFolderWholeTree);
}

KvtDb* KvtMgr::FindDbByName(const char16_t* title) const { return m_pDbFolder->FindByName(title, kKvtFolderWholeTree); }

// ---- sub-projects ------------------------------------------------------------------------------------

int KvtMgr::GetSubProjectCount() const { return m_pSubProjectFolder->GetCount(kKvtFolderWholeTree); }

// A project never holds itself (its destructor would run twice).
int KvtMgr::AddSubProject(KvtMgr* project) {
  if (!project || project == this) return 0;
  // The document mode refreshes the project's tables and its own sub-projects but does not build a
  // layer list or a root layer.
  project->Refresh(kRefreshDocs);
  m_pSubProjectFolder->Add(project);
  SetModified(TRUE);
  return 1;
}

KvtMgr* KvtMgr::FindSubProject(const char16_t* title) const {
  return m_pSubProjectFolder->FindByName(title, kKvtFolderWholeTree);
}

int KvtMgr::RemoveSubProject(int value, int byIndex, int deleteProject) {
  KvtMgr* project = m_pSubProjectFolder->Get(value, byIndex);
  if (!project || !m_pSubProjectFolder->RemoveById(project->GetId(), deleteProject)) return 0;
  SetModified(TRUE);
  return 1;
}

// The floor of 2 applies on reading as well as in the setter, so a stored 0 still gives 2.
int KvtMgr::GetPictureCacheSize() const { return std::max(2, m_pSysEnv->OpenPictureMax); }

void KvtMgr::SetPictureCacheSize(int size) {
  if (size == m_pSysEnv->OpenPictureMax) return;
  m_pSysEnv->OpenPictureMax = std::max(2, size);
  SetModified(TRUE);
}

KvtMgr* KvtMgr::GetSubProject(int value, int byIndex) const { return m_pSubProjectFolder->Get(value, byIndex); }

// ---- member path maps ---------------------------------------------------------------------------------

void KvtMgr::AddLoadPathPair(const std::u16string& stored, const std::u16string& actual) {
  // The map is a flat list of pairs, with stored paths at even positions and actual ones at odd.
  // Both entries must go in together, or the later pairs would be read shifted by one.
  m_LoadPathMap.push_back(stored);
  m_LoadPathMap.push_back(actual);
}

int KvtMgr::GetPathMap(std::vector<std::u16string>& out) const {
  // The list is copied out in either case; the result tells whether it holds at least one full
  // pair.
  out = m_LoadPathMap;
  return out.size() >= 2 ? 1 : 0;
}

void KvtMgr::ApplyLoadPathMap() {
  if (m_LoadPathMap.size() < 2) return;
  auto rewrite = [this](KvtBase& doc) {
    std::u16string path = doc.GetPathName();
    if (path.empty()) return;
    const std::u16string before = path;
    // The loop goes on after a match, so pairs can chain: with A to B followed by B to C, path A
    // ends as C. With the pairs in the other order it would stop at B.
    for (size_t k = 0; k + 1 < m_LoadPathMap.size(); k += 2)
      if (HxEqualsNoCase(path, m_LoadPathMap[k])) path = m_LoadPathMap[k + 1];
    // Documents whose path does not change are not touched.
    if (path != before) doc.SetPathName(path);
  };
  ForLayersAndTables(*this, rewrite);
  rewrite(*this);
}

std::u16string KvtMgr::GetStoredPathName(const std::u16string& path) const {
  if (path.empty()) return {};
  // Works in the opposite direction to the load map: the actual path at the odd position gives
  // back the stored one before it. The first match wins and pairs do not chain; a path without a
  // match is returned unchanged.
  for (size_t k = 0; k + 1 < m_SavePathMap.size(); k += 2)
    if (HxEqualsNoCase(path, m_SavePathMap[k + 1])) return m_SavePathMap[k];
  return path;
}

// ---- texts -------------------------------------------------------------------------------------------

std::u16string KvtMgr::FormatLength(double value, unsigned flags) const {
  return FormatUnitSetting(m_pSysEnv->LengthSetting(), value, flags);
}
std::u16string KvtMgr::FormatArea(double value, unsigned flags) const {
  return FormatUnitSetting(m_pSysEnv->AreaSetting(), value, flags);
}
std::u16string KvtMgr::FormatHeight(double value, unsigned flags) const {
  return FormatUnitSetting(m_pSysEnv->HeightSetting(), value, flags);
}
std::u16string KvtMgr::FormatCoord(const _FPOINT& p, int type, int decimals, int unitFlag, int fixed) const {
  // Coordinates have no setting of their own here and follow the length setting.
  return FormatUnitCoord(m_pSysEnv->LengthSetting(), p, type, decimals, unitFlag, fixed);
}

// ---- extent, coordinate frames and refresh ------------------------------------------------------------

static_assert(KvtMgr::kRefreshRootLayer == kPrjRootLayerKeep && KvtMgr::kRefreshNewRootLayer == kPrjRootLayerRemake,
              "Refresh hands its root-layer modes on to BuildRootLayer");

int KvtMgr::Refresh(int mode) {
  // The flag stops a refresh that leads back to this project while its documents are being
  // refreshed: the inner call returns 0 at once.
  if (!IsAlive(this) || m_bRefreshing) return 0;
  m_bRefreshing = 1;
  for (int i = 0, n = m_pLayerFolder->GetCount(kKvtFolderWholeTree); i < n; ++i)
    if (KvtLayer* layer = m_pLayerFolder->GetAt(i)) layer->RefreshTables(0xffff);
  // Both table trees are refreshed, although the layer and table cascades elsewhere walk the first
  // one alone.
  for (const auto* tables : {m_pDbFolder.get(), m_pDbFolder2.get()})
    for (int i = 0, n = tables->GetCount(kKvtFolderWholeTree); i < n; ++i)
      if (KvtDb* table = tables->GetAt(i)) table->Refresh(0xffff);
  m_pWaLine->OnProjectRefresh();
  for (int i = 0, n = m_pSubProjectFolder->GetCount(kKvtFolderWholeTree); i < n; ++i)
    if (KvtMgr* sub = m_pSubProjectFolder->GetAt(i)) sub->Refresh(kRefreshDocs);
  KvtPrjCaptureDefaultDispMode(*this);
  // Cleared before the list and root-layer steps, so the guard covers the document pass and not
  // what follows.
  m_bRefreshing = 0;
  // The document mode ends here. The layer-list mode also ends here in a project without layers,
  // leaving the list as it is.
  if (mode == kRefreshDocs || (mode == kRefreshLayerList && GetLayerCount() == 0)) return 1;
  RebuildLayerList();
  // The layer-list mode asks BuildRootLayer for nothing (mode 0: 0).
  return KvtPrjBuildRootLayer(*this, mode == kRefreshLayerList ? 0 : mode);
}

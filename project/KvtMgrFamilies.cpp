// The project's document families besides layers: the further operations on
// tables (both folders), render parameters and sub-projects, the print
// layouts with the current one, the pictures with the open-picture list, and
// the two vectors of drawing layers, and the display-mode tree beside the
// default display mode.
#include <algorithm>

#include "db/KvtDb.h"
#include "project/KvtDispMode.h"
#include "project/KvtMgr.h"
#include "project/KvtMgrFolders.h"
#include "project/KvtPartMake.h"
#include "project/KvtSysEnv.h"
#include "style/RenderParams.h"

namespace {

// A successful change of a family marks the project.
int Marked(KvtMgr& project, int result) {
  if (result) project.SetModified(TRUE);
  return result;
}

template <class T>
int InsertInto(KvtFolder<T>& root, T* item, int folderId, int index, int zeroIsRoot) {
  KvtFolder<T>* folder = item ? KvtMgrInsertFolder(root, folderId, zeroIsRoot) : nullptr;
  if (!folder) return 0;
  folder->InsertAt(index, item);
  return 1;
}

// Removes tree index 0 until nothing is left to remove.
template <class Fn>
void RemoveAllFront(Fn&& removeFirst) {
  while (removeFirst()) {
  }
}

// The new document in the place of the one with the ID, given the project;
// the replaced one goes back to the caller.
template <class T>
int ReplaceIn(KvtMgr& project, KvtFolder<T>& root, int id, T* item) {
  if (!item || !root.ReplaceById(id, item)) return 0;
  item->SetMgr(&project);
  project.SetModified(TRUE);
  return 1;
}

template <class T>
T* FindByPathOrName(const KvtFolder<T>& root, const char16_t* pathOrTitle) {
  if (T* item = root.FindByPath(pathOrTitle)) return item;
  return root.FindByName(pathOrTitle, kKvtFolderWholeTree);
}

// Drawing-layer vectors: by index (unsigned) or by the ID nearest the end.
template <class T>
int FindShape(const std::vector<std::unique_ptr<T>>& shapes, unsigned value, int byIndex) {
  if (byIndex) return value < shapes.size() ? static_cast<int>(value) : -1;
  for (size_t i = shapes.size(); i-- > 0;)
    if (static_cast<unsigned>(shapes[i]->GetId()) == value) return static_cast<int>(i);
  return -1;
}

template <class T>
int AddShape(KvtMgr& project, std::vector<std::unique_ptr<T>>& shapes, T* shape) {
  if (!shape || FindShape(shapes, static_cast<unsigned>(shape->GetId()), 0) >= 0) return 0;
  shapes.emplace_back(shape);
  project.SetModified(TRUE);
  return shape->GetId();
}

template <class T>
int RemoveShape(KvtMgr& project, std::vector<std::unique_ptr<T>>& shapes, unsigned value, int byIndex,
                int deleteShape) {
  const int index = FindShape(shapes, value, byIndex);
  if (index < 0) return 0;
  // Kept, the shape goes back to the caller's keeping.
  if (!deleteShape) (void)shapes[static_cast<size_t>(index)].release();
  shapes.erase(shapes.begin() + index);
  project.SetModified(TRUE);
  return 1;
}

}  // namespace

// ---- tables ----------------------------------------------------------------------------------------

int KvtMgr::InsertDb(KvtDb* table, int folderId, int index) {
  if (!InsertInto(*m_pDbFolder, table, folderId, index, 0)) return 0;
  table->SetMgr(this);
  return 1;
}

void KvtMgr::ClearDbs() {
  RemoveAllFront([this] { return RemoveDb(0, 1); });
}


int KvtMgr::ReplaceDb(int id, KvtDb* table) {
  KvtDb* old = GetDbById(id);
  if (!ReplaceIn(*this, *m_pDbFolder, id, table)) return 0;
  table->SetVisible(old->IsVisible());
  table->SetLockFlags(old->GetAdminLevel(), old->GetLockFlags());
  old->SetMgr(nullptr);
  return 1;
}

KvtFolder<KvtDb>* KvtMgr::SetDbFolder(KvtFolder<KvtDb>* folder) { return KvtMgrSwapRoot(*this, m_pDbFolder, folder); }

int KvtMgr::GetDb2Count() const { return m_pDbFolder2->GetCount(kKvtFolderWholeTree); }
KvtDb* KvtMgr::GetDb2(int value, int byIndex) const { return m_pDbFolder2->Get(value, byIndex); }
KvtDb* KvtMgr::GetDb2ById(int id) const { return m_pDbFolder2->FindById(id); }
KvtDb* KvtMgr::GetDb2At(int index) const { return m_pDbFolder2->GetAt(index); }
KvtDb* KvtMgr::FindDb2(const char16_t* pathOrTitle) const { return FindByPathOrName(*m_pDbFolder2, pathOrTitle); }

int KvtMgr::AddDb2(KvtDb* table) {
  if (!table || GetDbById(table->GetId()) || !m_pDbFolder2->Add(table)) return 0;
  table->SetMgr(this);
  SetModified(TRUE);
  return table->GetId();
}

int KvtMgr::RemoveDb2(int value, int byIndex) {
  KvtDb* table = m_pDbFolder2->Get(value, byIndex);
  return Marked(*this, table ? m_pDbFolder2->RemoveById(table->GetId(), 1) : 0);
}

void KvtMgr::ClearDb2() {
  RemoveAllFront([this] { return RemoveDb2(0, 1); });
}

// ---- render parameters ---------------------------------------------------------------------------------

int KvtMgr::InsertRenderParams(RenderParams* params, int folderId, int index) {
  return InsertInto(*m_pRenderParamsFolder, params, folderId, index, 1);
}

void KvtMgr::ClearRenderParams(int deleteParams) {
  RemoveAllFront([this, deleteParams] { return RemoveRenderParams(0, 1, deleteParams); });
}

int KvtMgr::MoveRenderParams(int target, int source) {
  return Marked(*this, m_pRenderParamsFolder->MoveItem(target, source));
}



// ---- sub-projects ------------------------------------------------------------------------------------------

KvtMgr* KvtMgr::GetSubProjectById(int id) const { return m_pSubProjectFolder->FindById(id); }

int KvtMgr::InsertSubProject(KvtMgr* project, int folderId, int index) {
  if (project == this) return 0;
  return Marked(*this, InsertInto(*m_pSubProjectFolder, project, folderId, index, 1));
}

void KvtMgr::ClearSubProjects(int deleteProjects) {
  RemoveAllFront([this, deleteProjects] { return RemoveSubProject(0, 1, deleteProjects); });
}


int KvtMgr::ReplaceSubProject(int id, KvtMgr* project) {
  return project == this ? 0 : ReplaceIn(*this, *m_pSubProjectFolder, id, project);
}


// ---- print layouts ---------------------------------------------------------------------------------------------

void KvtMgr::SetPrintInfo(KvtPrintInfo* layout) {
  if (!layout || layout == m_pPrintInfo.get()) return;
  m_pPrintInfo->Copy(*layout);
  SetModified(TRUE);
}

int KvtMgr::GetPrintInfoCount() const { return m_pPrintInfoFolder->GetCount(kKvtFolderWholeTree); }
KvtPrintInfo* KvtMgr::GetPrintInfo(int value, int byIndex) const { return m_pPrintInfoFolder->Get(value, byIndex); }
KvtPrintInfo* KvtMgr::GetPrintInfoById(int id) const { return m_pPrintInfoFolder->FindById(id); }
KvtPrintInfo* KvtMgr::GetPrintInfoAt(int index) const { return m_pPrintInfoFolder->GetAt(index); }
KvtPrintInfo* KvtMgr::FindPrintInfo(const char16_t* title) const {
  return m_pPrintInfoFolder->FindByName(title, kKvtFolderWholeTree);
}

int KvtMgr::AddPrintInfo(KvtPrintInfo* layout) {
  if (!layout) return 0;
  m_pPrintInfoFolder->Add(layout);
  SetModified(TRUE);
  return 1;
}

int KvtMgr::InsertPrintInfo(KvtPrintInfo* layout, int index, int folderId) {
  return InsertInto(*m_pPrintInfoFolder, layout, folderId, index, 1);
}

int KvtMgr::RemovePrintInfo(int value, int byIndex, int deleteLayout) {
  KvtPrintInfo* layout = m_pPrintInfoFolder->Get(value, byIndex);
  return Marked(*this, layout ? m_pPrintInfoFolder->RemoveById(layout->GetId(), deleteLayout) : 0);
}

void KvtMgr::ClearPrintInfos(int deleteLayouts) {
  RemoveAllFront([this, deleteLayouts] { return RemovePrintInfo(0, 1, deleteLayouts); });
}



int KvtMgr::SelectPrintInfo(int value, int byIndex) {
  KvtPrintInfo* layout = GetPrintInfo(value, byIndex);
  if (!layout) return 0;
  SetPrintInfo(layout);
  return 1;
}

int KvtMgr::SelectPrintInfoByName(const char16_t* title) {
  KvtPrintInfo* layout = FindPrintInfo(title);
  if (!layout) return 0;
  m_pPrintInfo->Copy(*layout);
  SetModified(TRUE);
  return 1;
}

// ---- pictures ----------------------------------------------------------------------------------------------------

int KvtMgr::GetPictureCount() const { return m_pPictureFolder->GetCount(kKvtFolderWholeTree); }
KvtPicture* KvtMgr::GetPicture(int value, int byIndex) const { return m_pPictureFolder->Get(value, byIndex); }
KvtPicture* KvtMgr::FindPictureByName(const char16_t* title) const {
  return m_pPictureFolder->FindByName(title, kKvtFolderWholeTree);
}
int KvtMgr::AddPicture(KvtPicture* picture) { return picture ? m_pPictureFolder->Add(picture) : 0; }
int KvtMgr::RemovePicture(int value, int byIndex, int deletePicture) {
  return m_pPictureFolder->Remove(value, byIndex, deletePicture);
}
int KvtMgr::MovePicture(int target, int source) { return m_pPictureFolder->MoveItem(target, source); }

int KvtMgr::ReplacePicture(int id, KvtPicture* picture) { return ReplaceIn(*this, *m_pPictureFolder, id, picture); }


int KvtMgr::OpenPicture(KvtPicture* picture) {
  if (!picture) return 0;
  if (!picture->IsLoadOnDemand()) return picture->HasContent();
  const unsigned id = static_cast<unsigned>(picture->GetId());
  auto found = std::find(m_OpenPictures.rbegin(), m_OpenPictures.rend(), id);
  if (found != m_OpenPictures.rend()) {
    m_OpenPictures.erase(std::next(found).base());
    m_OpenPictures.push_back(id);
    return picture->HasContent();
  }
  if (!m_OpenPictures.empty() && static_cast<int>(m_OpenPictures.size()) >= GetPictureCacheSize()) {
    KvtPicture* oldest = GetPicture(static_cast<int>(m_OpenPictures.front()), 0);
    if (oldest && oldest != picture) oldest->ReleaseCachedContent();
    m_OpenPictures.erase(m_OpenPictures.begin());
  }
  const int loaded = picture->HasContent();
  if (loaded) m_OpenPictures.push_back(id);
  return loaded;
}

void KvtMgr::ClosePicture(KvtPicture* picture) {
  if (!picture || !picture->GetContent()) return;
  const unsigned id = static_cast<unsigned>(picture->GetId());
  auto found = std::find(m_OpenPictures.rbegin(), m_OpenPictures.rend(), id);
  if (found != m_OpenPictures.rend()) m_OpenPictures.erase(std::next(found).base());
  picture->ReleaseContent();
}

void KvtMgr::CloseAllPictures() {
  for (size_t i = m_OpenPictures.size(); i-- > 0;) {
    KvtPicture* picture = GetPicture(static_cast<int>(m_OpenPictures[i]), 0);
    if (picture) picture->ReleaseCachedContent();
  }
  m_OpenPictures.clear();
}

// ---- drawing layers ----------------------------------------------------------------------------------------------

CJShape* KvtMgr::GetCJShape(unsigned value, int byIndex) const {
  const int index = FindShape(m_CJShapes, value, byIndex);
  return index < 0 ? nullptr : m_CJShapes[static_cast<size_t>(index)].get();
}
int KvtMgr::AddCJShape(CJShape* shape) { return AddShape(*this, m_CJShapes, shape); }
int KvtMgr::RemoveCJShape(unsigned value, int byIndex, int deleteShape) {
  return RemoveShape(*this, m_CJShapes, value, byIndex, deleteShape);
}

DKShape* KvtMgr::GetDKShape(unsigned value, int byIndex) const {
  const int index = FindShape(m_DKShapes, value, byIndex);
  return index < 0 ? nullptr : m_DKShapes[static_cast<size_t>(index)].get();
}
int KvtMgr::AddDKShape(DKShape* shape) { return AddShape(*this, m_DKShapes, shape); }

// ---- display modes (the default one: value or ID -1) ----------------------------------------------------------

int KvtMgr::GetDispModeCount() const { return m_pDispModeFolder->GetCount(kKvtFolderWholeTree); }

KvtDispMode* KvtMgr::GetDispModeItem(int value, int byIndex) const {
  return value == -1 ? m_pDispMode.get() : m_pDispModeFolder->Get(value, byIndex);
}

KvtDispMode* KvtMgr::GetDispModeById(int id) const {
  return id == -1 ? m_pDispMode.get() : m_pDispModeFolder->FindById(id);
}

KvtDispMode* KvtMgr::GetDispModeAt(int index) const {
  return index == -1 ? m_pDispMode.get() : m_pDispModeFolder->GetAt(index);
}

KvtDispMode* KvtMgr::FindDispMode(const char16_t* title) const {
  return m_pDispModeFolder->FindByName(title, kKvtFolderWholeTree);
}

int KvtMgr::AddDispMode(KvtDispMode* mode, int capture) {
  if (!mode) return 0;
  if (capture) mode->Capture(this, 0);
  mode->SetMgr(this);
  m_pDispModeFolder->Add(mode);
  SetModified(TRUE);
  return 1;
}

int KvtMgr::InsertDispMode(KvtDispMode* mode, int index, int folderId, int capture) {
  if (!mode) return 0;
  KvtFolder<KvtDispMode>* folder =
      folderId == 0 ? m_pDispModeFolder.get() : m_pDispModeFolder->FindFolderById(folderId);
  if (!folder) return 0;
  if (capture) mode->Capture(this, 0);
  mode->SetMgr(this);
  folder->InsertAt(index, mode);
  return 1;
}

int KvtMgr::RemoveDispMode(int value, int byIndex, int deleteMode) {
  KvtDispMode* mode = m_pDispModeFolder->Get(value, byIndex);
  if (!mode || !m_pDispModeFolder->RemoveById(mode->GetId(), deleteMode)) return 0;
  SetModified(TRUE);
  return 1;
}

void KvtMgr::ClearDispModes(int deleteModes) {
  while (RemoveDispMode(0, 1, deleteModes)) {
  }
}

int KvtMgr::MoveDispMode(int target, int source) {
  if (!m_pDispModeFolder->MoveItem(target, source)) return 0;
  SetModified(TRUE);
  return 1;
}

int KvtMgr::SwapDispModes(int a, int b) {
  if (!m_pDispModeFolder->Swap(a, b)) return 0;
  SetModified(TRUE);
  return 1;
}

KvtFolder<KvtDispMode>* KvtMgr::SetDispModeFolder(KvtFolder<KvtDispMode>* folder) {
  if (!folder) return nullptr;
  KvtFolder<KvtDispMode>* previous = m_pDispModeFolder.release();
  m_pDispModeFolder = KvtPartPtr<KvtFolder<KvtDispMode>>(folder, &KvtDestroyPart<KvtFolder<KvtDispMode>>);
  folder->SetName(GetTitle());
  folder->SetOwner(this);
  folder->SetKind(1);
  return previous;
}

// The project's further layer-list operations: insertion into a sub-folder,
// moves and swaps, the listed layer, the root folder and the sub-projects'
// layers.
#include "layer/KvtLayer.h"
#include "project/KvtMgr.h"
#include "project/KvtMgrFolders.h"

int KvtMgr::InsertLayer(KvtLayer* layer, int folderId, int index) {
  KvtFolder<KvtLayer>* folder = layer ? m_pLayerFolder->FindFolderById(folderId) : nullptr;
  if (!folder) return 0;
  layer->SetMgr(this);
  folder->InsertAt(index, layer);
  RebuildLayerList();
  return 1;
}

int KvtMgr::MoveLayer(int target, int source) {
  if (!m_pLayerFolder->MoveItem(target, source)) return 0;
  SetModified(TRUE);
  RebuildLayerList();
  return 1;
}

int KvtMgr::SwapLayers(int a, int b) {
  if (!m_pLayerFolder->Swap(a, b)) return 0;
  SetModified(TRUE);
  RebuildLayerList();
  return 1;
}

KvtLayer* KvtMgr::GetListedLayer(int position) {
  if (static_cast<int>(m_LayerIds.size()) < GetLayerCount()) RebuildLayerList();
  if (position < 0 || position >= static_cast<int>(m_LayerIds.size())) return nullptr;
  return GetLayerById(static_cast<int>(m_LayerIds[static_cast<size_t>(position)]));
}

int KvtMgr::GetLayerIndexOrCurrent(int id) const { return m_pLayerFolder->IndexOf(id ? id : m_nBaseLayerId); }

KvtFolder<KvtLayer>* KvtMgr::SetLayerFolder(KvtFolder<KvtLayer>* folder) {
  return KvtMgrSwapRoot(*this, m_pLayerFolder, folder);
}

KvtLayer* KvtMgr::FindLayerInSubProjects(int id) const {
  for (int i = 0, n = m_pSubProjectFolder->GetCount(9999); i < n; ++i)
    if (const KvtMgr* project = m_pSubProjectFolder->GetAt(i))
      if (KvtLayer* layer = project->GetLayerById(id)) return layer;
  return nullptr;
}

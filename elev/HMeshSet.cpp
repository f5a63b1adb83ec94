/*
 * Builds one frame from a list of meshes and answers lookups over that list; the constructor drops
 * null entries first, so the other methods can use every entry without a test.
 */
#include "elev/HMeshSet.h"

#include <algorithm>

#include "elev/KvtHMesh.h"

HMeshSet::HMeshSet(std::vector<KvtHMesh*> meshes) : m_meshes(std::move(meshes)) {
  m_meshes.erase(std::remove(m_meshes.begin(), m_meshes.end(), nullptr), m_meshes.end());
  if (m_meshes.empty()) return;
  _FRECT u = m_meshes.front()->Extent();
  for (KvtHMesh* m : m_meshes) {
    m->UpdateMinMax();
    const _FRECT& e = m->Extent();
    u.x1 = std::min(u.x1, e.x1);
    u.y1 = std::min(u.y1, e.y1);
    u.x2 = std::max(u.x2, e.x2);
    u.y2 = std::max(u.y2, e.y2);
  }
  const KvtHMesh* first = m_meshes.front();
  _COORDINFO block = m_frame.GetCoordInfo();
  // Type 1 is kept and every other type is stored as 2.
  block.CoordType = static_cast<uint8_t>(first->GetCoordType() == 1 ? 1 : 2);
  block.JGD = static_cast<uint8_t>(first->GetDatum());
  // The field is unsigned, so a negative value is raised to 0 instead of wrapping to a huge
  // number.
  block.RectKei = static_cast<uint32_t>(std::max(first->GetKei(), 0));
  block.UtmZone = static_cast<uint32_t>(std::clamp(first->GetUtmZone(), 0, 60));
  m_frame.SetData(block);
  m_frame.SetBounds(u);
}

KvtHMesh* HMeshSet::GetMesh(int i) const {
  return i >= 0 && i < GetMeshCount() ? m_meshes[static_cast<size_t>(i)] : nullptr;
}

KvtHMesh* HMeshSet::GetCurrentMesh() const {
  if (m_pMerged) return m_pMerged;
  return m_meshes.size() == 1 ? m_meshes.front() : nullptr;
}

int HMeshSet::GetBounds(_FRECT* out) const {
  if (m_meshes.empty()) return 0;
  return m_frame.GetBounds(*out);
}

KvtHMesh* HMeshSet::HeightAt(const _FPOINT& point, double* height, int mode) const {
  // A current mesh that has no height at the point does not end the search; the whole list is
  // still tried.
  if (KvtHMesh* current = GetCurrentMesh(); current && current->GetHeightAt(point, height, mode)) return current;
  for (auto it = m_meshes.rbegin(); it != m_meshes.rend(); ++it)
    if ((*it)->GetHeightAt(point, height, mode)) return *it;
  return nullptr;
}

#include "layer/SplineFitMap.h"

#include "layer/KvtLayer.h"

SplineFit* SplineFitMap::Lookup(int arc) const {
  auto it = m_map.find(arc);
  return it == m_map.end() ? nullptr : it->second.get();
}

void SplineFitMap::Set(int arc, std::unique_ptr<SplineFit> fit) {
  if (!fit) return;
  fit->arc = arc;
  m_map[arc] = std::move(fit);
}

void SplineFitMap::Remove(int arc) { m_map.erase(arc); }

void SplineFitMap::SetAllTimes(int32_t time) {
  for (auto& entry : m_map) entry.second->TM = time;
}

void SplineFitMap::PurgeStale() {
  for (auto it = m_map.begin(); it != m_map.end();) {
    const _ARC* arc = m_pOwner ? m_pOwner->GetArc(it->first, 0) : nullptr;
    if (!arc || it->second->TM < arc->TM)
      it = m_map.erase(it);
    else
      ++it;
  }
}

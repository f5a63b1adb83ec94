/*
 * Keeps the catalogue's row of levels and the links between it and them. The row owns its levels,
 * and each level it takes in is given this catalogue as owner and its project as manager. Adding,
 * replacing and removing go through the same index check or null check first and mark the
 * catalogue modified when they change something. A change inside a level counts as a change of the
 * catalogue too.
 */
#include "wide/KvtWai.h"

#include <algorithm>

#include "util/HxConf.h"

KVT_IMPLEMENT_DYNCREATE(KvtWai, KvtBase)

namespace {
// A setting can ask for any number of empty levels: a catalogue holds at most this many.
constexpr int kMaxConfiguredLevels = 1024;
}  // namespace

KvtWai::KvtWai() {
  const int levels = std::clamp(HxConfGetInt(u"SystemEnvMgr", u"WaiLayerNum", 16), 0, kMaxConfiguredLevels);
  m_WaiCache = HxConfGetInt(u"SystemEnvMgr", u"WaiCache", 128);
  m_LoadSearchPath = HxConfGetInt(u"SystemEnvMgr", u"WaiLoadSearchPath", 0);
  for (int i = 0; i < levels; ++i) {
    m_Layers.push_back(std::make_unique<KvtWaiLayer>());
    m_Layers.back()->SetOwner(this);
  }
}

KvtWai::~KvtWai() = default;

void KvtWai::SetMgr(KvtMgr* mgr) {
  KvtBase::SetMgr(mgr);
  for (auto& level : m_Layers) level->SetMgr(mgr);
}

BOOL KvtWai::IsModified() const {
  if (KvtBase::IsModified()) return TRUE;
  for (const auto& level : m_Layers)
    if (level->IsModified()) return TRUE;
  return FALSE;
}

KvtWaiLayer* KvtWai::GetLayer(int i) const {
  if (i < 0 || i >= GetLayerCount()) return nullptr;
  return m_Layers[static_cast<size_t>(i)].get();
}

int KvtWai::AddLayer(KvtWaiLayer* level) {
  if (!level) return -1;
  level->SetOwner(this);
  level->SetMgr(GetMgr());
  m_Layers.emplace_back(level);
  SetModified(TRUE);
  return GetLayerCount() - 1;
}

int KvtWai::RemoveLayer(int i, BOOL destroy) {
  if (!GetLayer(i)) return 0;
  auto& slot = m_Layers[static_cast<size_t>(i)];
  // Without destroy the level passes back to the caller, who must hold its pointer already: erase
  // then drops an empty slot instead of deleting the level.
  if (!destroy) static_cast<void>(slot.release());
  m_Layers.erase(m_Layers.begin() + i);
  SetModified(TRUE);
  return 1;
}

int KvtWai::ReplaceLayer(int i, KvtWaiLayer* level) {
  if (!GetLayer(i) || !level) return 0;
  level->SetOwner(this);
  level->SetMgr(GetMgr());
  m_Layers[static_cast<size_t>(i)].reset(level);
  SetModified(TRUE);
  return 1;
}

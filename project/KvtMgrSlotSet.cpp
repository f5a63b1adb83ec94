// The slot sets of the project's line catalogue as the route searches see
// them, what the slots ask of their project, and the project layers that
// catalogue levels follow.
#include "project/KvtMgrSlotSet.h"

#include "project/KvtMgr.h"
#include "layer/KvtLayer.h"
#include "project/KvtMemberDocs.h"
#include "util/HxFileBase.h"

namespace {

// A catalogue level that follows a vector layer: the project layer of its
// title shown (by the display mode's flag for its ID when there is one,
// else by its visibility) and within its scale range.
int SlaveLayerShown(KvtMgr* mgr, const std::u16string& title, double scale, const WaiLayerFlags* flags) {
  KvtLayer* layer = mgr ? mgr->FindLayer(title.c_str()) : nullptr;
  if (!layer) return -1;
  int shown = layer->IsVisible() ? 1 : 0;
  if (flags)
    if (auto it = flags->find(layer->GetId()); it != flags->end()) shown = it->second != 0 ? 1 : 0;
  return shown && layer->IsVisibleAtScale(scale) ? 1 : 0;
}

}  // namespace

NetSlotSet* KvtMgr::FindSlotSet(const std::u16string& title) {
  KvtWaLine* set = GetWaLine();
  return set ? set->FindNetSlots(title) : nullptr;
}

const WvecProjectHooks& KvtMgrSlotHooks() {
  static const WvecProjectHooks hooks = [] {
    WvecProjectHooks h;
    h.path = [](KvtMgr* mgr) { return mgr ? mgr->GetPathName() : std::u16string(); };
    h.password = [](KvtMgr* mgr) { return mgr ? mgr->GetPassword() : std::u16string(); };
    h.isNetLinked = [](KvtMgr* mgr) { return mgr && mgr->IsNetLinked() ? 1 : 0; };
    h.openNetFile = [](KvtMgr* mgr, const char16_t* path) -> CFile* {
      return mgr ? mgr->OpenNetFile(path, 1, nullptr) : nullptr;
    };
    // No layer loader: the slots read their layer files themselves, so a
    // ".navzz" name that is no archive is still read as layer data.
    h.slaveLayerShown = &SlaveLayerShown;
    return h;
  }();
  return hooks;
}

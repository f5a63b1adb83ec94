// The slot sets of the project's line catalogue as the route searches see
// them, and what the slots ask of their project.
#include "project/KvtMgrSlotSet.h"

#include "project/KvtMgr.h"
#include "project/KvtMemberDocs.h"
#include "util/HxFileBase.h"

NetSlotSet* KvtMgr::FindSlotSet(const std::u16string& title) {
  KvtWaLine* set = GetWaLine();
  return set ? set->FindNetSlots(title) : nullptr;
}

void KvtMgrInstallSlotHooks() {
  WvecProjectHooks hooks;
  hooks.path = [](KvtMgr* mgr) { return mgr ? mgr->GetPathName() : std::u16string(); };
  hooks.password = [](KvtMgr* mgr) { return mgr ? mgr->GetPassword() : std::u16string(); };
  hooks.isNetLinked = [](KvtMgr* mgr) { return mgr && mgr->IsNetLinked() ? 1 : 0; };
  hooks.openNetFile = [](KvtMgr* mgr, const char16_t* path) -> CFile* {
    return mgr ? mgr->OpenNetFile(path, 1, nullptr) : nullptr;
  };
  KvtWaLine::SetProjectHooks(hooks);
  if (!KvtWaLine::GetLayerLoader()) KvtWaLine::SetLayerLoader(KvtWaLine::GetDefaultLayerLoader());
}

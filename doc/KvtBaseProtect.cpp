// KvtBase: the slots that reach protected containers and signature stamps,
// through the calls of the service record (the container code of this
// library where a call is not given).
#include "doc/KvtBase.h"
#include "doc/KvtProtect.h"
#include "doc/KvtProtectHook.h"

#include "util/EngineServices.h"

const KvtProtectHooks& KvtContainerProtectHooks() {
  static const KvtProtectHooks hooks{&KvtContainerReadProtected, &KvtContainerWriteProtected, &KvtContainerAddSign};
  return hooks;
}

KvtProtectHooks KvtGetProtectHooks() {
  const KvtProtectHooks* set = EngineGetServices().Protect;
  if (!set) EngineServiceMissing("Protect");
  const KvtProtectHooks& own = KvtContainerProtectHooks();
  if (!set) return own;
  return {set->readProtected ? set->readProtected : own.readProtected,
          set->writeProtected ? set->writeProtected : own.writeProtected, set->addSign ? set->addSign : own.addSign};
}

BOOL KvtBase::AddSign(int64_t time, BOOL newStamp) { return KvtGetProtectHooks().addSign(*this, time, newStamp); }

BOOL KvtBase::WriteProtected(const std::u16string& path, unsigned flags, int* error, HxProgress* progress) {
  return KvtGetProtectHooks().writeProtected(*this, path, flags, error, progress);
}

int KvtBase::ReadProtected(CFile* file, const std::u16string& password, int* error, HxProgress* progress) {
  return KvtGetProtectHooks().readProtected(*this, file, password, error, progress);
}

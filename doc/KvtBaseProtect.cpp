// KvtBase: the slots that reach protected containers and signature stamps,
// through the hooks that the container code installs.
#include "doc/KvtBase.h"
#include "doc/KvtProtectHook.h"

#include <atomic>

namespace {

int NoReadProtected(KvtBase&, CFile*, const std::u16string&, int*, HxProgress*) { return 0; }

BOOL NoWriteProtected(KvtBase&, const std::u16string&, unsigned, int* error, HxProgress*) {
  if (error) *error = KvtErrCreate;
  return FALSE;
}

BOOL NoAddSign(KvtBase&, int64_t, BOOL) { return FALSE; }

std::atomic<decltype(KvtProtectHooks::readProtected)> g_read{&NoReadProtected};
std::atomic<decltype(KvtProtectHooks::writeProtected)> g_write{&NoWriteProtected};
std::atomic<decltype(KvtProtectHooks::addSign)> g_addSign{&NoAddSign};

}  // namespace

void KvtSetProtectHooks(const KvtProtectHooks& hooks) {
  g_read = hooks.readProtected ? hooks.readProtected : &NoReadProtected;
  g_write = hooks.writeProtected ? hooks.writeProtected : &NoWriteProtected;
  g_addSign = hooks.addSign ? hooks.addSign : &NoAddSign;
}

KvtProtectHooks KvtGetProtectHooks() { return {g_read.load(), g_write.load(), g_addSign.load()}; }

BOOL KvtBase::AddSign(int64_t time, BOOL newStamp) { return g_addSign.load()(*this, time, newStamp); }

BOOL KvtBase::WriteProtected(const std::u16string& path, unsigned flags, int* error, HxProgress* progress) {
  return g_write.load()(*this, path, flags, error, progress);
}

int KvtBase::ReadProtected(CFile* file, const std::u16string& password, int* error, HxProgress* progress) {
  return g_read.load()(*this, file, password, error, progress);
}

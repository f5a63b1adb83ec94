// KvtBase: the slots that reach protected containers and signature stamps,
// through hooks that default to the container code of this library.
#include "doc/KvtBase.h"
#include "doc/KvtProtect.h"
#include "doc/KvtProtectHook.h"

#include <atomic>

namespace {

std::atomic<decltype(KvtProtectHooks::readProtected)> g_read{&KvtContainerReadProtected};
std::atomic<decltype(KvtProtectHooks::writeProtected)> g_write{&KvtContainerWriteProtected};
std::atomic<decltype(KvtProtectHooks::addSign)> g_addSign{&KvtContainerAddSign};

}  // namespace

void KvtSetProtectHooks(const KvtProtectHooks& hooks) {
  g_read = hooks.readProtected ? hooks.readProtected : &KvtContainerReadProtected;
  g_write = hooks.writeProtected ? hooks.writeProtected : &KvtContainerWriteProtected;
  g_addSign = hooks.addSign ? hooks.addSign : &KvtContainerAddSign;
}

KvtProtectHooks KvtGetProtectHooks() { return {g_read.load(), g_write.load(), g_addSign.load()}; }

BOOL KvtBase::AddSign(int64_t time, BOOL newStamp) { return g_addSign.load()(*this, time, newStamp); }

BOOL KvtBase::WriteProtected(const std::u16string& path, unsigned flags, int* error, HxProgress* progress) {
  return g_write.load()(*this, path, flags, error, progress);
}

int KvtBase::ReadProtected(CFile* file, const std::u16string& password, int* error, HxProgress* progress) {
  return g_read.load()(*this, file, password, error, progress);
}

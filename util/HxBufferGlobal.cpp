#include "util/HxBufferGlobal.h"

#include <cstring>

namespace {

void UnlockAndFree(HGLOBAL h) {
  for (UINT n = GlobalFlags(h) & GMEM_LOCKCOUNT; n > 0; --n) GlobalUnlock(h);
  GlobalFree(h);
}

}  // namespace

int HxGlobalValid(HGLOBAL h) {
  if (!h) return 0;
  if (GlobalFlags(h) & GMEM_INVALID_HANDLE) return 0;
  return GlobalSize(h) > 0 ? 1 : 0;
}

HGLOBAL HxGlobalDup(HGLOBAL h) {
  if (!HxGlobalValid(h)) return nullptr;
  size_t size = GlobalSize(h);
  HGLOBAL copy = GlobalAlloc(GMEM_ZEROINIT, size);
  if (!copy) return nullptr;
  const void* src = GlobalLock(h);
  void* dst = GlobalLock(copy);
  if (src && dst) std::memcpy(dst, src, size);
  GlobalUnlock(copy);
  GlobalUnlock(h);
  return copy;
}

void HxGlobalFree(HGLOBAL h) {
  if (HxGlobalValid(h)) UnlockAndFree(h);
}

void HxGlobalFreeAll(void* p) {
  if (!p) return;
  if (HGLOBAL h = GlobalHandle(p)) UnlockAndFree(h);
}

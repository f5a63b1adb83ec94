// KvtBase: copying a document through its binary image in memory.
#include "doc/KvtBase.h"

#include "util/HxMemFile.h"
#include "util/HxNotify.h"

namespace {

// Writes `source`'s image into a memory file and lets `target` read it back.
BOOL CopyImage(KvtBase& source, KvtBase& target) {
  try {
    HxMemFile image;
    if (!source.WriteBinary(&image, nullptr, nullptr)) return FALSE;
    image.SeekToBegin();
    return target.ReadBinary(&image, nullptr, nullptr);
  } catch (const CFileException&) {
    return FALSE;
  } catch (const CMemoryException&) {
    return FALSE;
  }
}

}  // namespace

BOOL KvtBase::CopyFrom(KvtBase& source) {
  if (&source == this) return TRUE;
  NotifyLevelGuard quiet(0);
  BOOL modified = IsModified();
  BOOL ok = CopyImage(source, *this);
  SetModified(modified);
  return ok;
}

KvtBase* KvtBase::Dup() {
  std::unique_ptr<KvtBase> copy(GetRuntimeClass()->CreateObject());
  if (!copy || !CopyImage(*this, *copy)) return nullptr;
  copy->SetTitle(GetTitle() + u"(Dup)");
  return copy.release();
}

#include "project/io/KvtPrjWaLine.h"

#include <vector>

#include "project/KvtMemberDocs.h"
#include "project/KvtMgr.h"
#include "project/KvtPrjStore.h"
#include "project/io/KvtPrjFile.h"
#include "util/HxLog.h"
#include "util/HxMemFile.h"

int KvtPrjReadWaLine(KvtMgr& mgr) {
  KvtWaLine* set = mgr.GetWaLine();
  const KvtPrjKeptSection* kept = mgr.PrjStore().FindKept(kPrjWaLine);
  if (!set || !kept || kept->bytes.empty()) return 0;
  std::vector<uint8_t> bytes = kept->bytes;
  HxMemFile mem(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
  int error = 0;
  const BOOL modified = set->IsModified();
  const BOOL read = set->ReadBinary(&mem, &error, nullptr);
  if (!read) HxLogPrint(u"KvtMgr::_Read: the slot-set section does not read; its bytes are kept");
  set->SetMgr(&mgr);
  set->SetModified(modified);
  return read ? 1 : 0;
}

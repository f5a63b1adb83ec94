/*
 * Moves the slot set between the project and its file section. Reading parses a copy of the kept
 * bytes and drops the originals only after a successful parse. Writing tries the kept bytes first
 * and turns to the set only when there are none.
 */
#include "project/io/KvtPrjWaLine.h"

#include <vector>

#include "project/KvtMemberDocs.h"
#include "project/KvtMgr.h"
#include "project/KvtPrjStore.h"
#include "project/io/KvtPrjFile.h"
#include "project/io/KvtPrjSections.h"
#include "util/HxLog.h"
#include "util/HxMemFile.h"

int KvtPrjReadWaLine(KvtMgr& mgr) {
  KvtWaLine* set = mgr.GetWaLine();
  const KvtPrjKeptSection* kept = mgr.PrjStore().FindKept(kPrjWaLine);
  if (!set || !kept || kept->bytes.empty()) return 0;
  std::vector<uint8_t> bytes = kept->bytes;
  HxMemFile mem(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
  int error = 0;
  // The flag is taken before the parse and put back after it, so a load leaves the set's modified
  // state as it was, whether or not the parse succeeds.
  const BOOL modified = set->IsModified();
  const BOOL read = set->ReadBinary(&mem, &error, nullptr);
  set->SetMgr(&mgr);
  set->SetModified(modified);
  if (!read) {
    HxLogPrint(u"KvtMgr::_Read: the slot-set section does not read; its bytes are kept");
    return 0;
  }
  // The set writes what it read from now on.
  mgr.PrjStore().DropKept(kPrjWaLine);
  return 1;
}

int KvtPrjWriteWaLine(KvtMgr& mgr, CFile* file, uint64_t base, _MGRHEADER& header) {
  // A section that did not read goes back as it came.
  if (KvtPrjWriteKept(file, base, header, kPrjWaLine, mgr.PrjStore())) return 1;
  KvtWaLine* set = mgr.GetWaLine();
  if (!set || set->CountLayers() == 0) return 1;
  _FILEPTR& fp = header.fp[kPrjWaLine];
  fp = _FILEPTR{};
  fp.count = 1;
  fp.offset = static_cast<int64_t>(file->GetPosition() - base);
  if (!set->WriteBinary(file, nullptr, nullptr)) return 0;
  fp.length = static_cast<int64_t>(file->GetPosition() - base) - fp.offset;
  return 1;
}

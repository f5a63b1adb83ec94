/*
 * Loads the catalogue from its section and writes it back. Reading takes the bytes out of the
 * project store, parses them and hands them to the catalogue even when the parse fails. Writing
 * goes through the catalogue alone, not through the store.
 */
#include "project/io/KvtPrjWai.h"

#include <utility>
#include <vector>

#include "project/KvtMgr.h"
#include "project/KvtMemberDocs.h"
#include "project/KvtPrjStore.h"
#include "project/io/KvtPrjFile.h"
#include "project/io/KvtPrjSections.h"
#include "util/HxFileBase.h"
#include "util/HxLog.h"
#include "util/HxMemFile.h"
#include "wide/KvtWai.h"

int KvtPrjReadWai(KvtMgr& mgr, CFile* file, uint64_t base, const _MGRHEADER& header) {
  KvtPrjStore& store = mgr.PrjStore();
  KvtWai* wai = mgr.GetWai();
  if (!wai || !KvtPrjReadKept(file, base, header, kPrjWai, store)) return 1;
  const KvtPrjKeptSection* kept = store.FindKept(kPrjWai);
  if (!kept || kept->bytes.empty()) return 1;
  // The copy must come before DropKept, after which `kept` may no longer be used.
  std::vector<uint8_t> bytes = kept->bytes;
  store.DropKept(kPrjWai);
  HxMemFile mem(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
  int error = 0;
  if (!wai->ReadBinary(&mem, &error, nullptr))
    HxLogPrint(u"KvtMgr::_Read: the image catalogue section reads only in part; its bytes are kept");
  wai->SetMgr(&mgr);
  // The whole section, also what lies after the block, stays with the catalogue.
  wai->KeepStoredBlock(std::move(bytes));
  return 1;
}

int KvtPrjWriteWai(KvtMgr& mgr, CFile* file, uint64_t base, _MGRHEADER& header) {
  KvtWai* wai = mgr.GetWai();
  if (!wai) return 1;
  _FILEPTR& fp = header.fp[kPrjWai];
  fp = _FILEPTR{};
  fp.count = 1;
  fp.offset = static_cast<int64_t>(file->GetPosition() - base);
  // A failed write returns before the length is set, so the entry keeps length 0.
  if (!wai->WriteBinary(file, nullptr, nullptr)) return 0;
  fp.length = static_cast<int64_t>(file->GetPosition() - base) - fp.offset;
  return 1;
}

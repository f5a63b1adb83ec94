#include "project/io/KvtPrjQShape.h"

#include <vector>

#include "doc/BlockFile.h"
#include "project/KvtMgr.h"
#include "project/KvtMemberDocs.h"
#include "project/KvtPrjStore.h"
#include "project/io/KvtPrjFile.h"
#include "project/io/KvtPrjSections.h"
#include "util/HxLog.h"
#include "util/HxMemFile.h"

namespace {

// The set read from bytes; on failure it is emptied again.
bool ReadInto(KvtMgr& mgr, const uint8_t* bytes, size_t count) {
  KvtQShape* shapes = mgr.GetQShape();
  if (!shapes || count == 0) return false;
  HxMemFile mem;
  mem.Write(bytes, static_cast<unsigned>(count));
  mem.SeekToBegin();
  if (shapes->ReadBinary(&mem, nullptr, nullptr)) {
    shapes->SetMgr(&mgr);
    shapes->ClearModified();
    return true;
  }
  shapes->RemoveAllElms();
  shapes->ClearModified();
  HxLogPrint(u"KvtMgr::_Read: the quick-shape section does not read; kept as it is");
  return false;
}

}  // namespace

int KvtPrjReadQShape(KvtMgr& mgr, CFile* file, uint64_t base, const _MGRHEADER& header) {
  KvtPrjStore& store = mgr.PrjStore();
  if (!KvtPrjReadKept(file, base, header, kPrjQShape, store)) return 1;
  const KvtPrjKeptSection* kept = store.FindKept(kPrjQShape);
  if (kept && ReadInto(mgr, kept->bytes.data(), kept->bytes.size())) store.DropKept(kPrjQShape);
  return 1;
}

int KvtPrjReadQShapeBytes(KvtMgr& mgr, CFile* file, uint64_t length) {
  if (!file || length == 0 || length > DocRemaining(file) || length > (1ull << 30)) return 0;
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  if (!DocReadExact(file, bytes.data(), bytes.size())) return 0;
  return ReadInto(mgr, bytes.data(), bytes.size()) ? 1 : 0;
}

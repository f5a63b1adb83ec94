#include "project/io/KvtPrjQShape.h"

#include <cstring>
#include <memory>
#include <vector>

#include "doc/BlockFile.h"
#include "project/KvtMgr.h"
#include "project/KvtMemberDocs.h"
#include "project/KvtPrjStore.h"
#include "project/io/KvtPrjFile.h"
#include "project/io/KvtPrjMember.h"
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

// The section: an item head {nPathLen, nDataLen}, then the reference of a set
// kept in a file of its own or nDataLen bytes of the set's image (two zero
// bytes at its end). A section without the head is the set's image alone, as
// this program once wrote it.
int KvtPrjReadQShape(KvtMgr& mgr, CFile* file, uint64_t base, const _MGRHEADER& header, int info) {
  KvtPrjStore& store = mgr.PrjStore();
  if (!KvtPrjReadKept(file, base, header, kPrjQShape, store)) return 1;
  const KvtPrjKeptSection* kept = store.FindKept(kPrjQShape);
  if (!kept) return 1;
  const std::vector<uint8_t>& bytes = kept->bytes;
  _ITEMHEAD head{};
  if (bytes.size() >= sizeof head) std::memcpy(&head, bytes.data(), sizeof head);
  bool read = false;
  if (head.nSize != static_cast<int32_t>(sizeof head)) {
    read = ReadInto(mgr, bytes.data(), bytes.size());
  } else if (head.v[kItemPathLen] > 0) {
    HxMemFile mem(const_cast<uint8_t*>(bytes.data()) + sizeof head, static_cast<unsigned>(bytes.size() - sizeof head),
                  0, FALSE);
    std::u16string stored;
    auto shapes = std::make_unique<KvtQShape>();
    KvtFileStatus status;  // quick shapes keep no file status
    if (ReadFileString(&mem, stored, 0) == head.v[kItemPathLen] && KvtPrjLoadDoc(mgr, *shapes, stored, info, status)) {
      shapes->ClearModified();
      if (mgr.IsNetLinked()) shapes->NetFlag = 1;
      mgr.SetQShape(shapes.release());
      mgr.GetQShape()->SetMgr(&mgr);
      read = true;
    }
  } else if (head.v[kItemDataLen] > 0 &&
             static_cast<uint64_t>(head.v[kItemDataLen]) <= bytes.size() - sizeof head) {
    size_t length = static_cast<size_t>(head.v[kItemDataLen]);
    // The two zero bytes that end the image are not the set's.
    for (int i = 0; i < 2 && length > 0 && bytes[sizeof head + length - 1] == 0; ++i) --length;
    read = ReadInto(mgr, bytes.data() + sizeof head, length);
  }
  if (read) store.DropKept(kPrjQShape);
  return 1;
}


/*
 * Reads one wide-area member from an older project file. The section is first copied into memory,
 * so the parser cannot run past it into the rest of the file, and every failure after the argument
 * check is logged as a skipped entry.
 */
#include "project/io/KvtPrjWideLegacy.h"

#include <vector>

#include "doc/BlockFile.h"
#include "project/KvtMemberDocs.h"
#include "project/KvtMgr.h"
#include "project/io/KvtPrjLegacy.h"
#include "util/HxFileBase.h"
#include "util/HxMemFile.h"
#include "wide/KvtWai.h"
#include "wide/KvtWaLine.h"

int KvtPrjReadLegacyWide(KvtMgr& mgr, CFile* file, int64_t length, int what, int entry) {
  KvtBase* doc = what == 0 ? static_cast<KvtBase*>(mgr.GetWai()) : static_cast<KvtBase*>(mgr.GetWaLine());
  const char16_t* name = what == 0 ? u"image catalogue" : u"vector slots";
  if (!doc || !file) return 0;
  const uint64_t remaining = DocRemaining(file);
  // With 100 bytes remaining, a length of 40 gives 40, while 0, -1 or 250 gives 100.
  const uint64_t bytes = length > 0 && static_cast<uint64_t>(length) <= remaining ? static_cast<uint64_t>(length)
                                                                                  : remaining;
  std::vector<uint8_t> copy(static_cast<size_t>(bytes));
  if (copy.empty() || !DocReadExact(file, copy.data(), bytes)) {
    KvtPrjLogSkipped(u"KvtMgr::ReadLegacyBody", entry, name);
    return 0;
  }
  HxMemFile mem(copy.data(), static_cast<unsigned>(copy.size()), 0, FALSE);
  const BOOL modified = doc->IsModified();
  int error = 0;
  const BOOL read = doc->ReadBinary(&mem, &error, nullptr);
  doc->SetMgr(&mgr);
  // Only the slot set gets its earlier flag back; the catalogue keeps the state that ReadBinary
  // and SetMgr leave.
  if (what == 1) doc->SetModified(modified);
  if (!read) KvtPrjLogSkipped(u"KvtMgr::ReadLegacyBody", entry, name);
  return read ? 1 : 0;
}

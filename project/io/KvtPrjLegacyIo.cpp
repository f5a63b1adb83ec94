// What the readers of the older project forms share: bounded reads of narrow
// texts and offset tables, members loaded by path (locally, or fetched for a
// network-linked project) and the log line of a skipped section.
#include <cstring>
#include <memory>

#include "db/DbErrorInfo.h"
#include "db/KvtDb.h"
#include "doc/BlockFile.h"
#include "doc/DocError.h"
#include "doc/KvtSectionTable.h"
#include "elev/KvtTin.h"
#include "layer/KvtLayer.h"
#include "print/KvtPicture.h"
#include "print/KvtPrintInfo.h"
#include "project/KvtDispMode.h"
#include "project/KvtMgr.h"
#include "project/dispmode/ProjectDispModes.h"
#include "project/io/KvtPrjLegacy.h"
#include "project/io/KvtPrjMember.h"
#include "project/io/KvtPrjMemberLoad.h"
#include "shape/QShape.h"
#include "style/RenderParams.h"
#include "util/HxEncoding.h"
#include "util/HxFileBase.h"
#include "util/HxLog.h"
#include "util/HxMemFile.h"

// The length is checked before the buffer is made, so a damaged length cannot ask for more memory
// than the file has bytes. All `length` bytes are consumed even when a NUL comes early: 10 bytes
// starting "abc" and a NUL give "abc" and move the file by 10.
bool KvtPrjReadNarrow(CFile* file, int64_t length, std::u16string& text) {
  text.clear();
  if (length < 0 || static_cast<uint64_t>(length) > DocRemaining(file)) return false;
  std::string bytes(static_cast<size_t>(length), '\0');
  if (length > 0 && !DocReadExact(file, bytes.data(), bytes.size())) return false;
  text = KvtPrjNarrowField(bytes.data(), bytes.size());
  return true;
}

std::u16string KvtPrjNarrowField(const char* field, size_t size) {
  // The search stops at `size`, so a 360-byte path field filled to its last byte needs no NUL.
  const size_t n = ::strnlen(field, size);
  std::u16string out;
  HxNarrowToCStringN(field, static_cast<int>(n), out);
  return out;
}

bool KvtPrjReadInts(CFile* file, int64_t count, std::vector<int32_t>& out) {
  out.clear();
  // With 12 bytes left, 3 values are read and 4 are refused.
  if (count < 0 || static_cast<uint64_t>(count) * 4 > DocRemaining(file)) return false;
  out.resize(static_cast<size_t>(count));
  // A failed read leaves `out` at its full size, so callers must go by the result, not by whether
  // `out` is empty.
  return count == 0 || DocReadExact(file, out.data(), out.size() * 4);
}

bool KvtPrjSeek(CFile* file, uint64_t base, int64_t offset) {
  return offset >= 0 && DocSeekBlock(file, base, offset, 0);
}

std::string KvtPrjNarrowPassword(const KvtMgr& mgr, int limit) {
  // One byte more than `limit` leaves room for the closing NUL.
  std::vector<char> buffer(static_cast<size_t>(limit) + 1, '\0');
  const int n = mgr.GetPasswordA(buffer.data(), limit + 1);
  return std::string(buffer.data(), static_cast<size_t>(n > 0 ? n : 0));
}

void KvtPrjPlaceDispMode(KvtMgr& mgr, std::unique_ptr<KvtDispMode> mode, bool first) {
  if (first) {
    // `mode` still owns the object and deletes it on return, so the project must not keep this
    // pointer.
    KvtPrjSetDispMode(mgr, mode.get());
    return;
  }
  KvtDispMode* added = mode.get();
  // Ownership is given up only once the add succeeds; a refused mode is deleted with `mode`.
  if (mgr.AddDispMode(added, 0)) {
    mode.release();  // the display-mode tree owns it now
    added->SetModified(FALSE);
  }
}

// Null means there is nothing to add to the tree, either because no layout came in or because the
// first was copied.
std::unique_ptr<KvtPrintInfo> KvtPrjPlaceLayout(KvtMgr& mgr, std::unique_ptr<KvtPrintInfo> layout, bool first) {
  if (!layout) return nullptr;
  if (first) {
    mgr.GetCurrentPrintInfo()->Copy(*layout);
    mgr.GetCurrentPrintInfo()->SetModified(FALSE);
    return nullptr;
  }
  layout->SetMgr(&mgr);
  return layout;
}

void KvtPrjDispModesRead(KvtMgr& mgr) {
  mgr.GetDispModeFolder()->SetModified(0, 1, 9999);
  mgr.GetDispMode()->SetModified(FALSE);
}

// An error beside bLoaded 1 is intended: the table is usable with its stored rows. DbTakeStaleLink
// is not told which table is meant, so make this record before another table is read.
KvtFileStatus KvtPrjDbLinkStatus(KvtDb& table) {
  KvtFileStatus status;
  status.nKind = 3;
  status.bLoaded = 1;
  status.nError = kPrjErrDbLink;
  status.strPath = table.GetDaoLink().Path;
  status.strReason = DbTakeStaleLink();
  return status;
}

std::unique_ptr<KvtDb> KvtPrjNewMemberTable(KvtMgr& mgr) {
  auto db = std::make_unique<KvtDb>();
  // The path is the last one used for reading or writing when there is one, else the project's own
  // path name.
  db->SetCurrentFilePath(KvtPrjReadPath(mgr));
  db->SetPassword(mgr.GetPassword(), mgr.GetProtectMode());
  db->SetMgr(&mgr);
  return db;
}

bool KvtPrjKeepEmbeddedTable(KvtMgr& mgr, KvtDb* db, int error) {
  if (db) {
    if (error == kPrjErrDbLink) mgr.GetFileStatusList().push_back(KvtPrjDbLinkStatus(*db));
    return true;
  }
  // A table that failed for another reason is passed over and reading goes on: a null `db` with
  // error 1003 gives true, with error 9 false.
  return error != kPrjErrStopped;
}

int KvtPrjLockOlderMember(KvtBase& doc, int mode) {
  if (mode != 0) return doc.LockFile(mode);
  // The shared lock is dropped at once, so mode 0 leaves none held; the result only tells whether
  // it could be had.
  const int result = doc.LockFile(KvtLockShared);
  doc.LockFile(KvtLockNone);
  return result;
}

void KvtPrjLogSkipped(const char16_t* reader, int entry, const char16_t* what) {
  HxLogPrint(u"%s: section %d (%s) skipped: not read by this build", reader, entry, what);
}

namespace {

// Runs KvtPrjLoadOlder without progress or a numbered name. Its status and error are dropped and
// no lock is requested, so a caller that wants either must see to it.
template <class T>
std::unique_ptr<T> LoadStoredOlder(KvtMgr& mgr, const std::u16string& stored, int fetchFlags, std::u16string* resolved) {
  KvtFileStatus scratch;
  int error = 0;
  bool local = false;
  std::unique_ptr<T> doc =
      KvtPrjLoadOlder(mgr, std::make_unique<T>(), stored, false, fetchFlags, nullptr, nullptr, scratch, error, local);
  // Filled even when the load failed, since the path is resolved before anything is opened.
  if (resolved) *resolved = scratch.strRealPath;
  return doc;
}

}  // namespace

std::unique_ptr<KvtTin> KvtPrjLoadStoredTin(KvtMgr& mgr, const std::u16string& stored, int fetchFlags,
                                            std::u16string* resolved) {
  return LoadStoredOlder<KvtTin>(mgr, stored, fetchFlags, resolved);
}

std::unique_ptr<KvtPicture> KvtPrjLoadStoredPicture(KvtMgr& mgr, const std::u16string& stored, int fetchFlags,
                                                    std::u16string* resolved) {
  return LoadStoredOlder<KvtPicture>(mgr, stored, fetchFlags, resolved);
}

// A set fetched from the network source is marked so.
std::unique_ptr<KvtQShape> KvtPrjLoadStoredQShape(KvtMgr& mgr, const std::u16string& stored, int fetchFlags) {
  // For a linked project KvtPrjLoadOlder skips the local file, so any set that comes back was
  // fetched.
  const bool linked = mgr.IsNetLinked();
  std::unique_ptr<KvtQShape> shapes = LoadStoredOlder<KvtQShape>(mgr, stored, fetchFlags, nullptr);
  if (shapes && linked) shapes->NetFlag = 1;
  return shapes;
}

std::unique_ptr<KvtQShape> KvtPrjReadEmbeddedQShape(CFile* file, int64_t length) {
  if (length <= 0 || static_cast<uint64_t>(length) > DocRemaining(file)) return nullptr;
  // Parsing a copy of exactly `length` bytes keeps a damaged set from reading on into the next
  // section.
  std::unique_ptr<HxMemFile> bytes = KvtReadMemFile(file, length);
  if (!bytes) return nullptr;
  bytes->SeekToBegin();
  auto shapes = std::make_unique<KvtQShape>();
  if (!shapes->ReadBinary(bytes.get(), nullptr, nullptr)) return nullptr;
  return shapes;
}

void KvtPrjInstallQShape(KvtMgr& mgr, std::unique_ptr<KvtQShape> shapes) {
  if (!shapes) return;
  // The project owns the set from here and `shapes` is empty, so the next steps go through
  // GetQShape.
  mgr.SetQShape(shapes.release());
  mgr.GetQShape()->SetMgr(&mgr);
  mgr.GetQShape()->SetModified(0);
}

// Reads straight from the project file with no length to bound it. After a failure the file
// position cannot be relied on; seek before reading the next section.
std::unique_ptr<KvtTin> KvtPrjReadEmbeddedTin(CFile* file, const char16_t* reader) {
  auto tin = std::make_unique<KvtTin>();
  int error = 0;
  if (!tin->ReadBinary(file, &error, nullptr)) {
    HxLogPrint(u"%s(KvtTin) not read (%d)", reader, error);
    return nullptr;
  }
  // An embedded TIN has no file of its own.
  tin->SetUntitled(TRUE);
  return tin;
}

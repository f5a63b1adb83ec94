// KvtDb: nested tables. A table stored in a cell is opened as a table of
// its own that remembers its cell and the digest of the cell's bytes; it is
// written back only while the cell still holds what it was opened from.
#include <cstring>
#include <memory>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbStoredSettings.h"
#include "db/KvtMemo.h"
#include "db/edit/KvtDbSetValue.h"
#include "db/io/KvtDbNestedTable.h"
#include "platform/crypt/CryptDigest.h"
#include "util/HxMemFile.h"

namespace {

// Hashes length bytes with SHA-1. A negative length counts as zero, and out is cleared first so
// that its 20 bytes are defined even if the hash comes back in another size.
void Digest(const void* bytes, int length, uint8_t out[20]) {
  const std::vector<uint8_t> d = CryptDigest::Of(CryptDigest::Sha1, bytes, length > 0 ? static_cast<size_t>(length) : 0);
  std::memset(out, 0, 20);
  if (d.size() == 20) std::memcpy(out, d.data(), 20);
}

}  // namespace

void InitParentCell(KvtDbParentCell& cell, int parentId, int field, int record, const uint8_t* digest) {
  cell.nParentId = parentId;
  cell.nField = field;
  cell.nRecord = record;
  if (digest) std::memcpy(cell.digest, digest, 20);
  else std::memset(cell.digest, 0, 20);
}

KvtDb* OpenNestedTable(KvtDb& dbTable, int field, int record, int depth) {
  _DBFIELD_DATA d;
  if (!dbTable.GetData(field, record, &d, depth) || !d.pValue || d.pField->GetBaseType() != kFtDbInDb) return nullptr;
  int length = 0;
  const auto* bytes = static_cast<const uint8_t*>(d.pField->GetValuePtr(d.nRecord, &length));
  if (!bytes || length <= 0) return nullptr;
  // The memo checks its head against the cell's length.
  const MediaMemo memo(const_cast<BYTE*>(bytes), 0, static_cast<uint64_t>(length));
  uint64_t payload = 0;
  const BYTE* image = memo.GetData(&payload);
  // The upper limit keeps the cast to unsigned below exact; a payload of 4294967296 bytes would
  // otherwise become 0.
  if (!image || payload == 0 || payload > UINT32_MAX) return nullptr;
  auto table = std::make_unique<KvtDb>();
  CMemFile file(const_cast<BYTE*>(image), static_cast<unsigned>(payload));
  int error = 0;
  bool ok = false;
  try {
    ok = table->ReadBinary(&file, &error, nullptr) != 0;
  } catch (const CFileException&) {
    ok = false;
  }
  // The file only borrows the cell's bytes, so it lets go of them before it is destroyed.
  file.Detach();
  if (!ok) return nullptr;
  KvtDbParentCell cell;
  uint8_t digest[20];
  // The digest covers the whole cell value, memo head included, and not just the table image.
  // WriteBackToParent hashes the same span, so the two can be compared.
  Digest(bytes, length, digest);
  InitParentCell(cell, d.pDb->GetId(), d.nField, d.nRecord, digest);
  table->SetParentCell(cell);
  return table.release();
}

// Returns 1 when written and 0 when the table has no parent cell. Failures are -1 parent not
// found, -2 cell not readable, -3 cell of another type, -4 empty value or failed wrapping or
// storing, -5 cell changed since opening.
int WriteBackToParent(KvtDb& table) {
  if (!DbStoredSettings(table).parentCell) return 0;
  KvtDb* parent = KvtDb::FindById(DbStoredSettings(table).parentCell->nParentId);
  if (!parent) return -1;
  _DBFIELD_DATA d;
  if (!parent->GetData(DbStoredSettings(table).parentCell->nField, DbStoredSettings(table).parentCell->nRecord, &d,
                       10) ||
      !d.pValue)
    return -2;
  if (d.pField->GetBaseType() != kFtDbInDb) return -3;
  int length = 0;
  const void* bytes = d.pField->GetValuePtr(d.nRecord, &length);
  if (!bytes || length <= 0) return -4;
  uint8_t digest[20];
  Digest(bytes, length, digest);
  if (std::memcmp(digest, DbStoredSettings(table).parentCell->digest, 20) != 0) return -5;
  const std::vector<uint8_t> blob = KvtDbWrapTableImage(&table);
  if (blob.empty()) return -4;
  KvtDb* holder = d.pDb;
  if (!SetBlobBytes(*holder, d.nField, d.nRecord, blob.data(), static_cast<int>(blob.size()), 0))
    return -4;
  parent->SetModified(TRUE);
  // The cell now holds new bytes, so its value is fetched again and hashed. Without this step the
  // next write-back of the same table would end in -5.
  int newLength = 0;
  const void* now = d.pField->GetValuePtr(d.nRecord, &newLength);
  Digest(now, newLength, DbStoredSettings(table).parentCell->digest);
  return 1;
}

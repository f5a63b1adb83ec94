// The attribute table reader behind table memos (kind 4): the table's own
// binary reader, whole or head only.
#include <memory>

#include "db/KvtDb.h"
#include "db/KvtMemoDocs.h"
#include "db/io/KvtDbRead.h"
#include "util/HxFileBase.h"

namespace {

class DbMemoTableReader : public MemoTableReader {
public:
  KvtDb* Read(CFile* file, bool whole) override {
    auto table = std::make_unique<KvtDb>();
    int error = 0;
    const BOOL ok =
        whole ? table->ReadBinary(file, &error, nullptr) : ReadNdv(*table, file, &error, nullptr, 0);
    return ok ? table.release() : nullptr;
  }
  void Delete(KvtDb* table) override { delete table; }
  std::u16string Title(const KvtDb* table) override { return table->GetTitle(); }
  int FieldCount(const KvtDb* table) override { return table->GetFieldCount(); }
  // The record count stored in the image (a head-only read holds no rows).
  int RecordCount(KvtDb* table) override { return table->GetInfo(4); }
};

}  // namespace

MemoTableReader* KvtDbMemoTableReader() {
  static DbMemoTableReader reader;
  return &reader;
}

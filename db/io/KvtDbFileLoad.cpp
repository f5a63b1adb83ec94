// KvtDb: loading and saving by file extension, the head information of a
// table file for deferred tables, duplication through a temporary file (then
// a memory file), the image of the selected records alone, and the live
// copy of a layer's table.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbFieldLinks.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbStoredSettings.h"
#include "db/KvtDbOwner.h"
#include "db/KvtDbRecordStore.h"
#include "db/edit/KvtDbChangeMarks.h"
#include "db/edit/KvtDbFieldEdit.h"
#include "db/edit/KvtDbRecords.h"
#include "db/exchange/KvtDbDbfImport.h"
#include "db/exchange/KvtDbTextImport.h"
#include "db/io/KvtDbFile.h"
#include "db/io/KvtDbFileLoad.h"
#include "db/io/KvtDbRead.h"
#include "db/link/KvtDbRefresh.h"
#include "db/io/KvtDbFileParts.h"
#include "db/search/DbSearchCore.h"
#include "db/StringPool.h"
#include "doc/KvtKeyList.h"
#include "doc/KvtScript.h"
#include "doc/KvtValueStores.h"
#include "util/HxFile.h"
#include "util/HxFileBase.h"
#include "util/HxLog.h"
#include "util/HxMemFile.h"
#include "util/HxNotify.h"
#include "util/HxOpenFile.h"
#include "util/HxPath.h"
#include "util/HxWideText.h"

namespace {

std::u16string ExtensionOf(const std::u16string& path) {
  HxPathParts parts(path.c_str());
  return parts.Extension();
}

// drive + folder + name + ".ndv"
std::u16string NdvPathBeside(const std::u16string& path) {
  HxPathParts parts(path.c_str());
  return parts.WithExtension(u".ndv");
}

}  // namespace

BOOL LoadFile(KvtDb& dbTable, const std::u16string& path, int* error, HxProgress* progress) {
  const std::u16string ext = ExtensionOf(path);
  if (HxEqualsNoCase(ext, u".ndb")) {
    dbTable.SetPathName(NdvPathBeside(path));
    return FALSE;
  }
  if (HxEqualsNoCase(ext, u".csv") || HxEqualsNoCase(ext, u".txt") || HxEqualsNoCase(ext, u".dbf")) {
    // Imported: a later save writes the table's own form beside the source.
    // A failed import names no file, so that no save can put its empty
    // table over the one beside the source.
    const int ok = HxEqualsNoCase(ext, u".dbf") ? ImportDbf(dbTable, path, error, progress)
                                                : ImportText(dbTable, path, 1, error, progress);
    dbTable.SetPathName(ok ? NdvPathBeside(path) : std::u16string());
    return ok ? TRUE : FALSE;
  }
  if (HxEqualsNoCase(ext, u".ndvex")) return dbTable.ReadXml(path, error, progress);
  return dbTable.KvtBase::LoadFile(path, error, progress);
}

BOOL Save(KvtDb& table, const std::u16string& path, int* error, HxProgress* progress) {
  return table.SaveFile(path, nullptr, 0, error, progress);
}

BOOL SaveFile(KvtDb& table, const std::u16string& path, int* generation, unsigned flags, int* error,
                              HxProgress* progress) {
  if (HxEqualsNoCase(ExtensionOf(path), u".ndvex")) return table.SaveXml(path, error, progress, 0);
  return table.KvtBase::SaveFile(path, generation, flags, error, progress);
}

BOOL LoadDeferred(KvtDb& table, int mode, HxProgress* progress) {
  if (RecordStore(table).owner) {
    KvtBase* layer = RecordStore(table).owner->GetOwnerDocument();
    return layer ? layer->LoadDeferred(mode, progress) : FALSE;
  }
  if (table.GetLoadState() != KvtLoadDeferred) return FALSE;
  const BOOL ok = table.KvtBase::LoadDeferred(mode, progress);
  if (ok) Refresh(table, 0xFFFF);
  return ok;
}

BOOL ReadInfo(KvtDb& table, CFile* file, int* error) {
  const BOOL ok = ReadNdv(table, file, error, nullptr, kNdvReadInfo);
  table.SetKeyInt(u"@ReadInfo", 1);
  return ok;
}

BOOL ReadInfoFromPath(KvtDb& table, const std::u16string& path, int* error) {
  std::unique_ptr<CFile> file(HxOpenReadFile(path.c_str()));
  if (!file) {
    if (error) *error = KvtErrOpen;
    return FALSE;
  }
  const BOOL ok = ReadInfo(table, file.get(), error);
  file->Close();
  file.reset();
  table.SetPathName(u"");
  return ok;
}

// ---- duplication ------------------------------------------------------------------------------

namespace {

// Whether the image of row 0 alone would carry something of `from` that
// CopyStructureInto does not copy in memory, or would change something of
// `to` it does not know of.
bool OnlyTheImageCarries(const KvtDb& to, const KvtDb& from) {
  const ConstKvtDbStoredSettings s = DbStoredSettings(from);
  if (NdvDaoDefined(from) || NdvAdoDefined(from) || s.linkActive || s.linkBuffer.GetLength() > 0) return true;
  if (RecordStore(from).multiUser.HasStates() || RecordStore(from).capacity <= 0) return true;
  if (s.search && !s.search->HoldsDefaults()) return true;
  const KvtValueStores& stores = from.ValueStores();
  if (stores.Blobs().GetCount() > 0 || stores.NamedBlobs().GetCount() > 0 || stores.Strings().GetCount() > 0)
    return true;
  if (from.XmlStore().GetXmlObject()) return true;
  // The script section is always written; read back it would also set what
  // `to` holds of its own.
  for (const KvtScript* script : {&from.Script(), &to.Script()})
    if (!script->GetScriptText().empty() || script->GetScriptFlags() || script->IsScriptExternal() ||
        !script->GetScriptPath().empty() || !script->GetScriptEvents().empty())
      return true;
  if (from.GetViewLevel() != to.GetViewLevel() || from.GetEditLevel() != to.GetEditLevel() ||
      from.GetEditLevel2() != to.GetEditLevel2() || from.GetAdminLevel() != to.GetAdminLevel() ||
      from.GetAccessFlags() != to.GetAccessFlags())
    return true;
  const std::u16string only = to.GetKeyString(u"_@tmpdbsel@_");
  if (!only.empty() && only != s.title) return true;
  // Without fields of its own the image would be read over the fields `to` holds.
  if (from.GetFieldCount() == 0 && to.GetFieldCount() > 0) return true;
  for (int i = 0; i < from.GetFieldCount(); ++i) {
    const KvtDbField* f = from.GetField(i);
    const int size = f->GetValueSize();
    const int storage = f->GetStorageType();
    if (f->Link.LinkIndex || storage == kFtBlob || storage == kFtDbInDb || storage == kFtCircle) return true;
    if (size <= 0) continue;
    const size_t bytes = static_cast<size_t>(size);
    if (f->Values.size() < bytes || f->SpecialValues.size() < kNdvSpecialRows * bytes) return true;
    if (storage == kFtString && !f->Strings) return true;
  }
  return false;
}

// Rows first .. first + count - 1 of one column of `from`'s field into the
// same rows of `to`'s, as the column's image read back would put them: the
// bytes, or the texts into `to`'s pool.
void CopyCells(KvtDbField& to, const KvtDbField& from, const HxRawBytes& source, HxRawBytes& target, int count) {
  const size_t size = static_cast<size_t>(to.GetValueSize());
  if (size == 0 || !to.GetSlot(0) || target.size() < count * size) return;
  if (to.GetStorageType() != kFtString) {
    std::memcpy(target.data(), source.data(), count * size);
    return;
  }
  if (!to.Strings) to.Strings = FieldNewStringPool();
  if (!to.Strings) return;
  for (int row = 0; row < count; ++row) {
    uint32_t key = 0;
    std::memcpy(&key, source.data() + row * size, sizeof key);
    const char16_t* text = from.Strings->At(key);
    key = to.Strings->Add(text ? text : u"");
    std::memcpy(target.data() + row * size, &key, sizeof key);
  }
}

void CopyNulls(const KvtDbField& from, const std::vector<uint8_t>& source, KvtDbField& to,
               std::vector<uint8_t>& target, int count) {
  if (!from.IsNullable() || !to.IsNullable() || source.size() < static_cast<size_t>(count) ||
      target.size() < static_cast<size_t>(count))
    return;
  std::copy_n(source.begin(), count, target.begin());
}

}  // namespace

int CopyStructureInto(KvtDb& to, const KvtDb& from) {
  if (OnlyTheImageCarries(to, from)) return 0;
  NotifyLevelGuard quiet(0);
  const ConstKvtDbStoredSettings s = DbStoredSettings(from);
  DbStoredSettings(to).title = s.title;
  if (from.GetFieldCount() > 0) {
    RemoveAllFields(to);
    // Each definition as its field block gives it, without its values; one
    // memory file holds each block in turn.
    CMemFile block(8192);
    for (int i = 0; i < from.GetFieldCount(); ++i) {
      block.SetLength(0);
      from.GetField(i)->WriteBlock(&block);
      block.SeekToBegin();
      auto f = std::make_unique<KvtDbField>();
      // A block that does not read back sends the table through its image.
      if (!f->ReadBlock(&block) || !InsertField(to, std::move(f))) return 0;
    }
  }
  RecordStore(to).headerRecords = 0;
  if (!ReserveForReading(to, 1)) return 0;
  RecordStore(to).records = 0;
  for (int i = 0; i < to.GetFieldCount() && i < from.GetFieldCount(); ++i) {
    KvtDbField& t = *to.GetField(i);
    const KvtDbField& f = *from.GetField(i);
    CopyCells(t, f, f.Values, t.Values, 1);
    CopyNulls(f, f.NullFlags, t, t.NullFlags, 1);
    CopyCells(t, f, f.SpecialValues, t.SpecialValues, kNdvSpecialRows);
    CopyNulls(f, f.SpecialNullFlags, t, t.SpecialNullFlags, kNdvSpecialRows);
  }
  if (s.search && to.GetSearchOptions()) {
    // The conditions read back are those Reset leaves (the path stays).
    DbSearchCore& core = *to.GetSearchOptions();
    if (!core.HoldsDefaults()) core.Reset();
    core.ResolveFieldNames(core.Table);
  }
  NdvTakeFontRecord(to, NdvFontRecord(from), true);
  if (from.KeyList().GetCount() > 0) to.KeyList().CopyKeyListFrom(from.KeyList().GetKeyList());
  if (!from.KeyList().GetKeyTextAll().empty()) to.KeyList().SetKeyTextAll(from.KeyList().GetKeyTextAll());
  for (const auto& [key, value] : s.pairs)
    to.SetPairValue(static_cast<int>(key >> 32), static_cast<int>(key & 0xFFFFFFFF), value);
  KvtDbNdvHead head{};
  PutNdvHead(from, head);
  TakeNdvHead(to, head);
  to.SetModified(FALSE);
  return 1;
}

KvtDb* Dup(KvtDb& table, int mode) {
  if (mode == KvtDb::kDupWhole || mode == KvtDb::kDupSelected) {
    std::unique_ptr<HxFile> temp(HxCreateTempHxFile(1));
    if (temp) {
      KvtDb* copy = DupThroughFile(table, mode, temp.get());
      temp->Close();
      temp.reset();
      if (copy) return copy;
    }
    HxLogPrint(u"KvtDb::Dup(%s) failed & retry.", table.GetTitle().c_str());
  }
  KvtDb* copy = nullptr;
  {
    HxMemFile memory(TRUE);
    copy = DupThroughFile(table, mode, &memory);
  }
  if (!copy) HxLogPrint(u"KvtDb::Dup(%s) failed [HxMemFile]", table.GetTitle().c_str());
  return copy;
}

KvtDb* DupThroughFile(KvtDb& table, int mode, CFile* file) {
  if (!file) return nullptr;
  if (mode == KvtDb::kDupWhole || mode == KvtDb::kDupSelected) table.LoadDeferred(0, nullptr);
  auto copy = std::make_unique<KvtDb>();
  // The image for a copy leaves the table as it is (a structure copy's image
  // holds row 0 alone): a table may be copied beside its readers.
  const unsigned aside = kNdvWriteAll | kNdvFlagAside;
  BOOL ok = FALSE;
  try {
    if (mode == KvtDb::kDupSelected) {
      if (WriteSelectedRecords(table, file)) {
        file->SeekToBegin();
        ok = copy->ReadBinary(file, nullptr, nullptr);
      }
    } else if (mode == KvtDb::kDupStructure) {
      ok = WriteNdv(table, file, nullptr, nullptr, aside | kNdvFlagRowZeroOnly);
      if (ok) {
        file->SeekToBegin();
        ok = ReadNdv(*copy, file, nullptr, nullptr, kNdvReadStructure);
      }
      for (int row = -15; ok && row <= 0; ++row) CopyRecord(*copy, row, row, &table);
    } else {
      ok = WriteNdv(table, file, nullptr, nullptr, aside);
      if (ok) {
        file->SeekToBegin();
        ok = ReadNdv(*copy, file, nullptr, nullptr, kNdvReadAll);
      }
    }
  } catch (const CFileException&) {
    ok = FALSE;
  }
  if (!ok) return nullptr;
  copy->SetMgr(table.GetMgr());
  if (mode == KvtDb::kDupStructure) {
    copy->SetLayer(RecordStore(table).owner, RecordStore(table).kind);
    copy->SetUntitled(table.IsUntitled());
  }
  copy->SetVisible(table.IsVisible());
  Refresh(*copy, 0xFFFF);
  return copy.release();
}

BOOL WriteSelectedRecords(KvtDb& table, CFile* file) {
  std::unique_ptr<KvtDb> copy(Dup(table, KvtDb::kDupStructure));
  if (!copy) return FALSE;
  copy->PutLinkActive(0);
  copy->SetLinkDefined(0);
  copy->SetLinkWritable(0);
  for (int record : RecordStore(table).selection.Records()) {
    if (record < 1 || record > RecordStore(table).records || !table.IsRecordValid(record)) continue;
    if (!AddRecords(*copy, 1, 0)) continue;
    CopyRecord(*copy, copy->GetRecordCount(), record, &table);
  }
  return WriteNdv(*copy, file, nullptr, nullptr, kNdvWriteSelected);
}

int VisitFields(KvtDb& table) {
  for (int i = 0; i < table.GetFieldCount(); ++i) table.VisitField(i);
  return table.GetFieldCount();
}

// ---- live copies ------------------------------------------------------------------------------

KvtDb* CopyLive(KvtDb& table) {
  auto copy = std::make_unique<KvtDb>();
  const BOOL modified = table.IsModified();
  CMemFile file;
  int error = 0;
  bool ok = false;
  try {
    ok = table.WriteBinary(&file, &error, nullptr) && (file.SeekToBegin(), copy->ReadBinary(&file, &error, nullptr));
  } catch (const CFileException&) {
    ok = false;
  }
  DbStoredSettings(table).modified = modified;
  if (!ok) {
    // Without a binary image (a class that cannot write one) the fields and
    // rows are copied directly.
    copy = std::make_unique<KvtDb>();
    CopyContentTo(table, *copy);
  }
  copy->SetMgr(nullptr);
  copy->SetLayer(nullptr, 0);
  copy->SetTitle(table.GetTitle());
  DbStoredSettings(*copy).pathName.clear();
  copy->SetUntitled(FALSE);
  copy->SetVisible(table.IsVisible());
  Refresh(*copy, 0xffff);
  if (RecordStore(table).owner) {
    const int count = RecordStore(table).owner->GetElementCount(RecordStore(table).kind);
    std::vector<uint8_t> keep(static_cast<size_t>(std::max(count, 0)) + 1, 0);
    for (int e = 1; e <= count; ++e)
      keep[static_cast<size_t>(e)] = RecordStore(table).owner->IsLive(RecordStore(table).kind, e, 1) ? 1 : 0;
    KeepRecords(*copy, keep.data(), std::max(count, 0));
  }
  return copy.release();
}

void CopyContentTo(KvtDb& table, KvtDb& copy) {
  RemoveAllFields(copy);
  for (const std::unique_ptr<KvtDbField>& f : RecordStore(table).fields) AddFieldCopy(copy, f.get());
  SetRecordCount(copy, RecordStore(table).records);
  const int saved = SuppressChangeMarks(copy, 1);
  for (int i = 0; i < table.GetFieldCount(); ++i)
    for (int r = kDbFirstRow; r <= RecordStore(table).records; ++r) {
      CopyRawValue(copy, i, r, table, i, r);
      RecordStore(copy).fields[static_cast<size_t>(i)]->SetNull(
          r, RecordStore(table).fields[static_cast<size_t>(i)]->IsNull(r));
    }
  SuppressChangeMarks(copy, saved);
  RecordStore(copy).selection.Replace(RecordStore(table).selection.Records());
  RecordStore(copy).status = RecordStore(table).status;
  RecordStore(copy).status.resize(static_cast<size_t>(RecordStore(copy).capacity), 0);
}

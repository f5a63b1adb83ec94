// KvtDb: loading and saving by file extension, the head information of a
// table file for deferred tables, duplication through a temporary file (then
// a memory file), the image of the selected records alone, and the live
// copy of a layer's table.
#include <algorithm>
#include <memory>
#include <vector>

#include "db/KvtDb.h"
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
#include "util/HxFile.h"
#include "util/HxFileBase.h"
#include "util/HxLog.h"
#include "util/HxMemFile.h"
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
